// Where the formatter finds things on this host: the root prefix put in front
// of every fixed system path, and the data folder of the installation.
#pragma once

#include <cstdio>
#include <string>

namespace qs {

// QUILLSET_ROOT (empty when unset) followed by the fixed absolute path.
std::string rooted(const std::string& fixed_path);

// The installation's data folder, "<dir of the program>/../share/quillset/",
// or an empty text when it cannot be determined or does not exist.
std::string install_data_dir();

bool file_exists(const std::string& path);
// Opens path for reading when it is a regular file holding at least one
// byte; a device or a pipe, which could give data without end or keep the
// open waiting, answers null as a missing file does.
FILE* open_nonempty_regular_file(const std::string& path);
bool is_directory(const std::string& path);

}  // namespace qs
