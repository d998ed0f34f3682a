// The page that finds out what is connected and reports the device's
// firmware version. For now it offers Back and Next only.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDeviceStatus : public ui::CPropertyPage {
 public:
  CPageDeviceStatus();

  ui::BOOL OnSetActive() override;
  void DoDataExchange(ui::CDataExchange* dx) override;

 private:
  std::string m_strDeviceCount;
  std::string m_strCurrentVersion;
  std::string m_strStatus;
  std::string m_strSuggestedVersion;
};

}  // namespace hestora::wizard
