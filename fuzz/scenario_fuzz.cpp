// The scenario reader against any text: it loads or refuses with a message
// that names the scenario, and a loaded bus writes its report.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"

using hestora::fuzz::FuzzCheck;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Relative firmware files are looked for in the fuzz folder.
  const std::string origin = hestora::fuzz::FuzzFolder() + "/s.json";
  std::shared_ptr<hestora::devices::sim::SimBus> bus;
  try {
    bus = hestora::devices::sim::LoadScenarioText(std::string(reinterpret_cast<const char*>(data), size), origin);
  } catch (const hestora::devices::BusConfigError& e) {
    FuzzCheck(std::string(e.what()).starts_with("scenario " + origin + ": "), std::string("message: ") + e.what());
    return 0;
  }
  bus->WriteReport(hestora::fuzz::FuzzFolder() + "/report.json");
  return 0;
}
