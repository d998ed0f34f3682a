// The device status page against a HID manager whose answers the test sets
// and DFU devices on the simulated bus: the version text, the counts and
// their texts, the evaluation of one microphone, Next and its redirects, the
// automatic switch, administrator rights and every failure message.
#include <gtest/gtest.h>

#include "tests/wizard/pages/PagesFixture.h"
#include "wizard/pages/DeviceVersion.h"
#include "wizard/resources/resource.h"

namespace hestora::tests {
namespace {

using wizard::theApp;
using Calls = std::vector<std::string>;

// Drives the device status page with a fake HID manager, whose device list and result codes the
// tests set, and with firmware-upgrade devices on the simulated bus. The page counts both kinds
// together once a second and evaluates a single device: a microphone's version is compared with
// the firmware catalogue, which decides the status text and the suggested image. Next, or in
// automatic mode a later tick, then sends the switch command where it applies. The fake records
// its calls in manager.calls, so tests can tell a mere count from an evaluation or a switch.
// Devices and results must be set before the page opens if the first count is to see them.
constexpr const char* kNoDevices =
    "No devices found. Please connect a device to countinue.\r\rIf you have a device connected, then probably that "
    "is already in firmware upgrade mode, but the driver is not installed for that. In that case please go to the "
    "next page!";
constexpr const char* kNoNewFirmware =
    "No new firmware found. However, you may want to continue to set up a different firmware.";
constexpr const char* kSwitchFailed = "Could not change to firmware upgrade mode. HID manager error.";
// These four controls are shown or hidden together, as ExpectVersionControls checks.
constexpr int kVersionControls[] = {IDC_CURRENT_VERSION_LABEL, IDC_CURRENT_VERSION, IDC_SUGGESTED_VERSION_LABEL,
                                    IDC_SUGGESTED_VERSION};

TEST(DeviceVersion, TextMajorAndSwitchFlag) {
  // The text is the hexadecimal digits of the two bytes, with a leading zero dropped from the high
  // byte: 0x1005 gives 10.05, and its major version is ten, not sixteen. Digits that are not
  // decimal give no number, so ff.ff has major 0. The switch flag follows the part after the dot:
  // 99.13 and 1.20 have it, while 10.05 lacks it although it is a higher version than 1.13.
  const struct {
    std::uint16_t number;
    const char* text;
    int major;
    bool byCommand;
  } cases[] = {
      {0x0113, "1.13", 1, true},   {0x0112, "1.12", 1, false}, {0x1005, "10.05", 10, false},
      {0x0009, "0.09", 0, false},  {0x011a, "1.1a", 1, false}, {0x0120, "1.20", 1, true},
      {0xffff, "ff.ff", 0, false}, {0x0000, "0.00", 0, false}, {0x9913, "99.13", 99, true},
  };
  for (const auto& c : cases) {
    const std::string text = wizard::VersionText(c.number);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(wizard::MajorVersion(text), c.major) << text;
    EXPECT_EQ(wizard::SwitchesByCommand(text), c.byCommand) << text;
  }
}

class StatusPageTest : public PagesTest {
 protected:
  // Automatic mode has no welcome page before this one, so its index is 0 instead of 1. The ASSERT
  // leaves only this helper; the calling test goes on after a failure.
  void OpenStatusPage(bool autoMode = false) {
    OpenAt(autoMode ? 0 : 1, autoMode);
    ASSERT_EQ(Caption(), "Device status");
  }
  void AddMicrophone(std::uint16_t version) { manager.devices.push_back(FakeHidManager::Device(version)); }
  void ExpectVersionControls(bool visible) {
    for (int id : kVersionControls) EXPECT_EQ(Visible(id), visible) << id;
  }
};

TEST_F(StatusPageTest, CountTextsAndButtonsByWhatIsConnected) {
  // The text and the buttons depend on the sum of both kinds: one device of each kind gives 2 and
  // leaves only Back, just as three microphones do. With no device at all Next stays available,
  // since the driver may be what is missing.
  const struct {
    int dfu;
    int microphones;
    std::string text;
    ui::DWORD buttons;
    bool statusShown;
  } cases[] = {
      {0, 0, kNoDevices, ui::PSWIZB_BACK | ui::PSWIZB_NEXT, false},
      {0, 1, "One device found.", ui::PSWIZB_BACK | ui::PSWIZB_NEXT, true},
      {1, 0, "One device found in firmware upgrade mode.", ui::PSWIZB_BACK | ui::PSWIZB_NEXT, true},
      {1, 1, "2 devices found. Please connect only one device to continue.", ui::PSWIZB_BACK, false},
      {0, 3, "3 devices found. Please connect only one device to continue.", ui::PSWIZB_BACK, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<RecordingDfuDevice>> dfu;
    // The running number gives each attached device a name of its own across the rows.
    for (int i = 0; i < c.dfu; ++i) dfu.push_back(Attach({}, "dfu" + std::to_string(++round)));
    manager.devices.clear();
    for (int i = 0; i < c.microphones; ++i) AddMicrophone(0x0113);
    OpenStatusPage();
    EXPECT_EQ(Text(IDC_DEVICE_COUNT), c.text);
    EXPECT_EQ(Buttons(), c.buttons) << c.text;
    EXPECT_EQ(Visible(IDC_STATUS), c.statusShown) << c.text;
    // A single device in firmware-upgrade mode has a status but no version to show, so the version
    // controls need exactly one microphone and nothing else.
    ExpectVersionControls(c.dfu == 0 && c.microphones == 1);
    EXPECT_FALSE(Visible(IDC_NO_ADMIN));
    EXPECT_FALSE(Visible(IDC_REFRESH));
    if (c.dfu == 1 && c.microphones == 0) {
      EXPECT_EQ(Text(IDC_STATUS), "Firmware upgrade needed.");
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(view.Boxes().empty()) << view.Boxes().front().text;
    view.Close();
    for (const auto& device : dfu) bus->Remove(*device);
    bus->WaitUntilIdle();
  }
  // Pins the length of the long text, in which each \r counts as one character.
  EXPECT_EQ(std::string(kNoDevices).size(), 227u);
}

TEST_F(StatusPageTest, OneMicrophoneShowsItsVersionAndTheSuggestedOne) {
  WriteText(
      temp.File("FirmwareKX2/fwupgrade.ini"),
      "[TalvioII_1_14.bin]\nVersion=1.14\n[TalvioII_1_09.bin]\nVersion=1.09\n[TalvioII_2_03.bin]\nVersion=2.03\n");
  // Starting from an empty catalogue leaves just the three images written above.
  theApp.m_firmwareCatalogue = {};
  theApp.m_firmwareCatalogue.Load(temp.File("FirmwareKX2/fwupgrade.ini"));
  // An image of the same major version is suggested, the newest one: 1.12 gets 1.14 and 2.01 gets
  // 2.03, not the other way round. 0.09 gets 1.14 although no image has major 0, and 10.05 gets
  // none. The suggestion stays when it is not newer, so 1.15 still shows 1.14, but the status then
  // reports no new firmware.
  const struct {
    std::uint16_t version;
    const char* current;
    const char* suggested;
    const char* suggestedImage;
    bool newFirmware;
    bool byCommand;
  } cases[] = {
      {0x0113, "1.13", "1.14", "TalvioII_1_14.bin", true, true},
      {0x0112, "1.12", "1.14", "TalvioII_1_14.bin", true, false},
      {0x0114, "1.14", "1.14", "TalvioII_1_14.bin", false, true},
      {0x0115, "1.15", "1.14", "TalvioII_1_14.bin", false, true},
      {0x0009, "0.09", "1.14", "TalvioII_1_14.bin", true, false},
      {0x011a, "1.1a", "1.14", "TalvioII_1_14.bin", false, false},
      {0x0201, "2.01", "2.03", "TalvioII_2_03.bin", true, false},
      {0x1005, "10.05", "", "", false, false},
  };
  for (const auto& c : cases) {
    manager.devices = {FakeHidManager::Device(c.version)};
    // Preset to the opposite of the expected value, so the later check passes only if the page
    // itself writes the flag.
    theApp.m_bSwitchByCommand = !c.byCommand;
    OpenStatusPage();
    EXPECT_EQ(Text(IDC_CURRENT_VERSION), c.current);
    EXPECT_EQ(Text(IDC_SUGGESTED_VERSION), c.suggested) << c.current;
    EXPECT_EQ(Text(IDC_STATUS), c.newFirmware ? "New firmware found." : kNoNewFirmware) << c.current;
    EXPECT_EQ(theApp.m_suggestedFirmware.m_strName, c.suggestedImage) << c.current;
    EXPECT_EQ(theApp.m_bSwitchByCommand, c.byCommand) << c.current;
    EXPECT_EQ(Buttons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    view.Close();
  }
}

TEST_F(StatusPageTest, TheMicrophonesRecordIsReadEvenWhenAnotherDeviceJoinedTheListFirst) {
  // The list holds two records but the page counts one microphone. Reading the first record would
  // show 3.01 instead of 1.13.
  manager.devices = {FakeHidManager::Device(0x0301, 3), FakeHidManager::Device(0x0113)};
  OpenStatusPage();
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), "One device found.");
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.13");
}

TEST_F(StatusPageTest, EachTickEnumeratesAfreshButReEvaluatesOnlyWhenTheTotalChanges) {
  AddMicrophone(0x0113);
  OpenStatusPage();
  // Opening the page opens the manager, and the first count closes and reopens it before asking
  // for the number. GetDeviceInfo marks the evaluation; a count without one leaves the shown
  // version alone.
  EXPECT_EQ(manager.calls, (Calls{"Open 0", "Close 0", "Open 0", "GetNumHidDevices 2", "GetDeviceInfo 0"}));
  manager.calls.clear();
  // Another microphone in its place keeps the total: nothing is re-evaluated.
  manager.devices = {FakeHidManager::Device(0x0112)};
  view.Advance(1000);
  // The same count without GetDeviceInfo: the total is still one, so the page goes on showing 1.13
  // although the microphone is now 1.12.
  EXPECT_EQ(manager.calls, (Calls{"Close 0", "Open 0", "GetNumHidDevices 2"}));
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.13");
  // A second one changes the total; taking it away again re-evaluates.
  AddMicrophone(0x0112);
  view.Advance(1000);
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), "2 devices found. Please connect only one device to continue.");
  ExpectVersionControls(false);
  // The total goes from 2 back to 1, which triggers the evaluation that the swap alone did not,
  // and 1.12 appears at last.
  manager.devices.pop_back();
  view.Advance(1000);
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.12");
  ExpectVersionControls(true);

