/*
 * Tests the administrator check in two forms: the pure rule on given user and group ids, and the
 * process-wide answer that tests can override.
 */
#include "platform/core/user_rights.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace hestora::platform {
namespace {

TEST(UserRights, RootOrAnAdministratorGroupAmongTheProcessGroups) {
  // Ids chosen for the test; one match among the process groups is enough.
  const std::vector<gid_t> admin = {27, 10};
  const struct {
    uid_t user;
    std::vector<gid_t> groups;
    bool expected;
  } cases[] = {
      {0, {}, true}, {1000, {1000, 27}, true}, {1000, {10}, true}, {1000, {1000, 100}, false}, {1000, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAdministrator(c.user, c.groups, admin), c.expected) << c.user;
  // A system without any of the groups: only root.
  EXPECT_FALSE(IsAdministrator(1000, std::vector<gid_t>{27}, {}));
}

TEST(UserRights, TheAnswerCanBeFixedForTestsAndGivenBack) {
  const bool real = IsUserAdministrator();
  if (::geteuid() == 0) {
    EXPECT_TRUE(real);
  }
  // Each call returns the override that was in force before it: none, then false, then true.
  // Passing nullopt removes it, so the real answer is back for later tests.
  EXPECT_EQ(SetUserAdministratorForTesting(false), std::nullopt);
  EXPECT_FALSE(IsUserAdministrator());
  EXPECT_EQ(SetUserAdministratorForTesting(true), false);
  EXPECT_TRUE(IsUserAdministrator());
  EXPECT_EQ(SetUserAdministratorForTesting(std::nullopt), true);
  EXPECT_EQ(IsUserAdministrator(), real);
}

}  // namespace
}  // namespace hestora::platform
