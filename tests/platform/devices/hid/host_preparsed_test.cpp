// Preparsed data made by a host's own class driver: every HidP_ call on its
// handle goes to the driver's calls with the driver's data, and a device
// handle of such a collection hands that data out.
#include "platform/devices/hid/host_preparsed.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/handles.h"
#include "platform/core/last_error.h"
#include "platform/core/last_error_calls.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_io.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/hid/preparsed_data.h"
#include "platform/devices/hid/report_descriptor.h"

namespace hestora::platform::hid {
namespace {

// What the driver was last asked, and with which data.
struct Driver {
  // Overwritten by each call, so it has to be compared before the next call is made.
  std::string call;
  PHIDP_PREPARSED_DATA data = nullptr;
  // Rises when the free callback is given the driver's own pointer, so a wrong pointer shows up as
  // a missing free.
  int frees = 0;
};
// The callbacks below are plain functions without captures, so they can only report through a
// global. Each test resets it first, or counts from an earlier test would carry over.
Driver g_driver;

// A status of the driver's own, to tell its answers from ours.
constexpr NTSTATUS kDriverStatus = HidpStatus(0x00110077u);

// The address of a static byte serves as a unique, stable value to compare with. The callbacks
// never read through it.
PHIDP_PREPARSED_DATA DriverData() {
  static char blob;
  return reinterpret_cast<PHIDP_PREPARSED_DATA>(&blob);
}

// Notes who was called and with which data, then answers with the driver's status, so a test can
// tell that the answer passed through unchanged.
NTSTATUS Asked(const char* call, PHIDP_PREPARSED_DATA data) {
  g_driver.call = call;
  g_driver.data = data;
  return kDriverStatus;
}

// The entries are matched by position, so they have to follow the member order of HostHidCalls.
// Each one records a name that the tests compare with the HidP_ call they made.
const HostHidCalls kDriverCalls = {
    [](PHIDP_PREPARSED_DATA d, HIDP_CAPS* caps) {
      // A value written through the caller's pointer shows that the output argument reaches the
      // driver too, not just the status.
      caps->InputReportByteLength = 9;
      return Asked("GetCaps", d);
    },
    [](HIDP_LINK_COLLECTION_NODE*, std::uint32_t*, PHIDP_PREPARSED_DATA d) {
      return Asked("GetLinkCollectionNodes", d);
    },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, HIDP_BUTTON_CAPS*, std::uint16_t*, PHIDP_PREPARSED_DATA d) {
      return Asked("GetSpecificButtonCaps", d);
    },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, HIDP_VALUE_CAPS*, std::uint16_t*, PHIDP_PREPARSED_DATA d) {
      return Asked("GetSpecificValueCaps", d);
    },
    [](HIDP_REPORT_TYPE, USAGE, PHIDP_PREPARSED_DATA d) {
      Asked("MaxUsageListLength", d);
      // This call returns a count instead of a status, so a number of its own marks the driver's
      // answer. It differs from the 78 below, so a mix-up of the two length calls would show.
      return std::uint32_t{77};
    },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE*, std::uint32_t*, PHIDP_PREPARSED_DATA d, char*, std::uint32_t) {
      return Asked("GetUsages", d);
    },
    [](HIDP_REPORT_TYPE, std::uint16_t, USAGE_AND_PAGE*, std::uint32_t*, PHIDP_PREPARSED_DATA d, char*, std::uint32_t) {
      return Asked("GetUsagesEx", d);
    },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, std::uint32_t, PHIDP_PREPARSED_DATA d, char*, std::uint32_t) {
      return Asked("SetUsageValue", d);
    },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, std::uint32_t*, PHIDP_PREPARSED_DATA d, const char*,
       std::uint32_t) { return Asked("GetUsageValue", d); },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, std::int32_t*, PHIDP_PREPARSED_DATA d, const char*,
       std::uint32_t) { return Asked("GetScaledUsageValue", d); },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, char*, std::uint16_t, PHIDP_PREPARSED_DATA d, const char*,
       std::uint32_t) { return Asked("GetUsageValueArray", d); },
    [](HIDP_REPORT_TYPE, USAGE, std::uint16_t, USAGE, const char*, std::uint16_t, PHIDP_PREPARSED_DATA d, char*,
       std::uint32_t) { return Asked("SetUsageValueArray", d); },
    [](HIDP_REPORT_TYPE, PHIDP_PREPARSED_DATA d) {
      Asked("MaxDataListLength", d);
      return std::uint32_t{78};
    },
    [](HIDP_REPORT_TYPE, HIDP_DATA*, std::uint32_t*, PHIDP_PREPARSED_DATA d, const char*, std::uint32_t) {
      return Asked("GetData", d);
    },
    [](HIDP_REPORT_TYPE, const HIDP_DATA*, std::uint32_t*, PHIDP_PREPARSED_DATA d, char*, std::uint32_t) {
      return Asked("SetData", d);
    },
    [](HIDP_REPORT_TYPE, std::uint8_t, PHIDP_PREPARSED_DATA d, char*, std::uint32_t) {
      return Asked("InitializeReportForID", d);
    },
    [](PHIDP_PREPARSED_DATA d) {
      if (d == DriverData()) ++g_driver.frees;
    },
};