  // Leaving the page stops the poll and closes the manager.
  manager.calls.clear();
  ASSERT_TRUE(view.Back());
  EXPECT_EQ(manager.calls, (Calls{"Close 0"}));
  EXPECT_FALSE(manager.IsOpen());
  // Five poll periods pass without a further call, so the one Close remains the whole record.
  view.Advance(5000);
  EXPECT_EQ(manager.calls.size(), 1u);
}

// The total is one before and after, so a comparison of totals alone would miss the change. The
// kind of the device has to count as well.
TEST_F(StatusPageTest, AMicrophoneBackFromUpgradeModeBetweenTwoTicksIsEvaluated) {
  auto dfu = Attach({}, "dfu");
  OpenStatusPage();
  EXPECT_EQ(Text(IDC_STATUS), "Firmware upgrade needed.");
  // Both changes happen before the next tick, so the page sees no moment with zero or two devices
  // in between.
  bus->Remove(*dfu);
  bus->WaitUntilIdle();
  AddMicrophone(0x0114);
  view.Advance(1000);
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), "One device found.");
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.14");
  EXPECT_EQ(Text(IDC_STATUS), kNoNewFirmware);
  ExpectVersionControls(true);
}

TEST_F(StatusPageTest, NextLeadsByWhatIsConnected) {
  // Next sends the command whenever the microphone can be switched by it, even if it already has
  // the newest firmware, as the row for 0x0114 shows. 0x0112 cannot, so its user is led to the
  // connection page, and a failed command ends there too.
  const struct {
    const char* name;
    std::uint16_t microphone;  // 0: none
    bool dfu;
    std::int32_t commandResult;
    const char* reached;
    bool commandSent;
  } cases[] = {
      {"switchable microphone", 0x0113, false, 0, "Driver Installation Page", true},
      {"microphone switched by hand", 0x0112, false, 0, "Device Connection Page", false},
      {"microphone with the newest firmware", 0x0114, false, 0, "Driver Installation Page", true},
      {"command fails", 0x0113, false, mvkusblb::ERR_FAILED_ALL, "Device Connection Page", true},
      {"device in firmware-upgrade mode", 0, true, 0, "Firmware Download Page", false},
      {"nothing connected", 0, false, 0, "Device Connection Page", false},
  };
  int round = 0;
  for (const auto& c : cases) {
    // A fresh fake drops the devices, results and recorded calls of the row before, so the count
    // of commands below belongs to this row.
    manager = {};
    if (c.microphone) AddMicrophone(c.microphone);
    manager.commandResult = c.commandResult;
    std::shared_ptr<RecordingDfuDevice> dfu;
    if (c.dfu) dfu = Attach({}, "dfu" + std::to_string(++round));
    OpenStatusPage();
    // Drops what opening may have shown, so the boxes compared below come from Next.
    view.ClearBoxes();
    ASSERT_TRUE(view.Next()) << c.name;
    EXPECT_EQ(Caption(), c.reached) << c.name;
    // Exactly one command counts as sent; a repeated one would fail the rows that expect it.
    const bool sent = std::ranges::count(manager.calls, std::string("SetCommandMode 2 220")) == 1;
    EXPECT_EQ(sent, c.commandSent) << c.name;
    EXPECT_EQ(BoxTexts(), c.commandResult ? std::vector<std::string>{kSwitchFailed} : std::vector<std::string>{})
        << c.name;
    view.Close();
    if (dfu) bus->Remove(*dfu);
    bus->WaitUntilIdle();
  }
}

