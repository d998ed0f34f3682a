// The library's pure text rules: value formatting and filter patterns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mvklog/log_filter.h"
#include "mvklog/log_value.h"

namespace {

using hestora::mvklog::FormatLogValue;
using hestora::mvklog::MatchLogFilter;

// The library takes every value as an integer, so a text travels as its address and must outlive
// the call.
intptr_t Str(const char* s) { return reinterpret_cast<intptr_t>(s); }

// A format, its value and the text they give.
struct ValueCase {
  // The value holds a number or, for %s, the address from Str.
  const char* format;
  intptr_t value;
  std::string text;
};

// %u shows -1 as 4294967295, its low 32 bits without a sign. "%%" does not count as a conversion,
// so "100%% %d" still has exactly one, and a null text is spelled out instead of being read.
TEST(LogValue, OneConversionTakesTheValueWithItsOwnType) {
  const ValueCase cases[] = {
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

// One conversion is needed, without a length such as l and without *, which would ask for a second
// argument. None, two, or one that is refused like %n gives the format as it stands and 42 as
// 0x2A.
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
  // The limit holds for padding as well: 1999 blanks and a digit are cut to 1023 characters.
  EXPECT_EQ(FormatLogValue("%2000d", 1).size(), 1023u);
}

// What snprintf gives with room for everything, cut as the library cuts.
std::string CutReference(const std::string& format, intptr_t value, bool isString) {
  // 1 << 22 bytes, about 4.2 million, hold the widest field compared here, 1000000, so snprintf
  // itself cuts nothing. The cast to int takes the low 32 bits, as the library does.
  std::vector<char> text(1 << 22);
  if (isString)
    std::snprintf(text.data(), text.size(), format.c_str(), reinterpret_cast<const char*>(value));
  else
    std::snprintf(text.data(), text.size(), format.c_str(), static_cast<int>(value));
  return std::string(text.data()).substr(0, 1023);
}

// Wide fields give the cut text without the cut padding being formatted.
TEST(LogValue, WideFieldsGiveTheCutTextOfTheWholeField) {
  const std::string longText(1500, 'y');
  struct Case {
    std::string format;
    intptr_t value;
    bool isString;
  };
  std::vector<Case> cases;
  // '@' stands for the width.
  for (const std::string form : {"%@d", "%-@d", "%0@d", "%+@d", "<%@x>", "%#@o", "%-@.900d", "%@.3000u", "%-@.1100X"})
    for (int width : {1022, 1023, 1024, 2049, 5000, 1000000}) {
      std::string format = form;
      cases.push_back({format.replace(format.find('@'), 1, std::to_string(width)), -42, false});
    }
  // Formats without an s get the address of the text as their number. It may differ between runs,
  // but both sides convert the same value.
  for (const char* format : {"%.5000d", "%5000.3000d", "%6000.5000d", "%-6000.5000d", "%#9000.8000x", "100%% %3000d%%",
                             "%4000.1200s", "%-4000s|", "%.3000s", "%3000.10s"})
    cases.push_back({format, Str(longText.c_str()), std::strchr(format, 's') != nullptr});
  for (const Case& c : cases)
    EXPECT_EQ(FormatLogValue(c.format.c_str(), c.value), CutReference(c.format, c.value, c.isString)) << c.format;
}

// A reference text would need 2 GB here, so the results are written out. 2147483647 is the largest
// int: the bracketed case reaches it exactly with 1 + 2147483645 + 1, while one x before a field
// of that width goes beyond it.
TEST(LogValue, FieldsUpToTheLargestWidthAreCutNotFormattedInFull) {
  const ValueCase cases[] = {
      {"%2147483647d", 42, std::string(1023, ' ')},
      {"%-2147483647d", 42, "42" + std::string(1021, ' ')},
      {"%02147483647d", -5, "-" + std::string(1022, '0')},
      {"%.2147483647d", 42, std::string(1023, '0')},
      {"[%-2147483645.2147483644d]", 42, "[" + std::string(1022, '0')},
      {"%2147483647s", Str("ab"), std::string(1023, ' ')},
      {"x%2147483647d", 42, "x%2147483647d 0x2A"},  // longer than snprintf can tell: not applied
      {"%2147483648d", 42, "%2147483648d 0x2A"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogValue(c.format, c.value), c.text) << c.format;
}

// The text must begin with what stands before the first star and end with what follows the last;
// segments between are searched in order. A star may stand for nothing, and two in a row act as
// one. Without a star the pattern is a prefix, so "CHid" passes the same names as "CHid*".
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
  // MatchLogFilter takes the text first and the pattern second, the reverse of the order in the
  // cases.
  for (const auto& c : cases) EXPECT_EQ(MatchLogFilter(c.text, c.pattern), c.match) << c.pattern << " / " << c.text;
}

}  // namespace
