/*
 * Shows the manual steps with their picture and, on Next, looks for a device in firmware-upgrade
 * mode through the download page's FindDfuDevice. If one opens, another page is selected before
 * the press steps on; otherwise the base class handles a plain Next.
 */
#include "wizard/pages/PageDeviceConnect.h"

#include "platform/ui/resources.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/dfu/PageFirmwareLoad.h"
#include "wizard/pages/PageRedirect.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

namespace {
// Next then ends one page further: on the driver installation page in normal
// mode, on the download page in automatic mode.
constexpr int kRedirectWithDevice = 2;
}  // namespace

CPageDeviceConnect::CPageDeviceConnect()
    : CPropertyPage(IDD_DEVICE_CONNECT, 0, IDS_CONNECT_TITLE, IDS_CONNECT_SUBTITLE) {
  LoadString(m_strConnectSteps, IDS_CONNECT_STEPS);
}

BOOL CPageDeviceConnect::OnSetActive() {
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  CBitmap picture;
  // Detach gives up the local object's hold on the bitmap, which would otherwise be deleted when
  // this function ends.
  if (picture.LoadBitmap(IDB_CONNECT_BUTTONS)) m_picture.SetBitmap(picture.Detach());
  UpdateData(FALSE);
  return CPropertyPage::OnSetActive();
}

BOOL CPageDeviceConnect::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The search comes last in the condition, so other messages neither open a handle nor bring up
  // its failure message.
  if (IsWizardNotification(message, lParam, PSN_WIZNEXT) && g_pFirmwareLoadPage &&
      g_pFirmwareLoadPage->FindDfuDevice()) {
    SelectBeforeStep(*this, kRedirectWithDevice);
    *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

void CPageDeviceConnect::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_STEPS, m_strConnectSteps);
  DDX_Control(dx, IDC_BUTTONS_PICTURE, m_picture);
}

}  // namespace hestora::wizard
