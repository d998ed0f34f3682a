#include "mvklog/log_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/core/local_time.h"

namespace hestora::mvklog {

namespace {

constexpr char kBanner[] = "MVKLOG trace log";
constexpr char kColumnHeading[] =
    "  date      time       process      pid      binary        source     line";
static_assert(sizeof kColumnHeading - 1 == kPrefixWidth);

constexpr int kWidth(std::size_t n) { return static_cast<int>(n); }

}  // namespace

void FormatNameColumn(char* out, const char* path, bool upperCase) {
  const char* name = path != nullptr ? path : "";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  char cut[kColumnWidth + 1];
  std::size_t n = 0;
  for (; n < kColumnWidth && name[n] != '\0'; ++n) {
    cut[n] = upperCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[n]))) : name[n];
  }
  cut[n] = '\0';
  std::snprintf(out, kColumnWidth + 1, "%*s", kWidth(kColumnWidth), cut);
}

void FormatLogHeader(char* out, std::uint32_t wrapPosition) {
  int n = std::snprintf(out, kHeaderSize + 1, "%-*s%s%s%*u%*s%*s%s%*s", 158, kBanner, "\r\n", kWrapLabel, 10,
                        wrapPosition, 138, "\r\n", 160, "\r\n", kColumnHeading, 86, "\r\n");
  std::memset(out + n, '-', 158);
  std::memcpy(out + n + 158, "\r\n", 3);
}

void FormatLogLine(char* out, const LogLinePrefix* prefix, std::string_view text) {
  int textWidth = kWidth(text.size() < kTextWidth ? text.size() : kTextWidth);
  if (prefix == nullptr) {
    std::snprintf(out, kLineSize + 1, "%*s%s%-*.*s%s", kWidth(kPrefixWidth), "", " ", kWidth(kTextWidth), textWidth,
                  text.data(), "\r\n");
    return;
  }
  platform::LocalTime now = platform::GetLocalTime();
  char time[64];
  std::snprintf(time, sizeof time, "%02d%s%02d%s%02d%s%02d%s%02d%s%02d%s%.2d", now.year % 100, "-", now.month, "-",
                now.day, " ", now.hour, ":", now.minute, ":", now.second, ".", now.hundredths);
  // Five digits only; anything else would break the fixed width.
  int line = prefix->line >= 0 && prefix->line < 100000 ? prefix->line : 0;
  std::snprintf(out, kLineSize + 1, "%.20s%s%*s%s%08X%s%*s%s%*s%s%0*d%s%-*.*s%s", time, " ", kWidth(kColumnWidth),
                prefix->process, " ", prefix->pid, " ", kWidth(kColumnWidth), prefix->binary, " ",
                kWidth(kColumnWidth), prefix->source, " ", 5, line, " ", kWidth(kTextWidth), textWidth, text.data(),
                "\r\n");
}

void FormatWrapMarker(char* out) {
  std::memset(out, '*', kLineSize - 2);
  std::memcpy(out + kLineSize - 2, "\r\n", 3);
}

}  // namespace hestora::mvklog
