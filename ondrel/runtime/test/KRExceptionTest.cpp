// Raising and catching, error codes, the top-level handler and assertions.

#include "KRTestSupport.h"

namespace {

KR_MESSAGE(id, handleFailureInMethod_object_file_lineNumber_description_, SEL, id, id, int, id);

class Exceptions : public InPool {};

TEST_F(Exceptions, RaiseFormatReachesTheHandlerWithItsCode) {
  KRException *raised = nullptr;
  KR_DURING
    KRRaise(KRRangeException, KRSTR("index %u beyond %@"), 7u, KRSTR("end"));
  KR_HANDLER
    raised = localException;
    EXPECT_EQ(localErrorCode, 100002);
    EXPECT_EQ(_krHandler.data2, nullptr);
  KR_ENDHANDLER
  ASSERT_NE(raised, nullptr);
  EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(raised), KRRangeException));
  EXPECT_STREQ(kr::cString(kr::exceptionReason(raised)), "index 7 beyond end");
  EXPECT_EQ(kr::exceptionUserInfo(raised), nil);
  // Compares pointers: the description is the reason string itself, not an equal copy.
  EXPECT_EQ(kr::description(raised), kr::exceptionReason(raised));
  EXPECT_EQ(kr::copy(raised), raised) << "exceptions are immutable";
  // Balances the copy above, which answered the same object.
  kr::release(raised);
}

TEST_F(Exceptions, EveryNameHasItsCode) {
  struct NameCode {
    id name;
    int code;
  };
  // Each listed code lies within 100000-100999, the range KRRaisePlatformError refuses. A name
  // outside the library's list, such as SomethingElse, gets 100000.
  const NameCode cases[] = {
      {KRGenericException, 100001}, {KRRangeException, 100002}, {KRInvalidArgumentException, 100003},
      {KRParseErrorException, 100004}, {KRInternalInconsistencyException, 100005},
      {KRObjCInadequateRuntimeInformation, 100006}, {KRCodingException, 100100},
      {KRObjectInaccessibleException, 100101}, {KRObjectNotAvailableException, 100102},
      {KRDestinationInvalidException, 100103}, {KROwnershipTransferException, 100104},
      {KRPortTimoutException, 100200}, {KRInvalidSendPort, 100201}, {KRInvalidReceivePort, 100202},
      {KRPortSendError, 100203}, {KRPortReceiveError, 100204}, {KRPortNameRegistrationError, 100205},
      {KRArchiverArchiveInconsistency, 100300}, {KRArchiverClassError, 100301},
      {KRArchiverDescriptorError, 100302}, {KRArchiverWriteReferenceError, 100303},
      {KRDateMissingTimeZone, 100400}, {KRSTR("SomethingElse"), 100000},
  };
  for (const NameCode &c : cases) {
    // Starts at 0, which no row expects, so a raise that never arrives fails the comparison.
    int code = 0;
    KR_DURING
      KRRaise(c.name, KRSTR("x"));
    KR_HANDLER
      code = localErrorCode;
    KR_ENDHANDLER
    EXPECT_EQ(code, c.code) << kr::cString(c.name);
  }
  // Pins the spelling: the text is part of the exception's identity, because codes are found by
  // comparing contents.
  EXPECT_STREQ(kr::cString(KRPortTimoutException), "KRPortTimoutException");
  // Names compare by contents, not identity.
  EXPECT_EQ(_KRExceptionCodeForName(KRStringWithCString("KRInvalidReceivePort")), 100202);
}

// The first raise goes to the inner handler. The second comes after the inner region has ended, so
// it must reach the outer handler, which gives exactly two entries in that order.
TEST_F(Exceptions, NestedRegionsAndRemovedRecords) {
  std::vector<std::string> seen;
  KR_DURING
    KR_DURING
      KRRaise(KRGenericException, KRSTR("inner"));
    KR_HANDLER
      seen.push_back(std::string("inner handler: ") + kr::cString(kr::exceptionReason(localException)));
    KR_ENDHANDLER
    KRRaise(KRGenericException, KRSTR("after inner"));  // the inner record is gone
  KR_HANDLER
    seen.push_back(std::string("outer handler: ") + kr::cString(kr::exceptionReason(localException)));
  KR_ENDHANDLER
  EXPECT_EQ(seen, (std::vector<std::string>{"inner handler: inner", "outer handler: after inner"}));
  // With both regions closed no record may remain on the thread's chain.
  EXPECT_EQ(_KXHandlerChain(), nullptr);
}

