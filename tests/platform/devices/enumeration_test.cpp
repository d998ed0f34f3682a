/*
 * Checks GUID text conversion, then the calls that list, open and close devices, against a
 * simulated bus. The bus tests attach devices to the fixture's bus and follow the usual path:
 * create a set, enumerate its interfaces, fetch a path, open it, send a request. Error codes are
 * read directly after the call that failed, since a later call may replace them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dfu_client.h"
#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "sim_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using sim::SimDfuDevice;

// The two inputs also differ in letter case, so parsing ignores case, while printing gives upper
// case with braces.
TEST(Guid, ParsesTextWithAndWithoutBracesAndPrintsItBack) {
  const auto braced = ParseGuid("{9711BE20-1EC5-11D4-A9DF-00C0F05B839D}");
  const auto bare = ParseGuid("9711be20-1ec5-11d4-a9df-00c0f05b839d");
  ASSERT_TRUE(braced && bare);
  EXPECT_EQ(*braced, GUID_DEVINTERFACE_DFU);
  EXPECT_EQ(*bare, GUID_DEVINTERFACE_DFU);
  EXPECT_EQ(GuidToString(GUID_DEVINTERFACE_HID), "{4D1E55B2-F16F-11CF-88CB-001111000030}");
  EXPECT_EQ(GuidToString(*ParseGuid(GuidToString(GUID_DEVINTERFACE_DISK))), GuidToString(GUID_DEVINTERFACE_DISK));
}

TEST(Guid, RejectsMalformedText) {
  // In order: empty, closing brace missing, last group one digit short, a letter where a hyphen
  // belongs, a non-hex digit, and text after the closing brace.
  for (const char* text : {"", "{9711BE20-1EC5-11D4-A9DF-00C0F05B839D", "9711BE20-1EC5-11D4-A9DF-00C0F05B839",
                           "9711BE20x1EC5-11D4-A9DF-00C0F05B839D", "9711BE2G-1EC5-11D4-A9DF-00C0F05B839D",
                           "{9711BE20-1EC5-11D4-A9DF-00C0F05B839D}x"})
    EXPECT_FALSE(ParseGuid(text)) << text;
}

// Adds the two openings most tests share. A set from DfuSet has to be destroyed by the test that
// asked for it.
class Enumeration : public SimBusTest {
 protected:
  HDEVINFO DfuSet() {
    return SetupDiGetClassDevs(&GUID_DEVINTERFACE_DFU, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  }
  static SP_DEVICE_INTERFACE_DATA InterfaceData() {
    SP_DEVICE_INTERFACE_DATA data{};
    // Enumeration refuses a record whose cbSize is not its own size, so it is set before any use.
    data.cbSize = sizeof data;
    return data;
  }
};

TEST_F(Enumeration, EmptyBusEndsAtIndexZeroWithNoMoreItems) {
  HDEVINFO set = DfuSet();
  // No devices still means a valid set; emptiness shows only at the first enumeration.
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  auto data = InterfaceData();
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // The first destroy ended the handle, so a second one is an error and not a silent success.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Enumeration, CountsOnlyDevicesOfTheClassPresentNow) {
  m_bus->Attach(std::make_shared<SimDfuDevice>("a", std::vector<std::uint8_t>{}));
  m_bus->Attach(std::make_shared<SimDfuDevice>("b", std::vector<std::uint8_t>{}));
  auto later = std::make_shared<SimDfuDevice>("later", std::vector<std::uint8_t>{});
  // The second argument delays the arrival, so this device is absent from the first listing.
  m_bus->Attach(later, std::chrono::seconds(5));
  m_bus->Remove(*later);  // not there yet: its arrival stands
  EXPECT_EQ(DfuDevicePaths(), (std::vector<std::string>{"sim:a:0", "sim:b:0"}));

  // Devices are on the bus, but none under the HID class, so the class filter must leave this set
  // empty.
  HDEVINFO hid = SetupDiGetClassDevs(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  auto data = InterfaceData();
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(hid, nullptr, &GUID_DEVINTERFACE_HID, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  SetupDiDestroyDeviceInfoList(hid);

  // Reaching the arrival time exactly is enough for the third device to be listed.
  Advance(std::chrono::seconds(5));
  EXPECT_EQ(DfuDevicePaths().size(), 3u);
}

TEST_F(Enumeration, SetIsASnapshotOfItsCreation) {
  HDEVINFO set = DfuSet();
  // Attached after the set was made, so the set must not show it.
  m_bus->Attach(std::make_shared<SimDfuDevice>("a", std::vector<std::uint8_t>{}));
  auto data = InterfaceData();
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(Enumeration, DetailSizeQueryThenPathAndDeviceInstance) {
  m_bus->Attach(std::make_shared<SimDfuDevice>("mic", std::vector<std::uint8_t>{}));
  HDEVINFO set = DfuSet();
  auto data = InterfaceData();
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, 0, &data));
  EXPECT_EQ(data.InterfaceClassGuid, GUID_DEVINTERFACE_DFU);

  std::uint32_t size = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const std::string path = "sim:mic:0";
  // The size covers the terminator: "sim:mic:0" has 9 characters, so 10 bytes follow the path's
  // offset.
  EXPECT_EQ(size, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);

  // The 0xCC fill holds no zero byte, so the string comparison below passes only if the call
  // writes the terminator itself.
  std::vector<std::uint8_t> storage(size, 0xCC);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  // One byte short gets the same error as the size query, and no cut-off path.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetail(set, &data, detail, size - 1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, &device));
  EXPECT_STREQ(detail->DevicePath, path.c_str());
  EXPECT_NE(device.DevInst, 0u);

  detail->cbSize = size;  // the whole allocation is not the record's own size
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(Enumeration, RejectsCallsThatCannotBeAnswered) {
  // Without DIGCF_DEVICEINTERFACE the request is refused, and so is one without a class, each by
  // INVALID_HANDLE_VALUE and not by an empty set.
  EXPECT_EQ(SetupDiGetClassDevs(&GUID_DEVINTERFACE_DFU, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetupDiGetClassDevs(nullptr, nullptr, nullptr, DIGCF_DEVICEINTERFACE), INVALID_HANDLE_VALUE);

  HDEVINFO set = DfuSet();
  // Zeroed, so its cbSize is 0 and the call must refuse it although the set is good.
  SP_DEVICE_INTERFACE_DATA wrongSize{};
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, 0, &wrongSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetupDiDestroyDeviceInfoList(set);

  // Now the record is right and the set is destroyed, which leaves the handle as the only cause of
  // failure.
  auto data = InterfaceData();
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Enumeration, OpenAndCloseHandles) {
  auto device = std::make_shared<SimDfuDevice>("mic", std::vector<std::uint8_t>{});
  m_bus->Attach(device);
  HANDLE handle = OpenFirstDfuDevice();
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  HANDLE second = OpenFirstDfuDevice();  // shared for reading and writing
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(second, handle);
  EXPECT_TRUE(CloseHandle(second));
  // Closing the second handle must leave the first one working.
  EXPECT_TRUE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_TRUE(CloseHandle(handle));

  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // One request went through the open handle; the one on the closed handle must not have reached
  // the device.
  EXPECT_EQ(device->RequestCount(dfu::Request::clrStatus), 1u);
}

TEST_F(Enumeration, OpenFailuresGiveTheirReason) {
  struct Case {
    const char* path;
    std::uint32_t disposition;
    std::uint32_t error;
  };
  auto locked = std::make_shared<SimDfuDevice>("locked", std::vector<std::uint8_t>{});
  // Makes opening interface 0 fail with this error although the device is present.
  locked->SetOpenError(0, ERROR_ACCESS_DENIED);
  m_bus->Attach(locked);
  // The zero in the third argument takes the device away at once, so its path leads nowhere.
  m_bus->Attach(std::make_shared<SimDfuDevice>("gone", std::vector<std::uint8_t>{}), std::nullopt,
                std::chrono::milliseconds(0));
  // Unknown names, an interface number the device lacks and an ordinary file path all count as not
  // found. The last row uses the locked device with another disposition: ERROR_INVALID_PARAMETER
  // instead of access denied shows that the disposition is judged first.
  for (const Case& c : {Case{"sim:locked:0", OPEN_EXISTING, ERROR_ACCESS_DENIED},
                        Case{"sim:gone:0", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                        Case{"sim:nobody:0", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                        Case{"sim:locked:1", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                        Case{"/etc/passwd", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                        Case{"sim:locked:0", 2 /* CREATE_ALWAYS */, ERROR_INVALID_PARAMETER}}) {
    // Several rows in a row expect the same code, so a value left by the row before could pass
    // unnoticed without this.
    SetLastError(0);
    EXPECT_EQ(CreateFile(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

TEST_F(Enumeration, HandleOfADeviceThatLeftStaysDeadWhenItReturns) {
  auto device = std::make_shared<SimDfuDevice>("mic", std::vector<std::uint8_t>{});
  m_bus->Attach(device);
  HANDLE handle = OpenFirstDfuDevice();
  m_bus->Remove(*device);
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(DfuDevicePaths().empty());

  // The same device object comes back, but a handle belongs to the attachment it was opened on, so
  // only a newly opened one works.
  m_bus->Attach(device);
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  HANDLE fresh = OpenFirstDfuDevice();
  EXPECT_TRUE(SimpleRequest(fresh, dfu::IOCTL_DFU_CLRSTATUS));
  CloseHandle(fresh);
  // A dead handle still has to be closed, and closing it succeeds.
  EXPECT_TRUE(CloseHandle(handle));
}

}  // namespace
}  // namespace hestora::devices::testing
