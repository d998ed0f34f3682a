// The command that restarts Talvio II microphones in firmware-upgrade mode,
// sent through the HID manager to the devices that hidDevId selects (the
// category for every microphone, a device number for one). Returns the
// manager's result, 0 when the command went out.
#pragma once

#include <cstdint>

#include "mvkusblb/MvkUsbLb.h"

namespace hestora::wizard {

inline std::int32_t SwitchToUpgradeMode(mvkusblb::CHidManagerBase& manager, std::uint32_t hidDevId) {
  return manager.SetCommandMode(hidDevId, mvkusblb::HID_MODE_FIRMWARE_UPGRADE);
}

}  // namespace hestora::wizard
