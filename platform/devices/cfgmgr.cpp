/*
 * Answers device-tree queries by turning a DEVINST into its instance id, asking the current bus,
 * and turning the parent's id back into a number. Arguments are checked before the number is
 * looked up.
 */
#include "platform/devices/cfgmgr.h"

#include <cstring>

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"

namespace hestora::platform {

CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST child, std::uint32_t flags) {
  if (parent == nullptr) return CR_INVALID_POINTER;
  *parent = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto instanceId = detail::InstanceIdOf(child);
  if (!instanceId) return CR_INVALID_DEVNODE;
  std::string parentId;
  // Whatever error the bus gives becomes this one code, and *parent stays 0, which is no device's
  // number.
  if (devices::CurrentBus()->ParentInstance(*instanceId, parentId) != ERROR_SUCCESS) return CR_NO_SUCH_DEVNODE;
  *parent = detail::DevInstOf(parentId);
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID(DEVINST devInst, char* buffer, std::uint32_t bufferLength, std::uint32_t flags) {
  if (buffer == nullptr) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto instanceId = detail::InstanceIdOf(devInst);
  if (!instanceId) return CR_INVALID_DEVNODE;
  // The terminator counts: an id of 10 characters needs a bufferLength of at least 11.
  if (instanceId->size() + 1 > bufferLength) return CR_BUFFER_SMALL;
  std::memcpy(buffer, instanceId->c_str(), instanceId->size() + 1);
  return CR_SUCCESS;
}

}  // namespace hestora::platform
