// The job's output file: a temporary file for the spooler, a named file
// (written beside its final name and renamed into place) or standard output.
#pragma once

#include <string>
#include <vector>

namespace qs {

// "<dir>/<prefix>XXXXXX" made unique and created exclusively (mode 0600).
// dir is TMPDIR when set, else directory, else "/usr/tmp/"; a missing
// trailing '/' is supplied. Answers the file descriptor (-1 with errno set),
// and name_made is false when no name could be made at all.
int make_temp_file(const std::string& directory, const char* prefix, std::string& name,
                   bool& name_made);

// Stops the program when the output ("-p", standard output for "-") is the
// same regular file as one of the inputs (standard input when there are none),
// which writing would destroy.
void refuse_output_over_input(const std::vector<const char*>& inputs);

// Opens the output on the first processed input; stops the program on failure.
// A named output that is a symbolic link is written beside the link's target
// and renamed over it.
void open_output();

// Flushes and closes the output and puts a named file into place. Stops the
// program, removing the temporary file, when that fails.
void finish_output();

}  // namespace qs
