/*
 * Answers whether the user is an administrator by the system's check, unless a test has fixed the
 * answer in the one atomic that is read first.
 */
#include "platform/core/user_rights.h"

#include <atomic>

namespace hestora::platform {

namespace {

// 0: the real check; 1: no; 2: yes.
std::atomic<int> g_fixedAnswer{0};

}  // namespace

bool IsUserAdministrator() {
  if (const int fixed = g_fixedAnswer.load()) return fixed == 2;
  return detail::SystemSaysAdministrator();
}

std::optional<bool> SetUserAdministratorForTesting(std::optional<bool> answer) {
  const int before = g_fixedAnswer.exchange(answer ? (*answer ? 2 : 1) : 0);
  if (before == 0) return std::nullopt;
  return before == 2;
}

}  // namespace hestora::platform
