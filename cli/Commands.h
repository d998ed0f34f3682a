// The three commands; each writes its output and returns the exit status.
#pragma once

#include "cli/Options.h"

namespace hestora::cli {

int RunDevices(const Options& options);
int RunCheck(const Options& options);
int RunUpdate(const Options& options);

}  // namespace hestora::cli
