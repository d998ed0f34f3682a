// The simulated bus's device tree, events and enumeration faults, seen through
// the enumeration and configuration-manager calls and Bus::Subscribe.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/shared_clock.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/notify/sleep_delay.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using std::chrono::milliseconds;

// Every interface of a class present now: its path and device instance.
std::vector<std::pair<std::string, DEVINST>> Interfaces(const GUID& interfaceClass) {
  std::vector<std::pair<std::string, DEVINST>> found;
  HDEVINFO set = SetupDiGetClassDevs(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  // A failed enumeration looks the same as a class without devices here, so a test that cares
  // about the error has to call SetupDiGetClassDevs itself.
  if (set == INVALID_HANDLE_VALUE) return found;
  SP_DEVICE_INTERFACE_DATA data{};
  // The setup calls recognise their structures by cbSize, so it has to be set before the call,
  // here and for the two structures below.
  data.cbSize = sizeof data;
  for (std::uint32_t i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, i, &data); ++i) {
    // The detail structure ends in a path of variable length, so it is laid over a larger buffer.
    // Its cbSize is the size of the fixed structure, while the 256 of the whole buffer goes to the
    // call as an argument.
    std::vector<char> detailBytes(256);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBytes.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 256, nullptr, &info));
    // The path is copied into a string, so it outlives both this round's buffer and the device
    // list destroyed below.
    found.emplace_back(detail->DevicePath, info.DevInst);
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

std::string DeviceId(DEVINST devInst) {
  char id[64] = {};
  EXPECT_EQ(CM_Get_Device_ID(devInst, id, sizeof id, 0), CR_SUCCESS);
  return id;
}

// A failure is recorded without ending the test, and the caller then goes on with whatever parent
// holds, 0 unless the call set it.
DEVINST Parent(DEVINST child) {
  DEVINST parent = 0;
  EXPECT_EQ(CM_Get_Parent(&parent, child, 0), CR_SUCCESS);
  return parent;
}

// The events a subscriber saw, as "arrival sim:NAME:..." and the like.
class Recorder {
 public:
  // The callback captures this, so the Recorder has to stay where it is and must go before the bus
  // does. m_mutex and m_seen are already constructed when the body subscribes, so an event may
  // come in before m_id is set.
  explicit Recorder(Bus& bus) : m_bus(bus) {
    m_id = bus.Subscribe([this](const BusEvent& event) {
      // The event's kind is the index, so the names have to stay in the order of BusEvent::Kind.
      static constexpr const char* kNames[] = {"arrival", "removal", "suspend", "resume"};
      std::lock_guard lock(m_mutex);
      std::string line = kNames[static_cast<int>(event.kind)];
      // An event without an interface, such as a suspend, is recorded as its bare name.
      if (!event.interface.devicePath.empty()) line += " " + event.interface.devicePath;
      m_seen.push_back(line);
    });
  }
  // Unsubscribing in the body comes before the members are destroyed, so the callback's lock and
  // list still exist while the subscription does.
  ~Recorder() { m_bus.Unsubscribe(m_id); }
  std::vector<std::string> Take() {
    std::lock_guard lock(m_mutex);
    // The list is emptied as it is handed over, so each Take returns just what came since the one
    // before.
    return std::exchange(m_seen, {});
  }

