// A device of each family destroyed while it is active and its reports keep
// arriving: its input report thread ends before any part of its model goes
// (ThreadSanitizer and AddressSanitizer see to the rest), and the close's
// LED-off reaches the model, not only the base.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mvkusblb/models/classic/UsbFerroboxHidDevice.h"
#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"
#include "mvkusblb/models/classic/UsbTalvioClassicHidDevice.h"
#include "mvkusblb/models/talvio2/UsbTalvio2HidDevice.h"
#include "mvkusblb/models/trx/TRXHidDevice.h"
#include "mvkusblb/models/trx/Trx3HidDevice.h"
#include "platform/devices/sim/sim_classic_device.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "platform/devices/sim/sim_trx3_device.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "tests/mvkusblb/talvio2_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a family needs: its simulated device on the bus, the path of the
// collection its model opens, the model, and a press and a release.
struct Family {
  // Not owned: m_keep or m_trx holds the simulator, so it outlives the model and can go on sending
  // while the model is destroyed.
  devices::sim::SimHidDevice* input;
  std::string path;
  UsbHidDevicePtr device;
  Bytes down;
  Bytes up;
};

class DeviceDestructionTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    // The pause is set on the class, not on one device, so the zero would outlast this test;
    // TearDown puts the default back.
    Trx3HidDevice::SetDriveSearchPause(0);
  }
  void TearDown() override {
    m_keep.clear();
    Trx3HidDevice::SetDriveSearchPause(Trx3HidDevice::kDriveSearchPauseMs);
    MvkUsbLbTest::TearDown();
  }

 public:
  // Stores the simulator under its base type but returns the concrete one, whose ButtonReport or
  // SetPort the makers still need. They attach m_keep.back(), so nothing else may be kept in
  // between. Public, like the makers, because a test derived from the fixture could not form
  // &DeviceDestructionTest::Classic from a protected member.
  template <class Sim>
  Sim* Keep(std::shared_ptr<Sim> sim) {
    m_keep.push_back(sim);
    return sim.get();
  }

  Family Classic() {
    auto* sim = Keep(std::make_shared<devices::sim::SimClassicDevice>(
        "classic", *devices::sim::FindClassicModel("classic"), 0x0100, u""));
    m_bus->Attach(m_keep.back());
    const unsigned down[] = {9};
    // An empty button list gives the release: the same report with nothing held down.
    return {sim, "sim:classic:hid:0", MakeDevice<UsbTalvioClassicHidDevice>(), sim->ButtonReport(down),
            sim->ButtonReport({})};
  }
  Family FootSwitch() {
    auto* sim = Keep(std::make_shared<devices::sim::SimClassicDevice>(
        "footswitch", *devices::sim::FindClassicModel("footswitch"), 0x0100, u""));
    m_bus->Attach(m_keep.back());
    const unsigned down[] = {1};
    return {sim, "sim:footswitch:hid:0", MakeDevice<UsbFootSwitchHidDevice>(), sim->ButtonReport(down),
            sim->ButtonReport({})};
  }
  Family Talvio2() {
    devices::sim::Talvio2Firmware::State state;
    state.qmxNumber = ids::QMX_M2100;
    state.serial = "SN000042";
    auto* sim = Keep(std::make_shared<devices::sim::SimTalvio2Device>(
        "mic", devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113}, u"SN000042", state, Bytes{}));
    m_bus->Attach(m_keep.back());
    // Both frames are built from 0x80; only the press adds the pair {8, 0x02}.
    return {sim, "sim:mic:hid:0", MakeDevice<UsbTalvio2HidDevice>(), Report(MakeFrame(0x80, {{8, 0x02}})),
            Report(MakeFrame(0x80))};
  }
  Family Trx() {
    devices::sim::SimTrxRecorderConfig config;
    config.name = "rec";
    config.attributes = {ids::VID_KORVANE, ids::PID_TRX3400_00, 0x0100};
    config.serial = u"4711";
    // The recorder comes as a set of parts rather than one device, so m_trx keeps it instead of
    // m_keep, and only its main part is fed with reports.
    m_trx = devices::sim::MakeTrxRecorder(config);
    devices::sim::AttachTrxRecorder(*m_bus, m_trx);
    return {m_trx.main.get(), "sim:rec:hid:0", MakeDevice<TRXHidDevice>(ids::PID_TRX3400_00), Bytes{0, 0x01, 0},
            Bytes{0, 0, 0}};
  }
  Family Trx3() {
    devices::sim::SimTrx3Recorder::Identity identity;
    identity.qmxNumber = ids::QMX_TRX3900;
    identity.productString = "TRX";
    identity.serialNumber = 4711;
    auto* sim = Keep(std::make_shared<devices::sim::SimTrx3Recorder>(
        "rec3", devices::HidAttributes{ids::VID_KORVANE, ids::PID_TRX3_A, 0x0100}, u"R", identity));
    sim->SetPort("usb-rec3");
    m_bus->Attach(m_keep.back());
    Bytes down(65, 0);
    down[1] = 0x80;
    // Copied before byte 2 is set, so both reports carry 0x80 in byte 1 and differ in byte 2
    // alone: 0x01 pressed, 0x00 released.
    Bytes up = down;
    down[2] = 0x01;
    return {sim, "sim:rec3:hid:0", MakeDevice<Trx3HidDevice>(), down, up};
  }

  std::vector<std::shared_ptr<devices::sim::SimHidDevice>> m_keep;
  devices::sim::SimTrxRecorder m_trx;
};

