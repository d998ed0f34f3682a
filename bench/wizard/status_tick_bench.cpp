// One tick of the device status page (count the DFU devices, close the HID
// manager, open it, count the microphones) with 1, 8 and 29 simulated
// Talvio II microphones present, on the headless view. The floor is the same
// tick on a bus without devices: what the page and the enumerations cost
// before any device answers. The sizes run in turn in every iteration, each
// on its own bus, so that their times come from the same stretch of the
// machine's time. The goal: a tick with 29 devices under 10 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/shared_clock.h"
#include "platform/devices/bus.h"
#include "platform/devices/sim/scenario.h"
#include "platform/ui/headless.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"

namespace {

using Clock = std::chrono::steady_clock;
using hestora::wizard::theApp;

constexpr int kDeviceCounts[] = {0, 1, 8, 29};
constexpr int kStatusPage = 1;

std::shared_ptr<hestora::devices::sim::SimBus> BusWith(int microphones) {
  std::string scenario = R"({"devices": [)";
  for (int i = 0; i < microphones; ++i) {
    scenario += (i ? "," : "") + std::string(R"({"type": "talvio2", "name": "mic)") + std::to_string(i) + "\"}";
  }
  auto bus = hestora::devices::sim::LoadScenarioText(scenario + "]}", "");
  bus->SetClock(hestora::platform::ProcessClock());
  return bus;
}

// What the page says for that many microphones (none: the text's start).
std::string CountText(int microphones) {
  if (microphones == 0) return "No devices found. Please connect a device to countinue.";
  if (microphones == 1) return "One device found.";
  return std::to_string(microphones) + " devices found. Please connect only one device to continue.";
}

void BM_StatusPageTick(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("hestora-tick-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("HESTORA_PROGRAM_PATH", (folder / "hestora").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

  std::vector<std::shared_ptr<hestora::devices::sim::SimBus>> buses;
  for (int count : kDeviceCounts) buses.push_back(BusWith(count));
  auto previous = hestora::devices::SetBusForTesting(buses.front());
  {
    hestora::ui::HeadlessView view;
    hestora::wizard::RegisterWizardResources();
    hestora::wizard::CWizard wizard(false);
    theApp.m_pMainWnd = &wizard.Sheet();
    view.Open(wizard.Sheet());
    wizard.Sheet().SetActivePage(kStatusPage);
    view.Pump();

    std::vector<Clock::duration> ticks(buses.size());
    for (auto _ : state) {
      for (std::size_t i = 0; i < buses.size(); ++i) {
        hestora::devices::SetBusForTesting(buses[i]);
        // The first tick on another bus sees another total and evaluates it.
        view.Advance(1000);
        const auto start = Clock::now();
        view.Advance(1000);
        ticks[i] += Clock::now() - start;
        if (!view.Control(IDC_DEVICE_COUNT)->GetWindowText().starts_with(CountText(kDeviceCounts[i]))) {
          state.SkipWithError(("the page did not see " + CountText(kDeviceCounts[i])).c_str());
        }
      }
    }
    view.Close();
    theApp.m_pMainWnd = nullptr;

    const double iterations = static_cast<double>(state.iterations());
    const auto ms = [&](Clock::duration total) {
      return std::chrono::duration<double, std::milli>(total).count() / iterations;
    };
    const double floor = ms(ticks.front());
    state.counters["floor_ms"] = floor;
    for (std::size_t i = 1; i < buses.size(); ++i) {
      const std::string n = std::to_string(kDeviceCounts[i]);
      state.counters["tick_ms_" + n] = ms(ticks[i]);
      state.counters["ratio_to_floor_" + n] = ms(ticks[i]) / floor;
      state.counters["ms_per_device_above_floor_" + n] = (ms(ticks[i]) - floor) / kDeviceCounts[i];
    }
    state.SetLabel("floor: the same tick without devices");
  }
  hestora::devices::SetBusForTesting(previous);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StatusPageTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
