// Data objects: immutable and mutable runs of bytes, subranges that share
// another object's bytes, file reading, mapping and (atomic) writing, the
// integer and typed-value serialization primitives.
//
//   id d = kr::dataWithBytes_length_(KR_CLASS(KRData), "abc", 3u);
//   id m = kr::dataWithCapacity_(KR_CLASS(KRMutableData), 16u);
//   kr::appendData_(m, d);
#pragma once
#include "ondrel/collections/KRCollectionMessages.h"
#include "ondrel/runtime/KRObject.h"
#include "ondrel/strings/KRString.h"

// The abstract classes: -length and -bytes (and -mutableBytes, -setLength:)
// are the primitives.
struct KRData : KRObject {};
struct KRMutableData : KRData {};

// `refCount` is the whole retain count (1 after initialisation). The bytes
// belong to the object and are freed with the C allocator (whole-page
// buffers are registered with it); a null pointer with length 0 is empty.
struct KRConcreteData : KRData {
  unsigned refCount;
  unsigned length;
  void *bytes;
};
// Every byte between `length` and `capacity` is zero.
struct KRConcreteMutableData : KRMutableData {
  unsigned refCount;
  unsigned length;
  void *bytes;
  unsigned capacity;
};
// Shows `orange` of its own immutable copy `odata` of the source.
struct KRSubrangeData : KRData {
  unsigned refCount;
  KRRange orange;
  id odata;
};

KR_DECLARE_CLASS(KRData);
KR_DECLARE_CLASS(KRMutableData);
KR_DECLARE_CLASS(KRConcreteData);
KR_DECLARE_CLASS(KRConcreteMutableData);
KR_DECLARE_CLASS(KRSubrangeData);

extern "C" {
// Buffers of at least this many bytes are whole pages (4 pages).
unsigned _KRDataLargeSize(void);
// Copies n bytes; page-aligned large runs are copied page-wise.
void _KRDataFastCopy(const void *from, void *to, unsigned n);
}

namespace kr {
KR_MESSAGE(const void *, bytes);
KR_MESSAGE(void *, mutableBytes);
KR_MESSAGE(void, setLength_, unsigned);
KR_MESSAGE(id, data);
KR_MESSAGE(id, dataWithBytes_length_, const void *, unsigned);
KR_MESSAGE(id, dataWithBytesNoCopy_length_, void *, unsigned);
KR_MESSAGE(id, dataWithContentsOfFile_, id);
KR_MESSAGE(id, dataWithContentsOfMappedFile_, id);
KR_MESSAGE(id, dataWithCapacity_, unsigned);
KR_MESSAGE(id, dataWithLength_, unsigned);
KR_MESSAGE(id, initWithBytes_length_, const void *, unsigned);
KR_MESSAGE(id, initWithBytesNoCopy_length_, void *, unsigned);
KR_MESSAGE(id, initWithData_, id);
KR_MESSAGE(id, initWithContentsOfMappedFile_, id);
KR_MESSAGE(id, initWithLength_, unsigned);
KR_MESSAGE(void, getBytes_, void *);
KR_MESSAGE(void, getBytes_length_, void *, unsigned);
KR_MESSAGE(void, getBytes_range_, void *, KRRange);
KR_MESSAGE(id, subdataWithRange_, KRRange);
KR_MESSAGE(BOOL, isEqualToData_, id);
KR_MESSAGE(void, increaseLengthBy_, unsigned);
KR_MESSAGE(void, appendBytes_length_, const void *, unsigned);
KR_MESSAGE(void, appendData_, id);
KR_MESSAGE(void, replaceBytesInRange_withBytes_, KRRange, const void *);
KR_MESSAGE(void, resetBytesInRange_, KRRange);
KR_MESSAGE(id, initWithData_range_, id, KRRange);
// Integer serialization (machine byte order).
KR_MESSAGE(int, deserializeIntAtLocation_, unsigned);
KR_MESSAGE(void, deserializeInts_count_atLocation_, int *, unsigned, unsigned);
KR_MESSAGE(int, deserializeIntAtCursor_, unsigned *);
KR_MESSAGE(void, deserializeInts_count_atCursor_, int *, unsigned, unsigned *);
KR_MESSAGE(void, deserializeBytes_length_atCursor_, void *, unsigned, unsigned *);
KR_MESSAGE(void, serializeInt_, int);
KR_MESSAGE(void, serializeInts_count_, int *, unsigned);
KR_MESSAGE(void, serializeInt_atIndex_, int, unsigned);
KR_MESSAGE(void, serializeInts_count_atIndex_, int *, unsigned, unsigned);
// Typed values.
KR_MESSAGE(void, serializeDataAt_ofObjCType_context_, const void *, const char *, id);
KR_MESSAGE(void, deserializeDataAt_ofObjCType_atCursor_context_, void *, const char *, unsigned *, id);
KR_MESSAGE(void, serializeObjectAt_ofObjCType_intoData_, id *, const char *, id);
KR_MESSAGE(void, deserializeObjectAt_ofObjCType_fromData_atCursor_, id *, const char *, id, unsigned *);
KR_MESSAGE(void, retainCStringContainer_, id);
// Strings and data.
KR_MESSAGE(id, dataUsingEncoding_, KRStringEncoding);
KR_MESSAGE(id, dataUsingEncoding_allowLossyConversion_, KRStringEncoding, BOOL);
KR_MESSAGE(id, initWithData_encoding_, id, KRStringEncoding);
}  // namespace kr
