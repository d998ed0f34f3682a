#include "wizard/pages/PageDeviceStatus.h"

#include "platform/core/user_rights.h"
#include "platform/devices/modules.h"
#include "platform/ui/app.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/dfu/CountDfuDevices.h"
#include "wizard/pages/PageRedirect.h"
#include "wizard/resources/resource.h"
#include "wizard/upgrade/FirmwareSuggestion.h"
#include "wizard/upgrade/UpgradeMode.h"

namespace hestora::wizard {

using namespace ui;

namespace {

// Open and Close take only this device id.
constexpr std::uint32_t kAllDevices = 0;
// Selected once the microphone was switched by command: in normal mode Next
// then ends on index 3, the driver installation page; in automatic mode the
// selection itself is the driver installation page.
constexpr int kRedirectAfterSwitch = 2;
// Selected on Next with one device in firmware-upgrade mode, so that the
// press ends on the download page (normal mode).
constexpr int kRedirectToDownload = 3;

constexpr const char* kNoDevices =
    "No devices found. Please connect a device to countinue.\r\rIf you have a device connected, then probably that "
    "is already in firmware upgrade mode, but the driver is not installed for that. In that case please go to the "
    "next page!";

class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
};

}  // namespace

CPageDeviceStatus::CPageDeviceStatus() : CPropertyPage(IDD_DEVICE_STATUS, 0, IDS_STATUS_TITLE, IDS_STATUS_SUBTITLE) {
  OnClicked(IDC_REFRESH, [this] { UpdateDeviceStatus(); });
}

void CPageDeviceStatus::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_DEVICE_COUNT, m_strDeviceCount);
  DDX_Text(dx, IDC_CURRENT_VERSION, m_strCurrentVersion);
  DDX_Text(dx, IDC_STATUS, m_strStatus);
  DDX_Text(dx, IDC_SUGGESTED_VERSION, m_strSuggestedVersion);
}

void CPageDeviceStatus::Message(const char* text) { AfxMessageBox(text); }

