// The serialized form of property lists: 32-bit words in machine order,
// each element a version word (0), a tag and a body; containers record the
// byte size of every element; payloads of a page or more start on a page
// boundary of the data.
//
//   id bytes = kr::serializePList_(KR_CLASS(KRSerializer), tree);
//   id back = kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), bytes, NO);
//
// Bad bytes raise: KRRangeException for counts, lengths and nesting beyond
// what the data holds (or deeper than KRPropertyListMaximumDepth),
// KRInvalidArgumentException for an unknown version or a nil element.
#pragma once
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRPropertyList.h"
#include "ondrel/runtime/KRProxy.h"

struct KRSerializer : KRObject {};
struct KRDeserializer : KRObject {};

// Stands for one serialized element and decodes it when first used; every
// other message is forwarded to the decoded object, class tests included.
// It counts its own references, without a lock: one thread at a time.
struct KRSerializedPList : KRProxy {
  unsigned refCount;
  id data;  // a private copy of the element's bytes
  id real;  // the decoded element, nil until needed
  BOOL mutableContainers;
};

KR_DECLARE_CLASS(KRSerializer);
KR_DECLARE_CLASS(KRDeserializer);
KR_DECLARE_CLASS(KRSerializedPList);

// The word that opens the page-aligned length prefix.
enum : unsigned { KRSerializedPageAlignedMarker = 0x80000000u };

namespace kr {
KR_MESSAGE(void, serializeAlignedBytesLength_, unsigned);
KR_MESSAGE(unsigned, deserializeAlignedBytesLengthAtCursor_, unsigned *);
KR_MESSAGE(id, serializePList_, id);
KR_MESSAGE(void, serializePList_intoData_, id, id);
KR_MESSAGE(void, _setCompatibilityFlag_, BOOL);
KR_MESSAGE(id, deserializePListFromData_mutableContainers_, id, BOOL);
KR_MESSAGE(id, deserializePListFromData_atCursor_mutableContainers_, id, unsigned *, BOOL);
KR_MESSAGE(id, deserializePListLazilyFromData_atCursor_length_mutableContainers_, id, unsigned *, unsigned, BOOL);
KR_MESSAGE(id, initFromSerialization_mutableContainers_, id, BOOL);
KR_MESSAGE(id, initFromSerialization_, id);
KR_MESSAGE(id, realObject);
KR_MESSAGE(void, serializeIntoData_, id);
}  // namespace kr
