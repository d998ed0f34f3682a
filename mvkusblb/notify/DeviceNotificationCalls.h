// RegisterDeviceNotificationA and UnregisterDeviceNotification, looked up in
// user32 at each use as the library always has done: the device base
// registers a device's handle, the notification handler the HID interface
// class.
#pragma once

#include <cstdint>

#include "mvkusblb/Log.h"
#include "platform/core/last_error.h"
#include "platform/devices/modules.h"
#include "platform/devices/notify/device_notification.h"

namespace hestora::mvkusblb {

using RegisterDeviceNotificationCall = platform::HDEVNOTIFY (*)(platform::HANDLE, const void*, std::uint32_t);
using UnregisterDeviceNotificationCall = bool (*)(platform::HDEVNOTIFY);

// Null when user32 or the call cannot be found; the failure is logged under
// the caller's unit, that of the call with `notFoundText`.
inline platform::FARPROC FindUser32Call(const char* logUnit, const char* name, const char* notFoundText) {
  platform::HMODULE user32 = platform::GetModuleHandle("user32.dll");
  if (user32 == nullptr) {
    fnLOGNumErr(kLogModule, logUnit, __LINE__, static_cast<int>(platform::GetLastError()),
                "GetLastError() after GetModuleHandle(user32.dll)");
    return nullptr;
  }
  platform::FARPROC call = platform::GetProcAddress(user32, name);
  if (call == nullptr)
    fnLOGNumErr(kLogModule, logUnit, __LINE__, static_cast<int>(platform::GetLastError()), notFoundText);
  return call;
}

inline RegisterDeviceNotificationCall FindRegisterDeviceNotification(const char* logUnit) {
  return reinterpret_cast<RegisterDeviceNotificationCall>(
      FindUser32Call(logUnit, "RegisterDeviceNotificationA",
                     "GetLastError() after GetProcAddress(hLib, pfnRegisterDeviceNotification)"));
}

inline UnregisterDeviceNotificationCall FindUnregisterDeviceNotification(const char* logUnit) {
  return reinterpret_cast<UnregisterDeviceNotificationCall>(
      FindUser32Call(logUnit, "UnregisterDeviceNotification",
                     "GetLastError() after GetProcAddress(hLib, UnregisterDeviceNotification)"));
}

}  // namespace hestora::mvkusblb
