// Classes named by any string, classes whose superclass never appears, and
// classes made and registered at run time.
#include <gtest/gtest.h>

#include <string>

#include "platform/kx/KXZone.h"
#include "platform/objc/objc-class.h"
#include "platform/objc/objc-msg.h"

// Exercises class definition by string name, superclasses that never appear, and class pairs built
// at run time. The macros below register a small hierarchy under TRoot, whose `alloc` and
// `destroyInstance` the other usable classes inherit. The tests send messages through the typed
// veneer and compare the answers with strings and numbers that identify which method ran. Classes
// stay registered for the life of the process, so names are shared state between the tests. The
// hook for unusable classes is global as well, and is swapped only around a single send.
struct TRoot : objc_object {
  int base;
};
struct THidden : TRoot {
  int hidden;
};
struct TOrphan : TRoot {};
KR_DECLARE_CLASS(TRootTag);
KR_DECLARE_CLASS(THiddenTag);
KR_DECLARE_CLASS(THiddenChildTag);
KR_DECLARE_CLASS(TOrphanTag);
KR_DECLARE_CLASS(TOrphanChildTag);

namespace {

// Being a class method, it receives the class that was messaged, so subclasses inherit it and
// still get instances of their own size.
id Root_alloc(Class self, SEL) { return _zoneAlloc(self, 0, nullptr); }
void Root_free(TRoot *self, SEL) { _dealloc(self); }
int Root_base(TRoot *self, SEL) { return self->base; }
const char *Root_who(TRoot *, SEL) { return "root"; }
const char *Hidden_who(THidden *, SEL) { return "hidden"; }
const char *Hidden_categoryWho(THidden *, SEL) { return "hidden, from a category"; }
// Reads both the argument and a field, so a wrong argument slot or instance layout shows in the
// result: 20 with `hidden` at 1 gives 41.
int Hidden_twice(THidden *self, SEL, int n) { return 2 * n + self->hidden; }

}  // namespace

KR_DEFINE_CLASS_NAMED(TRootTag, "TRoot", TRoot, nullptr, KR_CLASS_METHOD("alloc", Root_alloc),
                      KR_METHOD("destroyInstance", Root_free), KR_METHOD("base", Root_base), KR_METHOD("who", Root_who));
// Names that are not C++ identifiers, linked by their strings in any order.
KR_DEFINE_CLASS_NAMED(THiddenChildTag, "%THidden.child", THidden, "%THidden");
// Defined after its own subclass above, so that linking cannot depend on definition order.
KR_DEFINE_CLASS_NAMED(THiddenTag, "%THidden", THidden, "TRoot", KR_METHOD("who", Hidden_who),
                      KR_METHOD("twice:", Hidden_twice));
// Attached to the child only: an instance of the child answers with the category's text, while one
// of "%THidden" still answers "hidden".
KR_DEFINE_CATEGORY_NAMED(THiddenChildExtras, "%THidden.child", "more-who", KR_METHOD("who", Hidden_categoryWho));
// A superclass that no file defines.
KR_DEFINE_CLASS_NAMED(TOrphanTag, "TOrphan", TOrphan, "TNeverDefined", KR_METHOD("who", Root_who));
// Its direct superclass exists but is itself unusable, which produces a different message from a
// superclass that is simply absent.
KR_DEFINE_CLASS_NAMED(TOrphanChildTag, "TOrphanChild", TOrphan, "TOrphan");
// Two classes that name each other as superclass.
KR_DECLARE_CLASS(TCycleATag);
KR_DEFINE_CLASS_NAMED(TCycleATag, "TCycleA", TOrphan, "TCycleB");
KR_DEFINE_CLASS_NAMED(TCycleBTag, "TCycleB", TOrphan, "TCycleA");

KR_MESSAGE(const char *, who);
// The trailing underscore becomes a colon, so this sends `twice:`. The declared `int` fixes the
// type that the method receives.
KR_MESSAGE(int, twice_, int);
KR_MESSAGE(int, base);
KR_MESSAGE(void, destroyInstance);

