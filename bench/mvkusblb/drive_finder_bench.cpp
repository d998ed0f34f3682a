// The drive lookup of a recorder among N recorders with mounted volumes on
// the simulated bus, for the last recorder (every volume before its own is
// examined), against listing the mounted volumes once, measured in the same
// run. Reports the time per search and the ratio to the listing: what the
// owning device pays for each of its attempts after a registration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "mvkusblb/models/trx/TrxDriveFinder.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_instances.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "platform/devices/storage.h"

namespace {

using namespace hestora;
using Clock = std::chrono::steady_clock;

void BM_FindDriveOfTheLastRecorder(benchmark::State& state) {
  const int recorders = static_cast<int>(state.range(0));
  auto bus = std::make_shared<devices::sim::SimBus>();
  for (int i = 0; i < recorders; ++i) {
    devices::sim::SimTrxRecorderConfig config;
    config.name = "rec" + std::to_string(i);
    config.attributes = {ids::VID_KORVANE, ids::PID_TRX3400_00, 0x0100};
    config.volumeIdentity = devices::sim::SimStorageDevice::Identity{"Korvane", "TRX Card", "1.00"};
    config.mountPoint = "/media/bench/" + config.name;
    devices::sim::AttachTrxRecorder(*bus, devices::sim::MakeTrxRecorder(config));
  }
  bus->WaitUntilIdle();
  const auto previous = devices::SetBusForTesting(bus);
  const platform::DEVINST last = platform::detail::DevInstOf("sim:rec" + std::to_string(recorders - 1) + ":hid:0");

  char root[mvkusblb::kMaxPathLength] = {};
  std::int64_t searches = 0;
  Clock::duration searching{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(mvkusblb::TrxDriveFinder().FindDrive(root, sizeof root, last));
    searching += Clock::now() - start;
    ++searches;
  }
  const auto start = Clock::now();
  for (std::int64_t i = 0; i < searches; ++i) benchmark::DoNotOptimize(platform::GetLogicalDriveRoots());
  const Clock::duration listing = Clock::now() - start;

  devices::SetBusForTesting(previous);
  const double searchUs = std::chrono::duration<double, std::micro>(searching).count() / static_cast<double>(searches);
  const double listingUs = std::chrono::duration<double, std::micro>(listing).count() / static_cast<double>(searches);
  state.counters["search_us"] = searchUs;
  state.counters["listing_us"] = listingUs;
  state.counters["ratio"] = listingUs > 0 ? searchUs / listingUs : 0;
  if (std::string(root).empty()) state.SkipWithError("the last recorder's drive was not found");
}

BENCHMARK(BM_FindDriveOfTheLastRecorder)->Arg(1)->Arg(8)->Arg(26)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
