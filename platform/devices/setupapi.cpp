/*
 * Serves device-interface enumeration from snapshots. Creating a set asks the current bus once for
 * the present interfaces of one class and keeps the answer behind a handle. The enumeration call
 * hands out an index into that snapshot, and the detail call turns the index back into a device
 * path and instance, so both see the same list until the set is destroyed.
 */
#include "platform/devices/setupapi.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_instances.h"
#include "platform/core/handle_table.h"

namespace hestora::platform {

namespace {

struct DeviceInfoSet {
  GUID interfaceClass;
  std::vector<devices::InterfaceInfo> interfaces;  // the snapshot taken at creation
};

// A function-local static is built at first use, so the table is ready whenever the first call
// comes.
detail::HandleTable<DeviceInfoSet>& Sets() {
  static detail::HandleTable<DeviceInfoSet> table;
  return table;
}

// The path starts at offset 4, right after cbSize, while sizeof the record is 8 because of
// padding. Sizes are therefore counted from this offset.
constexpr std::uint32_t kDetailHeaderSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);

}  // namespace

HDEVINFO SetupDiGetClassDevs(const GUID* classGuid, const char* /*enumerator*/, void* /*hwndParent*/,
                             std::uint32_t flags) {
  if (classGuid == nullptr || (flags & DIGCF_DEVICEINTERFACE) == 0 || (flags & DIGCF_ALLCLASSES) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_shared<DeviceInfoSet>();
  set->interfaceClass = *classGuid;
  std::uint32_t error = ERROR_SUCCESS;
  set->interfaces = devices::CurrentBus()->PresentInterfaces(*classGuid, error);
  // The error decides, not the list: an empty list with ERROR_SUCCESS becomes a valid set whose
  // first enumeration gives ERROR_NO_MORE_ITEMS.
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return Sets().Insert(std::move(set));
}

bool SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfoData,
                                 const GUID* interfaceClassGuid, std::uint32_t memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* interfaceData) {
  const auto set = Sets().Find(deviceInfoSet);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (deviceInfoData != nullptr || interfaceClassGuid == nullptr || interfaceData == nullptr ||
      interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Another class counts as the end of the list, not as a bad argument, so a caller's loop ends
  // normally.
  if (*interfaceClassGuid != set->interfaceClass || memberIndex >= set->interfaces.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return false;
  }
  interfaceData->InterfaceClassGuid = set->interfaceClass;
  interfaceData->Flags = SPINT_ACTIVE;
  // The index travels in Reserved to the detail call, so the caller must pass the record on
  // unchanged.
  interfaceData->Reserved = memberIndex;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet, const SP_DEVICE_INTERFACE_DATA* interfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, std::uint32_t detailSize,
                                      std::uint32_t* requiredSize, SP_DEVINFO_DATA* deviceInfoData) {
  const auto set = Sets().Find(deviceInfoSet);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The index is checked against this set, as the record may have been filled from a larger one. A
  // null buffer goes only with size 0.
  if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
      interfaceData->Reserved >= set->interfaces.size() || (detail == nullptr && detailSize != 0) ||
      (detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) ||
      (deviceInfoData != nullptr && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const devices::InterfaceInfo& info = set->interfaces[interfaceData->Reserved];
  // Filled before the size check, because a size query leaves through the failure below.
  if (deviceInfoData != nullptr) {
    deviceInfoData->ClassGuid = set->interfaceClass;
    deviceInfoData->DevInst = detail::DevInstOf(info.instanceId);
    deviceInfoData->Reserved = 0;
  }
  // A path of 30 characters needs 4 + 30 + 1 = 35 bytes, the last one for the NUL.
  const auto needed = static_cast<std::uint32_t>(kDetailHeaderSize + info.devicePath.size() + 1);
  if (requiredSize != nullptr) *requiredSize = needed;
  if (detail == nullptr || detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // The path runs past the declared one-character array, into the caller's allocation.
  std::memcpy(reinterpret_cast<char*>(detail) + kDetailHeaderSize, info.devicePath.c_str(), info.devicePath.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
  if (!Sets().Remove(deviceInfoSet)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace hestora::platform
