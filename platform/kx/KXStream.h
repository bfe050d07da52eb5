// Streams of the older system library: memory streams and streams over file
// descriptors, with a formatter whose conversions can be extended
// (KXRegisterPrintfProc).
#pragma once
#include <stdarg.h>
#include <stddef.h>

#include <functional>
#include <string>

struct KXStream;

enum { KX_READONLY = 1, KX_WRITEONLY = 2, KX_READWRITE = 4 };
enum { KX_FREEBUFFER = 0, KX_TRUNCATEBUFFER = 1, KX_SAVEBUFFER = 2 };

typedef void KXPrintfProc(KXStream *stream, void *item, void *procedureData);

extern "C" {
// A memory stream; for writing, `address` may be null (the stream grows its
// own buffer).
KXStream *KXOpenMemory(const char *address, int size, int mode);
KXStream *KXOpenFile(int fd, int mode);
// Closes a memory stream: KX_FREEBUFFER frees the buffer, KX_SAVEBUFFER
// leaves it to the caller (see KXGetMemoryBuffer), KX_TRUNCATEBUFFER frees
// what lies beyond the written length.
void KXCloseMemory(KXStream *stream, int option);
void KXClose(KXStream *stream);
int KXWrite(KXStream *stream, const void *bytes, int count);
int KXPutc(KXStream *stream, int c);
void KXFlush(KXStream *stream);
// Answers whether a write failed on this stream.
int KXStreamError(KXStream *stream);
void KXGetMemoryBuffer(KXStream *stream, char **address, int *length, int *maxLength);
int KXPrintf(KXStream *stream, const char *format, ...);
int KXVPrintf(KXStream *stream, const char *format, va_list arguments);
// Makes `conversion` (a character that is not a C conversion) write its
// argument, a pointer, through `proc`.
void KXRegisterPrintfProc(char conversion, KXPrintfProc *proc, void *procedureData);
}

// The directive engine shared by the stream formatter and the library's
// string formatting: literal text and C directives are handed to `text`
// (C directives already formatted, one at a time, with their argument taken
// from the list by its kind); a directive whose conversion character is in
// `custom_conversions` goes to `custom` with its text and the argument list.
// A directive that ends without a conversion character (31 characters, a
// byte above 0x7F, or the end of the format) stays as text; %n writes nothing.
struct KXFormatSink {
  std::function<void(const char *, size_t)> text;
  std::function<void(const std::string &directive, va_list *arguments)> custom;
  const char *custom_conversions = "";
};
void _KXExpandFormat(const char *format, size_t length, va_list *arguments, const KXFormatSink &sink);
