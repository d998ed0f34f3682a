/*
 * Gives devices and documents the one JSON and text form that the commands share. Values a device
 * cannot tell become null instead of an empty string, and each document goes out as a single line.
 */
#include "cli/Report.h"

#include <cstdio>

namespace hestora::cli {

namespace {

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

Json Document(const char* command) { return Json{{"schemaVersion", kSchemaVersion}, {"command", command}}; }

Json DeviceJson(const DeviceRecord& device) {
  return Json{{"kind", device.kind},
              {"modelKey", TextOrNull(device.modelKey)},
              {"serialNumber", TextOrNull(device.serialNumber)},
              {"firmwareVersion", TextOrNull(device.firmwareVersion)},
              {"mode", ModeName(device)},
              {"connection", device.connection},
              {"path", device.path},
              {"vendorId", device.upgradeMode ? Json(nullptr) : Json(Hex4(device.vendorId))},
              {"productId", device.upgradeMode ? Json(nullptr) : Json(Hex4(device.productId))}};
}

void WriteJsonLine(const Json& document) {
  // Indent -1 keeps the document on one line, and line feeds inside strings are escaped. The
  // replace handler puts a substitute character for invalid UTF-8, where the default would throw.
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

const char* ModeName(const DeviceRecord& device) { return device.upgradeMode ? "firmware-upgrade" : "normal"; }

std::string MicrophoneName(const DeviceRecord& device) {
  const std::string mode = device.upgradeMode ? " (firmware-upgrade mode)" : "";
  if (!device.serialNumber.empty()) return "microphone " + device.serialNumber + " on " + device.connection + mode;
  return "microphone on " + device.connection + mode;
}

}  // namespace hestora::cli
