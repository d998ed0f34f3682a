// The page that finds out what is connected. Once a second it counts the
// devices in firmware-upgrade mode and the Talvio II microphones; for exactly
// one microphone it shows the device's version and the catalogue's newest
// image of the same major version, and decides whether the microphone can be
// switched into firmware-upgrade mode by command. On Next, or by itself in
// automatic mode, it sends that command and leads past the manual
// instructions. Without administrator rights it offers only Back.
//
// It owns the program's one HID manager for the whole run and reaches it only
// through the manager's base interface.
#pragma once

#include <string>

#include "mvkusblb/MvkUsbLb.h"
#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDeviceStatus : public ui::CPropertyPage {
 public:
  CPageDeviceStatus();

  ui::BOOL OnSetActive() override;
  ui::BOOL OnKillActive() override;
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  // Counts both kinds of device and sets the count text; returns the total.
  int CountDevices();
  // The Talvio II microphones, after the manager enumerated afresh.
  int CountHidDevices();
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
  void EvaluateMicrophone();
  // Selects the page the press steps on from, or leaves it a plain Next.
  void OnNext();
  // The switch into firmware-upgrade mode; a failure is told.
  bool SendUpgradeModeCommand();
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
  // A tick or press is being handled; a tick that comes meanwhile, from
  // inside one of its message boxes, is dropped.
  bool m_bBusy = false;
};

}  // namespace hestora::wizard
