/*
 * Sleeps for the whole time asked, even when signals interrupt it.
 */
#include "platform/core/sync.h"

#include <cerrno>
#include <ctime>

namespace hestora::platform {

void Sleep(std::uint32_t milliseconds) {
  struct timespec left {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
  };
  // An interrupted nanosleep leaves the remaining time in `left`, so the next round sleeps only
  // that.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace hestora::platform
