#include "ondrel/runtime/KRLog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

extern "C" {

void KRLog(id format, ...) {
  va_list ap;
  va_start(ap, format);
  KRLogv(format, ap);
  va_end(ap);
}

// The message goes through the real format expansion and the displayable
// form; nothing is autoreleased on the way, so pools may log.
void KRLogv(id format, va_list arguments) {
  id text = _KRNewStringWithFormatArguments(format, arguments);
  std::string shown;
  _KRDisplayableBytes(text, &shown);
  kr::release(text);
  _KRLogCString(shown.c_str());
}

void _KRLogCString(const char *text) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  char form[32];
  asctime_r(&local, form);  // "Sun Dec 20 23:59:01 2026\n"
  char stamp[16];
  memcpy(stamp, form + 4, 15);
  stamp[15] = '\0';
  size_t n = strlen(text);
  bool ends_with_newline = n > 0 && text[n - 1] == '\n';
  fprintf(stderr, "%s [%d] %s%s", stamp, int(getpid()), text, ends_with_newline ? "" : "\n");
}

}  // extern "C"
