// RegisterDeviceNotificationA, looked up in user32 at each registration as
// the library always has done: the device base registers a device's handle
// with it, the notification handler the HID interface class.
#pragma once

#include <cstdint>

#include "mvkusblb/Log.h"
#include "platform/core/last_error.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/device_notification.h"

namespace hestora::mvkusblb {

using RegisterDeviceNotificationCall = platform::HDEVNOTIFY (*)(platform::HANDLE, const void*, std::uint32_t);

// Null when the call cannot be found; the failure is logged under the
// caller's unit.
inline RegisterDeviceNotificationCall FindRegisterDeviceNotification(const char* logUnit) {
  platform::HMODULE user32 = platform::GetModuleHandle("user32.dll");
  if (user32 == nullptr) {
    fnLOGNumErr(kLogModule, logUnit, __LINE__, static_cast<int>(platform::GetLastError()),
                "GetLastError() after GetModuleHandle(user32.dll)");
    return nullptr;
  }
  auto call =
      reinterpret_cast<RegisterDeviceNotificationCall>(platform::GetProcAddress(user32, "RegisterDeviceNotificationA"));
  if (call == nullptr) {
    fnLOGNumErr(kLogModule, logUnit, __LINE__, static_cast<int>(platform::GetLastError()),
                "GetLastError() after GetProcAddress(hLib, pfnRegisterDeviceNotification)");
  }
  return call;
}

}  // namespace hestora::mvkusblb
