/*
 * Turns the version number into text first, because the major-version lookup, the comparison and
 * the switch decision all work from that text.
 */
#include "wizard/upgrade/FirmwareSuggestion.h"

#include <cstdio>

#include "wizard/pages/DeviceVersion.h"

namespace hestora::wizard {

std::string CatalogueVersionText(double version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", version);
  return text;
}

FirmwareSuggestion SuggestFirmware(const CFirmwareCatalogue& catalogue, std::uint16_t versionNumber) {
  FirmwareSuggestion suggestion;
  suggestion.currentVersion = VersionText(versionNumber);
  catalogue.FindLatestForMajor(MajorVersion(suggestion.currentVersion), suggestion.entry);
  // Without an entry the suggested text stays empty, and an empty string is never greater than
  // another, so newer is false. With an entry, "1.14" against "1.13" gives true.
  if (!suggestion.entry.IsEmpty()) suggestion.suggestedVersion = CatalogueVersionText(suggestion.entry.m_dVersion);
  // Compared as texts, as the user reads them.
  suggestion.newer = suggestion.suggestedVersion > suggestion.currentVersion;
  suggestion.switchesByCommand = SwitchesByCommand(suggestion.currentVersion);
  return suggestion;
}

}  // namespace hestora::wizard
