// `devices`: every device of the maker that is present.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Log.h"
#include "cli/Report.h"
#include "platform/core/exit_status.h"

namespace hestora::cli {

namespace {

// Keeps the columns readable: a device in firmware-upgrade mode has no model, serial number or
// firmware to show.
std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

void PrintTable(const std::vector<DeviceRecord>& devices) {
  std::printf("%-19s %-10s %-10s %-9s %-17s %s\n", "KIND", "MODEL", "SERIAL", "FIRMWARE", "MODE", "CONNECTION");
  for (const DeviceRecord& d : devices) {
    // The header above uses the same widths, so change both together. The longest kind,
    // "classic-microphone", has 18 characters and fits the 19 of its column.
    std::printf("%-19s %-10s %-10s %-9s %-17s %s\n", d.kind.c_str(), OrDash(d.modelKey).c_str(),
                OrDash(d.serialNumber).c_str(), OrDash(d.firmwareVersion).c_str(), ModeName(d),
                OrDash(d.connection).c_str());
  }
}

}  // namespace

int RunDevices(const Options& options) {
  mvkusblb::CHidManager manager;
  std::string failure;
  const std::vector<DeviceRecord> devices = FindDevices(manager, failure);
  LogStep("devices: " + std::to_string(devices.size()) + " found");
  if (!failure.empty()) LogFailure(platform::kExitFailed, failure);
  // A failure outranks the number of devices: with two found and one enumeration failed the status
  // is still kExitFailed. Nothing to do means that the search worked and found none.
  const int status = !failure.empty()  ? platform::kExitFailed
                     : devices.empty() ? platform::kExitNothingToDo
                                       : platform::kExitSuccess;
  if (options.json) {
    Json document = Document("devices");
    document["exitCode"] = status;
    document["devices"] = Json::array();
    for (const DeviceRecord& device : devices) document["devices"].push_back(DeviceJson(device));
    // Always present, null on success, so a reader can test one field; the devices found stand
    // beside the error.
    document["error"] = failure.empty() ? Json(nullptr) : Json(failure);
    WriteJsonLine(document);
  } else {
    if (devices.empty()) {
      std::printf("No devices of the maker found.\n");
    } else {
      PrintTable(devices);
    }
    if (!failure.empty()) std::fprintf(stderr, "hestora-cli: devices: %s\n", failure.c_str());
  }
  return status;
}

}  // namespace hestora::cli
