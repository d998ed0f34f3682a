// The page that tells the user how to install the firmware-upgrade driver
// and shows the folder that holds it. For now it offers Back and Next only.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageDriverInstall : public ui::CPropertyPage {
 public:
  CPageDriverInstall();

  ui::BOOL OnSetActive() override;
  void DoDataExchange(ui::CDataExchange* dx) override;

 private:
  std::string m_strDriverSteps;
  ui::CButton m_btnTestDevice;
  std::string m_strDriverNote;
  std::string m_strDriverFolder;
  std::string m_strWaitStatus;
};

}  // namespace hestora::wizard
