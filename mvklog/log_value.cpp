#include "mvklog/log_value.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace hestora::mvklog {

namespace {

// The conversion letter of a format with exactly one conversion of the
// accepted kinds, or 0 when the format must not be applied.
char singleConversion(const char* format) {
  char found = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == '\0' || std::strchr("diuxXocsp", *p) == nullptr || found != 0) return 0;
    found = *p;
  }
  return found;
}

std::string fallbackText(const char* format, std::intptr_t value) {
  char hex[32];
  std::snprintf(hex, sizeof hex, " 0x%" PRIXPTR, static_cast<std::uintptr_t>(value));
  std::string text = format != nullptr ? format : "(null)";
  if (text.size() > kMaxValueText) text.resize(kMaxValueText);
  return text + hex;
}

}  // namespace

std::string FormatLogValue(const char* format, std::intptr_t value) {
  char conversion = format != nullptr ? singleConversion(format) : 0;
  if (conversion == 0) return fallbackText(format, value);
  // Callers pass 32-bit numbers; only the low half carries them.
  auto low = static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value));
  char text[kMaxValueText + 1];
  int n;
  switch (conversion) {
    case 'd':
    case 'i':
    case 'c':
      n = std::snprintf(text, sizeof text, format, static_cast<int>(low));
      break;
    case 's': {
      const char* string = value != 0 ? reinterpret_cast<const char*>(value) : "(null)";
      n = std::snprintf(text, sizeof text, format, string);
      break;
    }
    case 'p':
      n = std::snprintf(text, sizeof text, format, reinterpret_cast<void*>(value));
      break;
    default:
      n = std::snprintf(text, sizeof text, format, low);
      break;
  }
  if (n < 0) return fallbackText(format, value);
  return text;
}

}  // namespace hestora::mvklog
