/*
 * Decides whether the process has administrator rights by collecting its user id, its groups and
 * the ids of the administrator groups, then comparing them without further system calls.
 */
#include "platform/core/user_rights.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/core/linux/administrator_groups.h"

namespace hestora::platform {

namespace {

std::vector<gid_t> AdministratorGroupIds() {
  std::vector<gid_t> ids;
  std::vector<char> buffer(16384);
  for (const char* name : kAdministratorGroups) {
    group entry{};
    group* found = nullptr;
    // An unknown name also returns 0 but leaves found null, so both are tested; such a name adds
    // no id.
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

bool detail::SystemSaysAdministrator() {
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count) + 1);
  const int read = ::getgroups(count, groups.data());
  if (read < 0) return false;
  groups.resize(static_cast<std::size_t>(read));
  // getgroups may leave out the effective group, so it is added here; a duplicate does not change
  // the search.
  groups.push_back(::getegid());
  return IsAdministrator(::geteuid(), groups, AdministratorGroupIds());
}

}  // namespace hestora::platform
