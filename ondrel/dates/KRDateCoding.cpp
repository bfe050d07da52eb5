// Dates and zones in archives: a date writes its interval, a calendar date
// also its zone detail and format, a zone its name, a detail its name,
// abbreviation and offset; the local zone writes nothing. Zones and
// details come back as the shared objects of their name.
#include "ondrel/archiving/KRArchiver.h"
#include "ondrel/collections/KRArray.h"
#include "ondrel/dates/KRCalendarDate.h"
#include "ondrel/dates/KRTimeZone.h"
#include "ondrel/runtime/KRMessages.h"

namespace {

void Date_encodeWithCoder(KRDate *self, SEL, id coder) {
  KRTimeInterval t = kr::timeIntervalSinceReferenceDate(self);
  kr::encodeValueOfObjCType_at_(coder, "d", &t);
}
id Date_initWithCoder(KRDate *self, SEL, id coder) {
  KRTimeInterval t = 0;
  kr::decodeValueOfObjCType_at_(coder, "d", &t);
  return kr::initWithTimeIntervalSinceReferenceDate_(self, t);
}

void Calendar_encodeWithCoder(KRCalendarDate *self, SEL, id coder) {
  kr::encodeValueOfObjCType_at_(coder, "d", &self->_timeIntervalSinceReferenceDate);
  kr::encodeValueOfObjCType_at_(coder, "@", &self->_timeZone);
  kr::encodeValueOfObjCType_at_(coder, "@", &self->_formatString);
}
// The decoded objects belong to the date.
id Calendar_initWithCoder(KRCalendarDate *self, SEL, id coder) {
  kr::decodeValueOfObjCType_at_(coder, "d", &self->_timeIntervalSinceReferenceDate);
  kr::decodeValueOfObjCType_at_(coder, "@", &self->_timeZone);
  kr::decodeValueOfObjCType_at_(coder, "@", &self->_formatString);
  return self;
}

void Zone_encodeWithCoder(KRTimeZone *self, SEL, id coder) {
  id name = kr::timeZoneName(self);
  kr::encodeValueOfObjCType_at_(coder, "@", &name);
}
id Zone_initWithCoder(KRTimeZone *self, SEL, id coder) {
  id name = nil;
  kr::decodeValueOfObjCType_at_(coder, "@", &name);
  KRDeallocateObject(self);
  id zone = kr::retain(kr::timeZoneWithName_(KR_CLASS(KRTimeZone), name));
  kr::release(name);
  return zone;
}

void Detail_encodeWithCoder(KRTimeZoneDetail *self, SEL, id coder) {
  id name = kr::timeZoneName(self), abbreviation = kr::timeZoneAbbreviation(self);
  int offset = kr::timeZoneSecondsFromGMT(self);
  kr::encodeValueOfObjCType_at_(coder, "@", &name);
  kr::encodeValueOfObjCType_at_(coder, "@", &abbreviation);
  kr::encodeValueOfObjCType_at_(coder, "i", &offset);
}
// The detail of the named zone with the offset read; the abbreviation read
// takes no part in the choice. Without one, the fixed-offset zone.
id Detail_initWithCoder(KRTimeZoneDetail *self, SEL, id coder) {
  id name = nil, abbreviation = nil;
  int offset = 0;
  kr::decodeValueOfObjCType_at_(coder, "@", &name);
  kr::decodeValueOfObjCType_at_(coder, "@", &abbreviation);
  kr::decodeValueOfObjCType_at_(coder, "i", &offset);
  KRDeallocateObject(self);
  id chosen = nil;
  if (id zone = name ? kr::timeZoneWithName_(KR_CLASS(KRTimeZone), name) : nil) {
    id details = kr::timeZoneDetailArray(zone);
    for (unsigned i = kr::count(details); i-- > 0 && !chosen;) {
      id d = kr::objectAtIndex_(details, i);
      if (kr::isEqual_(kr::timeZoneName(d), name) && kr::timeZoneSecondsFromGMT(d) == offset) chosen = d;
    }
  }
  if (!chosen) chosen = kr::timeZoneForSecondsFromGMT_(KR_CLASS(KRTimeZone), offset);
  kr::release(name);
  kr::release(abbreviation);
  return kr::retain(chosen);
}

void Local_encodeWithCoder(KRLocalTimeZone *, SEL, id) {}
id Local_initWithCoder(KRLocalTimeZone *, SEL, id) { return kr::localTimeZone(KR_CLASS(KRLocalTimeZone)); }

}  // namespace

KR_DEFINE_CATEGORY(KRDate, KRDateCoding,
    KR_METHOD("encodeWithCoder:", Date_encodeWithCoder),
    KR_METHOD("initWithCoder:", Date_initWithCoder));
KR_DEFINE_CATEGORY(KRCalendarDate, KRCalendarDateCoding,
    KR_METHOD("encodeWithCoder:", Calendar_encodeWithCoder),
    KR_METHOD("initWithCoder:", Calendar_initWithCoder));
KR_DEFINE_CATEGORY(KRTimeZone, KRTimeZoneCoding,
    KR_METHOD("encodeWithCoder:", Zone_encodeWithCoder),
    KR_METHOD("initWithCoder:", Zone_initWithCoder));
KR_DEFINE_CATEGORY(KRTimeZoneDetail, KRTimeZoneDetailCoding,
    KR_METHOD("encodeWithCoder:", Detail_encodeWithCoder),
    KR_METHOD("initWithCoder:", Detail_initWithCoder));
KR_DEFINE_CATEGORY(KRLocalTimeZone, KRLocalTimeZoneCoding,
    KR_METHOD("encodeWithCoder:", Local_encodeWithCoder),
    KR_METHOD("initWithCoder:", Local_initWithCoder));
