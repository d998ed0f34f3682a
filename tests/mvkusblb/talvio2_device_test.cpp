/*
 * Checks the Talvio2 device classes from both sides: the frames they write to the microphone and
 * the events they hand to the application. Most tests script the microphone's replies with Model,
 * open the device with Plug, connect Record as the callback and feed input reports through a
 * Probe; Record gathers the events in g_seen, which Sent and TakeSeen empty. Model has to come
 * before Plug because the open already reads the model number and parameters. The last test uses
 * simulated firmware with a state of its own instead of scripted replies.
 */
#include "mvkusblb/models/talvio2/UsbTalvio2HidDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/devices/guid.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "platform/registry/registry.h"
#include "tests/mvkusblb/device_probe.h"
#include "tests/mvkusblb/talvio2_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using Messages = std::vector<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;

// The button report with these button indices down (1 to 8, 11 to 18).
Bytes Buttons(std::initializer_list<unsigned> down) {
  Frame frame = MakeFrame(0x80);
  for (unsigned index : down) {
    // Indices 1 to 8 are bits 0 to 7 of frame byte 8, and 11 to 18 the same bits of byte 7: index
    // 2 sets 0x02 in byte 8, index 11 sets 0x01 in byte 7. Indices 9 and 10 set nothing. Index 0
    // must not be passed, as its shift count would wrap round.
    if (index <= 8) frame[8] |= static_cast<std::uint8_t>(1u << (index - 1));
    if (index >= 11) frame[7] |= static_cast<std::uint8_t>(1u << (index - 11));
  }
  return Report(frame);
}

// One bar-code report carrying these eight bytes.
Bytes BarcodeReport(const char (&bytes)[9]) {
  Frame frame = MakeFrame(0x85);
  // The parameter type takes only literals of eight characters plus their terminator, so shorter
  // codes are written out with \0. The eight bytes fill frame bytes 1 to 8; the literal's own
  // terminator is not copied.
  std::memcpy(frame.data() + 1, bytes, 8);
  return Report(frame);
}

// What the callback saw: the event, its user data and, for a bar code, the
// text copied while its address was valid.
struct Seen {
  std::uint32_t type;
  // Stays 0 for a bar code, where the callback gets an address that differs from run to run and
  // could not be compared.
  std::uintptr_t data;
  // For a bar code this is its length in characters; the button event checked after one carries 0.
  std::uintptr_t userData;
  std::string text;
  bool operator==(const Seen&) const = default;
};
// Guards g_seen, since a device started with StartUp can call Record from its input report thread.
std::mutex g_seenMutex;
std::vector<Seen> g_seen;

void Record(std::uint32_t, std::uint32_t, std::uint32_t type, std::uintptr_t data, std::uintptr_t userData) {
  std::lock_guard lock(g_seenMutex);
  // The text has to be copied during the callback, because the address need not be valid once it
  // returns.
  g_seen.push_back({type, type == HID_EVENT_BARCODE ? 0 : data, userData,
                    type == HID_EVENT_BARCODE ? reinterpret_cast<const char*>(data) : ""});
}

std::vector<Seen> TakeSeen() {
  std::lock_guard lock(g_seenMutex);
  // Taking empties the list, so each check sees just the events since the one before it.
  return std::exchange(g_seen, {});
}

// The button messages sent since the last call.
Messages Sent() {
  // Empties the whole list: bar-code events that came in the meantime are dropped here, so tests
  // of bar codes use TakeSeen directly.
  Messages messages;
  for (const Seen& seen : TakeSeen())
    if (seen.type == HID_EVENT_BUTTON) messages.push_back(static_cast<std::uint32_t>(seen.data));
  return messages;
}

// One report and the button messages it must send, no more.
struct Step {
  Bytes report;
  Messages sent;
};

class Talvio2DeviceTest : public Talvio2Test {
 protected:
  void SetUp() override {
    Talvio2Test::SetUp();
    // g_seen outlives a single test, so whatever an earlier one left behind is thrown away first.
    TakeSeen();
  }

