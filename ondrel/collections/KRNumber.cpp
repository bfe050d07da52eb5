// Numbers: the ten concrete classes (one per stored type, each with a
// 16-bit inline reference count), the generic conversions, ordering and
// text of KRNumber, and the per-zone placeholder that +alloc answers.
#include <math.h>
#include <string.h>

#include <type_traits>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRValue.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRInlineRefCount.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"

namespace {

// Stores one C scalar per number object and answers it as each other scalar type, with ordering,
// equality and text. A generic accessor fetches the value through the accessor matching the
// receiver's type code, then converts it; the concrete classes override just that one accessor,
// which ends the recursion. Creators that take a value allocate and autorelease a concrete number
// at once, while plain allocation answers a placeholder shared by its zone, whose initializers
// build the real number and hand it back owned. The placeholder table is the shared state, guarded
// by a lock that exists only once the process has several threads.
[[noreturn]] void raise_bad_type(id self, SEL cmd) {
  KRRaise(KRInternalInconsistencyException, KRSTR("*** -[%s %s] bad objCType: \"%s\""), object_getClassName(self),
          sel_getName(cmd), kr::objCType(self));
}

// ---- conversions

// A stored value as fetched by the accessor of its own type.
struct Scalar {
  // Selects which of the three fields below holds the value: Signed reads i, Unsigned reads u, and
  // both Float and Double read d.
  enum Kind { Signed, Unsigned, Float, Double } kind;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
};

// Out-of-range and NaN conversions answer what the i386 truncating
// instructions answer: the "integer indefinite" value (the lowest one).
int32_t truncated_int32(double x) {
  // The lower bound is open and one below INT32_MIN because truncation drops the fraction:
  // -2147483648.9 still becomes -2147483648, while -2147483649.0 does not fit. The test is negated
  // so that NaN, for which both comparisons are false, takes the early return.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return int32_t(x);
}
int64_t truncated_int64(double x) {
  // Here the lower bound is INT64_MIN itself and inclusive: doubles of this size have no fraction,
  // so no value just below it could truncate into range. The upper bound is exclusive because 2^63
  // is one more than INT64_MAX.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(x);
}
// Negative values wrap like the 32-bit unsigned targets (-1.0 gives the
// largest value); values of 2^64 and above, and NaN, give 2^63.
uint64_t truncated_uint64(double x) {
  // Going through the signed conversion gives the wrap: -1.0 becomes -1 and then
  // 18446744073709551615. A value below -2^63 becomes INT64_MIN and so also ends as 2^63.
  if (x < 0) return uint64_t(truncated_int64(x));
  if (!(x < 18446744073709551616.0)) return 0x8000000000000000ull;
  return uint64_t(x);
}

// Integer sources use a plain cast. Floating sources are first truncated to a wider or equal
// integer and then cut to T, so 300.0 as a char target keeps the low eight bits, 44. Unsigned
// targets of up to four bytes go through 64 bits, so that 3000000000.0 survives instead of
// becoming the indefinite value, and -1.0 gives 4294967295 for a 32-bit target.
template <class T> T convert(const Scalar &v) {
  if (v.kind == Scalar::Signed) return T(v.i);
  if (v.kind == Scalar::Unsigned) return T(v.u);
  double x = v.d;
  if constexpr (std::is_floating_point_v<T>) return T(x);
  else if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>) return T(truncated_int32(x));
  else if constexpr (sizeof(T) <= 4) return T(truncated_int64(x));
  else if constexpr (std::is_signed_v<T>) return T(truncated_int64(x));
  else return T(truncated_uint64(x));
}

// These three builders fill only the field that their kind selects; the others stay zero and
// convert does not read them.
Scalar signed_value(long long i) { return Scalar{Scalar::Signed, i}; }
Scalar unsigned_value(unsigned long long u) { return Scalar{Scalar::Unsigned, 0, u}; }
Scalar floating(Scalar::Kind kind, double d) { return Scalar{kind, 0, 0, d}; }

