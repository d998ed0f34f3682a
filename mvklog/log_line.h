// The log file's fixed layout: an 800-byte header of five lines, then lines
// of exactly 160 bytes (74-character prefix, a blank, 83 characters of text,
// CR LF), so that line n starts at byte 640 + 160 * n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hestora::mvklog {

inline constexpr std::size_t kLineSize = 160;
inline constexpr std::size_t kHeaderSize = 800;
inline constexpr std::size_t kTextWidth = 83;
inline constexpr std::size_t kPrefixWidth = 74;
inline constexpr std::size_t kColumnWidth = 12;
inline constexpr std::size_t kWrapLabelOffset = 160;
inline constexpr std::size_t kWrapNumberOffset = 172;
inline constexpr std::size_t kWrapNumberWidth = 10;
inline constexpr char kWrapLabel[] = "Wrapped at: ";

inline constexpr std::uint64_t LineOffset(std::uint64_t line) { return kHeaderSize - kLineSize + kLineSize * line; }

// The part of a path after its last '\' or '/', at most 12 characters,
// upper-cased when asked, control characters as blanks, right-aligned in 12
// characters; out holds 13.
void FormatNameColumn(char* out, const char* path, bool upperCase);

// The header with the given wrap position; out holds kHeaderSize + 1.
void FormatLogHeader(char* out, std::uint32_t wrapPosition);

struct LogLinePrefix {
  const char* process;  // 12-character column texts as FormatNameColumn makes them
  const char* binary;
  const char* source;
  std::uint32_t pid;
  int line;
};

// A first line of an entry (prefix with the time taken now) or, with prefix
// null, a continuation line. Text beyond 83 characters is cut; callers split
// longer texts. Control characters (below 0x20, and 0x7F) of the text and of
// the name columns are written as blanks. out holds kLineSize + 1.
void FormatLogLine(char* out, const LogLinePrefix* prefix, std::string_view text);

// 158 '*' and CR LF; out holds kLineSize + 1.
void FormatWrapMarker(char* out);

}  // namespace hestora::mvklog
