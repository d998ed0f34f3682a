/*
 * Resets a device's USB port by having its parent hub cycle it. CyclePort gets the port number and
 * the parent's instance id from the device tree, turns the parent into a hub interface path, opens
 * that and sends the request. The hub handle is open for one call, and nothing is kept between
 * calls.
 */
#include "platform/devices/win32/port_cycle.h"

// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <initguid.h>
#include <setupapi.h>
#include <usbiodef.h>
#include <usbioctl.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "platform/core/win32/wide_text.h"
#include "platform/devices/win32/setup_devices.h"

namespace hestora::devices::win32 {

using platform::detail::Widen;

namespace {

// The interface path of the hub that a device node hangs on.
std::wstring HubPathOf(const std::string& hubInstance) {
  // With DIGCF_DEVICEINTERFACE the second argument may be a device instance id, which narrows the
  // set to that hub; index 0 is then its interface. The path stays empty when there is none.
  const std::wstring id = Widen(hubInstance);
  HDEVINFO set =
      SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_HUB, id.c_str(), nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return {};
  std::wstring path;
  SP_DEVICE_INTERFACE_DATA entry{};
  entry.cbSize = sizeof entry;
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HUB, 0, &entry)) {
    DWORD size = 0;
    // This call asks for the size alone, so its failure is expected. If it gives no size, the
    // minimum below still leaves room to write cbSize.
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    std::vector<std::uint8_t> buffer(std::max<DWORD>(size, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize is the size of the fixed structure, not of the buffer with its path.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr)) path = detail->DevicePath;
  }
  SetupDiDestroyDeviceInfoList(set);
  return path;
}

}  // namespace

std::uint32_t CyclePort(const std::string& instanceId) {
  std::uint32_t port = 0;
  const std::uint32_t found = HubPortOf(instanceId, port);
  if (found == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // it has left already
  if (found != ERROR_SUCCESS) return found;
  std::string hub;
  if (ParentOfInstance(instanceId, hub) != ERROR_SUCCESS) return ERROR_NOT_SUPPORTED;
  const std::wstring hubPath = HubPathOf(hub);
  if (hubPath.empty()) return ERROR_NOT_SUPPORTED;
  const HANDLE handle =
      CreateFileW(hubPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  USB_CYCLE_PORT_PARAMS cycle{};
  cycle.ConnectionIndex = port;
  DWORD returned = 0;
  const BOOL done =
      DeviceIoControl(handle, IOCTL_USB_HUB_CYCLE_PORT, &cycle, sizeof cycle, &cycle, sizeof cycle, &returned, nullptr);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  return error;
}

}  // namespace hestora::devices::win32
