/*
 * Implements the methods of a root class as plain functions that take the receiver and the
 * selector, and binds them to selector names in the class definition at the end. Class methods
 * receive the class itself as self, while instance methods reach it through isa. The look-ups
 * search by selector and turn a null or unknown one into NO, null or 0. A function here can be
 * reached by message only through its entry in that definition.
 */
#include "platform/kx/KXObject.h"

#include "platform/kx/KXZone.h"
#include "platform/objc/ObjCTypes.h"

namespace {

id Object_alloc(Class self, SEL) { return _zoneAlloc(self, 0, KXDefaultMallocZone()); }
id Object_new(Class self, SEL) {
  id obj = _zoneAlloc(self, 0, KXDefaultMallocZone());
  // Sent as a message so that a subclass's own init runs; its result, not obj, is what the caller
  // gets.
  return objc_msgSend(obj, sel_registerName("init"));
}
id Object_init(Object *self, SEL) { return self; }
id Object_free(Object *self, SEL) { return _dealloc(self); }
Class Object_class_class(Class self, SEL) { return self; }
Class Object_class(Object *self, SEL) { return self->isa; }
id Object_self(Object *self, SEL) { return self; }
const char *Object_name(Object *self, SEL) { return object_getClassName(self); }

// Asks about instances of the receiving class, whereas Object_respondsTo starts from the
// receiver's own isa.
BOOL Object_instancesRespondTo(Class self, SEL, SEL sel) {
  return sel && class_getInstanceMethod(self, sel) ? YES : NO;
}
IMP Object_instanceMethodFor(Class self, SEL, SEL sel) {
  objc_method *m = sel ? class_getInstanceMethod(self, sel) : nullptr;
  return m ? m->method_imp : nullptr;
}
BOOL Object_respondsTo(Object *self, SEL, SEL sel) {
  return sel && _objc_lookupMethod(self->isa, sel) ? YES : NO;
}
IMP Object_methodFor(Object *self, SEL, SEL sel) {
  objc_method *m = sel ? _objc_lookupMethod(self->isa, sel) : nullptr;
  return m ? m->method_imp : nullptr;
}
// The method record's {name, types} part, which lies first in the record.
objc_method_description *Object_descriptionForMethod(Object *self, SEL, SEL sel) {
  objc_method *m = sel ? _objc_lookupMethod(self->isa, sel) : nullptr;
  return reinterpret_cast<objc_method_description *>(m);
}
unsigned Object_methodArgSize(Object *self, SEL, SEL sel) {
  objc_method *m = sel ? _objc_lookupMethod(self->isa, sel) : nullptr;
  return m ? method_getSizeOfArguments(m) : 0;
}
// The receiver's own class counts as a match. A null cls gives NO, because the walk stops at null
// before comparing.
BOOL Object_isKindOf(Object *self, SEL, Class cls) {
  for (Class c = self->isa; c; c = c->super_class)
    if (c == cls) return YES;
  return NO;
}

}  // namespace

// The cast in Object_descriptionForMethod depends on these equal offsets, so a change to either
// record stops the build here.
static_assert(offsetof(objc_method, method_name) == offsetof(objc_method_description, name) &&
                  offsetof(objc_method, method_types) == offsetof(objc_method_description, types),
              "a method record starts with its description");

KR_DEFINE_ROOT_CLASS(Object,
    KR_CLASS_METHOD("alloc", Object_alloc),
    KR_CLASS_METHOD("new", Object_new),
    KR_CLASS_METHOD("class", Object_class_class),
    KR_CLASS_METHOD("instancesRespondTo:", Object_instancesRespondTo),
    KR_CLASS_METHOD("instanceMethodFor:", Object_instanceMethodFor),
    KR_METHOD("init", Object_init),
    KR_METHOD("free", Object_free),
    KR_METHOD("class", Object_class),
    KR_METHOD("self", Object_self),
    KR_METHOD("name", Object_name),
    KR_METHOD("respondsTo:", Object_respondsTo),
    KR_METHOD("methodFor:", Object_methodFor),
    KR_METHOD("descriptionForMethod:", Object_descriptionForMethod),
    KR_METHOD("methodArgSize:", Object_methodArgSize),
    KR_METHOD("isKindOf:", Object_isKindOf));
