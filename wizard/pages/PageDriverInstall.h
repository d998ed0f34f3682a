// The page that tells the user how to install the firmware-upgrade driver,
// shows the folder that holds it and checks every 500 ms for a device in
// firmware-upgrade mode; once one is there it offers Next, or in automatic
// mode goes on to the download page by itself.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDriverInstall : public ui::CPropertyPage {
 public:
  CPageDriverInstall();

  ui::BOOL OnSetActive() override;
  ui::BOOL OnKillActive() override;
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  // The periodic check, also run by the (hidden) test button.
  void CheckForDfuDevice();

  static constexpr ui::UINT kCheckIntervalMs = 500;

 private:
  static constexpr ui::UINT_PTR kCheckTimer = 0;

  std::string m_strDriverSteps;
  ui::CButton m_btnTestDevice;
  std::string m_strDriverNote;
  std::string m_strDriverFolder;
  std::string m_strWaitStatus;
  bool m_bChecking = false;
};

}  // namespace hestora::wizard
