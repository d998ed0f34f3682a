// The page that tells the user how to switch the device into
// firmware-upgrade mode by hand, with a picture of the buttons to hold. Next
// skips the driver installation page when a device in firmware-upgrade mode
// is already there.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDeviceConnect : public ui::CPropertyPage {
 public:
  CPageDeviceConnect();

  ui::BOOL OnSetActive() override;
  ui::BOOL OnWndMsg(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;
  void DoDataExchange(ui::CDataExchange* dx) override;

 private:
  std::string m_strConnectSteps;
  ui::CStatic m_picture;
};

}  // namespace hestora::wizard
