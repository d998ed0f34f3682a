/*
 * Runs Trx3HidDevice against simulated recorders and checks return codes, the frames a recorder
 * received and the events the application callback was given. A test normally attaches and opens a
 * recorder, starts the device, injects input reports and then compares the collected events. Those
 * events come in from the device's own threads, so they are read through a bounded wait for an
 * expected count. The drive tests add storage volumes and a window whose posted messages the test
 * thread reads itself. Collected events and the drive search pause are static and outlive a test,
 * so the fixture resets both around each one.
 */
#include "mvkusblb/models/trx/Trx3HidDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/device_ids.h"
#include "platform/devices/modules.h"
#include "platform/devices/device_instances.h"
#include "platform/devices/sim/sim_storage_device.h"
#include "platform/devices/sim/sim_trx3_device.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"
#include "tests/mvkusblb/event_wait.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::sim::SimStorageDevice;
using devices::sim::SimTrx3Recorder;
using Report = std::vector<std::uint8_t>;

// What the application was told, with the text of bar-code and drive events
// copied while the callback ran (their addresses are valid only then).
struct Told {
  std::uint32_t type;
  // Stays 0 for bar-code and drive events, where the callback's value is an address that must not
  // be kept.
  std::uintptr_t data;
  std::string text;
  // For a bar code this is the length of its text, 13 for a 13-digit code.
  std::uintptr_t userData;
};

// A single process-wide object, because the callback is a plain function and gets no pointer to
// the test that is running. Callback threads write while the test thread reads, hence the mutex
// around the list.
class Application {
 public:
  static Application& Instance() {
    static Application application;
    return application;
  }
  static void Callback(std::uint32_t, std::uint32_t, std::uint32_t type, std::uintptr_t data, std::uintptr_t user) {
    const bool text = type == HID_EVENT_BARCODE || type == HID_EVENT_DRIVE;
    // The cast to text is made only for the two text events. A button event carries a small number
    // such as 40, and building a string from that as an address would crash.
    Instance().Add({type, text ? 0 : data, text ? reinterpret_cast<const char*>(data) : "", user});
  }
  // Needed between tests and between rounds of a loop, since the counts passed to the waits
  // include everything told since the last call.
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_told.clear();
  }
  // Waits (bounded) for `count` events.
  std::vector<Told> WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked before sleeping, so a count of 0 returns at once with whatever is
    // there. On a timeout the list is returned short instead of failing, which is why callers
    // compare its size or content.
    m_changed.wait_for(lock, kEventWait, [&] { return m_told.size() >= count; });
    return m_told;
  }
  // The button messages among what was told.
  std::vector<std::uintptr_t> Messages(std::size_t count) {
    // `count` covers events of every type, not button messages alone: one connection event among
    // three events leaves two messages in the result.
    std::vector<std::uintptr_t> messages;
    for (const Told& told : WaitFor(count))
      if (told.type == HID_EVENT_BUTTON) messages.push_back(told.data);
    return messages;
  }

  // Handed to StartUp for each device that a test starts itself, so two devices in one test share
  // the same critical section, as recorders of one application do.
  platform::CriticalSection shared;

 private:
  void Add(Told told) {
    std::lock_guard lock(m_mutex);
    m_told.push_back(std::move(told));
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Told> m_told;
};

// Byte 1 tells the kind of report, 0x80 for buttons. In `low`, 0x01 is index 1, 0x04 index 3 and
// 0x40 index 7. The `high` byte does not simply count on from index 9: the tests below take 0x10
// as index 15 and 0x20 as index 16.
Report ButtonReport(std::uint8_t low, std::uint8_t high) {
  Report report(65, 0);
  report[1] = 0x80;
  report[2] = low;
  report[3] = high;
  return report;
}

