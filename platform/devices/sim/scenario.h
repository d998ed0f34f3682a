// Scenario files: which simulated devices a bus holds, when they arrive and
// leave, their firmware and the faults they show. The format is documented
// in the README (Scenario files).
#pragma once

#include <memory>
#include <string>

#include "platform/devices/bus.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::sim {

// Loads the file into a new bus. Throws BusConfigError with a message of the
// form "scenario PATH: devices[0].firmware.length: expected a number" (or
// naming what could not be read). Files named in it (firmware images) are
// taken relative to the scenario's folder.
std::shared_ptr<SimBus> LoadScenario(const std::string& path);

// The same from JSON text; `origin` names the source in messages and is the
// base of relative paths ("" = the current folder).
std::shared_ptr<SimBus> LoadScenarioText(const std::string& text, const std::string& origin);

}  // namespace hestora::devices::sim
