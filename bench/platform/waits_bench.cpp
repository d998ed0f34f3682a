// The round trip of a signal between two threads through events and
// WaitForMultipleObjects, next to the same round trip through bare eventfds
// and poll() in the same run, alternating, so that both meet the same load:
// the cost of the handle table, the state lock and the eventfd bookkeeping.
// Allocations during the event round trips are counted; a wait must allocate
// nothing.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "platform/core/events.h"
#include "platform/core/waits.h"

namespace {

using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

void Signal(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

// Waits for one of two descriptors and takes its signal; the index of the one.
int Take(int first, int second) {
  pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  ::poll(fds, 2, -1);
  const int index = (fds[0].revents & POLLIN) != 0 ? 0 : 1;
  std::uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(index == 0 ? first : second, &value, sizeof value);
  return index;
}

struct Samples {
  explicit Samples(std::size_t capacity) { nanoseconds.reserve(capacity); }
  void Add(Clock::duration taken) {
    if (nanoseconds.size() < nanoseconds.capacity()) {
      nanoseconds.push_back(std::chrono::duration<double, std::nano>(taken).count());
    }
  }
  double Percentile(double fraction) {
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds.empty() ? 0 : nanoseconds[static_cast<std::size_t>(fraction * (nanoseconds.size() - 1))];
  }
  std::vector<double> nanoseconds;
};

void RoundTrip(benchmark::State& state) {
  HANDLE ping = CreateEvent(nullptr, false, false, nullptr);
  HANDLE pong = CreateEvent(nullptr, false, false, nullptr);
  HANDLE stop = CreateEvent(nullptr, true, false, nullptr);
  std::thread eventEcho([&] {
    HANDLE waits[2] = {stop, ping};
    while (WaitForMultipleObjects(2, waits, false, INFINITE) == WAIT_OBJECT_0 + 1) SetEvent(pong);
  });
  const int barePing = ::eventfd(0, EFD_CLOEXEC);
  const int barePong = ::eventfd(0, EFD_CLOEXEC);
  const int bareStop = ::eventfd(0, EFD_CLOEXEC);
  std::thread bareEcho([&] {
    while (Take(bareStop, barePing) == 1) Signal(barePong);
  });

  constexpr std::size_t kKept = 1 << 16;
  Samples events(kKept), bare(kKept);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    auto start = Clock::now();
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
    events.Add(Clock::now() - start);
    allocations += AllocationCount() - before;

    start = Clock::now();
    Signal(barePing);
    Take(barePong, barePong);
    bare.Add(Clock::now() - start);
  }
  SetEvent(stop);
  Signal(bareStop);
  eventEcho.join();
  bareEcho.join();
  for (HANDLE handle : {ping, pong, stop}) CloseHandle(handle);
  for (int fd : {barePing, barePong, bareStop}) ::close(fd);

  const double eventsP50 = events.Percentile(0.5);
  const double bareP50 = bare.Percentile(0.5);
  state.counters["events_p50_ns"] = eventsP50;
  state.counters["events_p99_ns"] = events.Percentile(0.99);
  state.counters["bare_p50_ns"] = bareP50;
  state.counters["bare_p99_ns"] = bare.Percentile(0.99);
  state.counters["ratio_p50"] = bareP50 > 0 ? eventsP50 / bareP50 : 0;
  state.counters["allocations_per_round_trip"] =
      static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

BENCHMARK(RoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
