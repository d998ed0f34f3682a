// Hostile HID devices on the simulated bus: a device with one of the maker's
// ids, any report descriptor, any serial number, answering every command with
// any replies and sending any input reports. The library opens, recognises,
// activates, reads and closes it without a fault of its own, and whatever it
// hands the application keeps its own rules.
//
// Input: one byte choosing the model, one byte L, L bytes of descriptor, then
// input reports, each as long as the device's first collection takes them;
// the first four answer every command, all are sent after activation.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mvkusblb/models/talvio2/BarcodeAssembly.h"
#include "mvkusblb/MvkUsbLb.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/sim/sim_bus.h"
#include "platform/devices/sim/sim_hid_device.h"

using hestora::fuzz::FuzzCheck;
namespace ids = hestora::ids;
namespace sim = hestora::devices::sim;
using namespace hestora::mvkusblb;

namespace {

constexpr std::uint16_t kProducts[] = {ids::PID_TALVIO2_A,   ids::PID_TALVIO2_BARCODE_A, ids::PID_TALVIO_M1400,
                                       ids::PID_CLASSIC_INT, ids::PID_CLASSIC_US,        ids::PID_CLASSIC_BARCODE_INT,
                                       ids::PID_FOOTSWITCH,  ids::PID_FERROBOX,          ids::PID_TRX3_A,
                                       ids::PID_TRX3100,     ids::PID_TRX3400_00,        ids::PID_TRX3600_52,
                                       ids::PID_TRX3700_00,  ids::PID_TRX4300_52,        ids::PID_TRZ4400};
constexpr std::size_t kReplies = 4;

void Callback(std::uint32_t, std::uint32_t, std::uint32_t type, std::uintptr_t data, std::uintptr_t userData) {
  if (type != HID_EVENT_BARCODE && type != HID_EVENT_DRIVE) return;
  const char* text = reinterpret_cast<const char*>(data);
  FuzzCheck(text != nullptr, "a text event without its text");
  const std::size_t length = ::strnlen(text, kMaxPathLength);
  FuzzCheck(length < kMaxPathLength, "a text event whose text has no end");
  if (type == HID_EVENT_BARCODE)
    FuzzCheck(length == userData && length < BarcodeAssembly::kCapacity, "a bar code of another length than told");
}

// The first collection's input report length and an id it takes.
bool InputShape(const sim::SimHidDevice& device, std::uint16_t& length, std::uint8_t& id) {
  const auto& collection = device.Collections().front();
  hestora::platform::PHIDP_PREPARSED_DATA handle =
      hestora::platform::hid::MakePreparsedDataHandle(collection.preparsed);
  hestora::platform::HIDP_CAPS caps{};
  const bool read = hestora::platform::HidP_GetCaps(handle, &caps) == hestora::platform::HIDP_STATUS_SUCCESS;
  hestora::platform::HidD_FreePreparsedData(handle);
  length = caps.InputReportByteLength;
  id = collection.reportIds.empty() ? 0 : collection.reportIds.front();
  return read && length != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    // The library keeps device settings in the registry: in the fuzz folder.
    ::setenv("XDG_CONFIG_HOME", hestora::fuzz::FuzzFolder().c_str(), 1);
    return true;
  }();
  (void)ready;
  if (size < 2 || size < 2u + data[1]) return 0;
  const std::uint16_t product = kProducts[data[0] % std::size(kProducts)];
  const std::vector<std::uint8_t> descriptor(data + 2, data + 2 + data[1]);
  std::shared_ptr<sim::SimScriptedHidDevice> device;
  try {
    device = std::make_shared<sim::SimScriptedHidDevice>(
        "fuzz", descriptor, hestora::devices::HidAttributes{ids::VID_KORVANE, product, 0x0113}, u"FZ-1");
  } catch (const std::invalid_argument&) {
    return 0;  // a descriptor the bus refuses never reaches the library
  }
  std::uint16_t length = 0;
  std::uint8_t id = 0;
  if (!InputShape(*device, length, id)) return 0;
  std::vector<std::vector<std::uint8_t>> reports;
  for (std::size_t at = 2u + data[1]; at < size; at += length - 1u) {
    std::vector<std::uint8_t> report(length, 0);
    report[0] = id;
    std::copy_n(data + at, std::min<std::size_t>(length - 1u, size - at), report.begin() + 1);
    reports.push_back(std::move(report));
  }
  if (reports.empty()) reports.push_back(std::vector<std::uint8_t>(length, 0));
  device->AddRule({{}, {reports.begin(), reports.begin() + std::min(kReplies, reports.size())}});

  auto bus = std::make_shared<sim::SimBus>();
  const auto previous = hestora::devices::SetBusForTesting(bus);
  bus->Attach(device);
  {
    CHidManager manager;
    if (manager.Open(0, &Callback, nullptr) == HID_SUCCESS) {
      manager.Activate(0, nullptr);
      for (const auto& report : reports) device->SendInput(report);
      HidDeviceInfo info{};
      for (std::int32_t i = 0; i < manager.GetNumHidDevices(0); ++i)
        manager.GetDeviceInfo(static_cast<std::uint32_t>(i), &info);
      manager.Deactivate(0);
      manager.Close(0);
    }
  }
  hestora::devices::SetBusForTesting(previous);
  return 0;
}
