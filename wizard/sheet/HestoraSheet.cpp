/*
 * Adjusts the sheet's buttons once the base class has set up the dialog, and puts a question in
 * front of the Cancel click before the base class acts on it.
 */
#include "wizard/sheet/HestoraSheet.h"

#include "platform/ui/resources.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/resources/resource.h"

namespace hestora::wizard {

using namespace ui;

// The cast makes the argument a number; a bare 0 could also convert to a null pointer.
CHestoraSheet::CHestoraSheet() : CPropertySheet(static_cast<UINT>(0)) {}

BOOL CHestoraSheet::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  if (CWnd* help = GetDlgItem(IDHELP)) help->ShowWindow(SW_HIDE);
  if (theApp.m_bAutoMode) {
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
  }
  return result;
}

BOOL CHestoraSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Command handlers of the sheet come first.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;

  // Returning TRUE swallows the click, so the wizard stays open unless the user answers OK. In
  // automatic mode page 2 still asks, and page 3 does not.
  if (IsPushButtonClick(wParam, lParam, IDCANCEL) &&
      (!theApp.m_bAutoMode || GetActiveIndex() != kAutoModeDownloadIndex)) {
    const std::string warning = LoadResourceString(IDS_CANCEL_WARNING);
    if (MessageBox(warning.c_str(), "Warning", MB_OKCANCEL) != IDOK) return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

}  // namespace hestora::wizard
