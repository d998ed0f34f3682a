// The machine's real devices: on Linux (host/) as below, on Windows through
// SetupAPI, hid.dll and WinUSB (win32/host_bus.cpp).
//
// DFU, through libusb-1.0: see libusb_dfu.h.
// HID, through hidraw and libudev: see hidraw_devices.h.
// Disks and volumes, from udev, sysfs and the mount table: see block_devices.h.
// Events: udev arrivals and removals of DFU and HID interfaces, logind's
// suspend and resume.
#pragma once

#include <memory>

#include "platform/devices/bus.h"
#include "platform/devices/host/dfu_requests.h"

namespace hestora::devices::host {

// When the USB stack cannot start (no USB support), the bus says so once on
// stderr and holds no DFU devices.
std::shared_ptr<Bus> MakeHostBus(DfuPollLimits limits = {});

}  // namespace hestora::devices::host
