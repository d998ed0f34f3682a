/*
 * Checks the file search and the existence test against real files in a temporary folder. Each
 * test creates its files with Touch, turns a mask into a full pattern with Pattern and compares
 * the names found, which come back without their folder. The folder is made anew before each test
 * and removed after it.
 */
#include "platform/path/find_files.h"
#include "platform/path/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace hestora::platform {
namespace {

namespace fs = std::filesystem;

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's, so tests running side by side stay apart. The
    // removal below clears what an interrupted run left behind.
    dir_ = fs::path(::testing::TempDir()) /
           ("find_files_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::string Pattern(const std::string& mask) const { return (dir_ / mask).string(); }

  fs::path dir_;
};

TEST_F(FindFilesTest, ListsMatchingFilesSortedAndSkipsFolders) {
  // On Windows A.BIN normally opens the existing a.bin; on Linux it is a second file that the mask
  // does not match. One expected list thus fits both. x.bin.bak shows that the mask must match to
  // the end of the name.
  for (const char* name : {"b.bin", "a.bin", "image.v2.bin", ".hidden.bin", "a.htm", "A.BIN", "x.bin.bak"}) Touch(name);
  fs::create_directory(dir_ / "folder.bin");
  const std::vector<std::string> expected = {".hidden.bin", "a.bin", "b.bin", "image.v2.bin"};
  EXPECT_EQ(FindFiles(Pattern("*.bin")), expected);
  EXPECT_EQ(FindFiles(Pattern("?.htm")), std::vector<std::string>{"a.htm"});
}

TEST_F(FindFilesTest, EmptyOrMissingFolderGivesNothing) {
  EXPECT_TRUE(FindFiles(Pattern("*.bin")).empty());
  EXPECT_TRUE(FindFiles((dir_ / "missing" / "*.bin").string()).empty());
}

TEST_F(FindFilesTest, PathFileExistsSeesFilesAndFolders) {
  Touch("a.bin");
  EXPECT_TRUE(PathFileExists((dir_ / "a.bin").string()));
  EXPECT_TRUE(PathFileExists(dir_.string()));
  EXPECT_FALSE(PathFileExists((dir_ / "b.bin").string()));
}

// Names are UTF-8 on both systems, whatever the system's own code page.
TEST_F(FindFilesTest, AFirmwareFolderNamedInCyrillicIsSearchedAndFound) {
  const fs::path folder = dir_ / std::u8string(u8"Прошивка");
  fs::create_directories(folder);
  std::ofstream(folder / std::u8string(u8"Тальвио_1_14.bin")) << "x";
  // On Windows string() would convert to the system's code page, so the UTF-8 bytes are taken from
  // u8string and copied one by one into a std::string.
  const std::u8string pattern = (folder / "*.bin").u8string();
  const std::vector<std::string> found = FindFiles(std::string(pattern.begin(), pattern.end()));
  EXPECT_EQ(found, std::vector<std::string>{"Тальвио_1_14.bin"});
  const std::u8string folderName = folder.u8string();
  EXPECT_TRUE(PathFileExists(std::string(folderName.begin(), folderName.end())));
}

}  // namespace
}  // namespace hestora::platform