namespace {

// The class itself is the receiver, so the look-up starts in its metaclass. This is also the first
// message to many of these classes, and therefore the point where an unusable one is reported.
id make(Class cls) { return objc_msgSend(cls, sel_registerName("alloc")); }

TEST(NamedClasses, AnyStringNamesAClassAndItsSuperclass) {
  Class hidden = objc_getClass("%THidden");
  Class child = objc_getClass("%THidden.child");
  ASSERT_EQ(hidden, KR_CLASS(THiddenTag));
  ASSERT_EQ(child, KR_CLASS(THiddenChildTag));
  EXPECT_STREQ(class_getName(child), "%THidden.child");
  EXPECT_EQ(child->super_class, hidden);
  EXPECT_EQ(hidden->super_class, KR_CLASS(TRootTag));
  EXPECT_EQ(class_getInstanceSize(hidden), sizeof(THidden));
  id h = make(hidden);
  static_cast<THidden *>(h)->hidden = 1;
  EXPECT_STREQ(who(h), "hidden");
  EXPECT_EQ(twice_(h, 20), 41);
  id c = make(child);
  EXPECT_STREQ(who(c), "hidden, from a category");
  EXPECT_STREQ(object_getClassName(c), "%THidden.child");
  destroyInstance(h);
  destroyInstance(c);
}

// Holds a copy of the text, so it can be compared after the hook call has unwound.
struct UnusableClass {
  std::string message;
};

// Throwing leaves the send at once, which lets a test observe the failure instead of ending the
// process as the default hook does.
void throw_unusable(Class, const char *message) { throw UnusableClass{message}; }

// Answers the hook's message, or "(no error)" when `alloc` goes through. The saved hook is put
// back after the catch, because the death test below needs the default one.
std::string first_message_to(Class cls) {
  auto saved = _objc_unusableClassHook;
  _objc_unusableClassHook = throw_unusable;
  std::string message = "(no error)";
  try {
    make(cls);
  } catch (const UnusableClass &e) {
    message = e.message;
  }
  _objc_unusableClassHook = saved;
  return message;
}

TEST(MissingSuperclass, TheFirstMessageNamesTheMissingClass) {
  struct Case {
    Class cls;
    const char *message;
  } cases[] = {
      {KR_CLASS(TOrphanTag), "class TOrphan cannot be used: its superclass TNeverDefined is not defined"},
      {KR_CLASS(TOrphanChildTag),
       "class TOrphanChild cannot be used: its superclass TOrphan descends from TNeverDefined, which is not defined"},
      {KR_CLASS(TCycleATag), "class TCycleA cannot be used: its superclass TCycleB is part of a circular chain of superclasses"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(first_message_to(c.cls), c.message);
    // The failed first send must not leave the class looking usable, so a second send has to
    // report the same text.
    EXPECT_EQ(first_message_to(c.cls), c.message) << "every message, not only the first";
  }
  EXPECT_EQ(objc_getClass("TOrphan"), KR_CLASS(TOrphanTag)) << "the class is known by name";
  EXPECT_EQ(first_message_to(KR_CLASS(THiddenTag)), "(no error)");
}

TEST(MissingSuperclassDeathTest, WithoutAHookTheProcessEndsWithTheMessage) {
  // The send runs in a child process, so the default hook's abort does not end the test run.
  EXPECT_DEATH(make(KR_CLASS(TOrphanTag)),
               "objc: class TOrphan cannot be used: its superclass TNeverDefined is not defined");
}

int Tally_tally(objc_object *self, SEL) {
  // Looked up once, from the class of the first receiver. The offset also holds for the subclass
  // made later, because that class inherits this variable and cannot add another of the same name.
  static Ivar tally = class_getInstanceVariable(self->isa, "tally");
  return *reinterpret_cast<int *>(reinterpret_cast<char *>(self) + ivar_getOffset(tally));
}
// The product is truncated to an int before it is added: 10 and 1.5 add 15.
void Tally_add(objc_object *self, SEL, int n, double scale) {
  Ivar tally = class_getInstanceVariable(self->isa, "tally");
  *reinterpret_cast<int *>(reinterpret_cast<char *>(self) + ivar_getOffset(tally)) += int(n * scale);
}
const char *Tally_kind(Class, SEL) { return "a tally class"; }
const char *Plain_who(objc_object *, SEL) { return "plain"; }

KR_MESSAGE(int, tally);
KR_MESSAGE(void, add_scale_, int, double);
KR_MESSAGE(const char *, kind);

TEST(RunTimeClasses, AllocateAddRegisterAndUse) {
  std::string name = "Tally.";  // built at run time, as if read from a file
  name += "v1";
  // Three extra bytes make the instance 8 + 3 = 11 bytes, deliberately not a multiple of four, so
  // the next variable needs padding.
  Class tallyClass = objc_allocateClassPair(KR_CLASS(TRootTag), name.c_str(), 3);
  ASSERT_NE(tallyClass, nullptr);
  EXPECT_EQ(class_getInstanceSize(tallyClass), sizeof(TRoot) + 3);
  EXPECT_TRUE(class_addIvar(tallyClass, "tally", sizeof(int), alignof(int), "i"));
  EXPECT_TRUE(class_addIvar(tallyClass, "flag", 1, 1, "c"));
  EXPECT_EQ(ivar_getOffset(class_getInstanceVariable(tallyClass, "tally")), int(sizeof(TRoot) + 4))
      << "aligned after the extra bytes";
  // `tally` takes bytes 12 to 15 and `flag` byte 16, giving 17 bytes, with no rounding at the end.
  EXPECT_EQ(class_getInstanceSize(tallyClass), sizeof(TRoot) + 9);
  EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(tallyClass, "flag")), "c");
  EXPECT_EQ(objc_getClass("Tally.v1"), nullptr) << "not known by name before registration";
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TRootTag), "Tally.v1", 0), nullptr) << "name taken by the pair";

  EXPECT_TRUE(class_addMethod(tallyClass, "tally", Tally_tally));
  EXPECT_TRUE(class_addMethod(tallyClass, "add:scale:", Tally_add));
  // Class methods go on the metaclass, which is what `object_getClass` answers for a class.
  EXPECT_TRUE(class_addMethod(object_getClass(tallyClass), "kind", Tally_kind));
  EXPECT_FALSE(class_addMethod(tallyClass, "tally", Tally_tally)) << "the class has it already";
  EXPECT_TRUE(class_addMethod(tallyClass, "who", Plain_who)) << "overriding an inherited method";
  objc_registerClassPair(tallyClass);

  EXPECT_EQ(objc_getClass("Tally.v1"), tallyClass);
  EXPECT_FALSE(class_addIvar(tallyClass, "late", 4, 4, "i")) << "instances may exist now";
  id t = make(tallyClass);
  add_scale_(t, 10, 1.5);
  EXPECT_EQ(tally(t), 15);
  EXPECT_EQ(base(t), 0) << "inherited";
  EXPECT_STREQ(who(t), "plain");
  EXPECT_STREQ(kind(tallyClass), "a tally class");
  // The typed form carries the argument-frame entry.
  alignas(8) char frame[20];
  int n = 2;
  double scale = 2.0;
  // Receiver and selector are passed separately to `objc_msgSendv`, so only the arguments are
  // filled in: the int at 8, then the double at 12, since slots are aligned to four bytes and not
  // eight. The total is 20.
  memcpy(frame + 8, &n, 4);
  memcpy(frame + 12, &scale, 8);
  objc_msgSendv(t, sel_registerName("add:scale:"), 20, frame);
  // The earlier 15 plus 2 * 2.0.
  EXPECT_EQ(tally(t), 19);
  const char *type = nullptr;
  int offset = 0;
  // Index 3 is `scale`, after the receiver, the selector and `n`. Only the first character of the
  // type is compared, because the pointer need not end after one type.
  method_getArgumentInfo(class_getInstanceMethod(tallyClass, sel_registerName("add:scale:")), 3, &type, &offset);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(std::string(type).substr(0, 1), "d");

  Class sub = objc_allocateClassPair(tallyClass, "Tally.v1.sub", 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(class_addIvar(sub, "tally", 4, 4, "i")) << "the superclass has that name";
  objc_registerClassPair(sub);
  id s = make(sub);
  add_scale_(s, 3, 1.0);
  EXPECT_EQ(tally(s), 3);
  destroyInstance(t);
  destroyInstance(s);
}

