// Device and power notifications for windows (messages.h). Every top-level
// window receives WM_POWERBROADCAST (wParam PBT_APMSUSPEND or
// PBT_APMRESUMESUSPEND, lParam 0) from the bus that was current when it was
// made. WM_DEVICECHANGE reaches a window for what it registered:
//   an interface class  DBT_DEVICEARRIVAL and DBT_DEVICEREMOVECOMPLETE, lParam
//                       a DEV_BROADCAST_DEVICEINTERFACE_A with the class and
//                       the device path
//   a device handle     DBT_DEVICEREMOVECOMPLETE once the device behind it has
//                       left, lParam a DEV_BROADCAST_HANDLE with the handle
//                       and the registration
// The messages are posted, not sent: their records live until the message
// has been dispatched (or the next GetMessage, for one never dispatched).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/handles.h"
#include "platform/devices/guid.h"

namespace hestora::platform {

using HDEVNOTIFY = void*;

inline constexpr std::uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr std::uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr std::uint32_t DBT_DEVTYP_HANDLE = 6;

inline constexpr std::uint32_t PBT_APMSUSPEND = 4;
inline constexpr std::uint32_t PBT_APMRESUMESUSPEND = 7;

inline constexpr std::uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;
inline constexpr std::uint32_t DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;

struct DEV_BROADCAST_HDR {
  std::uint32_t dbch_size;
  std::uint32_t dbch_devicetype;
  std::uint32_t dbch_reserved;
};

// In a notification dbcc_name runs on past its declared length: the device
// path, ended by a null, and dbcc_size counts it.
struct DEV_BROADCAST_DEVICEINTERFACE_A {
  std::uint32_t dbcc_size;
  std::uint32_t dbcc_devicetype;
  std::uint32_t dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);

// 44 bytes on 32-bit, 56 on 64-bit (the handles widen): a filter gives
// sizeof, not a number.
struct DEV_BROADCAST_HANDLE {
  std::uint32_t dbch_size;
  std::uint32_t dbch_devicetype;
  std::uint32_t dbch_reserved;
  HANDLE dbch_handle;
  HDEVNOTIFY dbch_hdevnotify;
  GUID dbch_eventguid;
  std::int32_t dbch_nameoffset;
  std::uint8_t dbch_data[1];
};
static_assert(sizeof(DEV_BROADCAST_HANDLE) == (sizeof(void*) == 8 ? 56 : 44));

// Registers a window (`recipient`, an HWND) for the notifications that
// `filter` names: a DEV_BROADCAST_DEVICEINTERFACE_A for one interface class
// (any class with DEVICE_NOTIFY_ALL_INTERFACE_CLASSES), or a
// DEV_BROADCAST_HANDLE for a handle from CreateFile. The filter's size must be
// at least its record's and its handle a device's (ERROR_INVALID_PARAMETER,
// ERROR_INVALID_HANDLE); an unknown window fails with
// ERROR_INVALID_WINDOW_HANDLE. Only window recipients are supported. Does not
// block.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, std::uint32_t flags);

// Ends a registration; no message for it is posted after it returns, though
// one already queued is still delivered. ERROR_INVALID_HANDLE for an unknown
// one. Does not block beyond a notification being posted.
bool UnregisterDeviceNotification(HDEVNOTIFY notification);

}  // namespace hestora::platform
