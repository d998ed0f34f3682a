// One timed run of a program in a process of its own, for the benchmarks
// that measure the real program: the time on the wall, the processor time of
// all its threads and its exit status.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hestora::bench {

struct TimedRun {
  double seconds = 0;
  double cpuSeconds = 0;
  int status = -1;  // -1: did not exit normally
};

// Runs program with the extra environment, its standard error discarded.
inline TimedRun RunTimed(const std::string& program, const std::vector<std::string>& environment) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::freopen("/dev/null", "w", stderr);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  TimedRun run;
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
  run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  return run;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace hestora::bench
