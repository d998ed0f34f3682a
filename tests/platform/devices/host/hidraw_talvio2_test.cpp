// One Talvio II behind an emulated hidraw node: the firmware model of the
// simulated bus answers the command frames that the host backend writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "hidraw_mock.h"
#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "platform/devices/sim/talvio2_firmware.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;
using sim::Talvio2Firmware;
using Bytes = std::vector<std::uint8_t>;

constexpr char kPath[] = "hid:1-2@5:hidraw0:0";

class HostTalvio2 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_mock.Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hestora-test-bus", 1);
    Talvio2Firmware::State state;
    // Bytes a terminal would take as control characters must pass as they are.
    state.qmxNumber = 0x0D03;
    state.serial = "S\r\n\x11\x13\x7F";
    state.parameters[4] = 0x83;
    m_firmware = std::make_unique<Talvio2Firmware>(state);
    m_mock.Add(
        {"1-2", 5, ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113, "SN42", sim::SimTalvio2Device::ReportDescriptor()}, 0);
    std::uint32_t error = 1;
    m_handle = m_bus->Open(kPath, GENERIC_READ | GENERIC_WRITE, 0, error);
    ASSERT_EQ(error, ERROR_SUCCESS);
    // hidraw leaves out the id of a device without ids from what the device sends.
    m_mock.Answer(0, 1 + Talvio2Firmware::kFrameSize, [this](const Bytes& output) {
      const auto answer = m_firmware->OnFrame(std::span(output).subspan(1));
      if (answer.enterUpgradeMode && !m_upgrade.exchange(true)) m_upgraded.set_value();
      std::vector<Bytes> inputs;
      for (const auto& frame : answer.replies) inputs.emplace_back(frame.begin(), frame.end());
      return inputs;
    });
  }

  std::uint32_t Write(Bytes frame) {
    frame.insert(frame.begin(), 0);
    frame.resize(10);
    return m_handle->WriteReport(frame);
  }
  // The next input report, or the error of reading it.
  std::pair<std::uint32_t, Bytes> Read(std::chrono::milliseconds timeout = 500ms) {
    Bytes report(10);
    std::uint32_t returned = 0;
    const std::uint32_t error = m_handle->ReadReport(report, returned, timeout);
    report.resize(returned);
    return {error, report};
  }

  // The mock's answering thread uses them: they go after it.
  std::unique_ptr<Talvio2Firmware> m_firmware;
  std::atomic<bool> m_upgrade{false};
  std::promise<void> m_upgraded;
  HidrawMock m_mock;
  std::shared_ptr<Bus> m_bus = host::MakeHostBus();
  std::unique_ptr<DeviceConnection> m_handle;
};

TEST_F(HostTalvio2, TheFirmwareAnswersTheFramesOverHidraw) {
  struct Case {
    const char* what;
    Bytes request;
    Bytes reply;  // with the id byte
  };
  const Case cases[] = {
      {"QMX number", {0x87}, {0, 0x87, 0, 0, 0, 0, 0, 0, 0x0D, 0x03}},
      {"serial number", {0x86}, {0, 0x86, 'S', '\r', '\n', 0x11, 0x13, 0x7F, 0, 0}},
      {"parameter", {0x81, 0, 0, 0, 0, 0, 0, 0, 4}, {0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0x83}},
      {"option", {0x83}, {0, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Write(c.request), ERROR_SUCCESS);
    EXPECT_EQ(Read(), std::pair(ERROR_SUCCESS, c.reply));
  }
  // Both ways.
  ASSERT_EQ(Write({0x06, '\n', '\r', 0x03, 0x04, 0x1A, 0x7F, 0x11, 0x13}), ERROR_SUCCESS);
  ASSERT_EQ(Write({0x86}), ERROR_SUCCESS);
  EXPECT_EQ(Read(), std::pair(ERROR_SUCCESS, Bytes{0, 0x86, '\n', '\r', 0x03, 0x04, 0x1A, 0x7F, 0x11, 0x13}));
  ASSERT_EQ(Write({0x07, 0, 0, 0, 0, 0, 0, 0x21, 0x00}), ERROR_SUCCESS);
  ASSERT_EQ(Write({0x87}), ERROR_SUCCESS);
  EXPECT_EQ(Read(), std::pair(ERROR_SUCCESS, Bytes{0, 0x87, 0, 0, 0, 0, 0, 0, 0x21, 0x00}));

  // A button report that comes first is read first.
  m_firmware->AddFault({Talvio2Firmware::Fault::Kind::buttonBeforeReply, 0x81, 1,
                        Talvio2Firmware::ButtonReport(std::vector<unsigned>{3})});
  ASSERT_EQ(Write({0x81, 0, 0, 0, 0, 0, 0, 0, 4}), ERROR_SUCCESS);
  EXPECT_EQ(Read(), std::pair(ERROR_SUCCESS, Bytes{0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x04}));
  EXPECT_EQ(Read(), std::pair(ERROR_SUCCESS, Bytes{0, 0x81, 0, 0, 0, 0, 0, 0, 0, 0x83}));
}

TEST_F(HostTalvio2, TheUpgradeFrameIsTheLastTheMicrophoneTakes) {
  m_firmware->AddFault({Talvio2Firmware::Fault::Kind::noReply, 0x87, 1});
  ASSERT_EQ(Write({0x87}), ERROR_SUCCESS);
  EXPECT_EQ(Read(100ms).first, ERROR_SEM_TIMEOUT);

  ASSERT_EQ(Write({0x08}), ERROR_SUCCESS);
  ASSERT_EQ(m_upgraded.get_future().wait_for(500ms), std::future_status::ready);
  // It restarts in firmware-upgrade mode: its HID node goes.
  m_mock.Remove(0);
  EXPECT_EQ(Read().first, ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Write({0x87}), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
}  // namespace hestora::devices::testing
