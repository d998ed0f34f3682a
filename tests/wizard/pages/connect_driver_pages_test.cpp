// The device connection and driver installation pages: their texts and
// picture, the driver folder, the 500 ms check for a device in
// firmware-upgrade mode, and where Next and Back lead in both modes.
#include <gtest/gtest.h>

#include "platform/devices/guid.h"
#include "tests/wizard/pages/PagesFixture.h"
#include "wizard/resources/resource.h"

namespace hestora::tests {
namespace {

using wizard::theApp;

// Opens the connection page or the driver page of the wizard and checks its texts, its buttons and
// the page reached by a press or a timer tick. Devices join the simulated bus before or after the
// page opens, and time passes through view.Advance, so the driver page's check falls at exact
// moments. OpenAt takes a page index, and automatic mode numbers these pages one lower: the driver
// page is 3 in normal mode and 2 in automatic mode. A test that opens the view several times
// closes it before the next round.
constexpr const char* kWaiting = "Waiting for device to be available...";

class ConnectPageTest : public PagesTest {};

TEST_F(ConnectPageTest, ShowsTheStepsAndThePictureOfTheButtons) {
  OpenAt(2);
  EXPECT_EQ(Caption(), "Device Connection Page");
  EXPECT_EQ(m_wizard->Sheet().GetActivePage()->m_strHeaderTitle, "Device Connection Page");
  EXPECT_EQ(m_wizard->Sheet().GetActivePage()->m_strHeaderSubTitle, "Steps to connect your Talvio");
  const std::string steps = Text(IDC_STEPS);
  // A find result of 0 means the text starts this way. The next check ties down the end, so the
  // steps in between are not compared.
  EXPECT_EQ(steps.find("1) Make sure the TalvioII is NOT connected to the PC \n\n2) Press"), 0u) << steps;
  EXPECT_TRUE(steps.ends_with("upgrade mode). \n\nNow you can release the 2 buttons.")) << steps;
  const auto* picture = static_cast<ui::CStatic*>(view.Control(IDC_BUTTONS_PICTURE));
  // ASSERT ends the test on a null bitmap, because the next line reads through the pointer.
  ASSERT_NE(picture->GetBitmap(), nullptr);
  EXPECT_EQ(picture->GetBitmap()->id, static_cast<ui::UINT>(IDB_CONNECT_BUTTONS));
  EXPECT_EQ(Buttons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
}

TEST_F(ConnectPageTest, NextLeadsToTheDriverPageOrInAutomaticModeToTheDownloadPageWithADevice) {
  const struct {
    bool autoMode;
    bool device;
    const char* reached;
  } cases[] = {
      {false, false, "Driver Installation Page"},
      {false, true, "Driver Installation Page"},
      {true, false, "Driver Installation Page"},
      {true, true, "Firmware Download Page"},
  };
  int round = 0;
  for (const auto& c : cases) {
    std::shared_ptr<RecordingDfuDevice> device;
    // The counter moves only in rows with a device, so the two devices are mic1 and mic2 and no
    // name is used twice.
    if (c.device) device = Attach({}, "mic" + std::to_string(++round));
    OpenAt(c.autoMode ? 1 : 2, c.autoMode);
    ASSERT_TRUE(view.Next());
    EXPECT_EQ(Caption(), c.reached) << "auto " << c.autoMode << ", device " << c.device;
    view.Close();
    // The device is removed and the bus settles before the next row, which would otherwise start
    // with a device left over from this one.
    if (device) bus->Remove(*device);
    bus->WaitUntilIdle();
  }
}

class DriverPageTest : public PagesTest {};

TEST_F(DriverPageTest, ShowsTheStepsAndTheProgramFolderWithItsSeparatorReadOnly) {
  OpenAt(3);
  EXPECT_EQ(m_wizard->Sheet().GetActivePage()->m_strHeaderSubTitle, "Steps to install the needed driver");
  EXPECT_EQ(Text(IDC_DRIVER_FOLDER), temp.Path() + "/");
  EXPECT_TRUE(view.Control(IDC_DRIVER_FOLDER)->State()->style & ui::ES_READONLY);
  EXPECT_EQ(Text(IDC_STEPS).find("1) Windows has detected a new USB-device and is now looking for a driver.\n\n2) If"),
            0u);
  EXPECT_NE(Text(IDC_DRIVER_NOTE).find("you should see a \"TI DFU class driver\" device"), std::string::npos);
  EXPECT_FALSE(Visible(IDC_TEST_DEVICE));
}

TEST_F(DriverPageTest, WaitsWithBackOnlyUntilTheDeviceArrivesThenStopsChecking) {
  OpenAt(3);
  EXPECT_EQ(Text(IDC_WAIT_STATUS), kWaiting);
  EXPECT_EQ(Text(IDC_TEST_DEVICE), "Test Device");
  EXPECT_EQ(Buttons(), ui::PSWIZB_BACK);
  // Four checks, at 500, 1000, 1500 and 2000 ms, find nothing and leave the page as it was.
  view.Advance(2000);
  EXPECT_EQ(Text(IDC_WAIT_STATUS), kWaiting);

  Attach({}, "mic");
  bus->WaitUntilIdle();
  // The arrival alone changes nothing: at 2499 ms the page still waits, and the fifth check at
  // 2500 ms finds the device.
  view.Advance(499);
  EXPECT_EQ(Text(IDC_WAIT_STATUS), kWaiting);
  view.Advance(1);
  EXPECT_EQ(Text(IDC_WAIT_STATUS), "Device found.");
  EXPECT_EQ(Text(IDC_TEST_DEVICE), "Device found");
  EXPECT_EQ(Buttons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);

  // No more lookups: a failing enumeration would show its message.
  bus->FailEnumeration(platform::GUID_DEVINTERFACE_DFU, 13, std::nullopt);
  view.ClearBoxes();
  // Ten check periods pass. Had the timer gone on, the failing lookup would have opened a box.
  view.Advance(5000);
  EXPECT_TRUE(view.Boxes().empty());
  EXPECT_EQ(ActiveIndex(), 3);
}

TEST_F(DriverPageTest, ADevicePresentAtActivationOffersNextAtOnceAndIsFoundAtTheFirstTick) {
  Attach({}, "mic");
  // The device stays on the bus for both rounds. Activation already sets the buttons and the test
  // control, while the wait status changes only with the first tick, which in automatic mode also
  // moves on to the next page.
  for (bool autoMode : {false, true}) {
    OpenAt(autoMode ? 2 : 3, autoMode);
    EXPECT_EQ(Buttons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    EXPECT_EQ(Text(IDC_TEST_DEVICE), "Device found");
    EXPECT_EQ(Text(IDC_WAIT_STATUS), kWaiting);
    view.Advance(500);
    if (autoMode) {
      EXPECT_EQ(Caption(), "Firmware Download Page");
    } else {
      EXPECT_EQ(Text(IDC_WAIT_STATUS), "Device found.");
    }
    view.Close();
  }
}

TEST_F(DriverPageTest, AutomaticModeWaitsWithoutButtons) {
  OpenAt(2, true);
  EXPECT_EQ(Buttons(), 0u);
  view.Advance(3000);
  EXPECT_EQ(Caption(), "Driver Installation Page");
  EXPECT_EQ(Text(IDC_WAIT_STATUS), kWaiting);
}

TEST_F(DriverPageTest, BackLeadsToTheStatusPageAfterASwitchByCommandElseToTheConnectionPage) {
  // The expected pages are index 1 after a switch by command and index 2 otherwise, in both modes.
  // In automatic mode index 1 is the connection page and index 2 the driver page itself.
  const struct {
    bool autoMode;
    bool switchByCommand;
    const char* reached;
  } cases[] = {
      {false, true, "Device status"},
      {false, false, "Device Connection Page"},
      {true, true, "Device Connection Page"},
      {true, false, "Driver Installation Page"},
  };
  Attach({}, "mic");  // so that automatic mode offers Back
  for (const auto& c : cases) {
    OpenAt(c.autoMode ? 2 : 3, c.autoMode);
    // Set after the page is open, so that the row's value is the one in force when Back is
    // pressed.
    theApp.m_bSwitchByCommand = c.switchByCommand;
    ASSERT_TRUE(view.Back());
    EXPECT_EQ(Caption(), c.reached) << "auto " << c.autoMode << ", switch " << c.switchByCommand;
    view.Close();
  }
}

TEST_F(DriverPageTest, AFailingLookupShowsOneMessageAtATimeAndTheCheckGoesOnAfterIt) {
  OpenAt(3);
  // Set after opening, so the lookup at activation succeeds and the failures begin with the first
  // tick. Without a limit on their number, the second tick fails too.
  bus->FailEnumeration(platform::GUID_DEVINTERFACE_DFU, 13, std::nullopt);
  // The user takes two seconds to answer: the ticks meanwhile open no box.
  AnswerFirstBoxAfter(2000);
  // The tick at 500 ms opens the box, and four more check periods pass while it waits for its
  // answer.
  view.Advance(500);
  EXPECT_EQ(deepestBoxes, 1);
  ASSERT_EQ(view.Boxes().size(), 1u);
  EXPECT_EQ(view.Boxes()[0].text, "Error trying to find the DFU interface.");
  view.Advance(500);
  EXPECT_EQ(view.Boxes().size(), 2u);
}

}  // namespace
}  // namespace hestora::tests
