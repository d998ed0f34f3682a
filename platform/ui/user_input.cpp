/*
 * Plays a user's actions on the model in two layers. UserClick and UserSelect change the control
 * and send WM_COMMAND to its parent, without telling the observers. The functions that take a
 * sheet find the control by id, check that it can be used, report the action and then call the
 * lower layer. The report goes out first, so that observers hear of the action before the changes
 * it causes.
 */
#include "platform/ui/user_input.h"

#include "platform/ui/observers.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {
namespace {

// Ids without a name keep their number, so IDOK is reported as "press 1".
std::string ButtonAction(int id) {
  switch (id) {
    case ID_WIZBACK:
      return "back";
    case ID_WIZNEXT:
      return "next";
    case ID_WIZFINISH:
      return "finish";
    case IDCANCEL:
      return "cancel";
    case IDHELP:
      return "help";
    default:
      return "press " + std::to_string(id);
  }
}

// A sheet counts as open from the time it has a window until it has ended.
bool IsOpen(const CPropertySheet& sheet) { return sheet.m_hWnd && !sheet.IsEnded(); }

}  // namespace

void ReportUserAction(const std::string& action) {
  NotifyObservers([&](UiObserver& o) { o.OnUserAction(action); });
}

bool UserClick(CWnd& control) {
  WindowState* state = control.State();
  if (!state || !state->isControl || !state->visible || !state->enabled || !state->parent) return false;
  // A sheet's own buttons go through PressButton and get no WM_COMMAND from here; the result tells
  // whether the sheet accepted the press.
  if (auto* sheet = dynamic_cast<CPropertySheet*>(state->parent)) return sheet->PressButton(state->id) != FALSE;
  if (state->kind == ControlKind::CheckBox)
    static_cast<CButton&>(*state->object).SetCheck(state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  // The id goes in the low word and the notification in the high word; BN_CLICKED is 0, so for id
  // 1001 wParam is simply 1001. What the handler returns is ignored, and the click counts as done.
  state->parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(state->id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(state->object));
  return true;
}

// The comparison is exact and case-sensitive, and among duplicates the first one wins. A control
// that is not a drop-down list gives -1 as well.
int FindItem(const CWnd& list, const std::string& text) {
  const WindowState* state = list.State();
  if (!state || state->kind != ControlKind::DropDownList) return -1;
  for (std::size_t i = 0; i < state->items.size(); ++i)
    if (state->items[i] == text) return static_cast<int>(i);
  return -1;
}

bool UserSelect(CWnd& list, int index) {
  WindowState* state = list.State();
  if (!state || state->kind != ControlKind::DropDownList || !state->visible || !state->enabled || !state->parent ||
      index < 0 || index >= static_cast<int>(state->items.size()))
    return false;
  // The selection is set before the parent is told, so a handler that reads the list sees the new
  // choice. With CBN_SELCHANGE as 1 in the high word, id 1001 gives a wParam of 0x103E9. Choosing
  // the current item again still notifies.
  static_cast<CComboBox&>(*state->object).SetCurSel(index);
  state->parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(state->id), CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(state->object));
  return true;
}

}  // namespace hestora::ui

namespace hestora::ui {

// Because the active page is searched first, an id used on both the page and the sheet finds the
// page's control.
CWnd* FindControl(CPropertySheet* sheet, int id) {
  if (!sheet || !sheet->m_hWnd) return nullptr;
  if (CPropertyPage* page = sheet->GetActivePage())
    if (CWnd* control = page->GetDlgItem(id)) return control;
  return sheet->GetDlgItem(id);
}

bool PressSheetButton(CPropertySheet& sheet, int buttonId) {
  if (!IsOpen(sheet)) return false;
  CWnd* button = sheet.GetDlgItem(buttonId);
  if (!button || !button->IsWindowVisible() || !button->IsWindowEnabled()) return false;
  // Reported before the press, so the action stays in the record even if UserClick then returns
  // false.
  ReportUserAction(ButtonAction(buttonId));
  return UserClick(*button);
}

bool ClickControl(CPropertySheet& sheet, int controlId) {
  if (!IsOpen(sheet)) return false;
  CWnd* control = FindControl(&sheet, controlId);
  if (!control) return false;
  // Sheet buttons are handed over so that they are reported by name: Next becomes "next", not
  // "click 12324".
  if (control->GetParent() == &sheet) return PressSheetButton(sheet, controlId);
  if (!control->IsWindowVisible() || !control->IsWindowEnabled()) return false;
  ReportUserAction("click " + std::to_string(controlId));
  return UserClick(*control);
}

bool CheckControl(CPropertySheet& sheet, int controlId, bool checked) {
  CWnd* control = FindControl(&sheet, controlId);
  if (!IsOpen(sheet) || !control || control->State()->kind != ControlKind::CheckBox) return false;
  // A box already in the wanted state is a success with no report and no WM_COMMAND, even when it
  // is hidden or disabled. Otherwise one click toggles it, and the result tells whether the click
  // was made, not what state the box ended in.
  if ((control->State()->check == BST_CHECKED) == checked) return true;
  return ClickControl(sheet, controlId);
}

bool SelectItem(CPropertySheet& sheet, int controlId, const std::string& item) {
  CWnd* control = FindControl(&sheet, controlId);
  if (!IsOpen(sheet) || !control) return false;
  // The index is looked up before anything is reported, so an unknown item leaves no trace with
  // the observers.
  int index = FindItem(*control, item);
  if (index < 0 || !control->IsWindowVisible() || !control->IsWindowEnabled()) return false;
  ReportUserAction("select " + std::to_string(controlId) + " " + item);
  return UserSelect(*control, index);
}

}  // namespace hestora::ui
