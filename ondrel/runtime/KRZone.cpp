/*
 * Hands zone calls to the platform's KX functions or to the function pointers kept in the zone
 * itself, so a KRZone pointer works with both interfaces. The zone's name alone changes form, from
 * string object to C string and back.
 */
#include "ondrel/runtime/KRZone.h"

#include "ondrel/strings/KRString.h"

extern "C" {

KRZone *KRDefaultMallocZone(void) { return KXDefaultMallocZone(); }

KRZone *KRCreateZone(unsigned startSize, unsigned granularity, BOOL canFree) {
  return KXCreateChildZone(KXDefaultMallocZone(), startSize, granularity, canFree);
}

void KRRecycleZone(KRZone *zone) { KXMergeZone(zone); }

void KRSetZoneName(KRZone *zone, id name) { KXNameZone(zone, kr::cString(name)); }

// A null zone and a zone without a name both answer nil.
id KRZoneName(KRZone *zone) { return zone && zone->name ? KRStringWithCString(zone->name) : nil; }

void *KRZoneMalloc(KRZone *zone, unsigned size) { return zone->malloc(zone, size); }
void *KRZoneCalloc(KRZone *zone, unsigned count, unsigned size) { return KXZoneCalloc(zone, count, size); }
void *KRZoneRealloc(KRZone *zone, void *block, unsigned size) { return zone->realloc(zone, block, size); }
void KRZoneFree(KRZone *zone, void *block) { zone->free(zone, block); }
KRZone *KRZoneFromPtr(void *block) { return KXZoneFromPtr(block); }

}  // extern "C"
