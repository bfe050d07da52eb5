// Defining classes as a user of the library does: a class whose superclass
// never appears fails with an exception naming it, and classes made at run
// time behave as any subclass of the root class.
#include <string>

#include "KRTestSupport.h"

struct TLibOrphan : KRObject {};
KR_DECLARE_CLASS(TLibOrphanTag);
// The superclass is given as a string, so the test builds although no such class is defined; the
// gap shows only when the class is first used.
KR_DEFINE_CLASS_NAMED(TLibOrphanTag, "TLibOrphan", TLibOrphan, "TLibNeverDefined");

namespace {

// Sends +new as the first message and answers "name: reason". The starting text "(no exception)"
// makes a missing raise show up in the caller's comparison.
std::string reason_of_first_message(Class cls) {
  std::string reason = "(no exception)";
  KR_DURING
    kr::new_(cls);
  KR_HANDLER
    EXPECT_EQ(localErrorCode, 100005);
    reason = std::string(kr::cString(kr::exceptionName(localException))) + ": " +
             kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  return reason;
}

TEST_F(InPool, AMissingSuperclassIsRaisedByName) {
  EXPECT_EQ(reason_of_first_message(KR_CLASS(TLibOrphanTag)),
            "KRInternalInconsistencyException: *** class TLibOrphan cannot be used: its superclass TLibNeverDefined "
            "is not defined");
}

TEST(MissingSuperclass, UncaughtItEndsTheProcessThroughTheTopLevelHandler) {
  // The statement runs in a child process, whose exit code and error output are matched. This test
  // has no fixture, so it makes its own pool.
  EXPECT_EXIT(
      {
        kr::new_(KR_CLASS(KRAutoreleasePool));
        kr::new_(KR_CLASS(TLibOrphanTag));
      },
      ::testing::ExitedWithCode(255),
      "\\*\\*\\* Uncaught exception: \\*\\*\\* class TLibOrphan cannot be used: its superclass TLibNeverDefined is "
      "not defined\nexiting!");
}

int deallocs = 0;
// The instance variable exists only in the run-time class, so no C++ field can name it; its offset
// is looked up instead.
int Tally_tally(KRObject *self, SEL) {
  Ivar tally = class_getInstanceVariable(self->isa, "tally");
  return *reinterpret_cast<int *>(reinterpret_cast<char *>(self) + ivar_getOffset(tally));
}
id Tally_init(KRObject *self, SEL _cmd) {
  // The class is named outright instead of taken from isa. For an instance of a subclass, isa
  // would start the search at this same method again and never end.
  objc_super super = {self, objc_getClass("%Tally")};
  self = static_cast<KRObject *>(objc_msgSendSuper<id>(&super, _cmd));
  *reinterpret_cast<int *>(reinterpret_cast<char *>(self) +
                           ivar_getOffset(class_getInstanceVariable(self->isa, "tally"))) = 40;
  return self;
}
void Tally_dealloc(KRObject *self, SEL _cmd) {
  deallocs++;
  objc_super super = {self, objc_getClass("%Tally")};
  objc_msgSendSuper<void>(&super, _cmd);
}
KR_MESSAGE(int, tally);

TEST_F(InPool, ARunTimeSubclassOfTheRootClass) {
  Class cls = objc_allocateClassPair(KR_CLASS(KRObject), "%Tally", 0);
  ASSERT_NE(cls, nil);
  // Instance variables can be added only between allocating and registering the class, because
  // registering fixes the instance size.
  ASSERT_TRUE(class_addIvar(cls, "tally", sizeof(int), alignof(int), "i"));
  ASSERT_TRUE(class_addMethod(cls, "init", Tally_init));
  ASSERT_TRUE(class_addMethod(cls, "tally", Tally_tally));
  ASSERT_TRUE(class_addMethod(cls, "dealloc", Tally_dealloc));
  objc_registerClassPair(cls);

  id t = kr::new_(objc_getClass("%Tally"));
  EXPECT_EQ(tally(t), 40);
  EXPECT_TRUE(kr::isKindOfClass_(t, KR_CLASS(KRObject)));
  char want[64];
  snprintf(want, sizeof want, "<%%Tally: 0x%x>", unsigned(uintptr_t(t)));
  EXPECT_STREQ(kr::cString(kr::description(t)), want);
  EXPECT_STREQ(kr::cString(kr::description(cls)), "%Tally");
  // The count goes from 1 to 2. The autorelease leaves one reference to the pool and the release
  // drops the other, so the object lives until the pool goes, and only then does deallocs become
  // 1.
  kr::retain(t);
  EXPECT_EQ(kr::retainCount(t), 2u);
  kr::autorelease(t);
  kr::release(t);
  EXPECT_EQ(deallocs, 0);
  kr::release(pool);
  // Puts a new pool in the fixture's member, since the old one has just been released.
  pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  EXPECT_EQ(deallocs, 1);
}

}  // namespace
