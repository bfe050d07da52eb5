// 32-bit integers in a data object's bytes, in the machine's byte order:
// the generic operations every data class inherits and the faster ones of
// the concrete classes. A read of an int that runs past the end raises
// before anything is copied.
#include <string.h>

#include "ondrel/data/KRDataBuffers.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"

using namespace kr_data;

namespace {

// Whether `count` ints fit from `location` on in `length` bytes.
bool ints_inside(unsigned location, unsigned count, unsigned length) {
  // The first test keeps length - location from wrapping, and dividing the rest by 4 avoids a
  // product that could overflow. With length 10 and location 2, two ints fit and three do not;
  // zero ints fit even at location 10.
  return location <= length && count <= (length - location) / 4;
}
void check_read(SEL cmd, unsigned location, unsigned count, unsigned length) {
  if (!ints_inside(location, count, length)) raise_outside("KRData", cmd, location, length);
}
unsigned int_bytes(id self, SEL cmd, unsigned count) {
  // 0x3FFFFFFF ints take 0xFFFFFFFC bytes, the largest multiple of 4 that an unsigned holds.
  if (count > 0x3FFFFFFFu)
    KRRaise(KRInvalidArgumentException, KRSTR("*** -[%s %s]: %u ints do not fit in 32 bits"),
            object_getClassName(self), sel_getName(cmd), count);
  return count * 4;
}

// ---- generic reading (KRData)

void Data_deserializeInts(KRData *self, SEL cmd, int *out, unsigned count, unsigned location) {
  check_read(cmd, location, count, kr::length(self));
  // count * 4 cannot wrap here, since check_read has already shown that many bytes to lie within
  // the length.
  if (count) kr::getBytes_range_(self, out, KRMakeRange(location, count * 4));
}
int Data_deserializeIntAtLocation(KRData *self, SEL cmd, unsigned location) {
  int v = 0;
  Data_deserializeInts(self, cmd, &v, 1, location);
  return v;
}
int Data_deserializeIntAtCursor(KRData *self, SEL, unsigned *cursor) {
  // Sent as a message so that a subclass's faster read is used. The cursor moves after the read
  // has returned, so a read that raises leaves it where it was.
  int v = kr::deserializeIntAtLocation_(self, *cursor);
  *cursor += 4;
  return v;
}
void Data_deserializeIntsAtCursor(KRData *self, SEL, int *out, unsigned count, unsigned *cursor) {
  // The bounds check is left to the method called here; the cursor advances once that returns.
  kr::deserializeInts_count_atLocation_(self, out, count, *cursor);
  *cursor += count * 4;
}
void Data_deserializeBytes(KRData *self, SEL cmd, void *buffer, unsigned n, unsigned *cursor) {
  unsigned length = kr::length(self);
  // The range is checked before the buffer or the cursor is touched, so a failed read changes
  // neither.
  if (!_KRRangeInside(*cursor, n, length)) raise_outside("KRData", cmd, *cursor, length);
  if (n) kr::getBytes_range_(self, buffer, KRMakeRange(*cursor, n));
  *cursor += n;
}

// ---- generic writing (KRMutableData)

void MData_serializeInt(KRMutableData *self, SEL, int v) { kr::appendBytes_length_(self, &v, 4u); }
void MData_serializeInts(KRMutableData *self, SEL cmd, int *v, unsigned count) {
  kr::appendBytes_length_(self, v, int_bytes(self, cmd, count));
}
void MData_serializeIntsAtIndex(KRMutableData *self, SEL cmd, int *v, unsigned count, unsigned index) {
  unsigned n = int_bytes(self, cmd, count);
  unsigned length = kr::length(self);
  // Just the start has to lie within the present bytes; index == length is allowed and writes at
  // the end. The second test keeps index + n within 32 bits.
  if (index > length || n > 0xFFFFFFFFu - index) raise_outside("KRMutableData", cmd, index, length);
  if (n) kr::replaceBytesInRange_withBytes_(self, KRMakeRange(index, n), v);
}
void MData_serializeIntAtIndex(KRMutableData *self, SEL cmd, int v, unsigned index) {
  MData_serializeIntsAtIndex(self, cmd, &v, 1, index);
}

// ---- the concrete classes read their own bytes directly

template <class T> int Fast_deserializeIntAtLocation(T *self, SEL cmd, unsigned location) {
  check_read(cmd, location, 1, self->length);
  int v;
  // memcpy is used because location need not be a multiple of 4, and an int load from an unaligned
  // address is not portable.
  memcpy(&v, static_cast<const char *>(self->bytes) + location, 4);
  return v;
}
template <class T> void Fast_deserializeInts(T *self, SEL cmd, int *out, unsigned count, unsigned location) {
  check_read(cmd, location, count, self->length);
  if (count) memcpy(out, static_cast<const char *>(self->bytes) + location, size_t(count) * 4);
}
template <class T> int Fast_deserializeIntAtCursor(T *self, SEL cmd, unsigned *cursor) {
  // Calls the direct read as a plain function, without a message send; a location out of range
  // raises before the cursor moves.
  int v = Fast_deserializeIntAtLocation(self, cmd, *cursor);
  *cursor += 4;
  return v;
}

using CMD = KRConcreteMutableData;
void CMD_serializeInts(CMD *self, SEL cmd, int *v, unsigned count) {
  unsigned n = int_bytes(self, cmd, count);
  // The old end is saved first, because both branches below change the length and the ints belong
  // where it stood.
  unsigned at = self->length;
  // Ints that fit the spare capacity need no more than a new length. With length 10 and capacity
  // 16, one int fits in the 6 spare bytes, while two need 8 and go through increaseLengthBy:.
  if (n > self->capacity - self->length) kr::increaseLengthBy_(self, n);
  else self->length += n;
  // self->bytes is read after any growth, since growing may move the buffer.
  if (n) memcpy(static_cast<char *>(self->bytes) + at, v, n);
}
void CMD_serializeInt(CMD *self, SEL cmd, int v) { CMD_serializeInts(self, cmd, &v, 1); }
void CMD_serializeIntsAtIndex(CMD *self, SEL cmd, int *v, unsigned count, unsigned index) {
  unsigned n = int_bytes(self, cmd, count);
  if (index > self->length || n > 0xFFFFFFFFu - index) raise_outside("KRMutableData", cmd, index, self->length);
  // Overwriting inside the present bytes leaves the length alone. With length 8, one int at index
  // 6 first sets the length to 10, then fills bytes 6 to 9.
  if (index + n > self->length) kr::setLength_(self, index + n);
  if (n) memcpy(static_cast<char *>(self->bytes) + index, v, n);
}
void CMD_serializeIntAtIndex(CMD *self, SEL cmd, int v, unsigned index) { CMD_serializeIntsAtIndex(self, cmd, &v, 1, index); }

}  // namespace