// The stored value through the accessor of the receiver's own type; a
// float is fetched as a double for the 64-bit integer targets.
Scalar fetch(id self, SEL cmd, bool forLongLong) {
  // A null type string is mapped to 0 and lands in the default case, which raises and does not
  // return. Each case must call the accessor of exactly that type: any other accessor of a
  // concrete number is a generic one and would come back here.
  const char *type = kr::objCType(self);
  switch (type ? type[0] : 0) {
    case 'c': return signed_value(kr::charValue(self));
    case 'C': return unsigned_value(kr::unsignedCharValue(self));
    case 's': return signed_value(kr::shortValue(self));
    case 'S': return unsigned_value(kr::unsignedShortValue(self));
    case 'i': return signed_value(kr::intValue(self));
    case 'I': return unsigned_value(kr::unsignedIntValue(self));
    case 'l': return signed_value(kr::longValue(self));
    case 'L': return unsigned_value(kr::unsignedLongValue(self));
    case 'q': return signed_value(kr::longLongValue(self));
    case 'Q': return unsigned_value(kr::unsignedLongLongValue(self));
    // A KRfloatNumber inherits the generic doubleValue, so the 64-bit path passes through here
    // twice: first with forLongLong set, which asks for doubleValue, then with it clear, which
    // asks for floatValue and reaches the field.
    case 'f':
      return forLongLong ? floating(Scalar::Double, kr::doubleValue(self))
                         : floating(Scalar::Float, kr::floatValue(self));
    case 'd': return floating(Scalar::Double, kr::doubleValue(self));
    default: raise_bad_type(self, cmd);
  }
}

BOOL Number_boolValue(KRNumber *self, SEL cmd) { return convert<signed char>(fetch(self, cmd, false)); }
char Number_charValue(KRNumber *self, SEL cmd) { return convert<char>(fetch(self, cmd, false)); }
unsigned char Number_unsignedCharValue(KRNumber *self, SEL cmd) { return convert<unsigned char>(fetch(self, cmd, false)); }
short Number_shortValue(KRNumber *self, SEL cmd) { return convert<short>(fetch(self, cmd, false)); }
unsigned short Number_unsignedShortValue(KRNumber *self, SEL cmd) {
  return convert<unsigned short>(fetch(self, cmd, false));
}
int Number_intValue(KRNumber *self, SEL cmd) { return convert<int>(fetch(self, cmd, false)); }
unsigned Number_unsignedIntValue(KRNumber *self, SEL cmd) { return convert<unsigned>(fetch(self, cmd, false)); }
long Number_longValue(KRNumber *self, SEL cmd) { return convert<long>(fetch(self, cmd, false)); }
unsigned long Number_unsignedLongValue(KRNumber *self, SEL cmd) { return convert<unsigned long>(fetch(self, cmd, false)); }
// The 64-bit accessors are the two callers that pass YES for the float rule in fetch.
long long Number_longLongValue(KRNumber *self, SEL cmd) { return convert<long long>(fetch(self, cmd, true)); }
unsigned long long Number_unsignedLongLongValue(KRNumber *self, SEL cmd) {
  return convert<unsigned long long>(fetch(self, cmd, true));
}
float Number_floatValue(KRNumber *self, SEL cmd) { return convert<float>(fetch(self, cmd, false)); }
// The flag has to be false here. With true, a float receiver would be asked for doubleValue again
// and the call would not end.
double Number_doubleValue(KRNumber *self, SEL cmd) { return convert<double>(fetch(self, cmd, false)); }

// ---- ordering and equality

template <class T> KRComparisonResult order(T r, T o) { return r > o ? KROrderedDescending : r < o ? KROrderedAscending : KROrderedSame; }

// The comparison type: the common one, else the first of this list that
// either number has, so that mixed types compare in the wider or floating
// type (and signed with unsigned of one width as unsigned).
char comparison_type(char a, char b) {
  // The order of the letters is the rule. An int and a double give 'd', a char and an int give
  // 'i', and an int with an unsigned int gives 'I', so -1 is compared as 4294967295 and ranks
  // above 1u. Two equal codes are returned even when they are not in the list; the caller's switch
  // then rejects unknown ones.
  if (a == b) return a;
  for (const char *p = "dfQqLlIiSsCc"; *p; p++)
    if (*p == a || *p == b) return *p;
  // Reached when the codes differ and neither is in the list; zero makes the caller raise.
  return 0;
}

