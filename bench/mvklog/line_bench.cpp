// What a log call costs against its floor, each measured in turn inside the
// same iterations, so that both see the same machine:
// - a written one-line comment and a four-line comment against the bare
//   system calls the writer makes for one line (the line prepared before the
//   timing), on tmpfs and on the work disk;
// - a silenced call (Enable=no, a filtered comment) against an empty call;
// - the module lookup of a silenced call with 1, 16 and 64 modules, for the
//   module initialised first, the one initialised last and an unknown name.
// Prints a summary of the ratios after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/mvklog/bench_setup.h"
#include "mvklog/mvklog.h"

namespace {

using namespace mvklog_bench;
using Clock = std::chrono::steady_clock;

struct Place {
  const char* name;
  std::string folder;
};

Place g_places[] = {{"shm", ""}, {"disk", ""}};

// A comment of 300 characters: four records.
const std::string kFourLineComment = std::string(300, 'x');

// The library's writer makes exactly these calls for a line: open, lock the
// header, read it, size the file, write at the end, unlock, close.
void BareLine(const std::string& path, const char* line) {
  int fd = ::open(path.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 800;
  ::fcntl(fd, F_OFD_SETLK, &lock);
  char header[800];
  if (::pread(fd, header, sizeof header, 0) != sizeof header) std::abort();
  struct stat st {};
  ::fstat(fd, &st);
  if (::pwrite(fd, line, 160, st.st_size) != 160) std::abort();
  lock.l_type = F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &lock);
  ::close(fd);
}

template <class F>
void Timed(Clock::duration& total, F&& pass) {
  const auto start = Clock::now();
  pass();
  total += Clock::now() - start;
}

double NsPer(Clock::duration total, double count) {
  return std::chrono::duration<double, std::nano>(total).count() / count;
}

void BM_WrittenLines(benchmark::State& state) {
  const Place& place = g_places[state.range(0)];
  const std::string module = std::string("BENCH") + place.name;
  static std::map<std::string, int> initialised;  // the function runs more than once
  if (!initialised.count(module)) initialised[module] = InitModule(place.folder, module, "UseOutputDebug=no\n");
  if (initialised[module] != 0) return state.SkipWithError("fnLOGInit failed");
  const std::string bare = place.folder + "/bare.log";
  {
    int fd = ::open(bare.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    char header[800];
    std::memset(header, ' ', sizeof header);
    if (::write(fd, header, sizeof header) != sizeof header) std::abort();
    ::close(fd);
  }
  char line[161];
  std::snprintf(line, sizeof line, "%158s\r\n", "A prepared line");

  Clock::duration floor{}, oneLine{}, fourLines{};
  for (auto _ : state) {
    Timed(floor, [&] { BareLine(bare, line); });
    Timed(oneLine, [&] { benchmark::DoNotOptimize(fnLOGComment(module.c_str(), __FILE__, __LINE__, "A comment")); });
    Timed(fourLines, [&] {
      benchmark::DoNotOptimize(fnLOGComment(module.c_str(), __FILE__, __LINE__, kFourLineComment.c_str()));
    });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ns"] = NsPer(floor, n);
  state.counters["line_ns"] = NsPer(oneLine, n);
  state.counters["entry4_ns"] = NsPer(fourLines, n);
  state.counters["line_over_floor"] = NsPer(oneLine, n) / NsPer(floor, n);
  state.counters["entry4_over_line"] = NsPer(fourLines, n) / NsPer(oneLine, n);
  state.SetLabel(std::string(place.name) + "; floor: the writer's 7 system calls, line made beforehand");
}

[[gnu::noinline]] int EmptyCall(const char* module, const char* source, int line, const char* text) {
  benchmark::DoNotOptimize(module);
  benchmark::DoNotOptimize(source);
  benchmark::DoNotOptimize(line);
  benchmark::DoNotOptimize(text);
  return 0;
}

constexpr int kBatch = 256;  // calls between two clock readings

// Batches of the silenced call and of the empty call in turn.
void SilencedAgainstEmpty(benchmark::State& state, const std::string& module) {
  Clock::duration silenced{}, empty{};
  for (auto _ : state) {
    Timed(silenced, [&] {
      for (int i = 0; i < kBatch; ++i)
        benchmark::DoNotOptimize(fnLOGComment(module.c_str(), __FILE__, __LINE__, "A comment"));
    });
    Timed(empty, [&] {
      for (int i = 0; i < kBatch; ++i)
        benchmark::DoNotOptimize(EmptyCall(module.c_str(), __FILE__, __LINE__, "A comment"));
    });
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["silenced_ns"] = NsPer(silenced, n);
  state.counters["empty_ns"] = NsPer(empty, n);
  state.counters["over_empty"] = NsPer(silenced, n) / NsPer(empty, n);
}

void BM_SilencedCall(benchmark::State& state) {
  static int setup =
      InitModule(g_places[0].folder, "BENCHOFF", "", false) == 0 &&
              InitModule(g_places[0].folder, "BENCHFILTER", "FilterComments=Waiting*\nUseOutputDebug=no\n") == 0
          ? 0
          : 1;
  if (setup != 0) return state.SkipWithError("fnLOGInit failed");
  SilencedAgainstEmpty(state, state.range(0) == 0 ? "BENCHOFF" : "BENCHFILTER");
  state.SetLabel(std::string(state.range(0) == 0 ? "Enable=no" : "filtered comment") + "; floor: an empty call");
}

// The runs go from 1 to 64 modules and add modules as they go. The names
// share a long prefix, so that a comparison has to go far.
constexpr const char* kLookupNames[] = {"first", "last", "unknown"};

std::string LookupModule(int index) { return "SILENCED_MODULE_WITH_A_SHARED_PREFIX_" + std::to_string(index); }

void BM_SilencedLookup(benchmark::State& state) {
  static int initialised = 0;
  const int modules = static_cast<int>(state.range(0));
  for (; initialised < modules; ++initialised) {
    if (InitModule(g_places[0].folder, LookupModule(initialised), "", false) != 0) {
      return state.SkipWithError("fnLOGInit failed");
    }
  }
  const int position = static_cast<int>(state.range(1));
  SilencedAgainstEmpty(state, LookupModule(position == 0 ? 0 : position == 1 ? modules - 1 : 1000));
  state.SetLabel(std::to_string(modules) + " modules, " + kLookupNames[position] + "; floor: an empty call");
}

BENCHMARK(BM_WrittenLines)->Arg(0)->Arg(1);
BENCHMARK(BM_SilencedCall)->Arg(0)->Arg(1);
BENCHMARK(BM_SilencedLookup)->Apply([](benchmark::internal::Benchmark* b) {
  for (int modules : {1, 16, 64}) {
    for (int position : {0, 1, 2}) b->Args({modules, position});
  }
});

// Keeps the counters of every run and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string name = run.run_name.str();
      if (median || (run.run_type == Run::RT_Iteration && !m_counters.count(name))) {
        for (const auto& [key, counter] : run.counters) m_counters[name][key] = counter.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios, each against its floor measured in the same iterations:\n");
    for (const char* place : {"0", "1"}) {
      const std::string run = std::string("BM_WrittenLines/") + place;
      const char* name = place[0] == '0' ? "tmpfs" : "disk";
      show(std::string("one-line comment / 7 bare system calls, ") + name, run, "line_over_floor");
      show(std::string("four-line comment / one-line comment, ") + name, run, "entry4_over_line");
    }
    show("silenced call (Enable=no) / empty call", "BM_SilencedCall/0", "over_empty");
    show("silenced call (filtered) / empty call", "BM_SilencedCall/1", "over_empty");
    for (const char* run :
         {"BM_SilencedLookup/1/0", "BM_SilencedLookup/64/0", "BM_SilencedLookup/64/1", "BM_SilencedLookup/64/2"}) {
      show(std::string(run) + " / empty call", run, "over_empty");
    }
  }

 private:
  void show(const std::string& what, const std::string& run, const std::string& counter) {
    if (!m_counters.count(run) || !m_counters[run].count(counter)) return;
    std::printf("  %-56s %.3f\n", what.c_str(), m_counters[run][counter]);
  }
  std::map<std::string, std::map<std::string, double>> m_counters;
};

}  // namespace

int main(int argc, char** argv) {
  g_places[0].folder = MakeFolder("/dev/shm");
  g_places[1].folder = MakeFolder(DiskParent());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& place : g_places) RemoveFolder(place.folder);
  return 0;
}
