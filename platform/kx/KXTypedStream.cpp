/*
 * Writes and reads typed streams over a memory stream, storing each group of values behind its
 * type string. Writers check their arguments, collect items in pending and flush them to the
 * stream before they return. Readers work directly on the memory stream's bytes through a
 * KXItemReader and run inside guarded_read, which turns a mismatch or a short stream into the
 * answer 0 and puts the cursor back. A stream is opened either for writing or for reading, and
 * calls of the other kind answer 0.
 */
#include "platform/kx/KXTypedStream.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/kx/KXTypedItems.h"

struct KXTypedStream {
  KXStream *stream;
  bool writing;
  std::string pending;  // bytes not yet handed to the stream
  KXItemReader reader;
};

namespace {

struct ReadFailed {};

// Meets the reader's rule that fail must not return: the throw unwinds to guarded_read, the one
// place that catches it.
void throw_read_failure(KXItemReader *, KXItemFailure, unsigned) { throw ReadFailed{}; }

void put(KXTypedStream *ts, const KXItemBytes &item) {
  ts->pending.append(reinterpret_cast<const char *>(item.b), item.n);
}

void put_c_string(KXTypedStream *ts, const char *s) {
  // Null and empty stay distinct: null is the single byte 0x85, an empty string is a length item
  // of 0.
  if (!s) {
    ts->pending.push_back(char(KX_TS_NULL));
    return;
  }
  KXItemBytes length;
  size_t n = strlen(s);
  KXEncodeInteger(int(n), length);
  put(ts, length);
  ts->pending.append(s, n);
}

void flush(KXTypedStream *ts) {
  if (ts->pending.empty()) return;
  KXWrite(ts->stream, ts->pending.data(), int(ts->pending.size()));
  ts->pending.clear();
}

// A C string item; null for 0x85. The result comes from malloc.
char *read_c_string(KXItemReader &r) {
  unsigned char first = r.byte();
  if (first == KX_TS_NULL) return nullptr;
  int n = r.integer_after(first);
  // The length comes from the stream, so it is checked before malloc: a bad one cannot cause a
  // huge allocation, and the throw happens while there is no block to leak. The raw call below
  // then cannot fail.
  if (n < 0 || unsigned(n) > r.remaining()) r.failed(KX_ITEM_TRUNCATED, unsigned(n));
  char *s = static_cast<char *>(malloc(size_t(n) + 1));
  r.raw(s, unsigned(n));
  s[n] = 0;
  return s;
}

bool read_type_string(KXItemReader &r, const char *expected) {
  char *found = read_c_string(r);
  bool same = found && strcmp(found, expected) == 0;
  free(found);
  return same;
}

bool write_value(KXTypedStream *ts, char type, const void *at) {
  KXItemBytes item;
  switch (type) {
    case 'c': case 'C': KXEncodeChar(*static_cast<const char *>(at), item); break;
    case 's': case 'S': KXEncodeShort(*static_cast<const short *>(at), item); break;
    case 'i': case 'I': case 'l': case 'L': KXEncodeInteger(*static_cast<const int *>(at), item); break;
    case 'f': KXEncodeFloat(*static_cast<const float *>(at), item); break;
    case 'd': KXEncodeDouble(*static_cast<const double *>(at), item); break;
    case '*': put_c_string(ts, *static_cast<char *const *>(at)); return true;
    default: return false;
  }
  put(ts, item);
  return true;
}

void read_value(KXItemReader &r, char type, void *at) {
  switch (type) {
    case 'c': case 'C': *static_cast<char *>(at) = char(r.byte()); break;
    case 's': case 'S': *static_cast<short *>(at) = r.short_item(); break;
    case 'i': case 'I': case 'l': case 'L': *static_cast<int *>(at) = r.integer_item(); break;
    case 'f': *static_cast<float *>(at) = r.float_item(); break;
    case 'd': *static_cast<double *>(at) = r.double_item(); break;
    case '*': *static_cast<char **>(at) = read_c_string(r); break;
  }
}

bool supported(const char *types) {
  // An empty type string is refused, so a successful call carries at least one value.
  if (!*types) return false;
  for (const char *t = types; *t; t++)
    if (!strchr("cCsSiIlLfd*", *t)) return false;
  return true;
}

// Step between array elements in memory, not in the stream. The default of 4 covers int, long,
// float and the char pointer of the 32-bit layout.
unsigned element_size(char type) {
  switch (type) {
    case 'c': case 'C': return 1;
    case 's': case 'S': return 2;
    case 'd': return 8;
    default: return 4;
  }
}

std::string array_type(const char *type, int count) {
  // Puts the count into the type: 12 elements of c give "[12c]". The longest result, ten digits
  // with one type character and the brackets, fits the buffer easily.
  char text[32];
  snprintf(text, sizeof text, "[%d%s]", count, type);
  return text;
}

// Runs a read; on failure the cursor goes back to where the call began.
template <class F> int guarded_read(KXTypedStream *ts, F read) {
  if (!ts || ts->writing) return 0;
  unsigned start = ts->reader.cursor;
  try {
    return read(ts->reader) ? 1 : (ts->reader.cursor = start, 0);
  } catch (const ReadFailed &) {
    ts->reader.cursor = start;
    return 0;
  }
}

}  // namespace