 private:
  Bus& m_bus;
  std::uint64_t m_id = 0;
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

using SimBusTree = SimHidTest;

// The microphone and the DFU device share the port usb-1 and so one parent, while the third device
// is given no port.
TEST_F(SimBusTree, EveryCollectionIsAnInterfaceAndEveryPersonalitySharesThePortsParent) {
  AttachHid("mic", kTwoCollectionDescriptor, "usb-1");
  auto dfu = std::make_shared<sim::SimDfuDevice>("mic-dfu", std::vector<std::uint8_t>{});
  dfu->SetPort("usb-1");
  m_bus->Attach(dfu);
  AttachHid("other", kVendorDescriptor);

  const auto hid = Interfaces(GUID_DEVINTERFACE_HID);
  ASSERT_EQ(hid.size(), 3u);
  EXPECT_EQ(hid[0].first, "sim:mic:hid:0");
  EXPECT_EQ(hid[1].first, "sim:mic:hid:1");
  EXPECT_EQ(hid[2].first, "sim:other:hid:0");
  EXPECT_NE(hid[0].second, hid[1].second);  // each collection its own device node
  EXPECT_EQ(DeviceId(hid[0].second), "sim:mic:hid:0");
  const auto dfuInterfaces = Interfaces(GUID_DEVINTERFACE_DFU);
  ASSERT_EQ(dfuInterfaces.size(), 1u);

  const DEVINST parent = Parent(hid[0].second);
  EXPECT_EQ(DeviceId(parent), "sim:usb:usb-1");
  EXPECT_EQ(Parent(hid[1].second), parent);
  EXPECT_EQ(Parent(dfuInterfaces[0].second), parent);
  // A device without a port gets a parent named after the device itself.
  EXPECT_EQ(DeviceId(Parent(hid[2].second)), "sim:usb:other");

  DEVINST none = 0;
  EXPECT_EQ(CM_Get_Parent(&none, parent, 0), CR_NO_SUCH_DEVNODE);  // the port's device is the top
  // A number that belongs to no node has an error of its own, different from that of a node
  // without a parent.
  EXPECT_EQ(CM_Get_Parent(&none, 0xFFFFFF, 0), CR_INVALID_DEVNODE);
  // Four bytes cannot hold the 13 characters of sim:mic:hid:0 and their terminating zero.
  char small[4];
  EXPECT_EQ(CM_Get_Device_ID(hid[0].second, small, sizeof small, 0), CR_BUFFER_SMALL);

  m_bus->Remove(*dfu);
  // The removed device's number is still known as a node that is gone, so the answer is not
  // CR_INVALID_DEVNODE as for the made-up number above.
  EXPECT_EQ(CM_Get_Parent(&none, dfuInterfaces[0].second, 0), CR_NO_SUCH_DEVNODE);
}

TEST_F(SimBusTree, ArrivalsRemovalsAndPowerEventsReachSubscribers) {
  Recorder recorder(*m_bus);
  auto device = std::make_shared<sim::SimScriptedHidDevice>("mic", kTwoCollectionDescriptor, HidAttributes{}, u"");
  // The two times are the arrival and the departure, so at time 0 the subscriber has nothing to
  // see yet.
  m_bus->Attach(device, milliseconds(100), milliseconds(300));
  m_bus->PlanPower(BusEvent::Kind::Suspend, milliseconds(200));
  m_bus->WaitUntilIdle();
  EXPECT_TRUE(recorder.Take().empty());

  Advance(milliseconds(100));
  m_bus->WaitUntilIdle();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"arrival sim:mic:hid:0", "arrival sim:mic:hid:1"}));
  Advance(milliseconds(200));  // past the suspend and the departure at once
  m_bus->WaitUntilIdle();
  // When one move of the clock passes several due times, the events do not come in the order of
  // those times: the removals due at 300 ms are seen before the suspend due at 200.
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"removal sim:mic:hid:0", "removal sim:mic:hid:1", "suspend"}));

  // Resume takes effect without a move of the clock.
  m_bus->Resume();
  m_bus->WaitUntilIdle();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"resume"}));
  // The same device object can be attached again after its departure, and it comes back under the
  // same paths.
  m_bus->Attach(device);
  m_bus->WaitUntilIdle();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"arrival sim:mic:hid:0", "arrival sim:mic:hid:1"}));
}

