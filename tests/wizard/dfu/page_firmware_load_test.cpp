// The firmware download page in the whole wizard sheet, headless, against the
// simulated bus: the list and its selection, the load procedure with its
// results and messages, the redirect after a failure, the chosen folder, the
// read-me page and automatic mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace hestora::tests {
namespace {

using wizard::CPageFirmwareLoad;
using wizard::theApp;

// These numbers must match the controls of the page's registered dialog. The list and the progress
// bar are reached by static_cast, so a wrong number would give undefined behaviour rather than a
// failed lookup.
constexpr int kList = 1002;
constexpr int kReadMe = 1001;
constexpr int kBrowse = 1013;
constexpr int kProcedureStatus = 1004;
constexpr int kDeviceState = 1005;
constexpr int kDescription = 1027;
constexpr int kProgress = 1006;

// The page's own closing text when a step fails on a device that was found; the next constant is
// its counterpart for a load that finds none.
constexpr const char* kLoadError =
    "There was an error loading the upgrade. Please try another upgrade file or contact the Talvio support.";
constexpr const char* kNoUpgradableDevice = "No upgradable device found. Please go back to the Device Connection Page";

// Equality covers the caption and the text but not the box type, so a test that cares about the
// type has to look at view.Boxes() itself.
struct Box {
  std::string caption;
  std::string text;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "[" << box.caption << "] " << box.text;
  }
};

// Builds a firmware folder and a catalogue for each test and resets the parts of theApp that the
// tests change, since that object is global and outlives each fixture. Tests attach a device first
// if they need one, then call OpenDownloadPage and drive the page through the view.
class PageTest : public DfuTest {
 protected:
  PageTest() {
    // The images differ in length and seed, so comparing the device's firmware with a Pattern
    // tells which file was loaded.
    WriteFile(Firmware("TalvioII_1_14.bin"), Pattern(300, 1));
    WriteFile(Firmware("TalvioII_2_03.bin"), Pattern(200, 2));
    // Custom has neither a catalogue section nor a read-me file, which makes it the entry with an
    // empty description.
    WriteFile(Firmware("Custom.bin"), Pattern(70, 3));
    WriteText(Firmware("TalvioII_2_03.htm"), "<html>2.03</html>");
    WriteText(Firmware("fwupgrade.ini"),
              "[TalvioII_1_14.bin]\nVersion=1.14\nDescription=First generation\n"
              "[TalvioII_2_03.bin]\nVersion=2.03\nDescription=Second generation\n");
    wizard::RegisterWizardResources();
    theApp.SetRegistryKey(wizard::kProfileKeyName);
    theApp.m_firmwareCatalogue = {};
    theApp.m_firmwareCatalogue.Load(Firmware("fwupgrade.ini"));
    theApp.m_suggestedFirmware = {};
  }
  // The body runs before m_wizard is destroyed, so the view is closed while the sheet it shows
  // still exists. The main window pointer refers to that same sheet and is cleared so that it does
  // not dangle into the next test.
  ~PageTest() override {
    if (view.IsOpen()) view.Close();
    theApp.m_pMainWnd = nullptr;
    theApp.m_bAutoMode = false;
  }

  // With the system's separator, as the page joins them.
  std::string Firmware(const std::string& name) const {
    return (std::filesystem::path(temp.File("FirmwareKX2")) / name).string();
  }

  // Opens the wizard and goes straight to the download page.
  CPageFirmwareLoad& OpenDownloadPage(bool autoMode = false) {
    // Set before anything else because DownloadIndex() reads this flag to find the page.
    theApp.m_bAutoMode = autoMode;
    m_wizard = std::make_unique<wizard::CWizard>(autoMode);
    theApp.m_pMainWnd = &m_wizard->Sheet();
    view.Open(m_wizard->Sheet());
    m_wizard->Sheet().SetActivePage(DownloadIndex());
    view.Pump();
    // Drops the boxes shown while opening, so that a test sees just those its own actions cause. A
    // test about a box that appears on entering the page can't use this helper.
    view.ClearBoxes();
    return *wizard::g_pFirmwareLoadPage;
  }
  // Automatic mode has one page fewer in front, so index 3 is the download page there but the
  // driver page otherwise.
  int DownloadIndex() const { return theApp.m_bAutoMode ? 3 : 4; }
  int ActiveIndex() const { return m_wizard->Sheet().GetActiveIndex(); }

