// The wizard sheet: hides Help always and Cancel in automatic mode, and asks
// before Cancel closes the wizard.
#pragma once

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

class CHestoraSheet : public ui::CPropertySheet {
 public:
  CHestoraSheet();

  ui::BOOL OnInitDialog() override;
  ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;

  // The page index of the firmware download page in automatic mode: it
  // closes the sheet itself after a successful load, through the same Cancel
  // click, which must not ask.
  static constexpr int kAutoModeDownloadIndex = 3;
};

}  // namespace hestora::wizard
