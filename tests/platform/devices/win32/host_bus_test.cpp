// The Windows host bus: what it reads from the system's names of devices and
// errors, the bus on a machine without the maker's devices, and a collection
// that hid.dll describes from real preparsed data (made by the class
// driver's parser, hidparse.sys, where it can be loaded: under Wine).
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/core/win32/wide_text.h"
#include "platform/device_ids.h"
#include "platform/devices/guid.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/report_descriptor.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/win32/hid_connection.h"
#include "platform/devices/win32/host_collection.h"
#include "platform/devices/win32/instance_ids.h"
#include "platform/devices/win32/setup_devices.h"
#include "tests/platform/devices/hid/test_descriptors.h"

namespace hestora::devices::win32 {
namespace {

// The ids are the four hex digits after VID_ and PID_, in either case of letters, and PID_ must
// follow VID_ directly. An id with MI_00 in between gives nothing rather than half a pair.
TEST(Win32Names, UsbIdsOfInstanceIdsAndPaths) {
  struct Case {
    const char* name;
    std::optional<ids::UsbId> id;
  };
  const Case cases[] = {
      {"HID\\VID_2E7A&PID_0410&MI_00\\7&1A2B3C&0&0000", ids::UsbId{0x2E7A, 0x0410}},
      {"USB\\VID_2E7A&PID_04DF\\5&ABC&0&2", ids::UsbId{0x2E7A, 0x04DF}},
      {"\\\\?\\hid#vid_2e7a&pid_0411#7&2f&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", ids::UsbId{0x2E7A, 0x0411}},
      {"HID\\VID_2E7A&PID_04G0\\1", std::nullopt},        // not hex
      {"HID\\VID_2E7A&MI_00&PID_0410\\1", std::nullopt},  // not the pair
      {"HID\\VID_2E7\\1", std::nullopt},
      {"ROOT\\SYSTEM\\0000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = UsbIdOf(c.name);
    ASSERT_EQ(id.has_value(), c.id.has_value());
    // The assertion above has made both sides agree, so c.id holds a value here too.
    if (id) {
      EXPECT_EQ(id->vendor, c.id->vendor);
      EXPECT_EQ(id->product, c.id->product);
    }
  }
  // Windows compares device paths without regard to case, and the same interface can be named in
  // either, so paths are compared by their key.
  EXPECT_EQ(PathKey("\\\\?\\HID#VID_2E7A&PID_0410#{4D1E}"), PathKey("\\\\?\\hid#vid_2e7a&pid_0410#{4d1e}"));
}

// The second argument tells whether the device is still present. If it is not, ERROR_ACCESS_DENIED
// and ERROR_GEN_FAILURE alike become ERROR_DEVICE_NOT_CONNECTED; if it is, the error passes
// through unchanged.
TEST(Win32Names, AFailureOnADeviceNoLongerPresentIsItsRemoval) {
  EXPECT_EQ(DeviceErrorOf(ERROR_ACCESS_DENIED, false), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(DeviceErrorOf(ERROR_GEN_FAILURE, false), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(DeviceErrorOf(ERROR_ACCESS_DENIED, true), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(DeviceErrorOf(ERROR_SEM_TIMEOUT, true), static_cast<std::uint32_t>(ERROR_SEM_TIMEOUT));
}

// Holds just on a machine where none of the maker's devices is plugged in: one that is would be
// listed and fail the first loop.
TEST(Win32HostBus, WithoutTheMakersDevicesNothingIsListedOrOpened) {
  const auto bus = host::MakeHostBus();
  for (const platform::GUID& interfaceClass : {platform::GUID_DEVINTERFACE_HID, platform::GUID_DEVINTERFACE_DFU}) {
    // Starts as a failure, so the success expected below must have been written by the call.
    std::uint32_t error = ERROR_GEN_FAILURE;
    EXPECT_TRUE(bus->PresentInterfaces(interfaceClass, error).empty());
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_SUCCESS));
  }
  std::uint32_t error = ERROR_SUCCESS;
  // The ids in this path are the maker's, so it is the absent device, not a foreign vendor, that
  // gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(bus->Open("\\\\?\\hid#vid_2e7a&pid_0410#1#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                      GENERIC_READ | GENERIC_WRITE, 0, error),
            nullptr);
  EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  // Not even by its path: the system's own collections (Wine's mouse and keyboard).
  for (const PresentInterface& present : PresentInterfacesOf(platform::GUID_DEVINTERFACE_HID, error)) {
    SCOPED_TRACE(present.devicePath);
    EXPECT_EQ(bus->Open(present.devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, error),
              nullptr);
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  }
  // Filled beforehand to show that a failed lookup empties the output instead of leaving the old
  // text.
  std::string parent = "stale";
  EXPECT_EQ(bus->ParentInstance("USB\\VID_2E7A&PID_04DF\\NOWHERE", parent),
            static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(parent.empty());
  const std::uint64_t subscription = bus->Subscribe([](const BusEvent&) {});
  // Zero is not given out as a subscription's number.
  EXPECT_NE(subscription, 0u);
  bus->Unsubscribe(subscription);
}

// Lists the present collections, then looks each one up again by its path alone and expects the
// same class and instance id.
TEST(Win32SetupDevices, APathLeadsToItsInterfacesClassAndNode) {
  std::uint32_t error = ERROR_GEN_FAILURE;
  const auto present = PresentInterfacesOf(platform::GUID_DEVINTERFACE_HID, error);
  EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_SUCCESS));
  // Also guards present[0] below, which needs at least one element.
  if (present.empty()) GTEST_SKIP() << "no HID collection is present here";
  for (const PresentInterface& interface : present) {
    SCOPED_TRACE(interface.devicePath);
    // The right class stands second in the list, so a lookup that tried just the first would find
    // nothing.
    const auto found =
        InterfaceOfPath(interface.devicePath, {platform::GUID_DEVINTERFACE_DFU, platform::GUID_DEVINTERFACE_HID});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->interfaceClass, platform::GUID_DEVINTERFACE_HID);
    EXPECT_EQ(found->instanceId, interface.instanceId);
    EXPECT_TRUE(InstancePresent(interface.instanceId));
  }
  // A path that exists is still not found when its own class is not among those asked for.
  EXPECT_FALSE(InterfaceOfPath(present[0].devicePath, {platform::GUID_DEVINTERFACE_DFU}));
  EXPECT_FALSE(InterfaceOfPath("\\\\?\\hid#vid_2e7a&pid_0410#none#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                               {platform::GUID_DEVINTERFACE_HID}));
  EXPECT_FALSE(InstancePresent("HID\\VID_2E7A&PID_0410\\NONE"));
}

// The events the bus hands on, from device-change and power messages sent
// to its watch window as the system sends them.
class WatchMessages : public testing::Test {
 protected:
  void SetUp() override {
    // The lock lets the callback run on another thread than the test's, which may be waiting in
    // Events meanwhile.
    m_subscription = m_bus->Subscribe([this](const BusEvent& event) {
      std::lock_guard lock(m_mutex);
      m_events.push_back(event);
      m_arrived.notify_all();
    });
    // A message-only window does not turn up in a search of the top-level windows; HWND_MESSAGE as
    // the parent makes the search cover it.
    m_window = FindWindowExW(HWND_MESSAGE, nullptr, L"HestoraDeviceWatch", nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  // The callback holds this fixture's address, so the subscription has to end before the members
  // it uses are destroyed.
  void TearDown() override { m_bus->Unsubscribe(m_subscription); }

  // Sends one device-change message as the system would build it. The path is copied into the
  // variable-length tail of the structure.
  void SendInterface(WPARAM change, const ::GUID& interfaceClass, const wchar_t* path) {
    // The structure itself ends in a name of one character; the 512 bytes more hold another 256
    // wide characters. The path and its terminator must fit there, as wcscpy does not check.
    std::vector<std::uint8_t> buffer(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + 512);
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(buffer.data());
    broadcast->dbcc_size = static_cast<DWORD>(buffer.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = interfaceClass;
    wcscpy(broadcast->dbcc_name, path);
    // SendMessageW returns once the window has handled the message. The buffer may therefore end
    // with this function, and the messages are handled in the order of the calls.
    SendMessageW(m_window, WM_DEVICECHANGE, change, reinterpret_cast<LPARAM>(broadcast));
  }

  // Waits until at least `count` events have come, five seconds at most, and returns a copy of
  // what is there. It can be fewer or more, so the caller checks the size before indexing.
  std::vector<BusEvent> Events(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= count; });
    return m_events;
  }

  std::shared_ptr<Bus> m_bus = host::MakeHostBus();
  std::uint64_t m_subscription = 0;
  HWND m_window = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<BusEvent> m_events;
};

// Seven messages go in and five events come out: the arrival with another vendor's id and the
// query before a removal are not handed on. A query is no removal yet, as the system may still
// call it off.
TEST_F(WatchMessages, ArrivalsRemovalsAndPowerOfTheMakersDevicesOnly) {
  ::GUID hid{}, dfu{};
  // Copied as bytes, which relies on both GUID types having the same layout.
  std::memcpy(&hid, &platform::GUID_DEVINTERFACE_HID, sizeof hid);
  std::memcpy(&dfu, &platform::GUID_DEVINTERFACE_DFU, sizeof dfu);
  const wchar_t* microphone = L"\\\\?\\HID#VID_2E7A&PID_0410#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  SendInterface(DBT_DEVICEARRIVAL, hid,
                L"\\\\?\\HID#VID_845E&PID_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  SendInterface(DBT_DEVICEARRIVAL, hid, microphone);
  SendInterface(DBT_DEVICEQUERYREMOVE, hid, microphone);
  SendInterface(DBT_DEVICEREMOVECOMPLETE, hid, microphone);
  SendInterface(DBT_DEVICEREMOVECOMPLETE, dfu,
                L"\\\\?\\USB#VID_2E7A&PID_04DF#SN1#{9711be20-1ec5-11d4-a9df-00c0f05b839d}");
  SendMessageW(m_window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  SendMessageW(m_window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);

  const auto events = Events(5);
  // The places are fixed, so a message wrongly handed on would also shift the kinds expected after
  // it.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, BusEvent::Kind::InterfaceArrival);
  EXPECT_EQ(events[0].interface.interfaceClass, platform::GUID_DEVINTERFACE_HID);
  // Compared by key, since the bus may hand the path on in another case than it was sent.
  EXPECT_EQ(PathKey(events[0].interface.devicePath), PathKey(platform::detail::Narrow(microphone)));
  EXPECT_EQ(events[1].kind, BusEvent::Kind::InterfaceRemoval);
  // The removal must carry exactly the arrival's text, so that a listener can match the two by
  // plain comparison.
  EXPECT_EQ(events[1].interface.devicePath, events[0].interface.devicePath);
  EXPECT_EQ(events[2].kind, BusEvent::Kind::InterfaceRemoval);
  EXPECT_EQ(events[2].interface.interfaceClass, platform::GUID_DEVINTERFACE_DFU);
  EXPECT_EQ(events[3].kind, BusEvent::Kind::Suspend);
  EXPECT_EQ(events[4].kind, BusEvent::Kind::Resume);
}

// The class driver's collection description, as its documentation lays it out.
struct CollectionDescription {
  // The parser writes this structure, so the order and sizes of the fields must stay as they are.
  // PreparsedDataLength is the number of bytes copied below.
  USHORT UsagePage, Usage;
  UCHAR CollectionNumber, Reserved[15];
  USHORT InputLength, OutputLength, FeatureLength, PreparsedDataLength;
  void* PreparsedData;
};
struct DeviceDescription {
  // An array of CollectionDescLength entries that belongs to the parser until its free function is
  // called.
  CollectionDescription* CollectionDesc;
  ULONG CollectionDescLength;
  void* ReportIDs;
  ULONG ReportIDsLength, BreakOffset, ErrorCode, Args[6];
};

// Preparsed data of hid.dll's own making for `descriptor`, as
// HidD_GetPreparsedData hands it out (on the process heap, which
// HidD_FreePreparsedData frees); null where the parser cannot be loaded.
void* RealPreparsedData(const std::vector<std::uint8_t>& descriptor) {
  HMODULE parser = LoadLibraryW(L"C:\\windows\\system32\\drivers\\hidparse.sys");
  if (parser == nullptr) return nullptr;
  using Describe = LONG(WINAPI*)(const UCHAR*, ULONG, int, DeviceDescription*);
  using Free = void(WINAPI*)(DeviceDescription*);
  // The cast goes by way of void* because some compilers warn about a direct cast between
  // unrelated function types.
  const auto describe =
      reinterpret_cast<Describe>(reinterpret_cast<void*>(GetProcAddress(parser, "HidP_GetCollectionDescription")));
  const auto release =
      reinterpret_cast<Free>(reinterpret_cast<void*>(GetProcAddress(parser, "HidP_FreeCollectionDescription")));
  DeviceDescription description{};
  // A negative status is a failure. A descriptor without any collection gives null as well, since
  // there would be no entry to read below.
  if (describe == nullptr || release == nullptr ||
      describe(descriptor.data(), static_cast<ULONG>(descriptor.size()), 0, &description) < 0 ||
      description.CollectionDescLength == 0)
    return nullptr;
  // Just the first collection is used, so a descriptor with several would be represented by its
  // first.
  const CollectionDescription& collection = description.CollectionDesc[0];
  // The copy has to be made before the release below, which ends the life of the parser's own
  // block.
  void* copy = HeapAlloc(GetProcessHeap(), 0, collection.PreparsedDataLength);
  std::memcpy(copy, collection.PreparsedData, collection.PreparsedDataLength);
  release(&description);
  return copy;
}

// Takes one descriptor two ways, through the system's parser and through the platform's own, and
// expects the same collection and the same pressed buttons from both.
TEST(Win32HostCollection, HidDllAnswersTheCallsOnItsOwnData) {
  const auto& descriptor = platform::hid::test::kConsumerButtons;
  void* real = RealPreparsedData(descriptor.bytes);
  if (real == nullptr) GTEST_SKIP() << "the class driver's parser hidparse.sys cannot be loaded here";
  platform::hid::TopLevelCollection described;
  // From here on the data belong to the described collection: the test does not free `real`
  // itself, they go with the last handle at the end.
  ASSERT_EQ(DescribeHostCollection(real, described), static_cast<std::uint32_t>(ERROR_SUCCESS));
  std::vector<platform::hid::TopLevelCollection> parsed;
  ASSERT_EQ(platform::hid::ParseReportDescriptor(descriptor.bytes, parsed), platform::HIDP_STATUS_SUCCESS);
  EXPECT_EQ(described.usagePage, parsed[0].usagePage);
  EXPECT_EQ(described.usage, parsed[0].usage);
  EXPECT_EQ(described.inputReportLength, parsed[0].inputReportLength);

  const platform::PHIDP_PREPARSED_DATA ours = platform::hid::MakePreparsedDataHandle(parsed[0].preparsed);
  const platform::PHIDP_PREPARSED_DATA theirs = platform::hid::MakePreparsedDataHandle(described.preparsed);
  // Drops the collection's own hold, so the calls below work only if the handle keeps the data
  // alive by itself.
  described.preparsed.reset();
  // The same buttons on, read through each handle.
  std::vector<char> report(parsed[0].inputReportLength, 0);
  // Byte 0 is the place of the report ID, zero here, so the buttons start at byte 1. 0x05 is
  // binary 101: the first and the third button are on, which gives the two usages expected below.
  report[1] = 0x05;
  for (const platform::PHIDP_PREPARSED_DATA handle : {ours, theirs}) {
    platform::HIDP_CAPS caps{};
    ASSERT_EQ(platform::HidP_GetCaps(handle, &caps), platform::HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.NumberInputButtonCaps, 1);
    platform::USAGE usages[24] = {};
    // Goes in as the room in `usages`, 24, and comes back as the number of usages found, 2. It is
    // set anew for each handle, because the call overwrites it.
    std::uint32_t length = 24;
    ASSERT_EQ(platform::HidP_GetUsages(platform::HidP_Input, 0x0C, 0, usages, &length, handle, report.data(),
                                       static_cast<std::uint32_t>(report.size())),
              platform::HIDP_STATUS_SUCCESS);
    ASSERT_EQ(length, 2u);
  }
  EXPECT_TRUE(platform::HidD_FreePreparsedData(ours));
  EXPECT_TRUE(platform::HidD_FreePreparsedData(theirs));  // frees hid.dll's data
}

// A HID collection of the system's own (Wine makes a mouse and a keyboard in
// every prefix), opened as the bus opens the maker's; null with none.
std::unique_ptr<HidConnection> OpenAnyCollection() {
  std::uint32_t error = ERROR_SUCCESS;
  for (const PresentInterface& present : PresentInterfacesOf(platform::GUID_DEVINTERFACE_HID, error)) {
    // The first callback admits any vendor and product, where the bus itself lets through the
    // maker's alone.
    HidOpening opening{[](const ids::UsbId&) { return true; }, [] { return true; }, [](HidConnection*) {}};
    // A collection that refuses to open is passed over, and the first that opens is returned.
    if (auto connection = OpenHidCollection(present.devicePath, GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, std::move(opening), error)) {
      return connection;
    }
  }
  return nullptr;
}

// Reads of a collection that sends nothing (no one moves Wine's mouse).
TEST(Win32HidConnection, AWaitingReadEndsByItsTimeOutItsCancelOrItsDevicesRemoval) {
  auto connection = OpenAnyCollection();
  if (!connection) GTEST_SKIP() << "no HID collection can be opened here";
  platform::hid::TopLevelCollection collection;
  ASSERT_EQ(connection->HostCollection(collection), static_cast<std::uint32_t>(ERROR_SUCCESS));
  // The length sizes the buffer below; with zero there would be nothing to read into.
  ASSERT_GT(collection.inputReportLength, 0);
  std::vector<std::uint8_t> report(collection.inputReportLength);
  std::uint32_t returned = 0;
  EXPECT_EQ(connection->ReadReport(report, returned, std::chrono::milliseconds(50)),
            static_cast<std::uint32_t>(ERROR_SEM_TIMEOUT));

  // Starts a read on another thread with a limit of one hour, so that an end within the five
  // seconds below can come only from the cancel or the removal. The reads share `report`, so one
  // has to finish before the next starts.
  auto waitingRead = [&] {
    return std::async(std::launch::async, [&] {
      std::uint32_t got = 0;
      return connection->ReadReport(report, got, std::chrono::hours(1));
    });
  };
  auto cancelled = waitingRead();
  // Gives the other thread time to reach its wait, since a read that is already waiting is the
  // case meant here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  connection->CancelReads();
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(cancelled.get(), static_cast<std::uint32_t>(ERROR_OPERATION_ABORTED));

  // This read starts after the cancel and must end with the removal's error, not
  // ERROR_OPERATION_ABORTED: a cancel does not carry over to later reads.
  auto removed = waitingRead();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  connection->MarkGone();
  ASSERT_EQ(removed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(removed.get(), static_cast<std::uint32_t>(ERROR_DEVICE_NOT_CONNECTED));
  // Being gone lasts: even with no time to wait, the answer is the missing device and not a
  // timeout.
  EXPECT_EQ(connection->ReadReport(report, returned, std::chrono::milliseconds(0)),
            static_cast<std::uint32_t>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(connection->FlushInput(), static_cast<std::uint32_t>(ERROR_DEVICE_NOT_CONNECTED));
}

}  // namespace
}  // namespace hestora::devices::win32
