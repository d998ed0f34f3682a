// The WinUSB session behind the DFU driver's requests, its WinUSB calls
// answered by a simulated DFU device: what it checks at opening, the control
// transfers it makes, and how it fails.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/handles.h"
#include "platform/core/last_error.h"
#include "platform/core/last_error_calls.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"
#include "tests/platform/devices/dfu_client.h"
#include "tests/platform/devices/win32/fake_winusb.h"

namespace hestora::devices::testing {
namespace {

namespace dfu = platform::dfu;

// Interface number 3, not the default 0, so that a session that sent its requests to interface 0
// would be found out.
const FakeWinusbDevice kServed{ids::VID_KORVANE, ids::PID_TALVIO2_DFU, 0xFE, 1, 2, 3, true};

// A bus with one DFU interface, whose connections the test makes.
class FakeWinusbBus : public Bus {
 public:
  explicit FakeWinusbBus(std::function<std::unique_ptr<DeviceConnection>(std::uint32_t&)> open)
      : m_open(std::move(open)) {}
  std::vector<InterfaceInfo> PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) override {
    error = platform::ERROR_SUCCESS;
    // Another class is no error: the list is empty and the code is success.
    if (interfaceClass != platform::GUID_DEVINTERFACE_DFU) return {};
    return {{platform::GUID_DEVINTERFACE_DFU, "winusb", "USB\\VID_2E7A&PID_04DF\\1"}};
  }
  // The path and the access and share flags are ignored; the test's function alone decides what
  // opens.
  std::unique_ptr<DeviceConnection> Open(const std::string&, std::uint32_t, std::uint32_t,
                                         std::uint32_t& error) override {
    return m_open(error);
  }

 private:
  std::function<std::unique_ptr<DeviceConnection>(std::uint32_t&)> m_open;
};

// A test sets up m_model, then calls Open, which puts the fake bus in place and leaves the
// device's handle in m_device. TearDown undoes both.
class WinusbSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closed while the fake bus is still in place; the earlier bus comes back afterwards.
    if (m_device != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(m_device);
    SetBusForTesting(m_previous);
  }

  void Open(FakeWinusbDevice device, host::DfuPollLimits limits = {}) {
    // The bus keeps this function after Open has returned, so the device and limits are captured
    // by value. The model is read through `this` when the connection is made.
    m_previous = SetBusForTesting(std::make_shared<FakeWinusbBus>(
        [=, this](std::uint32_t& error) { return OpenFakeWinusb(m_model, device, limits, error); }));
    m_device = OpenFirstDfuDevice();
  }

  std::shared_ptr<sim::SimDfuDevice> m_model = std::make_shared<sim::SimDfuDevice>("dfu", std::vector<std::uint8_t>{});
  std::shared_ptr<Bus> m_previous;
  platform::HANDLE m_device = platform::INVALID_HANDLE_VALUE;
};

TEST_F(WinusbSessionTest, LoadsAndReadsBackAnImageOnABusyDeviceThroughItsInterface) {
  m_model->SetBusy(std::chrono::milliseconds(5), 2);
  Open(kServed);
  ASSERT_NE(m_device, platform::INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> image(100);
  // The bytes are i * 7 modulo 256, so byte 37 is 259 - 256 = 3. As 7 is odd, no value repeats
  // within 100 bytes, and blocks swapped or sent twice would show in the comparison.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(Download(m_device, image).ok);
  ASSERT_TRUE(SimpleRequest(m_device, dfu::IOCTL_DFU_CLRSTATUS));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(Upload(m_device, back).ok);
  EXPECT_EQ(back, image);
  EXPECT_EQ(m_model->CompletedDownloads(), 1u);

  const FakeWinusbLog& log = FakeWinusbRecord();
  EXPECT_EQ(log.pipeTimeoutMs, host::kDfuTransferTimeoutMs);
  ASSERT_FALSE(log.setups.empty());
  // The index of a class request names its interface, so each one logged must carry 3.
  for (const SetupPacket& setup : log.setups) EXPECT_EQ(setup.index, kServed.interfaceNumber);

  // The reset is the port's; the device comes back as another one.
  ASSERT_TRUE(SimpleRequest(m_device, dfu::IOCTL_DFU_RESET));
  EXPECT_EQ(log.resets, 1);
  // The fake's pipe still works and its node is still present after the reset, so this failure
  // comes from the session's side: a handle does not outlive a reset.
  EXPECT_FALSE(SimpleRequest(m_device, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
}

// Each variant differs from the served device in one field, so each refusal is down to that field.
TEST_F(WinusbSessionTest, OnlyAServedDeviceInDfuModeOpens) {
  struct Case {
    const char* name;
    FakeWinusbDevice device;
  };
  FakeWinusbDevice otherProduct = kServed, runtimeInterface = kServed, otherClass = kServed;
  otherProduct.productId = ids::PID_TALVIO2_A;
  runtimeInterface.protocol = 1;
  otherClass.interfaceClass = 0xFF;
  for (const Case& c : {Case{"another product", otherProduct}, Case{"the DFU runtime interface", runtimeInterface},
                        Case{"a vendor interface", otherClass}}) {
    SCOPED_TRACE(c.name);
    Open(c.device);
    EXPECT_EQ(m_device, platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(FakeWinusbRecord().setups.empty());  // nothing was sent
    // A refused opening still gives back the WinUSB handle it had got, and just once.
    EXPECT_EQ(FakeWinusbRecord().frees, 1);
    // Open stores the current bus in m_previous. Without this step the second round would store
    // the first round's fake there, and TearDown would leave a fake bus in place for later tests.
    SetBusForTesting(m_previous);
  }
}

TEST_F(WinusbSessionTest, AFailingPipeIsTheDevicesErrorUntilItsNodeHasGone) {
  Open(kServed);
  ASSERT_NE(m_device, platform::INVALID_HANDLE_VALUE);
  // The pipe fails but the node is still listed, so the pipe's own error reaches the caller.
  UnplugFakeWinusb(true);
  EXPECT_FALSE(SimpleRequest(m_device, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_GEN_FAILURE);
  // The same failing pipe, now with its node gone: the next failure counts as the device's
  // removal.
  UnplugFakeWinusb(false);
  EXPECT_FALSE(SimpleRequest(m_device, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
  // Taken after the failure that showed the removal, so one more request sent would change the
  // count.
  const std::size_t sent = FakeWinusbRecord().setups.size();
  EXPECT_FALSE(SimpleRequest(m_device, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(FakeWinusbRecord().setups.size(), sent);  // a gone device is not asked again
}

}  // namespace
}  // namespace hestora::devices::testing
