// DFU 1.0 class requests on a device's control pipe, carried out by a
// simulated DFU device, for the tests that stand a USB stack in front of it
// (usbfs under umockdev on Linux, WinUSB's calls on Windows): the same DFU
// behaviour behind every bus.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/sim/sim_dfu_device.h"

namespace hestora::devices::testing {

struct SetupPacket {
  std::uint8_t requestType;
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::uint16_t length;
};

// The request as the simulated device's driver request (or, for DFU_ABORT
// and DFU_GETSTATE, which the driver does not carry, its own call), with the
// data stage `out` of an OUT request; an IN request's answer into `in`.
// False: the device stalls.
bool AnswerDfuClassRequest(sim::SimDfuDevice& device, const SetupPacket& setup, const std::uint8_t* out,
                           std::vector<std::uint8_t>& in);

}  // namespace hestora::devices::testing