TEST_F(StatusPageTest, WithoutAdministratorRightsOnlyBackAndNoAutomaticSwitch) {
  // Set before the page opens, as the rights already decide the buttons it offers on opening.
  platform::SetUserAdministratorForTesting(false);
  AddMicrophone(0x0113);
  for (bool autoMode : {false, true}) {
    OpenStatusPage(autoMode);
    EXPECT_TRUE(Visible(IDC_NO_ADMIN));
    EXPECT_EQ(Text(IDC_NO_ADMIN),
              "No administrator rights present. Administrator rights are required to upgrade firmware.");
    // The evaluation runs as usual and finds newer firmware; missing rights hold back only the
    // switch and Next.
    EXPECT_EQ(Text(IDC_STATUS), "New firmware found.");
    EXPECT_EQ(Buttons(), ui::PSWIZB_BACK);
    view.Advance(5000);
    EXPECT_EQ(Caption(), "Device status");
    // The fake is not reset between the modes, so the second round also covers the calls of the
    // first.
    EXPECT_EQ(std::ranges::count(manager.calls, std::string("SetCommandMode 2 220")), 0);
    view.Close();
  }
}

TEST_F(StatusPageTest, AutomaticModeSwitchesOneTickAfterTheEvaluation) {
  AddMicrophone(0x0113);
  // The microphone leaves for firmware-upgrade mode.
  manager.onCommand = [this] {
    manager.devices.clear();
    Attach({}, "switched");
    bus->WaitUntilIdle();
  };
  OpenStatusPage(true);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(Text(IDC_STATUS), "New firmware found.");
  // The evaluation on opening sends nothing; the command comes with the tick at 1000 ms.
  EXPECT_TRUE(manager.calls.back() != "SetCommandMode 2 220");
  view.Advance(1000);
  EXPECT_EQ(manager.calls.back(), "Close 0");  // the page was left right after the command
  EXPECT_EQ(std::ranges::count(manager.calls, std::string("SetCommandMode 2 220")), 1);
  // The device is already on the bus, yet the page stays until its own first check, 500 ms later.
  EXPECT_EQ(Caption(), "Driver Installation Page");
  // The driver page then finds the device and goes on to the download page.
  view.Advance(500);
  EXPECT_EQ(Caption(), "Firmware Download Page");
}

