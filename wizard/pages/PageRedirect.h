// How a page moves the wizard while it handles Next or Back: it selects a
// page index and lets the press go on, and the sheet steps one page on (Next)
// or back (Back) from that index. In automatic mode the welcome page is
// missing, so one index leads to different pages in the two modes.
#pragma once

#include "platform/ui/property_sheet.h"

namespace hestora::wizard {

// Whether the message is the sheet's notification `code` (PSN_WIZNEXT...).
inline bool IsWizardNotification(ui::UINT message, ui::LPARAM lParam, ui::UINT code) {
  return message == ui::WM_NOTIFY && reinterpret_cast<const ui::NMHDR*>(lParam)->code == code;
}

// Selects index before the press steps on. The page that is active already
// is not activated again, which would only restart its timers.
inline void SelectBeforeStep(ui::CPropertyPage& page, int index) {
  ui::CPropertySheet* sheet = page.GetSheet();
  if (sheet && sheet->GetActiveIndex() != index) sheet->SetActivePage(index);
}

}  // namespace hestora::wizard
