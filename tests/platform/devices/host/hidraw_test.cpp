// The host backend's HID side against hidraw nodes emulated by umockdev: the
// test holds the far end of each node as the device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "hidraw_mock.h"
#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/access_problem.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/host/host_bus.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A vendor collection (page 0xFFA0, usage 1) with 3-byte input and output
// reports of id 1, then a consumer-control collection (page 0x0C, usage 1)
// with a 2-byte input report of id 2.
const Bytes kTwoCollections = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                               0x75, 0x08, 0x95, 0x03, 0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0, 0x05,
                               0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x95, 0x02, 0x09, 0xE9, 0x81, 0x02, 0xC0};
// One vendor collection without report ids: 4-byte input and output reports.
const Bytes kNoReportIds = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                            0x08, 0x95, 0x04, 0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0};

constexpr std::uint16_t kVendor = ids::VID_KORVANE;
constexpr std::uint16_t kProduct = ids::PID_TALVIO2_A;

EmulatedHid Microphone(std::string usbDevice, int address, Bytes descriptor = kTwoCollections) {
  return {std::move(usbDevice), address, kVendor, kProduct, 0x0123, "SN-42", std::move(descriptor)};
}

class HostHid : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_mock.Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    // Without a system bus here, only the power events are missing.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hestora-test-bus", 1);
  }

  std::vector<std::string> HidPaths() {
    std::uint32_t error = 1;
    std::vector<std::string> paths;
    for (const auto& info : m_bus->PresentInterfaces(GUID_DEVINTERFACE_HID, error)) paths.push_back(info.devicePath);
    EXPECT_EQ(error, ERROR_SUCCESS);
    return paths;
  }

  std::unique_ptr<DeviceConnection> Open(const std::string& path, std::uint32_t expected = ERROR_SUCCESS) {
    std::uint32_t error = 12345;
    auto connection = m_bus->Open(path, GENERIC_READ | GENERIC_WRITE, 0, error);
    EXPECT_EQ(error, expected) << path;
    EXPECT_EQ(connection != nullptr, expected == ERROR_SUCCESS) << path;
    return connection;
  }

  // Reads a report of `length` bytes into `report`, which keeps what came.
  static std::uint32_t Read(DeviceConnection& connection, std::size_t length, Bytes& report,
                            std::chrono::milliseconds timeout = 500ms) {
    report.assign(length, 0xCC);
    std::uint32_t returned = 0;
    const std::uint32_t error = connection.ReadReport(report, returned, timeout);
    report.resize(returned);
    return error;
  }

  HidrawMock m_mock;
  std::shared_ptr<Bus> m_bus = host::MakeHostBus();
};

// Without the udev rules an ordinary user may not open the node: the open is
// refused with ERROR_ACCESS_DENIED, and the reason, on stderr and for the
// caller's log, names the node, its permission, the user and the rule.
TEST_F(HostHid, ANodeTheUserMayNotOpenIsNamedWithItsPermissionAndTheRuleThatGivesAccess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the node to root alone and open it as another user";
  m_mock.Add(Microphone("1-2", 5), 0);
  m_mock.RestrictNode(0);
  ClearAccessProblem();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(seteuid(65534), 0);
  Open("hid:1-2@5:hidraw0:0", ERROR_ACCESS_DENIED);
  const std::string problem = LastAccessProblem();
  ASSERT_EQ(seteuid(0), 0);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(problem.rfind("cannot open /dev/hidraw0: Permission denied (crw------- root root) for user ", 0), 0u)
      << problem;
  EXPECT_NE(problem.find("(uid 65534); the udev rule "), std::string::npos) << problem;
  EXPECT_NE(problem.find("70-hestora-hid.rules"), std::string::npos) << problem;
  EXPECT_NE(printed.find(problem), std::string::npos) << printed;
}

