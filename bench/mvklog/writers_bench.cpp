// Lines per second and time-outs (code 11) with 1, 2, 4 and 8 writer
// processes sharing one log file, on tmpfs and on the work disk. Every writer
// initialises first; then all start together. Afterwards every record of the
// file is checked: whole, and each writer's accepted lines there once each,
// in order. The floor is one writer alone; the ratio is the total rate
// against it.
//   mvklog-bench-writers [seconds per run, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/mvklog/bench_setup.h"
#include "mvklog/mvklog.h"

namespace {

using namespace mvklog_bench;

constexpr std::size_t kHeaderSize = 800, kLineSize = 160, kTextColumn = 75;
constexpr int kBlockLines = 12;  // the settings block each initialisation writes

struct Counts {
  long written = 0;
  long timedOut = 0;
  long otherErrors = 0;
  long initFailures = 0;  // fnLOGInit failed (its settings block timed out, say)
};

std::string Tag(int writer, long index) { return "W" + std::to_string(writer) + " L" + std::to_string(index); }

// Initialises, says so on ready, waits for go to close, then writes.
Counts RunWriter(int writer, const std::string& settings, double seconds, int ready, int go) {
  Counts counts;
  if (fnLOGInit("WRITERS", __FILE__, __LINE__, settings.c_str()) != 0) counts.initFailures = 1;
  char byte = 1;
  if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 0) std::abort();
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int result = fnLOGComment("WRITERS", __FILE__, __LINE__, Tag(writer, counts.written).c_str());
    if (result == 0)
      ++counts.written;
    else if (result == 11)
      ++counts.timedOut;
    else
      ++counts.otherErrors;
  }
  return counts;
}

// Empty when every record is whole and every writer's lines 0..written-1 are
// there once each, in order; else what is wrong.
std::string CheckFile(const std::string& path, const std::vector<Counts>& counts) {
  std::ifstream in(path, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (log.size() < kHeaderSize || (log.size() - kHeaderSize) % kLineSize != 0) return "the file is not whole records";
  std::vector<long> next(counts.size(), 0);
  long blockLines = 0, expectedBlockLines = 0;
  for (const auto& c : counts) expectedBlockLines += c.initFailures != 0 ? 0 : kBlockLines;
  for (std::size_t at = kHeaderSize; at < log.size(); at += kLineSize) {
    const std::string record = log.substr(at, kLineSize);
    const std::size_t line = (at - kHeaderSize) / kLineSize + 1;
    if (record.compare(kLineSize - 2, 2, "\r\n") != 0) return "record " + std::to_string(line) + " is broken";
    std::string text = record.substr(kTextColumn, kLineSize - 2 - kTextColumn);
    text.erase(text.find_last_not_of(' ') + 1);
    int writer = -1;
    long index = -1;
    if (std::sscanf(text.c_str(), " W%d L%ld", &writer, &index) != 2) {
      ++blockLines;
      continue;
    }
    if (writer < 0 || writer >= static_cast<int>(counts.size()) || text != "        " + Tag(writer, index))
      return "record " + std::to_string(line) + " has a damaged text";
    if (index != next[writer]) return "record " + std::to_string(line) + " is out of order or repeated";
    ++next[writer];
  }
  for (std::size_t w = 0; w < counts.size(); ++w) {
    if (next[w] != counts[w].written) return "writer " + std::to_string(w) + " lost lines";
  }
  if (blockLines != expectedBlockLines) return "settings blocks of unexpected length";
  return "";
}

bool g_problemFound = false;

// Returns the lines per second.
double RunWriters(const char* placeName, const std::string& parent, int writers, double seconds, double floor) {
  std::string folder = MakeFolder(parent);
  std::string settings = WriteSettings(folder, "WRITERS", "UseOutputDebug=no\n");
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) std::abort();
  std::vector<std::pair<pid_t, int>> children;
  for (int w = 0; w < writers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      close(ready[0]);
      close(go[1]);
      Counts counts = RunWriter(w, settings, seconds, ready[1], go[0]);
      _exit(write(fds[1], &counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    close(fds[1]);
    children.emplace_back(child, fds[0]);
  }
  close(ready[1]);
  close(go[0]);
  for (int w = 0; w < writers; ++w) {
    char byte;
    if (read(ready[0], &byte, 1) != 1) std::abort();
  }
  close(go[1]);  // all start now
  close(ready[0]);

  std::vector<Counts> counts(writers);
  Counts total;
  for (int w = 0; w < writers; ++w) {
    auto [child, fd] = children[w];
    if (read(fd, &counts[w], sizeof counts[w]) != sizeof counts[w]) counts[w].otherErrors = -1;
    total.written += counts[w].written;
    total.timedOut += counts[w].timedOut;
    total.otherErrors += counts[w].otherErrors;
    total.initFailures += counts[w].initFailures;
    close(fd);
    waitpid(child, nullptr, 0);
  }
  const std::string problem = CheckFile(folder + "/WRITERS.log", counts);
  g_problemFound |= !problem.empty();
  const double rate = static_cast<double>(total.written) / seconds;
  std::printf(
      "%-5s %d writers: %9.0f lines/s (%.2f of the floor), %ld timed out (code 11), %ld other errors, "
      "%ld failed inits, %s\n",
      placeName, writers, rate, floor > 0 ? rate / floor : 1.0, total.timedOut, total.otherErrors, total.initFailures,
      problem.empty() ? "every line whole, once, in order" : problem.c_str());
  std::fflush(stdout);
  RemoveFolder(folder);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds per run]\n", argv[0]);
    return 2;
  }
  std::printf("floor: one writer alone, on the same file system\n");
  for (const auto& [name, parent] :
       {std::pair<const char*, std::string>{"tmpfs", "/dev/shm"}, {"disk", DiskParent()}}) {
    double floor = 0;
    for (int writers : {1, 2, 4, 8}) {
      const double rate = RunWriters(name, parent, writers, seconds, floor);
      if (writers == 1) floor = rate;
    }
  }
  return g_problemFound ? 1 : 0;
}
