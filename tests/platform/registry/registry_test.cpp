// The per-user registry, on either build's store: values survive a reopen,
// queries follow the buffer rules, handles keep their access (the Linux
// store's own file and processes: linux/registry_store_test.cpp; the rights
// Wine does not enforce: linux/registry_subkey_access_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

namespace hestora::platform {
namespace {

using tests::RegistryTest;

TEST_F(RegistryTest, ValuesSurviveAReopenAndNamesIgnoreCase) {
  std::uint32_t disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(
      CreateKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100\\default", KEY_ALL_ACCESS, &key, &disposition),
      0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(RegSetString(key, "Name", "quote \" backslash \\ line\nend"), 0);
  ASSERT_EQ(RegSetDword(key, "Buttons", 0xDEADBEEF), 0);
  ASSERT_EQ(RegSetString(key, nullptr, "the default value"), 0);
  RegCloseKey(key);

  ASSERT_EQ(
      CreateKey(HKEY_CURRENT_USER, "control panel\\KORVANE SPEECH\\m2100\\Default", KEY_ALL_ACCESS, &key, &disposition),
      0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  HKEY parent = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech", &parent), 0);
  ASSERT_EQ(OpenKey(parent, "M2100\\DEFAULT", &key), 0);
  EXPECT_EQ(RegGetString(key, "name"), "quote \" backslash \\ line\nend");
  EXPECT_EQ(RegGetDword(key, "BUTTONS"), 0xDEADBEEFu);
  EXPECT_EQ(RegGetString(key, ""), "the default value");
  EXPECT_EQ(RegGetDword(key, "Name"), std::nullopt);  // the other type
  RegCloseKey(key);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, QueriesFollowTheBufferRules) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(RegSetString(key, "Selected", "abcdef"), 0);
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u);
  char small[4] = "xyz";
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(small, "xyz");
  char buffer[16];
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, buffer, &size), 0);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, buffer, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  std::uint32_t three = 3;
  EXPECT_EQ(RegSetValueEx(key, "Bad", 0, REG_DWORD, &three, 2), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueEx(nullptr, "Selected", nullptr, &type, buffer, &size),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndDeletion) {
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Nothing", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  key = Create("Software\\A\\B\\C");
  ASSERT_EQ(RegSetDword(key, "v", 1), 0);
  EXPECT_EQ(RegDeleteValue(key, "V"), 0);
  EXPECT_EQ(RegGetDword(key, "v"), std::nullopt);
  EXPECT_EQ(RegDeleteValue(key, "v"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "software\\a"), 0);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\A\\B", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", &key), 0);
  RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesKeepTheAccessTheyWereOpenedWith) {
  HKEY config = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech", KEY_WRITE, &config), 0);
  HKEY device = nullptr;
  ASSERT_EQ(CreateKey(config, "M2100", KEY_WRITE, &device), 0);
  ASSERT_EQ(RegSetDword(device, "SequenceEnabled", 1), 0);
  std::uint32_t value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(device, "SequenceEnabled", nullptr, nullptr, &value, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(device);
  RegCloseKey(config);

  HKEY reader = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100", &reader, KEY_READ), 0);
  EXPECT_EQ(RegGetDword(reader, "SequenceEnabled"), 1u);
  EXPECT_EQ(RegSetDword(reader, "SequenceEnabled", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(reader, "SequenceEnabled"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(CreateKey(reader, "", KEY_WRITE, &child), 0);  // the key itself again, now writable
  EXPECT_EQ(RegSetDword(child, "SequenceEnabled", 0), 0);
  RegCloseKey(child);
  RegCloseKey(reader);

  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\V", 0, nullptr, 1, KEY_WRITE, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));  // volatile keys are not kept
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 1, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace hestora::platform