class Trx3DeviceTest : public MvkUsbLbTest {
 protected:
  void SetUp() override {
    MvkUsbLbTest::SetUp();
    Application::Instance().Clear();
    // The pause is a static setting for all devices; zero lets the tests with many registrations
    // run through without waiting.
    Trx3HidDevice::SetDriveSearchPause(0);
  }
  void TearDown() override {
    // The device is closed first, so that none of its threads is still at work when the window and
    // then the base fixture's bus go away. The pause is put back because it would otherwise carry
    // over into other tests of the process.
    m_device.CloseHidDevice();
    if (m_window != nullptr) platform::DestroyWindow(m_window);
    Trx3HidDevice::SetDriveSearchPause(Trx3HidDevice::kDriveSearchPauseMs);
    MvkUsbLbTest::TearDown();
  }
  // Puts a recorder on the bus without opening it. The port text is what ties a recorder to its
  // volume: a disk counts as its drive only when both were given the same one.
  std::shared_ptr<SimTrx3Recorder> Attach(const std::string& name, std::uint16_t qmx, const std::string& port) {
    SimTrx3Recorder::Identity identity;
    identity.qmxNumber = qmx;
    identity.productString = "TRX";
    identity.serialNumber = 4711;
    identity.versionMajor = 12;
    identity.versionMinor = 99;
    identity.versionValue = 6;
    auto recorder = std::make_shared<SimTrx3Recorder>(
        name, devices::HidAttributes{ids::VID_KORVANE, ids::PID_TRX3_A, 0x0100}, u"R", identity);
    // Set before the attach, so that whoever reacts to the arrival already finds the port.
    recorder->SetPort(port);
    m_bus->Attach(recorder);
    return recorder;
  }
  // Derives everything from the name: "rec" gives port "usb-rec" and path "sim:rec:hid:0". A
  // second recorder in one test therefore needs a name of its own. Without a `device` the
  // fixture's own one is opened.
  std::shared_ptr<SimTrx3Recorder> Plug(std::uint16_t qmx = ids::QMX_TRX3900, Trx3HidDevice* device = nullptr,
                                        const std::string& name = "rec") {
    auto recorder = Attach(name, qmx, "usb-" + name);
    const std::string path = "sim:" + name + ":hid:0";
    EXPECT_EQ((device ? *device : m_device).OpenHidDevice(path.c_str(), platform::detail::DevInstOf(path), false), 1);
    return recorder;
  }
  // A mass-storage volume of a recorder, mounted at `mountPoint` (empty: not mounted).
  void AttachVolume(const std::string& port, const std::string& mountPoint, const std::string& name = "disk") {
    // Vendor and product are the same for each volume made here, so only the port tells one
    // recorder's disk from another's.
    auto disk = std::make_shared<SimStorageDevice>(
        name, ids::VID_KORVANE, ids::PID_TRX3_A, SimStorageDevice::Identity{"Korvane", "TRX3900", "1.00"}, mountPoint);
    disk->SetPort(port);
    m_bus->Attach(disk);
    // Without this wait a following open or registration could run before the bus has dealt with
    // the new disk.
    m_bus->WaitUntilIdle();
  }
  // A failed ASSERT leaves only this helper; the calling test goes on. StartUp has to come before
  // Activate.
  void StartActive(Trx3HidDevice& device) {
    ASSERT_EQ(device.StartUp(&Application::Callback, &Application::Instance().shared), 1);
    ASSERT_EQ(device.Activate(nullptr), 1);
  }
  // The window belongs to the calling thread, so messages posted to it land in the queue that
  // Posted() reads. The result of RegisterClass is not looked at, as an earlier test may have
  // registered the class already; the window handle decides.
  platform::HWND NotificationWindow() {
    platform::WNDCLASS windowClass = {};
    windowClass.lpfnWndProc = platform::DefWindowProc;
    windowClass.lpszClassName = "Trx3DeviceTestWindow";
    platform::RegisterClass(&windowClass);
    m_window = platform::CreateWindow("Trx3DeviceTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(m_window, nullptr);
    return m_window;
  }
  // The messages posted to this thread so far.
  std::vector<std::uint32_t> Posted() {
    // Needs a window made by NotificationWindow(). GetMessage blocks on an empty queue, so the
    // marker guarantees an end, and as posted messages keep their order all earlier ones come out
    // first. Reading removes them: a second call returns only what was posted since.
    platform::PostMessage(m_window, platform::WM_USER, 0, 0);  // ends the loop below
    std::vector<std::uint32_t> posted;
    platform::MSG message;
    while (platform::GetMessage(&message, nullptr, 0, 0) > 0 && message.message != platform::WM_USER)
      posted.push_back(message.message);
    return posted;
  }
  // The frames the recorder received after the identity block.
  std::vector<Report> Sent(const SimTrx3Recorder& recorder) {
    auto reports = recorder.OutputReports();
    // Requires a recorder that has been opened, since erasing the first element of an empty list
    // is undefined.
    reports.erase(reports.begin());
    for (Report& report : reports) report.resize(8);  // enough to tell them apart
    return reports;
  }

  Trx3HidDevice m_device;
  platform::HWND m_window = nullptr;
};

TEST_F(Trx3DeviceTest, ModelsByQmxNumber) {
  // The last row is an unknown number: it gets the TRX3800 name but sends 2, not the 24 of a real
  // TRX3800. Name and button form are thus chosen separately.
  const struct {
    std::uint16_t qmx;
    const char* key;
    std::uintptr_t firstButton;  // index 1 in direct mode: 24 in the US form
  } kModels[] = {
      {ids::QMX_TRX3500, "TRX3500", 24}, {ids::QMX_TRX3800, "TRX3800", 24}, {ids::QMX_TRX3900, "TRX3900", 2},
      {ids::QMX_TRX4000, "TRX4000", 24}, {ids::QMX_TRX4100, "TRX4100", 2},  {0x1234, "TRX3800", 2},
  };
  for (const auto& model : kModels) {
    Application::Instance().Clear();
    Trx3HidDevice device;
    // Recorders of earlier rounds stay on the bus, so each needs its own name and path.
    const std::string name = "rec" + std::to_string(model.qmx);
    auto recorder = Plug(model.qmx, &device, name);
    EXPECT_STREQ(device.GetDeviceType(), model.key);
    // The number sits in the upper 16 bits and the vendor in the lower: 0x1234 gives 0x1234
    // followed by the vendor's four hex digits.
    EXPECT_EQ(device.GetVendorProductId(), std::uint32_t{model.qmx} << 16 | ids::VID_KORVANE);
    EXPECT_EQ(device.GetCategory(), HID_CATEGORY_TRX);
    device.SetDirectMode(1);
    StartActive(device);
    recorder->SendInput(ButtonReport(0x01, 0));
    EXPECT_EQ(Application::Instance().Messages(1), std::vector<std::uintptr_t>{model.firstButton}) << model.key;
    // TearDown closes only m_device, so a local device has to be closed here, before its
    // destructor runs under a live thread.
    device.CloseHidDevice();
  }
}

TEST_F(Trx3DeviceTest, TheRecordCarriesTheIdentityWithTheVersionCutToItsField) {
  Plug();
  HidDeviceInfo info;
  // Filling the record with a non-zero byte shows that the call itself writes the terminators and
  // the empty drive path; a zeroed record would hide an omission.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(m_device.GetDeviceInfo(&info), 0);
  EXPECT_STREQ(info.szVersionText, "12.09");  // "12.099" has 6 characters; the field holds 5
  EXPECT_EQ(info.wVersionExtra, 6);
  EXPECT_STREQ(info.szDeviceType, "TRX3900");
  std::string serial;
  EXPECT_EQ(m_device.GetSerialNumber(&serial), 0);
  EXPECT_EQ(serial, "4711");
  std::uint16_t qmx = 0;
  m_device.GetQMXNumber(&qmx);
  EXPECT_EQ(qmx, ids::QMX_TRX3900);
  EXPECT_STREQ(info.szDrivePath, "");  // no volume
}

TEST_F(Trx3DeviceTest, ButtonsByteTwoAndThreeUpToIndexFifteen) {
  auto recorder = Plug();
  StartActive(m_device);
  recorder->SendInput(ButtonReport(0, 0x10));  // index 15
  recorder->SendInput(ButtonReport(0, 0));
  // Placed between two real buttons on purpose: a message wrongly sent for it would appear between
  // 41 and 52 and break the comparison.
  recorder->SendInput(ButtonReport(0, 0x20));  // index 16: beyond the last button
  recorder->SendInput(ButtonReport(0x40, 0));  // index 7
  recorder->SendInput(ButtonReport(0, 0));
  EXPECT_EQ(Application::Instance().Messages(4), (std::vector<std::uintptr_t>{40, 41, 52, 53}));
}

TEST_F(Trx3DeviceTest, TheMessageSixButtonSendsASequence) {
  auto recorder = Plug(ids::QMX_TRX3900);
  StartActive(m_device);
  recorder->SendInput(ButtonReport(0x04, 0));  // index 3: message 6
  EXPECT_EQ(Application::Instance().Messages(3), (std::vector<std::uintptr_t>{3, 6, 2}));
  // Mode 203 switches the sequence off. It may be set only after the three messages above have
  // come, or the first press could be handled with the sequence already off.
  EXPECT_EQ(m_device.SetCommandMode(0, 203), 0);
  recorder->SendInput(ButtonReport(0, 0));
  recorder->SendInput(ButtonReport(0x04, 0));
  // The list was not cleared, so 5 counts the first three messages plus the release (7) and the
  // second press, now a plain 6.
  EXPECT_EQ(Application::Instance().Messages(5), (std::vector<std::uintptr_t>{3, 6, 2, 7, 6}));
}

TEST_F(Trx3DeviceTest, ABarCodeComesInOneReport) {
  auto recorder = Plug();
  StartActive(m_device);
  Report barcode(65, 0);
  barcode[1] = 0x8C;
  // The text starts at byte 2 and ends at the first zero byte, hence the length 13 below.
  std::memcpy(&barcode[2], "4006381333931", 13);
  recorder->SendInput(barcode);
  std::memset(&barcode[2], 'B', 40);  // all 40 bytes, no terminator in the report
  recorder->SendInput(barcode);
  const auto told = Application::Instance().WaitFor(2);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].type, HID_EVENT_BARCODE);
  EXPECT_EQ(told[0].text, "4006381333931");
  EXPECT_EQ(told[0].userData, 13u);
  EXPECT_EQ(told[1].text, std::string(40, 'B'));
  EXPECT_EQ(told[1].userData, 40u);
}

