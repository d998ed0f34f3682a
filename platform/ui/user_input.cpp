#include "platform/ui/user_input.h"

#include "platform/ui/observers.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {

void ReportUserAction(const std::string& action) {
  NotifyObservers([&](UiObserver& o) { o.OnUserAction(action); });
}

bool UserClick(CWnd& control) {
  WindowState* state = control.State();
  if (!state || !state->isControl || !state->visible || !state->enabled || !state->parent) return false;
  if (auto* sheet = dynamic_cast<CPropertySheet*>(state->parent)) return sheet->PressButton(state->id) != FALSE;
  if (state->kind == ControlKind::CheckBox)
    static_cast<CButton&>(*state->object).SetCheck(state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  state->parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(state->id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(state->object));
  return true;
}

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
  static_cast<CComboBox&>(*state->object).SetCurSel(index);
  state->parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(state->id), CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(state->object));
  return true;
}

}  // namespace hestora::ui
