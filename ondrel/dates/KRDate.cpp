// The date cluster: the abstract class with its creation and comparison
// operations, fixed instants, and instants at a constant distance from now.
#include "ondrel/dates/KRDate.h"

#include <float.h>
#include <sys/time.h>

#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"

namespace {

constexpr double kMicrosecond = 0.000001;

// The internal reference instant, taken once. It is kept at a whole second,
// so that the difference to the reference date is a whole number and a date
// made from whole seconds gives them back exactly.
timeval internalRefTV;
double absoluteMinusInternal = 0;
id gettimeofdayLock = nil;
id internalReferenceDate = nil;
id distantFuture = nil, distantPast = nil;

// One flag per obsolete operation, each set when its warning is logged.
bool warnedDateInitWithTimeInterval, warnedConcreteReferencePlus, warnedOffsetInitWithTimeInterval,
    warnedOffsetReferencePlus;

void warn_obsolete_once(bool &flag, id self, SEL cmd) {
  if (flag) return;
  flag = true;
  KRLog(KRSTR("***warning: method %s in class %@ is obsolete"), sel_getName(cmd), self->isa);
}

KRTimeInterval present_moment() {
  timeval now;
  gettimeofday(&now, nullptr);
  return double(now.tv_sec - KRReferenceDateSince1970) + double(now.tv_usec) * kMicrosecond;
}

timeval locked_clock() {
  timeval now;
  kr::lock(gettimeofdayLock);
  gettimeofday(&now, nullptr);
  kr::unlock(gettimeofdayLock);
  return now;
}

double seconds_since_internal_reference(const timeval &now) {
  return double(now.tv_sec - internalRefTV.tv_sec) + double(now.tv_usec - internalRefTV.tv_usec) * kMicrosecond;
}

[[noreturn]] void raise_abstract_initializer(id self, SEL cmd) {
  KRRaise(KRInvalidArgumentException,
          KRSTR("*** initialization method -%s cannot be sent to an abstract object of class %@: Create an concrete instance!"),
          sel_getName(cmd), self->isa);
}

// ------------------------------------------------------------ KRDate, class side

id Date_allocWithZone(Class self, SEL, void *zone) {
  return KRAllocateObject(self == KR_CLASS(KRDate) ? KR_CLASS(KRConcreteDate) : self, 0, static_cast<KRZone *>(zone));
}
id Date_date(Class self, SEL) { return kr::autorelease(kr::init(kr::alloc(self))); }
id Date_dateWithTimeIntervalSinceNow(Class self, SEL, KRTimeInterval t) {
  return kr::autorelease(kr::initWithTimeIntervalSinceNow_(kr::alloc(self), t));
}
id Date_dateWithTimeIntervalSinceReferenceDate(Class self, SEL, KRTimeInterval t) {
  return kr::autorelease(kr::initWithTimeIntervalSinceReferenceDate_(kr::alloc(self), t));
}
id shared_offset_date(id &cache, double constant) {
  if (!cache) cache = kr::initWithTimeIntervalSinceNow_(kr::alloc(KR_CLASS(KROffsetDate)), constant);
  return cache;
}
id Date_distantFuture(Class, SEL) { return shared_offset_date(distantFuture, DBL_MAX); }
id Date_distantPast(Class, SEL) { return shared_offset_date(distantPast, -DBL_MAX); }
KRTimeInterval Date_classTimeIntervalSinceReferenceDate(Class, SEL) { return present_moment(); }

// ------------------------------------------------------------ KRDate, instance side

KRTimeInterval Date_timeIntervalSinceReferenceDate(KRDate *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDate));
  return 0;
}
id Date_copyWithZone(KRDate *self, SEL cmd, void *) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDate));
  return nil;
}
id Date_copy(KRDate *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRDate));
  return nil;
}
id Date_init(KRDate *self, SEL cmd) { raise_abstract_initializer(self, cmd); }
id Date_initWithTimeIntervalSinceReferenceDate(KRDate *self, SEL cmd, KRTimeInterval) {
  raise_abstract_initializer(self, cmd);
}
id Date_initWithTimeIntervalSinceDate(KRDate *self, SEL, KRTimeInterval t, id date) {
  return kr::initWithTimeIntervalSinceReferenceDate_(self, kr::timeIntervalSinceReferenceDate(date) + t);
}
id Date_initWithTimeIntervalSinceNow(KRDate *self, SEL, KRTimeInterval t) {
  return kr::initWithTimeIntervalSinceReferenceDate_(self, present_moment() + t);
}
id Date_initWithTimeInterval(KRDate *self, SEL cmd, KRTimeInterval t) {
  KRTimeInterval now = present_moment();
  warn_obsolete_once(warnedDateInitWithTimeInterval, self, cmd);
  return kr::initWithTimeIntervalSinceReferenceDate_(self, now + t);
}
id Date_initWithReferenceDatePlusTimeInterval(KRDate *self, SEL, KRTimeInterval t) {
  return kr::initWithTimeIntervalSinceReferenceDate_(self, t);
}
KRTimeInterval Date_timeIntervalSinceDate(KRDate *self, SEL, id date) {
  return kr::timeIntervalSinceReferenceDate(self) - kr::timeIntervalSinceReferenceDate(date);
}
KRTimeInterval Date_timeIntervalSinceNow(KRDate *self, SEL) {
  return kr::timeIntervalSinceReferenceDate(self) - present_moment();
}
id Date_addTimeInterval(KRDate *self, SEL, KRTimeInterval t) {
  id copy = kr::alloc(self->isa);
  return kr::autorelease(kr::initWithTimeIntervalSinceReferenceDate_(copy, kr::timeIntervalSinceReferenceDate(self) + t));
}
id Date_earlierDate(KRDate *self, SEL, id date) { return kr::timeIntervalSinceDate_(self, date) < 0 ? self : date; }
id Date_laterDate(KRDate *self, SEL, id date) { return kr::timeIntervalSinceDate_(self, date) > 0 ? self : date; }
// Dates up to a second apart (inclusive) are the same in order...
int Date_compare(KRDate *self, SEL, id date) {
  double d = kr::timeIntervalSinceDate_(self, date);
  return d < -1.0 ? -1 : d > 1.0 ? 1 : 0;
}
// ...but equal only when strictly less than a second apart.
BOOL Date_isEqual(KRDate *self, SEL, id other) {
  if (other == self) return YES;
  if (!kr::isKindOfClass_(other, KR_CLASS(KRDate))) return NO;
  double d = kr::timeIntervalSinceDate_(self, other);
  return d > -1.0 && d < 1.0;
}
Class Date_classForCoder(KRDate *, SEL) { return KR_CLASS(KRDate); }

