// Classes, selectors, sends, caches, initialisation, categories and posing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kx/KXZone.h"
#include "platform/objc/objc-class.h"
#include "platform/objc/objc-msg.h"

// Exercises the Objective-C runtime with classes built from plain C++ structs and free functions,
// which the KR_DEFINE macros register and the KR_MESSAGE wrappers send to. Implementations leave
// traces in shared state, such as events(), load_count and super_leaf, and the tests compare these
// afterwards. Initialisation, filled caches and posing last for the whole process, so a test that
// expects first-time events relies on no earlier send having reached the same class.
struct TBase : objc_object {
  int value;
};
struct TDerived : TBase {
  // Makes an instance larger than TBase, so the instance_size check can tell the class's own size
  // from an inherited one.
  double weight;
};
struct TPoint {
  int x, y;
};
// Supplies the text that stands for TPoint in method type strings, as in "{TPoint=ii}8@0:4" for
// TBase_point. It has to follow the fields: two ints.
template <> struct objc_struct_encoding<TPoint> {
  static constexpr const char *value = "{TPoint=ii}";
};
// Needed ahead of the definition because TDerived_who refers to KR_CLASS(TDerived).
KR_DECLARE_CLASS(TDerived);

namespace {

// A function-local static is constructed on first use, so an implementation can log even before
// this file's globals are set up.
std::vector<std::string> &events() {
  static std::vector<std::string> e;
  return e;
}

// Passing self on lets subclasses inherit this and get instances of their own class. The 8 extra
// bytes are what the indexed ivars test writes to.
id TBase_alloc(Class self, SEL) { return _zoneAlloc(self, 8, nullptr); }
void TBase_initialize(Class self, SEL) {
  // Logs the receiving class, so a subclass that inherits this method appears under its own name,
  // such as "initialize TColdMid".
  events().push_back(std::string("initialize ") + self->name);
  // Re-entry from +initialize on the same thread works.
  objc_msgSend<void>(self, sel_registerName("noteFromInitialize"));
}
void TBase_noteFromInitialize(Class self, SEL) { events().push_back(std::string("note ") + self->name); }
int TBase_value(TBase *self, SEL) { return self->value; }
void TBase_setValue(TBase *self, SEL, int v) { self->value = v; }
const char *TBase_who(TBase *, SEL) { return "base"; }
// Negating y makes the two halves differ, so a struct result with swapped or repeated fields is
// noticed.
TPoint TBase_point(TBase *self, SEL) { return {self->value, -self->value}; }
char TBase_echoChar(TBase *, SEL, char c) { return c; }
float TBase_scale(TBase *, SEL, float f, char by) { return f * by; }
double TBase_half(TBase *self, SEL) { return self->value / 2.0; }
void TBase_destroy(TBase *self, SEL) { _dealloc(self); }

const char *TDerived_who(TDerived *self, SEL _cmd) {
  // Names the class that holds this method, not the class of self. Starting from the receiver's
  // class would make a subclass instance find this same method again and recurse.
  objc_super s{self, KR_CLASS(TDerived)};
  // The returned pointer must outlive the call. The next call on the same thread overwrites the
  // text, so compare a result before sending again.
  static thread_local std::string text;
  text = std::string("derived of ") + objc_msgSendSuper<const char *>(&s, _cmd);
  return text.c_str();
}
void TDerived_initialize(Class self, SEL) { events().push_back(std::string("derived initialize ") + self->name); }
int load_count = 0;
Class loaded_class = nullptr;
void TDerived_load(Class self, SEL) {
  load_count++;
  loaded_class = self;
}

const char *TBase_categoryWho(TBase *, SEL) { return "category"; }
int category_load_count = 0;
void TCategoryHost_load(Class, SEL) { category_load_count++; }
int TBase_extra(TBase *self, SEL) { return self->value + 1000; }

}  // namespace

