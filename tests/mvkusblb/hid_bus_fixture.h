// Simulated devices of any maker for the device list's and the manager's
// tests: descriptors by the capabilities the recognition rules look at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/device_ids.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {

using Bytes = std::vector<std::uint8_t>;

// Consumer collection (page 0x0C, usage 1): buttons 1 to 16 in, one 8-bit
// value out, as the older microphones have.
inline const Bytes kConsumerDescriptor = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15,
                                          0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x10, 0x81, 0x02, 0x06, 0xA0, 0xFF, 0x09,
                                          0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};

// A vendor collection of `usagePage`, usage 1, with `buttonCaps` one-bit
// buttons, each its own input item (so its own button capability), padded
// to whole bytes, then `dataBytes` bytes of input.
inline Bytes CollectionDescriptor(std::uint16_t usagePage, int buttonCaps, int dataBytes) {
  Bytes d = {0x06, static_cast<std::uint8_t>(usagePage), static_cast<std::uint8_t>(usagePage >> 8), 0x09, 0x01, 0xA1,
             0x01};
  for (int i = 0; i < buttonCaps; ++i) {
    const Bytes button = {0x05, 0x09, 0x09, static_cast<std::uint8_t>(i + 1), 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95,
                          0x01, 0x81, 0x02};
    d.insert(d.end(), button.begin(), button.end());
  }
  if (buttonCaps % 8 != 0) {
    const Bytes padding = {0x75, static_cast<std::uint8_t>(8 - buttonCaps % 8), 0x95, 0x01, 0x81, 0x03};
    d.insert(d.end(), padding.begin(), padding.end());
  }
  if (dataBytes > 0) {
    const Bytes data = {0x06,
                        static_cast<std::uint8_t>(usagePage),
                        static_cast<std::uint8_t>(usagePage >> 8),
                        0x09,
                        0x02,
                        0x15,
                        0x00,
                        0x26,
                        0xFF,
                        0x00,
                        0x75,
                        0x08,
                        0x95,
                        static_cast<std::uint8_t>(dataBytes),
                        0x81,
                        0x02};
    d.insert(d.end(), data.begin(), data.end());
  }
  d.push_back(0xC0);
  return d;
}

inline const Bytes kTalvio2CommandDescriptor = CollectionDescriptor(0xFFA0, 0, 8);
inline const Bytes kTalvio2OtherDescriptor = CollectionDescriptor(0xFF00, 0, 8);
inline const Bytes kTrxMainDescriptor = CollectionDescriptor(0xFFA0, 16, 0);
inline const Bytes kTrxCommandDescriptor = CollectionDescriptor(0xFFA0, 8, 0);
// Three data bytes and the id byte: the 4-byte report of a bar-code scanner.
inline const Bytes kBarcodeDescriptor = CollectionDescriptor(0xFFA0, 0, 3);

// The model id (product id << 16 | vendor id) of PlugMicrophone's microphone.
inline constexpr std::uint32_t kM1400 = (std::uint32_t{ids::PID_TALVIO_M1400} << 16) | ids::VID_KORVANE;

// The connection events once there are `count` of them. Each further event
// is waited for at most the event wait, so a slow machine only slows the test.
inline std::vector<Event> ConnectionEvents(std::size_t count) {
  CallbackRecorder& recorder = CallbackRecorder::Instance();
  for (;;) {
    const std::vector<Event> all = recorder.Events();
    std::vector<Event> events;
    for (const Event& event : all)
      if (event.type == HID_EVENT_CONNECTION) events.push_back(event);
    if (events.size() >= count || recorder.WaitFor(all.size() + 1).size() <= all.size()) return events;
  }
}

class HidBusTest : public MvkUsbLbTest {
 protected:
  // A device on the bus now; its first collection is "sim:NAME:hid:0".
  std::shared_ptr<devices::sim::SimScriptedHidDevice> Plug(const std::string& name, std::uint16_t vendorId,
                                                           std::uint16_t productId, const Bytes& descriptor,
                                                           const std::u16string& serial = u"SN-1") {
    auto device = std::make_shared<devices::sim::SimScriptedHidDevice>(
        name, descriptor, devices::HidAttributes{vendorId, productId, 0x0100}, serial);
    m_bus->Attach(device);
    return device;
  }
  std::shared_ptr<devices::sim::SimScriptedHidDevice> PlugMicrophone(const std::string& name) {
    return Plug(name, ids::VID_KORVANE, ids::PID_TALVIO_M1400, kConsumerDescriptor);
  }
  std::shared_ptr<devices::sim::SimTalvio2Device> PlugTalvio2(const std::string& name) {
    devices::sim::Talvio2Firmware::State state;
    state.qmxNumber = ids::QMX_M2100;
    state.serial = "SN000042";
    auto device = std::make_shared<devices::sim::SimTalvio2Device>(
        name, devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113}, u"SN000042", state,
        std::vector<std::uint8_t>{});
    m_bus->Attach(device);
    return device;
  }
  static std::string PathOf(const std::string& name) { return "sim:" + name + ":hid:0"; }
};

}  // namespace hestora::mvkusblb::testing