  // Scripts the microphone's model number (none: a reply it cannot take)
  // and parameters 8 to 11; call before OpenMicrophone.
  void Model(std::optional<std::uint16_t> qmx, std::uint8_t parameters8To11 = 0) {
    // The number is split over frame bytes 7 (high) and 8 (low): 1234 is 0x04D2 and goes out as
    // 0x04 and 0xD2. Without a number the reply is a button frame, which does not answer the
    // question.
    Answer(MakeFrame(0x87), 1,
           {qmx ? MakeFrame(0x87, {{7, static_cast<std::uint8_t>(*qmx >> 8)}, {8, static_cast<std::uint8_t>(*qmx)}})
                : kButtonFrame});
    Answer(MakeFrame(0x86), 1, {MakeFrame(0x86, {{1, 'S'}, {2, 'N'}, {3, '-'}, {4, '7'}})});
    // All four parameters get the same value. The request has the parameter's index in byte 8, and
    // the reply has the value in that place.
    for (std::uint8_t index = 8; index <= 11; ++index)
      Answer(MakeFrame(0x81, {{8, index}}), 9, {MakeFrame(0x81, {{8, parameters8To11}})});
  }
  void Plug(UsbTalvio2HidDevice& device, std::uint16_t versionNumber = 0x0110,
            std::uint16_t vendorId = ids::VID_KORVANE) {
    // A second device plugged in the same test opens the microphone already attached; the version
    // and vendor passed with it then have no effect.
    if (!m_mic) AttachMicrophone(versionNumber, vendorId);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(device.OpenHidDevice(kPath, 0, false), 1);
  }
  template <class Device>
  void Run(Probe<Device>& device, const std::vector<Step>& steps) {
    // Steps build on each other, as the device compares each report with the buttons already down.
    // Sent does not wait, so Feed must have delivered the messages by the time it returns.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      device.Feed(steps[i].report);
      EXPECT_EQ(Sent(), steps[i].sent) << "step " << i;
    }
  }
  // Counts over the whole test, not from a starting point, so the expected number grows: 1 after
  // the first open, 2 after closing and opening again.
  std::size_t FramesWithCode(std::uint8_t code) const {
    std::size_t count = 0;
    for (const Frame& frame : FramesWritten())
      if (frame[0] == code) ++count;
    return count;
  }
  // Shows whether sequences are on by way of what SaveConfiguration stored, so a test must save
  // first. The path contains the device type, and a key that cannot be opened gives no value
  // rather than 0.
  static std::optional<std::uint32_t> StoredSequenceEnabled(const char* deviceType) {
    platform::HKEY key = nullptr;
    const std::string path = std::string("Control Panel\\Korvane Speech\\") + deviceType + "\\default";
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_READ, &key) != 0)
      return std::nullopt;
    const std::optional<std::uint32_t> value = platform::RegGetDword(key, "SequenceEnabled");
    platform::RegCloseKey(key);
    return value;
  }
};

struct ModelCase {
  const char* name;
  std::optional<std::uint16_t> qmx;
  std::uint16_t vendorId;
  const char* deviceType;
  // What the bar-code class reports for the same microphone.
  const char* barcodeDeviceType;
  bool sequences;  // as the open leaves them
  // Whether message 2 goes out as 24 in direct mode.
  bool us;
};

// Lets googletest print a case by its name instead of as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class Talvio2ModelTest : public Talvio2DeviceTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(Talvio2ModelTest, TheModelNumberDecidesKeyIdentifierHandlingAndSequences) {
  const ModelCase& test = GetParam();
  Model(test.qmx, 3);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device, 0x0110, test.vendorId);
  // Parameters 8 to 11 at 3 make button index 3 send play, unless the model
  // has no sequences.
  EXPECT_EQ(device.Message(3), test.sequences ? 4u : 20u);
  // A second class on the same microphone: M2700, M2800 and M2900 keep their own name here, while
  // the other cases fall back to M2800.
  Probe<UsbTalvio2BarcodeHidDevice> barcode;
  Plug(barcode);

  EXPECT_STREQ(device.GetDeviceType(), test.deviceType);
  EXPECT_STREQ(barcode.GetDeviceType(), test.barcodeDeviceType);
  // The model number is the upper half and the vendor the lower; an unreadable number counts as 0.
  // The other-vendor case still has the number it read in here, although its device type falls
  // back to M2600.
  const std::uint32_t identifier = std::uint32_t{test.qmx.value_or(0)} << 16 | test.vendorId;
  EXPECT_EQ(device.GetVendorProductId(), identifier);
  HidDeviceInfo info = {};
  EXPECT_EQ(device.GetDeviceInfo(&info), 0);
  EXPECT_EQ(info.dwDeviceCategory, HID_CATEGORY_TALVIO2);
  EXPECT_EQ(info.dwVendorProductId, identifier);
  EXPECT_STREQ(info.szDeviceType, test.deviceType);

  EXPECT_EQ(device.SaveConfiguration(), 1);
  EXPECT_EQ(StoredSequenceEnabled(test.deviceType), std::optional<std::uint32_t>(test.sequences ? 1 : 0));

  // Direct mode shows the handling: the US form sends 24 for message 2.
  device.Connect(&Record);
  device.SetDirectMode(1);
  device.Feed(Buttons({2}));
  EXPECT_EQ(Sent(), Messages{test.us ? 24u : 2u});
}