KR_DEFINE_ROOT_CLASS(TBase,
    KR_CLASS_METHOD("alloc", TBase_alloc),
    KR_CLASS_METHOD("initialize", TBase_initialize),
    KR_CLASS_METHOD("noteFromInitialize", TBase_noteFromInitialize),
    KR_METHOD("value", TBase_value),
    KR_METHOD("setValue:", TBase_setValue),
    KR_METHOD("who", TBase_who),
    KR_METHOD("point", TBase_point),
    KR_METHOD("echoChar:", TBase_echoChar),
    KR_METHOD("scale:by:", TBase_scale),
    KR_METHOD("half", TBase_half),
    KR_METHOD("destroy", TBase_destroy));

// Having its own "initialize" keeps TBase_initialize from running for TDerived, so its log entry
// starts with "derived".
KR_DEFINE_CLASS(TDerived, TBase,
    KR_CLASS_METHOD("initialize", TDerived_initialize),
    KR_CLASS_METHOD("load", TDerived_load),
    KR_METHOD("who", TDerived_who));

// A category on a class defined in the same file, in any order.
struct TCategoryHost : TBase {};
KR_DEFINE_CATEGORY(TCategoryHost, Extras, KR_METHOD("extra", TBase_extra), KR_METHOD("who", TBase_categoryWho),
                   KR_CLASS_METHOD("load", TCategoryHost_load));
KR_DEFINE_CLASS(TCategoryHost, TBase);

KR_MESSAGE(int, value);
// Underscores in the wrapper's name stand for the selector's colons: setValue_ sends "setValue:"
// and scale_by_ sends "scale:by:".
KR_MESSAGE(void, setValue_, int);
KR_MESSAGE(TPoint, point);
KR_MESSAGE(double, half);
KR_MESSAGE(const char *, who);
KR_MESSAGE(float, scale_by_, float, char);
KR_MESSAGE(void, destroy);
KR_MESSAGE(int, extra);

