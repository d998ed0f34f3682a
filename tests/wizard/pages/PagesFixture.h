// The whole wizard sheet on the headless view against a simulated bus, for
// the pages between the welcome and the download page: a program folder of
// the test's own with a firmware folder, and the sheet opened at a page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace hestora::tests {

class PagesTest : public DfuTest {
 protected:
  PagesTest() {
    WriteFile(temp.File("FirmwareKX2/TalvioII_1_14.bin"), Pattern(300, 1));
    WriteText(temp.File("FirmwareKX2/fwupgrade.ini"),
              "[TalvioII_1_14.bin]\nVersion=1.14\nDescription=First generation\n");
    wizard::RegisterWizardResources();
    wizard::theApp.SetRegistryKey(wizard::kProfileKeyName);
    wizard::theApp.m_firmwareCatalogue = {};
    wizard::theApp.m_firmwareCatalogue.Load(temp.File("FirmwareKX2/fwupgrade.ini"));
    wizard::theApp.m_suggestedFirmware = {};
    wizard::theApp.m_bSwitchByCommand = false;
  }
  ~PagesTest() override {
    if (view.IsOpen()) view.Close();
    wizard::theApp.m_pMainWnd = nullptr;
    wizard::theApp.m_bAutoMode = false;
  }

  // Opens the wizard and makes the page at index active.
  void OpenAt(int index, bool autoMode = false) {
    wizard::theApp.m_bAutoMode = autoMode;
    // The one before goes first: its end clears g_pFirmwareLoadPage.
    m_wizard.reset();
    m_wizard = std::make_unique<wizard::CWizard>(autoMode);
    wizard::theApp.m_pMainWnd = &m_wizard->Sheet();
    view.Open(m_wizard->Sheet());
    if (ActiveIndex() != index) m_wizard->Sheet().SetActivePage(index);
    view.Pump();
  }
  int ActiveIndex() const { return m_wizard->Sheet().GetActiveIndex(); }
  std::string Caption() const { return m_wizard->Sheet().GetActivePage()->Caption(); }
  ui::DWORD Buttons() const { return m_wizard->Sheet().WizardButtons(); }
  std::string Text(int id) const { return view.Control(id)->GetWindowText(); }
  bool Visible(int id) const { return view.Control(id)->IsWindowVisible() != 0; }

  std::unique_ptr<wizard::CWizard> m_wizard;
};

}  // namespace hestora::tests
