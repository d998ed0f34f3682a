// Wrapping in place, the wrap marker, and starting over on a damaged file.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "mvklog/mvklog.h"
#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {
namespace {

// The marker is as long as a record, 158 stars plus the line end making 160 bytes, so it can stand
// in for a line without shifting the others.
const std::string kMarker = std::string(158, '*') + "\r\n";

std::string ReadRange(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A range past the end of the file comes back shorter, and a file that cannot be opened gives an
  // empty string, so a comparison fails instead of meeting padding NULs.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

class LogWrap : public LogTest {
 protected:
  // Initialises, then removes the file so that the lines of the test start it.
  void StartEmpty(const std::string& settings) {
    ASSERT_EQ(Init(settings), 0);
    // Init has already put its settings block into the file, and those records would count towards
    // MaxLines. The module stays initialised, so the next comment creates the file again.
    ASSERT_EQ(std::remove(LogPath().c_str()), 0);
  }
  void Comment(const std::string& text) { ASSERT_EQ(fnLOGComment(Module().c_str(), "w.cpp", 1, text.c_str()), 0); }
  // The 22 bytes are the label "Wrapped at:" and a right-aligned number. That number is the
  // marker's line, counted from 1, or 0 while the file holds no marker.
  std::string WrapField() const { return ReadRange(LogPath(), 160, 22); }
  // Each record's comment text, or "*" for the marker.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // The marker is compared before the text is cut. For other records substr(8) drops the eight
    // blanks in front of a comment, and it would throw on a shorter text.
    for (const auto& r : Records()) texts.push_back(r == kMarker ? "*" : TextOf(r).substr(8));
    return texts;
  }
};

TEST_F(LogWrap, MaxLinesThreeMovesTheMarkerDownAndStartsOver) {
  StartEmpty("MaxLines=3\n");
  struct Step {
    const char* comment;
    const char* wrapField;
    std::vector<std::string> texts;
  } steps[] = {
      {"c1", "Wrapped at:          0", {"c1"}},
      {"c2", "Wrapped at:          0", {"c1", "c2"}},
      {"c3", "Wrapped at:          0", {"c1", "c2", "c3"}},
      {"c4", "Wrapped at:          2", {"c4", "*", "c3"}},
      {"c5", "Wrapped at:          3", {"c4", "c5", "*"}},
      {"c6", "Wrapped at:          0", {"c4", "c5", "c6"}},
      {"c7", "Wrapped at:          2", {"c7", "*", "c6"}},
  };
  for (const auto& step : steps) {
    Comment(step.comment);
    EXPECT_EQ(WrapField(), step.wrapField) << step.comment;
    EXPECT_EQ(Texts(), step.texts) << step.comment;
  }
}

// The lines of one entry wrap as the same lines written one by one would.
TEST_F(LogWrap, AnEntryThatWrapsWritesItsMarker) {
  StartEmpty("MaxLines=3\n");
  Comment("c1");
  // 75 characters fill one record, so an entry of n chunks makes n records.
  const auto chunk = [](char c) { return std::string(75, c); };
  struct Step {
    std::string parts;  // one record for each
    const char* wrapField;
    std::vector<std::string> texts;
  } steps[] = {
      {"abcd", "Wrapped at:          3", {chunk('c'), chunk('d'), "*"}},
      {"ef", "Wrapped at:          2", {chunk('f'), "*", chunk('e')}},
      {"gh", "Wrapped at:          0", {chunk('f'), chunk('g'), chunk('h')}},  // h takes the marker's place
  };
  for (const auto& step : steps) {
    std::string entry;
    for (char part : step.parts) entry += chunk(part);
    Comment(entry);
    EXPECT_EQ(WrapField(), step.wrapField) << step.parts;
    EXPECT_EQ(Texts(), step.texts) << step.parts;
  }
}

TEST_F(LogWrap, MaxLinesOneOverwritesTheOnlyLine) {
  StartEmpty("MaxLines=1\n");
  for (const char* comment : {"c1", "c2", "c3"}) {
    Comment(comment);
    EXPECT_EQ(WrapField(), "Wrapped at:          0");
    EXPECT_EQ(Texts(), std::vector<std::string>{comment});
  }
}

TEST_F(LogWrap, WithoutWrappingAFileLongerThanMaxLinesKeepsGrowing) {
  StartEmpty("WrapAtMax=no\nMaxLines=2\n");
  for (const char* comment : {"c1", "c2", "c3"}) Comment(comment);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"c1", "c2", "c3"}));
}

