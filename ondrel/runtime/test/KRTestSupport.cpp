/*
 * Implements the recording test class: its release and dealloc add an entry with the object's tag
 * to one process-wide list, then pass the message on to the superclass. The list keeps growing
 * until a test clears it.
 */
#include "KRTestSupport.h"

namespace {

void Tracked_release(TTracked *self, SEL _cmd) {
  ttest::log().push_back("release " + std::to_string(self->tag));
  objc_super s = {self, KR_CLASS(TTracked)};
  objc_msgSendSuper<void>(&s, _cmd);
}
void Tracked_dealloc(TTracked *self, SEL _cmd) {
  ttest::log().push_back("dealloc " + std::to_string(self->tag));
  objc_super s = {self, KR_CLASS(TTracked)};
  objc_msgSendSuper<void>(&s, _cmd);
}

}  // namespace

KR_DEFINE_CLASS(TTracked, KRObject, KR_METHOD("release", Tracked_release), KR_METHOD("dealloc", Tracked_dealloc));

namespace ttest {
std::vector<std::string> &log() {
  static std::vector<std::string> l;
  return l;
}
id tracked(int tag) {
  auto *t = static_cast<TTracked *>(kr::new_(KR_CLASS(TTracked)));
  t->tag = tag;
  return t;
}
}  // namespace ttest