// A number that is unknown or unreadable, or another vendor, gives the M2600 name but leaves
// sequences on, whereas a real M2600 has them off. The name alone therefore does not tell whether
// sequences run.
INSTANTIATE_TEST_SUITE_P(
    Models, Talvio2ModelTest,
    ::testing::Values(ModelCase{"M2100", ids::QMX_M2100, ids::VID_KORVANE, "M2100", "M2800", true, false},
                      ModelCase{"M2200", ids::QMX_M2200, ids::VID_KORVANE, "M2200", "M2800", true, true},
                      ModelCase{"M2300", ids::QMX_M2300, ids::VID_KORVANE, "M2300", "M2800", true, false},
                      ModelCase{"M2400", ids::QMX_M2400, ids::VID_KORVANE, "M2400", "M2800", true, true},
                      ModelCase{"M2500", ids::QMX_M2500, ids::VID_KORVANE, "M2500", "M2800", false, false},
                      ModelCase{"M2600", ids::QMX_M2600, ids::VID_KORVANE, "M2600", "M2800", false, false},
                      ModelCase{"M2700", ids::QMX_M2700, ids::VID_KORVANE, "M2700", "M2700", true, false},
                      ModelCase{"M2800", ids::QMX_M2800, ids::VID_KORVANE, "M2800", "M2800", true, true},
                      ModelCase{"M2900", ids::QMX_M2900, ids::VID_KORVANE, "M2900", "M2900", false, false},
                      ModelCase{"UnknownNumber", 1234, ids::VID_KORVANE, "M2600", "M2800", true, false},
                      ModelCase{"Unreadable", std::nullopt, ids::VID_KORVANE, "M2600", "M2800", true, false},
                      ModelCase{"OtherVendor", ids::QMX_M2100, ids::VID_VEC, "M2600", "M2800", true, false}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

TEST_F(Talvio2DeviceTest, TheModelIsReadAtTheFirstOpenOnlyUntilTheDeviceIsClosed) {
  Model(ids::QMX_M2100);
  UsbTalvio2HidDevice device;
  Plug(device);
  EXPECT_EQ(FramesWithCode(0x87), 1u);
  EXPECT_EQ(FramesWithCode(0x81), 19u);
  // The input report thread's own open reads nothing again.
  ASSERT_EQ(device.StartUp(&Record, &CallbackRecorder::Instance().shared), 1);
  EXPECT_EQ(FramesWithCode(0x87), 1u);
  std::string serial;
  EXPECT_EQ(device.GetSerialNumber(&serial), 0);
  EXPECT_EQ(serial, "SN-7");
  // Unlike the model number, the serial number is requested from the microphone again when the
  // application asks for it.
  EXPECT_EQ(FramesWithCode(0x86), 2u) << "asked again";

  device.CloseHidDevice();
  ASSERT_EQ(device.OpenHidDevice(kPath, 0, false), 1);
  EXPECT_EQ(FramesWithCode(0x87), 2u);
}

TEST_F(Talvio2DeviceTest, ButtonIndexThreeSendsPlayOnlyWhenAParameterIsThree) {
  // The same model with these parameters at 3 sends 4 for index 3 in the model test; at 2 it stays
  // with 20.
  Model(ids::QMX_M2100, 2);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  EXPECT_EQ(device.Message(3), 20u);
}

TEST_F(Talvio2DeviceTest, CommandModesSetSequencesOrEnterUpgradeMode) {
  Model(ids::QMX_M2100);
  UsbTalvio2HidDevice device;
  Plug(device);
  const std::size_t afterOpen = WriteCount();
  const struct {
    std::uint32_t mode;
    std::int32_t result;
    std::optional<std::uint32_t> sequences;  // stored by SaveConfiguration afterwards
  } steps[] = {{203, 0, 0}, {202, 0, 1}, {200, ERR_NOT_SUPPORTED, 1}, {221, ERR_NOT_SUPPORTED, 1}};
  // The order matters: 203 turns sequences off, 202 turns them on again, and the two refused modes
  // must then leave the stored 1 as it is.
  for (const auto& step : steps) {
    EXPECT_EQ(device.SetCommandMode(0, step.mode), step.result) << step.mode;
    device.SaveConfiguration();
    EXPECT_EQ(StoredSequenceEnabled("M2100"), step.sequences) << step.mode;
  }
  EXPECT_EQ(FramesWritten(afterOpen), std::vector<Frame>{}) << "none of these sends anything";

  EXPECT_EQ(device.SetCommandMode(0, 220), 0);
  // Mode 220 writes a single frame with code 0x08. Once writes fail, the same call returns
  // ERR_WRITE_REPORT instead of 0.
  EXPECT_EQ(FramesWritten(afterOpen), std::vector<Frame>{MakeFrame(0x08)});
  m_mic->FailWrites(31);
  EXPECT_EQ(device.SetCommandMode(0, 220), ERR_WRITE_REPORT);
}

TEST_F(Talvio2DeviceTest, Mode202KeepsSequencesOffOnModelsWithout) {
  Model(ids::QMX_M2600);
  UsbTalvio2HidDevice device;
  Plug(device);
  // The call succeeds although it changes nothing: the model has no sequences to turn on, and the
  // stored value stays 0.
  EXPECT_EQ(device.SetCommandMode(0, 202), 0);
  device.SaveConfiguration();
  EXPECT_EQ(StoredSequenceEnabled("M2600"), std::optional<std::uint32_t>(0));
}

struct LedCase {
  const char* name;
  std::function<std::int32_t(UsbTalvio2HidDevice&)> call;
  std::optional<std::array<std::uint8_t, 3>> sent;  // frame bytes 6 to 8 of the last request; none: nothing sent
};

TEST_F(Talvio2DeviceTest, LedModesDisplayStatesAndSetLedReachTheLedState) {
  using Leds = std::array<std::uint8_t, 3>;
  // The third argument of SetLED ends up in the top two bits of a byte: 1 gives 0x40 for LED 0,
  // and 2 gives 0x80 for LED 3, in another byte. Cases without expected bytes must return 0 and
  // write nothing.
  const LedCase cases[] = {
      {"mode 102", [](UsbTalvio2HidDevice& d) { return d.SetLedMode(102); }, Leds{0xC0, 0, 0}},
      {"mode 107", [](UsbTalvio2HidDevice& d) { return d.SetLedMode(107); }, Leds{0x04, 0, 0}},
      {"mode 112", [](UsbTalvio2HidDevice& d) { return d.SetLedMode(112); }, Leds{0, 0x80, 0}},
      {"mode 113", [](UsbTalvio2HidDevice& d) { return d.SetLedMode(113); }, Leds{0, 0, 0}},
      {"mode 255 (close)", [](UsbTalvio2HidDevice& d) { return d.SetLedMode(255); }, std::nullopt},
      {"state 6", [](UsbTalvio2HidDevice& d) { return d.DisplayState(6); }, Leds{0x03, 0x30, 0}},
      {"state 7", [](UsbTalvio2HidDevice& d) { return d.DisplayState(7); }, Leds{0x0C, 0, 0}},
      {"state 8", [](UsbTalvio2HidDevice& d) { return d.DisplayState(8); }, Leds{0x01, 0x10, 0}},
      {"state 10", [](UsbTalvio2HidDevice& d) { return d.DisplayState(10); }, Leds{0xF0, 0, 0}},
      {"state 11", [](UsbTalvio2HidDevice& d) { return d.DisplayState(11); }, Leds{0x40, 0, 0}},
      {"other state", [](UsbTalvio2HidDevice& d) { return d.DisplayState(42); }, Leds{0, 0, 0}},
      {"SetLED 0, bank 1", [](UsbTalvio2HidDevice& d) { return d.SetLED(0, 1, 1); }, Leds{0x40, 0, 0}},
      {"SetLED 3, bank ignored", [](UsbTalvio2HidDevice& d) { return d.SetLED(3, 5, 2); }, Leds{0, 0, 0x80}},
      {"SetLED 1, bank 2", [](UsbTalvio2HidDevice& d) { return d.SetLED(1, 2, 3); }, std::nullopt},
  };
  Model(ids::QMX_M2100);
  UsbTalvio2HidDevice device;
  Plug(device);
  for (const LedCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Mode 101 gives each case the same starting state, so LEDs lit by the case before do not show
    // in its bytes. The write count is taken afterwards to leave this call's own frames out.
    EXPECT_EQ(device.SetLedMode(101), 0);
    const std::size_t before = WriteCount();
    EXPECT_EQ(test.call(device), 0);
    const std::vector<Frame> frames = FramesWritten(before);
    if (!test.sent) {
      EXPECT_EQ(frames, std::vector<Frame>{});
    } else {
      ASSERT_FALSE(frames.empty());
      // A call may send more than one request; the last one carries the state that counts.
      EXPECT_EQ(frames.back(), MakeFrame(0x02, {{6, (*test.sent)[0]}, {7, (*test.sent)[1]}, {8, (*test.sent)[2]}}));
    }
  }
  m_mic->FailWrites(31);
  // Mode 101 returns 0 even when the write fails, whereas mode 102 passes the failure on.
  EXPECT_EQ(device.SetLedMode(101), 0) << "whatever the write gave";
  EXPECT_EQ(device.SetLedMode(102), ERR_WRITE_REPORT);
}

TEST_F(Talvio2DeviceTest, CommandsPassThroughToTheCommandInterface) {
  Model(ids::QMX_M2100);
  // Byte 7 is the option mode and byte 8 the value. 0xFE is read as the signed byte -2, becomes
  // 0xFFFE in 16 bits and 0x0000FFFE in the caller's 32.
  Answer(MakeFrame(0x83), 1, {MakeFrame(0x83, {{7, 2}, {8, 0xFE}})});
  Answer(MakeFrame(0x04, {{6, 0xFF}}), 7, {MakeFrame(0x04, {{6, 9}, {7, 8}, {8, 7}})});
  UsbTalvio2HidDevice device;
  Plug(device);

  std::uint32_t value = 0;
  EXPECT_EQ(device.GetOptionValue(&value), 0);
  EXPECT_EQ(value, 0xFFFEu) << "widened with its sign to 16 bits, then with zeros";
  EXPECT_EQ(device.GetOptionMode(&value), 0);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(device.SetOptionMode(1), 0);
  // Setting the mode keeps the value: byte 7 becomes 1 while byte 8 goes back as the 0xFE that was
  // read.
  EXPECT_EQ(FramesWritten().back(), MakeFrame(0x03, {{7, 1}, {8, 0xFE}}));
  std::uint16_t key = 9, entry = 0;
  std::uint8_t third = 0;
  EXPECT_EQ(device.QueryEntry(&key, &entry, &third), 0);
  // The scripted reply has 9, 8 and 7 in bytes 6 to 8; the entry is the middle one.
  EXPECT_EQ(entry, 8);
  EXPECT_EQ(device.SetParameterValue(5, 9), 0);
  EXPECT_EQ(FramesWritten().back(), MakeFrame(0x01, {{7, 5}, {8, 9}}));
  EXPECT_EQ(device.GetParameterFlag(5, &value), 0);
  EXPECT_EQ(device.SetEntry(1, 2, 3), 0);
  EXPECT_EQ(FramesWritten().back(), MakeFrame(0x04, {{6, 1}, {7, 2}, {8, 3}}));

  EXPECT_EQ(device.SetSerialNumber("SN-123456"), ERR_INVALID_PARAMETER);
  EXPECT_EQ(device.SetQMXNumber(ids::QMX_M2200), 0);
  EXPECT_EQ(FramesWritten().back(), MakeFrame(0x07, {{7, ids::QMX_M2200 >> 8}, {8, ids::QMX_M2200 & 0xFF}}));
  // Setting the number also changes the device type at once, without opening the device again.
  EXPECT_STREQ(device.GetDeviceType(), "M2200");
  std::uint16_t qmx = 0;
  const std::size_t before = WriteCount();
  EXPECT_EQ(device.GetQMXNumber(&qmx), 0);
  EXPECT_EQ(qmx, ids::QMX_M2200);
  EXPECT_EQ(WriteCount(), before) << "as read at open or set";

  // Both ends of the range are tried: 1 and 18 are accepted, 0 and 19 refused.
  for (std::uint32_t index : {1u, 17u, 18u}) EXPECT_EQ(device.AssignButtonToMessage(index, 99, 0), 0) << index;
  for (std::uint32_t index : {0u, 19u}) EXPECT_EQ(device.AssignButtonToMessage(index, 99, 0), ERR_INVALID_PARAMETER);

  m_mic->FailWrites(31);
  EXPECT_EQ(device.SetQMXNumber(ids::QMX_M2100), ERR_WRITE_REPORT);
  // The failed write must leave the remembered model alone, so the device is still an M2200.
  EXPECT_STREQ(device.GetDeviceType(), "M2200");
}

TEST_F(Talvio2DeviceTest, OptionModeNeedsFirmware0109) {
  Model(ids::QMX_M2100);
  UsbTalvio2HidDevice device;
  // One below the version required. The refusal comes before anything is written, as the unchanged
  // write count shows.
  Plug(device, 0x0108);
  const std::size_t before = WriteCount();
  EXPECT_EQ(device.SetOptionMode(1), ERR_NOT_SUPPORTED);
  EXPECT_EQ(WriteCount(), before);
}

TEST_F(Talvio2DeviceTest, TheSlideSwitchFilterSwallowsPressesOfAReportWithSeveral) {
  Model(ids::QMX_M2100);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);
  // Indices 2, 4 and 8 press as 2, 14 and 42 and release as 3, 15 and 43. Only presses are
  // swallowed, so the second step sends releases for two presses the application never saw. In the
  // fourth step index 8 is already down and no longer counts as new, which lets message 2 through.
  Run(device, {
                  {Buttons({2, 4}), {}},  // record and hold at once: both swallowed
                  {Buttons({}), {3, 15}},
                  {Buttons({8}), {42}},    // counts as two presses, but 42 is no slide-switch message
                  {Buttons({8, 2}), {2}},  // recomputed for this report: one new press
                  {Buttons({}), {3, 43}},
                  {Buttons({4, 11}), {14, 22}},  // a message-22 button is not counted
              });
}

TEST_F(Talvio2DeviceTest, InternationalSequencesFollowThePlayState) {
  Model(ids::QMX_M2100, 3);  // index 3 sends 4 (play)
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);
  // Index 1 presses as 6 and releases as 7, with messages around the press that depend on play.
  // While play is on it is framed by 5 and 4, stopping play and starting it again; otherwise by 3
  // and 2. The release of index 3 ends play, so the fourth step takes the second form.
  Run(device, {
                  {Buttons({3}), {4}},
                  {Buttons({3, 1}), {5, 6, 4}},
                  {Buttons({}), {7, 5}},  // releasing play ends the play state
                  {Buttons({1}), {3, 6, 2}},
                  {Buttons({}), {7}},
              });
  device.SetCommandMode(0, 203);
  // With sequences off by mode 203, the same button sends its bare 6 and 7.
  Run(device, {{Buttons({1}), {6}}, {Buttons({}), {7}}});
}