TEST_F(HostHid, ListsOneInterfacePerCollectionOfServedDevicesOnly) {
  m_mock.Add(Microphone("1-2", 5), 0);
  m_mock.Add({"1-3", 6, 0x1234, 0x5678, 0x0100, "x", kNoReportIds}, 1);  // someone else's device
  m_mock.Add(Microphone("1-4", 7, Bytes(kTwoCollections.begin(), kTwoCollections.end() - 1)), 2);  // left open
  EXPECT_EQ(HidPaths(), (std::vector<std::string>{"hid:1-2@5:hidraw0:0", "hid:1-2@5:hidraw0:1"}));

  // Not even a path typed by hand reaches the others, nor an old plug-in's.
  for (const char* path : {"hid:1-3@6:hidraw1:0", "hid:1-4@7:hidraw2:0", "hid:1-2@4:hidraw0:0", "hid:1-2@5:hidraw0:2",
                           "hid:1-2@5:hidraw1:0", "hid:1-2@5:../hidraw0:0", "usb:1-2:0"})
    Open(path, ERROR_FILE_NOT_FOUND);

  auto consumer = Open("hid:1-2@5:hidraw0:1");
  ASSERT_TRUE(consumer);
  HidAttributes attributes;
  ASSERT_EQ(consumer->Attributes(attributes), ERROR_SUCCESS);
  EXPECT_EQ(attributes.vendorId, kVendor);
  EXPECT_EQ(attributes.productId, kProduct);
  EXPECT_EQ(attributes.versionNumber, 0x0123);
  std::u16string serial;
  ASSERT_EQ(consumer->SerialNumber(serial), ERROR_SUCCESS);
  EXPECT_EQ(serial, u"SN-42");
  Bytes descriptor;
  ASSERT_EQ(consumer->ReportDescriptor(descriptor), ERROR_SUCCESS);
  EXPECT_EQ(descriptor, kTwoCollections);
  EXPECT_EQ(consumer->CollectionIndex(), 1u);

  // Both collections hang off the USB device, as its DFU mode does.
  for (const char* instance : {"hid:1-2@5:hidraw0:0", "hid:1-2@5:hidraw0:1"}) {
    std::string parent;
    EXPECT_EQ(m_bus->ParentInstance(instance, parent), ERROR_SUCCESS);
    EXPECT_EQ(parent, "usb:1-2");
  }
  std::string parent;
  EXPECT_EQ(m_bus->ParentInstance("hid:1-3@6:hidraw1:0", parent), ERROR_FILE_NOT_FOUND);
}

TEST_F(HostHid, ReportsCarryTheirIdAndReachTheirCollection) {
  m_mock.Add(Microphone("1-2", 5), 0);
  m_mock.Add(Microphone("1-3", 6, kNoReportIds), 1);
  auto vendor = Open("hid:1-2@5:hidraw0:0");
  auto consumer = Open("hid:1-2@5:hidraw0:1");
  auto plain = Open("hid:1-3@6:hidraw1:0");
  ASSERT_TRUE(vendor && consumer && plain);

  // A device without ids: byte 0 is 0 both ways, as hidraw takes it on writes.
  m_mock.SendInput(1, {9, 8, 7, 6});
  Bytes report;
  ASSERT_EQ(Read(*plain, 5, report), ERROR_SUCCESS);
  EXPECT_EQ(report, (Bytes{0, 9, 8, 7, 6}));
  ASSERT_EQ(plain->WriteReport(Bytes{0, 1, 2, 3, 4}), ERROR_SUCCESS);
  EXPECT_EQ(m_mock.ReceiveOutput(1, 5), (Bytes{0, 1, 2, 3, 4}));

  // The device answers a command on the vendor collection; a consumer-control
  // report is only the consumer collection's.
  ASSERT_EQ(vendor->WriteReport(Bytes{1, 0x10, 0x20, 0x30}), ERROR_SUCCESS);
  EXPECT_EQ(m_mock.ReceiveOutput(0, 4), (Bytes{1, 0x10, 0x20, 0x30}));
  m_mock.SendInput(0, {2, 0xE9, 0x01});
  ASSERT_EQ(Read(*consumer, 3, report), ERROR_SUCCESS);
  EXPECT_EQ(report, (Bytes{2, 0xE9, 0x01}));
  m_mock.SendInput(0, {1, 0x11, 0x21, 0x31});
  ASSERT_EQ(Read(*vendor, 4, report), ERROR_SUCCESS);
  EXPECT_EQ(report, (Bytes{1, 0x11, 0x21, 0x31}));
}

