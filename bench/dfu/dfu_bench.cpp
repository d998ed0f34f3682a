// The cost per 64-byte block of the download page's whole download and check
// against the simulated device, for images of 4 KiB, 64 KiB and 256 KiB, next
// to two floors measured in the same iterations: the same requests made bare
// through the device-control call (the handle layer), and handed straight to
// the simulated device's own request handler. Every pass meets a fresh
// device, as a real load does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/ui/headless.h"
#include "wizard/dfu/ImageFile.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace {

using namespace hestora;
namespace dfu = platform::dfu;
using dfu::kBlockSize;

// The image in a file and in memory, and the simulated device of the pass on
// a bus of its own.
struct Bench {
  explicit Bench(std::size_t blocks) : blocks(blocks), image(blocks * kBlockSize) {
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    previous = devices::SetBusForTesting(std::make_shared<devices::sim::SimBus>());
  }
  ~Bench() {
    devices::SetBusForTesting(previous);
    std::filesystem::remove_all(folder);
  }

  // A device that has seen nothing yet, alone on a new bus.
  void FreshDevice() {
    device = std::make_shared<devices::sim::SimDfuDevice>("dfu0", std::vector<std::uint8_t>{});
    auto bus = std::make_shared<devices::sim::SimBus>();
    bus->Attach(device);
    devices::SetBusForTesting(bus);
  }

  ui::HeadlessView view;
  std::size_t blocks;
  std::vector<std::uint8_t> image;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("hestora-dfu-bench-" + std::to_string(::getpid()));
  std::string path = (folder / "image.bin").string();
  std::shared_ptr<devices::sim::SimDfuDevice> device;
  std::shared_ptr<devices::Bus> previous;
};

using Clock = std::chrono::steady_clock;

// The page's download, clear status and check, files and comparison included.
bool PagePass(wizard::CPageFirmwareLoad& page, const std::string& path) {
  return page.DownloadImage(path) && page.DfuClearStatus() && page.CheckImage(path);
}

platform::HANDLE OpenFirstDfuInterface() {
  const auto set = platform::SetupDiGetClassDevs(&platform::GUID_DEVINTERFACE_DFU, nullptr, nullptr,
                                                 platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE);
  platform::SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  platform::SetupDiEnumDeviceInterfaces(set, nullptr, &platform::GUID_DEVINTERFACE_DFU, 0, &data);
  std::uint32_t size = 0;
  platform::SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, nullptr);
  std::vector<std::uint32_t> storage(size / 4 + 1);
  auto* detail = reinterpret_cast<platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(*detail);
  platform::SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, nullptr);
  platform::SetupDiDestroyDeviceInfoList(set);
  return platform::CreateFile(detail->DevicePath, platform::GENERIC_READ | platform::GENERIC_WRITE,
                              platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr, platform::OPEN_EXISTING,
                              0, nullptr);
}

// The same requests, from memory and nothing compared, handed to send(code,
// input, inputSize, output, outputSize), which returns whether it worked.
template <class Send>
bool BarePass(const std::vector<std::uint8_t>& image, Send send) {
  const std::size_t blocks = image.size() / kBlockSize;
  dfu::DfuTransferBuffer buffer{};
  dfu::DfuStatusRecord status{};
  bool ok = true;
  for (std::size_t block = 0; block <= blocks; ++block) {
    const std::size_t n = block < blocks ? kBlockSize : 0;
    buffer.wBlockNum = static_cast<std::uint16_t>(block);
    buffer.wLength = static_cast<std::uint16_t>(n);
    if (n != 0) std::memcpy(buffer.data, image.data() + block * kBlockSize, n);
    ok &= send(dfu::IOCTL_DFU_DOWNLOAD, &buffer, dfu::DownloadInputSize(n), nullptr, 0);
    ok &= send(dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &status, sizeof(status));
  }
  ok &= send(dfu::IOCTL_DFU_CLRSTATUS, nullptr, 0, nullptr, 0);
  buffer.wLength = kBlockSize;
  for (std::size_t block = 0; block <= blocks; ++block) {
    buffer.wBlockNum = static_cast<std::uint16_t>(block);
    ok &= send(dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data, kBlockSize);
  }
  return ok;
}

