// Lines per second and time-outs (code 11) with 1, 2, 4 and 8 writer
// processes sharing one log file, on tmpfs and on the work disk.
//   mvklog-bench-writers [seconds per run, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/mvklog/bench_setup.h"
#include "mvklog/mvklog.h"

namespace {

using namespace mvklog_bench;

struct Counts {
  long written = 0;
  long timedOut = 0;
  long otherErrors = 0;
  long initFailures = 0;  // fnLOGInit failed (its settings block timed out, say)
};

Counts RunWriter(const std::string& settings, double seconds) {
  Counts counts;
  if (fnLOGInit("WRITERS", __FILE__, __LINE__, settings.c_str()) != 0) counts.initFailures = 1;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int result = fnLOGComment("WRITERS", __FILE__, __LINE__, "A line from one of several writers");
    if (result == 0)
      ++counts.written;
    else if (result == 11)
      ++counts.timedOut;
    else
      ++counts.otherErrors;
  }
  return counts;
}

void RunWriters(const char* placeName, const std::string& parent, int writers, double seconds) {
  std::string folder = MakeFolder(parent);
  std::string settings = WriteSettings(folder, "WRITERS", "UseOutputDebug=no\n");
  std::vector<std::pair<pid_t, int>> children;
  for (int w = 0; w < writers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      Counts counts = RunWriter(settings, seconds);
      _exit(write(fds[1], &counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    close(fds[1]);
    children.emplace_back(child, fds[0]);
  }
  Counts total;
  for (auto [child, fd] : children) {
    Counts counts;
    if (read(fd, &counts, sizeof counts) == sizeof counts) {
      total.written += counts.written;
      total.timedOut += counts.timedOut;
      total.otherErrors += counts.otherErrors;
      total.initFailures += counts.initFailures;
    }
    close(fd);
    waitpid(child, nullptr, 0);
  }
  // Every accepted line must be in the file, besides the settings blocks.
  std::uintmax_t size = std::filesystem::file_size(folder + "/WRITERS.log");
  long inFile = static_cast<long>((size - 800) / 160);
  bool complete = inFile >= total.written && inFile <= total.written + 12L * writers;
  std::printf("%-5s %2d writers: %9.0f lines/s, %6ld timed out (code 11), %ld other errors, %ld failed inits, %s\n",
              placeName, writers, static_cast<double>(total.written) / seconds, total.timedOut, total.otherErrors,
              total.initFailures, complete ? "all lines in the file" : "LINES MISSING FROM THE FILE");
  std::fflush(stdout);
  RemoveFolder(folder);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds per run]\n", argv[0]);
    return 2;
  }
  for (const auto& [name, parent] :
       {std::pair<const char*, std::string>{"tmpfs", "/dev/shm"}, {"disk", DiskParent()}}) {
    for (int writers : {1, 2, 4, 8}) RunWriters(name, parent, writers, seconds);
  }
  return 0;
}