// Every family runs on the same bus, and earlier simulators stay attached, so each needs its own
// name and path.
TEST_F(DeviceDestructionTest, AnActiveDeviceOfEachFamilyIsDestroyedWhileReportsArrive) {
  const struct {
    const char* family;
    Family (DeviceDestructionTest::*make)();
    bool ownLeds;  // the model sets its LEDs itself
  } cases[] = {
      {"classic", &DeviceDestructionTest::Classic, true},   {"foot switch", &DeviceDestructionTest::FootSwitch, false},
      {"Talvio II", &DeviceDestructionTest::Talvio2, true}, {"TRX", &DeviceDestructionTest::Trx, true},
      {"Trx3", &DeviceDestructionTest::Trx3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    Family family = (this->*c.make)();
    // Lets the bus finish announcing the attached device before the model opens its path.
    m_bus->WaitUntilIdle();
    ASSERT_EQ(family.device->OpenHidDevice(family.path.c_str(), platform::detail::DevInstOf(family.path), false), 1);
    ASSERT_EQ(family.device->StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
    ASSERT_EQ(family.device->Activate(nullptr), 1);

    std::atomic<bool> stop = false;
    // Sends without a pause, press and release in turn, so that a report is likely to be in flight
    // at any moment of the destruction. It reads only input, down and up, never the device member
    // that the test resets meanwhile. From here to the join the checks are EXPECTs: an ASSERT
    // would return with the thread still joinable, which terminates the process.
    std::thread reports([&] {
      while (!stop) {
        family.input->SendInput(family.down);
        family.input->SendInput(family.up);
      }
    });
    // Reports are being handled when the device goes.
    EXPECT_FALSE(CallbackRecorder::Instance().WaitFor(1).empty());
    // Marks the log's length so that the checks below see only what the destruction wrote, not
    // lines from activation or from earlier families.
    const std::size_t logStart = LoggedSinceStart().size();
    // Must come before stop is set; otherwise the model would be destroyed with no reports
    // arriving.
    family.device.reset();
    stop = true;
    // The thread refers to the locals stop and family, so it has to end before this round of the
    // loop does.
    reports.join();

    const std::string logged = LoggedSinceStart().substr(logStart);
    EXPECT_NE(logged.find("Terminating input thread"), std::string::npos);
    // The close ran while the model was whole: its own LED-off, not the base's.
    if (c.ownLeds) {
      EXPECT_EQ(logged.find("UsbHidDevice::SetLedMode()"), std::string::npos) << logged;
    }
    // Without this the next family's WaitFor(1) would be met by an old event, and its device could
    // go before it had handled a single report.
    CallbackRecorder::Instance().Clear();
  }
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
