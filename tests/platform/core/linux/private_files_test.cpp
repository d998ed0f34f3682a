/*
 * Exercises the helpers that write files and judge folders where another user might have placed
 * something at the expected path. Each test gets a fresh temporary folder with a "victim" file,
 * and links to that file stand in for a planted name. Opening for writing must refuse such a link,
 * replacing must swap the link for a real file, and in both cases the victim's text has to stay as
 * it was. The folder check is tried with several modes, a link, a missing path, a plain file and,
 * as root, a foreign owner.
 */
#include "platform/core/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/TempFolder.h"

namespace hestora::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(victim) << "precious"; }
  tests::TempFolder folder;
  // Built from folder, so it must stay declared after it: members are initialised in order of
  // declaration.
  const std::string victim = folder.File("victim");
};

TEST_F(PrivateFilesTest, AWriterNeverFollowsALinkAtTheName) {
  const std::string link = folder.File("planted");
  fs::create_symlink(victim, link);
  for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_APPEND | O_CREAT, O_RDWR}) {
    // Cleared on each pass, so an ELOOP left by the previous flags can't satisfy the check below.
    errno = 0;
    EXPECT_EQ(OpenForWriting(link.c_str(), flags, 0600), -1) << flags;
    EXPECT_EQ(errno, ELOOP) << flags;
  }
  EXPECT_EQ(ReadText(victim), "precious");
  const int fd = OpenForWriting(folder.File("plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

TEST_F(PrivateFilesTest, AReplacedFileIsWholeAndALinkInItsPlaceIsReplacedNotWrittenThrough) {
  const std::string target = folder.File("store");
  fs::create_symlink(victim, target);
  std::string error;
  ASSERT_TRUE(ReplaceFile(target, "new contents", true, error)) << error;
  EXPECT_EQ(ReadText(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadText(target), "new contents");
  // Exactly mode 0600: no group, other or execute bit may be set.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the two files remains: the temporary was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

  EXPECT_FALSE(ReplaceFile(folder.File("missing/store"), "x", false, error));
  EXPECT_NE(error.find(folder.File("missing/store")), std::string::npos) << error;
}

TEST_F(PrivateFilesTest, OnlyAFolderOfThisUserThatNoOneElseMayWriteHoldsPrivateFiles) {
  const std::string own = folder.File("own");
  fs::create_directory(own);
  ::chmod(own.c_str(), 0700);
  std::string why;
  EXPECT_TRUE(IsPrivateFolder(own, why)) << why;

  struct Case {
    const char* name;
    mode_t mode;
    const char* says;
  };
  for (const Case& c : {Case{"group", 0770, "is writable by others (mode 0770)"},
                        Case{"everyone", 0777, "is writable by others (mode 0777)"}}) {
    const std::string path = folder.File(c.name);
    // The mode is set by a separate chmod because the umask applies at creation; with umask 022 a
    // folder asked for as 0777 would end up 0755 and not be writable by others.
    fs::create_directory(path);
    ::chmod(path.c_str(), c.mode);
    EXPECT_FALSE(IsPrivateFolder(path, why)) << c.name;
    EXPECT_EQ(why, path + " " + c.says);
  }
  const std::string link = folder.File("link");
  fs::create_directory_symlink(own, link);
  EXPECT_FALSE(IsPrivateFolder(link, why));
  EXPECT_EQ(why, link + " is a symbolic link, not a folder");

  // When the path is missing or no folder, the reason stays empty and errno tells the cause. A
  // text in why is expected only for a folder or link that was found and turned down.
  EXPECT_FALSE(IsPrivateFolder(folder.File("missing"), why));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(why, "");
  EXPECT_FALSE(IsPrivateFolder(victim, why));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(why, "");

  // Only the ownership check below is skipped for ordinary users; everything above has already run
  // by then.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string foreign = folder.File("foreign");
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(IsPrivateFolder(foreign, why));
  EXPECT_EQ(why, foreign + " belongs to user 65534, not to this user (0)");
}

}  // namespace
}  // namespace hestora::platform