TEST_F(StatusPageTest, AutomaticModeDoesNotSwitchWithoutNewerFirmwareOrForADeviceInUpgradeMode) {
  // One round has a device in firmware-upgrade mode, the other a microphone that already has the
  // suggested 1.14. Neither leaves the page in five ticks.
  for (bool dfu : {false, true}) {
    manager = {};
    std::shared_ptr<RecordingDfuDevice> device;
    if (dfu) {
      device = Attach({}, "dfu");
    } else {
      AddMicrophone(0x0114);
    }
    OpenStatusPage(true);
    view.Advance(5000);
    EXPECT_EQ(Caption(), "Device status");
    EXPECT_EQ(Buttons(), 0u);
    EXPECT_EQ(std::ranges::count(manager.calls, std::string("SetCommandMode 2 220")), 0);
    EXPECT_EQ(Text(IDC_STATUS), dfu ? "Firmware upgrade needed." : kNoNewFirmware);
    view.Close();
    if (device) bus->Remove(*device);
    bus->WaitUntilIdle();
  }
}

TEST_F(StatusPageTest, AFailingAutomaticSwitchIsToldOnceAtATimeAndTriedAgainAfterTheAnswer) {
  AddMicrophone(0x0113);
  // Set before opening, so that the automatic attempt at the first tick already fails.
  manager.commandResult = mvkusblb::ERR_FAILED_ALL;
  OpenStatusPage(true);
  // The user takes three seconds to answer: the ticks meanwhile open no box.
  AnswerFirstBoxAfter(3000);
  // The first attempt fails at 1000 ms and its box stays open for three more seconds. The ticks in
  // that time neither stack a second box nor queue one for later.
  view.Advance(1000);
  EXPECT_EQ(deepestBoxes, 1);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kSwitchFailed}));
  view.SetBoxHandler(nullptr);
  // Two more ticks make two more attempts, each with its own box: together with the first one that
  // gives the three expected below.
  view.Advance(2000);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>(3, kSwitchFailed)));
  EXPECT_EQ(Caption(), "Device status");
}

