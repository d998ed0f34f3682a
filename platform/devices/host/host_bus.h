// The machine's real devices, through libusb-1.0. It stands in for the DFU
// class driver: it shows only USB interfaces in DFU mode (class 0xFE,
// subclass 1, protocol 2) of the devices that driver serves
// (ids::kDfuDriverDevices), so nothing else is ever written to, and carries
// out the five requests as DFU 1.0 class requests on the claimed interface.
// Its status request waits out a busy device (DfuPollLimits).
//
// Device paths: "usb:BUS-PORT[.PORT...]:INTERFACE", e.g. "usb:1-4.2:0";
// device instances: "usb:BUS-PORT[.PORT...]".
// The HID and disk classes are not served yet: they enumerate empty.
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
