/*
 * Tests TRXHidDevice and its model variants on a simulated recorder with two HID collections: the
 * main one reports buttons and takes LED reports, the command one takes command values and answers
 * with a status. Plug opens the first and attaches the second as a child, after which command and
 * LED calls can be checked directly by return code and written bytes. Button tests also need the
 * input thread, which Running starts and stops, and read their messages from the shared
 * CallbackRecorder. The counter of a clock setting is shared by all devices, so a test that begins
 * one must also bring it to an end.
 */
#include "mvkusblb/models/trx/TRXHidDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device_ids.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::sim::SimTrxRecorder;
using Bytes = std::vector<std::uint8_t>;

// Reaches the protected parts a test looks at.
template <class Base>
class Probe : public Base {
 public:
  // `this->` is required because the base is a template parameter and its members would not be
  // found otherwise. The accessor returns a reference, so this sets the value from which the next
  // LED report is built.
  void SetOutputValue(std::uint32_t value) { this->OutputValue() = value; }
  void SetLastState(std::uint32_t state) { this->Report().lastState = state; }
  std::uint32_t SequenceEnabled() const { return this->m_modes.sequenceEnabled; }
  // Indexed by the usage itself, which starts at 1, without subtracting one.
  std::uint32_t Message(std::uint32_t usage) const { return this->ButtonMessages()[usage]; }
  void SetMessage(std::uint32_t usage, std::uint32_t message) { this->ButtonMessages()[usage] = message; }
  platform::DEVINST DevInst() const { return this->DeviceInstance(); }
};

