// Enumeration of device interfaces by interface class, as the components
// above expect it: a snapshot set of the present interfaces of one class, read
// by index until ERROR_NO_MORE_ITEMS, with each interface's device path (the
// detail record) and device instance. The interfaces come from the process-wide
// device bus (platform/devices/bus.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/devices/device_instances.h"
#include "platform/devices/device_io.h"
#include "platform/devices/guid.h"

namespace hestora::platform {

using HDEVINFO = void*;  // INVALID_HANDLE_VALUE on failure

inline constexpr std::uint32_t DIGCF_DEFAULT = 0x01;
inline constexpr std::uint32_t DIGCF_PRESENT = 0x02;
inline constexpr std::uint32_t DIGCF_ALLCLASSES = 0x04;
inline constexpr std::uint32_t DIGCF_PROFILE = 0x08;
inline constexpr std::uint32_t DIGCF_DEVICEINTERFACE = 0x10;

inline constexpr std::uint32_t SPINT_ACTIVE = 0x1;

struct SP_DEVICE_INTERFACE_DATA {
  std::uint32_t cbSize;  // set by the caller to sizeof(SP_DEVICE_INTERFACE_DATA)
  GUID InterfaceClassGuid;
  std::uint32_t Flags;
  std::uintptr_t Reserved;
};

struct SP_DEVINFO_DATA {
  std::uint32_t cbSize;  // set by the caller to sizeof(SP_DEVINFO_DATA)
  GUID ClassGuid;
  DEVINST DevInst;  // the device that exposes the interface
  std::uintptr_t Reserved;
};

// Variable-length record: the caller allocates the size that the first
// SetupDiGetDeviceInterfaceDetail call reports and sets cbSize to
// sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A); the NUL-terminated path follows.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
  std::uint32_t cbSize;
  char DevicePath[1];
};

// The set of interfaces of `classGuid` present now. Requires
// DIGCF_DEVICEINTERFACE and a class (DIGCF_ALLCLASSES is not supported); only
// present devices exist on the bus, so DIGCF_PRESENT changes nothing.
// `enumerator` and `hwndParent` are not used. Fails with INVALID_HANDLE_VALUE
// and ERROR_INVALID_PARAMETER.
HDEVINFO SetupDiGetClassDevs(const GUID* classGuid, const char* enumerator, void* hwndParent, std::uint32_t flags);

// Fills `interfaceData` with the set's interface number `memberIndex`; past the
// end fails with ERROR_NO_MORE_ITEMS. `deviceInfoData` restricting the search
// to one device is not supported and must be null. `interfaceData->cbSize`
// must be sizeof(SP_DEVICE_INTERFACE_DATA) (else ERROR_INVALID_PARAMETER).
bool SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfoData,
                                 const GUID* interfaceClassGuid, std::uint32_t memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* interfaceData);

// The interface's device path. With a null `detail` (and size 0), or a size
// too small for the path, fails with ERROR_INSUFFICIENT_BUFFER and stores the
// needed size in `requiredSize` (may be null). `detail->cbSize` must be
// sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) (else ERROR_INVALID_PARAMETER).
// `deviceInfoData` (may be null; cbSize set by the caller) receives the device
// instance, also on the size query.
bool SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet, const SP_DEVICE_INTERFACE_DATA* interfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, std::uint32_t detailSize,
                                      std::uint32_t* requiredSize, SP_DEVINFO_DATA* deviceInfoData);

inline bool SetupDiGetDeviceInterfaceDetail(HDEVINFO deviceInfoSet, const SP_DEVICE_INTERFACE_DATA* interfaceData,
                                            SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, std::uint32_t detailSize,
                                            std::uint32_t* requiredSize, SP_DEVINFO_DATA* deviceInfoData) {
  return SetupDiGetDeviceInterfaceDetailA(deviceInfoSet, interfaceData, detail, detailSize, requiredSize,
                                          deviceInfoData);
}

// Releases a set from SetupDiGetClassDevs; an unknown set fails with
// ERROR_INVALID_HANDLE.
bool SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);

}  // namespace hestora::platform