// ------------------------------------------------------------ KRConcreteDate

void Concrete_nowMultiThreaded(Class, SEL, id) {
  if (!gettimeofdayLock) gettimeofdayLock = kr::new_(KR_CLASS(KRLock));
}
id Concrete_initialize(Class self, SEL) {
  if (absoluteMinusInternal != 0) return self;
  gettimeofday(&internalRefTV, nullptr);
  internalRefTV.tv_usec = 0;
  absoluteMinusInternal = double(KRReferenceDateSince1970 - internalRefTV.tv_sec);
  _KRObserveBecomingMultiThreaded(KR_CLASS(KRConcreteDate), sel_registerName("_nowMultiThreaded:"));
  if (_KRIsMultiThreaded()) Concrete_nowMultiThreaded(self, nullptr, nil);
  return self;
}
id Concrete_internalReferenceDate(Class, SEL) {
  if (!internalReferenceDate) internalReferenceDate = kr::new_(KR_CLASS(KRDate));
  return internalReferenceDate;
}
id Concrete_initWithTimeIntervalSinceReferenceDate(KRConcreteDate *self, SEL, KRTimeInterval t) {
  self->_timeSinceInternalReference = t + absoluteMinusInternal;
  return self;
}
id Concrete_initWithReferenceDatePlusTimeInterval(KRConcreteDate *self, SEL cmd, KRTimeInterval t) {
  warn_obsolete_once(warnedConcreteReferencePlus, self, cmd);
  return Concrete_initWithTimeIntervalSinceReferenceDate(self, cmd, t);
}
id Concrete_init(KRConcreteDate *self, SEL) {
  self->_timeSinceInternalReference = seconds_since_internal_reference(locked_clock());
  return self;
}
KRTimeInterval Concrete_timeIntervalSinceReferenceDate(KRConcreteDate *self, SEL) {
  return self->_timeSinceInternalReference - absoluteMinusInternal;
}
KRTimeInterval Concrete_timeIntervalSinceNow(KRConcreteDate *self, SEL) {
  return self->_timeSinceInternalReference - seconds_since_internal_reference(locked_clock());
}
id Retained_copyWithZone(id self, SEL, void *) { return kr::retain(self); }
id Retained_copy(id self, SEL) { return kr::retain(self); }

// ------------------------------------------------------------ KROffsetDate

id Offset_init(KROffsetDate *self, SEL) {
  self->constant = 0;
  return self;
}
id Offset_initWithTimeIntervalSinceNow(KROffsetDate *self, SEL, KRTimeInterval t) {
  self->constant = t;
  return self;
}
id Offset_initWithTimeIntervalSinceReferenceDate(KROffsetDate *self, SEL, KRTimeInterval t) {
  id fixed = kr::initWithTimeIntervalSinceReferenceDate_(kr::alloc(KR_CLASS(KRDate)), t);
  self->constant = kr::timeIntervalSinceNow(fixed);
  kr::release(fixed);
  return self;
}
id Offset_initWithTimeInterval(KROffsetDate *self, SEL cmd, KRTimeInterval t) {
  warn_obsolete_once(warnedOffsetInitWithTimeInterval, self, cmd);
  self->constant = t;
  return self;
}
id Offset_initWithReferenceDatePlusTimeInterval(KROffsetDate *self, SEL cmd, KRTimeInterval t) {
  warn_obsolete_once(warnedOffsetReferencePlus, self, cmd);
  return Offset_initWithTimeIntervalSinceReferenceDate(self, cmd, t);
}
// The two extreme constants answer themselves, so the distant dates never
// overflow.
KRTimeInterval Offset_timeIntervalSinceReferenceDate(KROffsetDate *self, SEL) {
  if (self->constant == DBL_MAX || self->constant == -DBL_MAX) return self->constant;
  return present_moment() + self->constant;
}
KRTimeInterval Offset_timeIntervalSinceNow(KROffsetDate *self, SEL) { return self->constant; }
id Offset_retain(KROffsetDate *self, SEL) {
  self->refCount++;
  return self;
}
unsigned Offset_retainCount(KROffsetDate *self, SEL) { return self->refCount + 1; }
void Offset_release(KROffsetDate *self, SEL) {
  if (self->refCount == 0) kr::dealloc(self);
  else self->refCount--;
}

}  // namespace

