#include "platform/core/handle_table.h"

#include <atomic>

namespace hestora::platform::detail {

std::uintptr_t NextHandleValue() {
  // Above 2^32 on 64-bit, so that a handle cut to 32 bits anywhere names no
  // object and fails at once; on 32-bit the same constant truncates to 0x1000.
  // Steps like the system's handle values do.
  static std::atomic<std::uintptr_t> next{static_cast<std::uintptr_t>((std::uint64_t{1} << 32) | 0x1000)};
  return next.fetch_add(4);
}

}  // namespace hestora::platform::detail
