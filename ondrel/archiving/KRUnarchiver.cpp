// The unarchiver: reads an archive front to back from its own copy of the
// bytes. Every length, count and label read from the archive is checked
// before it is used, and no read goes past the bytes.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ondrel/archiving/KRArchiver.h"
#include "ondrel/archiving/KRArchiverTypes.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/collections/KRSet.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRZone.h"
#include "platform/kx/KXHashTable.h"
#include "platform/kx/KXTypedItems.h"

namespace {

// What a pointer label was made for; a label is honoured only for its kind.
enum class Kind : unsigned char { Reserved, Object, Class, CString };

// One labelled item. The kind stays Reserved while the item behind the label is being read, so a
// label used too early matches no kind and is refused. The pointer is not retained.
struct PointerEntry {
  const void *pointer;
  Kind kind;
  bool decoding = false;  // an object whose -initWithCoder: has not returned
};

}  // namespace

// Strings and pointers are numbered separately, each in order of first appearance, and entries are
// not removed, so an index stays good for the whole archive. The string buffers are allocated one
// by one, so their addresses hold when the vector grows.
struct _KRUnarchiverTables {
  KXItemReader reader;
  std::vector<PointerEntry> pointers;                    // by label + 110
  std::vector<std::unique_ptr<char[]>> strings;          // by label + 110, owned
  std::unordered_map<const char *, int> classVersions;   // interned name -> version
  unsigned depth = 0;                                    // nesting of objects and classes
};

using kr_archiver::layout_of;
using kr_archiver::round_up;