TEST_F(HostHid, ReadsEndByTimeOutCancelAndFlush) {
  m_mock.Add(Microphone("1-3", 6, kNoReportIds), 1);
  auto device = Open("hid:1-3@6:hidraw1:0");
  ASSERT_TRUE(device);
  Bytes report;
  EXPECT_EQ(Read(*device, 5, report, 20ms), ERROR_SEM_TIMEOUT);

  std::atomic<std::uint32_t> result{0};
  std::thread reader([&] {
    Bytes buffer;
    result = Read(*device, 5, buffer, 5s);
  });
  // Only a read that is already waiting is cancelled: cancel until it was.
  for (int i = 0; i < 500 && result == 0; ++i) {
    device->CancelReads();
    std::this_thread::sleep_for(1ms);
  }
  reader.join();
  EXPECT_EQ(result, ERROR_OPERATION_ABORTED);
  // A cancel ends the reads waiting then, not later ones.
  EXPECT_EQ(Read(*device, 5, report, 20ms), ERROR_SEM_TIMEOUT);

  m_mock.SendInput(1, {1, 1, 1, 1});
  ASSERT_EQ(device->FlushInput(), ERROR_SUCCESS);
  EXPECT_EQ(Read(*device, 5, report, 20ms), ERROR_SEM_TIMEOUT);
}

TEST_F(HostHid, UnpluggingEndsTheHandleAndThePathOfThatPlugIn) {
  m_mock.Add(Microphone("1-3", 6, kNoReportIds), 1);
  auto device = Open("hid:1-3@6:hidraw1:0");
  ASSERT_TRUE(device);
  m_mock.Remove(1);
  Bytes report;
  EXPECT_EQ(Read(*device, 5, report), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(device->WriteReport(Bytes{0, 1, 2, 3, 4}), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(device->FlushInput(), ERROR_DEVICE_NOT_CONNECTED);

  // Plugged in again it gets another address, so another path.
  m_mock.Add(Microphone("1-3", 7, kNoReportIds), 2);
  EXPECT_EQ(HidPaths(), std::vector<std::string>{"hid:1-3@7:hidraw2:0"});
  Open("hid:1-3@6:hidraw1:0", ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Open("hid:1-3@7:hidraw2:0"));
}

TEST_F(HostHid, SubscribersHearArrivalsAndRemovalsOfEachCollection) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<BusEvent::Kind, std::string>> events;
  const std::uint64_t subscription = m_bus->Subscribe([&](const BusEvent& event) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(event.interface.interfaceClass, GUID_DEVINTERFACE_HID);
    events.emplace_back(event.kind, event.interface.devicePath);
    changed.notify_all();
  });
  auto awaitCount = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 900ms, [&] { return events.size() >= count; });
  };

  m_mock.Add(Microphone("1-2", 5), 0, /*announce=*/true);
  ASSERT_TRUE(awaitCount(2));
  m_mock.Remove(0);
  ASSERT_TRUE(awaitCount(4));
  m_bus->Unsubscribe(subscription);
  using Kind = BusEvent::Kind;
  EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{{Kind::InterfaceArrival, "hid:1-2@5:hidraw0:0"},
                                                               {Kind::InterfaceArrival, "hid:1-2@5:hidraw0:1"},
                                                               {Kind::InterfaceRemoval, "hid:1-2@5:hidraw0:0"},
                                                               {Kind::InterfaceRemoval, "hid:1-2@5:hidraw0:1"}}));
}

}  // namespace
}  // namespace hestora::devices::testing