  ui::CComboBox& List() const { return *static_cast<ui::CComboBox*>(view.Control(kList)); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < List().GetCount(); ++i) {
      std::string text;
      List().GetLBText(i, text);
      entries.push_back(text);
    }
    return entries;
  }
  std::string Selected() const {
    std::string text;
    // With nothing selected the index is negative and the result stays empty.
    if (List().GetCurSel() >= 0) List().GetLBText(List().GetCurSel(), text);
    return text;
  }
  std::string Text(int id) const { return view.Control(id)->GetWindowText(); }
  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (const auto& box : view.Boxes()) boxes.push_back({box.caption, box.text});
    return boxes;
  }

  std::unique_ptr<wizard::CWizard> m_wizard;
};

// The profile names TalvioII_2_03, yet the first entry is selected: the stored name does not steer
// the selection.
TEST_F(PageTest, ListsTheImagesSortedWithTheFirstSelectedAndItsDescription) {
  theApp.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_2_03");
  Attach();
  OpenDownloadPage();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Custom", "TalvioII_1_14", "TalvioII_2_03"}));
  EXPECT_EQ(Selected(), "Custom");
  EXPECT_EQ(Text(kDescription), "");
  EXPECT_EQ(Text(kDeviceState), "Ready");
  EXPECT_EQ(Text(kProcedureStatus), "Ready");
  EXPECT_TRUE(view.Control(kReadMe)->IsWindowEnabled());
  EXPECT_EQ(m_wizard->Sheet().WizardButtons(), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);

  ASSERT_TRUE(view.Select(kList, "TalvioII_1_14"));
  EXPECT_EQ(Text(kDescription), "Description: First generation");
}

// The suggestion carries the file's extension while the list entry has none, and the two must
// still match. The read-me button follows the device, not the file: it is disabled here although
// TalvioII_2_03 has a page, and enabled in the test above for Custom, which has none.
TEST_F(PageTest, TheSuggestedEntryIsSelectedWhateverTheProfileHolds) {
  theApp.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_1_14");
  theApp.m_suggestedFirmware = {"TalvioII_2_03.bin", 2.03, "Second generation"};
  OpenDownloadPage();
  EXPECT_EQ(Selected(), "TalvioII_2_03");
  EXPECT_EQ(Text(kDescription), "Description: Second generation");
  EXPECT_EQ(Text(kDeviceState), "No device connected");
  EXPECT_FALSE(view.Control(kReadMe)->IsWindowEnabled());
}

TEST_F(PageTest, AnEmptyFolderShowsTheListingMessageAndStaysReady) {
  // Removes the fixture's images but puts the folder back, so the listing finds a folder without a
  // match rather than no folder.
  std::filesystem::remove_all(temp.File("FirmwareKX2"));
  std::filesystem::create_directories(temp.File("FirmwareKX2"));
  theApp.m_bAutoMode = false;
  m_wizard = std::make_unique<wizard::CWizard>(false);
  view.Open(m_wizard->Sheet());
  // Cleared before the page is activated, not after as OpenDownloadPage does, because the listing
  // message under test appears on activation.
  view.ClearBoxes();
  m_wizard->Sheet().SetActivePage(4);
  view.Pump();
  ASSERT_EQ(view.Boxes().size(), 1u);
  EXPECT_EQ(view.Boxes()[0].text, "No firmware files match mask \"" + Firmware("*.bin") + "\"");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Text(kDescription), "");
  EXPECT_EQ(Text(kProcedureStatus), "Ready");
  // Next with nothing selected says nothing and leads to the driver page.
  EXPECT_TRUE(view.Next());
  EXPECT_EQ(view.Boxes().size(), 1u);
  EXPECT_EQ(ActiveIndex(), 3);
}

// The whole successful path: the image is written, the device is reset once, the wait cursor is
// gone again and the entry's name is stored in the profile.
TEST_F(PageTest, NextLoadsTheSelectedImageAndMovesToTheCompletionPage) {
  auto device = Attach(Pattern(10));
  auto& page = OpenDownloadPage();
  ASSERT_TRUE(view.Select(kList, "TalvioII_1_14"));
  ASSERT_TRUE(view.Next());
  EXPECT_EQ(page.LastResult(), 0);
  EXPECT_EQ(device->Firmware(), Pattern(300, 1));
  EXPECT_EQ(device->RequestCount(Request::reset), 1u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ActiveIndex(), 5);
  EXPECT_FALSE(view.WaitCursorShown());
  EXPECT_EQ(theApp.GetProfileString("FirmwareUpgrade", "Selected", ""), "TalvioII_1_14");
}

