// The item encoding of typed streams, shared by the platform's typed streams
// and the library's archiver: small integers in one byte, tags for longer
// numbers, labels for things met before. Numbers are written least
// significant byte first; a reader with `swap` set reverses multi-byte
// numbers (streams written most significant byte first).
#pragma once
#include <stdint.h>
#include <string.h>

enum : unsigned char {
  KX_TS_SHORT = 0x81,    // a 16-bit integer follows
  KX_TS_LONG = 0x82,     // a 32-bit integer follows
  KX_TS_FLOAT = 0x83,    // 4 or 8 bytes of an IEEE value follow
  KX_TS_NEW = 0x84,      // a shared thing met for the first time
  KX_TS_NULL = 0x85,     // null pointer, nil object or class
  KX_TS_END_OBJECT = 0x86,
};
// The first label of each label sequence; labels up to 127 take one byte.
inline constexpr int KXTypedStreamFirstLabel = -110;
inline constexpr unsigned char KXTypedStreamVersion = 4;
inline constexpr int KXTypedStreamSystemVersion = 1000;
inline constexpr char KXTypedStreamSignature[] = "streamtyped";
inline constexpr char KXTypedStreamSwappedSignature[] = "typedstream";

// One item's bytes, at most a tag and 8 value bytes.
struct KXItemBytes {
  unsigned char b[9];
  unsigned n = 0;
  void put(unsigned char c) { b[n++] = c; }
  void put_le(const void *p, unsigned size) {
    memcpy(b + n, p, size);
    n += size;
  }
};

void KXEncodeChar(char c, KXItemBytes &out);
void KXEncodeShort(short v, KXItemBytes &out);
void KXEncodeInteger(int v, KXItemBytes &out);
void KXEncodeFloat(float v, KXItemBytes &out);
void KXEncodeDouble(double v, KXItemBytes &out);

// Why a read failed.
enum KXItemFailure {
  KX_ITEM_AT_END,     // a one-byte read at or past the end
  KX_ITEM_TRUNCATED,  // a multi-byte read that would pass the end
};

// Reads items from a run of bytes; never reads outside it. `fail` is called
// with the failure and must not return (it raises or throws).
struct KXItemReader {
  const unsigned char *bytes = nullptr;
  unsigned length = 0;
  unsigned cursor = 0;
  bool swap = false;
  void *context = nullptr;
  void (*fail)(KXItemReader *reader, KXItemFailure failure, unsigned size) = nullptr;

  [[noreturn]] void failed(KXItemFailure failure, unsigned size);

  unsigned remaining() const { return length - cursor; }
  unsigned char byte() {
    if (cursor >= length) failed(KX_ITEM_AT_END, 1);
    return bytes[cursor++];
  }
  unsigned char peek() {
    if (cursor >= length) failed(KX_ITEM_AT_END, 1);
    return bytes[cursor];
  }
  // `size` bytes of one number, in the reader's machine order.
  void number(void *to, unsigned size);
  // `size` raw bytes, never swapped.
  void raw(void *to, unsigned size);

  short short_item();
  int integer_item();
  // An integer item whose first byte was already read.
  int integer_after(unsigned char first);
  float float_item();
  double double_item();
};
