// WinUSB's calls answered by a simulated DFU device, for the WinUSB session's
// tests: the device's descriptors as the test sets them, its control pipe
// through the DFU class requests (dfu_class_requests.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/bus.h"
#include "platform/devices/host/dfu_requests.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "tests/platform/devices/dfu_class_requests.h"

namespace hestora::devices::testing {

struct FakeWinusbDevice {
  std::uint16_t vendorId = 0, productId = 0;
  std::uint8_t interfaceClass = 0xFE, subclass = 1, protocol = 2;
  std::uint8_t interfaceNumber = 0;
  bool present = true;  // what the device tree says after a failure
};

struct FakeWinusbLog {
  std::vector<SetupPacket> setups;
  unsigned long pipeTimeoutMs = 0;
  int frees = 0;
  int resets = 0;
};

// A connection on a WinUSB session over `model`, one at a time per process;
// null with `error` as the session's start gives it.
std::unique_ptr<DeviceConnection> OpenFakeWinusb(std::shared_ptr<sim::SimDfuDevice> model, FakeWinusbDevice device,
                                                 host::DfuPollLimits limits, std::uint32_t& error);
// From now on the control pipe fails as a pulled-out device's does; the
// device tree still lists the node or not.
void UnplugFakeWinusb(bool nodeStillPresent);
const FakeWinusbLog& FakeWinusbRecord();

}  // namespace hestora::devices::testing
