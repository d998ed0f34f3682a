// The cost of one written line against the bare system calls it makes, on
// tmpfs and on the work disk, and the cost of a silenced call against an empty
// function call. Prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/mvklog/bench_setup.h"
#include "mvklog/mvklog.h"

namespace {

using namespace mvklog_bench;

struct Place {
  const char* name;
  std::string folder;
};

Place g_places[] = {{"shm", ""}, {"disk", ""}};

// What one line costs the operating system, made directly: the baseline.
// The positional form makes exactly the calls of the library's writer, which
// reads and writes at an offset instead of seeking first.
template <bool kPositional>
void BareLine(int& size, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_DSYNC | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 800;
  ::fcntl(fd, F_OFD_SETLK, &lock);
  char header[800];
  if ((kPositional ? ::pread(fd, header, sizeof header, 0) : ::read(fd, header, sizeof header)) != sizeof header) {
    std::abort();
  }
  struct stat st {};
  ::fstat(fd, &st);
  char line[161];
  std::snprintf(line, sizeof line, "%158d\r\n", ++size);
  if (!kPositional) ::lseek(fd, st.st_size, SEEK_SET);
  if ((kPositional ? ::pwrite(fd, line, 160, st.st_size) : ::write(fd, line, 160)) != 160) std::abort();
  lock.l_type = F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &lock);
  ::close(fd);
}

template <bool kPositional>
void BM_BareSystemCalls(benchmark::State& state) {
  const Place& place = g_places[state.range(0)];
  std::string path = place.folder + (kPositional ? "/bare-positional.log" : "/bare.log");
  {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    char header[800];
    std::snprintf(header, sizeof header, "%799s", "");
    if (::write(fd, header, 800) != 800) std::abort();
    ::close(fd);
  }
  int size = 0;
  for (auto _ : state) BareLine<kPositional>(size, path);
  state.SetLabel(place.name);
}

void BM_WrittenLine(benchmark::State& state) {
  const Place& place = g_places[state.range(0)];
  std::string module = std::string("BENCH") + place.name;
  static std::map<std::string, int> initialised;
  if (!initialised.count(module)) initialised[module] = InitModule(place.folder, module, "UseOutputDebug=no\n");
  if (initialised[module] != 0) {
    state.SkipWithError("fnLOGInit failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fnLOGComment(module.c_str(), __FILE__, __LINE__, "A comment"));
  state.SetLabel(place.name);
}

[[gnu::noinline]] int EmptyCall(const char* module, const char* source, int line, const char* text) {
  benchmark::DoNotOptimize(module);
  benchmark::DoNotOptimize(source);
  benchmark::DoNotOptimize(line);
  benchmark::DoNotOptimize(text);
  return 0;
}

void BM_EmptyCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EmptyCall("BENCHOFF", __FILE__, __LINE__, "A comment"));
}

void BM_SilencedCall(benchmark::State& state) {
  static int setup =
      InitModule(g_places[0].folder, "BENCHOFF", "", false) == 0 &&
              InitModule(g_places[0].folder, "BENCHFILTER", "FilterComments=Waiting*\nUseOutputDebug=no\n") == 0
          ? 0
          : 1;
  if (setup != 0) {
    state.SkipWithError("fnLOGInit failed");
    return;
  }
  const char* module = state.range(0) == 0 ? "BENCHOFF" : "BENCHFILTER";
  for (auto _ : state) benchmark::DoNotOptimize(fnLOGComment(module, __FILE__, __LINE__, "A comment"));
  state.SetLabel(state.range(0) == 0 ? "Enable=no" : "filtered comment");
}

// A silenced call's module lookup with 1, 16 and 64 modules initialised (the
// runs go in that order and add modules as they go), for the module
// initialised first, the one initialised last, and a name never initialised.
// The names share a long prefix, so that a comparison has to go far.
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
  const std::string module = LookupModule(position == 0 ? 0 : position == 1 ? modules - 1 : 1000);
  for (auto _ : state) benchmark::DoNotOptimize(fnLOGComment(module.c_str(), __FILE__, __LINE__, "A comment"));
  state.SetLabel(std::to_string(modules) + " modules, " + kLookupNames[position]);
}

BENCHMARK(BM_BareSystemCalls<false>)->Name("BM_BareSystemCalls")->Arg(0)->Arg(1);
BENCHMARK(BM_BareSystemCalls<true>)->Name("BM_BarePositionalCalls")->Arg(0)->Arg(1);
BENCHMARK(BM_WrittenLine)->Arg(0)->Arg(1);
BENCHMARK(BM_EmptyCall);
BENCHMARK(BM_SilencedCall)->Arg(0)->Arg(1);
BENCHMARK(BM_SilencedLookup)->Apply([](benchmark::internal::Benchmark* b) {
  for (int modules : {1, 16, 64}) {
    for (int position : {0, 1, 2}) b->Args({modules, position});
  }
});

// Keeps every run's time per iteration and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions the median stands for the run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !m_ns.count(run.run_name.str()))) {
        m_ns[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (same run):\n");
    ratio("written line / bare calls with seek, tmpfs      ", "BM_WrittenLine/0", "BM_BareSystemCalls/0");
    ratio("written line / bare calls with seek, disk       ", "BM_WrittenLine/1", "BM_BareSystemCalls/1");
    ratio("written line / bare positional calls, tmpfs     ", "BM_WrittenLine/0", "BM_BarePositionalCalls/0");
    ratio("written line / bare positional calls, disk      ", "BM_WrittenLine/1", "BM_BarePositionalCalls/1");
    ratio("silenced call (Enable=no) / empty call          ", "BM_SilencedCall/0", "BM_EmptyCall");
    ratio("silenced call (filtered)  / empty call          ", "BM_SilencedCall/1", "BM_EmptyCall");
    ratio("silenced call, 64 modules, first / 1 module     ", "BM_SilencedLookup/64/0", "BM_SilencedLookup/1/0");
    ratio("silenced call, 64 modules, last / 1 module      ", "BM_SilencedLookup/64/1", "BM_SilencedLookup/1/0");
    ratio("unknown module, 64 modules / 1 module           ", "BM_SilencedLookup/64/2", "BM_SilencedLookup/1/2");
  }

 private:
  void ratio(const char* what, const std::string& measured, const std::string& baseline) {
    if (!m_ns.count(measured) || !m_ns.count(baseline)) return;
    std::printf("  %s: %.3f  (%.1f ns against %.1f ns)\n", what, m_ns[measured] / m_ns[baseline], m_ns[measured],
                m_ns[baseline]);
  }
  std::map<std::string, double> m_ns;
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
