// System error codes as a person reads them: the number with its meaning.
#pragma once

#include <cstdint>
#include <string>

namespace hestora::platform {

// "19: the medium is write-protected"; a code our table does not know has the
// system's own text after its number (on Linux only an unmapped errno value
// has one), or is the number alone.
std::string ErrorText(std::uint32_t code);

}  // namespace hestora::platform
