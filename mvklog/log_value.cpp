#include "mvklog/log_value.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace hestora::mvklog {

namespace {

// The one conversion of a format: where it stands and its parts.
struct Conversion {
  std::size_t start = 0;  // at its '%'
  std::size_t end = 0;    // after its letter
  std::string_view flags;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> precision;
  char letter = 0;
};

std::uint64_t readDigits(const char*& p) {
  std::uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) number = std::min<std::uint64_t>(number * 10 + (*p - '0'), UINT64_MAX / 16);
  return number;
}

// The format's conversion when it holds exactly one of the accepted kinds.
std::optional<Conversion> singleConversion(const char* format) {
  std::optional<Conversion> found;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    Conversion conversion;
    conversion.start = static_cast<std::size_t>(p - format);
    ++p;
    if (*p == '%') continue;
    const char* flags = p;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    conversion.flags = std::string_view(flags, static_cast<std::size_t>(p - flags));
    if (*p >= '0' && *p <= '9') conversion.width = readDigits(p);
    if (*p == '.') {
      ++p;
      conversion.precision = readDigits(p);
    }
    if (*p == '\0' || std::strchr("diuxXocsp", *p) == nullptr || found) return std::nullopt;
    conversion.letter = *p;
    conversion.end = static_cast<std::size_t>(p + 1 - format);
    found = conversion;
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

// "%p" as glibc writes it, on every system (the Windows C runtime leaves out
// the "0x" and pads with zeros): a non-null pointer in lower-case hex after
// "0x", a null one as "(nil)", with the conversion's flags, width and
// precision.
int formatPointer(char* out, std::size_t size, const char* format, std::intptr_t value) {
  const std::optional<Conversion> c = singleConversion(format);
  std::string rewritten(format, c->start);
  rewritten += '%';
  if (value == 0) {
    if (c->flags.find('-') != std::string_view::npos) rewritten += '-';
    if (c->width) rewritten += std::to_string(*c->width);
    if (c->precision) rewritten += "." + std::to_string(std::max<std::uint64_t>(*c->precision, 5));
    rewritten += 's';
  } else {
    rewritten += c->flags;
    if (c->flags.find('#') == std::string_view::npos) rewritten += '#';
    if (c->width) rewritten += std::to_string(*c->width);
    if (c->precision) rewritten += "." + std::to_string(*c->precision);
    rewritten += "llx";
  }
  rewritten += format + c->end;
  if (value == 0) return std::snprintf(out, size, rewritten.c_str(), "(nil)");
  return std::snprintf(out, size, rewritten.c_str(),
                       static_cast<unsigned long long>(static_cast<std::uintptr_t>(value)));
}

int formatOne(char* out, std::size_t size, const char* format, char letter, std::intptr_t value) {
  // Callers pass 32-bit numbers; only the low half carries them.
  auto low = static_cast<std::uint32_t>(static_cast<std::uintptr_t>(value));
  switch (letter) {
    case 'd':
    case 'i':
    case 'c':
      return std::snprintf(out, size, format, static_cast<int>(low));
    case 's':
      return std::snprintf(out, size, format, value != 0 ? reinterpret_cast<const char*>(value) : "(null)");
    case 'p':
      return formatPointer(out, size, format, value);
    default:
      return std::snprintf(out, size, format, low);
  }
}

std::string withField(const char* format, const Conversion& c, std::optional<std::uint64_t> width,
                      std::optional<std::uint64_t> precision) {
  std::string text(format, c.start);
  text += '%';
  text += c.flags;
  if (width) text += std::to_string(*width);
  if (precision) text += "." + std::to_string(*precision);
  text += c.letter;
  text += format + c.end;
  return text;
}

// Widths and precisions up to this are formatted as they stand.
constexpr std::uint64_t kPlainField = 2 * (kMaxValueText + 1);
// Any visible part of a field lies within this many characters of its start.
constexpr std::uint64_t kVisible = kMaxValueText + 1;
// A precision past the longest number (22 octal digits of a pointer) only adds zeros.
constexpr std::uint64_t kNumberPrecision = 64;

// Length of the conversion alone with this precision and no width.
std::uint64_t bodyLength(const Conversion& c, std::optional<std::uint64_t> precision, std::intptr_t value) {
  const std::string alone = withField("", Conversion{0, 0, c.flags, {}, {}, c.letter}, std::nullopt, precision);
  return static_cast<std::uint64_t>(std::max(formatOne(nullptr, 0, alone.c_str(), c.letter, value), 0));
}

// Characters the format's own text gives: every '%' outside the conversion
// is the first of a "%%", which gives one.
std::uint64_t literalLength(const char* format, const Conversion& c) {
  std::uint64_t length = 0;
  for (std::size_t i = 0; format[i] != '\0'; ++i, ++length) {
    if (i == c.start) {
      i = c.end - 1;
      --length;
    } else if (format[i] == '%') {
      ++i;
    }
  }
  return length;
}

// The same format with padding that would all be cut away left out: the
// padding of a field is uniform, so beyond what can be seen its length
// changes nothing but the time snprintf takes to write it. Null when the
// whole text would be longer than snprintf can tell, as snprintf fails then.
std::optional<std::string> withVisibleField(const char* format, const Conversion& c, std::intptr_t value) {
  std::optional<std::uint64_t> precision = c.precision;
  std::uint64_t length;     // the body's real length
  std::uint64_t newLength;  // its length with the precision used
  const bool number = std::strchr("diuxXop", c.letter) != nullptr;
  if (number && precision && *precision > kNumberPrecision + kVisible) {
    const std::uint64_t at = bodyLength(c, kNumberPrecision, value);
    const bool growsWithPrecision = bodyLength(c, kNumberPrecision + 1, value) == at + 1;
    if (growsWithPrecision) {
      length = *precision - kNumberPrecision + at;
      precision = kNumberPrecision + kVisible;
      newLength = kVisible + at;
    } else {
      length = newLength = at;
      precision = kNumberPrecision;
    }
  } else {
    length = newLength = bodyLength(c, precision, value);
  }
  if (literalLength(format, c) + std::max(c.width.value_or(0), length) > INT_MAX) return std::nullopt;
  std::optional<std::uint64_t> width;
  if (c.width && *c.width > length) width = newLength + std::min(*c.width - length, kVisible);
  return withField(format, c, width, precision);
}

}  // namespace

std::string FormatLogValue(const char* format, std::intptr_t value) {
  const std::optional<Conversion> conversion = format != nullptr ? singleConversion(format) : std::nullopt;
  if (!conversion) return fallbackText(format, value);
  const std::uint64_t width = conversion->width.value_or(0);
  const std::uint64_t precision = conversion->precision.value_or(0);
  // What snprintf cannot take either.
  if (width > INT_MAX || precision > INT_MAX) return fallbackText(format, value);
  std::optional<std::string> rewritten;
  if (width > kPlainField || precision > kPlainField) {
    rewritten = withVisibleField(format, *conversion, value);
    if (!rewritten) return fallbackText(format, value);
  }
  char text[kMaxValueText + 1];
  if (formatOne(text, sizeof text, rewritten ? rewritten->c_str() : format, conversion->letter, value) < 0)
    return fallbackText(format, value);
  return text;
}

}  // namespace hestora::mvklog
