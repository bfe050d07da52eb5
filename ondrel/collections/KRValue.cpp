// General values: the abstract class, KRConcreteValue with its bytes in
// the same block as the object and its type interned once per process.
#include "ondrel/collections/KRValue.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "ondrel/data/KRRuntimeUtilities.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "platform/kx/KXHashTable.h"

namespace {

// ---- interned type records: a size code, then the type string

KXHashTable *objCTypesTable;
// Guards objCTypesTable, both its creation and its lookups. As a function-local static the mutex
// is built on first call, so it is usable even by code that runs during static initialisation.
std::mutex &types_lock() {
  static std::mutex m;
  return m;
}

// The parser is handed the address of this function's own copy of the pointer, so the caller's
// pointer stays put even if the copy moves.
unsigned size_of_type(const char *type) {
  unsigned size = 0;
  _KRSizeAndAlign(&type, &size, nullptr);
  return size;
}

// Code 1 to 126 is the size plus 1; 127 means "recompute from the type".
unsigned record_size(const unsigned char *record) {
  // A stored 5 gives size 4 and a stored 1 gives size 0, with no parsing.
  return record[0] < 127 ? record[0] - 1u : size_of_type(reinterpret_cast<const char *>(record + 1));
}

// Looks up or adds the one record for a type string. The table's keys point at the text, one byte
// into each record, so a hit steps back one byte to reach the size code. Values keep bare pointers
// to records, so a record must never be freed or moved.
const unsigned char *interned_record(const char *type) {
  std::lock_guard<std::mutex> guard(types_lock());
  if (!objCTypesTable) objCTypesTable = KXCreateHashTable(KXStrPrototype, 10, nullptr);
  if (auto *found = static_cast<const unsigned char *>(KXHashGet(objCTypesTable, type))) return found - 1;
  unsigned size = size_of_type(type);
  size_t n = strlen(type);
  // Two extra bytes: the size code in front and the terminating zero behind.
  auto *record = static_cast<unsigned char *>(malloc(n + 2));
  if (!record) abort();
  // Size 125 is stored as 126, the largest direct code; size 126 would need 127, so it and larger
  // sizes get the marker.
  record[0] = size + 1 <= 126 ? (unsigned char)(size + 1) : 127;
  memcpy(record + 1, type, n + 1);
  // The key is the record's own copy of the text, because the caller's string may not outlive this
  // call.
  KXHashInsert(objCTypesTable, record + 1);
  return record;
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
unsigned rounded4(unsigned n) { return (n + 3) & ~3u; }

// ---- KRValue

id Value_allocWithZone(Class self, SEL cmd, void *zone) {
  if (self == KR_CLASS(KRValue)) {
    KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRValue));
    return nil;
  }
  return KRAllocateObject(self, 0, static_cast<KRZone *>(zone));
}
// The receiver is ignored: the result is a KRConcreteValue even when a subclass is asked.
id Value_valueWithObjCType(Class, SEL, const void *value, const char *type) {
  return kr::autorelease(kr::newWithValue_withObjCType_zone_(KR_CLASS(KRConcreteValue), value, type, nullptr));
}
id Value_valueWithPointer(Class self, SEL, const void *pointer) {
  // Passes the address of the local variable, so the bytes stored are the pointer itself and not
  // what it points to.
  return kr::value_withObjCType_(self, &pointer, "^v");
}
id Value_valueWithNonretainedObject(Class self, SEL, id object) {
  // Stored as a plain pointer, so the object is not retained and must be kept alive elsewhere.
  return kr::value_withObjCType_(self, &object, "^v");
}

void Value_getValue(KRValue *self, SEL cmd, void *) { KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRValue)); }
const char *Value_objCType(KRValue *self, SEL cmd) {
  KRRequestConcreteImplementation(self, cmd, KR_CLASS(KRValue));
  return nullptr;
}

// The first word of the value. The value is fetched whole, so a value
// wider than a word cannot write past the word.
void *first_word(id self) {
  // The 4 spare zero bytes keep the read below in bounds for a zero-sized type, and a one-byte
  // value reads as that byte followed by zeros.
  std::vector<char> buffer(rounded4(size_of_type(kr::objCType(self))) + 4, 0);
  kr::getValue_(self, buffer.data());
  void *word;
  memcpy(&word, buffer.data(), 4);
  return word;
}
void *Value_pointerValue(KRValue *self, SEL) { return first_word(self); }
id Value_nonretainedObjectValue(KRValue *self, SEL) { return static_cast<id>(first_word(self)); }

// A null type string matches nothing, not even another null.
bool same_type(id a, id b) {
  const char *ta = kr::objCType(a), *tb = kr::objCType(b);
  return ta && tb && strcmp(ta, tb) == 0;
}

