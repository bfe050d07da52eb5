// Exceptions: raising maps the name to its error code and hands the
// exception to the platform's error facility; uncaught library errors reach
// the top-level handler through a dispatcher installed as the facility's
// uncaught-error hook.
#include "ondrel/runtime/KRException.h"

#include <stdlib.h>

#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRThread.h"
#include "ondrel/runtime/KRThreadState.h"
#include "ondrel/strings/KRString.h"

// Turns exceptions into numeric errors and back. Raising by class method or C function builds an
// autoreleased exception, and its raise passes the code looked up for its name, with the object
// itself as first data word, to the platform facility. If nothing catches it, the hook installed
// by KRSetUncaughtExceptionHandler uses the code to decide whether that word is an exception for
// the top-level handler or the error belongs to the hook that was there before. Assertion failures
// and messages to unusable classes take the same raise path.
#define KR_EXCEPTION_NAME(NAME) KR_DEFINE_CONSTANT_STRING(NAME, #NAME)

extern "C" {
// The text of each constant is its identifier's exact spelling. Codes are found by comparing text,
// so respelling an identifier also changes the value that other code may compare or store.
KR_EXCEPTION_NAME(KRGenericException);
KR_EXCEPTION_NAME(KRRangeException);
KR_EXCEPTION_NAME(KRInvalidArgumentException);
KR_EXCEPTION_NAME(KRParseErrorException);
KR_EXCEPTION_NAME(KRInternalInconsistencyException);
KR_EXCEPTION_NAME(KRObjCInadequateRuntimeInformation);
KR_EXCEPTION_NAME(KRCodingException);
KR_EXCEPTION_NAME(KRObjectInaccessibleException);
KR_EXCEPTION_NAME(KRObjectNotAvailableException);
KR_EXCEPTION_NAME(KRDestinationInvalidException);
KR_EXCEPTION_NAME(KROwnershipTransferException);
KR_EXCEPTION_NAME(KRPortTimoutException);
KR_EXCEPTION_NAME(KRInvalidSendPort);
KR_EXCEPTION_NAME(KRInvalidReceivePort);
KR_EXCEPTION_NAME(KRPortSendError);
KR_EXCEPTION_NAME(KRPortReceiveError);
KR_EXCEPTION_NAME(KRPortNameRegistrationError);
KR_EXCEPTION_NAME(KRArchiverArchiveInconsistency);
KR_EXCEPTION_NAME(KRArchiverClassError);
KR_EXCEPTION_NAME(KRArchiverDescriptorError);
KR_EXCEPTION_NAME(KRArchiverWriteReferenceError);
KR_EXCEPTION_NAME(KRDateMissingTimeZone);
}