// Builds preparsed data with nothing but its host part set. Each call makes a new HostPreparsed
// around the same pointer, so two results of this function would count two frees.
std::shared_ptr<const PreparsedData> DriverPreparsed() {
  auto data = std::make_shared<PreparsedData>();
  data->host = std::make_shared<HostPreparsed>(kDriverCalls, DriverData());
  return data;
}

TEST(HostPreparsed, EveryCallGoesToTheDriverWithItsData) {
  g_driver = {};
  // The shared pointer is a temporary, which leaves the handle as the only owner. That is why
  // freeing the handle at the end must give exactly one free.
  const PHIDP_PREPARSED_DATA handle = MakePreparsedDataHandle(DriverPreparsed());
  char report[9] = {};
  USAGE usages[4] = {};
  USAGE_AND_PAGE pages[4] = {};
  HIDP_BUTTON_CAPS buttons[1];
  HIDP_VALUE_CAPS values[1];
  HIDP_LINK_COLLECTION_NODE nodes[1];
  HIDP_DATA data[1] = {};
  HIDP_CAPS caps{};
  std::uint32_t length = 1, value = 0;
  std::int32_t scaled = 0;
  std::uint16_t room = 1;
  // Pairs the name the driver should record with the call that should cause it.
  struct Call {
    const char* name;
    std::function<NTSTATUS()> make;
  };
  // HidP_GetButtonCaps and HidP_GetValueCaps have no driver call of their own and are expected to
  // arrive as the GetSpecific ones. The two length calls are left out because they return counts,
  // and are checked after the loop.
  const Call calls[] = {
      {"GetCaps", [&] { return HidP_GetCaps(handle, &caps); }},
      {"GetLinkCollectionNodes", [&] { return HidP_GetLinkCollectionNodes(nodes, &length, handle); }},
      {"GetSpecificButtonCaps", [&] { return HidP_GetButtonCaps(HidP_Input, buttons, &room, handle); }},
      {"GetSpecificValueCaps", [&] { return HidP_GetValueCaps(HidP_Feature, values, &room, handle); }},
      {"GetUsages", [&] { return HidP_GetUsages(HidP_Input, 9, 0, usages, &length, handle, report, 9); }},
      {"GetUsagesEx", [&] { return HidP_GetUsagesEx(HidP_Input, 0, pages, &length, handle, report, 9); }},
      {"SetUsageValue", [&] { return HidP_SetUsageValue(HidP_Output, 1, 0, 2, 3, handle, report, 9); }},
      {"GetUsageValue", [&] { return HidP_GetUsageValue(HidP_Input, 1, 0, 2, &value, handle, report, 9); }},
      {"GetScaledUsageValue",
       [&] { return HidP_GetScaledUsageValue(HidP_Input, 1, 0, 2, &scaled, handle, report, 9); }},
      {"GetUsageValueArray",
       [&] { return HidP_GetUsageValueArray(HidP_Input, 1, 0, 2, report, 2, handle, report, 9); }},
      {"SetUsageValueArray",
       [&] { return HidP_SetUsageValueArray(HidP_Input, 1, 0, 2, report, 2, handle, report, 9); }},
      {"GetData", [&] { return HidP_GetData(HidP_Input, data, &length, handle, report, 9); }},
      {"SetData", [&] { return HidP_SetData(HidP_Input, data, &length, handle, report, 9); }},
      {"InitializeReportForID", [&] { return HidP_InitializeReportForID(HidP_Input, 1, handle, report, 9); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    // Cleared so that the pointer left by the previous call cannot satisfy the check below. The
    // name needs no clearing, as no two entries share one.
    g_driver.data = nullptr;
    EXPECT_EQ(call.make(), kDriverStatus);
    EXPECT_EQ(g_driver.call, call.name);
    EXPECT_EQ(g_driver.data, DriverData());
  }
  EXPECT_EQ(caps.InputReportByteLength, 9);
  EXPECT_EQ(HidP_MaxUsageListLength(HidP_Input, 9, handle), 77u);
  EXPECT_EQ(HidP_MaxDataListLength(HidP_Input, handle), 78u);
  EXPECT_TRUE(HidD_FreePreparsedData(handle));
  EXPECT_EQ(g_driver.frees, 1);
}

TEST(HostPreparsed, TheDriversDataIsFreedWithTheLastHandle) {
  g_driver = {};
  auto preparsed = DriverPreparsed();
  const PHIDP_PREPARSED_DATA first = MakePreparsedDataHandle(preparsed);
  const PHIDP_PREPARSED_DATA second = MakePreparsedDataHandle(preparsed);
  // Drops the test's own reference, so that only the two handles still hold the driver's data.
  preparsed.reset();
  EXPECT_TRUE(HidD_FreePreparsedData(first));
  // The second handle still owns the data, and the next line shows that it can be used.
  EXPECT_EQ(g_driver.frees, 0);
  EXPECT_EQ(HidP_MaxDataListLength(HidP_Input, second), 78u);
  EXPECT_TRUE(HidD_FreePreparsedData(second));
  EXPECT_EQ(g_driver.frees, 1);
  EXPECT_EQ(HidP_MaxDataListLength(HidP_Input, second), 0u);  // a freed handle is refused, never passed on
}

// A connection whose collection its host's driver describes.
class DescribedConnection : public devices::DeviceConnection {
 public:
  // Stands in for a driver that describes the collection itself: the page, the report lengths and
  // the preparsed data are handed over ready-made, and no descriptor is parsed.
  std::uint32_t HostCollection(TopLevelCollection& collection) override {
    collection.usagePage = 0xFF00;
    collection.inputReportLength = 9;
    collection.outputReportLength = 5;
    collection.preparsed = DriverPreparsed();
    return ERROR_SUCCESS;
  }
  // Reports the buffer as completely filled, so the count that ReadFile returns shows how large a
  // buffer reached the connection.
  std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned,
                           std::chrono::milliseconds) override {
    returned = static_cast<std::uint32_t>(report.size());
    return ERROR_SUCCESS;
  }
};

class DescribedBus : public devices::Bus {
 public:
  std::vector<devices::InterfaceInfo> PresentInterfaces(const GUID&, std::uint32_t& error) override {
    error = ERROR_SUCCESS;
    return {};
  }
  // Opens a connection whatever the path, so the test can use a made-up name although the bus
  // lists no interfaces.
  std::unique_ptr<devices::DeviceConnection> Open(const std::string&, std::uint32_t, std::uint32_t,
                                                  std::uint32_t& error) override {
    error = ERROR_SUCCESS;
    return std::make_unique<DescribedConnection>();
  }
};

TEST(HostPreparsed, ADeviceHandleOfADescribedCollectionHandsOutTheDriversData) {
  g_driver = {};
  // The bus is shared by the whole process, so the old one is kept and put back at the end. It has
  // to be replaced before CreateFile, which opens the device through it.
  const auto previous = devices::SetBusForTesting(std::make_shared<DescribedBus>());
  const HANDLE device = CreateFile("described", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(device, &preparsed));
  HIDP_CAPS caps{};
  // The driver's own status shows that the handle from the device leads to the driver's calls.
  EXPECT_EQ(HidP_GetCaps(preparsed, &caps), kDriverStatus);
  EXPECT_EQ(g_driver.data, DriverData());
  EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
  // Report lengths are the driver's.
  std::uint8_t report[9];
  std::uint32_t read = 0;
  // The driver gave 9 bytes as the input report length, so a buffer of 8 is refused and one of 9
  // is read in full.
  EXPECT_FALSE(ReadFile(device, report, 8, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  EXPECT_TRUE(ReadFile(device, report, 9, &read, nullptr));
  EXPECT_EQ(read, 9u);
  EXPECT_TRUE(CloseHandle(device));
  // Checked after both the preparsed handle and the device are closed; the driver's data must have
  // been released once, not once per handle.
  EXPECT_EQ(g_driver.frees, 1);
  devices::SetBusForTesting(previous);
}

}  // namespace
}  // namespace hestora::platform::hid
