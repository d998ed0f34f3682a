// An environment variable of the process as UTF-8, read through the system's
// wide-character call, so that it sees what any part of the process set.
#pragma once

#include <optional>
#include <string>

namespace hestora::platform::detail {

// Nothing when the variable is not set.
std::optional<std::string> EnvironmentVariable(const wchar_t* name);

}  // namespace hestora::platform::detail
