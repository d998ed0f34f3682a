// Whether the user may upgrade a device's firmware: membership of the
// built-in Administrators group. On Windows that is the group enabled in the
// process's token (so not before elevation); on Linux its stand-in
// (linux/administrator_groups.h).
#pragma once

#include <optional>

namespace hestora::platform {

// The check for the running process; false when it cannot be made.
bool IsUserAdministrator();

// Fixes the answer of IsUserAdministrator for tests (none: the real check
// again). Returns the setting before.
std::optional<bool> SetUserAdministratorForTesting(std::optional<bool> answer);

namespace detail {

// The system's answer, without a test's.
bool SystemSaysAdministrator();

}  // namespace detail

}  // namespace hestora::platform
