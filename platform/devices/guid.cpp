/*
 * Converts interface class identifiers between text and the GUID struct. Parsing checks the
 * overall shape first, then reads each group at its fixed position, and any bad digit rejects the
 * whole text.
 */
#include "platform/devices/guid.h"

#include <cstdio>

namespace hestora::platform {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`; false on anything else.
bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint64_t& value) {
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    // There is no bounds check here: ParseGuid has already fixed the length at 36, and its last
    // read ends at index 35.
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(d);
  }
  return true;
}

}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
  // Braces come off only as a pair, so a text with a single brace fails the length check below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  GUID guid{};
  std::uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  guid.Data1 = static_cast<std::uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  guid.Data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  guid.Data3 = static_cast<std::uint16_t>(v);
  // The step from 21 to 24 skips the dash at 23.
  static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
    guid.Data4[i] = static_cast<std::uint8_t>(v);
  }
  return guid;
}

std::string GuidToString(const GUID& g) {
  // 38 characters with braces and dashes, plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace hestora::platform