// 2-byte reports: a button or bar-code report too short to hold its bytes.
TEST_F(Trx3DeviceTest, ShortReportsAreIgnored) {
  auto hid = AttachHid("short", kButtonDescriptor);
  hid->AddRule({{0, 0x82}, {{0, 0x82}}});
  ASSERT_EQ(m_device.OpenHidDevice("sim:short:hid:0", 0, false), 1);
  StartActive(m_device);
  hid->SendInput(Report{0, 0x80});
  hid->SendInput(Report{0, 0x8C});
  // Ignored reports cause no event to wait for, so the log is polled instead. WaitFor(0) further
  // down does not wait, which makes this loop the only thing that gives the input thread time.
  for (int i = 0; i < 900 && LoggedSinceStart().find("short input report ignored") == std::string::npos; ++i)
    platform::Sleep(1);
  EXPECT_NE(LoggedSinceStart().find("short input report ignored"), std::string::npos);
  EXPECT_TRUE(Application::Instance().WaitFor(0).empty());
}

TEST_F(Trx3DeviceTest, CommandModesAndTheClock) {
  auto recorder = Plug();
  EXPECT_EQ(m_device.SetCommandMode(0, 221), 0);
  EXPECT_EQ(m_device.SetCommandMode(0, 220), 0);
  // Both modes are accepted, yet only one command went out.
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x0A});

  // Opens a clock setting: the next six calls carry values, whatever mode their number would
  // otherwise mean. After the sixth, 213 is a command again. The clock does not show up in
  // Commands().
  EXPECT_EQ(m_device.SetCommandMode(0, 214), 0);
  for (std::uint32_t value : {24u, 12u, 31u, 23u, 202u, 0u}) EXPECT_EQ(m_device.SetCommandMode(0, value), 0);
  EXPECT_EQ(recorder->Clock(), (std::array<std::uint8_t, 6>{24, 12, 31, 23, 202, 0}));  // 202 as a value
  EXPECT_EQ(m_device.SetCommandMode(0, 213), 0);
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x0A, 0x04}));
}

