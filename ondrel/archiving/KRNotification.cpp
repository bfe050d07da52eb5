/*
 * Gives a notification its two halves: an abstract class that holds no fields and a concrete one
 * that stores the name and object. Allocating through the abstract class yields a concrete
 * instance. Copying and describing live in the abstract class and reach the stored values only
 * through the two accessor messages, which the concrete class overrides. The fields are set in the
 * initializer and given up in dealloc, and the methods between only read them, which is what lets
 * a copy share the instance.
 */
#include "ondrel/archiving/KRNotification.h"

#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"

namespace {

// Only the abstract class itself is swapped for the concrete one. A direct subclass is allocated
// as itself and must bring its own storage and accessors.
id Notification_allocWithZone(Class self, SEL, void *zone) {
  Class cls = self == KR_CLASS(KRNotification) ? KR_CLASS(KRConcreteNotification) : self;
  return KRAllocateObject(cls, 0, static_cast<KRZone *>(zone));
}

id Notification_notificationWithNameObject(Class self, SEL, id name, id object) {
  return kr::autorelease(kr::initWithName_object_(kr::alloc(reinterpret_cast<id>(self)), name, object));
}

id Notification_notificationName(KRNotification *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRNotification));
  return nil;
}
id Notification_notificationObject(KRNotification *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRNotification));
  return nil;
}

// Notifications are immutable: a copy is the same object.
id Notification_copyWithZone(KRNotification *self, SEL, void *) { return kr::retain(self); }
// Sent as a message, so a subclass that overrides copyWithZone: changes copy as well.
id Notification_copy(KRNotification *self, SEL) { return kr::copyWithZone_(self, nullptr); }

id Notification_description(KRNotification *self, SEL) {
  id object = kr::notificationObject(self);
  if (object)
    return KRStringWithFormat(KRSTR("%@ {name = %@; object = %@ }"), self->isa, kr::notificationName(self), object);
  return KRStringWithFormat(KRSTR("%@ {name = %@;}"), self->isa, kr::notificationName(self));
}

// The name is copied so that a mutable string changed later by the caller cannot rename the
// notification. The object is retained, not copied, because observers are matched by its address.
id Concrete_initWithNameObject(KRConcreteNotification *self, SEL, id name, id object) {
  self->name = kr::copy(name);
  self->object = kr::retain(object);
  return self;
}

id Concrete_init(KRConcreteNotification *self, SEL cmd) {
  KRRaise(KRGenericException, KRSTR("*** -[KRNotification %s] should never be used"), sel_getName(cmd));
  return nil;
}

id Concrete_notificationName(KRConcreteNotification *self, SEL) { return self->name; }
id Concrete_notificationObject(KRConcreteNotification *self, SEL) { return self->object; }

void Concrete_dealloc(KRConcreteNotification *self, SEL) {
  kr::release(self->name);
  kr::release(self->object);
  objc_super s = {self, KR_CLASS(KRConcreteNotification)};
  kr::dealloc.super(&s);
}

}  // namespace

KR_DEFINE_CLASS(KRNotification, KRObject, KR_CLASS_METHOD("allocWithZone:", Notification_allocWithZone),
                KR_CLASS_METHOD("notificationWithName:object:", Notification_notificationWithNameObject),
                KR_METHOD("notificationName", Notification_notificationName),
                KR_METHOD("notificationObject", Notification_notificationObject),
                KR_METHOD("copyWithZone:", Notification_copyWithZone), KR_METHOD("copy", Notification_copy),
                KR_METHOD("description", Notification_description));
KR_DEFINE_CLASS(KRConcreteNotification, KRNotification, KR_METHOD("initWithName:object:", Concrete_initWithNameObject),
                KR_METHOD("init", Concrete_init), KR_METHOD("notificationName", Concrete_notificationName),
                KR_METHOD("notificationObject", Concrete_notificationObject),
                KR_METHOD("dealloc", Concrete_dealloc));