// A number of one of the ten classes is read directly: its own accessor
// answers the field, and every other accessor converts that value.
struct Operand {
  // True when value was read straight from the object's field; when false, value is unset and the
  // caller must send an accessor instead.
  bool known = false;
  char type = 0;
  Scalar value{Scalar::Signed};
};
Operand operand(id n) {
  Operand o;
  o.known = true;
  // The class is compared exactly, not by inheritance, because the casts below depend on the field
  // layout of that one class. An instance of a subclass therefore falls to the last branch and is
  // handled by messages.
  Class c = n->isa;
  auto *r = static_cast<KRRefCountingNumber *>(static_cast<void *>(n));
  if (c == KR_CLASS(KRintNumber)) o.type = 'i', o.value = signed_value(static_cast<KRintNumber *>(r)->value);
  else if (c == KR_CLASS(KRdoubleNumber)) o.type = 'd', o.value = floating(Scalar::Double, static_cast<KRdoubleNumber *>(r)->value);
  else if (c == KR_CLASS(KRcharNumber)) o.type = 'c', o.value = signed_value(static_cast<KRcharNumber *>(r)->value);
  else if (c == KR_CLASS(KRunsignedCharNumber)) o.type = 'C', o.value = unsigned_value(static_cast<KRunsignedCharNumber *>(r)->value);
  else if (c == KR_CLASS(KRshortNumber)) o.type = 's', o.value = signed_value(static_cast<KRshortNumber *>(r)->value);
  else if (c == KR_CLASS(KRunsignedShortNumber)) o.type = 'S', o.value = unsigned_value(static_cast<KRunsignedShortNumber *>(r)->value);
  else if (c == KR_CLASS(KRunsignedIntNumber)) o.type = 'I', o.value = unsigned_value(static_cast<KRunsignedIntNumber *>(r)->value);
  else if (c == KR_CLASS(KRlongLongNumber)) o.type = 'q', o.value = signed_value(static_cast<KRlongLongNumber *>(r)->value);
  else if (c == KR_CLASS(KRunsignedLongLongNumber)) o.type = 'Q', o.value = unsigned_value(static_cast<KRunsignedLongLongNumber *>(r)->value);
  else if (c == KR_CLASS(KRfloatNumber)) o.type = 'f', o.value = floating(Scalar::Float, static_cast<KRfloatNumber *>(r)->value);
  else {
    // Only the type code is learned here. The accessor to call depends on the comparison type,
    // which is not known until both operands have been looked at.
    o.known = false;
    const char *t = kr::objCType(n);
    o.type = t ? t[0] : 0;
  }
  return o;
}

KRComparisonResult Number_compare(KRNumber *self, SEL cmd, id other) {
  if (!other)
    KRRaise(KRInvalidArgumentException, KRSTR("*** -[%s compare:]: nil argument"), object_getClassName(self));
  // Both operands are classified before any value is converted, since the type of the comparison
  // depends on the pair.
  Operand r = operand(self), o = operand(other);
// Each side is brought to T independently: a known operand is converted without a message, any
// other is asked through the named accessor. The macro contains the return, so the cases below
// need no break. When either side is NaN, both tests in order are false and the result is
// KROrderedSame.
#define KR_ORDER_AS(T, ACCESSOR)                                                          \
  return order(r.known ? convert<T>(r.value) : static_cast<T>(kr::ACCESSOR(self)),     \
               o.known ? convert<T>(o.value) : static_cast<T>(kr::ACCESSOR(other)))
  // The argument order does not matter, because the list inside comparison_type decides and not
  // the position.
  switch (comparison_type(o.type, r.type)) {
    case 'd': KR_ORDER_AS(double, doubleValue);
    case 'f': KR_ORDER_AS(float, floatValue);
    case 'Q': KR_ORDER_AS(unsigned long long, unsignedLongLongValue);
    case 'q': KR_ORDER_AS(long long, longLongValue);
    case 'L': KR_ORDER_AS(unsigned long, unsignedLongValue);
    case 'l': KR_ORDER_AS(long, longValue);
    case 'I': KR_ORDER_AS(unsigned, unsignedIntValue);
    case 'i': KR_ORDER_AS(int, intValue);
    case 'S': KR_ORDER_AS(unsigned short, unsignedShortValue);
    case 's': KR_ORDER_AS(short, shortValue);
    case 'C': KR_ORDER_AS(unsigned char, unsignedCharValue);
    case 'c': KR_ORDER_AS(char, charValue);
    default: raise_bad_type(self, cmd);
  }
#undef KR_ORDER_AS
}

