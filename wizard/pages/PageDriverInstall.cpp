#include "wizard/pages/PageDriverInstall.h"

#include "platform/ui/resources.h"
#include "wizard/app/FirmwareFolder.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

CPageDriverInstall::CPageDriverInstall()
    : CPropertyPage(IDD_DRIVER_INSTALL, 0, IDS_DRIVER_TITLE, IDS_DRIVER_SUBTITLE),
      m_strDriverFolder(GetProgramFolder()) {
  LoadString(m_strDriverSteps, IDS_DRIVER_STEPS);
  LoadString(m_strDriverNote, IDS_DRIVER_NOTE);
  // The folder is shown with its trailing separator.
  if (!m_strDriverFolder.empty() && m_strDriverFolder.back() != '/') m_strDriverFolder += '/';
}

BOOL CPageDriverInstall::OnSetActive() {
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CPageDriverInstall::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_STEPS, m_strDriverSteps);
  DDX_Control(dx, IDC_TEST_DEVICE, m_btnTestDevice);
  DDX_Text(dx, IDC_DRIVER_NOTE, m_strDriverNote);
  DDX_Text(dx, IDC_DRIVER_FOLDER, m_strDriverFolder);
  DDX_Text(dx, IDC_WAIT_STATUS, m_strWaitStatus);
}

}  // namespace hestora::wizard