TEST_F(Trx3DeviceTest, Leds) {
  auto recorder = Plug();
  // There are two LEDs, 0 and 1. Number 2 is accepted with 0 but sends nothing.
  EXPECT_EQ(m_device.SetLED(2, 0, 1), 0);
  EXPECT_TRUE(Sent(*recorder).empty());
  EXPECT_EQ(m_device.SetLED(1, 7, 0), 0);
  // LED 0 has bits 0 and 1, LED 1 bits 2 and 3, and the pair 11 is what value 0 gives. The
  // out-of-range value 7 ends up as the same pair, so LED 1 yields 0x0C.
  EXPECT_EQ(recorder->LedState(), 0x0C);
  EXPECT_EQ(m_device.SetLedMode(105), 0);  // LED 0, value 0
  EXPECT_EQ(recorder->LedState(), 0x0F);
  EXPECT_EQ(m_device.DisplayState(11), 0);  // all off, then both LEDs at 1
  // All off is 0xFF; LED 0 at 01 makes it 0xFD and LED 1 at 01 makes it 0xF5.
  EXPECT_EQ(recorder->LedState(), 0xF5);
  recorder->FailWrites(31);
  EXPECT_EQ(m_device.SetLedMode(101), 0);
  // Only this call is expected to return the write error, so a 0 from mode 101 is no proof that a
  // write got through.
  EXPECT_EQ(m_device.SetLedMode(102), ERR_WRITE_REPORT);
}

