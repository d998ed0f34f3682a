// One entry of the firmware catalogue: an image and what the catalogue says
// about it.
#pragma once

#include <string>

namespace hestora::wizard {

struct CFirmwareEntry {
  // The version that marks the empty entry, which stands for "no entry".
  static constexpr double kNoVersion = -1.0;

  std::string m_strName;           // image file name with extension, e.g. "abc.bin"
  double m_dVersion = kNoVersion;  // major version in the integer part, minor in two decimals
  std::string m_strDescription;

  bool IsEmpty() const { return m_dVersion == kNoVersion; }
};

}  // namespace hestora::wizard
