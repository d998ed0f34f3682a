#include "wizard/pages/DeviceVersion.h"

#include <cmath>
#include <cstdio>

#include "wizard/catalogue/RealText.h"

namespace hestora::wizard {

namespace {
constexpr int kLastVersionWithoutCommand = 12;
}

std::string VersionText(std::uint16_t versionNumber) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(versionNumber));
  std::string text(digits);
  text.insert(2, ".");
  if (text.front() == '0') text.erase(0, 1);
  return text;
}

int MajorVersion(const std::string& versionText) { return static_cast<int>(std::floor(TextToReal(versionText))); }

bool SwitchesByCommand(const std::string& versionText) {
  int number = 0;
  for (std::size_t i = versionText.size() < 2 ? 0 : versionText.size() - 2; i < versionText.size(); ++i) {
    const char c = versionText[i];
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number > kLastVersionWithoutCommand;
}

}  // namespace hestora::wizard