// The inner record is taken off the chain before its handler runs, so raising there reaches the
// outer region instead of the same handler again.
TEST_F(Exceptions, ReraiseFromAHandlerGoesOutward) {
  std::string outer;
  KR_DURING
    KR_DURING
      KRRaise(KRGenericException, KRSTR("passed on"));
    KR_HANDLER
      kr::raise(localException);
    KR_ENDHANDLER
  KR_HANDLER
    outer = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(outer, "passed on");
}

// Logs its own destruction, so the position of "destroyed" in the log shows when the frame was
// unwound.
struct Witness {
  std::vector<std::string> *log;
  ~Witness() { log->push_back("destroyed"); }
};

// The raise leaves the function without a return. The log gets its entry only if the raise unwinds
// C++ frames; a plain longjmp would skip the destructor.
void raise_through_frames(std::vector<std::string> *log) {
  Witness w{log};
  KRRaise(KRGenericException, KRSTR("through"));
}

TEST_F(Exceptions, RaisingRunsDestructorsOfTheFramesCrossed) {
  std::vector<std::string> log;
  KR_DURING
    raise_through_frames(&log);
  KR_HANDLER
    log.push_back("handled");
  KR_ENDHANDLER
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "handled"}));
}

// Returns out of the body, past the normal end of the region. The record must still come off the
// chain, as it describes a frame that is about to vanish.
int leave_early(bool *ran_handler) {
  KR_DURING
    return 5;  // leaving the body removes the record
  KR_HANDLER
    *ran_handler = true;
  KR_ENDHANDLER
  return 0;
}

// Checks this twice: the chain head is the same before and after the early return, and a later
// raise reaches the outer region. A record left behind by leave_early would catch that raise first
// and set ran.
TEST_F(Exceptions, LeavingARegionEarlyRemovesItsRecord) {
  bool ran = false;
  KRHandler *before = _KXHandlerChain();
  EXPECT_EQ(leave_early(&ran), 5);
  EXPECT_EQ(_KXHandlerChain(), before);
  std::string caught;
  KR_DURING
    leave_early(&ran);
    KRRaise(KRGenericException, KRSTR("to the outer region"));
  KR_HANDLER
    caught = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_FALSE(ran);
  EXPECT_EQ(caught, "to the outer region");
}

TEST_F(Exceptions, PlatformErrorsCarryTheirOwnCodeAndData) {
  // 99999 and 101000 are the nearest codes on either side of the library's range; -1 and 0 show
  // that negative and zero codes pass through unchanged.
  for (int raised : {123456, 99999, 101000, -1, 0}) {
    // The starting values differ from what is expected, so a region that caught nothing fails: 7
    // is not among the raised codes, and the exception starts as a string where nil must arrive.
    int code = 7, word = 0;
    const void *data1 = nullptr, *data2 = nullptr;
    id exception = KRSTR("untouched");
    KR_DURING
      KRRaisePlatformError(raised, &code, &word);
    KR_HANDLER
      code = localErrorCode;
      data1 = localErrorData1;
      data2 = localErrorData2;
      exception = localException;
    KR_ENDHANDLER
    EXPECT_EQ(code, raised);
    // The data words are compared as addresses: the two pointers given to the raise come back as
    // they were.
    EXPECT_EQ(data1, &code);
    EXPECT_EQ(data2, &word);
    EXPECT_EQ(exception, nil) << "a platform error is no KRException";
  }
}

TEST_F(Exceptions, PlatformErrorsRefuseTheLibrarysCodes) {
  // Both ends of the reserved range and one code inside it. The refusal is itself a library
  // exception, so the handler sees 100003 and not the code passed in.
  for (int raised : {100000, 100002, 100999}) {
    std::string name, reason;
    KR_DURING
      KRRaisePlatformError(raised, nullptr, nullptr);
    KR_HANDLER
      name = kr::cString(kr::exceptionName(localException));
      reason = kr::cString(kr::exceptionReason(localException));
      EXPECT_EQ(localErrorCode, 100003);
    KR_ENDHANDLER
    EXPECT_EQ(name, "KRInvalidArgumentException");
    EXPECT_EQ(reason, "*** KRRaisePlatformError: " + std::to_string(raised) +
                          " is a library exception code (100000-100999); raise a KRException");
  }
}

