#include "platform/devices/handle_table.h"

#include <atomic>

namespace hestora::platform::detail {

std::uintptr_t NextHandleValue() {
  // Starts well away from null and INVALID_HANDLE_VALUE; steps like the
  // system's handle values do.
  static std::atomic<std::uintptr_t> next{0x1000};
  return next.fetch_add(4);
}

}  // namespace hestora::platform::detail
