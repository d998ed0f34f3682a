// The native sheet's keyboard as a user at it meets it: keys go to the
// focused window through the thread's message loop, whose dialog manager
// (the sheet's) turns them into button presses.
#pragma once

#include <functional>
#include <string>

namespace hestora::ui::testing {

// Calls tick from the thread's message loop every ms milliseconds until
// StopTicks.
void StartTicks(int ms, std::function<void()> tick);
void StopTicks();

// Whether this thread shows a top-level dialog (the sheet's window).
bool SheetShown();
// The text of the window that has the focus; empty when none has it.
std::string FocusedText();
// Moves the focus to the control of this id on the current page, else among
// the sheet's buttons, the way Tab moves it; false when there is none.
bool FocusControl(int id);

enum class Key { Enter, Escape };
// Posts the key's press and release to the focused window; false when none
// has the focus.
bool PressKey(Key key);

}  // namespace hestora::ui::testing
