#include "wizard/pages/PageDeviceStatus.h"

#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

CPageDeviceStatus::CPageDeviceStatus() : CPropertyPage(IDD_DEVICE_STATUS, 0, IDS_STATUS_TITLE, IDS_STATUS_SUBTITLE) {}

BOOL CPageDeviceStatus::OnSetActive() {
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

void CPageDeviceStatus::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_DEVICE_COUNT, m_strDeviceCount);
  DDX_Text(dx, IDC_CURRENT_VERSION, m_strCurrentVersion);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
  DDX_Text(dx, IDC_SUGGESTED_VERSION, m_strSuggestedVersion);
}

}  // namespace hestora::wizard