// The values after the format travel through a variadic message send, so a string and an int must
// both arrive intact to give "text and 3".
TEST_F(Exceptions, RaiseFormatThroughAVariadicMessage) {
  std::string reason;
  KR_DURING
    objc_msgSendVariadic<void>(KR_CLASS(KRException), sel_registerName("raise:format:"), KRGenericException,
                               KRSTR("%s and %d"), "text", 3);
  KR_HANDLER
    reason = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(reason, "text and 3");
}

TEST(UncaughtExceptions, DefaultHandlerLogsAndExitsWith255) {
  EXPECT_EXIT(
      {
        kr::new_(KR_CLASS(KRAutoreleasePool));
        KRRaise(KRInvalidArgumentException, KRSTR("*** nobody is listening"));
      },
      ::testing::ExitedWithCode(255),
      "^[A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] \\[[0-9]+\\] \\*\\*\\* Uncaught exception: "
      "\\*\\*\\* nobody is listening\nexiting!\n$");
}

// Exits with 3, not 255, so the exit code tells this handler from the default one.
void note_and_exit(KRException *e) {
  fprintf(stderr, "top level got %s\n", kr::cString(kr::exceptionName(e)));
  exit(3);
}

// The name has no code of its own, yet the exception must still arrive as an object, since the
// handler prints its name.
TEST(UncaughtExceptions, UnknownNamesStillReachTheTopLevelHandler) {
  EXPECT_EXIT(
      {
        KRSetUncaughtExceptionHandler(note_and_exit);
        KRRaise(KRSTR("MyOwnException"), KRSTR("x"));
      },
      ::testing::ExitedWithCode(3), "top level got MyOwnException");
}

TEST(UncaughtExceptions, PlatformErrorsGoToThePreviousHandler) {
  EXPECT_EXIT(
      {
        _KXUncaughtExceptionHandler = [](int code, const void *, const void *) { fprintf(stderr, "platform %d\n", code); };
        KRSetUncaughtExceptionHandler(note_and_exit);
        KRRaisePlatformError(123456, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(255), "platform 123456");
}

TEST_F(Exceptions, AssertionFailuresAreLoggedAndRaised) {
  id handler = kr::currentHandler(KR_CLASS(KRAssertionHandler));
  // Asked twice on one thread, the same object must come back.
  EXPECT_EQ(handler, kr::currentHandler(KR_CLASS(KRAssertionHandler))) << "one handler per thread";
  id obj = kr::autorelease(kr::new_(KR_CLASS(KRObject)));
  std::string reason, err;
  // The raise is caught inside the lambda, so stderr_of returns normally with the captured text.
  err = ttest::stderr_of([&] {
    KR_DURING
      objc_msgSendVariadic<void>(handler, sel_registerName("handleFailureInMethod:object:file:lineNumber:description:"),
                                 sel_registerName("frobnicate:"), obj, KRSTR("Widget.m"), 42, KRSTR("bad count %d"), 9);
    KR_HANDLER
      reason = kr::cString(kr::exceptionReason(localException));
      EXPECT_TRUE(kr::isEqualToString_(kr::exceptionName(localException), KRInternalInconsistencyException));
    KR_ENDHANDLER
  });
  EXPECT_EQ(reason, "bad count 9");
  // The search starts at the bracket that closes the log prefix, so the varying time and process
  // number need no match. The class name comes from the object passed, the method from the
  // selector.
  EXPECT_NE(err.find("] *** Assertion failure in [KRObject frobnicate:], Widget.m:42\n"), std::string::npos) << err;
  err = ttest::stderr_of([&] {
    KR_DURING
      objc_msgSendVariadic<void>(handler, sel_registerName("handleFailureInFunction:file:lineNumber:description:"),
                                 KRSTR("compute"), KRSTR("calc.c"), 7, KRSTR("negative"));
    KR_HANDLER
      reason = kr::cString(kr::exceptionReason(localException));
    KR_ENDHANDLER
  });
  EXPECT_EQ(reason, "negative");
  EXPECT_NE(err.find("] *** Assertion failure in compute(), calc.c:7\n"), std::string::npos) << err;
}

}  // namespace
