/*
 * Starts the program, runs the wizard once and turns its outcome into an exit status. InitInstance
 * settles the mode and loads the catalogue before it builds the pages, then blocks in DoModal
 * until the sheet closes.
 */
#include "wizard/app/HestoraApp.h"

#include <cstring>

#include "platform/core/exit_status.h"

#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace hestora::wizard {

using namespace ui;

CHestoraApp theApp;
CPageFirmwareLoad* g_pFirmwareLoadPage = nullptr;

bool IsAutoModeCommandLine(const char* commandLine) {
  // A null command line counts as normal mode and never reaches strstr.
  return commandLine && std::strstr(commandLine, kAutoModeSwitch) != nullptr;
}

CHestoraApp::CHestoraApp() = default;

int ExitStatusOf(bool autoMode, INT_PTR sheetResult, bool loaded) {
  constexpr int kDone = platform::kExitSuccess, kNotDone = platform::kExitFailed;
  // Automatic mode ignores how the sheet was closed, and normal mode ignores the load result.
  if (autoMode) return loaded ? kDone : kNotDone;
  return sheetResult == ID_WIZFINISH ? kDone : kNotDone;
}

BOOL CHestoraApp::InitInstance() {
  INITCOMMONCONTROLSEX controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  RegisterWizardResources();

  SetRegistryKey(kProfileKeyName);
  m_bAutoMode = IsAutoModeCommandLine(m_lpCmdLine);
  m_bSwitchByCommand = false;

  // A missing catalogue leaves it empty; the device status page then
  // suggests nothing.
  m_firmwareCatalogue = CFirmwareCatalogue();
  m_suggestedFirmware = CFirmwareEntry();
  if (const auto cataloguePath = GetCataloguePath()) m_firmwareCatalogue.Load(*cataloguePath);

  {
    CWizard wizard(m_bAutoMode);
    m_pMainWnd = &wizard.Sheet();
    const INT_PTR result = wizard.Sheet().DoModal();
    m_pMainWnd = nullptr;
    // Read inside this block because the destructor of CWizard clears g_pFirmwareLoadPage.
    m_nExitStatus = ExitStatusOf(m_bAutoMode, result, g_pFirmwareLoadPage->LastResult() == CPageFirmwareLoad::kLoadOk);
  }
  return FALSE;
}

}  // namespace hestora::wizard
