// Opens a file with the desktop's handler. Linux: HESTORA_OPEN_COMMAND when set,
// else xdg-open, run directly (no shell) with the path as its one argument;
// Windows: the shell's "open" verb (ShellExecute).
#pragma once

#include <string>

#include "platform/ui/types.h"

namespace hestora::ui {

// The shell's result convention: > 32 success, 2 no such file, 31 nothing
// could open it (the command is missing or reported failure).
INT_PTR LaunchOpenCommand(const std::string& path);

// What the headless view answers without a test handler: success when the
// file exists, 2 otherwise; nothing is launched.
INT_PTR CheckOpenable(const std::string& path);

}  // namespace hestora::ui