// Reading the image twice in blocks, as the download and the check do.
bool FilePass(const std::string& path, std::size_t imageSize) {
  std::uint8_t block[kBlockSize];
  std::size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    wizard::ImageFile file(path);
    if (!file.IsOpen()) return false;
    while (std::size_t n = file.Read(block, sizeof(block))) total += n;
  }
  benchmark::DoNotOptimize(block);
  return total == 2 * imageSize;
}

// The passes in turn in every iteration, so that they share whatever else
// the machine is doing, each on a fresh device; the counters give the time per
// block of each and the page's ratio to the two floors.
void BM_DownloadAndCheckAgainstFloor(benchmark::State& state) {
  Bench bench(static_cast<std::size_t>(state.range(0)));
  wizard::CPageFirmwareLoad page;
  platform::HANDLE handle = platform::INVALID_HANDLE_VALUE;
  const auto viaIoControl = [&](std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize) {
    std::uint32_t returned = 0;
    return platform::DeviceIoControl(handle, code, in, inSize, out, outSize, &returned, nullptr);
  };
  const auto onDevice = [&](std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                            std::uint32_t outSize) {
    std::uint32_t returned = 0;
    const devices::sim::SimRequest request{
        0, code, {static_cast<const std::uint8_t*>(in), inSize}, {static_cast<std::uint8_t*>(out), outSize}};
    return bench.device->OnRequest(request, returned) == 0;
  };
  const auto freshDevice = [&] {
    if (handle != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(handle);
    bench.FreshDevice();
    handle = OpenFirstDfuInterface();
    return page.FindDfuDevice() && handle != platform::INVALID_HANDLE_VALUE;
  };
  Clock::duration pageTime{}, ioControlTime{}, deviceTime{}, fileTime{};
  const auto timed = [](Clock::duration& total, auto pass) {
    const auto start = Clock::now();
    const bool ok = pass();
    total += Clock::now() - start;
    return ok;
  };
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = freshDevice();
    state.ResumeTiming();
    ok = ok && timed(pageTime, [&] { return PagePass(page, bench.path); });
    state.PauseTiming();
    ok = ok && freshDevice();
    state.ResumeTiming();
    ok = ok && timed(ioControlTime, [&] { return BarePass(bench.image, viaIoControl); });
    state.PauseTiming();
    ok = ok && freshDevice();
    state.ResumeTiming();
    ok = ok && timed(deviceTime, [&] { return BarePass(bench.image, onDevice); }) &&
         timed(fileTime, [&] { return FilePass(bench.path, bench.image.size()); });
    if (!ok) return state.SkipWithError("a pass failed");
  }
  platform::CloseHandle(handle);

  const double blocks = static_cast<double>(state.iterations()) * static_cast<double>(bench.blocks);
  const auto perBlock = [&](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / blocks;
  };
  state.counters["page_ns_per_block"] = perBlock(pageTime);
  state.counters["ioctl_floor_ns_per_block"] = perBlock(ioControlTime);
  state.counters["device_floor_ns_per_block"] = perBlock(deviceTime);
  state.counters["file_reads_ns_per_block"] = perBlock(fileTime);
  state.counters["ratio_to_ioctl_floor"] = perBlock(pageTime) / perBlock(ioControlTime);
  state.counters["ratio_to_device_floor"] = perBlock(pageTime) / perBlock(deviceTime);
  state.SetLabel(std::to_string(bench.blocks * kBlockSize / 1024) +
                 " KiB; floors: the same requests through the handle layer, and on the device's own handler");
}

BENCHMARK(BM_DownloadAndCheckAgainstFloor)->Arg(64)->Arg(1024)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
