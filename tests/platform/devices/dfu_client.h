// The DFU download and read-back sequence through the device-control API, as
// the firmware loader makes it: one status request after every block, a
// zero-length block at the end, 64-byte uploads until a short block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/device_io.h"

namespace hestora::devices::testing {

// The first present DFU interface opened, or INVALID_HANDLE_VALUE.
platform::HANDLE OpenFirstDfuDevice();

// Every present DFU interface's device path.
std::vector<std::string> DfuDevicePaths();

struct TransferResult {
  bool ok = false;
  std::uint32_t error = 0;    // GetLastError of the failing request
  std::string failedRequest;  // "download", "getstatus", "upload"
  std::uint16_t failedBlock = 0;
};

TransferResult Download(platform::HANDLE device, const std::vector<std::uint8_t>& image);
// Reads blocks until a short one; `image` receives what came back.
TransferResult Upload(platform::HANDLE device, std::vector<std::uint8_t>& image);
// A request without buffers (reset, clear status); GetLastError on failure.
bool SimpleRequest(platform::HANDLE device, std::uint32_t code);

}  // namespace hestora::devices::testing
