// Allocation zones of the library: thin covers over the platform's zones.
#pragma once
#include "platform/kx/KXZone.h"
#include "platform/objc/objc.h"

// A plain alias, so zones made here and zones made by the platform are interchangeable.
typedef KXZone KRZone;

extern "C" {
KRZone *KRDefaultMallocZone(void);
KRZone *KRCreateZone(unsigned startSize, unsigned granularity, BOOL canFree);
// Blocks still live pass to the parent zone and have to be freed through it afterwards.
void KRRecycleZone(KRZone *zone);
void KRSetZoneName(KRZone *zone, id name);
id KRZoneName(KRZone *zone);
void *KRZoneMalloc(KRZone *zone, unsigned size);
void *KRZoneCalloc(KRZone *zone, unsigned count, unsigned size);
void *KRZoneRealloc(KRZone *zone, void *block, unsigned size);
void KRZoneFree(KRZone *zone, void *block);
KRZone *KRZoneFromPtr(void *block);
}
