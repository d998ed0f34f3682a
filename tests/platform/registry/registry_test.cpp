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

// Runs the registry calls against a store file in a temporary folder of the test's own. SetUp
// points XDG_CONFIG_HOME at that folder before the test's first store call, and forked children
// inherit the setting. The tests act through CreateKey, OpenKey and Create, then check the outcome
// through handles or by reading the file with FileText. Some tests first lay out files, links or
// permissions in the folder, so that the next store call meets them. TearDown removes whatever was
// left.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's folder. The folder is only named here, not created: a test that needs it beforehand
    // makes it itself.
    home = fs::temp_directory_path() / ("hestora-registry-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    // Does nothing if the test never made the folder, and removes a link without following it.
    fs::remove_all(home);
  }
  static LSTATUS CreateKey(HKEY parent, const char* path, REGSAM access, HKEY* key,
                           std::uint32_t* disposition = nullptr) {
    return RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, disposition);
  }
  static LSTATUS OpenKey(HKEY parent, const char* path, HKEY* key, REGSAM access = KEY_ALL_ACCESS) {
    return RegOpenKeyEx(parent, path, 0, access, key);
  }
  static HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key), 0) << path;
    return key;
  }
  // Reads the file past the registry calls. A file that cannot be opened gives an empty text, not
  // a failure.
  static std::string FileText() {
    std::ifstream in(RegistryFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path home;
};

TEST_F(RegistryTest, ValuesSurviveAReopenAndNamesIgnoreCase) {
  std::uint32_t disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(
      CreateKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100\\default", KEY_ALL_ACCESS, &key, &disposition),
      0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The quote, the backslash and the line break would each end or split a quoted text in the file
  // if written as they are, so this value tests the escaping both ways.
  ASSERT_EQ(RegSetString(key, "Name", "quote \" backslash \\ line\nend"), 0);
  ASSERT_EQ(RegSetDword(key, "Buttons", 0xDEADBEEF), 0);
  // A null name means the key's default value; below it is read back with an empty name.
  ASSERT_EQ(RegSetString(key, nullptr, "the default value"), 0);
  RegCloseKey(key);

  // The same path in other letter case must find the key just made, which the disposition proves:
  // opened, not created.
  ASSERT_EQ(
      CreateKey(HKEY_CURRENT_USER, "control panel\\KORVANE SPEECH\\m2100\\Default", KEY_ALL_ACCESS, &key, &disposition),
      0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  HKEY parent = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech", &parent), 0);
  // The path is taken relative to the parent handle, not to the root.
  ASSERT_EQ(OpenKey(parent, "M2100\\DEFAULT", &key), 0);
  EXPECT_EQ(RegGetString(key, "name"), "quote \" backslash \\ line\nend");
  EXPECT_EQ(RegGetDword(key, "BUTTONS"), 0xDEADBEEFu);
  EXPECT_EQ(RegGetString(key, ""), "the default value");
  EXPECT_EQ(RegGetDword(key, "Name"), std::nullopt);  // the other type
  RegCloseKey(key);
  RegCloseKey(parent);

  // The file holds the keys as created, in the registry's export form.
  const std::string text = FileText();
  // The spelling of the first creation stands, although the key was later opened in other letter
  // case.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Korvane Speech\\M2100\\default]\n"), std::string::npos);
  EXPECT_NE(text.find("\"Buttons\"=dword:deadbeef\n"), std::string::npos);
}

TEST_F(RegistryTest, QueriesFollowTheBufferRules) {
  HKEY key = Create("Software\\Test");
  ASSERT_EQ(RegSetString(key, "Selected", "abcdef"), 0);
  std::uint32_t type = 0, size = 0;
  // Without a buffer the call only reports type and size. The size counts the closing zero: six
  // letters and one make 7.
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 7u);
  char small[4] = "xyz";
  size = sizeof small;
  // Four bytes cannot hold seven: the call fails, sets the size to the 7 needed and leaves the
  // buffer as it was, with no part of the text copied.
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(small, "xyz");
  char buffer[16];
  // The size goes in as capacity and comes out as length, so it must be set again before the
  // buffer is used.
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key, "Selected", nullptr, &type, buffer, &size), 0);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, buffer, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  std::uint32_t three = 3;
  // A REG_DWORD is four bytes long, so a length of 2 is refused.
  EXPECT_EQ(RegSetValueEx(key, "Bad", 0, REG_DWORD, &three, 2), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueEx(nullptr, "Selected", nullptr, &type, buffer, &size),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndDeletion) {
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Nothing", &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(fs::exists(RegistryFilePath()));  // reading writes nothing
  // One call makes A, B and C together, along with Software above them.
  key = Create("Software\\A\\B\\C");
  ASSERT_EQ(RegSetDword(key, "v", 1), 0);
  // Deleting ignores letter case as reading does: "V" removes "v", and the second delete finds
  // nothing.
  EXPECT_EQ(RegDeleteValue(key, "V"), 0);
  EXPECT_EQ(RegGetDword(key, "v"), std::nullopt);
  EXPECT_EQ(RegDeleteValue(key, "v"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
  // Takes A with all below it, so B is gone too, while Software, the parent, must remain.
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
  // KEY_WRITE does not include reading, even for the handle that has just written the value.
  EXPECT_EQ(RegQueryValueEx(device, "SequenceEnabled", nullptr, nullptr, &value, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(device);
  RegCloseKey(config);

  HKEY reader = nullptr;
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100", &reader, KEY_READ), 0);
  // Also proves that the write through the other handle was stored.
  EXPECT_EQ(RegGetDword(reader, "SequenceEnabled"), 1u);
  EXPECT_EQ(RegSetDword(reader, "SequenceEnabled", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(reader, "SequenceEnabled"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(CreateKey(reader, "default", KEY_WRITE, &child), ERROR_ACCESS_DENIED);
  // An empty path names the handle's own key. Since nothing new is made, the read handle does not
  // stand in the way, and the new handle has the access asked for here.
  EXPECT_EQ(CreateKey(reader, "", KEY_WRITE, &child), 0);  // the key itself again, now writable
  EXPECT_EQ(RegSetDword(child, "SequenceEnabled", 0), 0);
  RegCloseKey(child);
  RegCloseKey(reader);

  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\V", 0, nullptr, 1, KEY_WRITE, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));  // volatile keys are not kept
  // The third argument must be zero; 1 is refused before it matters whether the key exists.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 1, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
}

// Whatever the store accepts must read back from its file.
TEST_F(RegistryTest, KeyNamesThatWouldBreakTheFileAreRefused) {
  // Puts a valid key in the file first, so that the comparison at the end is with real content.
  HKEY key = Create("Software\\one");
  ASSERT_EQ(RegSetDword(key, "v", 1), 0);
  RegCloseKey(key);
  const std::string before = FileText();
  // A key's name stands on one line of the file, between brackets, so a line break would split it.
  // The cases are a line feed inside, a carriage return at the end, and one inside followed by the
  // plain letters "lf".
  for (const char* name : {"Software\\two\nlines", "Software\\cr\r", "Software\\cr\rlf"}) {
    HKEY bad = nullptr;
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, name, KEY_WRITE, &bad), ERROR_INVALID_NAME);
    // Opening and deleting must also report a bad name, not a missing key.
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, name, &bad), ERROR_INVALID_NAME);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, name), ERROR_INVALID_NAME);
  }
  EXPECT_EQ(FileText(), before);
}

TEST_F(RegistryTest, TheRootNameEndsAtItsSeparator) {
  fs::create_directories(fs::path(RegistryFilePath()).parent_path());
  // The first header only begins like the root's name. Matching the prefix without its separator
  // would read it as the key "X\y" below the root. The temporary stream closes at the end of the
  // statement, so the store finds the whole text.
  std::ofstream(RegistryFilePath()) << "[HKEY_CURRENT_USERX\\y]\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\z]\n\"b\"=\"2\"\n";
  HKEY key = nullptr;
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "X\\y", &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "z", &key), 0);
  // A write makes the store put out its file anew, and the foreign section must not be carried
  // over.
  ASSERT_EQ(RegSetString(key, "c", "3"), 0);
  RegCloseKey(key);
  EXPECT_EQ(FileText().find("X\\y"), std::string::npos);
}