TEST_F(Trx3DeviceTest, TheOptionValueIsByteFiftyTwoOfTheSettingsBlock) {
  auto recorder = Plug();
  std::uint32_t option = 7;
  EXPECT_EQ(m_device.GetOptionValue(&option), 0);
  // The caller must initialise the variable, because success does not mean that it was filled.
  EXPECT_EQ(option, 7u);  // byte 52 is 0: left as it was

  SimTrx3Recorder::Frame block = {};
  block[3] = 0x33;
  recorder->SetSettingsBlock(0x81, block);
  // Block 0x81 is read, byte 52 changed and the whole block written back. The option 0x20 is
  // stored as 1 and turned into 0x20 again on reading.
  EXPECT_EQ(m_device.SetOptionValue(0x20), 0);
  EXPECT_EQ(recorder->SettingsBlock(0x81)[52], 1);
  EXPECT_EQ(recorder->SettingsBlock(0x81)[3], 0x33);  // the rest written back as read
  EXPECT_EQ(m_device.GetOptionValue(&option), 0);
  EXPECT_EQ(option, 0x20u);

  // Aims the failure at the very next read: the number of input reports so far, plus one.
  recorder->FailReadAt(recorder->Report()["inputReports"].get<std::uint32_t>() + 1, 31);
  EXPECT_EQ(m_device.SetOptionValue(0), ERR_READ_REPORT);
  EXPECT_EQ(recorder->SettingsBlock(0x81)[52], 1);  // nothing written without the block
}

TEST_F(Trx3DeviceTest, TransferSettingsMapsIdsToBlockCommands) {
  auto recorder = Plug();
  std::array<std::uint8_t, 64> block = {};
  block[9] = 9;
  EXPECT_EQ(m_device.TransferSettings(2103, block.data()), 0);  // 0x11: written
  // Cleared so that the 9 found afterwards can only have come from the recorder. The read command
  // 0x91 is 0x11 with bit 7 set.
  block = {};
  EXPECT_EQ(m_device.TransferSettings(2102, block.data()), 0);  // 0x91: read back
  EXPECT_EQ(block[0], 0x91);
  EXPECT_EQ(block[9], 9);
  block = {0x81};
  EXPECT_EQ(m_device.TransferSettings(9990, block.data()), 0);  // its own byte 0
  EXPECT_EQ(block[0], 0x81);
  EXPECT_EQ(m_device.TransferSettings(2106, block.data()), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_device.TransferSettings(2100, nullptr), ERR_INVALID_PARAMETER);
}

