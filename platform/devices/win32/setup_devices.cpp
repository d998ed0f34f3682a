/*
 * Answers questions about the Windows device tree: which interfaces of a class are present, who a
 * node's parent is and which hub port it sits on. Questions about one instance id go through
 * WithPresentNode, which opens a device set, runs a callback on the node and frees the set again.
 * InterfaceOfPath builds on PresentInterfacesOf and compares paths by PathKey. Nothing is cached,
 * so an answer holds for the moment of the call and a device may leave right after it.
 */
#include "platform/devices/win32/setup_devices.h"

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/core/win32/wide_text.h"
#include "platform/devices/win32/instance_ids.h"

namespace hestora::devices::win32 {

namespace {

using platform::detail::Narrow;
using platform::detail::Widen;

::GUID Native(const platform::GUID& guid) {
  ::GUID native;
  static_assert(sizeof native == sizeof guid);
  // The two GUID types are distinct to the compiler, so the bytes are copied; the assertion above
  // stops the build if their sizes differ.
  std::memcpy(&native, &guid, sizeof native);
  return native;
}

std::string InstanceIdOf(DEVINST node) {
  // Zeroed and one longer than the length passed on, so the text is terminated whatever the call
  // fills in. An id that cannot be read gives an empty string.
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return Narrow(id);
}

// Calls `use` with the node of a present instance id, in a set of its own;
// false when it is not present. Through SetupAPI: Wine has no
// CM_Locate_DevNodeW.
template <typename Use>
bool WithPresentNode(const std::string& instanceId, Use use) {
  const std::wstring id = Widen(instanceId);
  HDEVINFO set =
      SetupDiGetClassDevsW(nullptr, id.c_str(), nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  // `use` runs while the set is open, so it must copy what it needs from `node` and not keep the
  // set. If it returns false, the node counts as not present.
  const bool present = SetupDiEnumDeviceInfo(set, 0, &node) && use(set, node);
  SetupDiDestroyDeviceInfoList(set);
  return present;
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
  SP_DEVICE_INTERFACE_DATA entry{};
  entry.cbSize = sizeof entry;
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &native, index, &entry); ++index) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    // The size query above fails by design; a size below the fixed structure means it gave no
    // usable answer, and the entry is left out.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<std::uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA node{};
    node.cbSize = sizeof node;
    // An interface that left between the two calls is simply not listed.
    if (!SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, &node)) continue;
    found.push_back({Narrow(detail->DevicePath), InstanceIdOf(node.DevInst)});
  }
  // The loop ends when the enumeration fails, and the last error tells why: ERROR_NO_MORE_ITEMS is
  // the normal end. Anything else drops the partial list, so the caller does not take it for
  // complete. It is read before the set is destroyed, as that may change it.
  if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_ITEMS) {
    error = last;
    found.clear();
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

std::optional<InterfaceAtPath> InterfaceOfPath(const std::string& devicePath,
                                               std::initializer_list<platform::GUID> classes) {
  // By enumeration: Wine has no SetupDiOpenDeviceInterfaceW.
  const std::string key = PathKey(devicePath);
  // Classes are tried in the order given and the first match wins. One whose enumeration fails
  // yields an empty list and so counts as no match.
  for (const platform::GUID& interfaceClass : classes) {
    std::uint32_t error = ERROR_SUCCESS;
    for (const PresentInterface& present : PresentInterfacesOf(interfaceClass, error))
      if (PathKey(present.devicePath) == key) return InterfaceAtPath{interfaceClass, present.instanceId};
  }
  return std::nullopt;
}

std::uint32_t ParentOfInstance(const std::string& instanceId, std::string& parent) {
  // Cleared first because an empty `parent` is the failure sign below, for an absent node and for
  // one without a parent.
  parent.clear();
  WithPresentNode(instanceId, [&](HDEVINFO, SP_DEVINFO_DATA& node) {
    DEVINST above = 0;
    if (CM_Get_Parent(&above, node.DevInst, 0) == CR_SUCCESS) parent = InstanceIdOf(above);
    return true;
  });
  return parent.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

bool InstancePresent(const std::string& instanceId) {
  return WithPresentNode(instanceId, [](HDEVINFO, SP_DEVINFO_DATA&) { return true; });
}

std::uint32_t HubPortOf(const std::string& instanceId, std::uint32_t& port) {
  DWORD address = 0;
  const bool present = WithPresentNode(instanceId, [&](HDEVINFO set, SP_DEVINFO_DATA& node) {
    if (!SetupDiGetDeviceRegistryPropertyW(set, &node, SPDRP_ADDRESS, nullptr, reinterpret_cast<BYTE*>(&address),
                                           sizeof address, nullptr))
      address = 0;
    return true;
  });
  if (!present) return ERROR_FILE_NOT_FOUND;
  port = address;
  // Hub ports count from 1, so address 0 can stand for a number the system did not give.
  return address != 0 ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

}  // namespace hestora::devices::win32