// The failed search does not end the procedure at once: the reset is still tried and reports its
// own failure before the page adds its closing box.
TEST_F(PageTest, NoDeviceAtLoadTimeShowsThreeMessagesThenTheDriverPage) {
  auto& page = OpenDownloadPage();
  ASSERT_TRUE(view.Next());
  EXPECT_EQ(Boxes(), (std::vector<Box>{{theApp.m_pszAppName, "Could not find DFU device."},
                                       {theApp.m_pszAppName, "Device reset failed. GetLastError = 6"},
                                       {"Error", kNoUpgradableDevice}}));
  // MB_OK is zero, so this equality also requires that the box has no icon.
  EXPECT_EQ(view.Boxes()[2].type, ui::MB_OK);
  EXPECT_EQ(page.LastResult(), CPageFirmwareLoad::kNoDevice);
  EXPECT_EQ(ActiveIndex(), 3);
}

// One failing step: the faults put on the device, and the traces the failure must leave in the
// result, the boxes and the page.
struct LoadFailure {
  const char* name;
  std::vector<Fault> faults;
  int result;
  std::vector<std::string> messages;  // before the page's own "Error" box
  const char* status;                 // the procedure status left showing
  int progress;                       // steps of a fifth of the range made
};

// Test lines name the case, not its bytes.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class LoadFails : public PageTest, public ::testing::WithParamInterface<LoadFailure> {};

// Whichever step fails, the device is still reset exactly once and the wizard goes back to the
// driver page.
TEST_P(LoadFails, ShowsTheStepsMessageThenTheErrorAndResetsTheDevice) {
  auto device = Attach(Pattern(10));
  for (const auto& fault : GetParam().faults) device->AddFault(fault);
  auto& page = OpenDownloadPage();
  ASSERT_TRUE(view.Next());
  std::vector<Box> expected;
  for (const auto& message : GetParam().messages) expected.push_back({theApp.m_pszAppName, message});
  expected.push_back({"Error", kLoadError});
  EXPECT_EQ(Boxes(), expected);
  EXPECT_EQ(page.LastResult(), GetParam().result);
  EXPECT_EQ(device->RequestCount(Request::reset), 1u);
  EXPECT_EQ(ActiveIndex(), 3);
  // The sheet has already moved to page 3, so the controls are read through the download page
  // itself, which keeps its last status and progress.
  EXPECT_EQ(page.GetDlgItemText(kProcedureStatus), GetParam().status);
  EXPECT_EQ(static_cast<ui::CProgressCtrl*>(page.GetDlgItem(kProgress))->GetPos(), GetParam().progress * 20);
}