namespace {

// Holds the address of a name constant, so the string itself is read at lookup time and not when
// the table is built.
struct NameCode {
  const id *name;
  int code;
};

// Every code here must stay within 100000-100999. Outside that range, KR_HANDLER would give a nil
// localException and the uncaught hook would bypass the top-level handler. 100000 is left out
// because it is the answer for unlisted names.
const NameCode kCodes[] = {
    {&KRGenericException, 100001},
    {&KRRangeException, 100002},
    {&KRInvalidArgumentException, 100003},
    {&KRParseErrorException, 100004},
    {&KRInternalInconsistencyException, 100005},
    {&KRObjCInadequateRuntimeInformation, 100006},
    {&KRCodingException, 100100},
    {&KRObjectInaccessibleException, 100101},
    {&KRObjectNotAvailableException, 100102},
    {&KRDestinationInvalidException, 100103},
    {&KROwnershipTransferException, 100104},
    {&KRPortTimoutException, 100200},
    {&KRInvalidSendPort, 100201},
    {&KRInvalidReceivePort, 100202},
    {&KRPortSendError, 100203},
    {&KRPortReceiveError, 100204},
    {&KRPortNameRegistrationError, 100205},
    {&KRArchiverArchiveInconsistency, 100300},
    {&KRArchiverClassError, 100301},
    {&KRArchiverDescriptorError, 100302},
    {&KRArchiverWriteReferenceError, 100303},
    {&KRDateMissingTimeZone, 100400},
};

KRUncaughtExceptionHandler *topLevelHandler = nullptr;
// The hook found when the dispatcher was installed; it receives whatever the dispatcher does not
// hand to topLevelHandler.
KXUncaughtExceptionHandler *previousUncaughtHandler = nullptr;

// Code 100002 with a handler set goes to that handler, with data1 cast back to the exception; code
// 5 goes to the previous hook with both data words unchanged. A library code also goes there while
// topLevelHandler is null. With neither handler present, this simply returns.
void dispatchExceptionsToTopLevelHandler(int code, const void *data1, const void *data2) {
  if (code >= KRFirstLibraryErrorCode && code <= KRLastLibraryErrorCode && topLevelHandler) {
    topLevelHandler(static_cast<KRException *>(const_cast<void *>(data1)));
    return;
  }
  if (previousUncaughtHandler) previousUncaughtHandler(code, data1, data2);
}

void topLevelDefaultHandler(KRException *exception) {
  KRLog(KRSTR("*** Uncaught exception: %@\nexiting!"), exception);
  exit(-1);
}

KR_MESSAGE(id, initWithName_reason_userInfo_, id, id, id);
KR_MESSAGE(id, exceptionWithName_reason_userInfo_, id, id, id);
KR_MESSAGE(void, raise_format_arguments_, id, id, va_list);
KR_MESSAGE(void, encodeObject_, id);
KR_MESSAGE(id, decodeObject);

// Class operations.

void Exception_initialize(Class self, SEL) {
  // A handler set before the class is first used is kept; the default fills only an empty slot.
  if (!KRGetUncaughtExceptionHandler()) KRSetUncaughtExceptionHandler(topLevelDefaultHandler);
}

id Exception_exceptionWithName(Class self, SEL, id name, id reason, id userInfo) {
  // The messages go to self, so a subclass gets instances of its own class and its own
  // initializer.
  return kr::autorelease(initWithName_reason_userInfo_(kr::alloc(self), name, reason, userInfo));
}

void Exception_raiseFormatArguments(Class self, SEL, id name, id format, va_list arguments) {
  id reason = KRStringWithFormatArguments(format, arguments);
  // The reason is fully formatted before the raise, so the exception needs nothing from the
  // argument list once the frames are unwound.
  kr::raise(exceptionWithName_reason_userInfo_(self, name, reason, id(nil)));
}

void Exception_raiseFormat(Class self, SEL, id name, id format, ...) {
  va_list ap;
  va_start(ap, format);
  // Sent as a message, so a subclass that overrides raise:format:arguments: also changes
  // raise:format:.
  raise_format_arguments_(self, name, format, ap);
  va_end(ap);
}

// Instance operations.

id Exception_init(KRException *self, SEL, id name, id reason, id userInfo) {
  // Name and reason are copied, so later edits to a mutable string do not reach the exception.
  // userInfo is only retained and stays shared with the caller.
  self->name = kr::copy(name);
  self->reason = kr::copy(reason);
  self->userInfo = kr::retain(userInfo);
  return self;
}
id Exception_name(KRException *self, SEL) { return self->name; }
id Exception_reason(KRException *self, SEL) { return self->reason; }
id Exception_userInfo(KRException *self, SEL) { return self->userInfo; }
id Exception_description(KRException *self, SEL) { return self->reason; }
// Handlers cast the first data word back to KRException, so self must be passed there. A name
// missing from the table yields 100000, which is still in the library range, so custom names are
// caught as exceptions too.
void Exception_raise(KRException *self, SEL) { _KXRaiseError(_KRExceptionCodeForName(self->name), self, nullptr); }
id Exception_copy(KRException *self, SEL) { return kr::copyWithZone_(self, nullptr); }
// A copy is the same object with one more reference, which the caller must release. This relies on
// the fields staying unchanged after init.
id Exception_copyWithZone(KRException *self, SEL, void *) { return kr::retain(self); }
void Exception_dealloc(KRException *self, SEL) {
  kr::release(self->name);
  kr::release(self->reason);
  kr::release(self->userInfo);
  // Names KRException and not the receiver's class: with the latter, a subclass instance would
  // come back into this method. The super call comes last because the fields must be released
  // while the object still exists.
  objc_super s = {self, KR_CLASS(KRException)};
  kr::dealloc.super(&s);
}
void Exception_encodeWithCoder(KRException *self, SEL _cmd, id coder) {
  objc_super s = {self, KR_CLASS(KRException)};
  objc_msgSendSuper<void>(&s, _cmd, coder);
  // Name, reason, userInfo: this order is the archive format, and initWithCoder: reads the values
  // back by position.
  encodeObject_(coder, self->name);
  encodeObject_(coder, self->reason);
  encodeObject_(coder, self->userInfo);
}
id Exception_initWithCoder(KRException *self, SEL _cmd, id coder) {
  objc_super s = {self, KR_CLASS(KRException)};
  id me = objc_msgSendSuper(&s, _cmd, coder);
  id name = decodeObject(coder);
  id reason = decodeObject(coder);
  id userInfo = decodeObject(coder);
  return initWithName_reason_userInfo_(me, name, reason, userInfo);
}

// Assertions.

id Assertion_currentHandler(Class self, SEL) {
  // One handler per thread, made on first request and kept in the thread's state. The class asked
  // first decides its type; later calls on that thread return the same object even when sent to
  // another class.
  KRThreadStateRecord &state = _KRThreadState();
  if (!state.assertionHandler) {
    state.assertionHandler = kr::init(kr::alloc(self));
    _KRSetThreadValue(KRSTR("KRAssertionHandler"), state.assertionHandler);
  }
  return state.assertionHandler;
}

void Assertion_handleFailureInMethod(KRAssertionHandler *, SEL, SEL selector, id object, id file, int line,
                                     id format, ...) {
  // The location goes only to the log; the raised exception's reason holds just the formatted
  // description. A nil object is logged as "nil" because its isa cannot be read.
  KRLog(KRSTR("*** Assertion failure in [%s %s], %@:%d"), object ? object->isa->name : "nil",
        sel_getName(selector), file, line);
  va_list ap;
  va_start(ap, format);
  KRRaiseArguments(KRInternalInconsistencyException, format, ap);
}

void Assertion_handleFailureInFunction(KRAssertionHandler *, SEL, id function, id file, int line, id format, ...) {
  KRLog(KRSTR("*** Assertion failure in %@(), %@:%d"), function, file, line);
  va_list ap;
  va_start(ap, format);
  KRRaiseArguments(KRInternalInconsistencyException, format, ap);
}

}  // namespace

