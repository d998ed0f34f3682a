/*
 * Counts devices, evaluates what it found and decides where Next leads, as chains of callbacks.
 * Manager calls go through Aside, which runs them off the user-interface thread and brings their
 * result back to it. Timer ticks and Refresh enter at UpdateDeviceStatus, a press of Next at
 * OnNext, and both normally reach CountDevices. Working() keeps these entries from overlapping: a
 * tick is dropped, while a press is remembered. Each activation has its own number, so results
 * asked for before the page was left are discarded.
 */
#include "wizard/pages/PageDeviceStatus.h"

#include "platform/core/user_rights.h"
#include "platform/devices/modules.h"
#include "platform/ui/app.h"
#include "platform/ui/view.h"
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

// What CountHidDevices returns for a manager that failed to close or open.
constexpr std::int32_t kCloseFailed = -1;
constexpr std::int32_t kOpenFailed = -2;
// A decided Next that selects nothing before it steps on.
constexpr int kPlainNext = -1;

// Marks the page busy for a block. It puts back the earlier value instead of false, so an inner
// scope does not end the busy state of an outer one. A message box opened inside still lets timer
// messages through, and those ticks are then dropped.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy), m_was(busy) { m_busy = true; }
  ~BusyScope() { m_busy = m_was; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
  bool m_was;
};

}  // namespace

CPageDeviceStatus::CPageDeviceStatus() : CPropertyPage(IDD_DEVICE_STATUS, 0, IDS_STATUS_TITLE, IDS_STATUS_SUBTITLE) {
  OnClicked(IDC_REFRESH, [this] {
    if (Working()) return;
    const BusyScope busy(m_bBusy);
    UpdateDeviceStatus();
  });
}

// The work running aside uses this object and its manager, so it has to end before the members are
// destroyed.
CPageDeviceStatus::~CPageDeviceStatus() { CurrentView().FinishAside(); }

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

// Counts the call in m_nAside, which makes Working() true until the call is back. The result
// travels in shared storage owned by both lambdas, and the activation is noted now so that it can
// be compared on return.
void CPageDeviceStatus::Aside(std::function<std::int32_t()> work, std::function<void(std::int32_t)> then) {
  ++m_nAside;
  auto result = std::make_shared<std::int32_t>(0);
  const std::weak_ptr<bool> alive = m_pAlive;
  const int activation = m_nActivation;
  CurrentView().RunAside([work = std::move(work), result] { *result = work(); },
                         [this, alive, activation, result, then = std::move(then)] {
                           // Must come before any use of a member: once the page is destroyed,
                           // m_pAlive is gone and `this` no longer points to a page.
                           if (alive.expired()) return;
                           // Lowered even for a call of an earlier activation; otherwise Working()
                           // would stay true and ticks would be dropped from then on.
                           --m_nAside;
                           if (activation == m_nActivation) {
                             const BusyScope busy(m_bBusy);
                             then(*result);
                           }
                           // The scope above has ended, so Working() now tells whether `then`
                           // started a further call. If it did, the waiting press is left for that
                           // call's return, and the decision comes after the whole chain.
                           if (m_bNextWaiting && !Working()) {
                             m_bNextWaiting = false;
                             const BusyScope busy(m_bBusy);
                             DecideNext();
                           }
                         });
}

BOOL CPageDeviceStatus::OnSetActive() {
  {
    const BusyScope busy(m_bBusy);
    ++m_nActivation;
    m_bNextWaiting = m_bNextDecided = m_bPressAgain = false;
    // No total is negative, so the first count of this activation always gets past the comparison
    // in Evaluate.
    m_nLastDeviceCount = -1;
    SetWizardButtons(theApp.m_bAutoMode ? 0 : PSWIZB_BACK);
    SetTimer(kPollTimer, kPollIntervalMs);
    Aside(
        [this] {
          const std::int32_t opened = OpenHidManager();
          m_bOpenAside = opened == 0;
          return opened;
        },
        [this](std::int32_t opened) {
          theApp.m_bHidManagerOpen = opened == 0;
          if (!theApp.m_bHidManagerOpen) {
            Message("HID manager could not be initialized. Only devices in firmware upgrade mode can be handled.");
          }
          // A switch that succeeded leaves this flag set. Without clearing it, coming back to the
          // page would send the command again before anything was counted.
          m_bAutoSwitchPending = false;
          UpdateDeviceStatus();
        });
  }
  return CPropertyPage::OnSetActive();
}

