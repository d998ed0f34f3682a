// Device-instance numbers (DEVINST): one per instance id of a bus for the life
// of the process, shared by the interface enumeration and the device tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hestora::platform {

using DEVINST = std::uint32_t;

namespace detail {

// The number of an instance id, given out on first use (never 0).
DEVINST DevInstOf(const std::string& instanceId);
// The instance id of a number given out, or none.
std::optional<std::string> InstanceIdOf(DEVINST devInst);

}  // namespace detail

}  // namespace hestora::platform