// Equality follows compare:, so an int 3 and a double 3.0 are equal although their classes differ.
// The class test comes first because compare: would raise for an object whose type code it does
// not know.
BOOL Number_isEqual(KRNumber *self, SEL, id other) {
  if (other == self) return YES;
  if (!kr::isKindOfClass_(other, KR_CLASS(KRNumber))) return NO;
  return kr::compare_(self, other) == KROrderedSame ? YES : NO;
}

// ---- text

id Number_stringValue(KRNumber *self, SEL cmd) {
  const char *type = kr::objCType(self);
  switch (type ? type[0] : 0) {
    // The char types print as the character with that code, not as digits: a stored 65 gives "A".
    case 'c': return KRStringWithFormat(KRSTR("%c"), int(kr::charValue(self)));
    case 'C': return KRStringWithFormat(KRSTR("%c"), int(kr::unsignedCharValue(self)));
    case 's': return KRStringWithFormat(KRSTR("%hi"), int(kr::shortValue(self)));
    case 'S': return KRStringWithFormat(KRSTR("%hu"), unsigned(kr::unsignedShortValue(self)));
    case 'i': return KRStringWithFormat(KRSTR("%i"), kr::intValue(self));
    case 'I': return KRStringWithFormat(KRSTR("%u"), kr::unsignedIntValue(self));
    case 'l': return KRStringWithFormat(KRSTR("%li"), kr::longValue(self));
    case 'L': return KRStringWithFormat(KRSTR("%lu"), kr::unsignedLongValue(self));
    // Seven significant digits hide the error that widening brings in: 0.1f becomes about
    // 0.100000001490 as a double but prints as 0.1. Doubles get sixteen digits for the same
    // reason.
    case 'f': return KRStringWithFormat(KRSTR("%0.7g"), double(kr::floatValue(self)));
    case 'd': return KRStringWithFormat(KRSTR("%0.16g"), kr::doubleValue(self));
    case 'q': case 'Q': KRLog(KRSTR("Can't create stringValue for type %s (yet)"), type); break;
    default: break;
  }
  raise_bad_type(self, cmd);
}
id Number_description(KRNumber *self, SEL) { return kr::stringValue(self); }

// ---- inline counts

using RefsField = kr_refcount::RefsField<KRRefCountingNumber, 65535>;
// The wrapper is built around the object itself with 65535, the largest value of 16 bits, as its
// limit. Retain, release and retainCount must all use this same wrapper, or they would disagree
// about where the count is kept.
id Counting_retain(KRRefCountingNumber *self, SEL) { return kr_refcount::inline_retain(self, RefsField{*self}); }
void Counting_release(KRRefCountingNumber *self, SEL) { kr_refcount::inline_release(self, RefsField{*self}); }
unsigned Counting_retainCount(KRRefCountingNumber *self, SEL) {
  return kr_refcount::inline_retain_count(self, RefsField{*self});
}

// ---- the ten classes

template <class N> Class class_of();

template <class N, class T> id own_init(N *self, T v) {
  // The value is written after the inherited -init has run and into the object that -init
  // answered, which is also what gets returned; self is not used again.
  objc_super s = {self, KR_CLASS(KRRefCountingNumber)};
  auto *n = static_cast<N *>(static_cast<void *>(objc_msgSendSuper<id>(&s, kr::init.selector())));
  n->value = v;
  return n;
}

