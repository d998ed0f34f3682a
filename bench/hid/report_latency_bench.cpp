// One input report from a simulated device to the completion event of an
// overlapped read on its handle, against a floor measured in the same run:
// the same two hand-overs (to a waiting thread and back) through bare
// eventfds. Reports p50 and p99 of both, their ratios, and the allocations
// made on the read path per report (counted by the global operator new).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/waits.h"
#include "bench/platform/allocation_counter.h"
#include "bench/platform/latency.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_hid_device.h"

namespace {

using namespace hestora;
using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

// One vendor collection without report ids, 9-byte input reports.
const std::vector<std::uint8_t> kDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                               0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08,
                                               0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};
// Caps the samples at 1,048,576 per series, 8 MiB of doubles each. Both vectors reserve this much
// before the loop, so storing a sample never reallocates; iterations beyond the cap still run and
// count towards the allocations, but not the percentiles.
constexpr std::size_t kMaxSamples = std::size_t{1} << 20;

// The floor: a thread that answers each eventfd signal with another.
class EventfdEcho {
 public:
  // The thread starts in the body, when both descriptors and m_stop are already initialised, since
  // it uses them at once.
  EventfdEcho() : m_request(eventfd(0, 0)), m_answer(eventfd(0, 0)) {
    m_thread = std::thread([this] {
      for (;;) {
        std::uint64_t value = 0;
        // The read blocks until the counter is non-zero and resets it to zero, so one signal gives
        // one answer. m_stop is checked after it because the destructor ends the thread through
        // this same wake-up.
        if (read(m_request, &value, sizeof value) != sizeof value || m_stop) return;
        value = 1;
        if (write(m_answer, &value, sizeof value) != sizeof value) return;
      }
    });
  }
  ~EventfdEcho() {
    // The order matters: the flag is set before the signal that wakes the thread, and the join
    // comes before the closes, so the thread never uses a closed descriptor.
    m_stop = true;
    Signal();
    m_thread.join();
    close(m_request);
    close(m_answer);
  }
  void Signal() {
    const std::uint64_t value = 1;
    if (write(m_request, &value, sizeof value) != sizeof value) std::abort();
  }
  void AwaitAnswer() {
    pollfd entry{m_answer, POLLIN, 0};
    // The wait is bounded to one second, so a lost answer aborts the run instead of hanging it.
    if (poll(&entry, 1, 1000) != 1) std::abort();
    std::uint64_t value = 0;
    if (read(m_answer, &value, sizeof value) != sizeof value) std::abort();
  }

 private:
  int m_request;
  int m_answer;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

void BM_ReportToOverlappedCompletion(benchmark::State& state) {
  auto bus = std::make_shared<devices::sim::SimBus>();
  auto device = std::make_shared<devices::sim::SimScriptedHidDevice>(
      "mic", kDescriptor, devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 1}, u"");
  bus->Attach(device);
  auto previous = devices::SetBusForTesting(bus);
  HANDLE handle = CreateFile("sim:mic:hid:0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  // Auto-reset and initially unsignalled: each successful wait clears the event, so the next
  // iteration cannot be satisfied by an old completion.
  HANDLE event = CreateEvent(nullptr, false, false, nullptr);
  if (handle == INVALID_HANDLE_VALUE || event == nullptr) return state.SkipWithError("no handle or event");
  EventfdEcho echo;
  std::vector<double> busSamples, floorSamples;
  busSamples.reserve(kMaxSamples);
  floorSamples.reserve(kMaxSamples);
  // The leading zero stands where a report id would go, followed by eight data bytes.
  std::uint8_t report[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t buffer[9];
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  std::uint64_t allocations = 0;
  std::uint64_t reports = 0;

  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    // The read has to be pending before the report is sent, otherwise no completion would be
    // timed. ReadFile returns false for a failure too, so the error code tells the two apart.
    if (ReadFile(handle, buffer, sizeof buffer, nullptr, &overlapped) || GetLastError() != ERROR_IO_PENDING)
      return state.SkipWithError("the read did not wait for the report");
    // The clock starts once the read is queued: issuing it is left out of the latency, though its
    // allocations are counted.
    auto start = Clock::now();
    device->SendInput(report);
    if (WaitForSingleObject(event, 1000) != WAIT_OBJECT_0) return state.SkipWithError("no completion");
    const auto busTime = Clock::now() - start;
    // Taken before the echo and the sample storage, so neither adds to the count.
    allocations += AllocationCount() - before;
    ++reports;

    start = Clock::now();
    echo.Signal();
    echo.AwaitAnswer();
    const auto floorTime = Clock::now() - start;
    if (busSamples.size() < kMaxSamples) {
      busSamples.push_back(Microseconds(busTime));
      floorSamples.push_back(Microseconds(floorTime));
    }
  }
  CloseHandle(handle);
  CloseHandle(event);
  devices::SetBusForTesting(previous);

  const double busP50 = Percentile(busSamples, 0.5), busP99 = Percentile(busSamples, 0.99);
  const double floorP50 = Percentile(floorSamples, 0.5), floorP99 = Percentile(floorSamples, 0.99);
  state.SetLabel("floor: a bare eventfd hand-over there and back");
  state.counters["bus_p50_us"] = busP50;
  state.counters["bus_p99_us"] = busP99;
  state.counters["eventfd_floor_p50_us"] = floorP50;
  state.counters["eventfd_floor_p99_us"] = floorP99;
  // A floor of zero gives a ratio of 0 instead of a division by zero.
  state.counters["ratio_p50"] = floorP50 > 0 ? busP50 / floorP50 : 0;
  state.counters["ratio_p99"] = floorP99 > 0 ? busP99 / floorP99 : 0;
  state.counters["allocations_per_report"] = reports ? static_cast<double>(allocations) / reports : 0;
}

// Wall time, because the work includes waiting on other threads, which this thread's CPU time
// would miss.
BENCHMARK(BM_ReportToOverlappedCompletion)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