void CPageDeviceStatus::ShowItem(int id, bool show) {
  if (CWnd* item = GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

std::int32_t CPageDeviceStatus::OpenHidManager() {
  return Manager().Open(kAllDevices, nullptr, platform::GetModuleHandle(nullptr));
}

BOOL CPageDeviceStatus::OnSetActive() {
  {
    const BusyScope busy(m_bBusy);
    m_nLastDeviceCount = -1;
    SetWizardButtons(theApp.m_bAutoMode ? 0 : PSWIZB_BACK);
    SetTimer(kPollTimer, kPollIntervalMs);
    theApp.m_bHidManagerOpen = OpenHidManager() == 0;
    if (!theApp.m_bHidManagerOpen) {
      Message("HID manager could not be initialized. Only devices in firmware upgrade mode can be handled.");
    }
    m_bAutoSwitchPending = false;
    UpdateDeviceStatus();
  }
  return CPropertyPage::OnSetActive();
}

BOOL CPageDeviceStatus::OnKillActive() {
  KillTimer(kPollTimer);
  if (theApp.m_bHidManagerOpen) Manager().Close(kAllDevices);
  return CPropertyPage::OnKillActive();
}

BOOL CPageDeviceStatus::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kPollTimer) {
    if (!m_bBusy) {
      const BusyScope busy(m_bBusy);
      UpdateDeviceStatus();
    }
    *result = 0;
    return TRUE;
  }
  if (IsWizardNotification(message, lParam, PSN_WIZNEXT)) {
    const BusyScope busy(m_bBusy);
    OnNext();
    *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

int CPageDeviceStatus::CountHidDevices() {
  if (!theApp.m_bHidManagerOpen) return 0;
  if (Manager().Close(kAllDevices) != 0) {
    Message("Error closing HID manager.");
    return 0;
  }
  if (OpenHidManager() != 0) {
    Message("Error opening HID manager.");
    return 0;
  }
  return Manager().GetNumHidDevices(kTalvio2DeviceId);
}

int CPageDeviceStatus::CountDevices() {
  if (!CountDfuDevices(m_nDfuDevices)) {
    Message("Could not get number of DFU devices. Please restart the application.");
    m_nDfuDevices = 0;
  }
  m_nHidDevices = CountHidDevices();
  const int total = m_nDfuDevices + m_nHidDevices;
  if (total == 0) {
    m_strDeviceCount = kNoDevices;
  } else if (total == 1) {
    m_strDeviceCount = m_nHidDevices == 1 ? "One device found." : "One device found in firmware upgrade mode.";
  } else {
    m_strDeviceCount = std::to_string(total) + " devices found. Please connect only one device to continue.";
  }
  UpdateData(FALSE);
  return total;
}

void CPageDeviceStatus::UpdateDeviceStatus() {
  const bool autoMode = theApp.m_bAutoMode;
  if (m_bAutoSwitchPending) {
    // A failure leaves the switch pending, so the next tick tries again.
    if (SendUpgradeModeCommand()) GetSheet()->SetActivePage(kRedirectAfterSwitch);
    return;
  }

  // A device that changes its kind keeps the total: a microphone coming back
  // from firmware-upgrade mode must not keep the texts of that mode.
  const int total = CountDevices();
  if (total == m_nLastDeviceCount && m_nHidDevices == m_nLastHidDevices) return;
  m_nLastDeviceCount = total;
  m_nLastHidDevices = m_nHidDevices;

  if (!autoMode) SetWizardButtons(total > 1 ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
  ShowItem(IDC_STATUS, total == 1);
  if (total == 1 && m_nHidDevices == 1) {
    EvaluateMicrophone();
  } else {
    ShowVersionControls(false);
    if (total == 1) {
      m_strStatus = "Firmware upgrade needed.";
      UpdateData(FALSE);
    }
  }

  RedrawWindow();
  if (IsUserAdmin()) {
    ShowItem(IDC_NO_ADMIN, false);
  } else {
    ShowItem(IDC_NO_ADMIN, true);
    SetWizardButtons(PSWIZB_BACK);
  }
}

void CPageDeviceStatus::EvaluateMicrophone() {
  const bool autoMode = theApp.m_bAutoMode;
  ShowVersionControls(true);

  // The list's first device is not always the microphone (a foot switch may
  // have joined first): take the first record of the microphone's category.
  mvkusblb::HidDeviceInfo info{};
  bool found = false;
  for (std::uint32_t index = 0; !found && Manager().GetDeviceInfo(index, &info) == 0; ++index) {
    found = info.dwDeviceCategory == mvkusblb::HID_CATEGORY_TALVIO2;
  }
  if (!found) {
    Message("Could not get device info. HID manager error.");
    m_strCurrentVersion.clear();
    m_strSuggestedVersion.clear();
    m_strStatus.clear();
    if (!autoMode) SetWizardButtons(PSWIZB_BACK);
    UpdateData(FALSE);
    return;
  }

  const FirmwareSuggestion suggestion = SuggestFirmware(theApp.m_firmwareCatalogue, info.wVersionNumber);
  m_strCurrentVersion = suggestion.currentVersion;
  theApp.m_suggestedFirmware = suggestion.entry;
  m_strSuggestedVersion = suggestion.suggestedVersion;
  const bool newFirmware = suggestion.newer;
  m_strStatus = newFirmware ? "New firmware found."
                            : "No new firmware found. However, you may want to continue to set up a different "
                              "firmware.";
  theApp.m_bSwitchByCommand = suggestion.switchesByCommand;
  UpdateData(FALSE);

  if (autoMode && newFirmware && theApp.m_bSwitchByCommand && IsUserAdmin()) m_bAutoSwitchPending = true;
}

void CPageDeviceStatus::OnNext() {
  const int total = CountDevices();
  if (total == 1 && m_nDfuDevices == 1) {
    SelectBeforeStep(*this, kRedirectToDownload);
  } else if (total == 1 && theApp.m_bSwitchByCommand) {
    // A failure leaves a plain Next: the connection page with the manual
    // instructions.
    if (SendUpgradeModeCommand()) SelectBeforeStep(*this, kRedirectAfterSwitch);
  }
}

bool CPageDeviceStatus::SendUpgradeModeCommand() {
  if (SwitchToUpgradeMode(Manager(), kTalvio2DeviceId) == 0) return true;
  Message("Could not change to firmware upgrade mode. HID manager error.");
  return false;
}

bool CPageDeviceStatus::IsUserAdmin() { return platform::IsUserAdministrator(); }

void CPageDeviceStatus::ShowVersionControls(bool show) {
  for (int id : {IDC_CURRENT_VERSION_LABEL, IDC_CURRENT_VERSION, IDC_SUGGESTED_VERSION_LABEL, IDC_SUGGESTED_VERSION})
    ShowItem(id, show);
  RedrawWindow();
}

}  // namespace hestora::wizard