namespace {

// Deeper graphs than this are refused rather than risking the stack.
constexpr unsigned kMaximumNesting = 2000;

// Archived class name to the name used in its place, shared by every unarchiver in the process.
// Keys are compared by address, so both storing and looking up must go through KXUniqueString.
std::unordered_map<const char *, const char *> &decoding_map() {
  static auto *map = new std::unordered_map<const char *, const char *>;
  return *map;
}

KXItemReader &reader(KRUnarchiver *u) { return u->tables->reader; }

// Text beyond 255 characters is cut off. It is handed on as an argument to %s, so a percent sign
// in it is printed and not read as a format.
[[noreturn]] void inconsistency(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char text[256];
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  KRRaise(KRArchiverArchiveInconsistency, KRSTR("%s"), text);
}

// Called by the item reader when a read cannot be met. Both branches raise, so the reader does not
// carry on with missing bytes.
void raise_read_failure(KXItemReader *r, KXItemFailure failure, unsigned) {
  if (failure == KX_ITEM_AT_END)
    KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** End of archive encountered prematurely at %d"), int(r->cursor));
  KRRaise(KRRangeException, KRSTR("*** -[KRData getBytes:range:] outside range: %d (length=%d)"), int(r->cursor),
          int(r->length));
}

struct NestingGuard {
  explicit NestingGuard(KRUnarchiver *u) : u_(u) {
    // A level of 2000 is accepted and 2001 is refused. The count is taken back by hand before
    // raising, because the destructor does not run for an object whose constructor did not finish.
    if (++u_->tables->depth > kMaximumNesting) {
      u_->tables->depth--;
      inconsistency("*** archive nested more than %u levels deep", kMaximumNesting);
    }
  }
  ~NestingGuard() { u_->tables->depth--; }
  KRUnarchiver *u_;
};

// A length read from the archive, checked against the bytes that remain.
unsigned checked_length(KRUnarchiver *u, int n) {
  // Checked before the caller allocates: an archive with 50 bytes left that claims a string of a
  // million bytes is refused without asking for the memory.
  if (n < 0 || unsigned(n) > reader(u).remaining())
    inconsistency("*** length %d exceeds the %u bytes left in the archive", n, reader(u).remaining());
  return unsigned(n);
}

// A plain C string after its first byte; null for 0x85. Owned by the caller.
std::unique_ptr<char[]> plain_c_string_after(KRUnarchiver *u, unsigned char first) {
  KXItemReader &r = reader(u);
  if (first == KX_TS_NULL) return nullptr;
  unsigned n = checked_length(u, r.integer_after(first));
  std::unique_ptr<char[]> s(new char[n + 1]);
  r.raw(s.get(), n);
  // The terminator is not stored in the archive. The length check also keeps n + 1 within what the
  // remaining bytes justify.
  s[n] = 0;
  return s;
}

// A shared string; the unarchiver keeps it.
const char *shared_string(KRUnarchiver *u) {
  // Three forms are possible: null, a new string that takes the next label, or the label of an
  // earlier string. The returned pointer belongs to the tables and lasts as long as the
  // unarchiver.
  KXItemReader &r = reader(u);
  unsigned char first = r.byte();
  if (first == KX_TS_NULL) return nullptr;
  auto &strings = u->tables->strings;
  if (first == KX_TS_NEW) {
    strings.push_back(plain_c_string_after(u, r.byte()));
    if (!strings.back()) inconsistency("*** Incorrect archive");
    return strings.back().get();
  }
  // Widened to 64 bits so that the subtraction cannot overflow for an extreme label. Labels start
  // at -110, so -110 is entry 0 and -108 is entry 2.
  long long index = (long long)(r.integer_after(first)) - KXTypedStreamFirstLabel;
  if (index < 0 || size_t(index) >= strings.size()) inconsistency("*** Incorrect archive");
  return strings[size_t(index)].get();
}

// A shared pointer: null, a label met before (its entry), or new (a label
// reserved for the caller to fill).
struct SharedPointer {
  enum { Null, Known, New } state;
  size_t index;
};

// A new label is reserved before its contents are read, so items nested inside get later labels.
// The result is an index and not a pointer to the entry, because reading those nested items can
// grow the vector and move its entries.
SharedPointer shared_pointer(KRUnarchiver *u) {
  KXItemReader &r = reader(u);
  unsigned char first = r.byte();
  auto &pointers = u->tables->pointers;
  if (first == KX_TS_NULL) return {SharedPointer::Null, 0};
  if (first == KX_TS_NEW) {
    pointers.push_back({nullptr, Kind::Reserved});
    return {SharedPointer::New, pointers.size() - 1};
  }
  long long index = (long long)(r.integer_after(first)) - KXTypedStreamFirstLabel;
  if (index < 0 || size_t(index) >= pointers.size()) inconsistency("*** Incorrect archive");
  return {SharedPointer::Known, size_t(index)};
}

[[noreturn]] void class_error(const char *name, const char *why) {
  KRRaise(KRArchiverClassError, KRSTR("*** class error for '%s': %s"), name, why);
}

// Ancestors whose name begins with a percent sign are stepped over, so read_class compares against
// the nearest one without it.
Class archived_superclass(Class cls) {
  Class super = cls->super_class;
  while (super && super->name[0] == '%') super = super->super_class;
  return super;
}

// A new class is read as its name, its version and then its superclass in the same form. The
// recursion ends at a null, which follows a root class, or at the label of a class already met.
// Each level counts towards the nesting limit.
Class read_class(KRUnarchiver *u) {
  NestingGuard nesting(u);
  SharedPointer p = shared_pointer(u);
  auto &pointers = u->tables->pointers;
  if (p.state == SharedPointer::Null) return Nil;
  if (p.state == SharedPointer::Known) {
    if (pointers[p.index].kind != Kind::Class) class_error("NULL", "label of something that is not a class");
    return static_cast<Class>(const_cast<void *>(pointers[p.index].pointer));
  }
  const char *archived = shared_string(u);
  if (!archived) class_error("NULL", "found null class");
  // Interned because the class maps compare names by address.
  const char *name = KXUniqueString(archived);
  int version = reader(u).integer_item();
  auto &map = decoding_map();
  auto mapped = map.find(name);
  bool substituted = mapped != map.end();
  // From here on the replacement's name is used, so its version is recorded under that name and
  // not under the one in the archive.
  if (substituted) name = mapped->second;
  Class cls = objc_getClass(name);
  if (!cls) class_error(name, "class not loaded");
  // The answer is not used. A first message is what makes the Objective-C runtime run a class's
  // +initialize.
  kr::self(reinterpret_cast<id>(cls));
  u->tables->classVersions[name] = version;
  pointers[p.index] = {cls, Kind::Class};
  // Read even for a substituted class, because its bytes have to be consumed. Only the comparison
  // is skipped then, as a replacement may have a different superclass.
  Class super = read_class(u);
  if (!substituted && super != archived_superclass(cls)) class_error(name, "wrong super class");
  return cls;
}

// The library's own archivable classes read their contents before the
// object exists (or stand another object in its place), so a reference to
// one of them from inside its own contents cannot be honoured.
bool decodes_contents_first(id object) {
  // Subclasses count too. The object asked may be allocated but not yet initialized, so the test
  // relies on its class alone.
  static const Class classes[] = {KR_CLASS(KRArray), KR_CLASS(KRDictionary), KR_CLASS(KRSet), KR_CLASS(KRData),
                                  KR_CLASS(KRString), KR_CLASS(KRValueDecoder), KR_CLASS(KRValue),
                                  KR_CLASS(KRException)};
  for (Class cls : classes)
    if (kr::isKindOfClass_(object, cls)) return true;
  return false;
}

// Reads one object and returns it with a reference that the caller owns, also when it is a label
// of an object met before. A new object is read as its class, its contents through initWithCoder:,
// and an end marker.
id read_object(KRUnarchiver *u) {
  NestingGuard nesting(u);
  SharedPointer p = shared_pointer(u);
  auto &pointers = u->tables->pointers;
  if (p.state == SharedPointer::Null) return nil;
  if (p.state == SharedPointer::Known) {
    if (pointers[p.index].kind != Kind::Object) inconsistency("*** Incorrect archive: label %d is not an object",
                                                              int(p.index) + KXTypedStreamFirstLabel);
    id known = static_cast<id>(const_cast<void *>(pointers[p.index].pointer));
    // Other classes may be referred to while they are still being decoded, which is how cycles
    // work: a child that points back at its parent gets the parent before the parent's
    // initWithCoder: has returned.
    if (pointers[p.index].decoding && decodes_contents_first(known))
      inconsistency("*** Incorrect archive: object %d refers to itself before it is decoded",
                    int(p.index) + KXTypedStreamFirstLabel);
    return kr::retain(known);
  }
  Class cls = read_class(u);
  // Streams of version 3 carry an extra integer between the class and the contents. It is dropped,
  // but must be read to stay in step.
  if (u->streamerVersion == 3) reader(u).integer_item();
  if (!cls) class_error("NULL", "found null class");
  // Only classes that can make an instance and read it from a coder.
  static SEL allocSel = sel_registerName("allocWithZone:"), initSel = sel_registerName("initWithCoder:");
  // The class name comes from the archive and may be any loaded class, so the methods are looked
  // up before either message is sent.
  if (!class_getClassMethod(cls, allocSel) || !class_getInstanceMethod(cls, initSel))
    class_error(cls->name, "class cannot be decoded");
  id object = kr::allocWithZone_(reinterpret_cast<id>(cls), u->objectZone);
  // Entered before the contents are read, so that labels inside them can find the object.
  pointers[p.index] = {object, Kind::Object, true};
  object = kr::initWithCoder_(object, u);
  // initWithCoder: may return a different object, and awakeAfterUsingCoder: may replace it once
  // more. The entry follows both times, so that later labels lead to the final object.
  pointers[p.index] = {object, Kind::Object, false};
  object = kr::awakeAfterUsingCoder_(object, u);
  pointers[p.index].pointer = object;
  // A mismatch here usually means that an initWithCoder: read more or fewer values than were
  // written for its class.
  if (reader(u).byte() != KX_TS_END_OBJECT)
    KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** KRUnarchiver: inconsistency between written data and read:"));
  return object;
}

// A fresh copy of a C string for the caller, in the object zone.
char *copy_for_caller(KRUnarchiver *u, const char *s) {
  // Each reference to a shared string gets its own copy, so the caller can change or free it
  // without touching the one in the tables.
  size_t n = strlen(s);
  char *copy = static_cast<char *>(KRZoneMalloc(u->objectZone, unsigned(n + 1)));
  memcpy(copy, s, n + 1);
  return copy;
}

// Two tables are involved: the pointer has a label of its own, and the text behind it is a shared
// string with a label among the strings. Reusing either one works independently of the other.
char *read_c_string_pointer(KRUnarchiver *u) {
  SharedPointer p = shared_pointer(u);
  auto &pointers = u->tables->pointers;
  if (p.state == SharedPointer::Null) return nullptr;
  if (p.state == SharedPointer::Known) {
    if (pointers[p.index].kind != Kind::CString)
      inconsistency("*** Incorrect archive: label %d is not a C string", int(p.index) + KXTypedStreamFirstLabel);
  } else {
    const char *s = shared_string(u);
    if (!s) inconsistency("*** Incorrect archive");
    pointers[p.index] = {s, Kind::CString};
  }
  return copy_for_caller(u, static_cast<const char *>(pointers[p.index].pointer));
}

const char *read_value(KRUnarchiver *u, const char *type, char *at);

const char *read_fields(KRUnarchiver *u, const char *type, char *at) {
  // Fields land at the offsets their layout gives them, and the result points past the structure's
  // type.
  return kr_archiver::for_each_field(type, [&](const char *field, unsigned offset) { read_value(u, field, at + offset); });
}

const char *read_array(KRUnarchiver *u, const char *type, char *at) {
  const char *p = type + 1;
  // For the type [12i] the count is 12 and the element is i with a size of 4, so element 5 is
  // stored at byte 20. Layout parsing stops at the closing bracket, and the last line steps over
  // it.
  unsigned count = 0;
  while (*p >= '0' && *p <= '9') count = count * 10 + unsigned(*p++ - '0');
  const char *after;
  kr_archiver::TypeLayout element = layout_of(p, &after);
  for (unsigned i = 0; i < count; i++) read_value(u, p, at + i * element.size);
  return after + 1;
}

// Reads one value of the given type into memory that the caller has sized and aligned for it, and
// returns the rest of the type string, so that a list of types can be walked value by value.
const char *read_value(KRUnarchiver *u, const char *type, char *at) {
  const char *end;
  kr_archiver::TypeLayout layout = layout_of(type, &end);
  KXItemReader &r = reader(u);
  switch (*type) {
    case 'c': case 'C': *at = char(r.byte()); break;
    case 's': case 'S': *reinterpret_cast<short *>(at) = r.short_item(); break;
    // The long types are also stored as four bytes, whatever the size of long on the platform.
    case 'i': case 'I': case 'l': case 'L': *reinterpret_cast<int *>(at) = r.integer_item(); break;
    case 'f': *reinterpret_cast<float *>(at) = r.float_item(); break;
    case 'd': *reinterpret_cast<double *>(at) = r.double_item(); break;
    // The reference read_object returns passes to whoever owns the memory, so a caller that
    // decodes an @ value has to release it. decodeObject differs in that it autoreleases.
    case '@': *reinterpret_cast<id *>(at) = read_object(u); break;
    case '#': *reinterpret_cast<Class *>(at) = read_class(u); break;
    case '*': *reinterpret_cast<char **>(at) = read_c_string_pointer(u); break;
    // Interned, unlike the * case, so the string is shared and must not be freed by the caller.
    case '%': {
      const char *s = shared_string(u);
      *reinterpret_cast<const char **>(at) = s ? KXUniqueString(s) : nullptr;
      break;
    }
    case ':': {
      const char *s = shared_string(u);
      *reinterpret_cast<SEL *>(at) = s ? sel_registerName(s) : nullptr;
      break;
    }
    case '[': return read_array(u, type, at);
    case '{': return read_fields(u, type, at);
    // The type does not say which member of a union is in use, so its bytes are copied as they
    // stand, without swapping.
    case '(':
      for (unsigned i = 0; i < layout.size; i++) at[i] = char(r.byte());
      break;
  }
  return end;
}

// Each group of values is preceded by the type string it was written with, which must match the
// one asked for exactly: asking for i where s was written raises. Comparing addresses first is
// only a shortcut, and a null string counts as a mismatch.
void check_expected(KRUnarchiver *u, const char *expected) {
  const char *found = shared_string(u);
  if (found == expected || (found && strcmp(found, expected) == 0)) return;
  KRRaise(KRArchiverArchiveInconsistency, KRSTR("*** file inconsistency: read '%s', expecting '%s'"),
          found ? found : "(null)", expected);
}

// ------------------------------------------------------------ the header

bool read_header(KRUnarchiver *u) {
  // The header is a version byte, a signature preceded by its length, and a system version. Bytes
  // that do not fit this form give false and no exception, so the initializer can answer nil.
  KXItemReader &r = reader(u);
  if (r.remaining() < 1) return false;
  unsigned char version = r.byte();
  if (version != 3 && version != 4) return false;
  u->streamerVersion = static_cast<signed char>(version);
  unsigned n = sizeof KXTypedStreamSignature - 1;
  // The extra one is the length byte itself. The remaining bytes are counted first because a read
  // past the end would raise.
  if (r.remaining() < n + 1 || r.byte() != n) return false;
  char signature[sizeof KXTypedStreamSignature];
  r.raw(signature, n);
  signature[n] = 0;
  // The signature also tells the byte order: its swapped spelling means that the items after it
  // need swapping. This has to be settled before the system version, the first integer that
  // depends on it.
  if (strcmp(signature, KXTypedStreamSwappedSignature) == 0) r.swap = true;
  else if (strcmp(signature, KXTypedStreamSignature) != 0) return false;
  static_cast<_KRArchiverData *>(u->data)->swap = r.swap ? YES : NO;
  // Set only after the read succeeds. The empty handler swallows the failure of an archive cut off
  // inside the system version, which then counts as an unreadable header.
  bool complete = false;
  KR_DURING
    u->systemVersion = unsigned(r.integer_item());
    complete = true;
  KR_HANDLER
  KR_ENDHANDLER
  return complete;
}

// ------------------------------------------------------------- methods

id Unarchiver_initForReading(KRUnarchiver *self, SEL, id data) {
  // The new instance is released before raising, because the caller never receives it and could
  // not release it.
  if (!data) {
    kr::release(self);
    KRRaise(KRInvalidArgumentException, KRSTR("*** -initForReadingWithData: nil argument"));
  }
  // The bytes are copied so that changes to a mutable data object cannot move or alter them while
  // the archive is being read.
  _KRArchiverData *copy = static_cast<_KRArchiverData *>(kr::alloc(reinterpret_cast<id>(KR_CLASS(_KRArchiverData))));
  copy->length = kr::length(data);
  // At least one byte is requested, because malloc may return null for a size of zero.
  copy->bytes = malloc(copy->length ? copy->length : 1);
  if (copy->length) memcpy(copy->bytes, kr::bytes(data), copy->length);
  self->data = copy;
  self->tables = new _KRUnarchiverTables;
  KXItemReader &r = reader(self);
  r.bytes = static_cast<const unsigned char *>(copy->bytes);
  r.length = copy->length;
  // Must be in place before read_header, whose reads can already fail.
  r.fail = raise_read_failure;
  self->objectZone = KRDefaultMallocZone();
  if (!read_header(self)) {
    // The release runs dealloc, which frees the copied bytes and the tables set up above.
    kr::release(self);
    return nil;
  }
  return self;
}

void Unarchiver_decodeValue(KRUnarchiver *self, SEL, const char *type, void *at) {
  kr_archiver::check_single_type(type);
  check_expected(self, type);
  read_value(self, type, static_cast<char *>(at));
}

void Unarchiver_decodeValues(KRUnarchiver *self, SEL, const char *types, ...) {
  // A first walk over all the types, before any byte is consumed. The second walk takes one
  // pointer argument for each type: i@ expects the address of an int and then that of an object.
  for (const char *p = types; *p;) layout_of(p, &p);
  check_expected(self, types);
  va_list ap;
  va_start(ap, types);
  for (const char *p = types; *p;) p = read_value(self, p, va_arg(ap, char *));
  va_end(ap);
}

void Unarchiver_decodeArray(KRUnarchiver *self, SEL, const char *type, unsigned count, void *at) {
  std::string element = type;
  // A type of several characters is wrapped so that it is read as one structure: ii becomes {ii}.
  // Single letters and types that already start with a brace stay as they are.
  if (element.size() > 1 && element[0] != '{') element = "{" + element + "}";
  if (element != "c") kr_archiver::check_single_type(element.c_str());
  char array_type[32];
  snprintf(array_type, sizeof array_type, "[%d", int(count));
  // Built from the caller's own type, not the wrapped one: three elements of i must have been
  // written as [3i].
  check_expected(self, (array_type + std::string(type) + "]").c_str());
  char *p = static_cast<char *>(at);
  // Plain characters are read as one block instead of value by value.
  if (element == "c") return reader(self).raw(p, count);
  const char *end;
  unsigned stride = layout_of(element.c_str(), &end).size;
  for (unsigned i = 0; i < count; i++) read_value(self, element.c_str(), p + i * stride);
}

id Unarchiver_decodeObject(KRUnarchiver *self, SEL) {
  // Streams of version 4 have the type string @ before the object; version 3 has none, so checking
  // there would consume part of the object.
  if (self->streamerVersion == 4) check_expected(self, "@");
  return kr::autorelease(read_object(self));
}

id Unarchiver_decodeDataObject(KRUnarchiver *self, SEL) {
  int length = 0;
  kr::decodeValueOfObjCType_at_(self, "i", &length);
  // The array's type string and bytes follow: at least its length in bytes.
  checked_length(self, length);
  // Allocated only after the length has been checked against the bytes that are left.
  id data = kr::dataWithLength_(reinterpret_cast<id>(KR_CLASS(KRMutableData)), unsigned(length));
  kr::decodeArrayOfObjCType_count_at_(self, "c", unsigned(length), kr::mutableBytes(data));
  return data;
}

BOOL Unarchiver_isAtEnd(KRUnarchiver *self, SEL) { return reader(self).remaining() == 0; }
unsigned Unarchiver_systemVersion(KRUnarchiver *self, SEL) { return self->systemVersion; }

// Knows only the classes read so far, superclasses included. A class replaced through
// decodeClassName:asClassName: is listed under its replacement's name.
unsigned Unarchiver_versionForClassName(KRUnarchiver *self, SEL, id name) {
  auto &versions = self->tables->classVersions;
  auto found = versions.find(KXUniqueString(kr::cString(name)));
  if (found == versions.end()) KRRaise(KRInvalidArgumentException, KRSTR("Class %@ not in archive"), name);
  return unsigned(found->second);
}

void *Unarchiver_objectZone(KRUnarchiver *self, SEL) { return self->objectZone; }
// Affects objects and C strings read from now on. A null zone stands for the default one.
void Unarchiver_setObjectZone(KRUnarchiver *self, SEL, void *zone) {
  self->objectZone = zone ? static_cast<KRZone *>(zone) : KRDefaultMallocZone();
}

void Unarchiver_dealloc(KRUnarchiver *self, SEL) {
  kr::release(self->data);
  // Frees the shared strings too, so no pointer from shared_string may outlive the unarchiver. The
  // objects in the pointer table are not released, as the table never owned them.
  delete self->tables;
  objc_super s = {self, KR_CLASS(KRUnarchiver)};
  kr::dealloc.super(&s);
}

void log_discarded() { KRLog(KRSTR("*** +[KRUnarchiver unarchiveObjectWithData:]: extra data discarded")); }

// The object comes back autoreleased, so it outlives the unarchiver released here. If decoding
// raises, the unarchiver is released first and the same exception is raised again. An unreadable
// header gives nil, and bytes left over after the object are only logged.
id Unarchiver_unarchiveData(Class self, SEL, id data) {
  id unarchiver = kr::initForReadingWithData_(kr::alloc(reinterpret_cast<id>(self)), data);
  if (!unarchiver) {
    log_discarded();
    return nil;
  }
  id object = nil;
  KR_DURING
    object = kr::decodeObject(unarchiver);
  KR_HANDLER
    kr::release(unarchiver);
    kr::raise(localException);
  KR_ENDHANDLER
  if (!kr::isAtEnd(unarchiver)) log_discarded();
  kr::release(unarchiver);
  return object;
}

id Unarchiver_unarchiveFile(Class self, SEL, id path) {
  id data = kr::dataWithContentsOfFile_(reinterpret_cast<id>(KR_CLASS(KRData)), path);
  // Tested here because nil data would raise in the initializer, whereas a file that yields no
  // data gives nil.
  return data ? kr::unarchiveObjectWithData_(reinterpret_cast<id>(self), data) : nil;
}

// Applies to classes read after the call, by any unarchiver in the process. A later call for the
// same archived name replaces the earlier one.
void Unarchiver_decodeClassName(Class, SEL, id archived, id use) {
  decoding_map()[KXUniqueString(kr::cString(archived))] = KXUniqueString(kr::cString(use));
}

// A name without a replacement comes back as a copy of itself, so the result is nil only for a nil
// name.
id Unarchiver_classNameDecoded(Class, SEL, id archived) {
  if (!archived) return nil;
  auto &map = decoding_map();
  auto found = map.find(KXUniqueString(kr::cString(archived)));
  if (found != map.end()) return KRStringWithCString(found->second);
  return kr::autorelease(kr::copy(archived));
}

// The private copy of the bytes.
const void *ArchiverData_bytes(_KRArchiverData *self, SEL) { return self->bytes; }
unsigned ArchiverData_length(_KRArchiverData *self, SEL) { return self->length; }
void ArchiverData_dealloc(_KRArchiverData *self, SEL) {
  free(self->bytes);
  objc_super s = {self, KR_CLASS(_KRArchiverData)};
  kr::dealloc.super(&s);
}

}  // namespace

