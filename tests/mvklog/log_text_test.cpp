// The library's pure text rules: value formatting and filter patterns.
#include <gtest/gtest.h>

#include <string>

#include "mvklog/log_filter.h"
#include "mvklog/log_value.h"

namespace {

using hestora::mvklog::FormatLogValue;
using hestora::mvklog::MatchLogFilter;

intptr_t Str(const char* s) { return reinterpret_cast<intptr_t>(s); }

TEST(LogValue, OneConversionTakesTheValueWithItsOwnType) {
  struct Case {
    const char* format;
    intptr_t value;
    std::string text;
  } cases[] = {
      {"%d", 42, "42"},
      {"%d", -5, "-5"},
      {"%i", static_cast<intptr_t>(0x1FFFFFFFFLL), "-1"},  // low 32 bits only
      {"%u", -1, "4294967295"},
      {"%8X", 0x2E7A, "    2E7A"},
      {"%#x", 255, "0xff"},
      {"%o", 8, "10"},
      {"%c", 'A', "A"},
      {"[%-6d]", 7, "[7     ]"},
      {"%5.2s|", Str("abcdef"), "   ab|"},
      {"%s", Str("M2100"), "M2100"},
      {"%s", 0, "(null)"},
      {"100%% %d", 3, "100% 3"},
      {"%p", 0x10, "0x10"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogValue(c.format, c.value), c.text) << c.format;
}

TEST(LogValue, FormatsThatCannotBeAppliedShowTheFormatAndTheValueInHex) {
  struct Case {
    const char* format;
    std::string text;
  } cases[] = {
      {"no conversion", "no conversion 0x2A"},
      {"%d and %d", "%d and %d 0x2A"},
      {"%n", "%n 0x2A"},
      {"%ld", "%ld 0x2A"},
      {"%*d", "%*d 0x2A"},
      {"%", "% 0x2A"},
      {"%99999999999d", "%99999999999d 0x2A"},
      {nullptr, "(null) 0x2A"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogValue(c.format, 42), c.text) << (c.format ? c.format : "null");
}

TEST(LogValue, TextsAreCutAt1023Characters) {
  std::string longText(3000, 'x');
  EXPECT_EQ(FormatLogValue("%s", Str(longText.c_str())).size(), 1023u);
  EXPECT_EQ(FormatLogValue("%2000d", 1).size(), 1023u);
}

TEST(LogFilter, PatternsOfStarSeparatedSegments) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"", "anything", true},
      {"*", "anything", true},
      {"CHid", "CHidManager::Open", true},
      {"CHid*", "CHidManager::Open", true},
      {"CHid", "UsbHid", false},
      {"chid", "CHidManager", false},
      {"*Open", "CHidManager::Open", true},
      {"*Open", "CHidManager::Opened", false},
      {"*Device*", "UsbHidDeviceList", true},
      {"*Device*", "UsbHidList", false},
      {"CHid*Open", "CHidManager::Open", true},
      {"CHid*Open", "CHidManager::Close", false},
      {"CHid**Open", "CHidManager::Open", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxcyyb", false},
      {"ab*ab", "ab", false},  // the end must lie behind what the start matched
      {"ab*ab", "abab", true},
      {"*Open*Close", "OpenClose", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchLogFilter(c.text, c.pattern), c.match) << c.pattern << " / " << c.text;
}

}  // namespace