// A folder in the way gives the system's "path not found", not ENOTDIR (20).
TEST_F(RegistryTest, FileFailuresGiveSystemErrorCodes) {
  fs::create_directories(home / "hestora");
  // A plain file takes the place of the folder that should hold the store file.
  std::ofstream(home / "hestora" / "registry") << "not a folder";
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, "Software", KEY_WRITE, &key), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_PATH_NOT_FOUND);
  // A lookup that cannot reach the store must not pass for a missing key, which would give
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", &key), ERROR_PATH_NOT_FOUND);
}

// Links planted in the store, by someone who may write its folder or did
// before it was made, must not take the store's writes anywhere else.
TEST_F(RegistryTest, LinksPlantedInTheStoreAreNeverWrittenThrough) {
  const fs::path folder = fs::path(RegistryFilePath()).parent_path();
  fs::create_directories(folder);
  // Keeps group and others out whatever the umask, since a folder open to others is refused and
  // the links would then not be what is tested.
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path victim = home / "victim";
  std::ofstream(victim) << "precious";
  // The link's target does not exist, so creating the lock file through the link would make it
  // appear; that is checked below.
  fs::create_symlink(home / "made-by-the-lock", folder / "HKEY_CURRENT_USER.lock");
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_FALSE(fs::exists(home / "made-by-the-lock"));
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

// Tests two grounds for refusal apart: first the folder's mode, then its owner.
TEST_F(RegistryTest, AStoreFolderOthersMayChangeIsRefusedAndNothingIsWritten) {
  const fs::path folder = fs::path(RegistryFilePath()).parent_path();
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  HKEY key = nullptr;
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, "Software", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", &key), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_empty(folder));
  // The checks above still count when the rest is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  // With the mode narrow again, only the foreign owner is left as a reason to refuse. Root could
  // write here regardless, so the refusal must come from the store itself.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, "v", 1), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_empty(folder));
}

// Without HOME the store must not land in whatever folder the program was
// started from. The user "nobody" has a home that does not exist.
TEST_F(RegistryTest, WithoutAHomeTheStoreIsNeverPutInTheCurrentFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming a user without a home needs root";
  fs::create_directories(home);
  // Lets the child write here after it gives up root; otherwise an empty folder would prove
  // nothing.
  fs::permissions(home, fs::perms::all);
  const pid_t child = ::fork();
  // The child leaves by _exit, so it never runs the rest of the test or TearDown. Its code is 0 if
  // the write was refused, 1 if it went through and 3 if the preparation failed.
  if (child == 0) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // Changes folder while still root, then drops to the other user.
    if (::chdir(home.c_str()) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(RegSetDword(HKEY_CURRENT_USER, "v", 1) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::is_empty(home));
}

// Children write their own values many times while one value is rewritten
// by all of them with long texts: nothing may be lost or mixed.
TEST_F(RegistryTest, ConcurrentProcessesNeitherTearNorLoseValues) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  // Made before the forks, so that the children need only open it.
  HKEY key = Create("Software\\Shared");
  RegCloseKey(key);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY mine = nullptr;
      // Each child opens a handle of its own after the fork, and stops at its first failed call.
      bool ok = OpenKey(HKEY_CURRENT_USER, "Software\\Shared", &mine) == 0;
      for (int r = 0; r < kRounds && ok; ++r) {
        ok = RegSetDword(mine, ("writer" + std::to_string(w) + "_" + std::to_string(r)).c_str(), r) == 0;
        // Length and letter both name the writer: writer 2 stores 202 times 'c'. A mix of two
        // texts therefore fails the comparison below.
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
    // No child may have written the value yet.
    if (!common) continue;
    // Also guards front() below against an empty text.
    ASSERT_GE(common->size(), 200u);
    // Works back from the letter to the writer: 'c' gives 2, so the text must be 202 times 'c'.
    int w = common->front() - 'a';
    EXPECT_EQ(*common, std::string(200 + w, static_cast<char>('a' + w)));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All children have ended, so all 4 * 40 = 160 values must be there, each holding its round's
  // number.
  for (int w = 0; w < kWriters; ++w)
    for (int r = 0; r < kRounds; ++r)
      EXPECT_EQ(RegGetDword(reader, ("writer" + std::to_string(w) + "_" + std::to_string(r)).c_str()),
                static_cast<std::uint32_t>(r));
  RegCloseKey(reader);
}

}  // namespace
}  // namespace hestora::platform
