#include "ondrel/runtime/test/KRThreadTestSupport.h"

struct TDate : KRObject {
  double interval;
};
namespace {
double TDate_interval(TDate *self, SEL) { return self->interval; }
}  // namespace
KR_DEFINE_CLASS(TDate, KRObject, KR_METHOD("timeIntervalSinceReferenceDate", TDate_interval));

namespace ttest {
id date_after(double seconds) {
  auto *d = static_cast<TDate *>(kr::new_(KR_CLASS(TDate)));
  d->interval = _KRSystemWallClock() + seconds;
  return kr::autorelease(d);
}
}  // namespace ttest
