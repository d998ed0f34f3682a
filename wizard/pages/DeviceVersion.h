// How the device status page reads a microphone's 16-bit version number:
// four hexadecimal digits with a dot after the second and one leading zero
// dropped (0x0113 is "1.13", 0x1005 "10.05", 0x0009 "0.09").
#pragma once

#include <cstdint>
#include <string>

namespace hestora::wizard {

std::string VersionText(std::uint16_t versionNumber);

// The integer part of the version text read as a number (the catalogue's
// major version).
int MajorVersion(const std::string& versionText);

// Whether the firmware takes the command into firmware-upgrade mode: the
// version text's last two characters, read as a decimal number up to the
// first non-digit, are above 12.
bool SwitchesByCommand(const std::string& versionText);

}  // namespace hestora::wizard