// The accessors answer to exceptionName, exceptionReason and exceptionUserInfo, not to the field
// names.
KR_DEFINE_CLASS(KRException, KRObject,
    KR_CLASS_METHOD("initialize", Exception_initialize),
    KR_CLASS_METHOD("exceptionWithName:reason:userInfo:", Exception_exceptionWithName),
    KR_CLASS_METHOD("raise:format:", Exception_raiseFormat),
    KR_CLASS_METHOD("raise:format:arguments:", Exception_raiseFormatArguments),
    KR_METHOD("initWithName:reason:userInfo:", Exception_init),
    KR_METHOD("exceptionName", Exception_name),
    KR_METHOD("exceptionReason", Exception_reason),
    KR_METHOD("exceptionUserInfo", Exception_userInfo),
    KR_METHOD("description", Exception_description),
    KR_METHOD("raise", Exception_raise),
    KR_METHOD("copy", Exception_copy),
    KR_METHOD("copyWithZone:", Exception_copyWithZone),
    KR_METHOD("dealloc", Exception_dealloc),
    KR_METHOD("encodeWithCoder:", Exception_encodeWithCoder),
    KR_METHOD("initWithCoder:", Exception_initWithCoder));

KR_DEFINE_CLASS(KRAssertionHandler, KRObject,
    KR_CLASS_METHOD("currentHandler", Assertion_currentHandler),
    KR_METHOD("handleFailureInMethod:object:file:lineNumber:description:", Assertion_handleFailureInMethod),
    KR_METHOD("handleFailureInFunction:file:lineNumber:description:", Assertion_handleFailureInFunction));

extern "C" {

int _KRExceptionCodeForName(id name) {
  // Compares by content, so an equal string built at run time finds the same code as the constant:
  // "KRRangeException" gives 100002.
  for (const NameCode &c : kCodes)
    if (kr::isEqualToString_(name, *c.name)) return c.code;
  return 100000;
}

void _KRAddHandler(KRHandler *handler) { _KXAddHandler(handler); }
void _KRRemoveHandler(KRHandler *handler) { _KXRemoveHandler(handler); }

KRUncaughtExceptionHandler *KRGetUncaughtExceptionHandler(void) { return topLevelHandler; }

void KRSetUncaughtExceptionHandler(KRUncaughtExceptionHandler *handler) {
  topLevelHandler = handler;
  // Installs the dispatcher once. Without this test, a second call would save the dispatcher as
  // its own predecessor, and a platform error would then recurse without end. Passing null clears
  // the handler but leaves the dispatcher in place.
  if (_KXUncaughtExceptionHandler != dispatchExceptionsToTopLevelHandler) {
    previousUncaughtHandler = _KXUncaughtExceptionHandler;
    _KXUncaughtExceptionHandler = dispatchExceptionsToTopLevelHandler;
  }
}

void KRRaiseArguments(id name, id format, va_list arguments) {
  raise_format_arguments_(KR_CLASS(KRException), name, format, arguments);
  abort();  // -raise never returns
}

void KRRaise(id name, id format, ...) {
  va_list ap;
  va_start(ap, format);
  KRRaiseArguments(name, format, ap);
}

void KRRaisePlatformError(int code, const void *data1, const void *data2) {
  // Handlers treat data1 of any code in this range as a KRException, so arbitrary data words must
  // not travel under one. 100500 is turned into a KRInvalidArgumentException; 99999 and 101000
  // pass through.
  if (code >= KRFirstLibraryErrorCode && code <= KRLastLibraryErrorCode)
    KRRaise(KRInvalidArgumentException,
            KRSTR("*** KRRaisePlatformError: %d is a library exception code (100000-100999); raise a KRException"),
            code);
  _KXRaiseError(code, data1, data2);
}

}  // extern "C"

namespace {

// A class whose superclass never appeared fails on its first message as a
// library exception, naming the missing class.
void raise_unusable_class(Class, const char *message) {
  // The message is passed as an argument to "%s", so a percent sign in it is not read as a format
  // directive.
  KRRaise(KRInternalInconsistencyException, KRSTR("*** %s"), message);
}
// The variable exists to run the assignment during static initialization; the comma expression
// then yields true.
const bool unusable_class_hook_installed = (_objc_unusableClassHook = raise_unusable_class, true);

}  // namespace
