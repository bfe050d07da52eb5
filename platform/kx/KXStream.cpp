/*
 * Collects output in a stream, either as growing text in memory or as pending bytes for a
 * descriptor, and formats printf-style text into it. KXPrintf passes through KXVPrintf to
 * _KXExpandFormat, which splits the format into literal runs and directives and hands them to a
 * sink that writes back to the stream. Custom conversions come from a process-wide table filled by
 * KXRegisterPrintfProc. A failed write sets the stream's error flag, which stays set until the
 * stream is closed.
 */
#include "platform/kx/KXStream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

struct KXStream {
  bool memory;
  int fd;
  int mode;
  bool error;
  char *buffer;  // memory streams: the text; file streams: pending output
  size_t length, capacity;
  // Raised before the bytes are stored or sent; KXVPrintf takes the difference as its result.
  size_t total;  // bytes ever written
};

namespace {

constexpr size_t kFileBuffer = 4096;

// Doubles from 256 until the bytes fit: 200 held and 400 more need 600, so the capacity becomes
// 1024. On failure the old buffer and capacity stay valid.
bool reserve(KXStream *s, size_t more) {
  if (s->length + more <= s->capacity) return true;
  size_t cap = s->capacity ? s->capacity : 256;
  while (cap < s->length + more) cap *= 2;
  char *grown = static_cast<char *>(realloc(s->buffer, cap));
  if (!grown) return false;
  s->buffer = grown;
  s->capacity = cap;
  return true;
}

// Loops because write may accept fewer bytes than asked; on failure some of them may already be
// out.
bool write_all(int fd, const char *p, size_t n) {
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

struct Registered {
  KXPrintfProc *proc = nullptr;
  void *data = nullptr;
};
// Indexed by the conversion character as an unsigned char; registered_conversions lists the
// characters that have an entry.
Registered procs[256];
std::string registered_conversions;
std::mutex procs_lock;

constexpr size_t kMaxDirective = 31;
constexpr const char *kCConversions = "diouxXDOUcCsSpeEfgGaA%";

enum class Kind { None, Int, LongLong, Double, LongDouble, Pointer };

// The kind decides how many bytes va_arg takes, so a wrong one would misread the arguments that
// follow. A single l stays Int, since long and int have the same size on i386.
Kind kind_of(char conversion, const std::string &d) {
  bool ll = d.find("ll") != std::string::npos || d.find('q') != std::string::npos || d.find('j') != std::string::npos;
  switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 'C':
    case 'D': case 'O': case 'U':
      return ll ? Kind::LongLong : Kind::Int;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
      return d.find('L') != std::string::npos ? Kind::LongDouble : Kind::Double;
    case 's': case 'S': case 'p':
      return Kind::Pointer;
    default:
      return Kind::None;
  }
}

// Formats into the small buffer first and runs again only if the text did not fit. snprintf
// answers the full length without the terminator, so 255 characters fit and 256 need the second
// run.
template <class T> std::string format_one(const std::string &d, const int *stars, int nstars, T value) {
  auto run = [&](char *out, size_t size) {
    switch (nstars) {
      case 0: return snprintf(out, size, d.c_str(), value);
      case 1: return snprintf(out, size, d.c_str(), stars[0], value);
      default: return snprintf(out, size, d.c_str(), stars[0], stars[1], value);
    }
  };
  char small[256];
  int n = run(small, sizeof small);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  // One byte more for the terminator, trimmed again below.
  std::string big(size_t(n) + 1, '\0');
  run(big.data(), big.size());
  big.resize(size_t(n));
  return big;
}

std::string format_c_directive(const std::string &d, va_list *ap) {
  char conversion = d.back();
  if (conversion == '%') return "%";
  int stars[2] = {0, 0};
  int nstars = 0;
  // Star values precede the converted value in the list: "%*.*f" takes int, int, then double.
  for (char c : d)
    if (c == '*' && nstars < 2) stars[nstars++] = va_arg(*ap, int);
  switch (kind_of(conversion, d)) {
    case Kind::Int: return format_one(d, stars, nstars, va_arg(*ap, int));
    case Kind::LongLong: return format_one(d, stars, nstars, va_arg(*ap, long long));
    case Kind::Double: return format_one(d, stars, nstars, va_arg(*ap, double));
    case Kind::LongDouble: return format_one(d, stars, nstars, va_arg(*ap, long double));
    case Kind::Pointer: return format_one(d, stars, nstars, va_arg(*ap, void *));
    case Kind::None: return d;
  }
  return d;
}

}  // namespace

// For "a%5dz" the sink gets "a", then the formatted "%5d", then "z". The list is passed by pointer
// so that each directive carries on where the last one stopped.
void _KXExpandFormat(const char *f, size_t length, va_list *ap, const KXFormatSink &sink) {
  size_t i = 0;
  while (i < length) {
    size_t run = i;
    while (run < length && f[run] != '%') run++;
    if (run > i) sink.text(f + i, run - i);
    if (run >= length) break;
    std::string d = "%";
    size_t j = run + 1;
    bool complete = false, custom = false;
    while (j < length && d.size() < kMaxDirective && static_cast<unsigned char>(f[j]) <= 0x7F) {
      char c = f[j++];
      d += c;
      // The test of c is needed because strchr also finds the terminating zero. Custom conversions
      // are tried before the C ones.
      if (c && strchr(sink.custom_conversions, c)) {
        complete = custom = true;
        break;
      }
      if (c && strchr(kCConversions, c)) {
        complete = true;
        break;
      }
      // Leaves complete false, so the directive comes out as plain text and takes no argument.
      if (c == 'n') break;  // never let a format write through an argument
    }
    if (custom) {
      sink.custom(d, ap);
    } else if (complete) {
      std::string out = format_c_directive(d, ap);
      sink.text(out.data(), out.size());
    } else {
      sink.text(d.data(), d.size());
    }
    // A byte that stopped the directive without being consumed, such as one above 0x7F, begins the
    // next literal run.
    i = j;
  }
}

