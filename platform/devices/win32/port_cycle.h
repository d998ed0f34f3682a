// A USB port reset from user mode: WinUSB has none, so the hub that the
// device hangs on cycles its port (IOCTL_USB_HUB_CYCLE_PORT), which the
// device sees as a reset and the system as a replug. Needs administrator
// rights, as installing the driver does.
#pragma once

#include <cstdint>
#include <string>

namespace hestora::devices::win32 {

// ERROR_SUCCESS also when the device had left already; ERROR_NOT_SUPPORTED
// when the system does not tell its hub or port.
std::uint32_t CyclePort(const std::string& instanceId);

}  // namespace hestora::devices::win32
