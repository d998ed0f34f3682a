// Loading the firmware catalogue of 100, 1000 and 10000 sections, each size
// against its floor: reading the file's bytes once. The sizes run in turn in
// every iteration, so that the time per section of each, and their ratio,
// come from the same stretch of the machine's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wizard/catalogue/FirmwareCatalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSizes[] = {100, 1000, 10000};

struct Catalogue {
  int sections;
  std::string path;
  Clock::duration load{}, floor{};
};

// A catalogue as a release folder holds it: written a while ago. Each pass
// gives it another time, so that every load reads it afresh, as a program
// start does.
void SetModified(const std::string& path, std::time_t secondsAgo) {
  const std::time_t when = std::time(nullptr) - secondsAgo;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string WriteCatalogue(const std::filesystem::path& folder, int sections) {
  const std::string path = (folder / ("fwupgrade-" + std::to_string(sections) + ".ini")).string();
  std::ofstream out(path);
  for (int i = 0; i < sections; ++i) {
    out << "[TalvioII_" << i / 100 << "_" << i % 100 << ".bin]\nVersion=" << i / 100 << "." << i % 100
        << "\nDescription=Talvio II firmware number " << i << "\n";
  }
  return path;
}

std::size_t ReadBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<char> buffer(1 << 16);
  std::size_t total = 0;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file)) total += got;
  std::fclose(file);
  return total;
}

void BM_CatalogueLoad(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("hestora-catalogue-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<Catalogue> catalogues;
  for (int sections : kSizes) catalogues.push_back({sections, WriteCatalogue(folder, sections)});

  const auto timed = [](Clock::duration& total, auto pass) {
    const auto start = Clock::now();
    pass();
    total += Clock::now() - start;
  };
  std::time_t pass = 0;
  for (auto _ : state) {
    ++pass;
    for (auto& c : catalogues) {
      SetModified(c.path, 3600 + pass % 1000);
      timed(c.load, [&] {
        hestora::wizard::CFirmwareCatalogue catalogue;
        benchmark::DoNotOptimize(catalogue.Load(c.path));
        benchmark::DoNotOptimize(catalogue.Entries().size());
      });
      timed(c.floor, [&] { benchmark::DoNotOptimize(ReadBytes(c.path)); });
    }
  }
  std::filesystem::remove_all(folder);

  const double iterations = static_cast<double>(state.iterations());
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / iterations;
  };
  for (const auto& c : catalogues) {
    const std::string n = std::to_string(c.sections);
    state.counters["load_ms_" + n] = ms(c.load);
    state.counters["ratio_to_floor_" + n] = ms(c.load) / ms(c.floor);
    state.counters["us_per_section_" + n] = 1000.0 * ms(c.load) / c.sections;
  }
  state.counters["per_section_10000_over_100"] =
      (ms(catalogues.back().load) / kSizes[2]) / (ms(catalogues.front().load) / kSizes[0]);
  state.SetLabel("floor: reading the file's bytes once");
}

BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
