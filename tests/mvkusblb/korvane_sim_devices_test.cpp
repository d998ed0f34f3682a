/*
 * Runs a table of device classes, each against the simulated classic model it is meant for, from
 * attach to close. A case names the model, the function that makes the class and the button usage
 * to press. The simulated reports travel through the opened device to the process-wide
 * CallbackRecorder, whose recorded message numbers are compared with the case's list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/models/classic/UsbTalvioClassicHidDevice.h"
#include "mvkusblb/models/classic/UsbFerroboxHidDevice.h"
#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"
#include "mvkusblb/models/classic/UsbTalvioHidDevice.h"
#include "platform/devices/sim/sim_classic_device.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::sim::SimClassicDevice;

class KorvaneSimDevicesTest : public MvkUsbLbTest {};

// Gives every class a plain function of one and the same type, so that its address fits the
// table's make member.
template <class Device>
UsbHidDevicePtr Make() {
  return MakeDevice<Device>();
}

// Each class on the simulated model of its device, through the input report
// thread: one button pressed and released, and the LED output where it has one.
TEST_F(KorvaneSimDevicesTest, EachClassSpeaksItsSimulatedDevice) {
  const struct {
    const char* model;
    UsbHidDevicePtr (*make)();
    unsigned usage;
    std::vector<std::uintptr_t> messages;
    bool leds;
  } cases[] = {
      {"talvio-m1400", &Make<UsbTalvioHidDevice>, 2, {14, 15}, true},
      {"talvio-m1500", &Make<UsbTalvioM1500HidDevice>, 8, {12, 13}, true},
      {"classic", &Make<UsbTalvioClassicHidDevice>, 9, {22, 23}, true},
      {"classic-us", &Make<UsbTalvioClassicUsHidDevice>, 1, {2, 3}, true},
      {"classic-barcode", &Make<UsbTalvioClassicBarcodeHidDevice>, 3, {8, 9}, true},
      {"classic-barcode-us", &Make<UsbTalvioClassicBarcodeUsHidDevice>, 4, {10, 11}, true},
      {"footswitch", &Make<UsbFootSwitchHidDevice>, 1, {3, 12, 13, 2}, false},
      {"vec-footswitch", &Make<UsbVecFootSwitchHidDevice>, 1, {3, 14, 15, 2}, false},
      {"dvi-footswitch", &Make<UsbVecFootSwitchHidDevice>, 3, {3, 12, 13, 2}, false},
      {"ferrobox", &Make<UsbFerroboxHidDevice>, 2, {3, 4, 5, 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    // The result of FindClassicModel is dereferenced here, so a model name in the table must be
    // one it knows.
    auto sim = std::make_shared<SimClassicDevice>(c.model, *devices::sim::FindClassicModel(c.model), 0x0100, u"");
    m_bus->Attach(sim);
    UsbHidDevicePtr device = c.make();
    ASSERT_EQ(device->OpenHidDevice((std::string("sim:") + c.model + ":hid:0").c_str(), 0, false), 1);
    ASSERT_EQ(device->StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
    ASSERT_EQ(device->Activate(nullptr), 1);
    const unsigned down[] = {c.usage};
    sim->SendInput(sim->ButtonReport(down));
    sim->SendInput(sim->ButtonReport({}));
    std::vector<std::uintptr_t> sent;
    // The wait ends as soon as the expected number has come; a missing message uses up the time
    // limit and shows as a shorter list.
    for (const Event& event : CallbackRecorder::Instance().WaitFor(c.messages.size())) sent.push_back(event.data);
    EXPECT_EQ(sent, c.messages);
    EXPECT_EQ(device->SetLedMode(106), c.leds ? 0 : ERR_DEVICE_NOT_OPEN);
    device->CloseHidDevice();
    // Compared after the close, so that a value written while closing counts too.
    EXPECT_EQ(sim->OutputValues(), c.leds ? (std::vector<std::uint8_t>{0x73, 0x7F}) : std::vector<std::uint8_t>{});
    // Left in place, these events would satisfy the next case's WaitFor at once.
    CallbackRecorder::Instance().Clear();
  }
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
