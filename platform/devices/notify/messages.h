// Window messages of the platform layer (the wizard framework has its own
// window type): window classes, hidden top-level windows owned by the thread
// that created them, per-thread message queues, window procedures.
//
// A thread's queue exists from its first call of this header. Posting is
// safe from any thread and never blocks; GetMessage blocks. A window's
// procedure runs only on its owning thread, from CreateWindowEx (WM_CREATE),
// DispatchMessage and DestroyWindow (WM_DESTROY). When a thread ends, its
// windows go with it, without further messages.
//
// Failures return 0/null/false and leave the reason in GetLastError().
#pragma once

#include <cstdint>

#include "platform/devices/modules.h"

namespace hestora::platform {

using HWND = struct HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;
using WNDPROC = LRESULT (*)(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr std::uint32_t WM_HOTKEY = 0x0312;
inline constexpr std::uint32_t WM_USER = 0x0400;

inline constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr std::uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr std::uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr std::uint32_t ERROR_INVALID_THREAD_ID = 1444;

struct MSG {
  HWND hwnd;  // null for a thread message
  std::uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

// Icons, cursors, brushes and menus do not exist here; those members must be
// null.
struct WNDCLASS {
  std::uint32_t style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  void* hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  std::int32_t style;
  const char* lpszName;
  const char* lpszClass;
  std::uint32_t dwExStyle;
};

// A class name is unique in the process, compared ignoring case: a second
// registration fails with ERROR_CLASS_ALREADY_EXISTS. A class without name
// or procedure fails with ERROR_INVALID_PARAMETER.
ATOM RegisterClass(const WNDCLASS* windowClass);

// Creates a top-level window of a registered class (ERROR_CANNOT_FIND_WND_CLASS
// otherwise) owned by the calling thread, and sends it WM_CREATE with a
// CREATESTRUCT whose lpCreateParams is `param`. A procedure that answers
// WM_CREATE with -1 refuses the window: null. Windows are never shown, so
// position, size and styles are kept for WM_CREATE only; parents and menus
// are not supported (ERROR_INVALID_PARAMETER).
HWND CreateWindowEx(std::uint32_t exStyle, const char* className, const char* windowName, std::uint32_t style, int x,
                    int y, int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
HWND CreateWindow(const char* className, const char* windowName, std::uint32_t style, int x, int y, int width,
                  int height, HWND parent, void* menu, HINSTANCE instance, void* param);

// Sends WM_DESTROY and removes the window with the messages still queued for
// it. Only the owning thread may (ERROR_ACCESS_DENIED otherwise). Blocks only
// while a bus event is being posted to the window.
bool DestroyWindow(HWND window);

// Whether a window exists now. Does not block.
bool IsWindow(HWND window);

// The first window made, of any thread, with that class name and title (both
// compared ignoring case; a null one matches any), or null. Does not block.
HWND FindWindow(const char* className, const char* windowName);

// The answer of a window procedure to a message it does not handle: 0.
LRESULT DefWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// Queues a message for a window's thread (ERROR_INVALID_WINDOW_HANDLE for an
// unknown window), or for a thread (ERROR_INVALID_THREAD_ID when the thread
// has no queue). Messages come out in the order they were posted.
bool PostMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(std::uint32_t threadId, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the exit code to the calling thread.
void PostQuitMessage(int exitCode);

// Waits for the next message of the calling thread's queue. 1 for a message,
// 0 for WM_QUIT, -1 (ERROR_INVALID_PARAMETER) for a filter: only a null
// window and a 0..0 range are supported.
int GetMessage(MSG* message, HWND window, std::uint32_t messageFilterMin, std::uint32_t messageFilterMax);

// There are no keyboard messages to translate: always false.
bool TranslateMessage(const MSG* message);

// Calls the procedure of the message's window on the calling thread, which
// must own it, and returns its answer; 0 for thread messages and windows that
// are gone. Data that came with a posted record (device notifications) stays
// valid until the procedure has returned.
LRESULT DispatchMessage(const MSG* message);

}  // namespace hestora::platform
