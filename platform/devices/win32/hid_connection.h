// One open handle of a HID collection through the HID class driver:
// CreateFileW on the interface path (overlapped), hid.dll for attributes,
// serial number, preparsed data and the input queue, ReadFile and WriteFile
// for reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/device_ids.h"
#include "platform/devices/bus.h"

namespace hestora::devices::win32 {

class HidConnection : public DeviceConnection {
 public:
  ~HidConnection() override = default;
  // The device has left the bus: waiting reads end and every call answers
  // ERROR_DEVICE_NOT_CONNECTED. Any thread; does not block.
  virtual void MarkGone() = 0;
};

// What the bus decides for a connection it opens.
struct HidOpening {
  // Whether a device of these ids may be opened (ERROR_FILE_NOT_FOUND when not).
  std::function<bool(const ids::UsbId&)> served;
  // Whether the connection's device node is still present, asked after a
  // failure (a removed device fails I/O with errors of other causes too).
  std::function<bool()> present;
  // Runs first in the connection's destructor.
  std::function<void(HidConnection*)> closing;
};

// Opens a HID interface path, overlapped.
std::unique_ptr<HidConnection> OpenHidCollection(const std::string& devicePath, std::uint32_t desiredAccess,
                                                 std::uint32_t shareMode, HidOpening opening, std::uint32_t& error);

}  // namespace hestora::devices::win32
