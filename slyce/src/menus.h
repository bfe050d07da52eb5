// The interactive menus.
#pragma once

#include "slyce/src/disk.h"
#include "slyce/src/terminal_input.h"

namespace slyce {

// Runs the main menu until the user quits, with or without saving.
void run_main_menu(Disk& disk, TerminalInput& input);

}  // namespace slyce
