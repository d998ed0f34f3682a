#include "wizard/pages/PageDriverInstall.h"

#include "platform/ui/resources.h"
#include "wizard/app/FirmwareFolder.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/dfu/PageFirmwareLoad.h"
#include "wizard/pages/PageRedirect.h"
#include "wizard/resources/resource.h"
#include "wizard/sheet/HestoraSheet.h"

namespace hestora::wizard {

using namespace ui;

namespace {

// Selected on Back: 2 when the status page switched the device by command,
// so that Back ends on it (normal mode); 3 otherwise, ending on the
// connection page with its instructions.
constexpr int kBackAfterSwitch = 2;
constexpr int kBackAfterManualSwitch = 3;
bool DfuDevicePresent() { return g_pFirmwareLoadPage && g_pFirmwareLoadPage->FindDfuDevice(); }

}  // namespace

CPageDriverInstall::CPageDriverInstall()
    : CPropertyPage(IDD_DRIVER_INSTALL, 0, IDS_DRIVER_TITLE, IDS_DRIVER_SUBTITLE),
      m_strDriverFolder(GetProgramFolder()) {
  LoadString(m_strDriverSteps, IDS_DRIVER_STEPS);
  LoadString(m_strDriverNote, IDS_DRIVER_NOTE);
  // The folder is shown with its trailing separator.
  if (!m_strDriverFolder.empty() && m_strDriverFolder.back() != '/') m_strDriverFolder += '/';
  OnClicked(IDC_TEST_DEVICE, [this] { CheckForDfuDevice(); });
}

BOOL CPageDriverInstall::OnSetActive() {
  SetWizardButtons(theApp.m_bAutoMode ? 0 : PSWIZB_BACK);
  if (DfuDevicePresent()) {
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_btnTestDevice.SetWindowText("Device found");
  } else {
    m_btnTestDevice.SetWindowText("Test Device");
  }
  m_strWaitStatus = "Waiting for device to be available...";
  UpdateData(FALSE);
  SetTimer(kCheckTimer, kCheckIntervalMs);
  return CPropertyPage::OnSetActive();
}

BOOL CPageDriverInstall::OnKillActive() {
  KillTimer(kCheckTimer);
  return CPropertyPage::OnKillActive();
}

void CPageDriverInstall::CheckForDfuDevice() {
  // The lookup may show a message; ticks that come while it is open would
  // open one more each, without end, while the enumeration keeps failing.
  if (m_bChecking) return;
  m_bChecking = true;
  const bool present = DfuDevicePresent();
  m_bChecking = false;
  if (!present) return;
  m_btnTestDevice.SetWindowText("Device found");
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  m_strWaitStatus = "Device found.";
  UpdateData(FALSE);
  KillTimer(kCheckTimer);
  if (theApp.m_bAutoMode) GetSheet()->SetActivePage(CHestoraSheet::kAutoModeDownloadIndex);
}

BOOL CPageDriverInstall::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kCheckTimer) {
    CheckForDfuDevice();
    *result = 0;
    return TRUE;
  }
  if (IsWizardNotification(message, lParam, PSN_WIZBACK)) {
    SelectBeforeStep(*this, theApp.m_bSwitchByCommand ? kBackAfterSwitch : kBackAfterManualSwitch);
    *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

void CPageDriverInstall::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_STEPS, m_strDriverSteps);
  DDX_Control(dx, IDC_TEST_DEVICE, m_btnTestDevice);
  DDX_Text(dx, IDC_DRIVER_FOLDER, m_strDriverFolder);
  DDX_Text(dx, IDC_DRIVER_NOTE, m_strDriverNote);
  DDX_Text(dx, IDC_WAIT_STATUS, m_strWaitStatus);
}

}  // namespace hestora::wizard
