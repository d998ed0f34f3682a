#include "wizard/app/HestoraApp.h"

#include <cstring>

#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/Wizard.h"
#include "wizard/resources/Resources.h"

namespace hestora::wizard {

using namespace ui;

CHestoraApp theApp;
CPageFirmwareLoad* g_pFirmwareLoadPage = nullptr;

bool IsAutoModeCommandLine(const char* commandLine) { return commandLine && std::strstr(commandLine, "/a") != nullptr; }

CHestoraApp::CHestoraApp() = default;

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
    wizard.Sheet().DoModal();
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

}  // namespace hestora::wizard
