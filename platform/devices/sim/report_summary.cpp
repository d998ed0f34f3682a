/*
 * Turns the JSON report of a simulated bus into text, one paragraph for each device. Devices in
 * "hid" mode get their version line; the others are described by their firmware, which is matched
 * against the known images, and by what the request log shows after the last completed download.
 * Fields read with at() are required, and json throws when one is absent; those read with value()
 * have a default.
 */
#include "platform/devices/sim/report_summary.h"

#include <cstddef>
#include <cstdio>
#include <optional>

namespace hestora::devices::sim {
namespace {

using nlohmann::json;

// What the device did after its last completed download.
struct AfterDownload {
  bool readBack = false;
  bool reset = false;
};

// From the request log while it is whole; a cut log only tells that such
// requests were made at all.
AfterDownload WhatFollowedTheDownload(const json& device) {
  // The log must be present even when it was cut, as it is fetched before the check for dropped
  // entries.
  AfterDownload after;
  const json& log = device.at("requestLog");
  if (device.value("requestLogDropped", 0) != 0) {
    // These totals cover requests from before the download too, so here "yes" does not prove the
    // order.
    after.readBack = device.at("requests").value("upload", 0) > 0;
    after.reset = device.at("requests").value("reset", 0) > 0;
    return after;
  }
  // The zero-length download block that succeeded ends a download.
  std::optional<std::size_t> end;
  // The last match wins, so after two downloads only what followed the second counts. An entry
  // without a length reads as -1 and does not match.
  for (std::size_t i = 0; i < log.size(); ++i) {
    const json& entry = log[i];
    if (entry.at("request") == "download" && entry.value("length", -1) == 0 && !entry.contains("error")) end = i;
  }
  if (!end) return after;
  for (std::size_t i = *end + 1; i < log.size(); ++i) {
    // A request that failed neither read anything back nor reset the device.
    if (log[i].contains("error")) continue;
    if (log[i].at("request") == "upload") after.readBack = true;
    if (log[i].at("request") == "reset") after.reset = true;
  }
  return after;
}

// Gives the first image with the same digest, or an empty name, which the caller words as firmware
// that is none of the images.
std::string ImageName(const json& firmware, const std::vector<KnownImage>& images) {
  for (const KnownImage& image : images)
    if (image.sha256 == firmware.at("sha256")) return image.name;
  return "";
}

// As the wizard shows a version number: 0x0114 is 1.14.
std::string VersionText(const json& versionNumber) {
  char text[8];
  // The mask keeps the text at four digits, which the cuts below rely on: 0x0114 gives "1" and
  // "14", 0x1234 gives "12.34".
  std::snprintf(text, sizeof text, "%04x", versionNumber.get<unsigned>() & 0xFFFF);
  const std::string digits = text;
  return (digits[0] == '0' ? digits.substr(1, 1) : digits.substr(0, 2)) + "." + digits.substr(2);
}

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

// A device in normal mode holds no image the report shows: its version and,
// for a microphone, its trips to firmware-upgrade mode.
std::string SummariseHidDevice(const json& device) {
  std::string text = "  a HID device (" + device.at("type").get<std::string>() + ") reporting version " +
                     VersionText(device.at("versionNumber")) + ".";
  if (device.contains("upgrades"))
    text += " Entered firmware-upgrade mode: " + std::to_string(device.at("upgrades").get<unsigned>()) +
            " times; back from it: " + std::to_string(device.at("restarts").get<unsigned>()) + " times.";
  return text + "\n";
}

std::string SummariseDevice(const json& device, const std::vector<KnownImage>& images) {
  std::string text = "Simulated device \"" + device.at("name").get<std::string>() + "\"";
  text += device.value("present", false) ? ":\n" : " (no longer on the bus):\n";
  if (device.at("mode") == "hid") return text + SummariseHidDevice(device);
  const json& firmware = device.at("firmware");
  std::string about = std::to_string(firmware.at("length").get<std::size_t>()) + " bytes";
  if (firmware.contains("versionNumber")) about += ", version " + VersionText(firmware.at("versionNumber"));
  const std::string image = ImageName(firmware, images);
  const std::string held = image.empty() ? "firmware that is none of the images (" + about + ")"
                                         : image + " (" + about + ", matched by its SHA-256)";
  // Leaves before the request log is looked at, so a device without a completed download needs
  // none.
  if (device.value("completedDownloads", 0) == 0) return text + "  nothing was loaded; it still holds " + held + ".\n";
  const AfterDownload after = WhatFollowedTheDownload(device);
  text += "  it holds " + held + " now.\n";
  text += "  Download completed: yes. Read back afterwards: " + YesNo(after.readBack) +
          ". Reset afterwards: " + YesNo(after.reset) + ".\n";
  return text;
}

}  // namespace

std::string SummariseReport(const json& report, const std::vector<KnownImage>& images) {
  std::string text;
  for (const json& device : report.at("devices")) text += SummariseDevice(device, images);
  return text.empty() ? "No simulated device was on the bus.\n" : text;
}

}  // namespace hestora::devices::sim
