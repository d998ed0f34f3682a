/*
 * Drives the calling thread's native dialog from inside its own message loop. Focus and keys act
 * on the window that holds the focus, so a test uses them from the tick, which the loop runs while
 * the sheet's modal call blocks. Keys are posted, so they take effect only after the tick has
 * returned to the loop.
 */
#include "tests/platform/ui/win32/native_keys.h"

#include <windows.h>
#include <prsht.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::ui::testing {
namespace {

std::function<void()> g_tick;
UINT_PTR g_timer = 0;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_tick) g_tick();
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND Sheet() {
  HWND found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

void StartTicks(int ms, std::function<void()> tick) {
  g_tick = std::move(tick);
  // With no window given, the system picks the timer's id, which StopTicks needs. OnTick receives
  // no context, so it reaches the closure through g_tick.
  g_timer = ::SetTimer(nullptr, 0, static_cast<UINT>(ms), OnTick);
}

void StopTicks() {
  ::KillTimer(nullptr, g_timer);
  g_tick = nullptr;
}

bool SheetShown() { return Sheet() != nullptr; }

std::string FocusedText() {
  HWND focused = ::GetFocus();
  if (!focused) return "";
  wchar_t text[256] = {};
  ::GetWindowTextW(focused, text, 256);
  return platform::detail::Narrow(text);
}

bool FocusControl(int id) {
  HWND sheet = Sheet();
  if (!sheet) return false;
  HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND control = page ? ::GetDlgItem(page, id) : nullptr;
  if (!control) control = ::GetDlgItem(sheet, id);
  if (!control) return false;
  ::SendMessageW(::GetParent(control), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  return ::GetFocus() == control;
}

bool PressKey(Key key) {
  HWND focused = ::GetFocus();
  if (!focused) return false;
  const WPARAM code = key == Key::Enter ? VK_RETURN : VK_ESCAPE;
  // The scan code goes into bits 16 to 23 and the 1 is the repeat count; the release also sets
  // bits 30 and 31, for a key that was down and goes up.
  const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(static_cast<UINT>(code), MAPVK_VK_TO_VSC)) << 16;
  ::PostMessageW(focused, WM_KEYDOWN, code, scan | 1);
  ::PostMessageW(focused, WM_KEYUP, code, scan | 1 | (LPARAM{3} << 30));
  return true;
}

}  // namespace hestora::ui::testing
