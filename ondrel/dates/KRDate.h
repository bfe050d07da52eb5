// Dates: immutable instants counted in seconds from the reference date,
// 1 January 2001 00:00:00 UTC. KRDate is the abstract class of a cluster;
// allocating it gives a KRConcreteDate. KROffsetDate keeps a constant
// distance from the present moment (the two distant dates are such).
//
//   id d = kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate), 0.0);
//   double later = kr::timeIntervalSinceDate_(kr::date(KR_CLASS(KRDate)), d);
#pragma once
#include "ondrel/runtime/KRObject.h"
#include "ondrel/strings/KRString.h"

typedef double KRTimeInterval;

// Seconds from the system clock's epoch (1970) to the reference date.
inline constexpr long KRReferenceDateSince1970 = 978307200;

struct KRDate : KRObject {};
// Seconds since the internal reference instant (the whole second at which
// the class was first used).
struct KRConcreteDate : KRDate {
  double _timeSinceInternalReference;
};
// `constant` seconds after the present moment; `refCount` is the retain
// count minus one.
struct KROffsetDate : KRDate {
  double constant;
  unsigned refCount;
};

KR_DECLARE_CLASS(KRDate);
KR_DECLARE_CLASS(KRConcreteDate);
KR_DECLARE_CLASS(KROffsetDate);

namespace kr {
KR_MESSAGE(id, date);
KR_MESSAGE(id, dateWithTimeIntervalSinceNow_, KRTimeInterval);
KR_MESSAGE(id, dateWithTimeIntervalSinceReferenceDate_, KRTimeInterval);
KR_MESSAGE(id, distantFuture);
KR_MESSAGE(id, distantPast);
KR_MESSAGE(id, internalReferenceDate);
KR_MESSAGE(KRTimeInterval, timeIntervalSinceReferenceDate);
KR_MESSAGE(id, initWithTimeIntervalSinceReferenceDate_, KRTimeInterval);
KR_MESSAGE(id, initWithTimeInterval_sinceDate_, KRTimeInterval, id);
KR_MESSAGE(id, initWithTimeIntervalSinceNow_, KRTimeInterval);
KR_MESSAGE(id, initWithTimeInterval_, KRTimeInterval);
KR_MESSAGE(id, initWithReferenceDatePlusTimeInterval_, KRTimeInterval);
KR_MESSAGE(KRTimeInterval, timeIntervalSinceDate_, id);
KR_MESSAGE(KRTimeInterval, timeIntervalSinceNow);
KR_MESSAGE(id, addTimeInterval_, KRTimeInterval);
KR_MESSAGE(id, earlierDate_, id);
KR_MESSAGE(id, laterDate_, id);
}  // namespace kr
