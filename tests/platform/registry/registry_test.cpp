// The per-user registry store: values survive a reopen; concurrent writers
// in other processes never tear or lose a value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"

namespace hestora::platform {
namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("hestora-registry-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(home);
  }
  static HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, &key), 0) << path;
    return key;
  }
  fs::path home;
};

TEST_F(RegistryTest, ValuesSurviveAReopenAndNamesIgnoreCase) {
  std::uint32_t disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100\\default", &key, &disposition), 0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(RegSetString(key, "Name", "quote \" backslash \\ line\nend"), 0);
  ASSERT_EQ(RegSetDword(key, "Buttons", 0xDEADBEEF), 0);
  ASSERT_EQ(RegSetString(key, nullptr, "the default value"), 0);
  RegCloseKey(key);

  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "control panel\\KORVANE SPEECH\\m2100\\Default", &key, &disposition), 0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech", &parent), 0);
  ASSERT_EQ(RegOpenKeyEx(parent, "M2100\\DEFAULT", &key), 0);
  EXPECT_EQ(RegGetString(key, "name"), "quote \" backslash \\ line\nend");
  EXPECT_EQ(RegGetDword(key, "BUTTONS"), 0xDEADBEEFu);
  EXPECT_EQ(RegGetString(key, ""), "the default value");
  EXPECT_EQ(RegGetDword(key, "Name"), std::nullopt);  // the other type
  RegCloseKey(key);
  RegCloseKey(parent);

  // The file holds the keys as created, in the registry's export form.
  std::ifstream in(RegistryFilePath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[HKEY_CURRENT_USER\\Control Panel\\Korvane Speech\\M2100\\default]\n"), std::string::npos);
  EXPECT_NE(text.str().find("\"Buttons\"=dword:deadbeef\n"), std::string::npos);
}

TEST_F(RegistryTest, QueriesFollowTheBufferRules) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(RegSetString(key, "Selected", "abcdef"), 0);
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u);
  char small[4] = "xyz";
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(small, "xyz");
  char buffer[16];
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", &type, buffer, &size), 0);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(RegQueryValueEx(key, "Missing", &type, buffer, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  std::uint32_t three = 3;
  EXPECT_EQ(RegSetValueEx(key, "Bad", REG_DWORD, &three, 2), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueEx(nullptr, "Selected", &type, buffer, &size), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndDeletion) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs::exists(RegistryFilePath()));  // reading writes nothing
  key = Create("Software\\A\\B\\C");
  ASSERT_EQ(RegSetDword(key, "v", 1), 0);
  EXPECT_EQ(RegDeleteValue(key, "V"), 0);
  EXPECT_EQ(RegGetDword(key, "v"), std::nullopt);
  EXPECT_EQ(RegDeleteValue(key, "v"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "software\\a"), 0);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A\\B", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", &key), 0);
  RegCloseKey(key);
}

// Children write their own values many times while one value is rewritten
// by all of them with long texts: nothing may be lost or mixed.
TEST_F(RegistryTest, ConcurrentProcessesNeitherTearNorLoseValues) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  HKEY key = Create("Software\\Shared");
  RegCloseKey(key);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY mine = nullptr;
      bool ok = RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", &mine) == 0;
      for (int r = 0; r < kRounds && ok; ++r) {
        ok = RegSetDword(mine, ("writer" + std::to_string(w) + "_" + std::to_string(r)).c_str(), r) == 0;
        ok = ok && RegSetString(mine, "common", std::string(200 + w, static_cast<char>('a' + w))) == 0;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Meanwhile this process reads the shared value: always one writer's whole text.
  HKEY reader = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", &reader), 0);
  for (int i = 0; i < 200; ++i) {
    std::optional<std::string> common = RegGetString(reader, "common");
    if (!common) continue;
    ASSERT_GE(common->size(), 200u);
    int w = common->front() - 'a';
    EXPECT_EQ(*common, std::string(200 + w, static_cast<char>('a' + w)));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w)
    for (int r = 0; r < kRounds; ++r)
      EXPECT_EQ(RegGetDword(reader, ("writer" + std::to_string(w) + "_" + std::to_string(r)).c_str()),
                static_cast<std::uint32_t>(r));
  RegCloseKey(reader);
}

}  // namespace
}  // namespace hestora::platform