namespace {

id make(const char *cls) { return objc_msgSend(objc_getClass(cls), sel_registerName("alloc")); }

TEST(Selectors, EqualNamesGiveTheIdenticalSelector) {
  // The string's buffer has a different address from the literal, so equal selectors show that
  // names are matched by content.
  std::string a = "someSelector:with:";
  SEL s1 = sel_registerName(a.c_str());
  SEL s2 = sel_registerName("someSelector:with:");
  EXPECT_EQ(s1, s2);
  EXPECT_STREQ(sel_getName(s1), "someSelector:with:");
  EXPECT_EQ(sel_getUid("someSelector:with:"), s1);
  // Looking a name up does not register it, so this name must not be registered anywhere else in
  // the process.
  EXPECT_EQ(sel_getUid("neverRegisteredAnywhere:"), nullptr);
  EXPECT_EQ(sel_getUid(nullptr), nullptr);
}

TEST(Classes, LookUpByNameAndLinkSuperclassesByName) {
  Class base = objc_getClass("TBase");
  Class derived = objc_lookUpClass("TDerived");
  ASSERT_EQ(base, KR_CLASS(TBase));
  ASSERT_EQ(derived, KR_CLASS(TDerived));
  EXPECT_EQ(derived->super_class, base);
  // Metaclasses mirror the class chain, which is how TDerived inherits the class method "alloc".
  EXPECT_EQ(derived->isa->super_class, base->isa);
  EXPECT_EQ(base->isa->super_class, base) << "the root metaclass inherits from the root class";
  EXPECT_TRUE(class_isMetaClass(base->isa));
  EXPECT_FALSE(class_isMetaClass(base));
  EXPECT_EQ(derived->instance_size, long(sizeof(TDerived)));
  EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
}

TEST(Initialize, RunsOnceSuperclassFirstAndMayReenter) {
  events().clear();
  id d = make("TDerived");
  make("TDerived");
  make("TBase");
  // The note precedes the derived entry because it is sent from inside TBase's +initialize, which
  // finishes before TDerived's begins. The two later calls to make add nothing.
  std::vector<std::string> want = {"initialize TBase", "note TBase", "derived initialize TDerived"};
  EXPECT_EQ(events(), want);
  destroy(d);
}

TEST(Load, RunsOnceForTheClassThatDefinesIt) {
  objc_realizeClasses();
  objc_realizeClasses();
  objc_getClass("TDerived");
  EXPECT_EQ(load_count, 1);
  EXPECT_EQ(loaded_class, KR_CLASS(TDerived));
}

TEST(Send, ArgumentsAndResultsOfEveryWidth) {
  id obj = make("TBase");
  setValue_(obj, 42);
  EXPECT_EQ(value(obj), 42);
  TPoint p = point(obj);
  EXPECT_EQ(p.x, 42);
  EXPECT_EQ(p.y, -42);
  EXPECT_DOUBLE_EQ(half(obj), 21.0);
  EXPECT_FLOAT_EQ(scale_by_(obj, 1.5f, char(4)), 6.0f);
  // A negative value checks that the sign survives a one-byte argument and result.
  EXPECT_EQ(objc_msgSend<char>(obj, sel_registerName("echoChar:"), char(-7)), char(-7));
  destroy(obj);
}

TEST(Send, NilReceiverYieldsZeroOfAnyType) {
  id none = nil;
  EXPECT_EQ(value(none), 0);
  EXPECT_EQ(half(none), 0.0);
  // No method runs for nil, so the send itself has to supply a zeroed struct.
  TPoint p = point(none);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(who(none), nullptr);
  EXPECT_EQ(objc_msgSend(none, sel_registerName("anything")), nil);
  setValue_(none, 3);  // does nothing
}

TEST(Send, SuperStartsAtTheSuperclass) {
  id d = make("TDerived");
  EXPECT_STREQ(who(d), "derived of base");
  destroy(d);
}

TEST(Send, OverwrittenImplementationIsSeenThroughTheCache) {
  id obj = make("TBase");
  setValue_(obj, 5);
  EXPECT_STREQ(who(obj), "base");  // now cached
  objc_method *m = class_getInstanceMethod(KR_CLASS(TBase), sel_registerName("who"));
  ASSERT_NE(m, nullptr);
  IMP saved = m->method_imp;
  // Writes straight into the method record, with no runtime call that could flush a cache. The
  // next send must still pick up the new implementation.
  m->method_imp = objc_fn_cast<IMP>(&TBase_categoryWho);
  EXPECT_STREQ(who(obj), "category");
  // TBase is shared with later tests that expect "base", so the change has to be undone.
  m->method_imp = saved;
  destroy(obj);
}

// Sends to super are answered from the superclass's cache; the cache must
// follow methods added later and must not let a send skip +initialize.
Class super_leaf = nullptr;  // the class whose methods send to super below
// Sends relative to super_leaf, so a test must set that variable before it messages a leaf.
const char *Leaf_who(TBase *self, SEL _cmd) {
  objc_super s{self, super_leaf};
  static thread_local std::string text;
  text = std::string("leaf of ") + objc_msgSendSuper<const char *>(&s, _cmd);
  return text.c_str();
}
const char *Leaf_label(Class self, SEL _cmd) {
  // The receiver is a class here, so the search starts from the leaf's metaclass, whose superclass
  // holds Mid's class methods.
  objc_super s{self, object_getClass(super_leaf)};
  static thread_local std::string text;
  text = std::string("leaf class of ") + objc_msgSendSuper<const char *>(&s, _cmd);
  return text.c_str();
}
const char *Mid_who(TBase *, SEL) { return "mid"; }
const char *Mid_categoryWho(TBase *, SEL) { return "mid category"; }
const char *Mid_label(Class, SEL) { return "mid class"; }
const char *Mid_categoryLabel(Class, SEL) { return "mid class category"; }
KR_MESSAGE(const char *, label);

// Mid descends from TBase, Leaf from Mid; Leaf overrides and sends to super.
std::pair<Class, Class> make_super_chain(const char *mid_name, const char *leaf_name) {
  // Each test passes its own names, since a registered class name cannot be allocated again. Mid
  // gets no "who" of its own, so a leaf's send to super first reaches TBase's.
  Class mid = objc_allocateClassPair(KR_CLASS(TBase), mid_name, 0);
  class_addMethod(object_getClass(mid), "label", Mid_label);
  objc_registerClassPair(mid);
  Class leaf = objc_allocateClassPair(mid, leaf_name, 0);
  class_addMethod(leaf, "who", Leaf_who);
  class_addMethod(object_getClass(leaf), "label", Leaf_label);
  objc_registerClassPair(leaf);
  return {mid, leaf};
}

// A category's list, as class_addMethods takes it.
objc_method_list *one_method_list(const char *name, IMP imp, const char *types) {
  auto *list = static_cast<objc_method_list *>(calloc(1, sizeof(objc_method_list)));
  list->method_count = 1;
  // The name goes in as plain text, not as a registered selector. The sends made after
  // class_addMethods find it by the registered one.
  list->method_list[0] = {reinterpret_cast<SEL>(const_cast<char *>(name)), const_cast<char *>(types), imp, nullptr};
  return list;
}

TEST(Send, SuperSendsFollowMethodsAddedToTheSuperclass) {
  auto [mid, leaf] = make_super_chain("TSuperMid", "TSuperLeaf");
  super_leaf = leaf;
  id l = objc_msgSend(leaf, sel_registerName("alloc"));
  id m = objc_msgSend(mid, sel_registerName("alloc"));
  for (int round = 0; round < 2; round++) {  // the second round is answered from the caches
    EXPECT_STREQ(who(l), "leaf of base");
    EXPECT_STREQ(who(m), "base");
    EXPECT_STREQ(label(leaf), "leaf class of mid class");
  }
  EXPECT_TRUE(class_addMethod(mid, "who", Mid_who)) << "overriding the inherited method";
  // Both the leaf's send to super and direct sends to mid were answered with "base" before, so
  // neither may keep that cached answer.
  EXPECT_STREQ(who(l), "leaf of mid");
  EXPECT_STREQ(who(m), "mid");
  class_addMethods(mid, one_method_list("who", objc_fn_cast<IMP>(&Mid_categoryWho), "*8@0:4"));
  class_addMethods(object_getClass(mid), one_method_list("label", objc_fn_cast<IMP>(&Mid_categoryLabel), "*8@0:4"));
  EXPECT_STREQ(who(l), "leaf of mid category") << "a category replaces the method";
  EXPECT_STREQ(label(leaf), "leaf class of mid class category");
  // Finds the category's record, as it now takes precedence in mid. Overwriting its implementation
  // brings back "mid" without any flush.
  objc_method *replaced = class_getInstanceMethod(mid, sel_registerName("who"));
  IMP saved = replaced->method_imp;
  replaced->method_imp = objc_fn_cast<IMP>(&Mid_who);
  EXPECT_STREQ(who(l), "leaf of mid") << "an implementation overwritten in place";
  replaced->method_imp = saved;
  destroy(l);
  destroy(m);
}

TEST(Send, SuperSendToAnUninitialisedClassLeavesItsInitialisationToItsFirstSend) {
  auto [mid, leaf] = make_super_chain("TColdMid", "TColdLeaf");
  super_leaf = leaf;
  // Instances made without a message: neither class has been initialised.
  id l = _zoneAlloc(leaf, 0, nullptr);
  id m = _zoneAlloc(mid, 0, nullptr);
  events().clear();
  // Calls the implementation directly, because who(l) would be an ordinary send and would itself
  // initialise the classes.
  EXPECT_STREQ(Leaf_who(static_cast<TBase *>(l), sel_registerName("who")), "leaf of base");
  EXPECT_TRUE(events().empty()) << "a send to super initialises nothing";
  EXPECT_STREQ(who(m), "base");
  ASSERT_FALSE(events().empty()) << "the first send to a TColdMid still initialises it";
  // The inherited TBase_initialize logs the subclass's name. It comes first when TBase is already
  // initialised, as after the earlier tests; superclasses go first otherwise.
  EXPECT_EQ(events().front(), "initialize TColdMid");
  _dealloc(l);
  _dealloc(m);
}

// Sends try only a selector's home slot inline; a cache below 256 slots grows
// to keep every selector there, and still answers every one after growing.
TEST(Send, CacheKeepsSelectorsInTheirHomeSlotsAcrossGrowth) {
  id obj = make("TBase");
  setValue_(obj, 6);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(value(obj), 6);
    EXPECT_STREQ(who(obj), "base");
    EXPECT_EQ(point(obj).y, -6);
    EXPECT_EQ(objc_msgSend<char>(obj, sel_registerName("echoChar:"), 'q'), 'q');
    EXPECT_FLOAT_EQ(scale_by_(obj, 1.5f, char(2)), 3.0f);
    EXPECT_DOUBLE_EQ(half(obj), 3.0);
  }
  objc_cache *c = obj->isa->cache;
  ASSERT_NE(c, nullptr);
  // The table has mask + 1 slots and may be at most half full: a mask of 15 allows 8 entries.
  EXPECT_LE(c->occupied * 2, c->mask + 1);
  // From 256 slots up a selector may sit outside its home slot, so the loop then checks nothing.
  for (unsigned i = 0; i <= c->mask && c->mask + 1 < 256; i++) {
    SEL s = c->buckets[i].sel;
    if (!s) continue;
    EXPECT_EQ(_objc_selectorSlot(s, c->mask), i) << sel_getName(s);
  }
  destroy(obj);
}

