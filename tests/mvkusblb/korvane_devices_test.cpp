/*
 * Checks the older Korvane models: how each turns input reports into button messages, which values
 * its LED and command modes write, and how button assignments are stored in the registry and
 * loaded again. Most tests build reports with Down, feed them through a Probe, and compare the
 * messages that Sent takes from the CallbackRecorder. The devices remember earlier reports, so the
 * steps of a script depend on their order. Stored settings are tested by writing them with one
 * object, or directly into the registry, and loading them with another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "mvkusblb/models/classic/UsbTalvioClassicHidDevice.h"
#include "mvkusblb/models/classic/UsbFerroboxHidDevice.h"
#include "mvkusblb/models/classic/UsbFootSwitchHidDevice.h"
#include "mvkusblb/models/classic/UsbTalvioHidDevice.h"
#include "tests/mvkusblb/device_probe.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<std::uint32_t>;

// Buttons 1 to 16 in, one 8-bit value (usage 3) out; 3-byte input and 2-byte
// output reports with the id byte, as the older devices have.
const Bytes kClassicDescriptor = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15,
                                  0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x10, 0x81, 0x02, 0x06, 0xA0, 0xFF, 0x09,
                                  0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};

// The input report with these button usages down.
Bytes Down(std::initializer_list<int> usages) {
  // Usage n becomes bit n - 1, low byte first: Down({1, 10}) gives the bits 0x201 and so the
  // report 0x00, 0x01, 0x02. Usages must stay within 1 to 16, as the report has no room for more.
  std::uint32_t bits = 0;
  for (int usage : usages) bits |= 1u << (usage - 1);
  return {0x00, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
}

// One report and the button messages it must send, no more.
struct Step {
  Bytes report;
  // Compared in order; an empty list means that the report must send nothing.
  Messages sent;
};

class KorvaneDevicesTest : public MvkUsbLbTest {
 protected:
  // Opens `device` on a new simulated collection.
  std::shared_ptr<devices::sim::SimScriptedHidDevice> Plug(UsbHidDevice& device, const std::string& name = "dev") {
    // The name goes into the path that is opened, so a second device in the same test needs a name
    // of its own.
    auto hid = AttachHid(name, kClassicDescriptor);
    EXPECT_EQ(device.OpenHidDevice(("sim:" + name + ":hid:0").c_str(), 0, false), 1);
    return hid;
  }
  // The button messages sent since the last call.
  static Messages Sent() {
    // Clearing the recorder at the end is what limits the next call to new messages. Events of
    // other types are thrown away with it, so a test that needs them must read the recorder
    // itself.
    Messages messages;
    for (const Event& event : CallbackRecorder::Instance().Events())
      if (event.type == HID_EVENT_BUTTON) messages.push_back(static_cast<std::uint32_t>(event.data));
    CallbackRecorder::Instance().Clear();
    return messages;
  }
  template <class Device>
  void Run(Probe<Device>& device, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // The messages are taken after each report, so a message sent one step too early or too late
      // fails at that step.
      device.Feed(steps[i].report);
      EXPECT_EQ(Sent(), steps[i].sent) << "step " << i;
    }
  }
  static Bytes OutputValues(const devices::sim::SimHidDevice& hid) {
    Bytes values;
    // Byte 0 is the report id and byte 1 the value. On a report without a value, at() throws
    // instead of reading past the end.
    for (const Bytes& report : hid.OutputReports()) values.push_back(report.at(1));
    return values;
  }
  // Reads an assignment directly from the registry, without the device classes. The value is named
  // after the button's usage, not its button number. A missing key and a missing value both give
  // 0, which the tests take to mean that nothing is stored.
  static std::uint32_t StoredMessage(const char* deviceType, const char* usage) {
    platform::HKEY key = nullptr;
    const std::string path =
        std::string("Control Panel\\Korvane Speech\\") + deviceType + "\\default\\ButtonAssignment";
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_READ, &key) != 0) return 0;
    const std::uint32_t message = platform::RegGetDword(key, usage).value_or(0);
    platform::RegCloseKey(key);
    return message;
  }
};

TEST_F(KorvaneDevicesTest, TalvioLedAndCommandModesBuildOnTheStoredValue) {
  UsbTalvioHidDevice device;
  EXPECT_EQ(device.SetCommandMode(0, 200), ERR_DEVICE_NOT_OPEN);
  auto hid = Plug(device);
  const struct {
    bool led;
    std::uint32_t mode;
    std::int32_t result;
  } steps[] = {{true, 106, 0},
               {false, 201, 0},
               {true, 110, 0},
               {false, 200, 0},
               {true, 105, 0},
               {true, 101, 0},
               {true, 102, 0},
               {true, 103, 0},
               {true, 104, 0},
               {true, 107, 0},
               {true, 108, 0},
               {true, 111, 0},
               {true, 112, 0},
               {true, 113, 0},
               {false, 202, 0},
               {false, 203, 0},
               {false, 199, ERR_NOT_SUPPORTED}};
  // A command mode changes the top two bits of the last value and keeps the lower six: 201 turns
  // 0x73 into 0xF3, and 200 turns 0x4F into 0x8F. An LED mode after that does not keep them: 110
  // following 0xF3 gives 0x4F.
  for (const auto& step : steps)
    EXPECT_EQ(step.led ? device.SetLedMode(step.mode) : device.SetCommandMode(0, step.mode), step.result) << step.mode;
  // Seventeen steps make fourteen writes: 202 and 203 succeed without writing anything, and 199 is
  // refused.
  EXPECT_EQ(OutputValues(*hid),
            (Bytes{0x73, 0xF3, 0x4F, 0x8F, 0x7F, 0x7F, 0x7C, 0x7D, 0x7E, 0x77, 0x7B, 0x5F, 0x6F, 0x7F}));

  hid->FailWrites(31);
  EXPECT_EQ(device.SetLedMode(102), ERR_WRITE_REPORT);
  EXPECT_EQ(device.SetCommandMode(0, 201), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find("WriteToDevice() failed"), std::string::npos);
}

TEST_F(KorvaneDevicesTest, TalvioSendsButtonsTwoToEightOnly) {
  Probe<UsbTalvioHidDevice> device;
  Plug(device);
  device.Connect();
  // A press sends the button's message and a release that message plus one. Going from usages 2
  // and 3 to usage 5 therefore sends 15 and 9 for the releases and then 20 for the press. Usages
  // 1, 9 and 16 send nothing.
  const struct {
    Bytes report;
    Messages sent;
  } cases[] = {{Down({1}), {}},          {Down({}), {}},   {Down({2}), {14}},        {Down({2, 3}), {8}},
               {Down({5}), {15, 9, 20}}, {Down({}), {21}}, {Down({8, 9, 16}), {12}}, {Down({}), {13}}};
  for (const auto& c : cases) {
    device.Feed(c.report);
    EXPECT_EQ(Sent(), c.sent) << int(c.report[1]) << "," << int(c.report[2]);
  }
}

TEST_F(KorvaneDevicesTest, AShortReportChangesNoButton) {
  Probe<UsbFootSwitchHidDevice> device;
  Plug(device);
  device.Connect();
  device.Feed(Down({1}));
  EXPECT_EQ(Sent(), (Messages{3, 12}));
  // Taken at its word, the shortened report says that usage 1 is up. It must be ignored as a
  // whole, or 13 and 2 would come now and the next full report would count as a new press.
  device.Feed(Down({}), 2);  // the byte of usages 9 to 16 missing
  EXPECT_EQ(Sent(), Messages{});
  device.Feed(Down({1}));  // still held
  EXPECT_EQ(Sent(), Messages{});
  device.Feed(Down({}));
  EXPECT_EQ(Sent(), (Messages{13, 2}));
}

TEST_F(KorvaneDevicesTest, TalvioButtonAssignmentIsKeptPerDeviceType) {
  {
    UsbTalvioHidDevice device;
    EXPECT_EQ(device.AssignButtonToMessage(1, 40, 0), 0);  // button 1 is usage 2
  }
  EXPECT_EQ(StoredMessage("M1400", "2"), 40u);
  // Assigning one button stores the others with it: usage 8 was not touched, yet its default 12 is
  // in the registry.
  EXPECT_EQ(StoredMessage("M1400", "8"), 12u);
  EXPECT_EQ(StoredMessage("M1400", "1"), 0u);  // not a button of this model
  EXPECT_EQ(StoredMessage("M1500", "2"), 0u);

  Probe<UsbTalvioHidDevice> device;
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_EQ(device.Message(2), 40u);
  Probe<UsbTalvioM1500HidDevice> m1500;
  EXPECT_STREQ(m1500.GetDeviceType(), "M1500");
  // Nothing is stored for this type, so loading answers 0 and usage 2 keeps its default message
  // 14.
  EXPECT_EQ(m1500.LoadConfiguration(), 0);
  EXPECT_EQ(m1500.Message(2), 14u);
}

TEST_F(KorvaneDevicesTest, TalvioStartedWithACallbackSendsItsLoadedAssignment) {
  {
    UsbTalvioHidDevice device;
    device.AssignButtonToMessage(3, 60, 0);  // usage 4
  }
  UsbTalvioHidDevice device;
  auto hid = Plug(device);
  // The test never calls LoadConfiguration, so the 60 and 61 expected below can only come from an
  // assignment loaded during start-up.
  ASSERT_EQ(device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
  ASSERT_EQ(device.Activate(nullptr), 1);
  hid->SendInput(Down({4}));
  hid->SendInput(Down({}));
  const std::vector<Event> events = CallbackRecorder::Instance().WaitFor(2);
  const std::uint32_t vidPid = device.GetVendorProductId();
  EXPECT_EQ(events, (std::vector<Event>{{0, vidPid, HID_EVENT_BUTTON, 60}, {0, vidPid, HID_EVENT_BUTTON, 61}}));
  device.CloseHidDevice();
  EXPECT_EQ(OutputValues(*hid).back(), 0x7F);  // all LEDs off at close
}

}  // namespace
}  // namespace hestora::mvkusblb::testing

namespace hestora::mvkusblb::testing {
namespace {

TEST_F(KorvaneDevicesTest, EachClassNamesItsTypeCategoryAndFirstButton) {
  UsbTalvioHidDevice talvio;
  UsbTalvioM1500HidDevice m1500;
  UsbTalvioClassicHidDevice classic;
  UsbTalvioClassicUsHidDevice classicUs;
  UsbTalvioClassicBarcodeHidDevice barcode;
  UsbTalvioClassicBarcodeUsHidDevice barcodeUs;
  UsbFootSwitchHidDevice footSwitch;
  UsbVecFootSwitchHidDevice vec;
  UsbFerroboxHidDevice ferrobox;
  const struct {
    UsbHidDevice& device;
    const char* type;
    std::uint32_t category, buttons, firstMessage, firstSecond;
  } cases[] = {{talvio, "M1400", 0, 7, 14, 0},      {m1500, "M1500", 0, 7, 14, 0},  {classic, "M1300", 0, 9, 2, 0},
               {classicUs, "M1300_52", 0, 9, 2, 0}, {barcode, "M1600", 0, 9, 2, 0}, {barcodeUs, "M1600_52", 0, 9, 2, 0},
               {footSwitch, "M1200", 3, 3, 12, 2},  {vec, "VEC_USB", 3, 3, 14, 1},  {ferrobox, "M1200", 3, 3, 12, 2}};
  // Button numbers begin at 1, so c.buttons is the last valid one and the next must be refused.
  // The second message is 0 for the classes of category 0, while those of category 3 have a 2 or a
  // 1 there.
  for (const auto& c : cases) {
    EXPECT_STREQ(c.device.GetDeviceType(), c.type);
    EXPECT_EQ(c.device.GetCategory(), c.category) << c.type;
    std::uint32_t message = 0, second = 0;
    EXPECT_EQ(c.device.GetButtonMessage(1, &message, &second), 0) << c.type;
    EXPECT_EQ(message, c.firstMessage) << c.type;
    EXPECT_EQ(second, c.firstSecond) << c.type;
    EXPECT_EQ(c.device.GetButtonMessage(c.buttons, &message, &second), 0) << c.type;
    EXPECT_EQ(c.device.GetButtonMessage(c.buttons + 1, &message, &second), ERR_INVALID_PARAMETER) << c.type;
  }
}

TEST_F(KorvaneDevicesTest, ClassicLedAndCommandModesNeedAnOpenDevice) {
  Probe<UsbTalvioClassicHidDevice> device;
  EXPECT_EQ(device.SetLedMode(106), ERR_DEVICE_NOT_OPEN);
  EXPECT_EQ(device.SetCommandMode(0, 203), ERR_DEVICE_NOT_OPEN);  // the sequence stays on
  auto hid = Plug(device);
  device.Connect();
  EXPECT_EQ(device.SetLedMode(106), 0);
  EXPECT_EQ(device.SetLedMode(113), 0);
  EXPECT_EQ(device.SetCommandMode(0, 200), ERR_NOT_SUPPORTED);
  EXPECT_EQ(OutputValues(*hid), (Bytes{0x73, 0x7F}));
  // Usage 6 still sends its whole sequence, so the mode 203 that was refused before the device was
  // open has left no trace.
  Run(device, {{Down({6}), {3, 6, 2}}, {Down({}), {7}}});

  // With the sequence switched off, a press of usage 6 sends the 6 alone; 202 below switches it on
  // again. The release sends 7 either way.
  EXPECT_EQ(device.SetCommandMode(0, 203), 0);
  Run(device, {{Down({6}), {6}}, {Down({}), {7}}});
  EXPECT_EQ(device.SetCommandMode(0, 202), 0);
  Run(device, {{Down({6}), {3, 6, 2}}});
  EXPECT_EQ(OutputValues(*hid).size(), 2u);  // the command modes send nothing
  hid->FailWrites(31);
  EXPECT_EQ(device.SetLedMode(102), ERR_WRITE_REPORT);
}

TEST_F(KorvaneDevicesTest, ClassicInternationalFollowsThePlayPosition) {
  Probe<UsbTalvioClassicHidDevice> device;
  Plug(device);
  device.Connect();
  // While usage 5 is held, a press of usage 6 is put between 5 and 4; otherwise it is put between
  // 3 and 2. The release sends 7 alone in both cases. When usages 1 and 5 go down in one report,
  // the 2 of usage 1 is dropped, but both releases are sent later as 3 and 5.
  Run(device, {
                  {Down({5}), {4}},           // play position
                  {Down({5, 6}), {5, 6, 4}},  // its sequence
                  {Down({5}), {7}},
                  {Down({}), {5}},         // leaving play
                  {Down({6}), {3, 6, 2}},  // the other sequence
                  {Down({}), {7}},
                  {Down({1, 5}), {4}},  // the slide switch moving: its first 2 or 4 is swallowed
                  {Down({}), {3, 5}},
                  {Down({1, 2}), {14}},  // 14 is not the slide switch's
                  {Down({}), {3, 15}},
                  {Down({9, 10, 16}), {22}},  // usages above 9 are no buttons
                  {Down({}), {23}},
              });
  device.SetMessage(3, 0);  // a button assigned no message still sends 0 when pressed
  // The release sends nothing, where message 0 plus one would have given a 1.
  Run(device, {{Down({3}), {0}}, {Down({}), {}}});
}

TEST_F(KorvaneDevicesTest, ClassicUsSequencesFollowUpsAndTheHeldButton) {
  Probe<UsbTalvioClassicUsHidDevice> device;
  Plug(device);
  device.Connect();
  // In this variant usage 6 sends five messages when pressed and 6, 7 when released. If usage 2
  // goes down while usage 3 is held, the held 8 is sent again once usage 2 is up, hence 15, 8.
  // Usages 3 and 6 in one report send 8 alone: the 6 is swallowed together with its sequence,
  // though its release still sends 6 and 7.
  Run(device, {
                  {Down({6}), {5, 6, 7, 4, 5}},
                  {Down({}), {6, 7}},  // released after the sequence: 6 first
                  {Down({1}), {2}},
                  {Down({}), {3}},
                  {Down({3}), {8}},
                  {Down({2, 3}), {14}},  // 8 is remembered
                  {Down({3}), {15, 8}},  // and given back
                  {Down({}), {9}},
                  {Down({1, 5}), {4}},  // the slide switch: its first 2, 4 or 6 is swallowed
                  {Down({}), {3, 5}},
                  {Down({3, 6}), {8}},
                  {Down({}), {9, 6, 7}},
              });
}

TEST_F(KorvaneDevicesTest, ClassicUsGivesARememberedSixBackAsTwo) {
  Probe<UsbTalvioClassicUsHidDevice> device;
  Plug(device);
  device.Connect();
  EXPECT_EQ(device.SetCommandMode(0, 203), 0);
  // Without the sequence the press sends a plain 6, which is remembered while usage 2 is down.
  // Afterwards a 2 is sent in its place, but the release of usage 6 still sends 7.
  Run(device, {{Down({6}), {6}}, {Down({2, 6}), {14}}, {Down({6}), {15, 2}}, {Down({}), {7}}});
}

TEST_F(KorvaneDevicesTest, ClassicUsDirectModeMovesTwoToSeven) {
  Probe<UsbTalvioClassicUsHidDevice> device;
  Plug(device);
  device.Connect();
  EXPECT_EQ(device.SetDirectMode(1), 0);
  std::uint32_t direct = 0;
  EXPECT_EQ(device.GetDirectMode(&direct), 0);
  EXPECT_EQ(direct, 1u);
  // The messages 2 to 7 move up by 22: 2 and 3 become 24 and 25, 6 and 7 become 28 and 29. The 8
  // of usage 3 lies outside that range and stays. Usage 6 also sends a single message here in
  // place of its sequence.
  Run(device, {{Down({1}), {24}}, {Down({}), {25}}, {Down({6}), {28}}, {Down({}), {29}}, {Down({3}), {8}}});

  // The international variant has no direct mode.
  Probe<UsbTalvioClassicHidDevice> international;
  // The call answers 0 although nothing changes, so only reading the mode back tells whether it is
  // on.
  EXPECT_EQ(international.SetDirectMode(1), 0);
  EXPECT_EQ(international.GetDirectMode(&direct), 0);
  EXPECT_EQ(direct, 0u);
}

TEST_F(KorvaneDevicesTest, ClassicKeepsTheSequenceSettingBesideTheAssignment) {
  {
    Probe<UsbTalvioClassicBarcodeHidDevice> device;
    Plug(device);
    // Both settings must reach the registry without a separate save, because this object is gone
    // at the end of the block and a new one has to find them.
    EXPECT_EQ(device.SetCommandMode(0, 203), 0);
    EXPECT_EQ(device.AssignButtonToMessage(9, 30, 0), 0);
  }
  EXPECT_EQ(StoredMessage("M1600", "9"), 30u);
  EXPECT_EQ(StoredMessage("M1600", "1"), 2u);
  Probe<UsbTalvioClassicBarcodeHidDevice> device;
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_EQ(device.Message(9), 30u);
  Plug(device, "again");
  device.Connect();
  // A new device starts with the sequence on, so a lone 6 proves that the stored setting was
  // loaded.
  Run(device, {{Down({6}), {6}}});
}

TEST_F(KorvaneDevicesTest, ClassicReadsTheSequenceSettingWithoutAnAssignment) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M1300_52\\default", 0,
                                     nullptr, 0, platform::KEY_WRITE, nullptr, &key, nullptr),
            0);
  // Only the sequence setting exists, with no ButtonAssignment key below it. Loading logs that it
  // could not open that path, but still answers 1 and applies the setting.
  platform::RegSetDword(key, "SequenceEnabled", 0);
  platform::RegCloseKey(key);

  Probe<UsbTalvioClassicUsHidDevice> device;
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_NE(LoggedSinceStart().find("failed to open Registry Path"), std::string::npos);
  Plug(device);
  device.Connect();
  Run(device, {{Down({6}), {6}}, {Down({}), {7}}});
}

TEST_F(KorvaneDevicesTest, ClassicWithoutTheSequenceSettingKeepsItsOwn) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M1300\\default", 0,
                                     nullptr, 0, platform::KEY_WRITE, nullptr, &key, nullptr),
            0);
  // Text stands where a number is expected, so the value cannot be read as the setting. The
  // failure is logged, loading still answers 1, and the sequence stays on as in a new device.
  platform::RegSetString(key, "SequenceEnabled", "no");
  platform::RegCloseKey(key);

  Probe<UsbTalvioClassicHidDevice> device;
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_NE(LoggedSinceStart().find("failed to Query Value from Registry"), std::string::npos);
  Plug(device);
  device.Connect();
  Run(device, {{Down({6}), {3, 6, 2}}});
}

// The same pedal script for both foot switches: `pedal` maps a priority (1
// highest) to the usage of that pedal.
std::vector<Step> PriorityScript(const int (&pedal)[4]) {
  // Index 0 is unused, so that the indexes match the priorities. The first pedal pressed from rest
  // is led in by 3, and the last one released is followed by 2. A change of pedal in between sends
  // just the old pedal's release and the new one's press, such as 13, 14. A lower pedal pressed
  // meanwhile is not lost: its 4 comes when the higher one goes up.
  const int high = pedal[1], middle = pedal[2], low = pedal[3];
  return {
      {Down({middle}), {3, 12}},  {Down({middle, high}), {13, 14}},  // the higher pedal takes over
      {Down({middle}), {15, 12}},                                    // and gives it back
      {Down({middle, low}), {}},                                     // a lower pedal waits
      {Down({low}), {13, 4}},                                        // until the higher one is up
      {Down({}), {5, 2}},
  };
}

TEST_F(KorvaneDevicesTest, FootSwitchesRankTheirPedals) {
  Probe<UsbFootSwitchHidDevice> footSwitch;
  Plug(footSwitch);
  footSwitch.Connect();
  // The usages are listed by rank after the unused 0: here usage 3 is highest, then 1, then 2. The
  // VEC switch below ranks them 1, 3, 2.
  Run(footSwitch, PriorityScript({0, 3, 1, 2}));

  Probe<UsbVecFootSwitchHidDevice> vec;
  Plug(vec, "vec");
  vec.Connect();
  Run(vec, PriorityScript({0, 1, 3, 2}));
  // Usages 4 and 16 belong to no pedal, so not even the leading 3 may be sent.
  Run(vec, {{Down({4, 16}), {}}});
}

TEST_F(KorvaneDevicesTest, FerroboxBracketsByTheLastChangeOfAnyFerrobox) {
  Probe<UsbFerroboxHidDevice> first;
  Probe<UsbFerroboxHidDevice> second;
  Plug(first);
  Plug(second, "second");
  first.Connect();
  second.Connect();
  // A release that follows a press is sent with a 2 after it, and a release that follows another
  // release with a 3 before it, hence 13, 2 and then 3, 5. Both objects share the last change: the
  // second one's press comes after the first one's and sends 14 without a 3, and its release makes
  // the first one's next release send 3, 13.
  Run(first, {
                 {Down({1}), {3, 12}},
                 {Down({}), {13, 2}},
                 {Down({1, 2}), {12, 4}},  // two presses at once: no 3
                 {Down({2}), {13, 2}},
                 {Down({}), {3, 5}},
                 {Down({1}), {3, 12}},
             });
  Run(second, {{Down({3}), {14}}, {Down({}), {15, 2}}});
  Run(first, {{Down({}), {3, 13}}});
}

TEST_F(KorvaneDevicesTest, FootSwitchAndFerroboxShareTheirAssignment) {
  {
    UsbFootSwitchHidDevice footSwitch;
    EXPECT_EQ(footSwitch.AssignButtonToMessage(2, 40, 0), 0);
    UsbVecFootSwitchHidDevice vec;
    EXPECT_EQ(vec.AssignButtonToMessage(3, 50, 0), 0);
  }
  Probe<UsbFerroboxHidDevice> ferrobox;
  EXPECT_EQ(ferrobox.LoadConfiguration(), 1);
  // Both classes give M1200 as their type and so use the same registry key, which is how the 40
  // gets here. The 50 was stored under VEC_USB, so usage 3 keeps its default 14.
  EXPECT_EQ(ferrobox.Message(2), 40u);
  EXPECT_EQ(ferrobox.Message(3), 14u);
  EXPECT_EQ(StoredMessage("VEC_USB", "3"), 50u);
  EXPECT_EQ(StoredMessage("VEC_USB", "1"), 14u);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
