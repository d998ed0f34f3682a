// Whether the user may upgrade a device's firmware: the system's stand-in for
// membership of the built-in Administrators group is an effective user id of
// 0 or membership of the group "sudo", "wheel" or "admin" (the effective
// group or a supplementary one).
#pragma once

#include <optional>
#include <span>
#include <sys/types.h>

namespace hestora::platform {

inline constexpr const char* kAdministratorGroups[] = {"sudo", "wheel", "admin"};

// The check for the running process; false when its groups cannot be read.
bool IsUserAdministrator();

// The rule itself: euid 0, or one of the process's groups among the groups
// that the names above stand for on this system.
bool IsAdministrator(uid_t effectiveUser, std::span<const gid_t> processGroups,
                     std::span<const gid_t> administratorGroups);

// Fixes the answer of IsUserAdministrator for tests (none: the real check
// again). Returns the setting before.
std::optional<bool> SetUserAdministratorForTesting(std::optional<bool> answer);

}  // namespace hestora::platform
