/*
 * Checks the start-up by running it: a test puts settings and catalogue files in the program
 * folder, RunWizard starts the application with a command line, and the driver callback looks at
 * the open sheet. Pages, buttons and controls are checked inside the driver, while theApp is a
 * global whose catalogue, mode flag and registry key are read after the run has returned. A few
 * tests skip the run and call the command-line and settings functions directly.
 */
#include "wizard/app/HestoraApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/Settings.h"
#include "wizard/dfu/PageFirmwareLoad.h"
#include "wizard/pages/PageDeviceStatus.h"
#include "wizard/pages/PageWelcome.h"
#include "tests/wizard/WizardEnvironment.h"

namespace hestora::wizard {
namespace {

using namespace ui;
using tests::ProgramFolder;
using tests::WriteFile;

// The slash and the lower-case a must be adjacent, but whatever surrounds them does not matter:
// "/auto" and "x/ay" select the mode, while "/ a", "a/" and "/A" do not. A null command line
// counts as an empty one.
TEST(CommandLine, SlashALowerCaseAnywhereSelectsAutomaticMode) {
  const struct {
    const char* line;
    bool automatic;
  } cases[] = {{"/a", true},   {"", false},        {"/A", false}, {"-a", false},  {"/auto", true},
               {"x/ay", true}, {"-x /a -y", true}, {"a/", false}, {"/ a", false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(IsAutoModeCommandLine(c.line), c.automatic) << (c.line ? c.line : "(null)");
}

// SetUp of the base class empties the program folder before each test, so a test that writes no
// settings file or catalogue runs without one.
class StartUpTest : public tests::WizardTest {
 protected:
  // Writes a catalogue whose one section names where it lies.
  static void WriteCatalogueIn(const std::string& folder, const std::string& marker) {
    // The section name becomes the entry's name, so the marker "own" is later recognised as the
    // entry "own.bin".
    WriteFile(folder + "/fwupgrade.ini", "[" + marker + ".bin]\nVersion=1.14\n");
  }

  // The one catalogue entry the start-up loaded, or "" for none.
  std::string LoadedCatalogue() {
    // The driver leaves the sheet open, which gets it cancelled; the catalogue stays in theApp
    // after that.
    RunWizard("", [](HeadlessView&) {});
    const auto& entries = theApp.m_firmwareCatalogue.Entries();
    // With none or several entries the result is a count such as "0 entries", which matches no
    // expected marker and shows in the failure message what was loaded.
    return entries.size() == 1 ? entries[0].m_strName : std::to_string(entries.size()) + " entries";
  }

  const std::string settingsFile_ = ProgramFolder() + "/hestora.ini";
};

TEST_F(StartUpTest, SettingsFileIsTheProgramPathWithIni) {
  EXPECT_EQ(GetSettingsFilePath(), ProgramFolder() + "/hestora.ini");
  EXPECT_EQ(GetProgramFolder(), ProgramFolder());
}

// Each candidate folder gets a catalogue with its own marker, so the entry loaded tells which
// folder was chosen. Without the key in its section the folder is FirmwareKX2; an empty value
// means the program folder itself, and a relative one such as sub/fw is taken from the program
// folder. Section and key match in either case, and the blanks around the equals sign are dropped.
TEST_F(StartUpTest, CatalogueFolderFollowsTheSettingsFile) {
  const std::string elsewhere = ProgramFolder() + "/elsewhere";
  WriteCatalogueIn(ProgramFolder(), "own");
  WriteCatalogueIn(ProgramFolder() + "/FirmwareKX2", "default");
  WriteCatalogueIn(ProgramFolder() + "/sub/fw", "relative");
  WriteCatalogueIn(elsewhere, "absolute");

  const struct {
    const char* settings;  // null: no settings file
    std::string expected;
  } cases[] = {
      {nullptr, "default.bin"},
      {"[Other]\nFirmwareFolder=sub/fw\n", "default.bin"},
      {"[FirmwareUpgrade]\nOther=x\n", "default.bin"},
      {"[FirmwareUpgrade]\nFirmwareFolder=\n", "own.bin"},
      {"[firmwareupgrade]\nfirmwarefolder = sub/fw\n", "relative.bin"},
  };
  for (const auto& c : cases) {
    // Removed before each case, so that the null case really has no settings file instead of the
    // one the previous case wrote.
    std::filesystem::remove(settingsFile_);
    if (c.settings) WriteFile(settingsFile_, c.settings);
    EXPECT_EQ(LoadedCatalogue(), c.expected) << (c.settings ? c.settings : "no settings file");
  }
  // An absolute path is used as it is, not appended to the program folder.
  WriteFile(settingsFile_, "[FirmwareUpgrade]\nFirmwareFolder=" + elsewhere + "\n");
  EXPECT_EQ(LoadedCatalogue(), "absolute.bin");
}

TEST_F(StartUpTest, MissingCatalogueLeavesItEmptyWithoutAMessage) {
  // The boxes are checked while the sheet is open, so a message shown during start-up would
  // already be recorded.
  RunWizard("", [](HeadlessView& view) { EXPECT_TRUE(view.Boxes().empty()); });
  EXPECT_TRUE(theApp.m_firmwareCatalogue.Entries().empty());
  EXPECT_TRUE(theApp.m_suggestedFirmware.IsEmpty());
  EXPECT_FALSE(theApp.m_bSwitchByCommand);
}

// A value of 120 characters comes back as its first 99. The default is returned for a missing key
// and for a missing file alike.
TEST_F(StartUpTest, SettingValuesAreCutTo99Characters) {
  const std::string longValue(120, 'f');
  WriteFile(settingsFile_, "[FirmwareUpgrade]\nFirmwareFolder=" + longValue + "\n");
  EXPECT_EQ(ReadSetting("FirmwareUpgrade", "FirmwareFolder", "FirmwareKX2"), longValue.substr(0, 99));
  EXPECT_EQ(ReadSetting("FirmwareUpgrade", "Missing", "FirmwareKX2"), "FirmwareKX2");
  std::filesystem::remove(settingsFile_);
  EXPECT_EQ(ReadSetting("FirmwareUpgrade", "FirmwareFolder", "FirmwareKX2"), "FirmwareKX2");
}

TEST_F(StartUpTest, NormalModeHasSixPagesStartingWithTheWelcomePage) {
  RunWizard("", [](HeadlessView& view) {
    CPropertySheet* sheet = view.Sheet();
    // A failed ASSERT leaves only this lambda; the driver then ends, the sheet is cancelled, and
    // the checks after RunWizard still run.
    ASSERT_EQ(sheet->GetPageCount(), 6);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_NE(dynamic_cast<CPageWelcome*>(sheet->GetActivePage()), nullptr);
    EXPECT_EQ(sheet->WizardButtons(), PSWIZB_NEXT);
    EXPECT_TRUE(view.Control(IDCANCEL)->IsWindowVisible());
    EXPECT_EQ(AfxGetMainWnd(), sheet);
    // The global points at the download page only while the sheet exists: it is page 4 here,
    // counted from zero, and null again once the run is over.
    EXPECT_EQ(static_cast<CPropertyPage*>(g_pFirmwareLoadPage), sheet->GetPage(4));
  });
  EXPECT_FALSE(theApp.m_bAutoMode);
  EXPECT_EQ(g_pFirmwareLoadPage, nullptr);
  EXPECT_EQ(theApp.m_pszRegistryKey, kProfileKeyName);
}

TEST_F(StartUpTest, AutomaticModeLeavesOutTheWelcomePageAndHidesCancel) {
  RunWizard("/a", [](HeadlessView& view) {
    CPropertySheet* sheet = view.Sheet();
    ASSERT_EQ(sheet->GetPageCount(), 5);
    EXPECT_NE(dynamic_cast<CPageDeviceStatus*>(sheet->GetActivePage()), nullptr);
    // Without the welcome page each later page moves up by one, so the download page is at index 3
    // instead of 4.
    EXPECT_EQ(static_cast<CPropertyPage*>(g_pFirmwareLoadPage), sheet->GetPage(3));
    EXPECT_FALSE(view.Control(IDCANCEL)->IsWindowVisible());
  });
  EXPECT_TRUE(theApp.m_bAutoMode);
}

TEST_F(StartUpTest, SheetSettings) {
  RunWizard("", [](HeadlessView& view) {
    const PROPSHEETHEADER& header = view.Sheet()->m_psh;
    const DWORD wanted = PSH_WIZARD | PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER | PSH_NOCONTEXTHELP;
    // Masking compares just the wanted bits, so further flags in the header do not fail the test.
    EXPECT_EQ(header.dwFlags & wanted, wanted);
    EXPECT_EQ(header.dwFlags & PSH_HASHELP, 0u);
    EXPECT_EQ(header.pszbmWatermark, 130u);
    EXPECT_EQ(header.pszbmHeader, 131u);
    EXPECT_TRUE(header.pszCaption.empty());
    EXPECT_EQ(header.hwndParent, nullptr);
  });
}

TEST_F(StartUpTest, PagesCarryTheirTemplatesAndHeaders) {
  RunWizard("", [](HeadlessView& view) {
    const struct {
      UINT templateId;
      const char* caption;
      const char* title;
      const char* subtitle;
    } pages[] = {
        {107, "Welcome page", nullptr, nullptr},
        {137, "Device status", "Device status page", "Information about connected device(s)"},
        {109, "Device Connection Page", "Device Connection Page", "Steps to connect your Talvio"},
        {112, "Driver Installation Page", "Driver Installation Page", "Steps to install the needed driver"},
        {110, "Firmware Download Page", "Firmware Download Page",
         "Here you can select and load the firmware for your device."},
        {111, "Completion Page", nullptr, nullptr},
    };
    // The table follows the page order of normal mode, so i is both the row and the sheet index. A
    // null title marks a page that hides the header, as the first and the last do; the others must
    // set both header flags and leave PSP_HIDEHEADER clear.
    for (int i = 0; i < 6; ++i) {
      const CPropertyPage* page = view.Sheet()->GetPage(i);
      EXPECT_EQ(page->m_psp.pszTemplate, pages[i].templateId) << i;
      EXPECT_EQ(page->m_psp.dwSize, 48u) << i;
      EXPECT_EQ(page->Caption(), pages[i].caption) << i;
      const DWORD flags = page->m_psp.dwFlags;
      EXPECT_EQ(flags & PSP_HASHELP, 0u) << i;
      if (pages[i].title) {
        EXPECT_EQ(flags & (PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE), PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE);
        EXPECT_EQ(flags & PSP_HIDEHEADER, 0u) << i;
        EXPECT_EQ(page->m_strHeaderTitle, pages[i].title) << i;
        EXPECT_EQ(page->m_strHeaderSubTitle, pages[i].subtitle) << i;
      } else {
        EXPECT_EQ(flags & PSP_HIDEHEADER, PSP_HIDEHEADER) << i;
      }
    }
  });
}

TEST_F(StartUpTest, PagesAreInFlowOrderWithoutTheWelcomePageInAutomaticMode) {
  const struct {
    const char* commandLine;
    std::vector<std::string> captions;
  } cases[] = {
      {"",
       {"Welcome page", "Device status", "Device Connection Page", "Driver Installation Page", "Firmware Download Page",
        "Completion Page"}},
      {"/a",
       {"Device status", "Device Connection Page", "Driver Installation Page", "Firmware Download Page",
        "Completion Page"}},
  };
  // Both runs use the same theApp, so the second also shows that the pages are set up anew: five
  // captions, not added to the six of the first run.
  for (const auto& c : cases) {
    RunWizard(c.commandLine, [&c](HeadlessView& view) {
      CPropertySheet* sheet = view.Sheet();
      EXPECT_EQ(sheet->GetActiveIndex(), 0);
      std::vector<std::string> captions;
      for (int index = 0; index < sheet->GetPageCount(); ++index) captions.push_back(sheet->GetPage(index)->Caption());
      EXPECT_EQ(captions, c.captions) << c.commandLine;
    });
  }
}

}  // namespace
}  // namespace hestora::wizard
