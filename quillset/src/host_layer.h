// Where the formatter finds things on this host: the root prefix put in front
// of every fixed system path, and the data folder of the installation.
#pragma once

#include <string>

namespace qs {

// QUILLSET_ROOT (empty when unset) followed by the fixed absolute path.
std::string rooted(const std::string& fixed_path);

// The installation's data folder, "<dir of the program>/../share/quillset/",
// or an empty text when it cannot be determined or does not exist.
std::string install_data_dir();

bool file_exists(const std::string& path);
bool is_directory(const std::string& path);

}  // namespace qs
