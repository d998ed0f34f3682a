// The whole wizard sheet on the headless view against a simulated bus, for
// the pages between the welcome and the download page: a program folder of
// the test's own with a firmware folder, and the sheet opened at a page. The
// device status page works through the test's manager unless the test
// clears useFakeManager.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/user_rights.h"
#include "tests/wizard/dfu/DfuFixture.h"
#include "tests/wizard/pages/FakeHidManager.h"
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
    platform::SetUserAdministratorForTesting(std::nullopt);
  }

  // Opens the wizard and makes the page at index active.
  void OpenAt(int index, bool autoMode = false) {
    wizard::theApp.m_bAutoMode = autoMode;
    // The one before goes first: its end clears g_pFirmwareLoadPage.
    m_wizard.reset();
    m_wizard = std::make_unique<wizard::CWizard>(autoMode);
    wizard::theApp.m_pMainWnd = &m_wizard->Sheet();
    if (useFakeManager) StatusPage().UseHidManager(&manager);
    view.Open(m_wizard->Sheet());
    if (ActiveIndex() != index) m_wizard->Sheet().SetActivePage(index);
    view.Pump();
  }
  wizard::CPageDeviceStatus& StatusPage() const {
    return dynamic_cast<wizard::CPageDeviceStatus&>(*m_wizard->Sheet().GetPage(StatusIndex()));
  }
  int StatusIndex() const { return wizard::theApp.m_bAutoMode ? 0 : 1; }
  int ActiveIndex() const { return m_wizard->Sheet().GetActiveIndex(); }
  std::string Caption() const { return m_wizard->Sheet().GetActivePage()->Caption(); }
  ui::DWORD Buttons() const { return m_wizard->Sheet().WizardButtons(); }
  std::string Text(int id) const { return view.Control(id)->GetWindowText(); }
  bool Visible(int id) const { return view.Control(id)->IsWindowVisible() != 0; }

  // The user takes ms to answer the first box while the clock runs on (so
  // timers fire inside it); every box inside it is answered at once.
  // deepestBoxes tells how many boxes were ever open at the same time.
  void AnswerFirstBoxAfter(std::int64_t ms) {
    view.SetBoxHandler([this, ms](const ui::MessageBoxRecord&) {
      deepestBoxes = std::max(deepestBoxes, ++m_openBoxes);
      if (m_openBoxes == 1) view.Advance(ms);
      --m_openBoxes;
      return ui::IDOK;
    });
  }

  FakeHidManager manager;
  bool useFakeManager = true;
  std::unique_ptr<wizard::CWizard> m_wizard;
  int deepestBoxes = 0;

 private:
  int m_openBoxes = 0;
};

}  // namespace hestora::tests