TEST(Categories, AddAndReplaceMethods) {
  id obj = make("TCategoryHost");
  setValue_(obj, 1);
  EXPECT_EQ(extra(obj), 1001);
  EXPECT_STREQ(who(obj), "category");
  destroy(obj);
  objc_realizeClasses();
  EXPECT_EQ(category_load_count, 1) << "a category's +load runs once";
}

TEST(Methods, TypeStringsCarryI386FrameOffsets) {
  EXPECT_STREQ(objc_method_types<decltype(&TBase_value)>, "i8@0:4");
  EXPECT_STREQ(objc_method_types<decltype(&TBase_setValue)>, "v12@0:4i8");
  // A char still takes a four-byte slot: receiver at 0, selector at 4, float at 8, char at 12, 16
  // bytes in all.
  EXPECT_STREQ(objc_method_types<decltype(&TBase_scale)>, "f16@0:4f8c12");
  EXPECT_STREQ(objc_method_types<decltype(&TBase_point)>, "{TPoint=ii}8@0:4");
  EXPECT_STREQ(objc_method_types<decltype(&TBase_alloc)>, "@8@0:4") << "the receiver is an object, also for class methods";
  using Mixed = BOOL (*)(id, SEL, id, double, SEL, const char *, unsigned long long, void *);
  // Pointers count four bytes and the double and the long long eight, on whatever host runs the
  // test: 8 + 4 = 12, 12 + 8 = 20, then 24, 28, 36 and a total of 40.
  EXPECT_STREQ(objc_method_types<Mixed>, "c40@0:4@8d12:20r*24Q28^v36");
}

