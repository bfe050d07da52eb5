// The user defaults database: values registered by a program, overridden by
// the user's own file.
//
// The file is ~/.kxdefaults (the environment variable KXDEFAULTS names another
// file); only a regular file is read. Each line holds owner, key and value separated by single tab
// characters; a line starting with '#' is a comment. A value in the file wins
// over a registered one.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One key/value pair; a vector of them ends with a pair whose name is null.
typedef struct _KXDefault {
  const char* name;
  const char* value;
} KXDefault;
typedef KXDefault KXDefaultsVector[];

// Registers the pairs of vector for owner. Later registrations of the same key
// replace earlier ones. Answers 1.
int KXRegisterDefaults(const char* owner, const struct _KXDefault* vector);

// The current value of key for owner: the file's value, else the registered
// one, else null. The text stays valid until the process ends or the database
// is reset.
const char* KXGetDefaultValue(const char* owner, const char* name);

// Forgets registrations and the file's contents, so the next look-up reads the
// file again (used by tests).
void KXResetDefaults(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <map>
#include <string>
#include <utility>
namespace kx {
using DefaultsTable = std::map<std::pair<std::string, std::string>, std::string>;
// Longest line of a defaults file, its line end included.
constexpr size_t kMaxDefaultsLine = 1023;
// Parses the text of a defaults file into table; malformed lines (fewer than
// three tab-separated fields, empty owner or key) and lines longer than
// kMaxDefaultsLine are skipped.
void parse_defaults_text(const char* text, size_t length, DefaultsTable& table);
}  // namespace kx
#endif
