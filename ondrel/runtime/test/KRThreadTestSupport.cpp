/*
 * Makes the autoreleased dates that the thread and lock tests use.
 */
#include "ondrel/runtime/test/KRThreadTestSupport.h"

namespace ttest {
id date_after(double seconds) { return kr::dateWithTimeIntervalSinceNow_(KR_CLASS(KRDate), seconds); }
}  // namespace ttest
