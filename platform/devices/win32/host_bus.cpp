// The Windows build's host bus until it reaches the machine's devices: empty,
// and it says so once.
#include <cstdio>

#include "platform/devices/host/host_bus.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::host {

std::shared_ptr<Bus> MakeHostBus(DfuPollLimits /*limits*/) {
  std::fprintf(stderr,
               "hestora: this Windows build sees no real devices yet (its host bus is empty); "
               "HESTORA_BUS=sim:SCENARIO.json gives simulated ones\n");
  return std::make_shared<sim::SimBus>();
}

std::uint64_t ControlTransferCount() { return 0; }

}  // namespace hestora::devices::host
