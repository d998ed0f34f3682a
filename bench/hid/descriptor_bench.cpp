// Parsing the largest test descriptor into its top-level collections, against
// a floor measured in the same run: a bare walk over the same items (prefix
// and data bytes read, nothing interpreted), the least any parser does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "platform/devices/hid/report_descriptor.h"
#include "tests/platform/devices/hid/test_descriptors.h"

namespace {

using namespace hestora::platform;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 100;  // parses per timed batch, so that reading the clock costs little

const hid::test::NamedDescriptor& Largest() {
  return **std::max_element(hid::test::kAllDescriptors.begin(), hid::test::kAllDescriptors.end(),
                            [](auto* a, auto* b) { return a->bytes.size() < b->bytes.size(); });
}

std::uint32_t WalkItems(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kDataSizes[] = {0, 1, 2, 4};
  std::uint32_t sum = 0;
  for (std::size_t offset = 0; offset < bytes.size();) {
    const std::size_t size = kDataSizes[bytes[offset] & 0x3];
    for (std::size_t i = 0; i <= size && offset + i < bytes.size(); ++i) sum += bytes[offset + i];
    offset += 1 + size;
  }
  return sum;
}

// Both passes in turn in every iteration, so that they share whatever else
// the machine is doing.
void BM_ParseLargestDescriptorAgainstItemWalk(benchmark::State& state) {
  const hid::test::NamedDescriptor& descriptor = Largest();
  Clock::duration parseTime{}, walkTime{};
  std::vector<hid::TopLevelCollection> collections;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (hid::ParseReportDescriptor(descriptor.bytes, collections) != HIDP_STATUS_SUCCESS) {
        return state.SkipWithError("the descriptor was refused");
      }
      benchmark::DoNotOptimize(collections.data());
    }
    parseTime += Clock::now() - start;
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::uint32_t sum = WalkItems(descriptor.bytes);
      benchmark::DoNotOptimize(sum);
    }
    walkTime += Clock::now() - start;
  }
  const double parses = static_cast<double>(state.iterations()) * kBatch;
  const auto perParse = [&](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / parses;
  };
  state.SetLabel(std::string(descriptor.name) + ", " + std::to_string(descriptor.bytes.size()) + " bytes");
  state.counters["parse_ns"] = perParse(parseTime);
  state.counters["item_walk_floor_ns"] = perParse(walkTime);
  state.counters["ratio_to_floor"] = perParse(parseTime) / perParse(walkTime);
}

BENCHMARK(BM_ParseLargestDescriptorAgainstItemWalk);

}  // namespace

BENCHMARK_MAIN();
