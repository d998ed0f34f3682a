// The status page's tick in rounds, the same program on both builds, so that
// a script can run the Linux and the Windows build in turn on one machine:
// every round times one tick of each device count; prints the median tick of
// each count in milliseconds, one "microphones=N median_ms=X" line each.
// Exits 1 when a tick did not show its count.
//   hestora-status-tick-rounds [ROUNDS, default 20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/wizard/status_tick.h"

int main(int argc, char** argv) {
  using hestora::bench::kTickDeviceCounts;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  constexpr std::size_t kCounts = std::size(kTickDeviceCounts);
  std::vector<std::vector<double>> ms(kCounts);
  {
    hestora::bench::StatusPageTicks page;
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < kCounts; ++i) {
        std::string error;
        ms[i].push_back(std::chrono::duration<double, std::milli>(page.Tick(i, error)).count());
        if (!error.empty()) {
          std::fprintf(stderr, "hestora-status-tick-rounds: %d microphones: %s\n", kTickDeviceCounts[i], error.c_str());
          return 1;
        }
      }
    }
  }
  for (std::size_t i = 0; i < kCounts; ++i) {
    std::nth_element(ms[i].begin(), ms[i].begin() + rounds / 2, ms[i].end());
    std::printf("microphones=%d median_ms=%.3f\n", kTickDeviceCounts[i], ms[i][static_cast<std::size_t>(rounds / 2)]);
  }
  return 0;
}