KR_DEFINE_CLASS(KRDate, KRObject,
    KR_CLASS_METHOD("allocWithZone:", Date_allocWithZone),
    KR_CLASS_METHOD("date", Date_date),
    KR_CLASS_METHOD("dateWithTimeIntervalSinceNow:", Date_dateWithTimeIntervalSinceNow),
    KR_CLASS_METHOD("dateWithTimeIntervalSinceReferenceDate:", Date_dateWithTimeIntervalSinceReferenceDate),
    KR_CLASS_METHOD("distantFuture", Date_distantFuture),
    KR_CLASS_METHOD("distantPast", Date_distantPast),
    KR_CLASS_METHOD("timeIntervalSinceReferenceDate", Date_classTimeIntervalSinceReferenceDate),
    KR_METHOD("timeIntervalSinceReferenceDate", Date_timeIntervalSinceReferenceDate),
    KR_METHOD("copyWithZone:", Date_copyWithZone),
    KR_METHOD("copy", Date_copy),
    KR_METHOD("init", Date_init),
    KR_METHOD("initWithTimeIntervalSinceReferenceDate:", Date_initWithTimeIntervalSinceReferenceDate),
    KR_METHOD("initWithTimeInterval:sinceDate:", Date_initWithTimeIntervalSinceDate),
    KR_METHOD("initWithTimeIntervalSinceNow:", Date_initWithTimeIntervalSinceNow),
    KR_METHOD("initWithTimeInterval:", Date_initWithTimeInterval),
    KR_METHOD("initWithReferenceDatePlusTimeInterval:", Date_initWithReferenceDatePlusTimeInterval),
    KR_METHOD("timeIntervalSinceDate:", Date_timeIntervalSinceDate),
    KR_METHOD("timeIntervalSinceNow", Date_timeIntervalSinceNow),
    KR_METHOD("addTimeInterval:", Date_addTimeInterval),
    KR_METHOD("earlierDate:", Date_earlierDate),
    KR_METHOD("laterDate:", Date_laterDate),
    KR_METHOD("compare:", Date_compare),
    KR_METHOD("isEqual:", Date_isEqual),
    KR_METHOD("classForCoder", Date_classForCoder));

KR_DEFINE_CLASS(KRConcreteDate, KRDate,
    KR_CLASS_METHOD("initialize", Concrete_initialize),
    KR_CLASS_METHOD("_nowMultiThreaded:", Concrete_nowMultiThreaded),
    KR_CLASS_METHOD("internalReferenceDate", Concrete_internalReferenceDate),
    KR_METHOD("initWithTimeIntervalSinceReferenceDate:", Concrete_initWithTimeIntervalSinceReferenceDate),
    KR_METHOD("initWithReferenceDatePlusTimeInterval:", Concrete_initWithReferenceDatePlusTimeInterval),
    KR_METHOD("init", Concrete_init),
    KR_METHOD("timeIntervalSinceReferenceDate", Concrete_timeIntervalSinceReferenceDate),
    KR_METHOD("timeIntervalSinceNow", Concrete_timeIntervalSinceNow),
    KR_METHOD("copyWithZone:", Retained_copyWithZone),
    KR_METHOD("copy", Retained_copy));

KR_DEFINE_CLASS(KROffsetDate, KRDate,
    KR_METHOD("init", Offset_init),
    KR_METHOD("initWithTimeIntervalSinceNow:", Offset_initWithTimeIntervalSinceNow),
    KR_METHOD("initWithTimeIntervalSinceReferenceDate:", Offset_initWithTimeIntervalSinceReferenceDate),
    KR_METHOD("initWithTimeInterval:", Offset_initWithTimeInterval),
    KR_METHOD("initWithReferenceDatePlusTimeInterval:", Offset_initWithReferenceDatePlusTimeInterval),
    KR_METHOD("timeIntervalSinceReferenceDate", Offset_timeIntervalSinceReferenceDate),
    KR_METHOD("timeIntervalSinceNow", Offset_timeIntervalSinceNow),
    KR_METHOD("copyWithZone:", Retained_copyWithZone),
    KR_METHOD("copy", Retained_copy),
    KR_METHOD("retain", Offset_retain),
    KR_METHOD("retainCount", Offset_retainCount),
    KR_METHOD("release", Offset_release));