// A handle and a direct connection are both open on one collection before the report falls due,
// which lets the last read show that each gets its own copy.
TEST_F(SimBusTree, TimedInputReportsArriveOnTheBusClock) {
  auto device = AttachHid("mic", kVendorDescriptor);
  HANDLE handle = Open("sim:mic:hid:0");
  device->PlanInput(milliseconds(50), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  std::uint32_t error = 0;
  auto connection = m_bus->Open("sim:mic:hid:0", 0, 0, error);
  std::vector<std::uint8_t> report(9);
  std::uint32_t returned = 0;
  m_bus->WaitUntilIdle();
  // A timeout of 0 makes this a mere look at the queue, and ERROR_SEM_TIMEOUT says that it is
  // empty.
  EXPECT_EQ(connection->ReadReport(report, returned, milliseconds(0)), ERROR_SEM_TIMEOUT);
  Advance(milliseconds(50));
  m_bus->WaitUntilIdle();
  EXPECT_EQ(connection->ReadReport(report, returned, milliseconds(0)), ERROR_SUCCESS);
  EXPECT_EQ(report[8], 8);
  std::uint32_t read = 0;
  EXPECT_TRUE(ReadFile(handle, report.data(), 9, &read, nullptr));  // the other handle has it too
}

TEST_F(SimBusTree, EnumerationOfAClassFailsWithItsError) {
  AttachHid("mic", kVendorDescriptor);
  m_bus->Attach(std::make_shared<sim::SimDfuDevice>("dfu", std::vector<std::uint8_t>{}));
  // The last argument is the number of enumerations to fail.
  m_bus->FailEnumeration(GUID_DEVINTERFACE_HID, ERROR_GEN_FAILURE, 1);
  // Called directly because Interfaces would turn the failure into an empty list.
  EXPECT_EQ(SetupDiGetClassDevs(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(Interfaces(GUID_DEVINTERFACE_DFU).size(), 1u);  // other classes still work
  EXPECT_EQ(Interfaces(GUID_DEVINTERFACE_HID).size(), 1u);  // it struck once
}

TEST_F(SimBusTree, OpeningFailsAsTheDeviceAsks) {
  auto device = AttachHid("mic", kTwoCollectionDescriptor);
  // The error belongs to collection 1 alone, so collection 0 of the same device still opens.
  device->SetOpenError(1, ERROR_ACCESS_DENIED);
  EXPECT_NE(Open("sim:mic:hid:0"), INVALID_HANDLE_VALUE);
  // The device has collections 0 and 1, so hid:2 names none, and the last path lacks the hid part.
  // Both count as not found, unlike the existing collection that refuses.
  for (const auto& [path, error] :
       {std::pair{"sim:mic:hid:1", ERROR_ACCESS_DENIED}, std::pair{"sim:mic:hid:2", ERROR_FILE_NOT_FOUND},
        std::pair{"sim:mic:1", ERROR_FILE_NOT_FOUND}}) {
    EXPECT_EQ(Open(path), INVALID_HANDLE_VALUE) << path;
    EXPECT_EQ(GetLastError(), error) << path;
  }
}

// Two delays with the same texts count separately, and releasing one leaves the other held.
TEST_F(SimBusTree, SleepDelaysTakenOnTheCurrentBusAreCountedUntilReleased) {
  auto first = TakeSleepDelay("test", "closing devices");
  auto second = TakeSleepDelay("test", "closing devices");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 2u);
  first.reset();
  EXPECT_EQ(m_bus->SleepDelaysHeld(), 1u);
}

// The clock is tested by itself, without a bus. Set stops it at a value, so Now can be compared
// exactly, while RunFrom lets it run on from one, so only a lower bound holds.
TEST(SharedClock, ListenersHearEveryMoveAndTimeStandsWhileSet) {
  platform::SharedClock clock;
  int moves = 0;
  const auto id = clock.AddListener([&] { ++moves; });
  EXPECT_TRUE(clock.RunsInRealTime());
  clock.Set(milliseconds(500));
  EXPECT_FALSE(clock.RunsInRealTime());
  EXPECT_EQ(clock.Now(), milliseconds(500));
  clock.RunFrom(milliseconds(1000));
  EXPECT_GE(clock.Now(), milliseconds(1000));
  clock.RemoveListener(id);
  // This move comes after the listener was removed, so the count stays at 2, one for Set(500) and
  // one for RunFrom(1000).
  clock.Set(milliseconds(0));
  EXPECT_EQ(moves, 2);
}

}  // namespace
}  // namespace hestora::devices::testing