TEST_F(Trx3DeviceTest, ExtendedCommandModes) {
  auto recorder = Plug();
  // Room for 16 characters and a terminator. The literal zero-fills the rest, so the terminator
  // survives the later memcpy of exactly 16 bytes.
  std::uint8_t first[17] = "ABCD";
  std::uint8_t second[17] = "WXYZ";
  EXPECT_EQ(m_device.SetCommandModeEx(1101, first, nullptr), 0);
  std::memcpy(first, "0123456789abcdef", 16);
  EXPECT_EQ(m_device.SetCommandModeEx(1105, first, second), 0);
  EXPECT_EQ(m_device.SetCommandModeEx(1103, second, first), 0);

  std::uint8_t out[17] = {};
  // Preset to 9 so that the 0 expected below proves the byte was written.
  std::uint8_t flag[5] = {9, 9};
  EXPECT_EQ(m_device.SetCommandModeEx(1100, out, flag), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "ABCD");
  EXPECT_EQ(flag[0], 0);
  EXPECT_EQ(m_device.SetCommandModeEx(1102, out, nullptr), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "WXYZ");
  std::uint8_t third[5] = {};
  EXPECT_EQ(m_device.SetCommandModeEx(1104, out, third), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "0123456789abcdef");
  // The second buffer returns the text stored with 1101, not the "WXYZ" that was passed as second
  // argument to 1105.
  EXPECT_STREQ(reinterpret_cast<char*>(third), "ABCD");

  recorder->SetFlag(true);
  EXPECT_EQ(m_device.SetCommandModeEx(1108, out, nullptr), 0);
  EXPECT_EQ(out[0], 1);
  recorder->SetAcceptTexts(false);
  // A text the recorder refuses gives the same code as the call with 1109 below, so the result
  // alone does not tell the cause.
  EXPECT_EQ(m_device.SetCommandModeEx(1101, first, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_device.SetCommandModeEx(1109, first, second), ERR_INVALID_PARAMETER);
}

TEST_F(Trx3DeviceTest, AssignButtonToMessageChangesNothing) {
  Plug();
  // Numbers 1 to 16 are accepted, 0 and 17 are not. A result of 0 only means that the number was
  // in range, as the message read back is still 40.
  EXPECT_EQ(m_device.AssignButtonToMessage(16, 99, 0), 0);
  EXPECT_EQ(m_device.AssignButtonToMessage(17, 99, 0), ERR_INVALID_PARAMETER);
  EXPECT_EQ(m_device.AssignButtonToMessage(0, 99, 0), ERR_INVALID_PARAMETER);
  std::uint32_t message = 0, second = 0;
  EXPECT_EQ(m_device.GetButtonMessage(15, &message, &second), 0);
  EXPECT_EQ(message, 40u);
}

TEST_F(Trx3DeviceTest, TheDriveIsFoundAtOpenWithoutAnEvent) {
  AttachVolume("usb-rec", "/media/rec");
  AttachVolume("usb-other", "/media/other", "otherdisk");  // a recorder's volume of another USB device
  // Opened after the volumes were attached, which is what lets the open itself find the drive. The
  // path is reported with a slash added to the mount point.
  Plug();
  HidDeviceInfo info{};
  m_device.GetDeviceInfo(&info);
  EXPECT_STREQ(info.szDrivePath, "/media/rec/");
  ASSERT_EQ(m_device.StartUp(&Application::Callback, &Application::Instance().shared), 1);
  EXPECT_EQ(m_device.RegisterHidDevice(NotificationWindow()), 1);
  EXPECT_TRUE(Application::Instance().WaitFor(0).empty());
}

TEST_F(Trx3DeviceTest, ALateDriveIsReportedAsEventFiveAtALaterRegistration) {
  AttachVolume("usb-other", "/media/other", "otherdisk");
  AttachVolume("usb-rec", "");  // not mounted yet
  Plug();
  ASSERT_EQ(m_device.StartUp(&Application::Callback, &Application::Instance().shared), 1);
  platform::HWND window = NotificationWindow();
  EXPECT_EQ(m_device.RegisterHidDevice(window), 1);
  // While the drive is missing, each registration posts itself again to the window. Nothing
  // dispatches that message here, so the test plays the notification thread and calls
  // RegisterHidDevice a second time itself.
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{platform::WM_USER + 100});  // registration re-posted
  AttachVolume("usb-rec", "/media/rec", "mounted");
  EXPECT_EQ(m_device.RegisterHidDevice(window), 1);
  const auto told = Application::Instance().WaitFor(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].type, HID_EVENT_DRIVE);
  EXPECT_EQ(told[0].text, "/media/rec/");
  EXPECT_NE(LoggedSinceStart().find("Drive found after (ms)"), std::string::npos);
  // Expected although the fixture set the pause to 0, so the figure does not come from the pause
  // in force.
  EXPECT_NE(LoggedSinceStart().find("1000"), std::string::npos);
  EXPECT_TRUE(Posted().empty());
}

