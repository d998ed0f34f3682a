// The cost per 64-byte block of the download page's whole download and check
// against the simulated device, next to the software floor measured in the
// same run: the same requests made bare, through the device-control call and
// on the simulated device itself. The summary prints the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/ui/headless.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace {

using namespace hestora;
namespace dfu = platform::dfu;
using dfu::kBlockSize;

constexpr std::size_t kBlocks = 256;  // a 16 KiB image
constexpr std::size_t kImageSize = kBlocks * kBlockSize;

// One simulated device on its own bus, the image in a file and in memory.
struct Bench {
  Bench() {
    for (std::size_t i = 0; i < kImageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    bus->Attach(device);
    previous = devices::SetBusForTesting(bus);
  }
  ~Bench() {
    devices::SetBusForTesting(previous);
    std::filesystem::remove_all(folder);
  }

  ui::HeadlessView view;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kImageSize);
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "hestora-dfu-bench";
  std::string path = (folder / "image.bin").string();
  std::shared_ptr<devices::sim::SimBus> bus = std::make_shared<devices::sim::SimBus>();
  std::shared_ptr<devices::sim::SimDfuDevice> device =
      std::make_shared<devices::sim::SimDfuDevice>("dfu0", std::vector<std::uint8_t>{});
  std::shared_ptr<devices::Bus> previous;
};

void PerBlock(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlocks));
  state.counters["ns_per_block"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBlocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The page's download, clear status and check, files and comparison included.
void BM_PageDownloadAndCheck(benchmark::State& state) {
  Bench bench;
  wizard::CPageFirmwareLoad page;
  if (!page.FindDfuDevice()) return state.SkipWithError("no simulated device");
  for (auto _ : state) {
    if (!page.DownloadImage(bench.path) || !page.DfuClearStatus() || !page.CheckImage(bench.path)) {
      return state.SkipWithError("the load failed");
    }
  }
  PerBlock(state);
}

// The same requests through the device-control call, from memory, nothing compared.
void BM_FloorDeviceIoControl(benchmark::State& state) {
  Bench bench;
  std::uint32_t size = 0;
  const auto set = platform::SetupDiGetClassDevs(&platform::GUID_DEVINTERFACE_DFU, nullptr, nullptr,
                                                 platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE);
  platform::SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  platform::SetupDiEnumDeviceInterfaces(set, nullptr, &platform::GUID_DEVINTERFACE_DFU, 0, &data);
  platform::SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, nullptr);
  std::vector<std::uint32_t> storage(size / 4 + 1);
  auto* detail = reinterpret_cast<platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(*detail);
  platform::SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, nullptr);
  platform::SetupDiDestroyDeviceInfoList(set);
  const auto handle = platform::CreateFile(detail->DevicePath, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                           platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                           platform::OPEN_EXISTING, 0, nullptr);
  if (handle == platform::INVALID_HANDLE_VALUE) return state.SkipWithError("no simulated device");
  dfu::DfuTransferBuffer buffer{};
  dfu::DfuStatusRecord status{};
  std::uint32_t returned = 0;
  bool ok = true;
  for (auto _ : state) {
    for (std::size_t block = 0; block <= kBlocks; ++block) {
      const std::size_t n = block < kBlocks ? kBlockSize : 0;
      buffer.wBlockNum = static_cast<std::uint16_t>(block);
      buffer.wLength = static_cast<std::uint16_t>(n);
      if (n != 0) std::memcpy(buffer.data, bench.image.data() + block * kBlockSize, n);
      ok &= platform::DeviceIoControl(handle, dfu::IOCTL_DFU_DOWNLOAD, &buffer, dfu::DownloadInputSize(n), nullptr,
                                      0, &returned, nullptr);
      ok &= platform::DeviceIoControl(handle, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &status, sizeof(status),
                                      &returned, nullptr);
    }
    ok &= platform::DeviceIoControl(handle, dfu::IOCTL_DFU_CLRSTATUS, nullptr, 0, nullptr, 0, &returned, nullptr);
    buffer.wLength = kBlockSize;
    for (std::size_t block = 0; block <= kBlocks; ++block) {
      buffer.wBlockNum = static_cast<std::uint16_t>(block);
      ok &= platform::DeviceIoControl(handle, dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data,
                                      kBlockSize, &returned, nullptr);
    }
    if (!ok) return state.SkipWithError("a request failed");
  }
  platform::CloseHandle(handle);
  PerBlock(state);
}

// The same requests handed to the simulated device itself.
void BM_FloorSimulatedDevice(benchmark::State& state) {
  Bench bench;
  dfu::DfuTransferBuffer buffer{};
  dfu::DfuStatusRecord status{};
  const auto bytes = [](auto& value, std::size_t size) {
    return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&value), size);
  };
  std::uint32_t returned = 0;
  std::uint32_t failed = 0;
  for (auto _ : state) {
    for (std::size_t block = 0; block <= kBlocks; ++block) {
      const std::size_t n = block < kBlocks ? kBlockSize : 0;
      buffer.wBlockNum = static_cast<std::uint16_t>(block);
      buffer.wLength = static_cast<std::uint16_t>(n);
      if (n != 0) std::memcpy(buffer.data, bench.image.data() + block * kBlockSize, n);
      failed |= bench.device->OnRequest({0, dfu::IOCTL_DFU_DOWNLOAD, bytes(buffer, dfu::DownloadInputSize(n)), {}},
                                        returned);
      failed |= bench.device->OnRequest({0, dfu::IOCTL_DFU_GETSTATUS, {}, bytes(status, sizeof(status))}, returned);
    }
    failed |= bench.device->OnRequest({0, dfu::IOCTL_DFU_CLRSTATUS, {}, {}}, returned);
    buffer.wLength = kBlockSize;
    for (std::size_t block = 0; block <= kBlocks; ++block) {
      buffer.wBlockNum = static_cast<std::uint16_t>(block);
      failed |= bench.device->OnRequest(
          {0, dfu::IOCTL_DFU_UPLOAD, bytes(buffer, dfu::kTransferBufferSize), std::span(buffer.data, kBlockSize)},
          returned);
    }
    if (failed != 0) return state.SkipWithError("a request failed");
  }
  PerBlock(state);
}

BENCHMARK(BM_PageDownloadAndCheck);
BENCHMARK(BM_FloorDeviceIoControl);
BENCHMARK(BM_FloorSimulatedDevice);

// Keeps each benchmark's time per iteration for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (!run.error_occurred && run.iterations > 0) m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Summary() const {
    const auto page = m_times.find("BM_PageDownloadAndCheck");
    if (page == m_times.end()) return;
    for (const char* floor : {"BM_FloorDeviceIoControl", "BM_FloorSimulatedDevice"}) {
      const auto it = m_times.find(floor);
      if (it != m_times.end()) std::printf("download and check / %s: %.2f\n", floor, page->second / it->second);
    }
    // Host backend: one DNLOAD and one GETSTATUS transfer per downloaded
    // block (data blocks and the final empty one), one CLRSTATUS, one UPLOAD
    // per read block (data blocks and the final short one).
    const double transfers = 2.0 * (kBlocks + 1) + 1 + (kBlocks + 1);
    std::printf("USB control transfers per 64-byte block on the host backend (from the request sequence): %.3f\n",
                transfers / kBlocks);
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