TEST(RunTimeClasses, RefusedRequestsAnswerNilOrNo) {
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TRootTag), "%THidden", 0), nullptr) << "a registered name";
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TRootTag), "", 0), nullptr);
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TRootTag), nullptr, 0), nullptr);
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TOrphanTag), "FromAnOrphan", 0), nullptr) << "an unusable superclass";
  // Adding the superclass's eight bytes to this size would exceed a 32-bit signed `instance_size`.
  EXPECT_EQ(objc_allocateClassPair(KR_CLASS(TRootTag), "Huge", 0x7FFFFFFF), nullptr);

  Class pair = objc_allocateClassPair(KR_CLASS(TRootTag), "Scratch", 0);
  ASSERT_NE(pair, nullptr);
  // Zero and 3 are not powers of two; 32 is one, but lies above the limit of 16.
  for (size_t alignment : {size_t(0), size_t(3), size_t(32)})
    EXPECT_FALSE(class_addIvar(pair, "x", 4, alignment, "i")) << alignment;
  EXPECT_FALSE(class_addIvar(object_getClass(pair), "x", 4, 4, "i")) << "metaclasses have no instance variables";
  EXPECT_TRUE(class_addIvar(pair, "x", 4, 4, "i"));
  EXPECT_FALSE(class_addIvar(pair, "x", 4, 4, "i"));
  EXPECT_TRUE(class_addMethod(pair, "who", Plain_who));
  objc_disposeClassPair(pair);
  Class again = objc_allocateClassPair(KR_CLASS(TRootTag), "Scratch", 0);
  EXPECT_NE(again, nullptr) << "a disposed pair frees its name";
  // Disposed without being registered, so the name stays unknown to the look-up below.
  objc_disposeClassPair(again);
  EXPECT_EQ(objc_getClass("Scratch"), nullptr);
}