TEST_F(Talvio2DeviceTest, UsSequencesFollowUpsAndTheHoldButton) {
  Model(ids::QMX_M2200);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);
  // Here index 1 sends five messages when pressed, and its release adds 6 and 7. In the fourth
  // step index 2 stays down, yet no 3 is sent; when index 4 is released, 2 comes again after 15,
  // so the application gets back to the state the buttons are in.
  Run(device, {
                  {Buttons({1}), {5, 6, 7, 4, 5}},
                  {Buttons({}), {6, 7}},  // the follow-up after a sequence
                  {Buttons({2}), {2}},
                  {Buttons({2, 4}), {14}},  // hold while 2 is down remembers 2
                  {Buttons({2}), {15, 2}},  // and gives it back on release
                  {Buttons({}), {3}},
                  {Buttons({2, 5}), {12}},  // two at once: the slide-switch message is swallowed
                  {Buttons({}), {3, 13}},
              });
}

TEST_F(Talvio2DeviceTest, DirectModeSendsTwentyTwoAboveAndOneSequenceMessage) {
  Model(ids::QMX_M2200);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);
  EXPECT_EQ(device.SetDirectMode(1), 0);
  std::uint32_t direct = 0;
  EXPECT_EQ(device.GetDirectMode(&direct), 0);
  EXPECT_EQ(direct, 1u);
  // Each of 2, 3, 6 and 7 is sent with 22 added: 24, 25, 28 and 29. Messages 12 and 13 stay as
  // they are. Index 1 sends a single message per change, where the same model otherwise sends its
  // sequence of five.
  Run(device, {{Buttons({2}), {24}},
               {Buttons({}), {25}},
               {Buttons({1}), {28}},
               {Buttons({}), {29}},
               {Buttons({5}), {12}},
               {Buttons({}), {13}}});
}

