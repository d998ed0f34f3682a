// Lists the files of a folder into a combo box.
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace hestora::wizard {

// Adds to combo the names, without their last extension, of the files that
// match mask (e.g. "*.bin") in folder, which is taken below the program's
// own folder by the path-append rule (empty: the program's folder; starting
// with '/': used as it is). When nothing matches, string messageId is shown
// in an error box with the searched pattern in place of its "%s", and combo
// is left as it was. A non-empty selection then selects the first item that
// begins with it, ignoring case, trying the first item last.
void FillComboFromFolder(ui::CComboBox& combo, const std::string& folder, const std::string& mask,
                         const std::string& selection, ui::UINT messageId);

// The message text with the first "%s" replaced by value, as plain text.
std::string InsertIntoMessage(std::string message, const std::string& value);

}  // namespace hestora::wizard
