// The system's device tree through SetupAPI and the configuration manager:
// the present interfaces of a class, the parent of a device node, whether a
// node is still present. Paths and instance ids as UTF-8.
#pragma once

#include <cstdint>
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

// CM_Get_Parent: ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND for a node that is
// not present or has no parent.
std::uint32_t ParentOfInstance(const std::string& instanceId, std::string& parent);

bool InstancePresent(const std::string& instanceId);

}  // namespace hestora::devices::win32
