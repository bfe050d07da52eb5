// KRResourcePaths: the one place the library turns its fixed absolute
// paths ("/KorvanLibrary/SystemResources/Ondrel/...", "/etc/zoneinfo/...")
// into real ones. The root in front of them is $ONDREL_ROOT when that is
// set and not empty, else the data tree installed beside the library
// (<libdir>/../share/ondrel, wherever the library was copied to), else the
// tree of the configure-time prefix.
#pragma once
#include <string>

#include "ondrel/strings/KRCharConversion.h"

// The folder of the library's data files, as the library names it.
#define KR_RESOURCE_FOLDER "/KorvanLibrary/SystemResources/Ondrel/"
// The folder of the conversion tables.
#define KR_CHARACTER_SETS_FOLDER KR_RESOURCE_FOLDER "CharacterSets/"

// The root without ONDREL_ROOT: beside the library, else compiled in.
std::string KRDefaultResourceRoot();

// The root in use now (read from the environment on every call).
std::string KRResourceRoot();

// fixedPath with the root in front; fixedPath must be absolute.
std::string KRResolveResourcePath(const char *fixedPath);

// The default C-string encoding: read once per process from the first byte
// of "CStringEncoding" in the resource folder; the digits 1 to 9 select that
// encoding, anything else (or no file) leaves KORVANOS.
KRStringEncoding _KRGetDefaultCStringEncoding(void);
