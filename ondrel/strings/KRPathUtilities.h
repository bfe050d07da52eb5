// Path operations every string has: taking paths apart and putting them
// together, tilde expansion and abbreviation, standardizing, resolving
// symbolic links and completing a partial name; and who the user is.
//
//   id p = kr::stringByStandardizingPath(KRSTR("~/lib/../notes.txt"));
//   id ext = kr::pathExtension(p);  // "txt"
#pragma once
#include "ondrel/strings/KRString.h"

extern "C" {
// The user's home directory and name, cached until the identity changes;
// owned by the library (not autoreleased).
id KRHomeDirectory(void);
id KRUserName(void);
// The home directory of the named user, or nil when there is no such user.
id KRHomeDirectoryForUser(id name);
}

namespace kr {
KR_MESSAGE(id, pathExtension);
KR_MESSAGE(id, lastPathComponent);
KR_MESSAGE(id, stringByDeletingPathExtension);
KR_MESSAGE(id, stringByAppendingPathExtension_, id);
KR_MESSAGE(id, stringByDeletingLastPathComponent);
KR_MESSAGE(id, stringByAppendingPathComponent_, id);
KR_MESSAGE(id, stringByExpandingTildeInPath);
KR_MESSAGE(id, stringByAbbreviatingWithTildeInPath);
KR_MESSAGE(id, stringByStandardizingPath);
KR_MESSAGE(id, stringByResolvingSymlinksInPath);
KR_MESSAGE(unsigned, completePathIntoString_caseSensitive_matchesIntoArray_filterTypes_, id *, BOOL, id *, id);
}  // namespace kr
