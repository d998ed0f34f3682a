// What the catalogue suggests for a microphone of a given version number:
// the newest image of the same major version, whether it is newer (the two
// version texts compared as the user reads them), and whether the microphone
// takes the command into firmware-upgrade mode. The device status page and
// the command-line program decide by it alike.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/catalogue/FirmwareCatalogue.h"

namespace hestora::wizard {

struct FirmwareSuggestion {
  std::string currentVersion;    // "1.13"
  CFirmwareEntry entry;          // the empty entry when the catalogue has none
  std::string suggestedVersion;  // "1.14"; empty without an entry
  bool newer = false;
  bool switchesByCommand = false;
};

FirmwareSuggestion SuggestFirmware(const CFirmwareCatalogue& catalogue, std::uint16_t versionNumber);

// A catalogue version as the user reads it, two decimals ("1.14").
std::string CatalogueVersionText(double version);

}  // namespace hestora::wizard
