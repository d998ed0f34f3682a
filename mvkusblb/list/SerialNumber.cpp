/*
 * Reads a HID collection's serial number as UTF-16 and converts it to UTF-8. Any failure, in the
 * read, the conversion or the length, gives an empty string.
 */
#include "mvkusblb/list/SerialNumber.h"

#include <cstdint>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/devices/hid/hidsdi.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr std::uint32_t kSerialNumberBytes = 520;

// UTF-16 to UTF-8; false for a lone surrogate.
bool AppendUtf8(const char16_t* text, std::string* out) {
  for (; *text != 0; ++text) {
    std::uint32_t code = *text;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate at the end of the text meets the terminator here, so nothing is read past
      // it.
      if (text[1] < 0xDC00 || text[1] > 0xDFFF) return false;
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the low
      // half.
      code = 0x10000 + ((code - 0xD800) << 10) + (*++text - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // U+00E9 becomes C3 A9.
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return true;
}
}  // namespace

std::string ReadSerialNumber(HANDLE handle) {
  // The call may fill 260 units; the zeroed 261st keeps the text terminated.
  char16_t wide[kSerialNumberBytes / 2 + 1] = {};
  if (!HidD_GetSerialNumberString(handle, wide, kSerialNumberBytes)) return {};
  std::string text;
  // A text that does not fit with its terminator is not converted at all.
  if (!AppendUtf8(wide, &text) || text.size() >= kMaxPathLength) return {};
  return text;
}

}  // namespace hestora::mvkusblb
