// The system's device tree through SetupAPI and the configuration manager:
// the present interfaces of a class, the parent of a device node, whether a
// node is still present. Paths and instance ids as UTF-8.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/guid.h"

namespace hestora::devices::win32 {

struct PresentInterface {
  std::string devicePath;  // for CreateFileW
  std::string instanceId;  // of the device node that exposes it
};

// In the system's order. `error` is ERROR_SUCCESS or what SetupAPI failed with.
std::vector<PresentInterface> PresentInterfacesOf(const platform::GUID& interfaceClass, std::uint32_t& error);

// The present interface at a device path among those of `classes`: its class
// and its node's instance id; nothing for a path of none of them.
struct InterfaceAtPath {
  platform::GUID interfaceClass;
  std::string instanceId;
};
std::optional<InterfaceAtPath> InterfaceOfPath(const std::string& devicePath,
                                               std::initializer_list<platform::GUID> classes);

// CM_Get_Parent: ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND for a node that is
// not present or has no parent.
std::uint32_t ParentOfInstance(const std::string& instanceId, std::string& parent);

bool InstancePresent(const std::string& instanceId);

// The number of the hub port a USB device node is plugged into (its
// address): ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a node no longer
// present, ERROR_NOT_SUPPORTED when the system does not tell.
std::uint32_t HubPortOf(const std::string& instanceId, std::uint32_t& port);

}  // namespace hestora::devices::win32
