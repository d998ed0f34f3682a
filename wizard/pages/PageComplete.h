// The last page: reports the upgrade and offers to run through the wizard
// again for another device.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CPageComplete : public ui::CPropertyPage {
 public:
  CPageComplete();

  ui::BOOL OnSetActive() override;
  ui::LRESULT OnWizardNext() override;
  void DoDataExchange(ui::CDataExchange* dx) override;

  bool StartAgain() const { return m_bStartAgain; }

 private:
  void OnStartAgainClicked();
  void OfferNextOrFinish();

  std::string m_strCompleted;
  bool m_bStartAgain = false;
};

}  // namespace hestora::wizard