TEST(Methods, ArgumentInfoFromTheTypeString) {
  objc_method *m = class_getInstanceMethod(KR_CLASS(TBase), sel_registerName("scale:by:"));
  ASSERT_NE(m, nullptr);
  // The receiver and the selector count as arguments 0 and 1, so the last valid index is 3 and
  // index 4 answers null.
  EXPECT_EQ(method_getNumberOfArguments(m), 4u);
  EXPECT_EQ(method_getSizeOfArguments(m), 16u);
  const char *type = nullptr;
  int offset = -1;
  ASSERT_NE(method_getArgumentInfo(m, 3, &type, &offset), nullptr);
  EXPECT_EQ(type[0], 'c');
  EXPECT_EQ(offset, 12);
  ASSERT_NE(method_getArgumentInfo(m, 0, &type, &offset), nullptr);
  EXPECT_EQ(type[0], '@');
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(method_getArgumentInfo(m, 4, &type, &offset), nullptr);
  // A record made on the stack around a type string.
  objc_method onStack = {sel_registerName("x"), const_cast<char *>("v20@0:4{?=cd}8"), nullptr, nullptr};
  // The braced struct is one argument, although it has two fields.
  EXPECT_EQ(method_getNumberOfArguments(&onStack), 3u);
  ASSERT_NE(method_getArgumentInfo(&onStack, 2, &type, &offset), nullptr);
  EXPECT_EQ(offset, 8);
  // The type pointer leads into the full string, where the offset digit follows, so just the
  // struct's six characters are compared.
  EXPECT_EQ(std::string(type, 6), "{?=cd}");
}

