// DFU through WinUSB, standing in for the DFU class driver as libusb does on
// Linux: the interfaces of the driver's class that hestora-dfu.inf registers,
// and on them only what dfu_requests.h serves (a served device's DFU-mode
// interface, checked at opening from its descriptors). Handles of one path
// share one WinUSB session (winusb_session.h), as they share a claim on Linux.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/devices/bus.h"
#include "platform/devices/host/dfu_requests.h"

namespace hestora::devices::win32 {

class WinusbSession;

class WinusbDfu {
 public:
  explicit WinusbDfu(host::DfuPollLimits limits) : m_limits(limits) {}

  // `instanceId` is the device node of `devicePath`, for its presence and its
  // port reset.
  std::unique_ptr<DeviceConnection> Open(const std::string& devicePath, const std::string& instanceId,
                                         std::uint32_t& error);

 private:
  host::DfuPollLimits m_limits;
  std::mutex m_mutex;
  std::map<std::string, std::weak_ptr<WinusbSession>> m_sessions;  // by path key
};

}  // namespace hestora::devices::win32