// Lines stay within 32-bit file offsets: a (sparse) file that reaches them
// wraps even without a line limit, and keeps its marker.
TEST_F(LogWrap, AFileAtThe32BitOffsetLimitWraps) {
  StartEmpty("");
  Comment("first");
  constexpr std::uint64_t kLastLine = 26843540;  // starts below 2^32 - 161, the next would not
  // Here truncate lengthens the file, up to the point where line kLastLine begins, so the next
  // comment becomes that line. Where the file system refuses such a size the test is skipped.
  if (truncate(LogPath().c_str(), static_cast<off_t>(kHeader + kLine * (kLastLine - 1))) != 0) {
    GTEST_SKIP() << "no sparse 4 GB file here";
  }
  Comment("last");
  EXPECT_EQ(TextOf(ReadRange(LogPath(), kHeader + kLine * (kLastLine - 1), kLine)), "        last");
  EXPECT_EQ(WrapField(), "Wrapped at:          0");
  Comment("wrapped");
  EXPECT_EQ(ReadRange(LogPath(), 160, 22), "Wrapped at:          2");
  EXPECT_EQ(TextOf(ReadRange(LogPath(), kHeader, kLine)), "        wrapped");
  EXPECT_EQ(ReadRange(LogPath(), kHeader + kLine, kLine), kMarker);
  std::remove(LogPath().c_str());
}

TEST_F(LogWrap, TheLogsFoldersAreCreated) {
  std::string deep = folder_ + "/a/b/c/deep.log";
  std::string settings = WriteSettings("Enable=yes\nFile=" + deep + "\n");
  ASSERT_EQ(fnLOGInit(Module().c_str(), "w.cpp", 1, settings.c_str()), 0);
  std::string log = ReadFile(deep);
  // The settings block written by fnLOGInit is 12 records long.
  ASSERT_EQ(log.size(), kHeader + 12 * kLine);
  EXPECT_EQ(log.substr(160, 22), "Wrapped at:          0");
}

// Damage, then one comment: the file starts over with the comment as line 1.
TEST_F(LogWrap, ADamagedFileStartsOverWithTheNewLine) {
  ASSERT_EQ(Init(), 0);
  struct Damage {
    const char* what;
    void (*apply)(const std::string& path);
    bool reported;
  } damages[] = {
      {"second line edited",
       [](const std::string& p) {
         std::string log = ReadFile(p);
         log[165] = 'X';
         WriteFile(p, log);
       },
       true},
      {"shorter than its header", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 500), 0); }, true},
      {"wrap position beyond the last line",
       [](const std::string& p) {
         std::string log = ReadFile(p);
         log.replace(172, 10, "        99");
         WriteFile(p, log);
       },
       true},
      {"empty", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }, false},
  };
  // Each damage meets the file the previous one left, which after the first case holds a single
  // line, so wrap position 99 lies well beyond it.
  for (const auto& damage : damages) {
    damage.apply(LogPath());
    WriteFile(folder_ + "/debug.txt", "");
    Comment(damage.what);
    EXPECT_EQ(Texts(), std::vector<std::string>{damage.what});
    EXPECT_EQ(WrapField(), "Wrapped at:          0");
    std::string report = "****LOG ERROR 00013 Invalid or damaged log file " + LogPath() + ".\n";
    // An empty file starts over like a new one, without a report. starts_with allows for further
    // debug output after the message.
    EXPECT_EQ(Debug().starts_with(report), damage.reported) << damage.what << ": " << Debug();
  }
}

}  // namespace
}  // namespace mvklog_test