extern "C" {

KXStream *KXOpenMemory(const char *address, int size, int mode) {
  auto *s = static_cast<KXStream *>(calloc(1, sizeof(KXStream)));
  s->memory = true;
  s->fd = -1;
  s->mode = mode;
  // The starting contents are copied, so the caller keeps its own memory, and later writes append
  // after them.
  if (address && size > 0 && reserve(s, size_t(size))) {
    memcpy(s->buffer, address, size_t(size));
    s->length = size_t(size);
  }
  return s;
}

KXStream *KXOpenFile(int fd, int mode) {
  auto *s = static_cast<KXStream *>(calloc(1, sizeof(KXStream)));
  s->fd = fd;
  s->mode = mode;
  return s;
}

int KXWrite(KXStream *s, const void *bytes, int count) {
  if (count <= 0) return 0;
  s->total += size_t(count);
  // Pending bytes go out first to keep the order. With 4000 pending, 200 more cause a flush and
  // are then buffered, while a write of 5000 bypasses the buffer altogether.
  if (!s->memory && s->length + size_t(count) > kFileBuffer) KXFlush(s);
  if (!s->memory && size_t(count) > kFileBuffer) {
    if (!write_all(s->fd, static_cast<const char *>(bytes), size_t(count))) s->error = true;
    return s->error ? -1 : count;
  }
  if (!reserve(s, size_t(count))) {
    s->error = true;
    return -1;
  }
  memcpy(s->buffer + s->length, bytes, size_t(count));
  s->length += size_t(count);
  return count;
}

int KXPutc(KXStream *s, int c) {
  char ch = char(c);
  // The mask keeps a written byte in 0 to 255, so 0xFF differs from the failure result -1.
  return KXWrite(s, &ch, 1) == 1 ? c & 0xFF : -1;
}

void KXFlush(KXStream *s) {
  if (s->memory || !s->length) return;
  if (!write_all(s->fd, s->buffer, s->length)) s->error = true;
  // Cleared even after a failure, so those bytes are dropped rather than sent again.
  s->length = 0;
}

int KXStreamError(KXStream *s) { return s->error; }

// The bytes have no terminator, and the address is null before anything is stored. It holds only
// until a later write makes the buffer grow.
void KXGetMemoryBuffer(KXStream *s, char **address, int *length, int *maxLength) {
  if (address) *address = s->buffer;
  if (length) *length = int(s->length);
  if (maxLength) *maxLength = int(s->capacity);
}

// The stream record is freed whatever the option. With KX_SAVEBUFFER the caller must fetch the
// address beforehand and later release it with free.
void KXCloseMemory(KXStream *s, int option) {
  if (option == KX_FREEBUFFER) free(s->buffer);
  else if (option == KX_TRUNCATEBUFFER && s->buffer) {
    // At least one byte is asked for, because realloc with size 0 may free the block.
    if (char *shrunk = static_cast<char *>(realloc(s->buffer, s->length ? s->length : 1))) s->buffer = shrunk;
  }
  free(s);
}

void KXClose(KXStream *s) {
  if (s->memory) {
    KXCloseMemory(s, KX_FREEBUFFER);
    return;
  }
  // Sends what is pending before the buffer goes; the descriptor itself stays open.
  KXFlush(s);
  free(s->buffer);
  free(s);
}

void KXRegisterPrintfProc(char conversion, KXPrintfProc *proc, void *data) {
  auto c = static_cast<unsigned char>(conversion);
  // Flags, digits and length modifiers are refused because a directive ends at its first
  // conversion character: with l registered, "%ld" would stop at "%l".
  if (!c || strchr(kCConversions, c) || strchr("hlLqjzt.*#-+ 0123456789$n", c)) return;
  std::lock_guard<std::mutex> g(procs_lock);
  procs[c] = {proc, data};
  if (registered_conversions.find(char(c)) == std::string::npos) registered_conversions += char(c);
}

int KXVPrintf(KXStream *s, const char *format, va_list arguments) {
  size_t before = s->total;
  std::string custom;
  {
    std::lock_guard<std::mutex> g(procs_lock);
    // Copied so that the lock is not held while formatting; a procedure may then print or register
    // conversions itself.
    custom = registered_conversions;
  }
  va_list ap;
  // Works on a copy, so the caller's list does not advance.
  va_copy(ap, arguments);
  KXFormatSink sink;
  sink.custom_conversions = custom.c_str();
  sink.text = [s](const char *p, size_t n) { KXWrite(s, p, int(n)); };
  sink.custom = [s](const std::string &d, va_list *args) {
    Registered r = procs[static_cast<unsigned char>(d.back())];
    // Taken even when no procedure is set, which keeps later directives in step with their
    // arguments.
    void *item = va_arg(*args, void *);
    if (r.proc) r.proc(s, item, r.data);
  };
  _KXExpandFormat(format, strlen(format), &ap, sink);
  va_end(ap);
  // Counts what custom procedures wrote to the stream too, and answers -1 also when an earlier
  // write had failed.
  return s->error ? -1 : int(s->total - before);
}

int KXPrintf(KXStream *s, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = KXVPrintf(s, format, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
