// USB devices emulated under umockdev for the host backend: sysfs entries
// with their descriptors, and a device node that answers the usbfs ioctls
// libusb makes. Control transfers to a DFU-mode interface are carried out by
// a simulated DFU device, so the same DFU behaviour stands behind both buses.
// Needs the umockdev preload library (run under umockdev-wrapper).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/sim/sim_dfu_device.h"
#include "tests/platform/devices/dfu_class_requests.h"

namespace hestora::devices::testing {

class UsbfsMock {
 public:
  UsbfsMock();  // the bus's root hub comes first
  ~UsbfsMock();
  UsbfsMock(const UsbfsMock&) = delete;
  UsbfsMock& operator=(const UsbfsMock&) = delete;

  // Whether the process runs under the umockdev preload, so that the
  // emulated devices are what libusb sees.
  bool Active() const;

  // A device on port `port` of the root hub with one interface of class
  // 0xFE, subclass 1 and the given protocol (2: DFU mode, 1: DFU runtime).
  // Returns its model, which answers the DFU requests.
  std::shared_ptr<sim::SimDfuDevice> AddDfuDevice(int port, std::uint16_t vendorId, std::uint16_t productId,
                                                  std::uint8_t protocol);

  // From now on every transfer fails as on a device that was pulled out.
  void Unplug();
  // The device on `port` leaves and comes back at another address, as after
  // a reset, announced by uevents. Returns the model of the new one.
  std::shared_ptr<sim::SimDfuDevice> Replug(int port, int deviceNumber, std::uint16_t vendorId,
                                            std::uint16_t productId);
  std::vector<SetupPacket> Setups() const;
  int UsbResets() const;

  struct Impl;

 private:
  std::shared_ptr<sim::SimDfuDevice> AddAt(int port, int deviceNumber, std::uint16_t vendorId, std::uint16_t productId,
                                           std::uint8_t protocol);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace hestora::devices::testing
