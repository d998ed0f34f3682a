// A Trx3 recorder behind an emulated hidraw node: its 64-byte frames cross
// the host backend both ways, without the id byte hidraw leaves out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mvkusblb/models/trx/Trx3CommandInterface.h"
#include "platform/device_ids.h"
#include "platform/core/last_error.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/sim/sim_trx3_device.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"
#include "tests/platform/devices/host/hidraw_mock.h"

namespace hestora::mvkusblb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The parts must match the node m_mock.Add creates in SetUp: port 1-3, device number 6, and
// hidraw0 for the index 0.
constexpr char kPath[] = "hid:1-3@6:hidraw0:0";

// QMX number 0x0F3C, "TRX3900", serial 4711, version 3.007.
Bytes IdentityBlock() {
  Bytes block(devices::sim::SimTrx3Recorder::kFrameSize, 0);
  block[0] = 0x82;
  block[1] = 0x3C;
  block[2] = 0x0F;
  std::memcpy(&block[4], "TRX3900", 7);
  block[45] = 0x67;  // 4711, low byte first
  block[46] = 0x12;
  block[49] = 3;
  block[50] = 7;
  return block;
}

class Trx3HostTest : public MvkUsbLbTest {
 protected:
  // The host bus has to be current before Open is called on CurrentBus, and the node has to be
  // added before it can be opened. The answer rule comes last, so m_received holds just what the
  // tests send.
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    if (!m_mock.Active()) GTEST_FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hestora-test-bus", 1);
    // The call hands back the bus it replaces, which TearDown needs to put things back for later
    // tests.
    m_simulated = devices::SetBusForTesting(devices::host::MakeHostBus());
    m_mock.Add({"1-3", 6, ids::VID_KORVANE, ids::PID_TRX3_A, 0x0100, "4711", devices::sim::kTrx3ReportDescriptor}, 0);
    // The node answers only while the program holds it open.
    std::uint32_t error = 1;
    m_holder = devices::CurrentBus()->Open(kPath, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, error);
    ASSERT_EQ(error, platform::ERROR_SUCCESS);
    // Outputs are 65 bytes, the id byte and then the 64-byte frame, so the command code is at
    // output[1]. The reply is the bare 64-byte block. Outputs with another code are recorded but
    // get no reply.
    m_mock.Answer(0, 1 + devices::sim::SimTrx3Recorder::kFrameSize, [this](const Bytes& output) {
      std::lock_guard lock(m_mutex);
      m_received.push_back(output);
      return output.size() > 1 && output[1] == 0x82 ? std::vector<Bytes>{IdentityBlock()} : std::vector<Bytes>{};
    });
  }
  // The holder came from the host bus, so it is let go before that bus is replaced.
  void TearDown() override {
    m_holder.reset();
    devices::SetBusForTesting(m_simulated);
    MvkUsbLbTest::TearDown();
  }
  // Copies under the same mutex the answer callback takes, so a comparison never sees the list
  // while it grows.
  std::vector<Bytes> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }

  std::mutex m_mutex;
  std::vector<Bytes> m_received;
  devices::testing::HidrawMock m_mock;
  std::shared_ptr<devices::Bus> m_simulated;
  std::unique_ptr<devices::DeviceConnection> m_holder;
};

TEST_F(Trx3HostTest, TheIdentityBlockIsReadOverHidraw) {
  Trx3CommandInterface commands;
  ASSERT_TRUE(commands.Open(kPath));
  std::uint16_t qmx = 0;
  std::string serial, product, version;
  std::uint32_t versionValue = 0;
  EXPECT_EQ(commands.GetQMXNumber(&qmx), 0);
  EXPECT_EQ(commands.GetSerialNumber(&serial), 0);
  EXPECT_EQ(commands.GetProductString(&product), 0);
  EXPECT_EQ(commands.GetFirmwareVersion(&version, &versionValue), 0);
  EXPECT_EQ(qmx, 0x0F3C);
  EXPECT_EQ(serial, "4711");
  EXPECT_EQ(product, "TRX3900");
  EXPECT_EQ(version, "3.007");
  Bytes request(1 + devices::sim::SimTrx3Recorder::kFrameSize, 0);
  request[1] = 0x82;
  // Four getters have run, yet one request went out: Open fetched the block and the getters read
  // from the copy it kept.
  EXPECT_EQ(Received(), std::vector<Bytes>{request});
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
