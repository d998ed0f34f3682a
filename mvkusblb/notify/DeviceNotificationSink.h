// What the device notification handler tells its owner (the manager): a HID
// interface arrived or the system resumed (add), a device handle went or the
// system suspends (remove), a device that joined the list asks to be
// registered for removal, and a hot key stands for a button. All four are
// called on the notification thread.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"
#include "platform/devices/notify/messages.h"

namespace hestora::mvkusblb {

// Posted to the notification window by the device list for a device that
// joined it: wParam is the device's synchronous handle.
inline constexpr std::uint32_t WM_APPEVENT_REGISTERDEVICE = platform::WM_USER + 100;

class DeviceNotificationSink {
 public:
  virtual ~DeviceNotificationSink() = default;
  // dwSource is the window message that caused the call: WM_DEVICECHANGE or
  // WM_POWERBROADCAST. hDevice 0 means none (add) or all (remove at a suspend).
  virtual std::int32_t AddDevice(platform::HANDLE hDevice, std::uint32_t dwSource) = 0;
  virtual std::int32_t RemoveDevice(platform::HANDLE hDevice, std::uint32_t dwSource) = 0;
  virtual std::int32_t RegisterDevice(platform::HANDLE hDevice) = 0;
  virtual std::int32_t SimulateButtonEvent(std::uint32_t code, std::uint32_t ignored) = 0;
};

}  // namespace hestora::mvkusblb
