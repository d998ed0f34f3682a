// System error codes as a person reads them: the number with its meaning.
#pragma once

#include <cstdint>
#include <string>

namespace hestora::platform {

// "19: the medium is write-protected"; a code without a known meaning is the
// number alone, an unmapped errno value its number with the system's text.
std::string ErrorText(std::uint32_t code);

}  // namespace hestora::platform
