// The archiver: items in call order after the header, shared things written
// once and referred to by label, objects with their class chains.
#include "ondrel/archiving/KRArchiver.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ondrel/archiving/KRArchiverTypes.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRMessages.h"
#include "platform/kx/KXHashTable.h"
#include "platform/kx/KXTypedItems.h"

// Strings are looked up by their contents without making a copy.
struct _KRStringHash {
  using is_transparent = void;
  // Taking a string_view, together with is_transparent and std::equal_to<>, lets find() accept a
  // view directly; otherwise each lookup would first have to build a std::string.
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// What the archiver remembers between calls. Pointers and strings are labelled by separate
// counters, so the same number can stand for a pointer in one place and a string in another,
// depending on what is expected there. The pointer keys are bare addresses and retain nothing, so
// an archived object must stay alive until the archive is complete, or another could turn up at
// its address.
struct _KRArchiverTables {
  std::unordered_map<const void *, int> pointers;  // objects, classes, C-string pointers
  std::unordered_map<std::string, int, _KRStringHash, std::equal_to<>> strings;  // by contents
  std::unordered_set<id> *ids = nullptr;           // reached unconditionally by the first pass
  int nextPointerLabel = KXTypedStreamFirstLabel;
  int nextStringLabel = KXTypedStreamFirstLabel;
  std::string pending;  // bytes not yet appended to the data
};

using kr_archiver::layout_of;
using kr_archiver::round_up;

namespace {

// Interned true name -> interned name to write.
std::unordered_map<const char *, const char *> &encoding_map() {
  // Allocated once and not destroyed, so it remains usable while other static objects are torn
  // down at exit. Keys are compared by address, so a name must go through KXUniqueString before it
  // is stored or looked up.
  static auto *map = new std::unordered_map<const char *, const char *>;
  return *map;
}

// Items are gathered and appended to the data in blocks.
constexpr size_t kAppendBlock = 4096;

void flush(KRArchiver *a) {
  std::string &p = a->tables->pending;
  // Without a data object, as during the first pass of -encodeRootObject:, pending bytes are kept
  // and not lost.
  if (p.empty() || !a->mdata) return;
  kr::appendBytes_length_(a->mdata, p.data(), unsigned(p.size()));
  p.clear();
}

void put_bytes(KRArchiver *a, const void *bytes, size_t n) {
  std::string &p = a->tables->pending;
  p.append(static_cast<const char *>(bytes), n);
  // Keeps the buffer from growing much beyond a block during a long call. The public methods flush
  // whatever is left when they finish.
  if (p.size() >= kAppendBlock) flush(a);
}
void put(KRArchiver *a, const KXItemBytes &item) { put_bytes(a, item.b, item.n); }
void put_tag(KRArchiver *a, unsigned char tag) { put_bytes(a, &tag, 1); }
void put_integer(KRArchiver *a, int v) {
  KXItemBytes item;
  KXEncodeInteger(v, item);
  put(a, item);
}

void put_plain_c_string(KRArchiver *a, const char *s) {
  // Null and empty differ in the archive: null is a tag, while "" is the length 0 followed by no
  // bytes. The terminator is not written for any string.
  if (!s) return put_tag(a, KX_TS_NULL);
  size_t n = strlen(s);
  put_integer(a, int(n));
  put_bytes(a, s, n);
}

void put_shared_string(KRArchiver *a, const char *s) {
  if (!s) return put_tag(a, KX_TS_NULL);
  auto &strings = a->tables->strings;
  auto found = strings.find(std::string_view(s));
  if (found != strings.end()) return put_integer(a, found->second);
  put_tag(a, KX_TS_NEW);
  put_plain_c_string(a, s);
  // The label is counted after the text is written, which is safe because nothing else can be
  // labelled in between. The first "abc" is written as the new tag, the length 3 and its bytes,
  // and every later one as its label.
  strings.emplace(s, a->tables->nextStringLabel++);
}

// 0x85 for null, the label of a pointer met before, or 0x84 and a new label:
// answers whether the caller must write the contents.
bool put_shared_pointer(KRArchiver *a, const void *p) {
  if (!p) {
    put_tag(a, KX_TS_NULL);
    return false;
  }
  auto &pointers = a->tables->pointers;
  auto found = pointers.find(p);
  if (found != pointers.end()) {
    put_integer(a, found->second);
    return false;
  }
  put_tag(a, KX_TS_NEW);
  // The label is given before the caller writes the contents. An object that refers back to
  // itself, directly or through others, then finds its own label instead of being written again
  // without end.
  pointers.emplace(p, a->tables->nextPointerLabel++);
  return true;
}

const char *name_to_write(Class cls) {
  // The name is made unique first because the map compares addresses; an equal name stored
  // elsewhere in memory would not be found.
  const char *name = KXUniqueString(cls->name);
  auto &map = encoding_map();
  auto found = map.find(name);
  return found == map.end() ? name : found->second;
}

// Classes displaced by posing keep their place in the chain under a "%" name.
Class archived_superclass(Class cls) {
  Class super = cls->super_class;
  while (super && super->name[0] == '%') super = super->super_class;
  return super;
}

void put_class(KRArchiver *a, Class cls) {
  // Writes name and version for each class up the chain until one is already labelled or there is
  // no superclass; the label or the null tag then closes the chain. A second object of the same
  // class therefore costs a single label here.
  while (put_shared_pointer(a, cls)) {
    put_shared_string(a, name_to_write(cls));
    put_integer(a, int(cls->version));
    cls = archived_superclass(cls);
  }
}

// The first pass of -encodeRootObject: notes every object reached
// unconditionally, after replacement, and follows it once.
void note_object(KRArchiver *a, id object) {
  if (!object) return;
  id replacement = kr::replacementObjectForArchiver_(object, a);
  // The set holds replacements, not the objects passed in, and encodeConditionalObject: looks them
  // up the same way. A failed insert means the object was already followed, which also ends
  // cycles.
  if (!replacement || !a->tables->ids->insert(replacement).second) return;
  kr::encodeWithCoder_(replacement, a);
}

void put_object(KRArchiver *a, id object) {
  if (a->noteConditionals) return note_object(a, object);
  id replacement = object ? kr::replacementObjectForArchiver_(object, a) : nil;
  // A null object, or one whose replacement is nil, is finished here with the null tag, and one
  // written before with its label. Only a new one goes on to its class chain, its contents and the
  // closing tag.
  if (!put_shared_pointer(a, replacement)) return;
  put_class(a, kr::classForArchiver(replacement));
  kr::encodeWithCoder_(replacement, a);
  put_tag(a, KX_TS_END_OBJECT);
}

const char *put_value(KRArchiver *a, const char *type, const char *at);

const char *put_fields(KRArchiver *a, const char *type, const char *at) {
  // Each field is read at the offset the type layout gives it, so padding between fields is
  // skipped and not written.
  return kr_archiver::for_each_field(type, [&](const char *field, unsigned offset) { put_value(a, field, at + offset); });
}

const char *put_array(KRArchiver *a, const char *type, const char *at) {
  const char *p = type + 1;
  unsigned count = 0;
  while (*p >= '0' && *p <= '9') count = count * 10 + unsigned(*p++ - '0');
  const char *after;
  kr_archiver::TypeLayout element = layout_of(p, &after);
  for (unsigned i = 0; i < count; i++) put_value(a, p, at + i * element.size);
  return after + 1;
}

// One value of the type at `type`, taken from `at`; answers the end of the
// type. During the first pass only objects matter and nothing is written.
const char *put_value(KRArchiver *a, const char *type, const char *at) {
  const char *end;
  kr_archiver::TypeLayout layout = layout_of(type, &end);
  // Arrays and structs are still walked in this pass because they may contain objects. The end of
  // the type is returned as usual, so callers can step through their type strings the same way in
  // both passes.
  if (a->noteConditionals) {
    if (*type == '@') note_object(a, *reinterpret_cast<const id *>(at));
    else if (*type == '[') put_array(a, type, at);
    else if (*type == '{') put_fields(a, type, at);
    return end;
  }
  KXItemBytes item;
  switch (*type) {
    case 'c': case 'C': KXEncodeChar(*at, item); break;
    case 's': case 'S': KXEncodeShort(*reinterpret_cast<const short *>(at), item); break;
    case 'i': case 'I': case 'l': case 'L': KXEncodeInteger(*reinterpret_cast<const int *>(at), item); break;
    case 'f': KXEncodeFloat(*reinterpret_cast<const float *>(at), item); break;
    case 'd': KXEncodeDouble(*reinterpret_cast<const double *>(at), item); break;
    case '@': put_object(a, *reinterpret_cast<const id *>(at)); return end;
    case '#': put_class(a, *reinterpret_cast<const Class *>(at)); return end;
    case '*': {
      const char *s = *reinterpret_cast<char *const *>(at);
      // Shared on two levels, by address and then by contents. The same pointer met again is just
      // its label; a different pointer to equal text gets a new pointer label followed by the
      // label of the text.
      if (put_shared_pointer(a, s)) put_shared_string(a, s);
      return end;
    }
    case '%': put_shared_string(a, *reinterpret_cast<const char *const *>(at)); return end;
    case ':': {
      SEL sel = *reinterpret_cast<const SEL *>(at);
      // Written by name, as the value of a selector means something only inside this process.
      put_shared_string(a, sel ? sel_getName(sel) : nullptr);
      return end;
    }
    case '[': return put_array(a, type, at);
    case '{': return put_fields(a, type, at);
    case '(':
      // Nothing tells which member of a union is in use, so its bytes are written as they lie in
      // memory, and a pointer inside it is not followed.
      for (unsigned i = 0; i < layout.size; i++) put_bytes(a, at + i, 1);
      return end;
    case '!': return end;
  }
  put(a, item);
  return end;
}

void put_type_string(KRArchiver *a, const char *type) {
  if (!a->noteConditionals) put_shared_string(a, type);
}

// --------------------------------------------------------------- methods

id Archiver_initForWriting(KRArchiver *self, SEL, id data) {
  if (!data) {
    // Releasing here is why -dealloc must cope with an archiver that has no tables and no data
    // yet.
    kr::release(self);
    KRRaise(KRInvalidArgumentException, KRSTR("*** -initForWritingWithMutableData: nil argument"));
  }
  self->mdata = kr::retain(data);
  self->tables = new _KRArchiverTables;
  put_tag(self, KXTypedStreamVersion);
  // The signature is written as a plain string, so it takes no label and the first shared string
  // still gets the first one.
  put_plain_c_string(self, KXTypedStreamSignature);
  put_integer(self, KXTypedStreamSystemVersion);
  flush(self);
  return self;
}

id Archiver_archiverData(KRArchiver *self, SEL) {
  flush(self);
  // During the first pass mdata is nil and the data waits in detachedData. The caller gets the
  // archiver's own object, not a copy, and must retain it to keep it longer than the archiver.
  return self->mdata ? self->mdata : self->detachedData;
}

void Archiver_encodeValue(KRArchiver *self, SEL, const char *type, const void *at) {
  kr_archiver::check_single_type(type);
  put_type_string(self, type);
  put_value(self, type, static_cast<const char *>(at));
  flush(self);
}

void Archiver_encodeValues(KRArchiver *self, SEL, const char *types, ...) {
  // Goes through the complete type string before anything is written, so a bad type near the end
  // is met before half the values are in the archive.
  for (const char *p = types; *p;) layout_of(p, &p);  // the whole string is valid
  put_type_string(self, types);
  va_list ap;
  va_start(ap, types);
  // Each argument is a pointer to a value, one for every type in the string, and put_value()
  // answers where the next type starts. The type string itself was written once for the whole
  // group.
  for (const char *p = types; *p;) p = put_value(self, p, va_arg(ap, const char *));
  va_end(ap);
  flush(self);
}

void Archiver_encodeArray(KRArchiver *self, SEL, const char *type, unsigned count, const void *at) {
  std::string element = type;
  // Several types in a row make up one element, so they are put in braces to be laid out as a
  // struct. For "if" and a count of 3 the elements are walked as "{if}", while the type string
  // written is "[3if]" without the braces.
  if (element.size() > 1 && element[0] != '{') element = "{" + element + "}";
  if (element != "c") kr_archiver::check_single_type(element.c_str());
  char array_type[32];
  snprintf(array_type, sizeof array_type, "[%d", int(count));
  put_type_string(self, (array_type + std::string(type) + "]").c_str());
  const char *p = static_cast<const char *>(at);
  if (element == "c") {
    if (!self->noteConditionals) {
      // The characters below go straight to the data and bypass the pending buffer, so what is
      // pending must be appended first or it would land behind them.
      flush(self);
      if (count) kr::appendBytes_length_(self->mdata, p, count);  // one block
    }
  } else {
    const char *end;
    unsigned stride = layout_of(element.c_str(), &end).size;
    for (unsigned i = 0; i < count; i++) put_value(self, element.c_str(), p + i * stride);
  }
  flush(self);
}

void Archiver_encodeObject(KRArchiver *self, SEL, id object) {
  put_type_string(self, "@");
  put_object(self, object);
  flush(self);
}

void Archiver_encodeDataObject(KRArchiver *self, SEL, id data) {
  unsigned length = kr::length(data);
  // The length comes first, as a value of its own, so that a reader knows how many bytes to ask
  // for before it reaches the array.
  kr::encodeValueOfObjCType_at_(self, "i", &length);
  kr::encodeArrayOfObjCType_count_at_(self, "c", length, kr::bytes(data));
}

void Archiver_encodeRootObject(KRArchiver *self, SEL, id root) {
  // Catches a call made from inside the first pass, for example by an object's own
  // encodeWithCoder:.
  if (self->noteConditionals)
    KRRaise(KRArchiverWriteReferenceError, KRSTR("*** encodeRootObject: already done"));
  flush(self);
  self->noteConditionals = YES;
  if (!self->tables->ids) self->tables->ids = new std::unordered_set<id>;
  // With mdata set to nil, nothing can be appended during the first pass. The data is parked in
  // detachedData, where archiverData and dealloc still find it.
  self->detachedData = self->mdata;
  self->mdata = nil;
  kr::encodeObject_(self, root);
  self->mdata = self->detachedData;
  self->detachedData = nil;
  self->noteConditionals = NO;
  // The same traversal again, now writing. An object should encode the same things in both passes,
  // since the set from the first decides which conditional references are kept in the second.
  kr::encodeObject_(self, root);
}

// The object is written when the first pass reached it (as the replacement
// it is archived as), else nil in its place.
void Archiver_encodeConditionalObject(KRArchiver *self, SEL, id object) {
  // Passing over the object here is what makes the reference conditional: it does not count as
  // reaching the object.
  if (self->noteConditionals) return;
  if (!self->tables->ids)
    KRRaise(KRArchiverWriteReferenceError,
            KRSTR("*** encodeConditionalObject: -encodeRootObject: has not been previously done"));
  id replacement = object ? kr::replacementObjectForArchiver_(object, self) : nil;
  bool reached = replacement && self->tables->ids->count(replacement);
  // The original is passed on, not the replacement, because encoding asks for the replacement
  // itself. That has to give the same answer each time for the lookup above to match what is
  // written.
  kr::encodeObject_(self, reached ? object : id(nil));
}

void Archiver_dealloc(KRArchiver *self, SEL) {
  // Must come before the data is released, as pending bytes are appended to it.
  if (self->tables) flush(self);
  kr::release(self->mdata ? self->mdata : self->detachedData);
  if (self->tables) delete self->tables->ids;
  delete self->tables;
  // Names KRArchiver explicitly and not the object's own class; for an instance of a subclass the
  // latter would lead back to this method.
  objc_super s = {self, KR_CLASS(KRArchiver)};
  kr::dealloc.super(&s);
}

id Archiver_archivedData(Class self, SEL, id root) {
  id data = kr::new_(KR_CLASS(KRMutableData));
  // Allocates from the receiving class, so a subclass archives with its own kind of archiver.
  id archiver = kr::initForWritingWithMutableData_(kr::alloc(reinterpret_cast<id>(self)), data);
  kr::release(data);
  kr::encodeRootObject_(archiver, root);
  // Retained before the archiver goes, because the archiver's reference may be the last one. The
  // autorelease at the end balances it.
  data = kr::retain(kr::archiverData(archiver));
  kr::release(archiver);
  return kr::autorelease(data);
}

BOOL Archiver_archiveToFile(Class self, SEL, id root, id path) {
  id data = kr::archivedDataWithRootObject_(reinterpret_cast<id>(self), root);
  return objc_msgSend<BOOL>(data, sel_registerName("writeToFile:atomically:"), path, BOOL(YES));
}

void Archiver_encodeClassName(Class, SEL, id trueName, id nameToWrite) {
  // Both names are made unique, the key so that name_to_write() can find it by address. The map is
  // shared by every archiver in the process, and a second call for the same name replaces the
  // first.
  encoding_map()[KXUniqueString(kr::cString(trueName))] = KXUniqueString(kr::cString(nameToWrite));
}

id Archiver_classNameEncoded(Class, SEL, id trueName) {
  if (!trueName) return nil;
  auto &map = encoding_map();
  auto found = map.find(KXUniqueString(kr::cString(trueName)));
  if (found != map.end()) return KRStringWithCString(found->second);
  return kr::autorelease(kr::copy(trueName));
}

}  // namespace

KR_DEFINE_CLASS(KRArchiver, KRCoder,
    KR_METHOD("initForWritingWithMutableData:", Archiver_initForWriting),
    KR_METHOD("archiverData", Archiver_archiverData),
    KR_METHOD("encodeValueOfObjCType:at:", Archiver_encodeValue),
    KR_METHOD("encodeValuesOfObjCTypes:", Archiver_encodeValues),
    KR_METHOD("encodeArrayOfObjCType:count:at:", Archiver_encodeArray),
    KR_METHOD("encodeObject:", Archiver_encodeObject),
    KR_METHOD("encodeDataObject:", Archiver_encodeDataObject),
    KR_METHOD("encodeRootObject:", Archiver_encodeRootObject),
    KR_METHOD("encodeConditionalObject:", Archiver_encodeConditionalObject),
    KR_METHOD("dealloc", Archiver_dealloc),
    KR_CLASS_METHOD("archivedDataWithRootObject:", Archiver_archivedData),
    KR_CLASS_METHOD("archiveRootObject:toFile:", Archiver_archiveToFile),
    KR_CLASS_METHOD("encodeClassName:intoClassName:", Archiver_encodeClassName),
    KR_CLASS_METHOD("classNameEncodedForTrueClassName:", Archiver_classNameEncoded));

// ---------------------------------------------- platform typed streams

void KXWriteKRObject(KXTypedStream *stream, id object) {
  // The object becomes a complete archive of its own, with its own header and labels, and is
  // stored in the stream as a length and a block of bytes. Nothing is shared with other objects in
  // the same stream, so an object written twice is stored twice.
  id data = kr::archivedDataWithRootObject_(reinterpret_cast<id>(KR_CLASS(KRArchiver)), object);
  int length = int(kr::length(data));
  KXWriteTypes(stream, "i", &length);
  KXWriteArray(stream, "c", length, kr::bytes(data));
}