// The device's input report thread, running and active for one scope. The
// device is closed before it goes, as the device list does: its thread must
// not run into the destructors.
class Running {
 public:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  explicit Running(TRXHidDevice& device) : m_device(device) {
    EXPECT_EQ(device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
    EXPECT_EQ(device.Activate(nullptr), 1);
  }
  // Declare the object after its device: locals are destroyed in reverse order, so the close then
  // comes before the device's destructor.
  ~Running() { m_device.CloseHidDevice(); }
  // A copy would close the same device a second time.
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  TRXHidDevice& m_device;
};

class TrxDevicesTest : public MvkUsbLbTest {
 protected:
  // A recorder on the bus, its main collection opened by `device` and its
  // command collection attached to it.
  SimTrxRecorder Plug(TRXHidDevice& device, std::uint16_t productId = ids::PID_TRX3400_00,
                      const std::string& name = "rec", bool attachChild = true) {
    devices::sim::SimTrxRecorderConfig config;
    config.name = name;
    config.attributes = {ids::VID_KORVANE, productId, 0x0100};
    config.serial = u"4711";
    SimTrxRecorder recorder = devices::sim::MakeTrxRecorder(config);
    devices::sim::AttachTrxRecorder(*m_bus, recorder);
    // The main collection is found under the plain name, the command collection under the name
    // with "-cmd" added.
    EXPECT_EQ(device.OpenHidDevice(("sim:" + name + ":hid:0").c_str(), 0, false), 1);
    if (attachChild) {
      platform::HIDP_CAPS caps = {};
      // The child is accepted only with exactly this number of button caps.
      caps.NumberInputButtonCaps = TRXHidDevice::kChildButtonCaps;
      EXPECT_EQ(device.AddChildInterface(("sim:" + name + "-cmd:hid:0").c_str(), caps), 1);
    }
    return recorder;
  }
  // The command values the command collection was written with.
  static Bytes Commands(const SimTrxRecorder& recorder) {
    Bytes values;
    // Byte 0 is the report ID, so the value is in byte 1; at() throws on a shorter report instead
    // of reading past it.
    for (const Bytes& report : recorder.command->OutputReports()) values.push_back(report.at(1));
    return values;
  }
  static Bytes LedValues(const SimTrxRecorder& recorder) {
    Bytes values;
    for (const Bytes& report : recorder.main->OutputReports()) values.push_back(report.at(1));
    return values;
  }
  // Presses and releases as the recorder reports them: bit n is usage n + 1.
  static void Buttons(const SimTrxRecorder& recorder, std::uint16_t down) {
    // The low byte holds usages 1 to 8, the high byte 9 to 16. Usage 12 is 0x0800 and goes out as
    // 0, 0x00, 0x08. Each report gives the full state, so a button left out counts as released.
    const Bytes report = {0, static_cast<std::uint8_t>(down), static_cast<std::uint8_t>(down >> 8)};
    ASSERT_TRUE(recorder.main->SendInput(report));
  }
  // Valid for 1 to 16 only: 1 gives 0x0001 and 16 gives 0x8000, while 0 would wrap round to an
  // undefined shift.
  static std::uint16_t Usage(std::uint32_t usage) { return static_cast<std::uint16_t>(1u << (usage - 1)); }
  // The button messages sent, once `count` have come.
  static std::vector<std::uintptr_t> Messages(std::size_t count) {
    std::vector<std::uintptr_t> messages;
    // The count includes events of all types; only the button messages among them are returned.
    for (const Event& event : CallbackRecorder::Instance().WaitFor(count))
      if (event.type == HID_EVENT_BUTTON) messages.push_back(event.data);
    return messages;
  }
};

TEST_F(TrxDevicesTest, CommandModesMapToValuesAndStatusRepliesToResults) {
  Probe<TRXHidDevice> device;
  const SimTrxRecorder recorder = Plug(device);
  // Each row pairs a mode with the command byte it must write, and a status with the result it
  // must become. The two halves are independent; they share rows just to save commands. Status 9
  // stands for any code without a meaning of its own.
  const struct {
    std::uint32_t mode;
    std::uint8_t command, status;
    std::int32_t result;
    const char* logged;
  } cases[] = {
      {210, 0x01, 0, HID_SUCCESS, nullptr},
      {211, 0x81, 1, ERR_FILE_NOT_FOUND, "File not found on USB-Mass Storage Device"},
      {212, 0x02, 2, ERR_INVALID_FILE_STRUCTURE, "Invalid File-Structure"},
      {213, 0x82, 3, ERR_OUT_OF_SPACE, "USB-Mass Storage Device is out of space"},
      {215, 0x04, 4, ERR_INVALID_PARAMETER, "Command not supported"},
      {216, 0x05, 5, ERR_WRITE_PROTECTED, "Disk write protected"},
      {217, 0x06, 6, ERR_NO_DISK, "No Disk"},
      {218, 0x87, 9, ERR_EXCEPTION, "Unknown error code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    recorder.command->SetStatus(c.command, c.status);
    // Remembering the length confines the search to this row's output, so that a text logged by an
    // earlier row cannot satisfy it.
    const std::size_t logStart = LoggedSinceStart().size();
    EXPECT_EQ(device.SetCommandMode(0, c.mode), c.result);
    EXPECT_EQ(Commands(recorder).back(), c.command);
    const std::string logged = LoggedSinceStart().substr(logStart);
    if (c.logged != nullptr) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
      EXPECT_NE(logged.find(std::to_string(c.status)), std::string::npos);
    }
  }
  // Not a command of this model, and nothing written for it.
  const std::size_t written = Commands(recorder).size();
  EXPECT_EQ(device.SetCommandMode(0, 220), ERR_NOT_SUPPORTED);
  // Refused before anything is sent, as the unchanged number of reports shows.
  EXPECT_EQ(device.SetCommandMode(0, 219), ERR_NOT_SUPPORTED);
  EXPECT_EQ(Commands(recorder).size(), written);
}

TEST_F(TrxDevicesTest, Trx3700SendsTheNoReplyModeWithoutReading) {
  Probe<Trx3700IntHidDevice> device;
  const SimTrxRecorder recorder = Plug(device, ids::PID_TRX3700_00);
  recorder.command->SetStatus(0x81, 1);
  // This variant accepts 220, which the base class refuses, and returns without reading a status.
  EXPECT_EQ(device.SetCommandMode(0, 220), HID_SUCCESS);
  EXPECT_EQ(Commands(recorder), Bytes{0x88});
  // A reply read for 220 would have been this one's, which now comes alone.
  EXPECT_EQ(device.SetCommandMode(0, 211), ERR_FILE_NOT_FOUND);
}

TEST_F(TrxDevicesTest, CommandsNeedAnOpenDeviceAndAnAttachedChild) {
  Probe<TRXHidDevice> closed;
  EXPECT_EQ(closed.SetCommandMode(0, 210), ERR_DEVICE_NOT_OPEN);
  // Mode 202 writes nothing to the recorder, yet it is refused as well: the check for an open
  // device comes before the mode is looked at.
  EXPECT_EQ(closed.SetCommandMode(0, 202), ERR_DEVICE_NOT_OPEN);
  EXPECT_EQ(closed.SetLedMode(102), ERR_DEVICE_NOT_OPEN);

  Probe<TRXHidDevice> device;
  Plug(device, ids::PID_TRX3400_00, "rec", false);
  // Commands go through the child, so without it the write fails even though the device is open.
  // Mode 203 just below only changes a setting in the object and needs no child.
  EXPECT_EQ(device.SetCommandMode(0, 210), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find("WriteToDevice() failed"), std::string::npos);
  EXPECT_EQ(device.SetCommandMode(0, 203), HID_SUCCESS);
  EXPECT_EQ(device.SequenceEnabled(), 0u);
}

TEST_F(TrxDevicesTest, ClockSettingTravelsInTheNextSixModes) {
  Probe<TRXHidDevice> device;
  const SimTrxRecorder recorder = Plug(device);
  // The status is set in advance but turns up only at the sixth value: the start and the first
  // five values return success because no reply is read until the clock is complete.
  recorder.command->SetStatus(devices::sim::SimTrxCommandDevice::kClockCommand, 5);
  EXPECT_EQ(device.SetCommandMode(0, TRXHidDevice::kModeClock), HID_SUCCESS);
  // 202 is a clock value here, not the sequence switch.
  for (std::uint32_t value : {24u, 12u, 31u, 202u, 59u}) EXPECT_EQ(device.SetCommandMode(0, value), HID_SUCCESS);
  EXPECT_EQ(device.SetCommandMode(0, 0), ERR_WRITE_PROTECTED);
  // The start command goes out first, then each value in a report of its own.
  EXPECT_EQ(Commands(recorder), (Bytes{0x83, 24, 12, 31, 202, 59, 0}));
  EXPECT_EQ(recorder.command->LastClock(), (Bytes{24, 12, 31, 202, 59, 0}));
  EXPECT_EQ(device.SequenceEnabled(), 1u);
  // The setting is over: 210 is a command again.
  EXPECT_EQ(device.SetCommandMode(0, 210), HID_SUCCESS);
  EXPECT_EQ(Commands(recorder).back(), 0x01);
}

TEST_F(TrxDevicesTest, ClockCounterIsSharedByRecordersAndResetByAFailedWrite) {
  Probe<TRXHidDevice> first;
  Probe<TRXHidDevice> second;
  const SimTrxRecorder one = Plug(first, ids::PID_TRX3400_00, "one");
  const SimTrxRecorder two = Plug(second, ids::PID_TRX3400_00, "two");
  EXPECT_EQ(first.SetCommandMode(0, TRXHidDevice::kModeClock), HID_SUCCESS);
  // The setting was begun on the other device, but this one takes 24 as the first clock value and
  // writes it to its own recorder.
  EXPECT_EQ(second.SetCommandMode(0, 24), HID_SUCCESS);
  EXPECT_EQ(Commands(two), Bytes{24});

  two.command->FailWrites(31, 2);
  // A failed write drops the rest of the setting for both devices. Had the counter survived, the
  // 220 sent to `first` below would have gone out as a clock value.
  EXPECT_EQ(second.SetCommandMode(0, 12), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find("SendCClockCommand: WriteToDevice() failed"), std::string::npos);
  // No clock value left: 220 is a mode again, one this model does not have.
  EXPECT_EQ(first.SetCommandMode(0, 220), ERR_NOT_SUPPORTED);
  EXPECT_EQ(Commands(one), Bytes{0x83});
}

TEST_F(TrxDevicesTest, LedModesChangeOnlyTheirOwnLed) {
  Probe<TRXHidDevice> device;
  const SimTrxRecorder recorder = Plug(device);
  device.SetOutputValue(0);
  // Sets the second LED's bits, giving 0x08. Mode 103 then adds bit 0 for the first LED, and 0x09
  // shows that the second was left alone.
  EXPECT_EQ(device.SetLedMode(108), HID_SUCCESS);
  EXPECT_EQ(device.SetLedMode(103), HID_SUCCESS);
  EXPECT_EQ(device.DisplayState(10), HID_SUCCESS);
  EXPECT_EQ(device.SetLedMode(101), HID_SUCCESS);
  // Bit 7 is always cleared, also from the all-off value.
  EXPECT_EQ(LedValues(recorder), (Bytes{0x08, 0x09, 0x03, 0x00, 0x7F}));
  // Starts from 0xB0. Mode 105 sets the two lowest bits, 0xB3, and clearing bit 7 leaves 0x33, so
  // bits 4 and 5 are carried through.
  device.SetOutputValue(0x80 | 0x30);
  EXPECT_EQ(device.SetLedMode(105), HID_SUCCESS);
  EXPECT_EQ(LedValues(recorder).back(), 0x33);
}

TEST_F(TrxDevicesTest, ChildInterfaceNeedsEightButtonCapsAndIsTakenOnce) {
  Probe<TRXHidDevice> device;
  Plug(device, ids::PID_TRX3400_00, "rec", false);
  platform::HIDP_CAPS caps = {};
  caps.NumberInputButtonCaps = 16;
  // The wrong count is turned down without using up the child's place, so the same path can be
  // attached afterwards.
  EXPECT_EQ(device.AddChildInterface("sim:rec-cmd:hid:0", caps), 0);
  EXPECT_FALSE(device.IsChildInterfaceOpen());
  caps.NumberInputButtonCaps = TRXHidDevice::kChildButtonCaps;
  EXPECT_EQ(device.AddChildInterface("sim:rec-cmd:hid:0", caps), 1);
  // A second attach returns 0 but leaves the first child open.
  EXPECT_EQ(device.AddChildInterface("sim:rec-cmd:hid:0", caps), 0);
  EXPECT_TRUE(device.IsChildInterfaceOpen());
  // Closing the device closes its child too; there is no separate call for it.
  device.CloseHidDevice();
  EXPECT_FALSE(device.IsChildInterfaceOpen());
}

TEST_F(TrxDevicesTest, DeviceTypeFollowsTheProductId) {
  const struct {
    std::uint16_t productId;
    const char* key;
  } plain[] = {{ids::PID_TRX3100, "TRX3100"},       {ids::PID_TRX3200, "TRX3200"}, {ids::PID_TRX3300_52, "TRX3300_52"},
               {ids::PID_TRX4200_00, "TRX4200_00"}, {ids::PID_TRZ4400, "TRZ4400"}, {ids::PID_TRX3_A, "TRX3100"}};
  for (const auto& c : plain) {
    Probe<TRXHidDevice> device;
    // The product ID is part of the name because earlier recorders stay on the bus.
    Plug(device, c.productId, "plain" + std::to_string(c.productId), false);
    EXPECT_STREQ(device.GetDeviceType(), c.key);
    EXPECT_EQ(device.GetCategory(), HID_CATEGORY_TRX);
    device.CloseHidDevice();
  }
  // The type text follows the product ID and not the class: a Trx3600IntHidDevice opened on a 4300
  // calls itself TRX4300_00. In the table above, PID_TRX3_A has no name of its own here and
  // becomes TRX3100.
  Probe<Trx3600IntHidDevice> int4300;
  Plug(int4300, ids::PID_TRX4300_00, "a", false);
  EXPECT_STREQ(int4300.GetDeviceType(), "TRX4300_00");
  Probe<Trx3600UsHidDevice> us3600;
  Plug(us3600, ids::PID_TRX3600_52, "b", false);
  EXPECT_STREQ(us3600.GetDeviceType(), "TRX3600_52");
  Probe<Trx3700UsHidDevice> us3700;
  Plug(us3700, ids::PID_TRX3700_52, "c", false);
  EXPECT_STREQ(us3700.GetDeviceType(), "TRX3700_52");
}

TEST_F(TrxDevicesTest, BarcodeScannerShowsInTheDeviceInfo) {
  Probe<TRXHidDevice> device;
  Plug(device);
  // The value 3 is accepted with 1 but leaves no trace in the record, so the return value does not
  // show whether anything was noted.
  EXPECT_EQ(device.AddDeviceInfo(3), 1);
  HidDeviceInfo info = {};
  device.GetDeviceInfo(&info);
  EXPECT_EQ(info.dwAdditionalInfo, 0u);
  EXPECT_EQ(device.AddDeviceInfo(2), 1);
  device.GetDeviceInfo(&info);
  EXPECT_EQ(info.dwAdditionalInfo, 2u);
  EXPECT_NE(LoggedSinceStart().find("AddDeviceInfo: TRX Barcode"), std::string::npos);
}

TEST_F(TrxDevicesTest, ConfigurationKeepsButtonsAndSequences) {
  {
    Probe<TRXHidDevice> device;
    Plug(device);
    // The message 99 is set in place of the table's own, so finding it later proves it was loaded.
    // Usage 16 was left alone and must still give 40.
    device.SetMessage(7, 99);
    device.SetCommandMode(0, 203);
    EXPECT_EQ(device.SaveConfiguration(), 1);
  }
  Probe<TRXHidDevice> device;
  // A recorder of another name but the same product: the saved settings belong to the type, so
  // this one loads them too.
  Plug(device, ids::PID_TRX3400_00, "again");
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_EQ(device.Message(7), 99u);
  EXPECT_EQ(device.Message(16), 40u);
  EXPECT_EQ(device.SequenceEnabled(), 0u);

  // Without the button subkey nothing else is read either.
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\TRX3400_00\\default", 0,
                                   platform::KEY_ALL_ACCESS, &key),
            0u);
  // With the subkey gone and the stored switch set to 1, a load that went on past the missing
  // buttons would turn sequences on. The 0 expected below shows that it stops there.
  platform::RegDeleteTree(key, "ButtonAssignment");
  platform::RegSetDword(key, "SequenceEnabled", 1);
  platform::RegCloseKey(key);
  device.LoadConfiguration();
  EXPECT_EQ(device.SequenceEnabled(), 0u);
  EXPECT_NE(LoggedSinceStart().find("failed to open Registry Path"), std::string::npos);
}

