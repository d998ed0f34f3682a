// The files of the modules loaded into the process, the program first, for
// FindLoadedModule (process.h).
#pragma once

#include <string>
#include <vector>

namespace hestora::platform::detail {

std::vector<std::string> LoadedModulePaths();

}  // namespace hestora::platform::detail
