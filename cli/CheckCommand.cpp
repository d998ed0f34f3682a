// `check`: for each microphone, what the catalogue suggests, by the device
// status page's rule.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Firmware.h"
#include "cli/Log.h"
#include "cli/Report.h"
#include "platform/core/exit_status.h"
#include "wizard/upgrade/FirmwareSuggestion.h"

namespace hestora::cli {

namespace {

// The outcome for one microphone: status is the fixed word for programs, always a string literal
// so copies stay valid, and text is the sentence for people.
struct Verdict {
  const char* status;  // "update-available", "up-to-date", "no-firmware", "version-unknown"
  std::string text;
  wizard::FirmwareSuggestion suggestion;
};

Verdict Judge(const FirmwareSource& source, const DeviceRecord& microphone) {
  // Decided first, because without a known version there is nothing to compare with the catalogue;
  // the suggestion stays empty.
  if (microphone.upgradeMode) {
    return {"version-unknown", "in firmware-upgrade mode, version unknown (load an image with update --image)", {}};
  }
  wizard::FirmwareSuggestion suggestion = wizard::SuggestFirmware(source.catalogue, microphone.versionNumber);
  // Tested before newer, which says something only when an entry was found.
  if (suggestion.entry.IsEmpty()) {
    return {"no-firmware", microphone.firmwareVersion + ", no firmware of its major version in the catalogue",
            suggestion};
  }
  // The suggestion is handed on here too, so the JSON names the catalogue's image even for a
  // microphone that is up to date.
  if (!suggestion.newer) return {"up-to-date", "up to date (" + microphone.firmwareVersion + ")", suggestion};
  const std::string text = microphone.firmwareVersion + " -> " + suggestion.suggestedVersion + " available (" +
                           suggestion.entry.m_strName + ")";
  return {"update-available", text, suggestion};
}

}  // namespace

// Judges each microphone found and reports it as a line of text or an entry of one JSON document,
// which is written only at the end. The exit status sums up the whole run.
int RunCheck(const Options& options) {
  const FirmwareSource source = LoadFirmwareSource(options.firmwareFolder);
  mvkusblb::CHidManager manager;
  std::string failure;
  const std::vector<DeviceRecord> devices = FindDevices(manager, failure);
  // A failed search does not end the command: whatever devices came back are still judged, and the
  // failure decides the exit status.
  if (!failure.empty()) LogFailure(platform::kExitFailed, failure);

  Json microphones = Json::array();
  bool available = false;
  int found = 0;
  for (const DeviceRecord& device : devices) {
    if (!device.IsMicrophone()) continue;
    ++found;
    const Verdict verdict = Judge(source, device);
    // One microphone with an update is enough. The conversion to std::string makes this compare
    // the characters, not two pointers.
    available = available || std::string(verdict.status) == "update-available";
    LogStep("check: " + MicrophoneName(device) + ": " + verdict.text);
    if (!options.json) {
      std::printf("%s: %s\n", MicrophoneName(device).c_str(), verdict.text.c_str());
      continue;
    }
    Json entry = DeviceJson(device);
    entry["status"] = verdict.status;
    // The key is present in every entry and stays null when the catalogue offers nothing.
    entry["available"] = nullptr;
    if (!verdict.suggestion.entry.IsEmpty()) {
      entry["available"] = Json{{"version", verdict.suggestion.suggestedVersion},
                                {"image", verdict.suggestion.entry.m_strName},
                                {"description", verdict.suggestion.entry.m_strDescription}};
    }
    microphones.push_back(entry);
  }
  // A failure outranks an available update. With one microphone up to date and another outdated
  // the result is success; with none found, or none outdated, it is nothing to do.
  const int status = !failure.empty() ? platform::kExitFailed
                     : available      ? platform::kExitSuccess
                                      : platform::kExitNothingToDo;
  if (options.json) {
    Json document = Document("check");
    document["exitCode"] = status;
    document["firmwareFolder"] = source.folder;
    document["catalogueFound"] = source.catalogueFound;
    document["microphones"] = microphones;
    document["error"] = failure.empty() ? Json(nullptr) : Json(failure);
    WriteJsonLine(document);
  } else {
    if (found == 0) std::printf("No microphone found.\n");
    // Goes to standard error, so standard output holds only the results; the JSON carries the same
    // fact in catalogueFound.
    if (!source.catalogueFound) {
      std::fprintf(stderr, "hestora-cli: check: no catalogue in the firmware folder \"%s\"\n", source.folder.c_str());
    }
    if (!failure.empty()) std::fprintf(stderr, "hestora-cli: check: %s\n", failure.c_str());
  }
  return status;
}

}  // namespace hestora::cli
