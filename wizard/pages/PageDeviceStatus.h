// The page that finds out what is connected. Once a second it counts the
// devices in firmware-upgrade mode and the Talvio II microphones; for exactly
// one microphone it shows the device's version and the catalogue's newest
// image of the same major version, and decides whether the microphone can be
// switched into firmware-upgrade mode by command. On Next, or by itself in
// automatic mode, it sends that command and leads past the manual
// instructions. Without administrator rights it offers only Back.
//
// It owns the program's one HID manager for the whole run and reaches it only
// through the manager's base interface. The manager's calls that talk to the
// devices (an open reads each microphone's parameters, some twenty commands
// of tens of milliseconds each) run aside from the user-interface thread, in
// the order of the steps, so that the window keeps answering meanwhile; what
// follows each runs back on that thread, unless the page was left meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDeviceStatus : public ui::CPropertyPage {
 public:
  CPageDeviceStatus();
  // Waits for the manager's calls still running aside.
  ~CPageDeviceStatus() override;

  ui::BOOL OnSetActive() override;
  ui::BOOL OnKillActive() override;
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  // Counts both kinds of device and sets the count text; then `counted`
  // with the total.
  void CountDevices(std::function<void(int)> counted);
  // The Talvio II microphones, after the manager enumerated afresh; runs
  // aside, so it shows nothing: a negative result is a failed close or open.
  std::int32_t CountHidDevices(bool managerOpen);
  // The evaluation of each tick (and of the hidden Refresh button).
  void UpdateDeviceStatus();
  bool IsUserAdmin();
  void ShowVersionControls(bool show);

  // Tests put a manager of their own in place of the page's.
  void UseHidManager(mvkusblb::CHidManagerBase* manager) { m_pHidManager = manager; }

  static constexpr ui::UINT kPollIntervalMs = 1000;
  // The device id that selects the Talvio II microphones (their category).
  static constexpr std::uint32_t kTalvio2DeviceId = mvkusblb::HID_CATEGORY_TALVIO2;

 private:
  static constexpr ui::UINT_PTR kPollTimer = 0;

  mvkusblb::CHidManagerBase& Manager() { return *m_pHidManager; }
  std::int32_t OpenHidManager();
  // Runs work aside, then `then` with its result on the user-interface
  // thread, while the page is still the one that asked.
  void Aside(std::function<std::int32_t()> work, std::function<void(std::int32_t)> then);
  bool Working() const { return m_bBusy || m_nAside > 0; }
  void Evaluate(int total);
  void EvaluateMicrophone();
  // Decides where the press goes; a press that comes while the page works
  // waits for it. Once decided, the press is made again and steps on.
  void OnNext();
  void DecideNext();
  void Decided(int redirect);
  // The switch into firmware-upgrade mode, then `sent` with whether it went;
  // a failure is told.
  void SendUpgradeModeCommand(std::function<void(bool)> sent);
  void ShowItem(int id, bool show);
  void Message(const char* text);

  mvkusblb::CHidManager m_hidManager;
  mvkusblb::CHidManagerBase* m_pHidManager = &m_hidManager;
  int m_nDfuDevices = 0;
  int m_nHidDevices = 0;
  std::string m_strDeviceCount;
  std::string m_strCurrentVersion;
  std::string m_strStatus;
  std::string m_strSuggestedVersion;
  int m_nLastDeviceCount = -1;
  int m_nLastHidDevices = -1;  // microphones at the last evaluation
  bool m_bAutoSwitchPending = false;
  // A tick or press is being handled, or a call runs aside; a tick that
  // comes meanwhile is dropped.
  bool m_bBusy = false;
  int m_nAside = 0;
  bool m_bOpenAside = false;  // the manager is open; only the calls aside touch it
  int m_nActivation = 0;      // which activation a call aside belongs to
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
  // Next: pressed while the page worked; decided (and where to select
  // before the step: -1 none); waiting for the decision to press again.
  bool m_bNextWaiting = false;
  bool m_bNextDecided = false;
  int m_nNextRedirect = -1;
  bool m_bPressAgain = false;
};

}  // namespace hestora::wizard
