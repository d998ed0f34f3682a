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
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/wizard/status_tick.h"

namespace {

using hestora::bench::kTickDeviceCounts;

void BM_StatusPageTick(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("hestora-tick-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("HESTORA_PROGRAM_PATH", (folder / "hestora").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  {
    hestora::bench::StatusPageTicks page;
    constexpr std::size_t kCounts = std::size(kTickDeviceCounts);
    std::vector<std::chrono::steady_clock::duration> ticks(kCounts);
    for (auto _ : state) {
      for (std::size_t i = 0; i < kCounts; ++i) {
        std::string error;
        ticks[i] += page.Tick(i, error);
        if (!error.empty()) state.SkipWithError(error.c_str());
      }
    }

    const double iterations = static_cast<double>(state.iterations());
    const auto ms = [&](std::chrono::steady_clock::duration total) {
      return std::chrono::duration<double, std::milli>(total).count() / iterations;
    };
    const double floor = ms(ticks.front());
    state.counters["floor_ms"] = floor;
    for (std::size_t i = 1; i < kCounts; ++i) {
      const std::string n = std::to_string(kTickDeviceCounts[i]);
      state.counters["tick_ms_" + n] = ms(ticks[i]);
      state.counters["ratio_to_floor_" + n] = ms(ticks[i]) / floor;
      state.counters["ms_per_device_above_floor_" + n] = (ms(ticks[i]) - floor) / kTickDeviceCounts[i];
    }
    state.SetLabel("floor: the same tick without devices");
  }
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StatusPageTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
