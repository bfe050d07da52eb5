// Exceptions, protected regions, the top-level handler and assertions.
//
//   KR_DURING
//     ...                         // code that may raise
//   KR_HANDLER
//     KRLog(KRSTR("failed: %@"), localException);
//   KR_ENDHANDLER
//
// A raise resumes the innermost region of the running thread; C++ objects of
// the frames in between are destroyed on the way. Leaving the body in any
// other way (falling off its end, return, break) removes the region's record.
// In the handler, `localException` is the raised KRException and
// `localErrorCode` the record's code. Platform errors carry codes outside
// 100000-100999 and no exception: `localException` is nil for them, and
// `localErrorData1` and `localErrorData2` are the two data words they were
// raised with (KRRaisePlatformError).
#pragma once
#include <stdarg.h>

#include "ondrel/runtime/KRObject.h"
#include "platform/kx/KXError.h"

struct KRException : KRObject {
  id name;
  id reason;
  id userInfo;
};
KR_DECLARE_CLASS(KRException);

struct KRAssertionHandler : KRObject {};
KR_DECLARE_CLASS(KRAssertionHandler);

typedef KXHandler KRHandler;
typedef void KRUncaughtExceptionHandler(KRException *exception);

extern "C" {
extern id const KRGenericException;
extern id const KRRangeException;
extern id const KRInvalidArgumentException;
extern id const KRParseErrorException;
extern id const KRInternalInconsistencyException;
extern id const KRObjCInadequateRuntimeInformation;
extern id const KRCodingException;
extern id const KRObjectInaccessibleException;
extern id const KRObjectNotAvailableException;
extern id const KRDestinationInvalidException;
extern id const KROwnershipTransferException;
extern id const KRPortTimoutException;
extern id const KRInvalidSendPort;
extern id const KRInvalidReceivePort;
extern id const KRPortSendError;
extern id const KRPortReceiveError;
extern id const KRPortNameRegistrationError;
extern id const KRArchiverArchiveInconsistency;
extern id const KRArchiverClassError;
extern id const KRArchiverDescriptorError;
extern id const KRArchiverWriteReferenceError;
extern id const KRDateMissingTimeZone;

// The error code of an exception name: 100000 for names not in the table.
int _KRExceptionCodeForName(id name);

void _KRAddHandler(KRHandler *handler);
void _KRRemoveHandler(KRHandler *handler);
KRUncaughtExceptionHandler *KRGetUncaughtExceptionHandler(void);
void KRSetUncaughtExceptionHandler(KRUncaughtExceptionHandler *handler);

// +[KRException raise:format:] for C++ code; never returns.
[[noreturn]] void KRRaise(id name, id format, ...);
[[noreturn]] void KRRaiseArguments(id name, id format, va_list arguments);

// Raises an error of the platform's error facility, one that is not a
// KRException: `code` lies outside the library's range 100000-100999 (a code
// inside it raises KRInvalidArgumentException instead), and the two data
// words reach the handler unchanged. Uncaught, it goes to the platform's own
// uncaught-error handler, not to the library's top-level handler.
[[noreturn]] void KRRaisePlatformError(int code, const void *data1, const void *data2);
}

// The error codes that belong to the library's exceptions.
inline constexpr int KRFirstLibraryErrorCode = 100000;
inline constexpr int KRLastLibraryErrorCode = 100999;

#define KR_DURING                          \
  {                                        \
    KRHandler _krHandler;                  \
    bool _krRaised = false;                \
    try {                                  \
      KXHandlerScope _krScope(&_krHandler); \
      {
#define KR_HANDLER                                                                     \
      }                                                                                \
    } catch (const KXRaiseToken &_krToken) {                                           \
      if (_krToken.handler != &_krHandler) throw;                                      \
      _krRaised = true;                                                                \
    }                                                                                  \
    if (_krRaised) {                                                                   \
      int localErrorCode = _krHandler.code;                                            \
      const void *localErrorData1 = _krHandler.data1, *localErrorData2 = _krHandler.data2; \
      KRException *localException =                                                    \
          localErrorCode >= KRFirstLibraryErrorCode && localErrorCode <= KRLastLibraryErrorCode     \
              ? static_cast<KRException *>(const_cast<void *>(localErrorData1))        \
              : nullptr;                                                               \
      (void)localException;                                                            \
      (void)localErrorCode;                                                            \
      (void)localErrorData1;                                                           \
      (void)localErrorData2;
#define KR_ENDHANDLER \
    }                 \
  }

namespace kr {
KR_MESSAGE(id, currentHandler);
}
