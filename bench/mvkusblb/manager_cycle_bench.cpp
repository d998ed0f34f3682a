// What the device status page does every second: Close, Open and
// GetNumHidDevices(2) of the HID manager, with 1, 8 and 29 simulated Talvio II
// microphones, and with 29 of them among 100 interfaces: 71 of another
// maker's collections, or 71 microphones more than the list holds. Neither
// should cost more than reading its attributes. The baseline, measured in the same run on the same
// bus, is the least any enumeration of those microphones costs: the interface set, and for each interface its path, an
// open, its attributes and capabilities, and the close. Reported: time per cycle, the baseline, their ratio and the
// time per device (flat when the cycle grows linearly) and per interface.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/mvkusblb/silent_log.h"
#include "bench/platform/latency.h"
#include "mvkusblb/MvkUsbLb.h"
#include "mvkusblb/list/UsbHidDeviceList.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_hid_device.h"
#include "platform/devices/sim/sim_talvio2_device.h"

namespace {

using namespace hestora;
using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

// A vendor collection of another maker: 2-byte reports in and out.
const std::vector<std::uint8_t> kForeignDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                                      0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,
                                                      0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};
constexpr std::uint16_t kForeignVendor = 0x1234;

std::shared_ptr<devices::sim::SimBus> BusWith(int microphones, int foreign) {
  auto bus = std::make_shared<devices::sim::SimBus>();
  for (int i = 0; i < foreign; ++i)
    bus->Attach(std::make_shared<devices::sim::SimScriptedHidDevice>(
        "other" + std::to_string(i), kForeignDescriptor, devices::HidAttributes{kForeignVendor, 0x0001, 1}, u""));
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
  const int foreign = static_cast<int>(state.range(1));
  const int listed = std::min(microphones, static_cast<int>(mvkusblb::UsbHidDeviceList::kMaxDevices));
  auto previous = devices::SetBusForTesting(BusWith(microphones, foreign));
  {
    mvkusblb::CHidManager manager;
    if (manager.Open(0, nullptr, nullptr) != 0 || manager.GetNumHidDevices(2) != listed)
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
      if (counted != listed || found != microphones + foreign) return state.SkipWithError("a microphone went missing");
    }
    const double cycle = Percentile(cycles, 0.5), floor = Percentile(floors, 0.5);
    state.SetLabel("baseline: opening and identifying every interface");
    state.counters["cycle_p50_us"] = cycle;
    state.counters["cycle_p99_us"] = Percentile(cycles, 0.99);
    state.counters["baseline_p50_us"] = floor;
    state.counters["ratio_p50"] = floor > 0 ? cycle / floor : 0;
    state.counters["per_device_us"] = cycle / listed;
    state.counters["per_interface_us"] = cycle / (microphones + foreign);
  }
  devices::SetBusForTesting(previous);
}

BENCHMARK(BM_StatusPageCycle)
    ->ArgNames({"microphones", "foreign"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({29, 0})
    ->Args({29, 71})
    ->Args({100, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
