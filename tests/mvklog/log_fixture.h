// A fresh folder per test with the settings file, the log file and the
// captured debugger output, and readers of the log's fixed-width records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mvklog_test {

inline constexpr std::size_t kHeader = 800;
inline constexpr std::size_t kLine = 160;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// The text column of a record (83 characters, trailing blanks removed).
std::string TextOf(const std::string& record);
// The record with its time column masked as "yy-mm-dd hh:mm:ss.cc"; fails the
// test when the column does not have that shape.
std::string MaskTime(const std::string& record);
// A record as the writer forms it, for comparing with masked ones.
std::string Record(const std::string& prefix74, const std::string& text);
std::string Continuation(const std::string& text);
// The 74-character prefix with a masked time for this process.
std::string Prefix(const std::string& binary, const std::string& source, int line);

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A module name unique to the running test, and its "binary" column.
  std::string Module() const;
  std::string Binary() const;
  // Writes <folder>/<name> with a [LOGInitSettings] section of these lines.
  std::string WriteSettings(const std::string& lines, const std::string& name = "TEST.INI");
  // Settings with Enable=yes, File=LogPath() and the extra lines.
  int Init(const std::string& extraLines = "", const char* source = "tests\\log_test.cpp", int line = 7);

  std::string LogPath() const { return folder_ + "/logs/test.log"; }
  std::string Log() const { return ReadFile(LogPath()); }
  std::vector<std::string> Records() const;  // every 160-byte record after the header
  std::string Debug() const { return ReadFile(folder_ + "/debug.txt"); }
  std::vector<std::string> DebugLines() const;  // split at line feeds, CR kept

  std::string folder_;
};

}  // namespace mvklog_test
