// What the device status page does every second: Close, Open and
// GetNumHidDevices(2) of the HID manager, with 1, 8 and 29 simulated Talvio II
// microphones. The baseline, measured in the same run on the same bus, is
// the least any enumeration of those microphones costs: the interface set,
// and for each interface its path, an open, its attributes and capabilities,
// and the close. Reported: time per cycle, the baseline, their ratio and the
// time per device (flat when the cycle grows linearly).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/mvkusblb/silent_log.h"
#include "bench/platform/latency.h"
#include "mvkusblb/MvkUsbLb.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_talvio2_device.h"

namespace {

using namespace hestora;
using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

std::shared_ptr<devices::sim::SimBus> BusWith(int microphones) {
  auto bus = std::make_shared<devices::sim::SimBus>();
  for (int i = 0; i < microphones; ++i) {
    devices::sim::Talvio2Firmware::State state;
    state.qmxNumber = ids::QMX_M2100;
    state.serial = "SN" + std::to_string(100000 + i);
    bus->Attach(std::make_shared<devices::sim::SimTalvio2Device>(
        "mic" + std::to_string(i), devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113}, u"", state,
        std::vector<std::uint8_t>{}));
  }
  return bus;
}

// The floor: every present HID interface opened, identified and closed.
int BareEnumeration() {
  GUID hid = {};
  HidD_GetHidGuid(&hid);
  HDEVINFO set = SetupDiGetClassDevs(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  int found = 0;
  for (std::uint32_t index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid, index, &data)) break;
    std::uint32_t required = 0;
    SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr);
    std::vector<std::uint64_t> storage(required / sizeof(std::uint64_t) + 1);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetail(
            set, &data, detail, static_cast<std::uint32_t>(storage.size() * sizeof(std::uint64_t)), nullptr, nullptr))
      continue;
    HANDLE handle = CreateFile(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    HIDD_ATTRIBUTES attributes = {};
    attributes.Size = sizeof attributes;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    HIDP_CAPS caps = {};
    if (HidD_GetAttributes(handle, &attributes) && HidD_GetPreparsedData(handle, &preparsed)) {
      if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) ++found;
      HidD_FreePreparsedData(preparsed);
    }
    CloseHandle(handle);
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

void BM_StatusPageCycle(benchmark::State& state) {
  InitSilentLog();
  const int microphones = static_cast<int>(state.range(0));
  auto previous = devices::SetBusForTesting(BusWith(microphones));
  {
    mvkusblb::CHidManager manager;
    if (manager.Open(0, nullptr, nullptr) != 0 || manager.GetNumHidDevices(2) != microphones)
      return state.SkipWithError("the microphones were not found");

    std::vector<double> cycles, floors;
    for (auto _ : state) {
      auto start = Clock::now();
      const int found = BareEnumeration();
      floors.push_back(Microseconds(Clock::now() - start));

      start = Clock::now();
      manager.Close(0);
      manager.Open(0, nullptr, nullptr);
      const int counted = manager.GetNumHidDevices(2);
      cycles.push_back(Microseconds(Clock::now() - start));
      if (counted != microphones || found != microphones) return state.SkipWithError("a microphone went missing");
    }
    const double cycle = Percentile(cycles, 0.5), floor = Percentile(floors, 0.5);
    state.SetLabel("baseline: opening and identifying every interface");
    state.counters["cycle_p50_us"] = cycle;
    state.counters["cycle_p99_us"] = Percentile(cycles, 0.99);
    state.counters["baseline_p50_us"] = floor;
    state.counters["ratio_p50"] = floor > 0 ? cycle / floor : 0;
    state.counters["per_device_us"] = cycle / microphones;
  }
  devices::SetBusForTesting(previous);
}

BENCHMARK(BM_StatusPageCycle)->Arg(1)->Arg(8)->Arg(29)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
