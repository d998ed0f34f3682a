/*
 * Puts the wizard's pages into the sheet and sets its style and bitmaps.
 */
#include "wizard/app/Wizard.h"

#include "wizard/app/HestoraApp.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

CWizard::CWizard(bool autoMode) : m_firmwareLoad(std::make_unique<CPageFirmwareLoad>()) {
  g_pFirmwareLoadPage = m_firmwareLoad.get();

  // The order of these calls fixes the page indexes: the download page is 4 with the welcome page
  // and 3 without it.
  if (!autoMode) m_sheet.AddPage(&m_welcome);
  m_sheet.AddPage(&m_deviceStatus);
  m_sheet.AddPage(&m_deviceConnect);
  m_sheet.AddPage(&m_driverInstall);
  m_sheet.AddPage(m_firmwareLoad.get());
  m_sheet.AddPage(&m_complete);

  m_sheet.m_psh.dwFlags |= PSH_WIZARD | PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER | PSH_NOCONTEXTHELP;
  m_sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  m_sheet.m_psh.pszbmWatermark = IDB_WATERMARK;
  m_sheet.m_psh.pszbmHeader = IDB_HEADER;
  m_sheet.m_psh.hInstance = AfxGetResourceHandle();
  m_sheet.m_psh.hwndParent = nullptr;
}

// The body runs before the members are destroyed, so the global is null before its page goes.
CWizard::~CWizard() { g_pFirmwareLoadPage = nullptr; }

}  // namespace hestora::wizard
