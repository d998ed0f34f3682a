/*
 * Narrows the connected devices to one microphone, settles on an image for it and has that image
 * checked. Options and device list go through Candidates, which must leave exactly one entry. A
 * microphone that can tell its version then gets a catalogue suggestion, while one in upgrade mode
 * depends on the image the user named. The first stage that cannot go on returns through Refuse,
 * so a result carries either a plan or a filled refusal.
 */
#include "cli/UpdatePlan.h"

#include "cli/Report.h"
#include "platform/core/exit_status.h"
#include "platform/path/path.h"
#include "wizard/pages/DeviceVersion.h"
#include "wizard/upgrade/FirmwareSuggestion.h"

namespace hestora::cli {

namespace {

using platform::kExitFailed;
using platform::kExitNothingToDo;
using platform::kExitUsage;

// The outcome is kept as a bare pointer, so pass a string literal or something else that outlives
// the result.
PlanResult Refuse(int exitCode, const char* outcome, std::string step, std::string message,
                  std::optional<DeviceRecord> microphone = std::nullopt) {
  PlanResult result;
  result.refusal = {exitCode, outcome, std::move(step), std::move(message), std::move(microphone)};
  return result;
}

// An empty option matches every microphone, and when both are given a device has to satisfy both.
std::vector<DeviceRecord> Candidates(const Options& options, const std::vector<DeviceRecord>& devices) {
  std::vector<DeviceRecord> found;
  for (const DeviceRecord& device : devices) {
    if (!device.IsMicrophone()) continue;
    if (!options.serial.empty() && device.serialNumber != options.serial) continue;
    if (!options.connection.empty() && device.connection != options.connection) continue;
    found.push_back(device);
  }
  return found;
}

std::string Listed(const std::vector<DeviceRecord>& microphones) {
  std::string text;
  for (const DeviceRecord& m : microphones) text += (text.empty() ? "" : ", ") + MicrophoneName(m);
  return text;
}

}  // namespace

PlanResult MakeUpdatePlan(const Options& options, const FirmwareSource& source,
                          const std::vector<DeviceRecord>& devices) {
  const std::vector<DeviceRecord> candidates = Candidates(options, devices);
  if (candidates.empty()) {
    std::string message = "no microphone found";
    // The serial number comes first: with both options given, the message names only the serial.
    if (!options.serial.empty()) {
      message = "no microphone with serial number " + options.serial +
                " (one in firmware-upgrade mode cannot tell it: choose it with --connection)";
    } else if (!options.connection.empty()) {
      message = "no microphone on " + options.connection;
    }
    return Refuse(kExitNothingToDo, "no-device", "find", message);
  }
  if (candidates.size() > 1) {
    return Refuse(kExitUsage, "refused", "find",
                  std::to_string(candidates.size()) + " microphones are present (" + Listed(candidates) +
                      "): choose one with --serial or --connection");
  }
  const DeviceRecord& microphone = candidates.front();

  std::string imagePath = options.image;
  // Stays -1 for a microphone in upgrade mode, whose running version is not known here.
  int major = -1;
  if (!microphone.upgradeMode) {
    // Asked for even when --image is given, because the major version and the way into upgrade
    // mode come from it too.
    const wizard::FirmwareSuggestion suggestion = wizard::SuggestFirmware(source.catalogue, microphone.versionNumber);
    major = wizard::MajorVersion(suggestion.currentVersion);
    // The two "up-to-date" answers below concern the catalogue's choice only; an image named by
    // the user passes them by.
    if (imagePath.empty()) {
      if (suggestion.entry.IsEmpty()) {
        return Refuse(
            kExitNothingToDo, "up-to-date", "find",
            "the catalogue in \"" + source.folder + "\" has no firmware for firmware " + microphone.firmwareVersion,
            microphone);
      }
      if (!suggestion.newer) {
        return Refuse(kExitNothingToDo, "up-to-date", "find",
                      "firmware " + microphone.firmwareVersion + " is up to date", microphone);
      }
      imagePath = source.folder;
      platform::PathAppend(imagePath, suggestion.entry.m_strName);
    }
    // Comes after the up-to-date answers, so that nobody is told to replug a microphone that has
    // nothing to install.
    if (!suggestion.switchesByCommand) {
      return Refuse(kExitFailed, "refused", "switch",
                    "firmware " + microphone.firmwareVersion +
                        " does not take the command into firmware-upgrade mode: unplug the microphone, hold the "
                        "two buttons on its top right while plugging it in, and run the update again",
                    microphone);
    }
  } else if (imagePath.empty()) {
    return Refuse(kExitUsage, "refused", "image",
                  "the microphone on " + microphone.connection +
                      " is in firmware-upgrade mode and cannot tell its version: name the image with --image",
                  microphone);
  }

  std::string failure;
  std::optional<CheckedImage> image = CheckImage(source, imagePath, major, failure);
  if (!image) return Refuse(kExitUsage, "refused", "image", failure, microphone);
  PlanResult result;
  // The expected version is taken from the checked image's entry, not from the suggestion, so it
  // also fits an image named with --image.
  result.plan = UpdatePlan{microphone, *image, wizard::CatalogueVersionText(image->entry.m_dVersion)};
  return result;
}

}  // namespace hestora::cli
