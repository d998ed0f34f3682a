// A button report from a simulated device through the device base's input
// report thread to the entry of the application callback, against the bare
// hand-over of the same shape measured in the same run: the sending thread
// wakes a reader thread, which wakes an input thread (two hops, no device,
// no library). Reports p50 and p99 of both, what the library adds, and the
// allocations per report on the library's path (counted by the global
// operator new, on every thread, the simulated bus's own included).
// Argument 1 runs the same with a spinning thread on every core, as on a
// dictating user's busy machine. A second case counts the allocations per
// report handed on by the simulated bus's own thread.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/mvkusblb/silent_log.h"
#include "mvkusblb/device/UsbHidDevice.h"
#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/threads.h"
#include "platform/core/waits.h"
#include "bench/platform/allocation_counter.h"
#include "bench/platform/latency.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_hid_device.h"

namespace {

using namespace hestora;
using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

// Buttons 1 to 8 in, one 8-bit value out; 2-byte reports.
const std::vector<std::uint8_t> kDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09, 0x19,
                                               0x01, 0x29, 0x08, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95,
                                               0x08, 0x81, 0x02, 0x06, 0xA0, 0xFF, 0x09, 0x03, 0x15, 0x00,
                                               0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};
constexpr std::size_t kMaxSamples = std::size_t{1} << 20;

HANDLE g_callbackEvent = nullptr;
// When the callback was entered: the report has reached the application then.
std::atomic<Clock::rep> g_calledAt{0};

void Callback(std::uint32_t, std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t) {
  g_calledAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  SetEvent(g_callbackEvent);
}

// The least model: every press and release is one event.
class BenchDevice : public mvkusblb::UsbHidDevice {
 public:
  void SaveConfigurationValues(HKEY) override {}
  void LoadConfigurationValues(HKEY) override {}
  std::int32_t HandleButtonEvent(std::uint32_t usage, bool, std::uint32_t*) override {
    SendDeviceData(mvkusblb::HID_EVENT_BUTTON, usage);
    return 0;
  }
};

std::shared_ptr<devices::sim::SimScriptedHidDevice> Device(const char* name) {
  return std::make_shared<devices::sim::SimScriptedHidDevice>(
      name, kDescriptor, devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 1}, u"");
}

// The floor: two bare hand-overs between threads, as the report makes them
// from the sending thread to the reader thread and on to the input thread.
// Each is one blocking eventfd read woken by a write, the least a wake-up
// costs; a semaphore of the thread library spins and yields first, which on
// a busy machine gives the core away for a whole time slice.
class TwoHops {
 public:
  TwoHops()
      : m_toReader(Eventfd()),
        m_toInput(Eventfd()),
        m_done(Eventfd()),
        m_reader([this] {
          for (;;) {
            Take(m_toReader);
            Give(m_toInput);
            if (m_stop) return;
          }
        }),
        m_input([this] {
          // As the input report thread raises its own.
          SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
          for (;;) {
            Take(m_toInput);
            if (m_stop) return;
            m_arrivedAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
            Give(m_done);
          }
        }) {}
  ~TwoHops() {
    m_stop = true;
    Give(m_toReader);
    m_reader.join();
    m_input.join();
    for (int fd : {m_toReader, m_toInput, m_done}) close(fd);
  }
  Clock::duration HandOver() {
    const auto start = Clock::now();
    Give(m_toReader);
    Take(m_done);
    return Clock::time_point(Clock::duration(m_arrivedAt.load(std::memory_order_relaxed))) - start;
  }

 private:
  static int Eventfd() {
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
  }
  static void Give(int fd) {
    const std::uint64_t one = 1;
    if (write(fd, &one, sizeof one) != sizeof one) std::abort();
  }
  static void Take(int fd) {
    std::uint64_t value = 0;
    if (read(fd, &value, sizeof value) != sizeof value) std::abort();
  }

  const int m_toReader, m_toInput, m_done;
  std::atomic<bool> m_stop = false;
  std::atomic<Clock::rep> m_arrivedAt{0};
  std::jthread m_reader, m_input;  // last: they use the descriptors above
};

