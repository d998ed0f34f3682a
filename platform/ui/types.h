// The scalar types, message numbers and flag values that wizard code passes
// to the framework, under the names that code was written with. Values are
// those of the original platform wherever a caller could store or compare
// them; pointer-carrying values (WPARAM, LPARAM, LRESULT) are pointer-sized.
#pragma once

#include <cstdint>

namespace hestora::ui {

class CWnd;

using BOOL = int;
inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window handle is the framework's window object itself; null for none.
using HWND = CWnd*;
// The program's module instance; only compared with null and passed on.
using HINSTANCE = void*;
using HMODULE = HINSTANCE;

constexpr WORD LOWORD(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
// Resource ids are plain numbers here; kept so resource references read as usual.
constexpr UINT MAKEINTRESOURCE(UINT id) { return id; }

// Window messages that reach a window's OnWndMsg.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;

// Notification codes of WM_COMMAND (high word of wParam).
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;

// Answers to WM_GETDLGCODE.
inline constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr UINT DLGC_STATIC = 0x0100;
inline constexpr UINT DLGC_BUTTON = 0x2000;

// Button styles (the low four bits of a button's style).
inline constexpr UINT BS_PUSHBUTTON = 0x0;
inline constexpr UINT BS_DEFPUSHBUTTON = 0x1;
inline constexpr UINT BS_CHECKBOX = 0x2;
inline constexpr UINT BS_AUTOCHECKBOX = 0x3;
inline constexpr UINT BS_GROUPBOX = 0x7;
inline constexpr UINT BS_USERBUTTON = 0x8;
inline constexpr UINT BS_OWNERDRAW = 0xB;
inline constexpr UINT BS_TYPEMASK = 0xF;

// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Dialog results and command ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

// Message box types: buttons (low nibble) and icons.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
inline constexpr UINT MB_YESNOCANCEL = 0x03;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_RETRYCANCEL = 0x05;
inline constexpr UINT MB_TYPEMASK = 0x0F;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;

// Combo box results.
inline constexpr int CB_ERR = -1;

// Wizard buttons (mask of PSM_SETWIZBUTTONS, in lParam).
inline constexpr DWORD PSWIZB_BACK = 0x1;
inline constexpr DWORD PSWIZB_NEXT = 0x2;
inline constexpr DWORD PSWIZB_FINISH = 0x4;

// Sheet notifications to pages (code of the NMHDR of WM_NOTIFY).
inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
inline constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
inline constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

// Header of a WM_NOTIFY; lParam points at it.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// Sheet header flags (CPropertySheet::m_psh.dwFlags).
inline constexpr DWORD PSH_HASHELP = 0x00000200;
inline constexpr DWORD PSH_WIZARD = 0x00000020;
inline constexpr DWORD PSH_WATERMARK = 0x00008000;
inline constexpr DWORD PSH_HEADER = 0x00080000;
inline constexpr DWORD PSH_WIZARD97 = 0x01000000;
inline constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

// Page flags (CPropertyPage::m_psp.dwFlags).
inline constexpr DWORD PSP_HASHELP = 0x00000020;
inline constexpr DWORD PSP_HIDEHEADER = 0x00000800;
inline constexpr DWORD PSP_USEHEADERTITLE = 0x00001000;
inline constexpr DWORD PSP_USEHEADERSUBTITLE = 0x00002000;

// Size of the page structure that carries header title and subtitle.
inline constexpr DWORD PROPSHEETPAGE_V2_SIZE = 48;

// Screen metrics and system parameters.
inline constexpr int LOGPIXELSY = 90;
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;

// Font weights.
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

}  // namespace hestora::ui
