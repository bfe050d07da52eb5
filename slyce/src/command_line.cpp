/*
 * Turns argv into a CommandLine and classifies requests by whether they may change the disk. The
 * first argument must be a raw device name; each later option is lower-cased, tried as a flag,
 * then looked up in the request table. Parsing stops at the first word that breaks a rule and
 * leaves the structure partly filled, so its contents count only when the outcome is ok.
 */
#include "slyce/src/command_line.h"

#include <cctype>
#include <cstring>

#include "slyce/src/partition_model.h"

namespace slyce {
namespace {

struct RequestWord {
  const char* word;
  Request request;
};

// Entries must be spelled in lower case, because the typed word is lowered before find_request
// compares it exactly.
constexpr RequestWord kRequestWords[] = {
    {"-istherekorvanpartition", Request::is_there_korvanos_partition},
    {"-isthereextendedpartition", Request::is_there_extended_partition},
    {"-isdiskpartitioned", Request::is_disk_partitioned},
    {"-freespace", Request::free_space},
    {"-freewokorvan", Request::free_without_korvanos},
    {"-freewokorvanorext", Request::free_without_korvanos_or_extended},
    {"-sizeofextended", Request::size_of_extended},
    {"-disksize", Request::disk_size},
    {"-installsize", Request::install_size},
    {"-removepartitioning", Request::remove_partitioning},
    {"-dospluskorvan", Request::dos_plus_korvanos},
    {"-setavailabletokorvan", Request::set_available_to_korvanos},
    {"-setextandavailabletokorvan", Request::set_extended_and_available_to_korvanos},
    {"-setextendedtokorvan", Request::set_extended_to_korvanos},
    {"-setkorvanactive", Request::set_korvanos_active},
};

std::string lower_case(const char* text) {
  std::string s(text);
  // tolower is undefined for most negative values, which bytes above 0x7F become where char is
  // signed; the cast avoids that.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool apply_flag(const std::string& word, CommandLine& out) {
  // The assignment both sets the flag and yields the true that is returned; a repeated flag
  // changes nothing more.
  if (word == "-useallsectors") return out.use_all_sectors = true;
  if (word == "-useboot0") return out.use_boot0 = true;
  if (word == "-bootsectoronly") return out.bootsector_only = true;
  return false;
}

bool find_request(const std::string& word, Request& request) {
  for (const RequestWord& entry : kRequestWords) {
    if (word == entry.word) {
      request = entry.request;
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_action(Request request) {
  switch (request) {
    case Request::remove_partitioning:
    case Request::dos_plus_korvanos:
    case Request::set_available_to_korvanos:
    case Request::set_extended_and_available_to_korvanos:
    case Request::set_extended_to_korvanos:
    case Request::set_korvanos_active:
      return true;
    default:
      return false;
  }
}

bool writes_the_disk(Request request) { return request == Request::none || is_action(request); }

bool is_raw_device_name(const std::string& path) {
  // Exactly ten characters: anything after the partition letter would
  // name some other file.
  return path.size() == 10 && (path.compare(0, 8, "/dev/rhd") == 0 || path.compare(0, 8, "/dev/rsd") == 0) &&
         path[9] == 'h';
}

bool parse_megabytes(const char* text, int64_t& megabytes) {
  if (*text == '\0') return false;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checking after every digit keeps value small enough that the next multiplication by ten
    // cannot overflow. With 2048 sectors per megabyte and a limit of 2147483647, 1048575 passes
    // and 1048576, or 2147483648 sectors, is refused.
    if (value * kSectorsPerMegabyte > kMaxSectorField) return false;
  }
  megabytes = value;
  return true;
}

ParseOutcome parse_command_line(int argc, const char* const* argv, CommandLine& out) {
  out = CommandLine{};
  if (argc < 2) return ParseOutcome::ok;
  out.device = argv[1];
  if (!is_raw_device_name(out.device)) return ParseOutcome::usage;
  for (int i = 2; i < argc; ++i) {
    const std::string word = lower_case(argv[i]);
    if (apply_flag(word, out)) continue;
    Request request;
    if (!find_request(word, request)) return ParseOutcome::usage;
    // A second request is refused even if it repeats the first.
    if (out.request != Request::none) return ParseOutcome::too_many_requests;
    out.request = request;
    if (request == Request::dos_plus_korvanos) {
      if (i + 1 >= argc || !parse_megabytes(argv[i + 1], out.dos_megabytes))
        return ParseOutcome::missing_megabytes;
      // The count was consumed with its request, so the loop must not read it as an option.
      ++i;
    }
  }
  return ParseOutcome::ok;
}

}  // namespace slyce