// A spinning thread on every core while it lives.
class BusyCores {
 public:
  explicit BusyCores(bool busy) {
    if (!busy) return;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      m_spinners.emplace_back([this] {
        while (!m_stop.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() { m_stop = true; }

 private:
  std::atomic<bool> m_stop = false;
  std::vector<std::jthread> m_spinners;  // after m_stop: joined before it goes
};

// A pause between two measured hand-overs, as between a real device's
// reports: what the last one left running (the next read being set up, the
// floor's threads going back to sleep) is over before the next one starts.
void Settle() {
  constexpr auto kPause = std::chrono::microseconds(200);
  const auto until = Clock::now() + kPause;
  while (Clock::now() < until) {
  }
}

void BM_ButtonReportToCallback(benchmark::State& state) {
  InitSilentLog();
  auto bus = std::make_shared<devices::sim::SimBus>();
  auto mic = Device("mic");
  bus->Attach(mic);
  auto previous = devices::SetBusForTesting(bus);

  g_callbackEvent = CreateEvent(nullptr, false, false, nullptr);
  CriticalSection shared;
  BenchDevice device;
  TwoHops floor;
  if (g_callbackEvent == nullptr || !device.OpenHidDevice("sim:mic:hid:0", 0, false) ||
      !device.StartUp(&Callback, &shared) || !device.Activate(nullptr))
    return state.SkipWithError("the device could not be set up");
  const BusyCores busy(state.range(0) != 0);

  std::vector<double> deviceSamples, floorSamples;
  deviceSamples.reserve(kMaxSamples);
  floorSamples.reserve(kMaxSamples);
  std::uint8_t reports[2][2] = {{0, 0x01}, {0, 0x00}};  // press, release
  std::uint64_t deviceReports = 0;
  std::size_t next = 0;

  // Counted over the whole loop: what the library does for a report after
  // the callback (the next read) is part of its cost too. The floor
  // allocates nothing.
  const std::uint64_t allocationsBefore = AllocationCount();
  for (auto _ : state) {
    Settle();
    const auto floorTime = floor.HandOver();

    Settle();
    const auto start = Clock::now();
    mic->SendInput(reports[next]);
    if (WaitForSingleObject(g_callbackEvent, 1000) != WAIT_OBJECT_0) return state.SkipWithError("no callback");
    const auto deviceTime = Clock::time_point(Clock::duration(g_calledAt.load(std::memory_order_relaxed))) - start;
    ++deviceReports;
    next ^= 1;
    if (deviceSamples.size() < kMaxSamples) {
      deviceSamples.push_back(Microseconds(deviceTime));
      floorSamples.push_back(Microseconds(floorTime));
    }
  }
  const std::uint64_t allocations = AllocationCount() - allocationsBefore;
  device.CloseHidDevice();
  CloseHandle(g_callbackEvent);
  devices::SetBusForTesting(previous);

  const double deviceP50 = Percentile(deviceSamples, 0.5), deviceP99 = Percentile(deviceSamples, 0.99);
  const double floorP50 = Percentile(floorSamples, 0.5), floorP99 = Percentile(floorSamples, 0.99);
  state.SetLabel(state.range(0) ? "busy; baseline: the bare two-hop hand-over"
                                : "idle; baseline: the bare two-hop hand-over");
  state.counters["callback_p50_us"] = deviceP50;
  state.counters["callback_p99_us"] = deviceP99;
  state.counters["floor_p50_us"] = floorP50;
  state.counters["floor_p99_us"] = floorP99;
  state.counters["ratio_p50"] = floorP50 > 0 ? deviceP50 / floorP50 : 0;
  state.counters["added_p99_us"] = deviceP99 - floorP99;
  state.counters["allocations_per_report"] = deviceReports ? static_cast<double>(allocations) / deviceReports : 0;
}

BENCHMARK(BM_ButtonReportToCallback)->Arg(0)->Arg(1)->UseRealTime();

// The same report handed on by the simulated bus's own thread, on its clock,
// as a scenario's planned input and a model's delayed reply arrive: the
// allocations per report of every thread but the one that plans them (the
// plan holds a copy of the report).
void BM_BusPassReportToCallback(benchmark::State& state) {
  InitSilentLog();
  auto bus = std::make_shared<devices::sim::SimBus>();
  auto mic = Device("mic");
  bus->Attach(mic);
  auto previous = devices::SetBusForTesting(bus);

  g_callbackEvent = CreateEvent(nullptr, false, false, nullptr);
  CriticalSection shared;
  BenchDevice device;
  if (g_callbackEvent == nullptr || !device.OpenHidDevice("sim:mic:hid:0", 0, false) ||
      !device.StartUp(&Callback, &shared) || !device.Activate(nullptr))
    return state.SkipWithError("the device could not be set up");

  const std::vector<std::uint8_t> reports[2] = {{0, 0x01}, {0, 0x00}};  // press, release
  std::uint64_t deviceReports = 0;
  std::size_t next = 0;
  const std::uint64_t allocationsBefore = AllocationCount(), plannerBefore = ThisThreadAllocationCount();
  for (auto _ : state) {
    mic->PlanInput(bus->Now(), reports[next]);
    if (WaitForSingleObject(g_callbackEvent, 1000) != WAIT_OBJECT_0) return state.SkipWithError("no callback");
    ++deviceReports;
    next ^= 1;
    Settle();
  }
  const std::uint64_t allocations =
      (AllocationCount() - allocationsBefore) - (ThisThreadAllocationCount() - plannerBefore);
  device.CloseHidDevice();
  CloseHandle(g_callbackEvent);
  devices::SetBusForTesting(previous);
  state.counters["allocations_per_report"] = deviceReports ? static_cast<double>(allocations) / deviceReports : 0;
}

BENCHMARK(BM_BusPassReportToCallback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
