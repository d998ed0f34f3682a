// What the program writes: JSON documents (each with its schemaVersion) on
// stdout, and the JSON form of a device, shared by every command.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/Devices.h"

namespace hestora::cli {

// Raised whenever a field changes its meaning or goes; new fields keep it.
inline constexpr int kSchemaVersion = 1;

using Json = nlohmann::ordered_json;

// A document that starts with schemaVersion and then the command.
Json Document(const char* command);
Json DeviceJson(const DeviceRecord& device);
// One line of JSON on stdout, flushed, so that a reader gets it at once.
void WriteJsonLine(const Json& document);

// "normal" or "firmware-upgrade".
const char* ModeName(const DeviceRecord& device);
// How the text output names a microphone: its serial number, or its
// connection while it cannot tell one.
std::string MicrophoneName(const DeviceRecord& device);

}  // namespace hestora::cli
