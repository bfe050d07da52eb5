// The zone-file reader over arbitrary bytes: it refuses unsound files or
// gives zones whose details answer every instant, never reading outside
// the bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ondrel/Ondrel.h"
#include "ondrel/dates/KRZoneFile.h"

namespace {
std::string fixture_path() {
  // The process id in the name keeps fuzzing processes that run side by side from overwriting each
  // other's file.
  static const std::string path = "/tmp/kr-zone-fuzz-" + std::to_string(getpid());
  return path;
}
void check(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "zone-file fuzz check failed: %s\n", what);
  abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  // The copy sits in a heap block of exactly `size` bytes, so a memory checker can notice a read
  // just past the input. An empty input still asks for one byte, because malloc(0) may answer
  // null.
  unsigned char *bytes = static_cast<unsigned char *>(malloc(size ? size : 1));
  memcpy(bytes, data, size);
  KRZoneFileContents contents;
  bool parsed = _KRParseZoneFile(bytes, size, contents);
  if (parsed) {
    for (unsigned char index : contents.typeIndices) check(index < contents.types.size(), "type index in range");
    FILE *f = fopen(fixture_path().c_str(), "wb");
    fwrite(bytes, 1, size, f);
    fclose(f);
    id zone = kr::timeZoneForFile_(KR_CLASS(KRTimeZoneFile), KRStringWithCString(fixture_path().c_str()));
    // A file that parsed may still give nil here when it is larger than KRZoneFileMaxBytes.
    check(zone != nil || size > KRZoneFileMaxBytes, "a sound file gives a zone");
    // The instants lie far outside the 32-bit transition times on both sides, at 1970
    // (-978307200), at 2001 (0) and in 2032 (1e9).
    for (double t : {-1e12, -978307200.0, 0.0, 1e9, 1e12}) {
      id date = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), t);
      id detail = kr::timeZoneDetailForDate_(zone, date);
      kr::timeZoneAbbreviation(detail);
      kr::timeZoneSecondsFromGMT(detail);
    }
    if (zone) kr::count(kr::timeZoneDetailArray(zone));
  }
  free(bytes);
  kr::release(pool);
  return 0;
}
