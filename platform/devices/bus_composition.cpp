// Which bus a program gets: the backend a HESTORA_BUS value names, the
// scenario it loads, and the simulated bus's report at exit. The one place
// above the backends that knows them; the seam (bus.h) knows none.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/core/environment.h"
#include "platform/core/exit_status.h"
#include "platform/core/process.h"
#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/sim/scenario.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices {

namespace {

constexpr std::string_view kSimPrefix = "sim:";

struct ProcessBus {
  std::mutex mutex;
  std::shared_ptr<Bus> bus;
  bool reportRegistered = false;
  std::shared_ptr<sim::SimBus> reported;  // the environment's simulated bus
  std::string reportPath;
};

ProcessBus& Process() {
  static ProcessBus process;
  return process;
}

void Tell(const char* variable, const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", platform::ProgramName(), variable, what);
}

void WriteReportAtExit() {
  ProcessBus& process = Process();
  std::lock_guard lock(process.mutex);
  if (!process.reported) return;
  try {
    process.reported->WriteReport(process.reportPath);
  } catch (const std::exception& e) {
    Tell("HESTORA_SIM_REPORT", e.what());
    // A test reading the report would otherwise pass on stale data. Other
    // exit handlers are skipped: the process is ending on an error anyway.
    std::fflush(nullptr);
    std::_Exit(platform::kExitUsage);
  }
}

// The bus HESTORA_BUS names; null with the reason when it names none or its
// scenario cannot be loaded.
std::shared_ptr<Bus> BusFromEnvironment(std::string& error) {
  const char* setting = platform::EnvironmentSetting("HESTORA_BUS");
  try {
    return MakeBus(setting != nullptr ? setting : "");
  } catch (const std::exception& e) {  // a BusConfigError, or a bus that could not be built at all
    error = e.what();
    return nullptr;
  }
}

// Called with the process lock held, once the environment's bus is in place.
void ArrangeReport(ProcessBus& process, const std::shared_ptr<Bus>& bus) {
  const char* reportPath = platform::EnvironmentSetting("HESTORA_SIM_REPORT");
  auto simBus = std::dynamic_pointer_cast<sim::SimBus>(bus);
  if (!simBus || reportPath == nullptr || *reportPath == '\0') return;
  process.reported = std::move(simBus);
  process.reportPath = reportPath;
  if (!process.reportRegistered) {
    process.reportRegistered = true;
    std::atexit(WriteReportAtExit);
  }
}

// Simulated devices follow the wizard's time, which its view pushes into the
// process clock.
std::shared_ptr<Bus> EmptySimulatedBus() {
  auto bus = std::make_shared<sim::SimBus>();
  bus->SetClock(platform::ProcessClock());
  return bus;
}

}  // namespace

std::shared_ptr<Bus> MakeBus(std::string_view setting) {
  if (setting.empty() || setting == "host") return host::MakeHostBus();
  if (setting == "sim" || setting.starts_with(kSimPrefix)) {
    // "sim:" with an empty path is a mistake, not the empty bus ("sim").
    if (setting == "sim") return EmptySimulatedBus();
    auto bus = sim::LoadScenario(std::string(setting.substr(kSimPrefix.size())));
    bus->SetClock(platform::ProcessClock());
    return bus;
  }
  throw BusConfigError("\"" + std::string(setting) +
                       "\" names no bus (expected \"host\", \"sim\" or \"sim:SCENARIO.json\")");
}

bool StartBusFromEnvironment() {
  std::string error;
  auto bus = BusFromEnvironment(error);
  if (!bus) {
    Tell("HESTORA_BUS", error.c_str());
    return false;
  }
  ProcessBus& process = Process();
  std::lock_guard lock(process.mutex);
  process.bus = std::move(bus);
  ArrangeReport(process, process.bus);
  if (!process.reported) return true;
  try {
    process.reported->WriteReport(process.reportPath);
  } catch (const std::exception& e) {
    Tell("HESTORA_SIM_REPORT", e.what());
    process.reported.reset();
    return false;
  }
  return true;
}

std::shared_ptr<Bus> CurrentBus() {
  ProcessBus& process = Process();
  {
    std::lock_guard lock(process.mutex);
    if (process.bus) return process.bus;
  }
  std::string error;
  auto bus = BusFromEnvironment(error);
  if (!bus) {
    static std::atomic_flag told;
    if (!told.test_and_set()) Tell("HESTORA_BUS", (error + "; no devices are seen").c_str());
    bus = EmptySimulatedBus();
  }
  std::lock_guard lock(process.mutex);
  if (!process.bus) {  // another thread may have been quicker
    process.bus = std::move(bus);
    ArrangeReport(process, process.bus);
  }
  return process.bus;
}

std::shared_ptr<Bus> SetBusForTesting(std::shared_ptr<Bus> bus) {
  ProcessBus& process = Process();
  std::lock_guard lock(process.mutex);
  std::swap(process.bus, bus);
  return bus;
}

}  // namespace hestora::devices