// Produces one concrete class: its initializer, type code, raw copy and single accessor, all other
// methods being inherited. CODE, T and ACCESSOR must agree, because fetch picks the accessor from
// CODE. A buffer given to getValue: needs room for sizeof(T) bytes. The expansion closes the
// unnamed namespace before KR_DEFINE_CLASS and reopens it afterwards, so it can be used only
// directly inside that namespace. The class_of specialization lets the templates below find the
// class from the C++ type.
#define KR_NUMBER_CLASS(CLS, T, CODE, INIT, ACCESSOR)                                       \
  id CLS##_init(CLS *self, SEL, T v) { return own_init(self, v); }                          \
  const char *CLS##_objCType(CLS *, SEL) { return CODE; }                                   \
  void CLS##_getValue(CLS *self, SEL, void *buffer) { memcpy(buffer, &self->value, sizeof(T)); } \
  T CLS##_value(CLS *self, SEL) { return self->value; }                                     \
  template <> Class class_of<CLS>() { return KR_CLASS(CLS); }                               \
  }                                                                                         \
  KR_DEFINE_CLASS(CLS, KRRefCountingNumber, KR_METHOD(INIT, CLS##_init),                    \
                  KR_METHOD("objCType", CLS##_objCType), KR_METHOD("getValue:", CLS##_getValue), \
                  KR_METHOD(ACCESSOR, CLS##_value));                                        \
  namespace {

// There is no class for long or unsigned long: the creators and placeholder initializers store
// those as int and unsigned int. A BOOL is stored as a char.
KR_NUMBER_CLASS(KRcharNumber, char, "c", "initWithchar:", "charValue")
KR_NUMBER_CLASS(KRunsignedCharNumber, unsigned char, "C", "initWithunsignedChar:", "unsignedCharValue")
KR_NUMBER_CLASS(KRshortNumber, short, "s", "initWithshort:", "shortValue")
KR_NUMBER_CLASS(KRunsignedShortNumber, unsigned short, "S", "initWithunsignedShort:", "unsignedShortValue")
KR_NUMBER_CLASS(KRintNumber, int, "i", "initWithint:", "intValue")
KR_NUMBER_CLASS(KRunsignedIntNumber, unsigned, "I", "initWithunsignedInt:", "unsignedIntValue")
KR_NUMBER_CLASS(KRlongLongNumber, long long, "q", "initWithlongLong:", "longLongValue")
KR_NUMBER_CLASS(KRunsignedLongLongNumber, unsigned long long, "Q", "initWithunsignedLongLong:", "unsignedLongLongValue")
KR_NUMBER_CLASS(KRfloatNumber, float, "f", "initWithfloat:", "floatValue")
KR_NUMBER_CLASS(KRdoubleNumber, double, "d", "initWithdouble:", "doubleValue")

// ---- creators: the class for the argument type, in the default zone

template <class N, class T> id create(T v) {
  // The object comes straight from the runtime and does not pass through +allocWithZone:, so no
  // placeholder is involved. The result is autoreleased, and a caller that keeps it must retain
  // it.
  id n = KRAllocateObject(class_of<N>(), 0, nullptr);
  return kr::autorelease(own_init(static_cast<N *>(static_cast<void *>(n)), v));
}
id Number_withChar(Class, SEL, char v) { return create<KRcharNumber>(v); }
// The result is an ordinary char number with type code "c"; nothing records that it came from a
// BOOL.
id Number_withBool(Class, SEL, BOOL v) { return create<KRcharNumber>(char(v)); }
id Number_withUnsignedChar(Class, SEL, unsigned char v) { return create<KRunsignedCharNumber>(v); }
id Number_withShort(Class, SEL, short v) { return create<KRshortNumber>(v); }
id Number_withUnsignedShort(Class, SEL, unsigned short v) { return create<KRunsignedShortNumber>(v); }
id Number_withInt(Class, SEL, int v) { return create<KRintNumber>(v); }
// The long is cut to an int, so the number reports "i" as its type and compares as an int.
id Number_withLong(Class, SEL, long v) { return create<KRintNumber>(int(v)); }
id Number_withUnsignedInt(Class, SEL, unsigned v) { return create<KRunsignedIntNumber>(v); }
id Number_withUnsignedLong(Class, SEL, unsigned long v) { return create<KRunsignedIntNumber>(unsigned(v)); }
id Number_withLongLong(Class, SEL, long long v) { return create<KRlongLongNumber>(v); }
id Number_withUnsignedLongLong(Class, SEL, unsigned long long v) { return create<KRunsignedLongLongNumber>(v); }
id Number_withFloat(Class, SEL, float v) { return create<KRfloatNumber>(v); }
id Number_withDouble(Class, SEL, double v) { return create<KRdoubleNumber>(v); }

// ---- the placeholder of each zone

struct Placeholders {
  id all = nil;  // a mutable array, entries never removed
  // With the next field this forms a one-entry cache of the last lookup, so repeated allocations
  // in one zone skip the search through the array. The two fields must change together and under
  // the lock.
  KRZone *lastZone = nullptr;
  KRTemporaryPlaceholderNumber *forLastZone = nullptr;
  // Stays nil while the process has one thread; Placeholder_becomingMultiThreaded fills it in.
  id lock = nil;
  // Set once the lock has been made or the observer registered, so that this happens on the first
  // lookup and not on later ones.
  bool initializedLock = false;
};
Placeholders placeholders;

void Placeholder_becomingMultiThreaded(Class, SEL, id) {
  // A second notification must not replace the lock, since a thread could be holding the first
  // one.
  if (!placeholders.lock) placeholders.lock = kr::new_(KR_CLASS(KRLock));
}
KR_MESSAGE(void, _becomingMultiThreaded_, id);

// Answers the single placeholder of a zone, making it on first request. The caller gets a shared
// object and no reference of its own.
KRTemporaryPlaceholderNumber *placeholder_for(KRZone *zone) {
  if (!placeholders.initializedLock) {
    _KRPHSInitGlobalRetainLock();
    placeholders.initializedLock = true;
  }
  // The lock is read once into a local so that the unlock below goes to the same object. If the
  // global changed from nil to a lock in between, reading it again would unlock something that was
  // not locked here.
  id lock = placeholders.lock;
  kr::lock(lock);
  // Null is replaced before the lookup, so that null and the default zone share one placeholder.
  if (!zone) zone = KRDefaultMallocZone();
  // The second test covers the first call, when nothing has been cached yet.
  if (zone != placeholders.lastZone || !placeholders.forLastZone) {
    if (!placeholders.all) placeholders.all = kr::new_(KR_CLASS(KRMutableArray));
    KRTemporaryPlaceholderNumber *found = nullptr;
    for (unsigned i = 0, n = kr::count(placeholders.all); i < n && !found; i++) {
      auto *p = static_cast<KRTemporaryPlaceholderNumber *>(static_cast<void *>(kr::objectAtIndex_(placeholders.all, i)));
      if (p->zoneForNumber == zone) found = p;
    }
    if (!found) {
      found = static_cast<KRTemporaryPlaceholderNumber *>(
          static_cast<void *>(KRAllocateObject(KR_CLASS(KRTemporaryPlaceholderNumber), 0, nullptr)));
      found->zoneForNumber = zone;
      kr::addObject_(placeholders.all, found);
      // The array keeps its own reference, so the one from creation is dropped and the array
      // becomes the owner.
      kr::release(found);
    }
    placeholders.lastZone = zone;
    placeholders.forLastZone = found;
  }
  // The answer is copied before unlocking, because another thread may then point the cache at a
  // different zone.
  KRTemporaryPlaceholderNumber *result = placeholders.forLastZone;
  kr::unlock(lock);
  return result;
}

id Number_allocWithZone(Class self, SEL, void *zone) {
  // Subclasses, including the ten concrete classes, get real storage; only KRNumber itself is
  // answered with a placeholder. Code that allocates a KRNumber must therefore keep the object the
  // initializer returns and not the one from +alloc.
  if (self != KR_CLASS(KRNumber)) return KRAllocateObject(self, 0, static_cast<KRZone *>(zone));
  return placeholder_for(static_cast<KRZone *>(zone));
}

// A number made with the zone's own malloc: no zero fill, no allocation
// record, no -init.
template <class N, class T> id make_in_zone(KRTemporaryPlaceholderNumber *self, T v) {
  // The placeholder contributes nothing but its zone and is left unchanged, so it can serve the
  // next allocation.
  KRZone *z = self->zoneForNumber;
  auto *n = static_cast<N *>(z->malloc(z, sizeof(N)));
  if (!n) KRRaise(KRInvalidArgumentException, KRSTR("*** can't allocate %u bytes"), unsigned(sizeof(N)));
  // The memory arrives with undefined contents, so each field has to be set by hand. Zero is the
  // starting count of a new number, and the caller owns the result.
  n->isa = class_of<N>();
  n->refs = 0;
  n->value = v;
  return n;
}
using Placeholder = KRTemporaryPlaceholderNumber;
id Placeholder_initWithChar(Placeholder *self, SEL, char v) { return make_in_zone<KRcharNumber>(self, v); }
id Placeholder_initWithBool(Placeholder *self, SEL, BOOL v) { return make_in_zone<KRcharNumber>(self, char(v)); }
id Placeholder_initWithUnsignedChar(Placeholder *self, SEL, unsigned char v) {
  return make_in_zone<KRunsignedCharNumber>(self, v);
}
id Placeholder_initWithShort(Placeholder *self, SEL, short v) { return make_in_zone<KRshortNumber>(self, v); }
id Placeholder_initWithUnsignedShort(Placeholder *self, SEL, unsigned short v) {
  return make_in_zone<KRunsignedShortNumber>(self, v);
}
id Placeholder_initWithInt(Placeholder *self, SEL, int v) { return make_in_zone<KRintNumber>(self, v); }
// Cut to an int in the same way as by numberWithLong:, so both routes give the same class and type
// code.
id Placeholder_initWithLong(Placeholder *self, SEL, long v) { return make_in_zone<KRintNumber>(self, int(v)); }
id Placeholder_initWithUnsignedInt(Placeholder *self, SEL, unsigned v) { return make_in_zone<KRunsignedIntNumber>(self, v); }
id Placeholder_initWithUnsignedLong(Placeholder *self, SEL, unsigned long v) {
  return make_in_zone<KRunsignedIntNumber>(self, unsigned(v));
}
id Placeholder_initWithLongLong(Placeholder *self, SEL, long long v) { return make_in_zone<KRlongLongNumber>(self, v); }
id Placeholder_initWithUnsignedLongLong(Placeholder *self, SEL, unsigned long long v) {
  return make_in_zone<KRunsignedLongLongNumber>(self, v);
}
id Placeholder_initWithFloat(Placeholder *self, SEL, float v) { return make_in_zone<KRfloatNumber>(self, v); }
id Placeholder_initWithDouble(Placeholder *self, SEL, double v) { return make_in_zone<KRdoubleNumber>(self, v); }
// Deliberately does not call super: placeholders are shared and remain listed in the table, so
// their memory must outlive a release sent by a caller.
void Placeholder_dealloc(Placeholder *, SEL) {}

}  // namespace

extern "C" void _KRPHSInitGlobalRetainLock(void) {
  Class cls = KR_CLASS(KRTemporaryPlaceholderNumber);
  // If threads already exist, the notification will not come again, so the class method is called
  // directly; otherwise it is registered to run at the change.
  if (_KRIsMultiThreaded()) _becomingMultiThreaded_(cls, id(nil));
  else _KRObserveBecomingMultiThreaded(cls, _becomingMultiThreaded_.selector());
}

// The value accessors registered here are the converting ones. A concrete class replaces exactly
// one of them, and a subclass that brings its own storage must supply objCType and the accessor
// belonging to that type.
KR_DEFINE_CLASS(KRNumber, KRValue,
    KR_CLASS_METHOD("allocWithZone:", Number_allocWithZone),
    KR_CLASS_METHOD("numberWithChar:", Number_withChar),
    KR_CLASS_METHOD("numberWithUnsignedChar:", Number_withUnsignedChar),
    KR_CLASS_METHOD("numberWithBool:", Number_withBool),
    KR_CLASS_METHOD("numberWithShort:", Number_withShort),
    KR_CLASS_METHOD("numberWithUnsignedShort:", Number_withUnsignedShort),
    KR_CLASS_METHOD("numberWithInt:", Number_withInt),
    KR_CLASS_METHOD("numberWithUnsignedInt:", Number_withUnsignedInt),
    KR_CLASS_METHOD("numberWithLong:", Number_withLong),
    KR_CLASS_METHOD("numberWithUnsignedLong:", Number_withUnsignedLong),
    KR_CLASS_METHOD("numberWithLongLong:", Number_withLongLong),
    KR_CLASS_METHOD("numberWithUnsignedLongLong:", Number_withUnsignedLongLong),
    KR_CLASS_METHOD("numberWithFloat:", Number_withFloat),
    KR_CLASS_METHOD("numberWithDouble:", Number_withDouble),
    KR_METHOD("boolValue", Number_boolValue),
    KR_METHOD("charValue", Number_charValue),
    KR_METHOD("unsignedCharValue", Number_unsignedCharValue),
    KR_METHOD("shortValue", Number_shortValue),
    KR_METHOD("unsignedShortValue", Number_unsignedShortValue),
    KR_METHOD("intValue", Number_intValue),
    KR_METHOD("unsignedIntValue", Number_unsignedIntValue),
    KR_METHOD("longValue", Number_longValue),
    KR_METHOD("unsignedLongValue", Number_unsignedLongValue),
    KR_METHOD("longLongValue", Number_longLongValue),
    KR_METHOD("unsignedLongLongValue", Number_unsignedLongLongValue),
    KR_METHOD("floatValue", Number_floatValue),
    KR_METHOD("doubleValue", Number_doubleValue),
    KR_METHOD("compare:", Number_compare),
    KR_METHOD("isEqual:", Number_isEqual),
    KR_METHOD("stringValue", Number_stringValue),
    KR_METHOD("description", Number_description));

// Sits between KRNumber and the ten classes to give them the inline count. The placeholder derives
// from KRNumber directly and does not use it.
KR_DEFINE_CLASS(KRRefCountingNumber, KRNumber,
    KR_METHOD("retain", Counting_retain),
    KR_METHOD("release", Counting_release),
    KR_METHOD("retainCount", Counting_retainCount));

// Its initializers do not initialise the receiver: each answers a different, newly made object.
KR_DEFINE_CLASS(KRTemporaryPlaceholderNumber, KRNumber,
    KR_CLASS_METHOD("_becomingMultiThreaded:", Placeholder_becomingMultiThreaded),
    KR_METHOD("initWithChar:", Placeholder_initWithChar),
    KR_METHOD("initWithUnsignedChar:", Placeholder_initWithUnsignedChar),
    KR_METHOD("initWithBool:", Placeholder_initWithBool),
    KR_METHOD("initWithShort:", Placeholder_initWithShort),
    KR_METHOD("initWithUnsignedShort:", Placeholder_initWithUnsignedShort),
    KR_METHOD("initWithInt:", Placeholder_initWithInt),
    KR_METHOD("initWithUnsignedInt:", Placeholder_initWithUnsignedInt),
    KR_METHOD("initWithLong:", Placeholder_initWithLong),
    KR_METHOD("initWithUnsignedLong:", Placeholder_initWithUnsignedLong),
    KR_METHOD("initWithLongLong:", Placeholder_initWithLongLong),
    KR_METHOD("initWithUnsignedLongLong:", Placeholder_initWithUnsignedLongLong),
    KR_METHOD("initWithFloat:", Placeholder_initWithFloat),
    KR_METHOD("initWithDouble:", Placeholder_initWithDouble),
    KR_METHOD("dealloc", Placeholder_dealloc));
