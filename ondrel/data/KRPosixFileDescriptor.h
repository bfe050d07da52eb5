// A thin object over an open POSIX file descriptor, through which data
// objects read, map and write files. Every failure raises a platform error
// with code 123456 (not an exception object): the first datum names the
// operation as a string object, the second is the system error number.
#pragma once
#include "ondrel/runtime/KRObject.h"
#include "ondrel/strings/KRString.h"

struct KRPosixFileDescriptor : KRObject {
  int fd;
};
KR_DECLARE_CLASS(KRPosixFileDescriptor);

enum { KRPosixFileDescriptorErrorCode = 123456 };

namespace kr {
KR_MESSAGE(id, initWithStandardInput);
KR_MESSAGE(id, initWithStandardOutput);
KR_MESSAGE(id, initWithStandardError);
KR_MESSAGE(id, initWithPath_, id);
KR_MESSAGE(id, initWithPath_flags_, id, int);
KR_MESSAGE(id, initWithPath_flags_createMode_, id, int, int);
KR_MESSAGE(id, initWithCStringPath_flags_createMode_, const char *, int, int);
KR_MESSAGE(int, fd);
KR_MESSAGE(id, readEntireFile);
KR_MESSAGE(id, readRestOfFile);
KR_MESSAGE(id, readFileRange_, KRRange);
KR_MESSAGE(id, readFileLength_, unsigned);
KR_MESSAGE(void, writeData_, id);
KR_MESSAGE(void, writeData_range_, id, KRRange);
KR_MESSAGE(id, mapFileRange_, KRRange);
KR_MESSAGE(unsigned, position);
KR_MESSAGE(unsigned, seekToEnd);
KR_MESSAGE(unsigned, seekToPosition_, unsigned);
KR_MESSAGE(void, truncateAtPosition_, unsigned);
KR_MESSAGE(void, synchronize);
}  // namespace kr
