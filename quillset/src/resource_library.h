// A small resource library: finds PostScript resources (such as AFM metric
// files) through resource catalog files ("PSres.upr" and other "*.upr"
// files) in the directories of a search path, and keeps what it has read in
// memory until it is asked about a different path.
#pragma once

#include <cstddef>
#include <string>

namespace qs {

struct ResourceHooks {
  void* (*allocate)(size_t size);          // "malloc failed" and exit on failure
  void* (*resize)(void* block, size_t size);
  void (*release)(void* block);
  void (*syntax_error)(const char* catalog);
};
extern ResourceHooks resource_hooks;

using ResourceVisitor = int (*)(const char* type, const char* name, const char* file,
                                void* priv);

// The resources of type (and name, unless null) along the path: override when
// not empty, else PSRESOURCEPATH, else "::" (an empty component followed by
// ':' stands for default_path). Answers the count and two arrays of that many
// texts; the caller releases the arrays (through resource_hooks.release),
// not the texts, which live until the cache is freed.
int list_resource_files(const char* override, const char* default_path, const char* type,
                        const char* name, char*** names, char*** files);

// Calls fn(type, name, file, priv) for every match, in the same order, until
// it answers non-zero. Answers 1 when stopped by fn, else 0.
int enumerate_resource_files(const char* override, const char* default_path,
                             const char* type, const char* name, ResourceVisitor fn,
                             void* priv);

// The distinct type names of all catalogs, in order.
int list_resource_types(const char* override, const char* default_path, char*** types);

// 0: load only the entries asked for; 1 (start): load the whole sections of
// the requested type and of types; 2: load every section.
void set_resource_policy(int policy, int flag, const char* const* types);

// True when the path differs from the remembered one or a directory of it
// changed since it was read.
bool resources_out_of_date(const char* override, const char* default_path);

// Whether dir holds a catalog ("PSres.upr" or another "*.upr" file).
bool directory_has_catalog(const std::string& dir);

// Frees every catalog and forgets the remembered path.
void free_resource_cache();

}  // namespace qs
