// Coders and the typed-stream archiver: KRCoder is the interface through
// which objects write their state (-encodeWithCoder:) and read it back
// (-initWithCoder:); KRArchiver writes a graph of objects into a typed-stream
// archive held in a mutable data object, KRUnarchiver rebuilds the graph.
//
//   id data = kr::archivedDataWithRootObject_(KR_CLASS(KRArchiver), graph);
//   id copy = kr::unarchiveObjectWithData_(KR_CLASS(KRUnarchiver), data);
//
// In -encodeWithCoder: and -initWithCoder:
//   kr::encodeValueOfObjCType_at_(coder, "i", &count);
//   kr::encodeObject_(coder, child);
//   kr::decodeValueOfObjCType_at_(coder, "i", &count);
//   child = kr::retain(kr::decodeObject(coder));
#pragma once
#include "ondrel/collections/KRValue.h"  // kr::classForCoder
#include "ondrel/data/KRData.h"
#include "ondrel/runtime/KRObject.h"
#include "platform/kx/KXTypedStream.h"

struct _KRArchiverTables;
struct _KRUnarchiverTables;

struct KRCoder : KRObject {};

struct KRArchiver : KRCoder {
  id mdata;                       // the archive being written, retained
  _KRArchiverTables *tables;      // pointer and string labels, `ids`
  BOOL noteConditionals;          // set during the first pass of -encodeRootObject:
  id detachedData;                // the output while the first pass runs
};

// A private copy of the archive bytes; `swap` when multi-byte numbers were
// written most significant byte first.
struct _KRArchiverData : KRData {
  void *bytes;
  unsigned length;
  BOOL swap;
};

struct KRUnarchiver : KRCoder {
  id data;                        // _KRArchiverData
  KRZone *objectZone;             // where decoded objects and C strings go
  unsigned systemVersion;
  signed char streamerVersion;    // 3 or 4
  _KRUnarchiverTables *tables;    // the reader, labels, decoded strings, class versions
};

KR_DECLARE_CLASS(KRCoder);
KR_DECLARE_CLASS(KRArchiver);
KR_DECLARE_CLASS(KRUnarchiver);
KR_DECLARE_CLASS(_KRArchiverData);

extern "C" {
// Writes an archive of `object` into a platform typed stream, as an integer
// length and a char array.
void KXWriteKRObject(KXTypedStream *stream, id object);
// Reads what KXWriteKRObject wrote: the unarchived object (autoreleased), or
// nil when the stream holds no such archive.
id KXReadKRObject(KXTypedStream *stream);
// For -initWithCoder: methods that reserve room for a count read from the
// coder: raises KRArchiverArchiveInconsistency when the count is negative or,
// for an unarchiver, when fewer than count x minimumItemSize bytes remain.
void _KRCheckDecodedCount(id coder, int count, unsigned minimumItemSize);
}

namespace kr {
KR_MESSAGE(void, encodeValueOfObjCType_at_, const char *, const void *);
KR_MESSAGE(void, decodeValueOfObjCType_at_, const char *, void *);
KR_MESSAGE(void, encodeArrayOfObjCType_count_at_, const char *, unsigned, const void *);
KR_MESSAGE(void, decodeArrayOfObjCType_count_at_, const char *, unsigned, void *);
KR_MESSAGE(void, encodeDataObject_, id);
KR_MESSAGE(id, decodeDataObject);
KR_MESSAGE(void, encodeObject_, id);
KR_MESSAGE(void, encodeBycopyObject_, id);
KR_MESSAGE(void, encodeRootObject_, id);
KR_MESSAGE(void, encodeConditionalObject_, id);
KR_MESSAGE(id, decodeObject);
KR_MESSAGE(void, encodePropertyList_, id);
KR_MESSAGE(id, decodePropertyList);
KR_MESSAGE(unsigned, versionForClassName_, id);
KR_MESSAGE(unsigned, systemVersion);
KR_MESSAGE(void, setObjectZone_, void *);
KR_MESSAGE(void *, objectZone);
KR_MESSAGE(void, encodeWithCoder_, id);
KR_MESSAGE(id, initWithCoder_, id);
KR_MESSAGE(id, awakeAfterUsingCoder_, id);
KR_MESSAGE(Class, classForArchiver);
KR_MESSAGE(id, replacementObjectForCoder_, id);
KR_MESSAGE(id, replacementObjectForArchiver_, id);
// Archiver.
KR_MESSAGE(id, initForWritingWithMutableData_, id);
KR_MESSAGE(id, archiverData);
KR_MESSAGE(id, archivedDataWithRootObject_, id);
KR_MESSAGE(BOOL, archiveRootObject_toFile_, id, id);
KR_MESSAGE(void, encodeClassName_intoClassName_, id, id);
KR_MESSAGE(id, classNameEncodedForTrueClassName_, id);
// Unarchiver.
KR_MESSAGE(id, initForReadingWithData_, id);
KR_MESSAGE(id, unarchiveObjectWithData_, id);
KR_MESSAGE(id, unarchiveObjectWithFile_, id);
KR_MESSAGE(void, decodeClassName_asClassName_, id, id);
KR_MESSAGE(id, classNameDecodedForArchiveClassName_, id);
// Class versions.
KR_MESSAGE(int, version);
KR_MESSAGE(void, setVersion_, int);
}  // namespace kr

// -encodeValuesOfObjCTypes: and -decodeValuesOfObjCTypes: take one address
// per type: kr::encodeValuesOfObjCTypes(coder, "ii", &a, &b).
template <class... A> inline void _kr_coder_values(id coder, const char *sel, const char *types, A... addresses) {
  objc_msgSendVariadic<void>(coder, sel_registerName(sel), types, addresses...);
}
namespace kr {
template <class... A> inline void encodeValuesOfObjCTypes(id coder, const char *types, A... addresses) {
  _kr_coder_values(coder, "encodeValuesOfObjCTypes:", types, addresses...);
}
template <class... A> inline void decodeValuesOfObjCTypes(id coder, const char *types, A... addresses) {
  _kr_coder_values(coder, "decodeValuesOfObjCTypes:", types, addresses...);
}
}  // namespace kr
