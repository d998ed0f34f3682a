// The host backend against USB devices emulated by umockdev: what libusb
// sees is a real usbfs conversation, answered by a simulated DFU device.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "../dfu_client.h"
#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/host/host_bus.h"
#include "usbfs_mock.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;

constexpr std::uint16_t kVendor = ids::kDfuDriverDevices[0].vendor;
constexpr std::uint16_t kProduct = ids::kDfuDriverDevices[0].product;
constexpr std::uint8_t kDfuMode = 2;
constexpr std::uint8_t kDfuRuntime = 1;

class HostBus : public ::testing::Test {
 protected:
  void SetUp() override {
    m_mock = std::make_unique<UsbfsMock>();
    if (!m_mock->Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
  }
  void TearDown() override {
    if (m_installed) SetBusForTesting(m_previous);
  }
  // The host bus starts after the devices are in place: libusb reads them at start.
  void StartBus(host::DfuPollLimits limits = {}) {
    m_previous = SetBusForTesting(host::MakeHostBus(limits));
    m_installed = true;
  }

  std::unique_ptr<UsbfsMock> m_mock;
  std::shared_ptr<Bus> m_previous;
  bool m_installed = false;
};

TEST_F(HostBus, ShowsOnlyDfuModeInterfacesOfServedDevices) {
  m_mock->AddDfuDevice(1, 0x1234, 0x5678, kDfuMode);  // someone else's device
  m_mock->AddDfuDevice(2, kVendor, kProduct, kDfuMode);
  m_mock->AddDfuDevice(3, kVendor, kProduct, kDfuRuntime);  // a normal device's runtime interface
  StartBus();
  EXPECT_EQ(DfuDevicePaths(), std::vector<std::string>{"usb:1-2:0"});

  // Not even a path guessed by hand reaches the other devices.
  for (const char* path : {"usb:1-1:0", "usb:1-3:0", "usb:1-2:1", "usb:9-9:0"}) {
    EXPECT_EQ(CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << path;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << path;
  }
  EXPECT_TRUE(m_mock->Setups().empty());
}

TEST_F(HostBus, DownloadCheckAndResetThroughDeviceControl) {
  auto model = m_mock->AddDfuDevice(4, kVendor, kProduct, kDfuMode);
  StartBus();
  const HANDLE device = OpenFirstDfuDevice();
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();

  std::vector<std::uint8_t> image(300);
  std::iota(image.begin(), image.end(), 3);
  const std::uint64_t before = host::ControlTransferCount();
  ASSERT_TRUE(Download(device, image).ok);
  const std::uint64_t downloadTransfers = host::ControlTransferCount() - before;
  EXPECT_EQ(model->Firmware(), image);

  ASSERT_TRUE(SimpleRequest(device, dfu::IOCTL_DFU_CLRSTATUS));
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(device, readBack).ok);
  EXPECT_EQ(readBack, image);
  ASSERT_TRUE(SimpleRequest(device, dfu::IOCTL_DFU_RESET));
  EXPECT_EQ(m_mock->UsbResets(), 1);

  // Blocks 0..4 with data, 5 empty: a DNLOAD and a GETSTATUS each.
  EXPECT_EQ(downloadTransfers, 12u);
  const auto setups = m_mock->Setups();
  ASSERT_EQ(setups.size(), 12u + 1 + 5);
  for (int block = 0; block < 6; ++block) {
    const SetupPacket& dnload = setups[2 * block];
    EXPECT_EQ(dnload.requestType, 0x21);
    EXPECT_EQ(dnload.request, 1);
    EXPECT_EQ(dnload.value, block);
    EXPECT_EQ(dnload.index, 0);
    EXPECT_EQ(dnload.length, block < 4 ? 64 : block == 4 ? 44 : 0);
    EXPECT_EQ(setups[2 * block + 1].request, 3);
    EXPECT_EQ(setups[2 * block + 1].requestType, 0xA1);
  }
  EXPECT_EQ(setups[12].request, 4);
  for (int block = 0; block < 5; ++block) {
    EXPECT_EQ(setups[13 + block].request, 2);
    EXPECT_EQ(setups[13 + block].value, block);
    EXPECT_EQ(setups[13 + block].length, 64);
  }
  EXPECT_TRUE(CloseHandle(device));
}

// The device would stall a request sent before its poll timeout: the status
// request waits it out, so the caller never has to.
TEST_F(HostBus, StatusWaitsWhileTheDeviceIsBusy) {
  auto model = m_mock->AddDfuDevice(6, kVendor, kProduct, kDfuMode);
  model->SetBusy(std::chrono::milliseconds(5), 2);
  StartBus();
  const HANDLE device = OpenFirstDfuDevice();
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();

  std::vector<std::uint8_t> image(130);
  std::iota(image.begin(), image.end(), 9);
  const auto result = Download(device, image);
  ASSERT_TRUE(result.ok) << result.failedRequest << " " << result.failedBlock << ": " << result.error;
  EXPECT_EQ(model->Firmware(), image);
  EXPECT_EQ(model->CompletedDownloads(), 1u);
  // Three status transfers for each of the three data blocks, one for the end block.
  int statusTransfers = 0;
  for (const SetupPacket& setup : m_mock->Setups()) statusTransfers += setup.request == 3;
  EXPECT_EQ(statusTransfers, 3 * 3 + 1);
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(HostBus, ABusyDeviceThatWaitsTooLongTimesOut) {
  struct Case {
    const char* name;
    std::chrono::milliseconds pollTimeout;
    std::uint32_t polls;
    int statusTransfers;
  };
  for (const Case& c : {Case{"poll timeout above the limit", std::chrono::milliseconds(5001), 1, 1},
                        Case{"busy for longer than the limit", std::chrono::milliseconds(100), 1000, 2}}) {
    SCOPED_TRACE(c.name);
    UsbfsMock mock;  // a device of its own for each case
    auto model = mock.AddDfuDevice(7, kVendor, kProduct, kDfuMode);
    model->SetBusy(c.pollTimeout, c.polls);
    // One wait of 100 ms fits in the 150 ms limit, a second one does not.
    const auto previous =
        SetBusForTesting(host::MakeHostBus({std::chrono::milliseconds(5000), std::chrono::milliseconds(150)}));
    const HANDLE device = OpenFirstDfuDevice();
    ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
    const auto result = Download(device, std::vector<std::uint8_t>(10, 1));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedRequest, "getstatus");
    EXPECT_EQ(result.error, ERROR_SEM_TIMEOUT);
    EXPECT_EQ(model->CompletedDownloads(), 0u);
    int statusTransfers = 0;
    for (const SetupPacket& setup : mock.Setups()) statusTransfers += setup.request == 3;
    EXPECT_EQ(statusTransfers, c.statusTransfers);
    EXPECT_TRUE(CloseHandle(device));
    SetBusForTesting(previous);
  }
}

TEST_F(HostBus, StallsAndUnpluggingBecomeSystemErrors) {
  auto model = m_mock->AddDfuDevice(5, kVendor, kProduct, kDfuMode);
  StartBus();
  const HANDLE device = OpenFirstDfuDevice();
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
  HANDLE second = OpenFirstDfuDevice();  // the claimed interface is shared
  ASSERT_NE(second, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(CloseHandle(second));

  const auto empty = Download(device, {});  // the device refuses an empty image
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error, ERROR_GEN_FAILURE);
  EXPECT_EQ(model->State(), dfu::State::dfuError);
  EXPECT_TRUE(SimpleRequest(device, dfu::IOCTL_DFU_CLRSTATUS));

  m_mock->Unplug();
  const auto gone = Download(device, std::vector<std::uint8_t>(10, 1));
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.error, ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(SimpleRequest(device, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(HostBus, ADeviceBackAfterAResetIsClaimedAfresh) {
  m_mock->AddDfuDevice(6, kVendor, kProduct, kDfuMode);
  StartBus();
  const HANDLE before = OpenFirstDfuDevice();
  ASSERT_NE(before, INVALID_HANDLE_VALUE) << GetLastError();
  std::string parent;
  EXPECT_EQ(CurrentBus()->ParentInstance("usb:1-6:0", parent), ERROR_SUCCESS);
  EXPECT_EQ(parent, "usb:1-6");

  // Same port and path, another address: the old handle's claim must not serve it.
  auto model = m_mock->Replug(6, 20, kVendor, kProduct);
  HANDLE after = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 500 && after == INVALID_HANDLE_VALUE; ++i) {  // until libusb has seen the new device
    std::vector<std::uint8_t> image(70, 5);
    after = OpenFirstDfuDevice();
    if (after != INVALID_HANDLE_VALUE && !Download(after, image).ok) {
      CloseHandle(after);
      after = INVALID_HANDLE_VALUE;
    }
    if (after == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(after, INVALID_HANDLE_VALUE);
  EXPECT_EQ(model->Firmware(), std::vector<std::uint8_t>(70, 5));
  EXPECT_TRUE(CloseHandle(after));
  EXPECT_TRUE(CloseHandle(before));
}

}  // namespace
}  // namespace hestora::devices::testing
