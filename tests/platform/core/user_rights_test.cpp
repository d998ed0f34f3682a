#include "platform/core/user_rights.h"

#include <gtest/gtest.h>

namespace hestora::platform {
namespace {

TEST(UserRights, TheAnswerCanBeFixedForTestsAndGivenBack) {
  const bool real = IsUserAdministrator();
  EXPECT_EQ(SetUserAdministratorForTesting(false), std::nullopt);
  EXPECT_FALSE(IsUserAdministrator());
  EXPECT_EQ(SetUserAdministratorForTesting(true), false);
  EXPECT_TRUE(IsUserAdministrator());
  EXPECT_EQ(SetUserAdministratorForTesting(std::nullopt), true);
  EXPECT_EQ(IsUserAdministrator(), real);
}

}  // namespace
}  // namespace hestora::platform
