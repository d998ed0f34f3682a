// The Linux store's file: the export form it keeps, names that would break
// it, failures to reach it, and concurrent writer processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

namespace hestora::platform {
namespace {

namespace fs = std::filesystem;

class RegistryStoreTest : public tests::RegistryTest {
 protected:
  static std::string FileText() {
    std::ifstream in(RegistryFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // XDG_CONFIG_HOME: the file lies in hestora/registry below it.
  static fs::path ConfigHome() { return fs::path(RegistryFilePath()).parent_path().parent_path().parent_path(); }
};

TEST_F(RegistryStoreTest, TheFileHoldsTheKeysAsCreatedInExportForm) {
  HKEY key = Create("Control Panel\\Korvane Speech\\M2100\\default");
  ASSERT_EQ(RegSetDword(key, "Buttons", 0xDEADBEEF), 0);
  RegCloseKey(key);
  const std::string text = FileText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Korvane Speech\\M2100\\default]\n"), std::string::npos);
  EXPECT_NE(text.find("\"Buttons\"=dword:deadbeef\n"), std::string::npos);
}

TEST_F(RegistryStoreTest, ReadingAMissingKeyWritesNothing) {
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Nothing", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs::exists(RegistryFilePath()));
}

// Whatever the store accepts must read back from its file.
TEST_F(RegistryStoreTest, KeyNamesThatWouldBreakTheFileAreRefused) {
  HKEY key = Create("Software\\one");
  ASSERT_EQ(RegSetDword(key, "v", 1), 0);
  RegCloseKey(key);
  const std::string before = FileText();
  for (const char* name : {"Software\\two\nlines", "Software\\cr\r", "Software\\cr\rlf"}) {
    HKEY bad = nullptr;
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, name, KEY_WRITE, &bad), ERROR_INVALID_NAME);
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, name, &bad), ERROR_INVALID_NAME);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, name), ERROR_INVALID_NAME);
  }
  EXPECT_EQ(FileText(), before);
}

TEST_F(RegistryStoreTest, TheRootNameEndsAtItsSeparator) {
  fs::create_directories(fs::path(RegistryFilePath()).parent_path());
  std::ofstream(RegistryFilePath()) << "[HKEY_CURRENT_USERX\\y]\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\z]\n\"b\"=\"2\"\n";
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "X\\y", &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "z", &key), 0);
  ASSERT_EQ(RegSetString(key, "c", "3"), 0);
  RegCloseKey(key);
  EXPECT_EQ(FileText().find("X\\y"), std::string::npos);
}

// A folder in the way gives the system's "path not found", not ENOTDIR (20).

TEST_F(RegistryStoreTest, FileFailuresGiveSystemErrorCodes) {
  fs::create_directories(ConfigHome() / "hestora");
  std::ofstream(ConfigHome() / "hestora" / "registry") << "not a folder";
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, "Software", KEY_WRITE, &key), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", &key), ERROR_PATH_NOT_FOUND);
}

// Children write their own values many times while one value is rewritten
// by all of them with long texts: nothing may be lost or mixed.

TEST_F(RegistryStoreTest, ConcurrentProcessesNeitherTearNorLoseValues) {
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
      bool ok = OpenKey(HKEY_CURRENT_USER, "Software\\Shared", &mine) == 0;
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
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Shared", &reader), 0);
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

// Links planted in the store, by someone who may write its folder or did
// before it was made, must not take the store's writes anywhere else.
TEST_F(RegistryStoreTest, LinksPlantedInTheStoreAreNeverWrittenThrough) {
  const fs::path folder = fs::path(RegistryFilePath()).parent_path();
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path victim = ConfigHome() / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(ConfigHome() / "made-by-the-lock", folder / "HKEY_CURRENT_USER.lock");
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_FALSE(fs::exists(ConfigHome() / "made-by-the-lock"));
  fs::remove(folder / "HKEY_CURRENT_USER.lock");

  // The store file itself replaced by a link: the link is replaced, its
  // target kept.
  fs::create_symlink(victim, RegistryFilePath());
  ASSERT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 2), 0);
  EXPECT_FALSE(fs::is_symlink(RegistryFilePath()));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "precious");
  EXPECT_EQ(RegGetDword(HKEY_CURRENT_USER, "v"), 2u);
}

TEST_F(RegistryStoreTest, AStoreFolderOthersMayChangeIsRefusedAndNothingIsWritten) {
  const fs::path folder = fs::path(RegistryFilePath()).parent_path();
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, "Software", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", &key), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_empty(folder));
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_empty(folder));
}

// Without HOME the store must not land in whatever folder the program was
// started from. The user "nobody" has a home that does not exist.
TEST_F(RegistryStoreTest, WithoutAHomeTheStoreIsNeverPutInTheCurrentFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming a user without a home needs root";
  const fs::path home = ConfigHome();
  fs::create_directories(home);
  fs::permissions(home, fs::perms::all);
  const pid_t child = ::fork();
  if (child == 0) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    if (::chdir(home.c_str()) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(RegSetDword(HKEY_CURRENT_USER, "v", 1) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace
}  // namespace hestora::platform
