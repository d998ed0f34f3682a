#include "platform/core/system_error_meaning.h"

#include <cstring>

#include "platform/core/errno_error.h"

namespace hestora::platform::detail {

// Only an errno value without a code of its own has a text here.
std::string SystemErrorMeaning(std::uint32_t code) {
  if (code > ERROR_UNMAPPED_ERRNO_BASE && code - ERROR_UNMAPPED_ERRNO_BASE < 4096)
    return std::strerror(static_cast<int>(code - ERROR_UNMAPPED_ERRNO_BASE));
  return {};
}

}  // namespace hestora::platform::detail