TEST(Objects, IndexedIvarsFollowTheInstance) {
  id obj = make("TBase");  // allocated with 8 extra bytes
  char *extra = static_cast<char *>(object_getIndexedIvars(obj));
  EXPECT_EQ(extra, reinterpret_cast<char *>(obj) + sizeof(TBase));
  // Seven digits and the terminating NUL fill exactly the 8 bytes that TBase_alloc asked for.
  memcpy(extra, "1234567", 8);  // the extra bytes are ours to use
  destroy(obj);
}

TEST(Hooks, CopyAndDeallocation) {
  id obj = make("TBase");
  setValue_(obj, 9);
  id copy = _zoneCopy(obj, 0, nullptr);
  EXPECT_NE(copy, obj);
  EXPECT_EQ(value(copy), 9);
  KXZone *z = KXCreateChildZone(KXDefaultMallocZone(), 0, 0, 1);
  id inZone = _zoneCopy(obj, 0, z);
  EXPECT_EQ(KXZoneFromPtr(inZone), z);
  // The copy must go before its zone, since destroying the zone takes its memory away.
  destroy(inZone);
  KXDestroyZone(z);
  // Must be on before the deallocation, because the test reads copy->isa afterwards.
  _objc_setFreedObjectQuarantine(YES);
  _dealloc(copy);
  EXPECT_EQ(copy->isa, _objc_freedObjectClass()) << "a freed object refers to the marker class";
  _objc_setFreedObjectQuarantine(NO);
  destroy(obj);
}

// Posing: an impostor subclass takes the place of its superclass in look-ups
// by name and in the subclass links.
struct TOriginal : objc_object {};
struct TOriginalChild : TOriginal {};
struct TImpostor : TOriginal {};
const char *TOriginal_who(TOriginal *, SEL) { return "original"; }
const char *TImpostor_who(TImpostor *, SEL) { return "impostor"; }
id TOriginal_alloc(Class self, SEL) { return _zoneAlloc(self, 0, nullptr); }

}  // namespace

KR_DEFINE_ROOT_CLASS(TOriginal, KR_CLASS_METHOD("alloc", TOriginal_alloc), KR_METHOD("who", TOriginal_who));
KR_DEFINE_CLASS(TOriginalChild, TOriginal);
KR_DEFINE_CLASS(TImpostor, TOriginal, KR_METHOD("who", TImpostor_who));

namespace {

// Posing is not undone, so this test uses a hierarchy that no other test touches. The first
// who(child) matters: it caches "original", which the last send must no longer see.
TEST(Posing, ImpostorTakesTheClassPlace) {
  id child = make("TOriginalChild");
  EXPECT_STREQ(who(child), "original");
  EXPECT_EQ(class_poseAs(KR_CLASS(TImpostor), KR_CLASS(TOriginal)), KR_CLASS(TImpostor));
  EXPECT_EQ(objc_getClass("TOriginal"), KR_CLASS(TImpostor));
  EXPECT_EQ(KR_CLASS(TOriginalChild)->super_class, KR_CLASS(TImpostor));
  EXPECT_STREQ(who(child), "impostor") << "caches were flushed";
  // This hierarchy has no "destroy" method, so the instance is released directly.
  _dealloc(child);
  // A class that is not a subclass cannot pose.
  EXPECT_EQ(class_poseAs(KR_CLASS(TBase), KR_CLASS(TOriginalChild)), nullptr);
}

}  // namespace