// These work through -length and getBytes:range:, so a data class that answers those two can be
// read without code of its own.
KR_DEFINE_CATEGORY(KRData, KRDataDeserialization,
    KR_METHOD("deserializeIntAtLocation:", Data_deserializeIntAtLocation),
    KR_METHOD("deserializeInts:count:atLocation:", Data_deserializeInts),
    KR_METHOD("deserializeIntAtCursor:", Data_deserializeIntAtCursor),
    KR_METHOD("deserializeInts:count:atCursor:", Data_deserializeIntsAtCursor),
    KR_METHOD("deserializeBytes:length:atCursor:", Data_deserializeBytes));

// Both appending methods end in appendBytes:length: and both indexed ones in
// replaceBytesInRange:withBytes:, which is where the object actually changes.
KR_DEFINE_CATEGORY(KRMutableData, KRMutableDataSerialization,
    KR_METHOD("serializeInt:", MData_serializeInt),
    KR_METHOD("serializeInts:count:", MData_serializeInts),
    KR_METHOD("serializeInt:atIndex:", MData_serializeIntAtIndex),
    KR_METHOD("serializeInts:count:atIndex:", MData_serializeIntsAtIndex));

// deserializeInts:count:atCursor: is not replaced here; the inherited one sends
// deserializeInts:count:atLocation: and so still reaches the direct copy.
KR_DEFINE_CATEGORY(KRConcreteData, KRConcreteDataSerialization,
    KR_METHOD("deserializeIntAtLocation:", Fast_deserializeIntAtLocation<KRConcreteData>),
    KR_METHOD("deserializeInts:count:atLocation:", Fast_deserializeInts<KRConcreteData>),
    KR_METHOD("deserializeIntAtCursor:", Fast_deserializeIntAtCursor<KRConcreteData>));

// The reads are the same templates as for KRConcreteData, which need just the `length` and `bytes`
// fields that both structs have. The writes also depend on `capacity`, so they exist for this
// class alone.
KR_DEFINE_CATEGORY(KRConcreteMutableData, KRConcreteMutableDataSerialization,
    KR_METHOD("deserializeIntAtLocation:", Fast_deserializeIntAtLocation<CMD>),
    KR_METHOD("deserializeInts:count:atLocation:", Fast_deserializeInts<CMD>),
    KR_METHOD("deserializeIntAtCursor:", Fast_deserializeIntAtCursor<CMD>),
    KR_METHOD("serializeInt:", CMD_serializeInt),
    KR_METHOD("serializeInts:count:", CMD_serializeInts),
    KR_METHOD("serializeInt:atIndex:", CMD_serializeIntAtIndex),
    KR_METHOD("serializeInts:count:atIndex:", CMD_serializeIntsAtIndex));
