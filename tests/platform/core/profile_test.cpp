/*
 * Tests the reading of INI-style profile files: how sections and keys are matched, how values are
 * trimmed and cut to the caller's buffer, and how lists of names are laid out. The fixture owns
 * one temporary file per test; a test writes its whole text, then reads it back through the same
 * path. Buffers are often prefilled with '#' so that a write past the stated size shows up. Later
 * tests change the file between two reads and expect the new content, and the last one uses a path
 * with non-ASCII characters.
 */
#include "platform/core/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace hp = hestora::platform;

namespace {

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp replaces the X's in this array and creates the file, so the array must be writable.
    // The descriptor is closed at once because write() opens the file again by name.
    char pattern[] = "/tmp/hestora-profile-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void write(const std::string& text) {
    // Binary mode keeps the \r\n and \n line ends just as the test spells them, and "w" drops the
    // previous text, so each call replaces the whole file.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // Reads one value and also checks that the returned count equals the text's length without its
  // NUL. That holds for single values only, not for lists with embedded NULs, and size must not
  // exceed the 256 bytes of the local buffer.
  std::string get(const char* section, const char* key, const char* def = "DEF", std::size_t size = 256) {
    char buffer[256];
    std::size_t n = hp::GetPrivateProfileString(section, key, def, buffer, size, path_.c_str());
    EXPECT_EQ(n, std::string(buffer).size());
    return buffer;
  }

  std::string path_;
};

