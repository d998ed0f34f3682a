// Shows a message box in the current view and tells the observers.
#pragma once

#include <string>

#include "platform/ui/types.h"

namespace hestora::ui {

int ShowMessageBox(CWnd* owner, std::string caption, std::string text, UINT type);

// The caption of application boxes: the application's name.
std::string ApplicationName();

}  // namespace hestora::ui
