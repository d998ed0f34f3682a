/*
 * Checks the firmware catalogue and its number reader. The fixture writes an INI text to a
 * temporary folder, Load turns each section into an entry, and the tests then read the entries
 * directly or search them by major version or by name. TextToReal is tested apart from files, as
 * the reader of a number at the start of a text.
 */
#include "wizard/catalogue/FirmwareCatalogue.h"
#include "wizard/catalogue/RealText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/TempFolder.h"

namespace hestora::wizard {
namespace {

class CatalogueTest : public ::testing::Test {
 protected:
  // Every call overwrites the same file, so a test can load several texts one after the other; the
  // path returned goes straight to Load.
  std::string WriteCatalogue(const std::string& text) {
    const auto path = folder_.File("fwupgrade.ini");
    std::ofstream(path) << text;
    return path;
  }

  tests::TempFolder folder_;
  CFirmwareCatalogue catalogue_;
};

TEST_F(CatalogueTest, LoadKeepsFileOrderAndDefaults) {
  ASSERT_TRUE(
      catalogue_.Load(WriteCatalogue("[b.bin]\nVersion=1.12\nDescription=first\n"
                                     "[a.bin]\nVersion= 1.14abc\nDescription=\"quoted\"\nOther=x\n"
                                     "[same.bin]\nVersion=2.03\n"
                                     "[same.bin]\nVersion=2.04\n"
                                     "[noversion.bin]\nDescription=none\n")));
  const auto& entries = catalogue_.Entries();
  // A repeated section stays a separate entry; its values are the first one's.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].m_strName, "b.bin");
  EXPECT_DOUBLE_EQ(entries[0].m_dVersion, 1.12);
  EXPECT_EQ(entries[0].m_strDescription, "first");
  EXPECT_EQ(entries[1].m_strName, "a.bin");
  // Reading " 1.14abc" skips the blank and stops at the first letter.
  EXPECT_DOUBLE_EQ(entries[1].m_dVersion, 1.14);
  EXPECT_EQ(entries[1].m_strDescription, "quoted");
  EXPECT_EQ(entries[2].m_strName, "same.bin");
  EXPECT_DOUBLE_EQ(entries[2].m_dVersion, 2.03);
  EXPECT_EQ(entries[3].m_strName, "same.bin");
  // The second same.bin section says 2.04, yet 2.03 is expected, because values are looked up by
  // section name and the first match wins.
  EXPECT_DOUBLE_EQ(entries[3].m_dVersion, 2.03);
  EXPECT_EQ(entries[4].m_strName, "noversion.bin");
  EXPECT_DOUBLE_EQ(entries[4].m_dVersion, 0.0);
  EXPECT_EQ(entries[4].m_strDescription, "none");
}

TEST_F(CatalogueTest, LoadOfMissingOrEmptyFiles) {
  // Only the missing file makes Load fail; an empty file, or one with keys but no section, loads
  // as a catalogue without entries.
  EXPECT_FALSE(catalogue_.Load(folder_.File("missing.ini")));
  EXPECT_TRUE(catalogue_.Load(WriteCatalogue("")));
  EXPECT_TRUE(catalogue_.Load(WriteCatalogue("; no sections\nVersion=1.14\n")));
  EXPECT_TRUE(catalogue_.Entries().empty());
}

TEST_F(CatalogueTest, LoadStopsAtTheSectionListLimit) {
  // 250 names of 8 characters with their terminators fill 2250 characters;
  // only whole names within the first 2000 are catalogued.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "[s" + std::to_string(1000 + i) + ".bin]\nVersion=1.0" + "\n";
  ASSERT_TRUE(catalogue_.Load(WriteCatalogue(text)));
  const auto& entries = catalogue_.Entries();
  ASSERT_FALSE(entries.empty());
  // A name such as "s1000.bin" takes nine characters and a terminator, ten in all, so at most 200
  // of the 250 names fit in 2000. The lower bound of 199 allows for the last one being dropped at
  // the edge.
  EXPECT_LE(entries.size() * 10, 2000u);
  EXPECT_GE(entries.size(), 199u);
  // A name cut off at the limit would be shorter than nine characters.
  for (const auto& entry : entries) EXPECT_EQ(entry.m_strName.size(), 9u) << entry.m_strName;
}

TEST_F(CatalogueTest, FindLatestForMajor) {
  ASSERT_TRUE(catalogue_.Load(
      WriteCatalogue("[v112.bin]\nVersion=1.12\n[first114.bin]\nVersion=1.14\n[second114.bin]\nVersion=1.14\n"
                     "[v203.bin]\nVersion=2.03\n[zero.bin]\n")));
  const struct {
    int major;
    bool found;
    const char* name;
  } cases[] = {{1, true, "first114.bin"}, {2, true, "v203.bin"}, {3, false, ""}, {0, true, "first114.bin"}};
  for (const auto& c : cases) {
    // Filled with stale values to show that a search without a result clears the entry.
    CFirmwareEntry out{"stale.bin", 9.99, "stale"};
    EXPECT_EQ(catalogue_.FindLatestForMajor(c.major, out), c.found) << c.major;
    EXPECT_EQ(out.m_strName, c.name) << c.major;
    if (!c.found) {
      EXPECT_TRUE(out.IsEmpty());
      EXPECT_TRUE(out.m_strDescription.empty());
    }
  }
}

TEST_F(CatalogueTest, FindByNameIsExactAndCaseSensitive) {
  ASSERT_TRUE(catalogue_.Load(WriteCatalogue("[ABC.bin]\nVersion=1.1\n[abd.bin]\nVersion=1.2\nDescription=lower\n")));
  CFirmwareEntry out;
  ASSERT_TRUE(catalogue_.FindByName("abd.bin", out));
  EXPECT_DOUBLE_EQ(out.m_dVersion, 1.2);
  EXPECT_EQ(out.m_strDescription, "lower");
  // Unlike FindLatestForMajor, a failed FindByName leaves the caller's entry as it was. The names
  // tried differ from "ABC.bin" or "abd.bin" only in case, a missing extension or a trailing
  // blank.
  CFirmwareEntry untouched{"keep.bin", 3.0, "keep"};
  for (const char* name : {"abc.bin", "ABD.bin", "abd", "abd.bin "}) {
    EXPECT_FALSE(catalogue_.FindByName(name, untouched)) << name;
    EXPECT_EQ(untouched.m_strName, "keep.bin");
  }
}

// Leading blanks and a sign are accepted, and text without a number gives 0. Only a point
// separates decimals: "1,14" stops at the comma and gives 1.
TEST(TextToReal, ReadsTheLeadingNumberWhateverTheLocale) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.14", 1.14}, {"  \t2.03", 2.03}, {"1.14abc", 1.14}, {"+1.5", 1.5},   {"-2", -2.0},
               {"", 0.0},      {"abc", 0.0},       {"1,14", 1.0},     {"10.05", 10.05}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToReal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace hestora::wizard
