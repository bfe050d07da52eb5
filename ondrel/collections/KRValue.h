// Values and numbers. KRValue wraps one C value of any encoded type in an
// immutable object; KRNumber, its subclass for scalar numbers, converts to
// every numeric type, orders numbers of different types and prints them.
//
//   id n = kr::numberWithInt_(KR_CLASS(KRNumber), 5);
//   double d = kr::doubleValue(n);                       // 5.0
//   KRRange r = {2, 3};
//   id v = kr::value_withObjCType_(KR_CLASS(KRValue), &r, "{_KRRange=II}");
#pragma once
#include <stdint.h>

#include "ondrel/runtime/KRObject.h"
#include "ondrel/strings/KRString.h"

struct KRValue : KRObject {};
// The value's bytes follow the fields in the same block. The record is
// one process-wide interned block: a size code, then the type string.
struct KRConcreteValue : KRValue {
  const unsigned char *objCSizeAndType;
};
struct KRNumber : KRValue {};
// `refs` counts references beyond the first, up to 65535 inline.
struct KRRefCountingNumber : KRNumber {
  uint16_t refs;
};
struct KRcharNumber : KRRefCountingNumber { signed char value; };
struct KRunsignedCharNumber : KRRefCountingNumber { unsigned char value; };
struct KRshortNumber : KRRefCountingNumber { short value; };
struct KRunsignedShortNumber : KRRefCountingNumber { unsigned short value; };
struct KRintNumber : KRRefCountingNumber { int value; };
struct KRunsignedIntNumber : KRRefCountingNumber { unsigned value; };
struct KRlongLongNumber : KRRefCountingNumber { long long value; };
struct KRunsignedLongLongNumber : KRRefCountingNumber { unsigned long long value; };
struct KRfloatNumber : KRRefCountingNumber { float value; };
struct KRdoubleNumber : KRRefCountingNumber { double value; };
// Stands for a number until an initialiser makes one in its zone.
struct KRTemporaryPlaceholderNumber : KRNumber {
  KRZone *zoneForNumber;
};
struct KRValueDecoder : KRObject {};

KR_DECLARE_CLASS(KRValue);
KR_DECLARE_CLASS(KRConcreteValue);
KR_DECLARE_CLASS(KRNumber);
KR_DECLARE_CLASS(KRRefCountingNumber);
KR_DECLARE_CLASS(KRcharNumber);
KR_DECLARE_CLASS(KRunsignedCharNumber);
KR_DECLARE_CLASS(KRshortNumber);
KR_DECLARE_CLASS(KRunsignedShortNumber);
KR_DECLARE_CLASS(KRintNumber);
KR_DECLARE_CLASS(KRunsignedIntNumber);
KR_DECLARE_CLASS(KRlongLongNumber);
KR_DECLARE_CLASS(KRunsignedLongLongNumber);
KR_DECLARE_CLASS(KRfloatNumber);
KR_DECLARE_CLASS(KRdoubleNumber);
KR_DECLARE_CLASS(KRTemporaryPlaceholderNumber);
KR_DECLARE_CLASS(KRValueDecoder);

extern "C" {
// Sets up the placeholder lock: at once when the process is already
// multi-threaded, otherwise when it becomes so.
void _KRPHSInitGlobalRetainLock(void);
}

namespace kr {
// Values.
KR_MESSAGE(id, value_withObjCType_, const void *, const char *);
KR_MESSAGE(id, valueWithPointer_, const void *);
KR_MESSAGE(id, valueWithNonretainedObject_, id);
KR_MESSAGE(id, newWithValue_withObjCType_zone_, const void *, const char *, KRZone *);
KR_MESSAGE(void, getValue_, void *);
KR_MESSAGE(const char *, objCType);
KR_MESSAGE(void *, pointerValue);
KR_MESSAGE(id, nonretainedObjectValue);
KR_MESSAGE(void *, _value);
KR_MESSAGE(Class, classForCoder);
// Creating numbers (class operations, autoreleased).
KR_MESSAGE(id, numberWithChar_, char);
KR_MESSAGE(id, numberWithUnsignedChar_, unsigned char);
KR_MESSAGE(id, numberWithBool_, BOOL);
KR_MESSAGE(id, numberWithShort_, short);
KR_MESSAGE(id, numberWithUnsignedShort_, unsigned short);
KR_MESSAGE(id, numberWithInt_, int);
KR_MESSAGE(id, numberWithUnsignedInt_, unsigned);
KR_MESSAGE(id, numberWithLong_, long);
KR_MESSAGE(id, numberWithUnsignedLong_, unsigned long);
KR_MESSAGE(id, numberWithLongLong_, long long);
KR_MESSAGE(id, numberWithUnsignedLongLong_, unsigned long long);
KR_MESSAGE(id, numberWithFloat_, float);
KR_MESSAGE(id, numberWithDouble_, double);
// Initialisers of +alloc'ed numbers (through the zone's placeholder).
KR_MESSAGE(id, initWithChar_, char);
KR_MESSAGE(id, initWithUnsignedChar_, unsigned char);
KR_MESSAGE(id, initWithBool_, BOOL);
KR_MESSAGE(id, initWithShort_, short);
KR_MESSAGE(id, initWithUnsignedShort_, unsigned short);
KR_MESSAGE(id, initWithInt_, int);
KR_MESSAGE(id, initWithUnsignedInt_, unsigned);
KR_MESSAGE(id, initWithLong_, long);
KR_MESSAGE(id, initWithUnsignedLong_, unsigned long);
KR_MESSAGE(id, initWithLongLong_, long long);
KR_MESSAGE(id, initWithUnsignedLongLong_, unsigned long long);
KR_MESSAGE(id, initWithFloat_, float);
KR_MESSAGE(id, initWithDouble_, double);
// Each number class's own initialiser.
KR_MESSAGE(id, initWithchar_, char);
KR_MESSAGE(id, initWithunsignedChar_, unsigned char);
KR_MESSAGE(id, initWithshort_, short);
KR_MESSAGE(id, initWithunsignedShort_, unsigned short);
KR_MESSAGE(id, initWithint_, int);
KR_MESSAGE(id, initWithunsignedInt_, unsigned);
KR_MESSAGE(id, initWithlongLong_, long long);
KR_MESSAGE(id, initWithunsignedLongLong_, unsigned long long);
KR_MESSAGE(id, initWithfloat_, float);
KR_MESSAGE(id, initWithdouble_, double);
// Conversions (intValue and floatValue are the strings' messages too).
KR_MESSAGE(BOOL, boolValue);
KR_MESSAGE(char, charValue);
KR_MESSAGE(unsigned char, unsignedCharValue);
KR_MESSAGE(short, shortValue);
KR_MESSAGE(unsigned short, unsignedShortValue);
KR_MESSAGE(unsigned, unsignedIntValue);
KR_MESSAGE(long, longValue);
KR_MESSAGE(unsigned long, unsignedLongValue);
KR_MESSAGE(long long, longLongValue);
KR_MESSAGE(unsigned long long, unsignedLongLongValue);
KR_MESSAGE(double, doubleValue);
KR_MESSAGE(id, stringValue);
}  // namespace kr