BOOL CPageDeviceStatus::OnKillActive() {
  KillTimer(kPollTimer);
  // Also when the page is left before its open came back.
  Aside(
      [this] {
        // Tested inside the work and not before queuing it, so an open queued earlier has already
        // recorded its outcome here, and a failed open is not followed by a close.
        if (!m_bOpenAside) return 0;
        m_bOpenAside = false;
        return Manager().Close(kAllDevices);
      },
      [](std::int32_t) {});
  // Nothing asked aside for this activation applies once it is left.
  ++m_nActivation;
  // Forgets a half-finished press, so a decision made for this visit cannot steer the next one.
  m_bNextWaiting = m_bNextDecided = m_bPressAgain = false;
  return CPropertyPage::OnKillActive();
}

BOOL CPageDeviceStatus::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kPollTimer) {
    if (!Working()) {
      const BusyScope busy(m_bBusy);
      UpdateDeviceStatus();
    }
    *result = 0;
    return TRUE;
  }
  if (IsWizardNotification(message, lParam, PSN_WIZNEXT)) {
    OnNext();
    // Undecided, the press waits on this page.
    *result = m_bPressAgain ? -1 : 0;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}

std::int32_t CPageDeviceStatus::CountHidDevices(bool managerOpen) {
  if (!managerOpen) return 0;
  if (Manager().Close(kAllDevices) != 0) return kCloseFailed;
  // Recorded so that OnKillActive does not close a manager whose reopening failed.
  m_bOpenAside = OpenHidManager() == 0;
  if (!m_bOpenAside) return kOpenFailed;
  return Manager().GetNumHidDevices(kTalvio2DeviceId);
}

// The firmware-upgrade devices are counted at once on this thread, the microphones aside. Both
// totals are combined when the second count returns, so `counted` may run after this method has
// returned.
void CPageDeviceStatus::CountDevices(std::function<void(int)> counted) {
  if (!CountDfuDevices(m_nDfuDevices)) {
    Message("Could not get number of DFU devices. Please restart the application.");
    m_nDfuDevices = 0;
  }
  // Copied here because the work aside should not read the application object while this thread
  // may change it.
  const bool managerOpen = theApp.m_bHidManagerOpen;
  Aside([this, managerOpen] { return CountHidDevices(managerOpen); },
        [this, counted = std::move(counted)](std::int32_t found) {
          if (found == kCloseFailed) Message("Error closing HID manager.");
          if (found == kOpenFailed) Message("Error opening HID manager.");
          // A failed count is treated as no microphones: with one device in firmware-upgrade mode
          // and a result of -2, the total is 1.
          m_nHidDevices = found < 0 ? 0 : found;
          const int total = m_nDfuDevices + m_nHidDevices;
          if (total == 0) {
            m_strDeviceCount = kNoDevices;
          } else if (total == 1) {
            m_strDeviceCount = m_nHidDevices == 1 ? "One device found." : "One device found in firmware upgrade mode.";
          } else {
            m_strDeviceCount = std::to_string(total) + " devices found. Please connect only one device to continue.";
          }
          UpdateData(FALSE);
          counted(total);
        });
}

// A pending automatic switch takes the place of the count. EvaluateMicrophone sets the flag during
// one tick, and the command goes out on a later one.
void CPageDeviceStatus::UpdateDeviceStatus() {
  if (m_bAutoSwitchPending) {
    // A failure leaves the switch pending, so the next tick tries again.
    SendUpgradeModeCommand([this](bool sent) {
      if (sent) GetSheet()->SetActivePage(kRedirectAfterSwitch);
    });
    return;
  }
  CountDevices([this](int total) { Evaluate(total); });
}

