/*
 * Gives TKey the method bodies that let a test choose a key's hash and equality, and records
 * retain, release, dealloc and copy in one log shared by the whole process. The retain, release
 * and dealloc bodies write their entry and then send the message on to the superclass, so logging
 * leaves the counting alone. New keys, copies included, come from ttables::key, which sets all
 * three fields.
 */
#include "KRTableTestSupport.h"

namespace {

void note(const char *what, TKey *k) { ttables::log().push_back(std::string(what) + " " + std::to_string(k->tag)); }

unsigned Key_hash(TKey *self, SEL) { return self->hashValue; }
BOOL Key_isEqual(TKey *self, SEL, id other) {
  return other && kr::isKindOfClass_(other, KR_CLASS(TKey)) && static_cast<TKey *>(other)->value == self->value;
}
id Key_description(TKey *self, SEL) { return KRStringWithFormat(KRSTR("k%d"), self->value); }
id Key_retain(TKey *self, SEL cmd) {
  note("retain", self);
  objc_super s = {self, KR_CLASS(TKey)};
  return objc_msgSendSuper<id>(&s, cmd);
}
void Key_release(TKey *self, SEL cmd) {
  // Logged before the super call, which may free self and leave no tag to read.
  note("release", self);
  objc_super s = {self, KR_CLASS(TKey)};
  objc_msgSendSuper<void>(&s, cmd);
}
void Key_dealloc(TKey *self, SEL cmd) {
  note("dealloc", self);
  objc_super s = {self, KR_CLASS(TKey)};
  objc_msgSendSuper<void>(&s, cmd);
}
id Key_copyWithZone(TKey *self, SEL, void *) {
  note("copy", self);
  // The copy keeps value and hash, so it equals the original; its tag tells them apart in the log:
  // 7 becomes 1007.
  return ttables::key(self->value, self->tag + 1000, self->hashValue);
}

id Key_copy(TKey *self, SEL) { return kr::copyWithZone_(self, nullptr); }

}  // namespace

KR_DEFINE_CLASS(TKey, KRObject,
    KR_METHOD("hash", Key_hash),
    KR_METHOD("isEqual:", Key_isEqual),
    KR_METHOD("description", Key_description),
    KR_METHOD("retain", Key_retain),
    KR_METHOD("release", Key_release),
    KR_METHOD("dealloc", Key_dealloc),
    KR_METHOD("copyWithZone:", Key_copyWithZone),
    KR_METHOD("copy", Key_copy));

namespace ttables {
std::vector<std::string> &log() {
  static std::vector<std::string> l;
  return l;
}
id key(int value, int tag, unsigned hash) {
  auto *k = static_cast<TKey *>(kr::new_(KR_CLASS(TKey)));
  k->value = value;
  k->tag = tag;
  k->hashValue = hash;
  return k;
}
}  // namespace ttables