TEST_F(ProfileFile, ValuesFollowTheMatchingAndTrimmingRules) {
  // "Log Settings" appears twice here, the second time in capitals, and "Enable" appears again as
  // "enable" and in a comment line. The cases below depend on which of these is picked.
  write(
      "; leading comment\r\n"
      "stray=before any section\r\n"
      "  [ Log Settings ]  \r\n"
      "  Enable  =  yes  \r\n"
      "File=\" /tmp/a b.log \"\r\n"
      "   ; Enable=commented\r\n"
      "Half=\"open\r\n"
      "Empty=\r\n"
      "Quoted=\"\"\r\n"
      "enable=second\r\n"
      "NoEquals\r\n"
      "[other]\n"
      "Key=other value\n"
      "[LOG SETTINGS]\n"
      "Late=never seen\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Log Settings", "Enable", "yes"},           // trimmed
      {"log settings", "ENABLE", "yes"},           // any case, first key wins
      {"Log Settings", "File", " /tmp/a b.log "},  // one pair of quotes, inner blanks kept
      {"Log Settings", "Half", "\"open"},          // unbalanced quote kept
      {"Log Settings", "Empty", ""},
      {"Log Settings", "Quoted", ""},
      {"Log Settings", "NoEquals", "DEF"},
      {"Log Settings", "Late", "DEF"},  // only the first section counts
      {"Log Settings", "stray", "DEF"},
      {"Log Settings", "Missing", "DEF"},
      {"Nowhere", "Enable", "DEF"},
      {"other", "key", "other value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileFile, MissingFileAndNullDefaultGiveTheDefault) {
  char buffer[16] = "x";
  // The default is trimmed like a value: "dflt" and two trailing blanks come back as 4 characters.
  EXPECT_EQ(hp::GetPrivateProfileString("s", "k", "dflt  ", buffer, sizeof buffer, "/nonexistent/x.ini"), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(hp::GetPrivateProfileString("s", "k", nullptr, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ProfileFile, TextsAreCutToTheBuffer) {
  write("[s]\nk=abcdef\n");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // Size 4 leaves room for "abc" and the NUL, so 3 is returned and buffer[4] keeps its '#'. Size 1
  // yields just the NUL, and size 0 must write nothing at all.
  EXPECT_EQ(hp::GetPrivateProfileString("s", "k", "", buffer, 4, path_.c_str()), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], '#');
  EXPECT_EQ(hp::GetPrivateProfileString("s", "k", "", buffer, 1, path_.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
  buffer[0] = '#';
  EXPECT_EQ(hp::GetPrivateProfileString("s", "k", "", buffer, 0, path_.c_str()), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(get("s", "missing", "longdefault", 5), "long");
}

TEST_F(ProfileFile, SectionNamesAreListedInFileOrderRepeatsIncluded) {
  write("[One]\na=1\n[ Two ]\n[one]\n[Three]\n");
  char buffer[64];
  std::size_t n = hp::GetPrivateProfileSectionNames(buffer, sizeof buffer, path_.c_str());
  // Each name counts with its NUL: 4 + 4 + 4 + 6 = 18. The extra NUL that closes the list is
  // written at buffer[n] but not counted.
  EXPECT_EQ(std::string(buffer, n), std::string("One\0Two\0one\0Three\0", 18));
  EXPECT_EQ(buffer[n], '\0');
  // a null section is the same list
  EXPECT_EQ(hp::GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path_.c_str()), n);
}

TEST_F(ProfileFile, SectionNamesThatDoNotFitEndInTwoNuls) {
  write("[One]\n[Two]\n");
  // A list that fits returns its length without the closing NUL: 8 in a buffer of 9. A cut list
  // returns size - 2, because the last two bytes become NULs: with size 8, "One\0Tw" makes 6.
  struct Case {
    std::size_t size;
    std::size_t result;
    std::string content;
  } cases[] = {
      {9, 8, std::string("One\0Two\0\0", 9)},  // exact fit
      {8, 6, std::string("One\0Tw\0\0", 8)},
      {5, 3, std::string("One\0\0", 5)},
      {2, 0, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(hp::GetPrivateProfileSectionNames(buffer, c.size, path_.c_str()), c.result) << c.size;
    EXPECT_EQ(std::string(buffer, c.size), c.content) << c.size;
    // The byte just past the stated size must be untouched, cut or not.
    EXPECT_EQ(buffer[c.size], '#') << c.size;
  }
}

TEST_F(ProfileFile, EmptyListsAndKeyLists) {
  char buffer[32];
  EXPECT_EQ(hp::GetPrivateProfileSectionNames(buffer, sizeof buffer, "/nonexistent/x.ini"), 0u);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
  write("[s]\nA=1\nb=2\na=3\n");
  std::size_t n = hp::GetPrivateProfileString("S", nullptr, "", buffer, sizeof buffer, path_.c_str());
  // Keys are listed as written, and "a" stays in the list although it repeats "A" in another case.
  // The three names with their NULs make 6, and n + 1 takes in the closing NUL.
  EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0b\0a\0\0", 7));
}

// A file changed between two reads is read again, also when the change keeps
// its size and its modification time, or comes within one tick of the clock.
TEST_F(ProfileFile, AChangeBetweenTwoCallsIsSeen) {
  const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto setModified = [](const std::string& path, std::filesystem::file_time_type time) {
    std::filesystem::last_write_time(path, time);
  };
  struct Case {
    const char* name;
    bool settled;  // the file's times lie well in the past before the change
    std::function<void()> change;
    const char* expected;
  } cases[] = {
      {"rewritten at once", false, [&] { write("[s]\nk=new\n"); }, "new"},
      {"rewritten, old time put back", true,
       [&] {
         write("[s]\nk=new\n");
         setModified(path_, anHourAgo);
       },
       "new"},
      {"replaced by another file, old time put back", true,
       [&] {
         // The new file has the same size and time as the old one, since "old" and "new" are
         // equally long; after the rename only its identity and content differ.
         const std::string other = path_ + ".new";
         std::FILE* f = std::fopen(other.c_str(), "wb");
         std::fputs("[s]\nk=new\n", f);
         std::fclose(f);
         setModified(other, anHourAgo);
         std::rename(other.c_str(), path_.c_str());
       },
       "new"},
      {"removed", true, [&] { std::remove(path_.c_str()); }, "DEF"},
  };
  for (const auto& c : cases) {
    write("[s]\nk=old\n");
    if (c.settled) setModified(path_, anHourAgo);
    // The old value is read twice, so the change must be noticed even after a repeated read of an
    // unchanged file.
    EXPECT_EQ(get("s", "k"), "old") << c.name;
    EXPECT_EQ(get("s", "k"), "old") << c.name;
    c.change();
    EXPECT_EQ(get("s", "k"), c.expected) << c.name;
  }
}

// A profile under a user name with umlauts, as the path reaches the layer:
// UTF-8.
TEST(ProfileFilePath, AFileBelowAFolderWithUmlautsIsRead) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / std::u8string(u8"hestora-Jörg Müller-Straße");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings.ini") << "[s]\nk=Grüße\n";
  // u8string gives char8_t, whereas the function takes plain char; the bytes are copied over
  // unchanged further down.
  const std::u8string path = (folder / "settings.ini").u8string();
  char buffer[32];
  const std::size_t n =
      hp::GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, std::string(path.begin(), path.end()).c_str());
  EXPECT_EQ(std::string(buffer, n), "Grüße");
  std::filesystem::remove_all(folder);
}

}  // namespace
