// Helpers of the archiving tests: archives as hex text, archives built from
// hex, and a small archivable class whose instances form graphs.
#pragma once
#include <string>

#include "ondrel/collections/test/KRCollectionTestSupport.h"

// value (int), next (object), weak (conditional object); `replacement`,
// when set, is archived in the node's place.
struct TNode : KRObject {
  int value;
  id next;
  id weak;
  id replacement;
};
KR_DECLARE_CLASS(TNode);

namespace artest {
using namespace coltest;

// "04 0b 73 ..." for the bytes of a data object.
std::string hex(id data);
// The bytes after the 16-byte header.
std::string body(id data);
// A data object from text like "04 0b 'streamtyped' 81 e8 03": hex bytes
// and quoted characters.
id bytes(const std::string &text);
// The header every archive starts with, in the same notation.
inline const char *header() { return "04 0b 'streamtyped' 81 e8 03 "; }
// A new node (owned by the caller).
id node(int value, id next = nil, id weak = nil);
}  // namespace artest
