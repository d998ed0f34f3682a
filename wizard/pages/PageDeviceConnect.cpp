#include "wizard/pages/PageDeviceConnect.h"

#include "platform/ui/resources.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

CPageDeviceConnect::CPageDeviceConnect()
    : CPropertyPage(IDD_DEVICE_CONNECT, 0, IDS_CONNECT_TITLE, IDS_CONNECT_SUBTITLE) {
  LoadString(m_strConnectSteps, IDS_CONNECT_STEPS);
}

BOOL CPageDeviceConnect::OnSetActive() {
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CPageDeviceConnect::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_STEPS, m_strConnectSteps);
  DDX_Control(dx, IDC_BUTTONS_PICTURE, m_picture);
}

}  // namespace hestora::wizard
