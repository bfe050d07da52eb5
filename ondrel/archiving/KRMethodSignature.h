// Method signatures: the argument frame of a method, read from its type
// string. Every argument lies at the sum of the sizes of the arguments
// before it, each rounded up to four bytes (receiver at 0, selector at 4);
// the offsets written in the type string are not used.
//
//   id sig = kr::signatureWithObjCTypes_(KR_CLASS(KRMethodSignature), "v12@0:4d8");
//   kr::frameLength(sig);                    // 16
//   kr::argumentInfoAtIndex_(sig, 2u).offset; // 8
#pragma once
#include "ondrel/runtime/KRObject.h"

struct KRArgumentInfo {
  int offset;        // in the frame
  int size;          // bytes
  const char *type;  // the argument's type, qualifiers included, within the method's type string
};

struct KRMethodSignature : KRObject {
  const char *types;  // interned
  int nargs;          // receiver and selector included
  unsigned sizeofParams;
  unsigned returnValueLength;
  KRArgumentInfo *parmInfoP;  // nargs entries, owned
};
KR_DECLARE_CLASS(KRMethodSignature);

namespace kr {
KR_MESSAGE(id, signatureWithObjCTypes_, const char *);
KR_MESSAGE(const char *, methodReturnType);
KR_MESSAGE(unsigned, methodReturnLength);
KR_MESSAGE(unsigned, frameLength);
KR_MESSAGE(unsigned, numberOfArguments);
KR_MESSAGE(KRArgumentInfo, argumentInfoAtIndex_, unsigned);
KR_MESSAGE(BOOL, isOneway);
}  // namespace kr

template <> struct objc_struct_encoding<KRArgumentInfo> {
  static constexpr const char *value = "{?=ii*}";
};
