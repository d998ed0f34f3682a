#include "platform/devices/win32/setup_devices.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/core/win32/wide_text.h"

namespace hestora::devices::win32 {

namespace {

using platform::detail::Narrow;
using platform::detail::Widen;

::GUID Native(const platform::GUID& guid) {
  ::GUID native;
  static_assert(sizeof native == sizeof guid);
  std::memcpy(&native, &guid, sizeof native);
  return native;
}

std::string InstanceIdOf(DEVINST node) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return Narrow(id);
}

// The present node of an instance id.
bool Locate(const std::string& instanceId, DEVINST& node) {
  std::wstring id = Widen(instanceId);
  return CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS;
}

}  // namespace

std::vector<PresentInterface> PresentInterfacesOf(const platform::GUID& interfaceClass, std::uint32_t& error) {
  std::vector<PresentInterface> found;
  const ::GUID native = Native(interfaceClass);
  HDEVINFO set = SetupDiGetClassDevsW(&native, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return found;
  }
  error = ERROR_SUCCESS;
  SP_DEVICE_INTERFACE_DATA interface {};
  interface.cbSize = sizeof interface;
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &native, index, &interface); ++index) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<std::uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA node{};
    node.cbSize = sizeof node;
    // An interface that left between the two calls is simply not listed.
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, size, nullptr, &node)) continue;
    found.push_back({Narrow(detail->DevicePath), InstanceIdOf(node.DevInst)});
  }
  if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_ITEMS) {
    error = last;
    found.clear();
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

std::uint32_t ParentOfInstance(const std::string& instanceId, std::string& parent) {
  parent.clear();
  DEVINST node = 0, above = 0;
  if (!Locate(instanceId, node) || CM_Get_Parent(&above, node, 0) != CR_SUCCESS) return ERROR_FILE_NOT_FOUND;
  parent = InstanceIdOf(above);
  return parent.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

bool InstancePresent(const std::string& instanceId) {
  DEVINST node = 0;
  return Locate(instanceId, node);
}

}  // namespace hestora::devices::win32