// Each case gets one step further than the one before, leaving the bar at 40, 60 and 80. Clearing
// the status has no text of its own, so its failure still shows the download's. It needs two
// faults, because a single one is made good by a retry.
INSTANTIATE_TEST_SUITE_P(
    Steps, LoadFails,
    ::testing::Values(
        LoadFailure{"download",
                    {Fails(Request::download, 0)},
                    CPageFirmwareLoad::kDownloadFailed,
                    {"Download command failed"},
                    "Download in progress",
                    2},
        LoadFailure{"clearStatusTwice",
                    {Fails(Request::clrStatus, std::nullopt, 2)},
                    CPageFirmwareLoad::kClearStatusFailed,
                    {"Clear status call failed."},
                    "Download in progress",
                    3},
        LoadFailure{"check",
                    {UploadsWrongByte(0)},
                    CPageFirmwareLoad::kCheckFailed,
                    {"Check failed: compare error.\nPlease try to exit Wizard, replug the device and restart Wizard."},
                    "Download check in progress",
                    4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, AClearStatusThatFailsOnceDoesNotFailTheLoad) {
  auto device = Attach();
  device->AddFault(Fails(Request::clrStatus));
  auto& page = OpenDownloadPage();
  ASSERT_TRUE(view.Next());
  EXPECT_EQ(page.LastResult(), 0);
  // One request that fails and one that repeats it.
  EXPECT_EQ(device->RequestCount(Request::clrStatus), 2u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ActiveIndex(), 5);
}

// Going back and forward refills the list from the configured folder, but the chosen folder is
// kept and still supplies the file. Custom exists in both, so the 150 bytes of seed 7, not the 70
// of seed 3, prove which one was loaded.
TEST_F(PageTest, AChosenFolderServesTheLoadAfterBackAndNextWhileTheListShowsTheConfiguredOne) {
  const std::string chosen = temp.File("elsewhere");
  WriteFile(chosen + "/Custom.bin", Pattern(150, 7));
  WriteFile(chosen + "/Other.bin", Pattern(20, 8));
  auto device = Attach();
  auto& page = OpenDownloadPage();

  // The answer is queued first because the click runs the folder browser to its end.
  view.QueueFolder(chosen);
  ASSERT_TRUE(view.Click(kBrowse));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Custom", "Other"}));
  EXPECT_EQ(page.ChosenFolder(), chosen);

  ASSERT_TRUE(view.Back());
  ASSERT_EQ(ActiveIndex(), 3);
  view.Advance(600);  // the driver page finds the device
  ASSERT_TRUE(view.Next());
  ASSERT_EQ(ActiveIndex(), 4);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Custom", "TalvioII_1_14", "TalvioII_2_03"}));

  ASSERT_TRUE(view.Next());
  EXPECT_EQ(page.LastResult(), 0);
  EXPECT_EQ(device->Firmware(), Pattern(150, 7));
}

// An empty answer stands for the cancelled browser.
TEST_F(PageTest, ACancelledFolderBrowserChangesNothing) {
  auto& page = OpenDownloadPage();
  view.QueueFolder(std::nullopt);
  ASSERT_TRUE(view.Click(kBrowse));
  EXPECT_EQ(Entries().size(), 3u);
  EXPECT_EQ(page.ChosenFolder(), "");
}

TEST_F(PageTest, ReadMeOpensTheEntrysPageInTheConfiguredFolder) {
  Attach();
  OpenDownloadPage();
  ASSERT_TRUE(view.Select(kList, "TalvioII_2_03"));
  ASSERT_TRUE(view.Click(kReadMe));
  EXPECT_EQ(view.OpenedFiles(), std::vector<std::string>{Firmware("TalvioII_2_03.htm")});
  EXPECT_TRUE(Boxes().empty());

  // A result of 2 counts as a failed opening, as with ShellExecute, where values up to 32 are
  // errors.
  view.SetShellHandler([](const std::string&) { return ui::INT_PTR{2}; });
  ASSERT_TRUE(view.Click(kReadMe));
  EXPECT_EQ(Boxes(), (std::vector<Box>{{theApp.m_pszAppName, "Error opening the readme file."}}));
}

TEST_F(PageTest, AutomaticModeLoadsAfter200MsWithoutButtonsAndClosesTheWizard) {
  auto device = Attach();
  // Set before the page opens, since the selection is made then and automatic mode has no user to
  // change it.
  theApp.m_suggestedFirmware = {"TalvioII_2_03.bin", 2.03, ""};
  auto& page = OpenDownloadPage(true);
  EXPECT_EQ(m_wizard->Sheet().WizardButtons(), 0u);
  // Advancing 199 ms and then 1 ms pins the delay: nothing is sent before the 200th.
  view.Advance(199);
  EXPECT_EQ(device->RequestCount(Request::download), 0u);
  view.Advance(1);
  EXPECT_EQ(page.LastResult(), 0);
  EXPECT_EQ(device->Firmware(), Pattern(200, 2));
  EXPECT_TRUE(m_wizard->Sheet().IsEnded());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PageTest, AFailedAutomaticLoadStaysOnThePageWithItsMessage) {
  auto& page = OpenDownloadPage(true);
  view.Advance(200);
  EXPECT_EQ(page.LastResult(), CPageFirmwareLoad::kNoDevice);
  EXPECT_EQ(Boxes().back(), (Box{"Error", kNoUpgradableDevice}));
  EXPECT_FALSE(m_wizard->Sheet().IsEnded());
  // In automatic mode this is the download page itself, so there was no redirect.
  EXPECT_EQ(ActiveIndex(), 3);
  EXPECT_EQ(m_wizard->Sheet().WizardButtons(), 0u);
  // The timer was one-shot.
  view.Advance(1000);
  // The three boxes of a load without a device. A repeating 200 ms timer would have started more
  // loads in the further second and added their boxes.
  EXPECT_EQ(Boxes().size(), 3u);
}

}  // namespace
}  // namespace hestora::tests
