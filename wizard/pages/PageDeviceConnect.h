// The page that tells the user how to switch the device into
// firmware-upgrade mode by hand, with a picture of the buttons to hold. For
// now it offers Back and Next only.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDeviceConnect : public ui::CPropertyPage {
 public:
  CPageDeviceConnect();

  ui::BOOL OnSetActive() override;
  void DoDataExchange(ui::CDataExchange* dx) override;

 private:
  std::string m_strConnectSteps;
  ui::CStatic m_picture;
};

}  // namespace hestora::wizard
