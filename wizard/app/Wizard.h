// The pages and the sheet of one run of the wizard, created before the sheet
// runs and destroyed after it closed (sheet first, then the pages).
#pragma once

#include <memory>

#include "wizard/dfu/PageFirmwareLoad.h"
#include "wizard/pages/PageComplete.h"
#include "wizard/pages/PageDeviceConnect.h"
#include "wizard/pages/PageDeviceStatus.h"
#include "wizard/pages/PageDriverInstall.h"
#include "wizard/pages/PageWelcome.h"
#include "wizard/sheet/HestoraSheet.h"

namespace hestora::wizard {

class CWizard {
 public:
  // The welcome page is added only in normal mode. Sets g_pFirmwareLoadPage.
  explicit CWizard(bool autoMode);
  // Clears g_pFirmwareLoadPage.
  ~CWizard();
  CWizard(const CWizard&) = delete;
  CWizard& operator=(const CWizard&) = delete;

  CHestoraSheet& Sheet() { return m_sheet; }

 private:
  CPageWelcome m_welcome;
  CPageDeviceStatus m_deviceStatus;
  CPageDeviceConnect m_deviceConnect;
  CPageDriverInstall m_driverInstall;
  std::unique_ptr<CPageFirmwareLoad> m_firmwareLoad;
  CPageComplete m_complete;
  CHestoraSheet m_sheet;
};

}  // namespace hestora::wizard