TEST(RunTimeClasses, ANewRootClass) {
  Class root = objc_allocateClassPair(nullptr, "FreshRoot", 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(class_getInstanceSize(root), sizeof(objc_object));
  EXPECT_TRUE(class_addMethod(object_getClass(root), "kind", Tally_kind));
  objc_registerClassPair(root);
  EXPECT_EQ(root->super_class, nullptr);
  // A class message not found in any metaclass therefore continues into the root's instance
  // methods.
  EXPECT_EQ(object_getClass(root)->super_class, root) << "the root metaclass inherits from the root class";
  EXPECT_STREQ(kind(root), "a tally class");
}

}  // namespace

// Definitions from C++ that wait for a class made at run time.
struct TLate : TRoot {
  int late;
};
KR_DECLARE_CLASS(TLateChildTag);
namespace {
const char *Late_categoryWho(TRoot *, SEL) { return "late, from a category"; }
const char *LateChild_who(TRoot *, SEL) { return "late child"; }
}  // namespace
// No class of this name exists until the last test registers one; until then the category waits.
KR_DEFINE_CATEGORY_NAMED(TLateExtras, "TLate", "extras", KR_METHOD("who", Late_categoryWho));
KR_DEFINE_CLASS_NAMED(TLateChildTag, "TLateChild", TLate, "TLate", KR_METHOD("who", LateChild_who));

namespace {

TEST(RunTimeClasses, RegisteringLinksWhatWaitsForTheName) {
  // Checked before the registration, which cannot be undone.
  EXPECT_EQ(first_message_to(KR_CLASS(TLateChildTag)),
            "class TLateChild cannot be used: its superclass TLate is not defined");
  // The extra 12 - 8 = 4 bytes make room for `late`, so instances match the struct that TLateChild
  // is defined with.
  Class late = objc_allocateClassPair(KR_CLASS(TRootTag), "TLate", sizeof(TLate) - sizeof(TRoot));
  ASSERT_NE(late, nullptr);
  objc_registerClassPair(late);
  id l = make(late);
  EXPECT_STREQ(who(l), "late, from a category");
  id c = make(KR_CLASS(TLateChildTag));
  // The same class record that was refused above is now linked to the new class.
  EXPECT_EQ(KR_CLASS(TLateChildTag)->super_class, late);
  EXPECT_STREQ(who(c), "late child");
  EXPECT_EQ(base(c), 0);
  destroyInstance(l);
  destroyInstance(c);
}

}  // namespace
