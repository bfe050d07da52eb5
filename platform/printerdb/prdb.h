// The printer database: entries of a printcap-format file.
//
// The file is <root>/etc/printcap, where <root> is the value of QUILLSET_ROOT
// (nothing when unset). An entry is one logical line (a line ending in '\'
// continues on the next); its fields are separated by ':'. The first field
// lists the entry's names separated by '|'; the first name is the printer
// name. Every further field is a property: "key=value", "key#number" (the
// value is the number's text) or a bare "key" (the value is empty). Lines
// starting with '#' and empty lines are ignored. A missing file means no
// printers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct prdb_property {
  const char* pp_key;
  const char* pp_value;
} prdb_property;

typedef struct prdb_ent {
  const char* pe_name;             // the printer name (first name of the entry)
  const char** pe_aliases;         // further names, null-terminated
  int pe_nprops;                   // number of properties
  const prdb_property* pe_prop;    // the properties in file order
} prdb_ent;

// Starts reading the database from its beginning. path names another file;
// null means the standard one. Answers 0, or -1 when the file cannot be read
// (which counts as an empty database).
int prdb_set(const char* path);

// The entry with this name (its first name or an alias), or null. The entry
// stays valid until the next prdb_set or prdb_end.
const prdb_ent* prdb_getbyname(const char* name);

// Finishes reading and releases the entries.
void prdb_end(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>
namespace prdb {
struct Entry {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> props;
};
// Parses printcap text into entries; fields that are empty are skipped and an
// entry without a name is dropped.
std::vector<Entry> parse_printcap(const char* text, size_t length);
}  // namespace prdb
#endif
