// This layer's declarations come before the system's headers, whose macros
// would otherwise rewrite them.
#include "platform/ui/win32/native_system.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::ui {
namespace {

using platform::detail::Narrow;
using platform::detail::Widen;

// The box being opened on this thread, found as its dialog window is created.
thread_local void** t_boxTarget = nullptr;
// Kept per thread along with the target, so boxes on different threads do not disturb each other.
thread_local ::HHOOK t_hook = nullptr;

::LRESULT CALLBACK WatchBoxCreation(int code, ::WPARAM wParam, ::LPARAM lParam) {
  // Only the first dialog created after the target was set is taken; once the target is filled,
  // later ones are ignored.
  if (code == HCBT_CREATEWND && t_boxTarget && !*t_boxTarget) {
    wchar_t name[16] = {};
    ::GetClassNameW(reinterpret_cast<::HWND>(wParam), name, 16);
    // #32770 is the system's class for dialogs. The box's buttons and texts have other classes and
    // do not match.
    if (std::wstring(name) == L"#32770") *t_boxTarget = reinterpret_cast<void*>(wParam);
  }
  return ::CallNextHookEx(t_hook, code, wParam, lParam);
}

}  // namespace

// While the box is open, *shown holds its window, which AnswerNativeMessageBox can use. The outer
// target and hook are saved and put back because a box may open while another one is running its
// message loop.
int RunNativeMessageBox(void* owner, const MessageBoxRecord& box, void** shown) {
  void** outerTarget = t_boxTarget;
  ::HHOOK outerHook = t_hook;
  *shown = nullptr;
  t_boxTarget = shown;
  // The hook watches this thread alone. If it cannot be set, the box still opens and *shown stays
  // null.
  t_hook = ::SetWindowsHookExW(WH_CBT, WatchBoxCreation, nullptr, ::GetCurrentThreadId());
  const int answer =
      ::MessageBoxW(static_cast<::HWND>(owner), Widen(box.text).c_str(), Widen(box.caption).c_str(), box.type);
  if (t_hook) ::UnhookWindowsHookEx(t_hook);
  t_hook = outerHook;
  t_boxTarget = outerTarget;
  *shown = nullptr;
  return answer;
}

// Acts as a click on the button whose id is the answer. It is posted, so the caller does not wait
// and the box closes from its own loop.
void AnswerNativeMessageBox(void* box, int answer) {
  ::PostMessageW(static_cast<::HWND>(box), WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

std::optional<std::string> BrowseNativeFolder(void* owner, const std::string& title) {
  const std::wstring wideTitle = Widen(title);
  ::BROWSEINFOW info = {};
  info.hwndOwner = static_cast<::HWND>(owner);
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  ::PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  // The path is read before the item list is freed. A chosen folder without a file system path
  // gives no result, just like a cancelled box.
  const bool found = ::SHGetPathFromIDListW(chosen, path);
  ::CoTaskMemFree(chosen);
  if (!found) return std::nullopt;
  return Narrow(path);
}

int NativeLogPixelsY() {
  ::HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

LOGFONT NativeMessageFont() {
  ::NONCLIENTMETRICSW metrics = {};
  // The system checks this size, so it must be set before the call.
  metrics.cbSize = sizeof(metrics);
  LOGFONT result;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    SetFaceName(result, "MS Shell Dlg");
    result.lfHeight = -11;
    return result;
  }
  const ::LOGFONTW& font = metrics.lfMessageFont;
  // Copied field by field because the model's font is a type of its own, with a narrow face name.
  result.lfHeight = font.lfHeight;
  result.lfWidth = font.lfWidth;
  result.lfWeight = font.lfWeight;
  result.lfItalic = font.lfItalic;
  result.lfUnderline = font.lfUnderline;
  result.lfStrikeOut = font.lfStrikeOut;
  result.lfCharSet = font.lfCharSet;
  result.lfQuality = font.lfQuality;
  result.lfPitchAndFamily = font.lfPitchAndFamily;
  SetFaceName(result, Narrow(font.lfFaceName).c_str());
  return result;
}

// Lasts until a window sets the cursor again, usually at the next mouse move.
void ShowNativeWaitCursor(bool on) { ::SetCursor(::LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW)); }

}  // namespace hestora::ui
