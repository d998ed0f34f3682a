// The machine's real devices.
//
// DFU, through libusb-1.0, standing in for the DFU class driver: only USB
// interfaces in DFU mode (class 0xFE, subclass 1, protocol 2) of the devices
// that driver serves (ids::kDfuDriverDevices), so nothing else is ever
// written to; the five requests are DFU 1.0 class requests on the claimed
// interface; its status request waits out a busy device (DfuPollLimits).
// Device paths and instance ids: "usb:BUS-PORT[.PORT...]:INTERFACE",
// e.g. "usb:1-4.2:0", whose parent is the USB device "usb:1-4.2".
//
// HID, through hidraw and libudev: see hidraw_devices.h.
// Disks and volumes, from udev, sysfs and the mount table: see block_devices.h.
// Events: udev arrivals and removals of DFU and HID interfaces, logind's
// suspend and resume.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/devices/bus.h"

namespace hestora::devices::host {

// A device busy writing a block (dfuDNBUSY) asks to be polled again after its
// bwPollTimeout; the status request waits and asks again, within these bounds,
// and otherwise fails with ERROR_SEM_TIMEOUT.
struct DfuPollLimits {
  std::chrono::milliseconds maxPollTimeout{5000};  // one answer's wait
  std::chrono::milliseconds maxBusy{15000};        // from the first answer of one status request
};

// When libusb cannot start (no USB support), the bus says so once on stderr
// and holds no devices.
std::shared_ptr<Bus> MakeHostBus(DfuPollLimits limits = {});

// USB control transfers made by every host bus of the process so far.
std::uint64_t ControlTransferCount();

}  // namespace hestora::devices::host