TEST_F(StatusPageTest, ManagerFailuresAreToldAndItsMicrophonesCountAsNone) {
  // A failed open or close leaves the microphone uncounted, so the page reports no devices. When
  // only the device info fails, the microphone is still counted, but its version and status stay
  // empty and Next is withheld.
  const struct {
    const char* name;
    std::int32_t openResult, closeResult, infoResult;
    std::vector<std::string> boxes;
    const char* countText;
  } cases[] = {
      {"open fails",
       13,
       0,
       0,
       {"HID manager could not be initialized. Only devices in firmware upgrade mode can be handled."},
       kNoDevices},
      {"close fails", 0, 31, 0, {"Error closing HID manager."}, kNoDevices},
      {"device info fails", 0, 0, 10, {"Could not get device info. HID manager error."}, "One device found."},
  };
  for (const auto& c : cases) {
    manager = {};
    AddMicrophone(0x0113);
    // The results are set before the page opens, because the manager is opened, closed and read
    // during opening.
    manager.openResult = c.openResult;
    manager.closeResult = c.closeResult;
    manager.infoResult = c.infoResult;
    OpenStatusPage();
    EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
    EXPECT_EQ(Text(IDC_DEVICE_COUNT), c.countText) << c.name;
    if (c.infoResult) {
      EXPECT_EQ(Buttons(), ui::PSWIZB_BACK);
      for (int id : {IDC_CURRENT_VERSION, IDC_SUGGESTED_VERSION, IDC_STATUS}) EXPECT_EQ(Text(id), "") << id;
    }
    EXPECT_EQ(view.Boxes().front().caption, theApp.m_pszAppName);
    view.Close();
    view.ClearBoxes();
  }
}

TEST_F(StatusPageTest, AManagerThatCannotReopenIsToldAtEachCount) {
  AddMicrophone(0x0113);
  OpenStatusPage();
  manager.openResult = 13;
  // At the first tick the close succeeds and the open fails. At the second the manager is no
  // longer open, so the close fails and that count goes no further. Each count thus adds one box.
  view.Advance(2000);
  // Left closed by the failed open, the manager then fails to close.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error opening HID manager.", "Error closing HID manager."}));
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), kNoDevices);
}

TEST_F(StatusPageTest, AFailingDfuCountIsToldTwiceAndCountsNone) {
  Attach({}, "dfu");
  // The limit of 1 lets a single lookup fail. The count made on opening uses it up, so the next
  // tick finds the device again.
  bus->FailEnumeration(platform::GUID_DEVINTERFACE_DFU, 13, 1);
  OpenStatusPage();
  // One failed lookup gives two boxes: first the one for the search, then the one for the count
  // that depended on it.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error trying to find the DFU interface.",
                                                  "Could not get number of DFU devices. Please restart the "
                                                  "application."}));
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), kNoDevices);
  view.Advance(1000);
  EXPECT_EQ(Text(IDC_DEVICE_COUNT), "One device found in firmware upgrade mode.");
}

}  // namespace
}  // namespace hestora::tests
