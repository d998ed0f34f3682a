// One open handle of a HID collection through the HID class driver:
// CreateFileW on the interface path (overlapped), hid.dll for attributes,
// serial number, preparsed data and the input queue, ReadFile and WriteFile
// for reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/devices/bus.h"

namespace hestora::devices::win32 {

class HidConnection : public DeviceConnection {
 public:
  // Told whether the connection's device node is still present, after a
  // failure (a removed device fails I/O with errors of other causes too).
  using Presence = std::function<bool()>;

  ~HidConnection() override = default;
  // The device has left the bus: waiting reads end and every call answers
  // ERROR_DEVICE_NOT_CONNECTED. Any thread; does not block.
  virtual void MarkGone() = 0;
};

// Opens a HID interface path; only a collection of a device in
// ids::kHidDevices (ERROR_FILE_NOT_FOUND for any other). `closing` runs first
// in the connection's destructor.
std::unique_ptr<HidConnection> OpenHidCollection(const std::string& devicePath, std::uint32_t desiredAccess,
                                                 std::uint32_t shareMode, HidConnection::Presence presence,
                                                 std::function<void(HidConnection*)> closing, std::uint32_t& error);

}  // namespace hestora::devices::win32
