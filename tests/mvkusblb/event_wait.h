// How long a test waits for what a device thread or the notification thread
// should do at once. Generous: a passing test stops waiting the moment it
// comes, while a loaded machine or a sanitizer build can take seconds.
#pragma once

#include <chrono>

namespace hestora::mvkusblb::testing {

inline constexpr std::chrono::milliseconds kEventWait{5000};

}  // namespace hestora::mvkusblb::testing
