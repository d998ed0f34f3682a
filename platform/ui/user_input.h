// What a user's click or choice does to the model, the same in both views:
// the control must exist, show and be enabled; a check box toggles before
// its parent hears of the click; a list's choice notifies CBN_SELCHANGE.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace hestora::ui {

// A sheet button or any control of a page; false when it cannot be used.
bool UserClick(CWnd& control);
bool UserSelect(CWnd& list, int index);
// The index of the item with exactly this text, or -1.
int FindItem(const CWnd& list, const std::string& text);
// Tells the observers what the user did.
void ReportUserAction(const std::string& action);

// The user's actions on an open sheet, reported to the observers; false
// when the button or control cannot be used. Controls are looked up on the
// active page first, then on the sheet.
CWnd* FindControl(CPropertySheet* sheet, int id);
bool PressSheetButton(CPropertySheet& sheet, int buttonId);
bool ClickControl(CPropertySheet& sheet, int controlId);
bool CheckControl(CPropertySheet& sheet, int controlId, bool checked);
bool SelectItem(CPropertySheet& sheet, int controlId, const std::string& item);

}  // namespace hestora::ui