TEST_F(Talvio2DeviceTest, BarCodesAreAssembledAndHandedOverWithTheirLength) {
  Model(ids::QMX_M2100);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);

  device.Feed(BarcodeReport("K2-00417"));
  EXPECT_EQ(TakeSeen(), std::vector<Seen>{});
  // The first report was full and had no zero byte, so the code could still go on; the zero at the
  // start of this one ends it at 8 characters.
  device.Feed(BarcodeReport("\0\0\0\0\0\0\0\0"));
  EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{HID_EVENT_BARCODE, 0, 8, "K2-00417"}}));
  device.Feed(Buttons({2}));
  EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{HID_EVENT_BUTTON, 2, 0, ""}})) << "the length rode on that event only";

  // 240 bytes held: the next report still adds to them.
  for (int i = 0; i < 30; ++i) device.Feed(BarcodeReport("01234567"));
  // 30 reports of 8 make 240 characters, and the three before the first zero bring the length to
  // 243.
  device.Feed(BarcodeReport("XYZ\0\0\0\0\0"));
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].userData, 243u);
  EXPECT_EQ(seen[0].text.substr(240), "XYZ");

  // 254 characters are the most that fit with the terminator.
  for (int i = 0; i < 31; ++i) device.Feed(BarcodeReport("01234567"));
  // 31 reports of 8 make 248, plus 6 is exactly 254, the longest code still handed over.
  device.Feed(BarcodeReport("ABCDEF\0\0"));
  seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].userData, 254u);
  EXPECT_EQ(seen[0].text.substr(248), "ABCDEF");
}

