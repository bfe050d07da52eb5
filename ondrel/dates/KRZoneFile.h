// The reader of compiled zone files (the classic 32-bit block): counts at
// offsets 32, 36 and 40, then transition times, their type indices, the
// local-time types and the abbreviation characters. Every count is checked
// against the bytes read before anything is taken from them.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Limits of a zone file; each is still checked against the bytes read.
inline constexpr size_t KRZoneFileMaxBytes = 65536;
inline constexpr int KRZoneFileMaxTransitions = 2000;
inline constexpr int KRZoneFileMaxTypes = 256;
inline constexpr int KRZoneFileMaxCharacters = 256;

struct KRZoneFileType {
  int32_t secondsFromGMT;
  bool isDst;
  unsigned abbreviationIndex;
};

struct KRZoneFileContents {
  std::vector<int32_t> times;
  std::vector<unsigned char> typeIndices;
  std::vector<KRZoneFileType> types;
  std::string characters;  // the character area with a NUL added after it

  // The abbreviation starting at `index` of the character area.
  const char *abbreviation(unsigned index) const { return characters.c_str() + index; }
};

// Decodes `n` bytes of a zone file; false when they are not a sound zone
// file (then `out` holds nothing useful).
bool _KRParseZoneFile(const unsigned char *bytes, size_t n, KRZoneFileContents &out);

// Reads a zone by name: a name beginning with "/" is the path itself (it
// must be readable); any other is looked up in the zone directory
// "/etc/zoneinfo" under the resource root, and when it contains a "." the
// joined path must be readable too.
bool _KRLoadZoneFile(const char *name, KRZoneFileContents &out);
