// USB control transfers per 64-byte block that the download page's whole
// download, check and reset cause on the host backend, against a device
// emulated under umockdev (run under umockdev-wrapper). The counter comes
// from the host backend itself; the emulation's times say nothing about a
// real device.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "platform/ui/headless.h"
#include "tests/platform/devices/host/usbfs_mock.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace {

using namespace hestora;

constexpr std::size_t kBlocks = 64;  // a 4 KiB image
constexpr std::uint8_t kDfuMode = 2;

void BM_HostDownloadCheckAndReset(benchmark::State& state) {
  devices::testing::UsbfsMock mock;
  if (!mock.Active()) return state.SkipWithError("needs the umockdev preload: run under umockdev-wrapper");
  mock.AddDfuDevice(1, ids::kDfuDriverDevices[0].vendor, ids::kDfuDriverDevices[0].product, kDfuMode);
  const auto previous = devices::SetBusForTesting(devices::host::MakeHostBus());

  const auto folder = std::filesystem::temp_directory_path() / ("hestora-dfu-host-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "image.bin").string();
  std::vector<char> image(kBlocks * 64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + 7);
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

  {
    ui::HeadlessView view;
    wizard::CPageFirmwareLoad page;
    std::uint64_t transfers = 0;
    for (auto _ : state) {
      if (!page.FindDfuDevice()) return state.SkipWithError("the emulated device was not found");
      const std::uint64_t before = devices::host::ControlTransferCount();
      const bool ok = page.DownloadImage(path) && page.DfuClearStatus() && page.CheckImage(path) && page.DfuReset();
      transfers += devices::host::ControlTransferCount() - before;
      if (!ok) return state.SkipWithError("the load failed");
    }
    state.counters["control_transfers_per_block"] =
        static_cast<double>(transfers) / static_cast<double>(state.iterations() * kBlocks);
    state.SetLabel("transfers as the host backend counted them; no time floor: the emulation is no device");
  }
  devices::SetBusForTesting(previous);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_HostDownloadCheckAndReset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
