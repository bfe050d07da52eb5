// Printer descriptions (PPD files): finding the chosen printer's file through
// the printer database and the printer-type folders, reading keyword values
// from it, and applying the requested printer features.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace qs {

// The parts of one PPD line; absent parts are null. They point into the line.
struct PpdLine {
  char* keyword = nullptr;
  char* option = nullptr;
  char* option_translation = nullptr;
  char* value = nullptr;
  char* value_translation = nullptr;
};

// Splits line in place; false for a line without a space or without a colon.
bool split_ppd_line(char* line, PpdLine& parts);

// Looks key (with option, unless null) up from the stream's current position.
// A value that spans lines comes back with its inner line ends. On an include
// nesting error the answer is none and error holds the message text.
std::optional<std::string> find_ppd_value(FILE* ppd, const char* key, const char* option,
                                          std::string* error = nullptr, int depth = 0);

// Whether "*Include" lines are followed (off in the fuzz target).
extern bool ppd_follow_includes;

FILE* open_ppd_by_name(const std::string& name, bool custom);
FILE* find_printer_ppd(const std::string& printer);
// The chosen printer's description, when the printer counts as known.
FILE* open_printer_description();

// Replaces the dimensions of the paper slot of name from the description.
void read_paper_from_ppd(FILE* ppd, const char* name);

// Writes the feature requests into the setup of the document.
void apply_feature_requests(FILE* ppd, FILE* out);

// Parses up to n whole numbers (fractions are dropped); answers how many.
int parse_whole_numbers(const std::string& text, long* out, int n);

}  // namespace qs
