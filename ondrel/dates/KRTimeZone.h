// Time zones: a zone is a named set of details, a detail one offset from
// Greenwich with its abbreviation. Zones read from compiled zone files know
// when their details take over from one another.
//
//   id berlin = kr::timeZoneWithName_(KR_CLASS(KRTimeZone), KRSTR("Europe/Berlin"));
//   id detail = kr::timeZoneDetailForDate_(berlin, kr::date(KR_CLASS(KRDate)));
//   int offset = kr::timeZoneSecondsFromGMT(detail);
#pragma once
#include <stdint.h>

#include "ondrel/dates/KRDate.h"

struct KRTimeZone : KRObject {};
struct KRTimeZoneDetail : KRTimeZone {};
// A fixed offset; `refs` is the retain count minus one.
struct KRConcreteTimeZone : KRTimeZoneDetail {
  unsigned refs;
  id timeZoneName;
  int timeZoneSecondsFromGMT;
  id abbreviation;
};
struct KRTransitions;
// One local-time type of a zone file; the types of one file share a table.
struct KRTimeZoneFileDetail : KRConcreteTimeZone {
  KRTransitions *transitions;
  id fileName;
  BOOL isDst;
};
struct KRLocalTimeZone : KRTimeZoneDetail {};
struct KRTimeZoneFile : KRTimeZone {
  id fileName;
  id timeZoneDetailArray;
};

// The transitions of one zone file, shared by its details (not retained).
struct KRTransitionEntry {
  int32_t time;  // seconds since 1 January 1970 UTC
  id detail;
};
struct KRTransitions {
  unsigned count;
  unsigned refs;  // details pointing at the table
  id standardDetail;
  KRTransitionEntry entries[];
};

KR_DECLARE_CLASS(KRTimeZone);
KR_DECLARE_CLASS(KRTimeZoneDetail);
KR_DECLARE_CLASS(KRConcreteTimeZone);
KR_DECLARE_CLASS(KRTimeZoneFileDetail);
KR_DECLARE_CLASS(KRLocalTimeZone);
KR_DECLARE_CLASS(KRTimeZoneFile);

namespace kr {
KR_MESSAGE(id, defaultTimeZone);
KR_MESSAGE(void, setDefaultTimeZone_, id);
KR_MESSAGE(id, localTimeZone);
KR_MESSAGE(id, timeZoneWithName_, id);
KR_MESSAGE(id, timeZoneWithAbbreviation_, id);
KR_MESSAGE(id, timeZoneForKey_, id);
KR_MESSAGE(id, timeZoneForSecondsFromGMT_, int);
KR_MESSAGE(id, abbreviationDictionary);
KR_MESSAGE(id, timeZoneArray);
KR_MESSAGE(id, timeZoneForFile_, id);
KR_MESSAGE(id, timeZoneName);
KR_MESSAGE(int, timeZoneSecondsFromGMT);
KR_MESSAGE(id, timeZoneAbbreviation);
KR_MESSAGE(BOOL, isDaylightSavingTimeZone);
KR_MESSAGE(id, timeZoneDetailForDate_, id);
KR_MESSAGE(id, timeZoneDetailArray);
KR_MESSAGE(id, transitionRepresentation);
KR_MESSAGE(id, initWithName_abbreviation_secondsFromGMT_, id, id, int);
KR_MESSAGE(id, initWithName_abbreviation_secondsFromGMT_transitions_isDst_, id, id, int, KRTransitions *, BOOL);
}  // namespace kr