// Raw bytes, padding included; no identity shortcut.
BOOL Value_isEqual(KRValue *self, SEL, id other) {
  if (!kr::isKindOfClass_(other, KR_CLASS(KRValue)) || !same_type(self, other)) return NO;
  unsigned size = size_of_type(kr::objCType(self));
  std::vector<char> mine(rounded4(size)), theirs(rounded4(size));
  kr::getValue_(self, mine.data());
  kr::getValue_(other, theirs.data());
  // The size test comes first because an empty vector may hand memcmp a null pointer.
  return size == 0 || memcmp(mine.data(), theirs.data(), size) == 0 ? YES : NO;
}
// Equal values must hash alike, and a constant ensures that for every subclass that inherits it.
// The price is that values used as keys all collide, leaving isEqual: to tell them apart.
unsigned Value_hash(KRValue *, SEL) { return 0; }
// A copy is the same object with one more reference, which the caller must release. This relies on
// values staying unchanged after creation.
id Value_copyWithZone(KRValue *self, SEL, void *) { return kr::retain(self); }
id Value_copy(KRValue *self, SEL) { return kr::copyWithZone_(self, nullptr); }
id Value_description(KRValue *self, SEL) {
  return KRStringWithFormat(KRSTR("KRValue %x (%s)"), unsigned(uintptr_t(self)), kr::objCType(self));
}
Class Value_classForCoder(KRValue *, SEL) { return KR_CLASS(KRValueDecoder); }
id Value_initWithCoder(KRValue *, SEL, id) {
  KRRaise(KRInternalInconsistencyException, KRSTR("KRValue initWithCoder called!"));
}

// ---- KRConcreteValue

char *value_bytes(KRConcreteValue *self) { return reinterpret_cast<char *>(self + 1); }

// The record comes first because its size decides how many extra bytes to allocate behind the
// object. The caller owns the result.
id Concrete_newWithValue(Class self, SEL, const void *value, const char *type, KRZone *zone) {
  const unsigned char *record = interned_record(type ? type : "");
  unsigned size = record_size(record);
  auto *v = static_cast<KRConcreteValue *>(static_cast<void *>(kr::init(KRAllocateObject(self, size, zone))));
  v->objCSizeAndType = record;
  // With size 0 the value pointer is never read, so it may be null.
  if (size) memcpy(value_bytes(v), value, size);
  return v;
}
// The buffer must hold the type's full size, as no length is passed.
void Concrete_getValue(KRConcreteValue *self, SEL, void *buffer) {
  memmove(buffer, value_bytes(self), record_size(self->objCSizeAndType));
}
// Points into the interned record, so the string stays valid after this value is released.
const char *Concrete_objCType(KRConcreteValue *self, SEL) {
  return reinterpret_cast<const char *>(self->objCSizeAndType + 1);
}
// Exposes the object's own storage, not a copy, so the pointer is good only while the object
// lives.
void *Concrete_value(KRConcreteValue *self, SEL) { return value_bytes(self); }

BOOL Concrete_isEqual(KRConcreteValue *self, SEL, id other) {
  if (!kr::isKindOfClass_(other, KR_CLASS(KRValue)) || !same_type(self, other)) return NO;
  unsigned size = record_size(self->objCSizeAndType);
  if (size == 0) return YES;
  // Comparing isa first spares a message in the usual case. Either test shows that the other value
  // answers _value, so its bytes can be compared in place.
  if (other->isa == self->isa || kr::isKindOfClass_(other, KR_CLASS(KRConcreteValue)))
    return memcmp(value_bytes(self), kr::_value(other), size) == 0 ? YES : NO;
  // Another kind of KRValue may store its bytes differently, so they are fetched through
  // getValue:.
  std::vector<char> theirs(rounded4(size));
  kr::getValue_(other, theirs.data());
  return memcmp(value_bytes(self), theirs.data(), size) == 0 ? YES : NO;
}

}  // namespace

// A subclass must supply getValue: and objCType; the inherited accessors, comparison and
// description are built on those two.
KR_DEFINE_CLASS(KRValue, KRObject,
    KR_CLASS_METHOD("allocWithZone:", Value_allocWithZone),
    KR_CLASS_METHOD("value:withObjCType:", Value_valueWithObjCType),
    KR_CLASS_METHOD("valueWithPointer:", Value_valueWithPointer),
    KR_CLASS_METHOD("valueWithNonretainedObject:", Value_valueWithNonretainedObject),
    KR_METHOD("getValue:", Value_getValue),
    KR_METHOD("objCType", Value_objCType),
    KR_METHOD("pointerValue", Value_pointerValue),
    KR_METHOD("nonretainedObjectValue", Value_nonretainedObjectValue),
    KR_METHOD("isEqual:", Value_isEqual),
    KR_METHOD("hash", Value_hash),
    KR_METHOD("copyWithZone:", Value_copyWithZone),
    KR_METHOD("copy", Value_copy),
    KR_METHOD("description", Value_description),
    KR_METHOD("classForCoder", Value_classForCoder),
    KR_METHOD("initWithCoder:", Value_initWithCoder));

// hash is inherited, so a concrete value and any other KRValue equal to it still hash alike.
KR_DEFINE_CLASS(KRConcreteValue, KRValue,
    KR_CLASS_METHOD("newWithValue:withObjCType:zone:", Concrete_newWithValue),
    KR_METHOD("getValue:", Concrete_getValue),
    KR_METHOD("objCType", Concrete_objCType),
    KR_METHOD("_value", Concrete_value),
    KR_METHOD("isEqual:", Concrete_isEqual));

// Archives name this class for every value and number; decoding them
// belongs to the typed-stream archiver.
KR_DEFINE_CLASS(KRValueDecoder, KRObject);
