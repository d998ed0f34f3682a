// DFU, through libusb-1.0, standing in for the DFU class driver: only the
// interfaces and devices that dfu_requests.h serves, with its requests.
// Device paths and instance ids: "usb:BUS-PORT[.PORT...]:INTERFACE",
// e.g. "usb:1-4.2:0", whose parent is the USB device "usb:1-4.2".
//
// Threads: any; Open serialises its claims under one lock, a claimed
// interface serialises its requests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/bus.h"
#include "platform/devices/host/dfu_requests.h"

struct libusb_device;

namespace hestora::devices::host {

class Context;
class ClaimedInterface;

// When libusb cannot start (no USB support), it says so once on stderr and
// finds no devices.
class LibusbDfu {
 public:
  explicit LibusbDfu(DfuPollLimits limits);
  ~LibusbDfu();
  LibusbDfu(const LibusbDfu&) = delete;
  LibusbDfu& operator=(const LibusbDfu&) = delete;

  // The DFU-mode interfaces present, by place on the bus.
  std::vector<InterfaceInfo> Interfaces();
  // The USB device of a DFU interface; nothing for an instance it does not know.
  std::optional<std::string> ParentOf(const std::string& instanceId);
  // A connection to a present DFU-mode interface; handles of one plug-in of a
  // device share its claim. ERROR_FILE_NOT_FOUND for any other path.
  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, std::uint32_t& error);

 private:
  std::shared_ptr<ClaimedInterface> Claim(libusb_device* device, int number, std::uint32_t& error);

  std::shared_ptr<Context> m_context;
  DfuPollLimits m_limits;
  std::mutex m_mutex;
  std::map<std::string, std::weak_ptr<ClaimedInterface>> m_claimed;  // by device path and address
};

}  // namespace hestora::devices::host
