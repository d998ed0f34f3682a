// One open handle of a HID collection on a hidraw node. Each handle has its
// own file descriptor, so the kernel keeps a queue of input reports for each
// from its opening on; reports of the node's other collections are passed
// over.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices/bus.h"
#include "platform/devices/host/hidraw_devices.h"

namespace hestora::devices::host {

// Opens the node of a device path checked by NodeOfPath; null with `error` set
// when the node cannot be opened or is no longer the device that was checked.
std::unique_ptr<DeviceConnection> OpenHidrawCollection(const HidrawNode& node, std::size_t collection,
                                                       std::uint32_t& error);

}  // namespace hestora::devices::host
