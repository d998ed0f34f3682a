// The system's own dialogs and settings for the native view: message boxes,
// the shell's folder browser, the message font, the screen's DPI and the
// wait cursor. Windows are passed as opaque handles so that the model's
// headers and the system's stay apart.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/view.h"

namespace hestora::ui {

// MessageBoxW, modal to owner; *shown holds the box's window while it is open.
int RunNativeMessageBox(void* owner, const MessageBoxRecord& box, void** shown);
// Ends an open box with this answer, as a click of its button would.
void AnswerNativeMessageBox(void* box, int answer);
std::optional<std::string> BrowseNativeFolder(void* owner, const std::string& title);
int NativeLogPixelsY();
LOGFONT NativeMessageFont();
void ShowNativeWaitCursor(bool on);

}  // namespace hestora::ui
