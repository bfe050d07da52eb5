// The one-shot inquiries and actions of script mode.
#pragma once

#include "slyce/src/command_line.h"
#include "slyce/src/disk.h"

namespace slyce {

// Prints the inquiry's answer on standard output; the disk is not written.
void answer_inquiry(Request request, Disk& disk);
// Changes the model as the action asks, then writes the table.
void perform_action(const CommandLine& command_line, Disk& disk);

}  // namespace slyce
