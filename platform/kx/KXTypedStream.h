// Typed streams of the older system library, over memory streams: values
// written with their type strings in the typed-stream item encoding, and
// read back only under the same types.
//
//   KXStream *s = KXOpenMemory(nullptr, 0, KX_WRITEONLY);
//   KXTypedStream *ts = KXOpenTypedStream(s, KX_WRITEONLY);
//   KXWriteTypes(ts, "i", &length);
//   KXWriteArray(ts, "c", length, bytes);
//   KXCloseTypedStream(ts);        // the stream now holds the whole archive
#pragma once
#include "platform/kx/KXStream.h"

struct KXTypedStream;

extern "C" {
// KX_WRITEONLY writes the header at once; KX_READONLY reads it from the
// memory stream's bytes and answers null when it is not a typed stream.
KXTypedStream *KXOpenTypedStream(KXStream *stream, int mode);
// Writes what is pending into the stream and frees the typed stream; the
// memory stream stays open.
void KXCloseTypedStream(KXTypedStream *stream);
// One value per character of `types` (c C s S i I l L f d, and * for a C
// string), each from or into the next address. Answer 1, or 0 when the
// types are not supported, the stream holds other types, or it ends early
// (nothing is then stored for the value that did not fit).
int KXWriteTypes(KXTypedStream *stream, const char *types, ...);
int KXReadTypes(KXTypedStream *stream, const char *types, ...);
// `count` values of the one-character type at `data` ("c" as raw bytes).
int KXWriteArray(KXTypedStream *stream, const char *type, int count, const void *data);
int KXReadArray(KXTypedStream *stream, const char *type, int count, void *data);
// A C string read with "*" comes from malloc; the caller frees it.
}