TEST_F(TrxDevicesTest, PlainRecorderSendsTableMessages) {
  Probe<TRXHidDevice> device;
  const SimTrxRecorder recorder = Plug(device);
  const Running running(device);
  // A press sends the table's message, the release the next higher number.
  Buttons(recorder, Usage(2));               // message 14
  Buttons(recorder, 0);                      // 15
  // Had these usages sent anything, on the press or on their release in the next report, it would
  // stand before the 38.
  Buttons(recorder, Usage(13) | Usage(16));  // outside 1 to 12: nothing
  Buttons(recorder, Usage(12));              // 38
  EXPECT_EQ(Messages(3), (std::vector<std::uintptr_t>{14, 15, 38}));
}

TEST_F(TrxDevicesTest, InternationalHandlingPlaysSequencesAndFiltersTheSlideSwitch) {
  Probe<Trx3600IntHidDevice> device;
  const SimTrxRecorder recorder = Plug(device, ids::PID_TRX3600_00);
  const Running running(device);
  Buttons(recorder, Usage(6));             // message 6, not playing: 3, 6, 2
  Buttons(recorder, 0);                    // 7
  Buttons(recorder, Usage(5));             // message 4: play state, 4
  // In the play state message 6 is framed by 5 and 4 instead of 3 and 2. The state ends with the
  // release of usage 5, so the last press of the test gives 3, 6, 2 again.
  Buttons(recorder, Usage(5) | Usage(6));  // 5, 6, 4
  Buttons(recorder, 0);                    // 5 ends the play state, then 7
  // Two new buttons in one report yield a single message, 4, whereas their common release yields
  // both 3 and 5.
  Buttons(recorder, Usage(1) | Usage(5));  // two at once: 2 and 4 swallowed, the filter once
  Buttons(recorder, 0);                    // 3, 5
  Buttons(recorder, Usage(16));            // 40
  Buttons(recorder, 0);                    // nothing for the release of 16
  Buttons(recorder, Usage(6));             // 3, 6, 2
  // By report: 3 6 2, 7, 4, 5 6 4, 5 7, 4, 3 5, 40, none, 3 6 2, which makes 17.
  EXPECT_EQ(Messages(17), (std::vector<std::uintptr_t>{3, 6, 2, 7, 4, 5, 6, 4, 5, 7, 4, 3, 5, 40, 3, 6, 2}));
}

