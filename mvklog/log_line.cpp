#include "mvklog/log_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/core/local_time.h"

namespace hestora::mvklog {

namespace {

constexpr char kBanner[] = "MVKLOG trace log";
constexpr char kColumnHeading[] = "  date      time       process      pid      binary        source     line";
static_assert(sizeof kColumnHeading - 1 == kPrefixWidth);

// A control character in a logged text would break its record into several
// lines or forge others; it is written as a blank.
char visible(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F ? ' ' : c;
}

}  // namespace

void FormatNameColumn(char* out, const char* path, bool upperCase) {
  const char* name = path != nullptr ? path : "";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  std::size_t n = 0;
  while (n < kColumnWidth && name[n] != '\0') ++n;
  std::memset(out, ' ', kColumnWidth - n);
  for (std::size_t i = 0; i < n; ++i) {
    out[kColumnWidth - n + i] =
        visible(upperCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : name[i]);
  }
  out[kColumnWidth] = '\0';
}

void FormatLogHeader(char* out, std::uint32_t wrapPosition) {
  int n = std::snprintf(out, kHeaderSize + 1, "%-*s%s%s%*u%*s%*s%s%*s", 158, kBanner, "\r\n", kWrapLabel, 10,
                        wrapPosition, 138, "\r\n", 160, "\r\n", kColumnHeading, 86, "\r\n");
  std::memset(out + n, '-', 158);
  std::memcpy(out + n + 158, "\r\n", 3);
}

namespace {

// Every line is formed on each write, so the fixed columns are put in place
// directly rather than through the printf machinery.
char* putDecimal(char* at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  return at + digits;
}

char* putTwoDigits(char* at, int value, char separator) {
  putDecimal(at, value, 2);
  at[2] = separator;
  return at + 3;
}

}  // namespace

void FormatLogLine(char* out, const LogLinePrefix* prefix, std::string_view text) {
  std::memset(out, ' ', kLineSize - 2);
  std::memcpy(out + kLineSize - 2, "\r\n", 3);
  const std::size_t n = text.size() < kTextWidth ? text.size() : kTextWidth;
  for (std::size_t i = 0; i < n; ++i) out[kPrefixWidth + 1 + i] = visible(text[i]);
  if (prefix == nullptr) return;

  // yy-mm-dd hh:mm:ss.cc process pid binary source line
  platform::LocalTime now = platform::GetLocalTime();
  char* at = out;
  at = putTwoDigits(at, now.year % 100, '-');
  at = putTwoDigits(at, now.month, '-');
  at = putTwoDigits(at, now.day, ' ');
  at = putTwoDigits(at, now.hour, ':');
  at = putTwoDigits(at, now.minute, ':');
  at = putTwoDigits(at, now.second, '.');
  at = putTwoDigits(at, now.hundredths, ' ');
  std::memcpy(at, prefix->process, kColumnWidth);
  at += kColumnWidth + 1;
  for (int i = 7; i >= 0; --i) at[7 - i] = "0123456789ABCDEF"[(prefix->pid >> (4 * i)) & 0xF];
  at += 9;
  std::memcpy(at, prefix->binary, kColumnWidth);
  at += kColumnWidth + 1;
  std::memcpy(at, prefix->source, kColumnWidth);
  at += kColumnWidth + 1;
  // Five digits only; anything else would break the fixed width.
  putDecimal(at, prefix->line >= 0 && prefix->line < 100000 ? prefix->line : 0, 5);
}

void FormatWrapMarker(char* out) {
  std::memset(out, '*', kLineSize - 2);
  std::memcpy(out + kLineSize - 2, "\r\n", 3);
}

}  // namespace hestora::mvklog