// Checks a count from the archive before room is made for that many items. With 100 bytes left and
// items of at least 8 bytes, 12 passes and 13 raises. Dividing avoids the overflow that
// multiplying the count could cause, and a minimum of 0 is treated as 1. For other coders only a
// negative count is refused.
void _KRCheckDecodedCount(id coder, int count, unsigned minimumItemSize) {
  bool fits = count >= 0;
  if (fits && kr::isKindOfClass_(coder, KR_CLASS(KRUnarchiver))) {
    unsigned left = reader(static_cast<KRUnarchiver *>(coder)).remaining();
    fits = unsigned(count) <= left / (minimumItemSize ? minimumItemSize : 1);
  }
  if (!fits) inconsistency("*** count %d does not fit in the rest of the archive", count);
}

KR_DEFINE_CLASS(KRUnarchiver, KRCoder,
    KR_METHOD("initForReadingWithData:", Unarchiver_initForReading),
    KR_METHOD("decodeValueOfObjCType:at:", Unarchiver_decodeValue),
    KR_METHOD("decodeValuesOfObjCTypes:", Unarchiver_decodeValues),
    KR_METHOD("decodeArrayOfObjCType:count:at:", Unarchiver_decodeArray),
    KR_METHOD("decodeObject", Unarchiver_decodeObject),
    KR_METHOD("decodeDataObject", Unarchiver_decodeDataObject),
    KR_METHOD("isAtEnd", Unarchiver_isAtEnd),
    KR_METHOD("systemVersion", Unarchiver_systemVersion),
    KR_METHOD("versionForClassName:", Unarchiver_versionForClassName),
    KR_METHOD("objectZone", Unarchiver_objectZone),
    KR_METHOD("setObjectZone:", Unarchiver_setObjectZone),
    KR_METHOD("dealloc", Unarchiver_dealloc),
    KR_CLASS_METHOD("unarchiveObjectWithData:", Unarchiver_unarchiveData),
    KR_CLASS_METHOD("unarchiveObjectWithFile:", Unarchiver_unarchiveFile),
    KR_CLASS_METHOD("decodeClassName:asClassName:", Unarchiver_decodeClassName),
    KR_CLASS_METHOD("classNameDecodedForArchiveClassName:", Unarchiver_classNameDecoded));

KR_DEFINE_CLASS(_KRArchiverData, KRData,
    KR_METHOD("bytes", ArchiverData_bytes),
    KR_METHOD("length", ArchiverData_length),
    KR_METHOD("dealloc", ArchiverData_dealloc));

// Reads an object stored in a typed stream as a length and that many bytes, which form a complete
// archive of their own. A stream that cannot supply them gives nil, but an inconsistency inside
// the inner archive raises.
id KXReadKRObject(KXTypedStream *stream) {
  int length = 0;
  if (!KXReadTypes(stream, "i", &length) || length < 0) return nil;
  // Wrapped without copying: the data object frees the buffer.
  void *bytes = malloc(size_t(length) + 1);
  if (!bytes || !KXReadArray(stream, "c", length, bytes)) {
    // The data object has not taken over the buffer yet, so it is freed here; after the next call
    // succeeds it must not be.
    free(bytes);
    return nil;
  }
  id data = kr::dataWithBytesNoCopy_length_(reinterpret_cast<id>(KR_CLASS(KRData)), bytes, unsigned(length));
  return kr::unarchiveObjectWithData_(reinterpret_cast<id>(KR_CLASS(KRUnarchiver)), data);
}
