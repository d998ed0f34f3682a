/*
 * Formats a 16-bit version number as text; the other two functions parse that text instead of the
 * number, so they depend on its exact layout.
 */
#include "wizard/pages/DeviceVersion.h"

#include <cmath>
#include <cstdio>

#include "wizard/catalogue/RealText.h"

namespace hestora::wizard {

namespace {
constexpr int kLastVersionWithoutCommand = 12;
}

std::string VersionText(std::uint16_t versionNumber) {
  // "%04x" with "." after the second digit: the high byte, then the low one.
  char text[8];
  std::snprintf(text, sizeof text, "%02x.%02x", static_cast<unsigned>(versionNumber >> 8),
                static_cast<unsigned>(versionNumber & 0xFF));
  return text[0] == '0' ? std::string(text + 1) : std::string(text);
}

int MajorVersion(const std::string& versionText) { return static_cast<int>(std::floor(TextToReal(versionText))); }

bool SwitchesByCommand(const std::string& versionText) {
  int number = 0;
  for (std::size_t i = versionText.size() < 2 ? 0 : versionText.size() - 2; i < versionText.size(); ++i) {
    const char c = versionText[i];
    // 0x0113 gives "1.13", so 13 is above the limit of 12; 0x011A gives "1.1A", which stops at the
    // letter with 1 and is not.
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number > kLastVersionWithoutCommand;
}

}  // namespace hestora::wizard