// A cut code could attach a recording to the wrong file: a code that does
// not fit, or that lost a piece, is never handed on, not even its tail.
TEST_F(Talvio2DeviceTest, ABarCodeIsHandedOnWholeOrNotAtAll) {
  Model(ids::QMX_M2100);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);

  for (int i = 0; i < 40; ++i) device.Feed(BarcodeReport("01234567"));  // 320 characters, no end yet
  // This ends the code that had grown past the limit. Its four characters would fit by themselves,
  // but they are the tail of a discarded code and must not pass for a code of their own.
  device.Feed(BarcodeReport("KLMN\0\0\0\0"));
  EXPECT_EQ(TakeSeen(), std::vector<Seen>{});
  EXPECT_NE(LoggedSinceStart().find("bar code discarded: longer than 254 characters"), std::string::npos);
  device.Feed(BarcodeReport("K2-00417"));
  device.Feed(BarcodeReport("\0\0\0\0\0\0\0\0"));
  EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{HID_EVENT_BARCODE, 0, 8, "K2-00417"}})) << "the next code is whole";

  device.Feed(BarcodeReport("AB-00001"));
  // The lost report held both a piece and the end of the code. The device cannot know that, so it
  // takes EF as the rest of the same code and discards up to the zero after it; GH is then the
  // first new code.
  device.Feed(BarcodeReport("CD\0\0\0\0\0\0"), 9);  // cut short: its bytes are gone
  device.Feed(BarcodeReport("EF\0\0\0\0\0\0"));
  EXPECT_EQ(TakeSeen(), std::vector<Seen>{});
  EXPECT_NE(LoggedSinceStart().find("bar code discarded: a report of it is missing"), std::string::npos);
  device.Feed(BarcodeReport("GH\0\0\0\0\0\0"));
  EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{HID_EVENT_BARCODE, 0, 2, "GH"}}));
}

