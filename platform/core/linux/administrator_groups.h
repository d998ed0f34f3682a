// The Linux stand-in for the Administrators group: an effective user id of 0
// or membership of the group "sudo", "wheel" or "admin" (the effective group
// or a supplementary one).
#pragma once

#include <span>
#include <sys/types.h>

namespace hestora::platform {

inline constexpr const char* kAdministratorGroups[] = {"sudo", "wheel", "admin"};

// The rule itself: euid 0, or one of the process's groups among the groups
// that the names above stand for on this system.
bool IsAdministrator(uid_t effectiveUser, std::span<const gid_t> processGroups,
                     std::span<const gid_t> administratorGroups);

}  // namespace hestora::platform