TEST_F(TrxDevicesTest, UsHandlingSendsDirectMessagesAndFollowUps) {
  Probe<Trx3700UsHidDevice> device;
  const SimTrxRecorder recorder = Plug(device, ids::PID_TRX3700_52);
  const Running running(device);
  Buttons(recorder, Usage(6));  // message 6: 5, 6, 7, 4, 5
  Buttons(recorder, 0);         // 7, with the follow-up 6 first
  Buttons(recorder, Usage(7));  // 30
  Buttons(recorder, 0);         // 31, no follow-up for message 30
  // All nine must have arrived before the Clear below, or late ones would fall into the second
  // list; ASSERT stops the test if they have not.
  ASSERT_EQ(Messages(9), (std::vector<std::uintptr_t>{5, 6, 7, 4, 5, 6, 7, 30, 31}));

  CallbackRecorder::Instance().Clear();
  // Direct mode adds 22 to the message, 2 becoming 24 and 6 becoming 28, and message 6 no longer
  // starts its sequence.
  device.SetDirectMode(1);
  Buttons(recorder, Usage(1));  // message 2 as 24
  Buttons(recorder, 0);         // 3 as 25
  Buttons(recorder, Usage(6));  // 28
  EXPECT_EQ(Messages(3), (std::vector<std::uintptr_t>{24, 25, 28}));
}

TEST_F(TrxDevicesTest, UsHandlingGivesBackTheRememberedMessage) {
  Probe<Trx3600UsHidDevice> device;
  const SimTrxRecorder recorder = Plug(device, ids::PID_TRX3600_52);
  // Switches sequences off before the input thread starts, so that the first press is already
  // handled that way.
  device.SetCommandMode(0, 203);
  const Running running(device);
  Buttons(recorder, Usage(5));             // 4
  // The press of usage 2 sends 14 at once, without a 5 for the button still held.
  Buttons(recorder, Usage(5) | Usage(2));  // record (14) while 4 is held
  // Usage 5 never left the reports, so its 4 is sent again after the 15 instead of being lost.
  Buttons(recorder, Usage(5));             // release of 14: 15, then the held 4
  EXPECT_EQ(Messages(4), (std::vector<std::uintptr_t>{4, 14, 15, 4}));
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