TEST_F(Talvio2DeviceTest, AReportTooShortForItsBytesIsIgnored) {
  Model(ids::QMX_M2100);
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  device.Connect(&Record);
  device.Feed(Buttons({2}), 9);
  device.Feed(BarcodeReport("AB\0\0\0\0\0\0"), 9);
  EXPECT_EQ(TakeSeen(), std::vector<Seen>{});
  EXPECT_NE(LoggedSinceStart().find("short input report ignored"), std::string::npos);
  // The same report at full length must still count as a new press. Had the short one been taken
  // as button 2 down, nothing would be sent here.
  device.Feed(Buttons({2}));
  EXPECT_EQ(Sent(), Messages{2});
}

TEST_F(Talvio2DeviceTest, SequenceEnabledIsLoadedFromTheRegistry) {
  Model(ids::QMX_M2100);
  {
    platform::HKEY key = nullptr;
    // The key has to exist before LoadConfiguration, under the device type that the open finds for
    // this model number.
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Control Panel\\Korvane Speech\\M2100\\default", 0,
                                       nullptr, platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr),
              0);
    platform::RegSetDword(key, "SequenceEnabled", 0);
    platform::RegCloseKey(key);
  }
  Probe<UsbTalvio2HidDevice> device;
  Plug(device);
  EXPECT_EQ(device.LoadConfiguration(), 1);
  device.Connect(&Record);
  // Opening an M2100 leaves sequences on, so a bare 6 shows that the stored 0 was loaded.
  Run(device, {{Buttons({1}), {6}}});
}