KXTypedStream *KXOpenTypedStream(KXStream *stream, int mode) {
  if (!stream || (mode != KX_WRITEONLY && mode != KX_READONLY)) return nullptr;
  KXTypedStream *ts = new KXTypedStream{stream, mode == KX_WRITEONLY, {}, {}};
  if (ts->writing) {
    // The whole header is 0x04, 0x0B, the eleven signature characters, then 0x81 0xE8 0x03 for
    // 1000.
    ts->pending.push_back(char(KXTypedStreamVersion));
    put_c_string(ts, KXTypedStreamSignature);
    KXItemBytes version;
    KXEncodeInteger(KXTypedStreamSystemVersion, version);
    put(ts, version);
    flush(ts);
    return ts;
  }
  char *address;
  int length, capacity;
  KXGetMemoryBuffer(stream, &address, &length, &capacity);
  // The reader keeps this pointer without copying the bytes, so the buffer must stay in place
  // until the typed stream is closed.
  ts->reader.bytes = reinterpret_cast<const unsigned char *>(address);
  // A missing or empty buffer gets length 0, so the first header read fails and the open answers
  // null.
  ts->reader.length = address && length > 0 ? unsigned(length) : 0;
  // Has to be set before the first guarded_read, since a failed read calls it.
  ts->reader.fail = throw_read_failure;
  ts->writing = false;
  int ok = guarded_read(ts, [](KXItemReader &r) {
    if (r.byte() != KXTypedStreamVersion) return false;
    if (!read_type_string(r, KXTypedStreamSignature)) return false;
    return r.integer_item() == KXTypedStreamSystemVersion;
  });
  if (!ok) {
    delete ts;
    return nullptr;
  }
  return ts;
}

void KXCloseTypedStream(KXTypedStream *ts) {
  if (!ts) return;
  if (ts->writing) flush(ts);
  delete ts;
}

int KXWriteTypes(KXTypedStream *ts, const char *types, ...) {
  // Everything is checked before the first byte is added, so a refused call leaves the stream
  // unchanged.
  if (!ts || !ts->writing || !types || !supported(types)) return 0;
  put_c_string(ts, types);
  va_list arguments;
  va_start(arguments, types);
  // Arguments are addresses whatever their type, so one va_arg type serves them all. Writing "i"
  // with the value 5 gives 0x01 0x69 0x05.
  for (const char *t = types; *t; t++) write_value(ts, *t, va_arg(arguments, const void *));
  va_end(arguments);
  flush(ts);
  return 1;
}

int KXReadTypes(KXTypedStream *ts, const char *types, ...) {
  if (!types || !supported(types)) return 0;
  va_list arguments;
  va_start(arguments, types);
  int ok = guarded_read(ts, [&](KXItemReader &r) {
    // The whole type string must match: values written as "ii" cannot be read by two calls with
    // "i".
    if (!read_type_string(r, types)) return false;
    for (const char *t = types; *t; t++) read_value(r, *t, va_arg(arguments, void *));
    return true;
  });
  va_end(arguments);
  return ok;
}

int KXWriteArray(KXTypedStream *ts, const char *type, int count, const void *data) {
  if (!ts || !ts->writing || !type || strlen(type) != 1 || !supported(type) || count < 0) return 0;
  put_c_string(ts, array_type(type, count).c_str());
  const char *p = static_cast<const char *>(data);
  // Chars carry no tags, so one bulk copy gives the same bytes as writing them singly.
  if (*type == 'c') ts->pending.append(p, size_t(count));
  else
    for (int i = 0; i < count; i++) write_value(ts, *type, p + size_t(i) * element_size(*type));
  flush(ts);
  return 1;
}

int KXReadArray(KXTypedStream *ts, const char *type, int count, void *data) {
  if (!type || strlen(type) != 1 || !supported(type) || count < 0) return 0;
  return guarded_read(ts, [&](KXItemReader &r) {
    // The count is part of the compared text, so asking for 10 elements of a 12-element array
    // fails before anything is stored.
    if (!read_type_string(r, array_type(type, count).c_str())) return false;
    char *p = static_cast<char *>(data);
    // The bulk read checks the full count first, so a short stream stores nothing; in the loop
    // below, elements read before a failure stay stored.
    if (*type == 'c') r.raw(p, unsigned(count));
    else
      for (int i = 0; i < count; i++) read_value(r, *type, p + size_t(i) * element_size(*type));
    return true;
  });
}
