/*
 * Turns numbers into the compact items of a typed stream and reads them back. Integers from -110
 * to 127 take one byte and wider ones a tag followed by their bytes, so a reader learns from the
 * first byte what follows. Multi-byte reads go through raw, which checks the length before it
 * copies; a failed check ends in the reader's fail handler and does not come back to the caller.
 */
#include "platform/kx/KXTypedItems.h"

#include <stdlib.h>

void KXEncodeChar(char c, KXItemBytes &out) { out.put(static_cast<unsigned char>(c)); }

// Bytes 0x80 to 0x91 are tags, so one-byte values run from -110 to 127.
static bool fits_one_byte(int v) { return v >= -110 && v <= 127; }

void KXEncodeShort(short v, KXItemBytes &out) {
  if (fits_one_byte(v)) return out.put(static_cast<unsigned char>(v));
  out.put(KX_TS_SHORT);
  out.put_le(&v, 2);
}

void KXEncodeInteger(int v, KXItemBytes &out) {
  if (fits_one_byte(v)) return out.put(static_cast<unsigned char>(v));
  // 200 becomes 0x81 0xC8 0x00. The range is symmetric, so -32768 takes the four-byte form.
  if (v >= -32767 && v <= 32767) {
    short s = static_cast<short>(v);
    out.put(KX_TS_SHORT);
    return out.put_le(&s, 2);
  }
  out.put(KX_TS_LONG);
  out.put_le(&v, 4);
}

// Integral values in the integer range travel as integer items.
static bool integral_in_range(double v) {
  // The range test must come first: converting an out-of-range double to int is undefined. NaN
  // fails it as well.
  return v >= -2147483646.0 && v < 2147483646.0 && v == static_cast<double>(static_cast<int>(v));
}

void KXEncodeFloat(float v, KXItemBytes &out) {
  if (integral_in_range(v)) return KXEncodeInteger(static_cast<int>(v), out);
  out.put(KX_TS_FLOAT);
  out.put_le(&v, 4);
}

void KXEncodeDouble(double v, KXItemBytes &out) {
  if (integral_in_range(v)) return KXEncodeInteger(static_cast<int>(v), out);
  out.put(KX_TS_FLOAT);
  out.put_le(&v, 8);
}

void KXItemReader::failed(KXItemFailure failure, unsigned size) {
  fail(this, failure, size);
  abort();  // a failure handler must not return
}

void KXItemReader::raw(void *to, unsigned size) {
  // Comparing with what remains, not with cursor + size, keeps a huge size from wrapping round.
  if (size > remaining()) failed(KX_ITEM_TRUNCATED, size);
  memcpy(to, bytes + cursor, size);
  cursor += size;
}

void KXItemReader::number(void *to, unsigned size) {
  raw(to, size);
  if (!swap) return;
  unsigned char *p = static_cast<unsigned char *>(to);
  for (unsigned i = 0; i < size / 2; i++) {
    unsigned char t = p[i];
    p[i] = p[size - 1 - i];
    p[size - 1 - i] = t;
  }
}

short KXItemReader::short_item() {
  unsigned char first = byte();
  if (first != KX_TS_SHORT) return static_cast<signed char>(first);
  short v;
  number(&v, 2);
  return v;
}

int KXItemReader::integer_after(unsigned char first) {
  if (first == KX_TS_SHORT) {
    short v;
    number(&v, 2);
    return v;
  }
  if (first == KX_TS_LONG) {
    int v;
    number(&v, 4);
    return v;
  }
  return static_cast<signed char>(first);
}

int KXItemReader::integer_item() { return integer_after(byte()); }

float KXItemReader::float_item() {
  unsigned char first = byte();
  if (first != KX_TS_FLOAT) return static_cast<float>(integer_after(first));
  float v;
  // Float and double share one tag, so a value must be read at the width it was written with.
  number(&v, 4);
  return v;
}

double KXItemReader::double_item() {
  unsigned char first = byte();
  if (first != KX_TS_FLOAT) return static_cast<double>(integer_after(first));
  double v;
  number(&v, 8);
  return v;
}