// Against the simulated microphone's firmware, which answers from its own
// state: identified at open, and mode 220 sends it into firmware-upgrade mode
// on the same port.
TEST_F(Talvio2DeviceTest, ASimulatedMicrophoneIsIdentifiedAndRestartsInFirmwareUpgradeMode) {
  using namespace std::chrono_literals;
  devices::sim::Talvio2Firmware::State state;
  state.qmxNumber = ids::QMX_M2200;
  state.serial = "K2-00417";
  auto mic = std::make_shared<devices::sim::SimTalvio2Device>(
      "mic", devices::HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113}, u"K2-00417", state,
      devices::sim::MakeImage(0x0113));
  mic->SetPort("usb-1");
  m_bus->Attach(mic);
  // Lets the bus finish the arrival before anything is looked up or opened.
  m_bus->WaitUntilIdle();
  const auto present = [&](const platform::GUID& interfaceClass) {
    std::uint32_t error = 0;
    std::vector<std::string> instances;
    for (const auto& info : m_bus->PresentInterfaces(interfaceClass, error)) instances.push_back(info.instanceId);
    return instances;
  };
  const auto parent = [&](const std::string& instance) {
    std::string of;
    EXPECT_EQ(m_bus->ParentInstance(instance, of), 0u) << instance;
    return of;
  };
  // Remembered before the restart, to be compared with the parent of the interface that appears
  // afterwards.
  const std::string port = parent(kPath);

  UsbTalvio2HidDevice device;
  ASSERT_EQ(device.OpenHidDevice(kPath, 0, false), 1);
  EXPECT_STREQ(device.GetDeviceType(), "M2200");
  EXPECT_EQ(device.GetVendorProductId(), std::uint32_t{ids::QMX_M2200} << 16 | ids::VID_KORVANE);
  std::string serial;
  EXPECT_EQ(device.GetSerialNumber(&serial), 0);
  EXPECT_EQ(serial, "K2-00417");
  EXPECT_EQ(device.SetParameterFlag(4, 1), 0);
  // The flag is checked in the firmware's own state: setting it for parameter 4 turns on the top
  // bit of that parameter's byte.
  EXPECT_EQ(mic->Firmware().Snapshot().parameters[4], 0x80);
  HidDeviceInfo info = {};
  device.GetDeviceInfo(&info);
  EXPECT_EQ(info.wVersionNumber, 0x0113);

  EXPECT_EQ(device.SetCommandMode(0, 220), 0);
  // The restart has two stages: after 20 ms the HID interface is gone and writes fail, and the
  // upgrade interface is looked for only after a further 500 ms.
  Advance(20ms);
  m_bus->WaitUntilIdle();
  EXPECT_EQ(present(platform::GUID_DEVINTERFACE_HID), std::vector<std::string>{});
  EXPECT_EQ(device.SetCommandMode(0, 220), ERR_WRITE_REPORT) << "gone from HID mode";
  Advance(500ms);
  m_bus->WaitUntilIdle();
  const std::vector<std::string> dfu = present(platform::GUID_DEVINTERFACE_DFU);
  ASSERT_EQ(dfu.size(), 1u);
  // The same parent means that the microphone came back on the port it left, under a different
  // interface class.
  EXPECT_EQ(parent(dfu[0]), port);
  EXPECT_EQ(mic->Upgrades(), 1u);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
