#include "platform/core/user_rights.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace hestora::platform {

namespace {

// 0: the real check; 1: no; 2: yes.
std::atomic<int> g_fixedAnswer{0};

std::vector<gid_t> AdministratorGroupIds() {
  std::vector<gid_t> ids;
  std::vector<char> buffer(16384);
  for (const char* name : kAdministratorGroups) {
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) == 0 && found) ids.push_back(found->gr_gid);
  }
  return ids;
}

}  // namespace

bool IsAdministrator(uid_t effectiveUser, std::span<const gid_t> processGroups,
                     std::span<const gid_t> administratorGroups) {
  if (effectiveUser == 0) return true;
  return std::ranges::any_of(processGroups, [&](gid_t group) {
    return std::ranges::find(administratorGroups, group) != administratorGroups.end();
  });
}

bool IsUserAdministrator() {
  if (const int fixed = g_fixedAnswer.load()) return fixed == 2;
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count) + 1);
  const int read = ::getgroups(count, groups.data());
  if (read < 0) return false;
  groups.resize(static_cast<std::size_t>(read));
  groups.push_back(::getegid());
  return IsAdministrator(::geteuid(), groups, AdministratorGroupIds());
}

std::optional<bool> SetUserAdministratorForTesting(std::optional<bool> answer) {
  const int before = g_fixedAnswer.exchange(answer ? (*answer ? 2 : 1) : 0);
  if (before == 0) return std::nullopt;
  return before == 2;
}

}  // namespace hestora::platform
