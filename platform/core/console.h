// Whether a standard stream is a terminal: programs redraw a progress line
// there and write plain lines elsewhere.
#pragma once

#include <cstdio>

namespace hestora::platform {

bool IsTerminal(std::FILE* stream);

}  // namespace hestora::platform