void CPageDeviceStatus::Evaluate(int total) {
  const bool autoMode = theApp.m_bAutoMode;
  // A device that changes its kind keeps the total: a microphone coming back
  // from firmware-upgrade mode must not keep the texts of that mode.
  if (total == m_nLastDeviceCount && m_nHidDevices == m_nLastHidDevices) return;
  m_nLastDeviceCount = total;
  m_nLastHidDevices = m_nHidDevices;

  // Next stays available with no device found, since the device may be in firmware-upgrade mode
  // without its driver, as the text for that case explains.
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
    // Comes last so that it overrides the Next button that the steps above may have offered.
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
  // `found` is tested before the next call, so info keeps the matching record: with a foot switch
  // at index 0 and the microphone at 1, the loop ends before index 2 is read. A nonzero return
  // marks the end of the list or an error.
  for (std::uint32_t index = 0; !found && Manager().GetDeviceInfo(index, &info) == 0; ++index) {
    found = info.dwDeviceCategory == mvkusblb::HID_CATEGORY_TALVIO2;
  }
  if (!found) {
    // Evaluate has already stored the counts, so this message is not repeated every second while
    // they stay the same.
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
  // Kept on the application object because DecideNext reads it later, when Next is pressed.
  theApp.m_bSwitchByCommand = suggestion.switchesByCommand;
  UpdateData(FALSE);

  if (autoMode && newFirmware && theApp.m_bSwitchByCommand && IsUserAdmin()) m_bAutoSwitchPending = true;
}

// Usually handles one press in two passes. The first starts the decision, or leaves it to the call
// still running, and holds the wizard on this page; the second, made by Decided, finds the
// decision ready and applies it. If the decision is ready before the first pass ends, that pass
// applies it at once.
void CPageDeviceStatus::OnNext() {
  if (!m_bNextDecided) {
    if (Working()) {
      m_bNextWaiting = true;
    } else {
      const BusyScope busy(m_bBusy);
      DecideNext();
    }
  }
  if (!m_bNextDecided) {
    m_bPressAgain = true;
    return;
  }
  // Both flags are used up here, so a later press counts the devices afresh.
  m_bNextDecided = m_bPressAgain = false;
  if (m_nNextRedirect != kPlainNext) SelectBeforeStep(*this, m_nNextRedirect);
}

// Counts again instead of relying on the last tick, because a device may have been plugged in or
// removed since. One device in firmware-upgrade mode leads to the download page; two devices of
// whatever kind give a plain Next.
void CPageDeviceStatus::DecideNext() {
  CountDevices([this](int total) {
    if (total == 1 && m_nDfuDevices == 1) {
      Decided(kRedirectToDownload);
    } else if (total == 1 && theApp.m_bSwitchByCommand) {
      // A failure leaves a plain Next: the connection page with the manual
      // instructions.
      SendUpgradeModeCommand([this](bool sent) { Decided(sent ? kRedirectAfterSwitch : kPlainNext); });
    } else {
      Decided(kPlainNext);
    }
  });
}

void CPageDeviceStatus::Decided(int redirect) {
  // Stored before the button is pressed again, since OnNext reads both values when that press
  // arrives.
  m_nNextRedirect = redirect;
  m_bNextDecided = true;
  if (!m_bPressAgain) return;  // decided while the press is still handled
  // Next may have gone meanwhile; then the press is dropped.
  if (!GetSheet()->PressButton(ID_WIZNEXT)) m_bNextDecided = m_bPressAgain = false;
}

// The failure message is shown before `sent` runs, so the user has closed it by the time the
// caller moves on.
void CPageDeviceStatus::SendUpgradeModeCommand(std::function<void(bool)> sent) {
  Aside([this] { return SwitchToUpgradeMode(Manager(), kTalvio2DeviceId); },
        [this, sent = std::move(sent)](std::int32_t result) {
          if (result != 0) Message("Could not change to firmware upgrade mode. HID manager error.");
          sent(result == 0);
        });
}

bool CPageDeviceStatus::IsUserAdmin() { return platform::IsUserAdministrator(); }

void CPageDeviceStatus::ShowVersionControls(bool show) {
  for (int id : {IDC_CURRENT_VERSION_LABEL, IDC_CURRENT_VERSION, IDC_SUGGESTED_VERSION_LABEL, IDC_SUGGESTED_VERSION})
    ShowItem(id, show);
  RedrawWindow();
}

}  // namespace hestora::wizard
