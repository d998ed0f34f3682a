// Latency samples as the report benchmarks print them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

// The sample at `fraction` (0.5: the median) of the sorted samples; reorders them.
inline double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

inline double Microseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}
