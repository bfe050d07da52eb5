// The item listing of a typed-stream archive: one item per line, indented
// two spaces per nesting level.
#pragma once
#include <stdexcept>
#include <string>

// A damaged archive; what() is the reason.
struct ArchiveDumpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Lists every item of the archive in `bytes`; throws ArchiveDumpError.
std::string dump_archive(const std::string &bytes);
