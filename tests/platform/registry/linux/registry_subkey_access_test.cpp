// A key opened for reading cannot get a new subkey. Windows refuses it as our
// store does, but Wine lets it pass, so the case runs on Linux alone.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

namespace hestora::platform {
namespace {

using tests::RegistryTest;

TEST_F(RegistryTest, AReadHandleCreatesNoSubkey) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100", KEY_WRITE, &key), 0);
  RegCloseKey(key);
  HKEY reader = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100", &reader, KEY_READ), 0);
  HKEY child = nullptr;
  EXPECT_EQ(CreateKey(reader, "default", KEY_WRITE, &child), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100\\default", &child),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(reader);
}

}  // namespace
}  // namespace hestora::platform
