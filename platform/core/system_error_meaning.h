// The system's own text for an error code our table does not know.
#pragma once

#include <cstdint>
#include <string>

namespace hestora::platform::detail {

// Empty when the system has no text for the code either.
std::string SystemErrorMeaning(std::uint32_t code);

}  // namespace hestora::platform::detail