TEST_F(Trx3DeviceTest, ADriveNeverFoundIsLoggedAsSuchAfterTheLastAttempt) {
  Plug();
  ASSERT_EQ(m_device.StartUp(&Application::Callback, &Application::Instance().shared), 1);
  platform::HWND window = NotificationWindow();
  for (std::uint32_t attempt = 1; attempt <= Trx3HidDevice::kMaxDriveAttempts; ++attempt)
    EXPECT_EQ(m_device.RegisterHidDevice(window), 1);
  // Each attempt but the last posts another one, which makes one message fewer than attempts.
  EXPECT_EQ(Posted().size(), Trx3HidDevice::kMaxDriveAttempts - 1);
  EXPECT_NE(LoggedSinceStart().find("Drive not found after (ms)"), std::string::npos);
  // The text searched for is not contained in "Drive not found after", so the two checks cannot
  // match the same line.
  EXPECT_EQ(LoggedSinceStart().find("Drive found after (ms)"), std::string::npos);
  EXPECT_TRUE(Application::Instance().WaitFor(0).empty());
}

TEST_F(Trx3DeviceTest, ARecorderWaitingForItsDriveKeepsNoOtherFromRegistering) {
  Plug();
  Trx3HidDevice other;
  Plug(ids::QMX_TRX3900, &other, "rec2");
  ASSERT_EQ(other.StartUp(&Application::Callback, &Application::Instance().shared), 1);
  platform::HWND window = NotificationWindow();
  EXPECT_EQ(m_device.RegisterHidDevice(window), 1);  // no drive: waits for a later attempt
  // Only `other` was started with a callback, so the single event expected below must be its own;
  // the arrival code is what it reports there.
  other.SetConnectionCode(HID_CONNECTION_ARRIVED);
  EXPECT_EQ(other.RegisterHidDevice(window), 1);
  const auto told = Application::Instance().WaitFor(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].type, HID_EVENT_CONNECTION);  // its own registration ran
  other.CloseHidDevice();
}

// The whole road: the notification thread registers the arriving recorder,
// and once its volume is mounted a later registration reports the drive.
TEST_F(Trx3DeviceTest, TheManagerReportsTheDriveOfAnArrivingRecorder) {
  // With the fixture's 0 the attempts could be used up before the volume below is mounted.
  Trx3HidDevice::SetDriveSearchPause(5);  // 100 registrations take about 2 s
  CHidManager manager;
  ASSERT_EQ(manager.Open(0, &Application::Callback, platform::GetModuleHandle(nullptr)), HID_SUCCESS);
  // Only attached, not opened: the manager must notice the arrival and open the recorder itself.
  Attach("rec", ids::QMX_TRX4100, "usb-rec");
  // The notification thread's arrival and first registration take longer
  // on a busy machine; the wait ends as soon as the event is there.
  auto told = Application::Instance().WaitFor(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].type, HID_EVENT_CONNECTION);
  // Mounted only after the connection event, so the drive cannot have been found at the open and
  // has to come as an event.
  AttachVolume("usb-rec", "/media/rec");
  told = Application::Instance().WaitFor(2);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].type, HID_EVENT_DRIVE);
  EXPECT_EQ(told[1].text, "/media/rec/");
  HidDeviceInfo info{};
  ASSERT_EQ(manager.GetDeviceInfo(0, &info), HID_SUCCESS);
  EXPECT_STREQ(info.szDeviceType, "TRX4100");
  EXPECT_STREQ(info.szDrivePath, "/media/rec/");
  EXPECT_EQ(info.dwDeviceCategory, HID_CATEGORY_TRX);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
