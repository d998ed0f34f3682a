// The application object, its registry-backed profile and the program-wide
// services pages call: message boxes, the wait cursor, the program's file
// name, the shell's open request and folder browser.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/types.h"
#include "platform/ui/window.h"

namespace hestora::ui {

class CWinApp {
 public:
  // appName: shown as the caption of application message boxes; null takes
  // the program's file name without folder and extension.
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The command line after the program name: arguments joined by one blank.
  const char* m_lpCmdLine = "";
  std::string m_pszAppName;
  std::string m_pszRegistryKey;  // empty until SetRegistryKey
  CWnd* m_pMainWnd = nullptr;

  // Returning FALSE ends the program (as every wizard does once its sheet closed).
  virtual BOOL InitInstance();
  virtual int ExitInstance() { return 0; }
  // The command-line switch that runs the program with nobody at it, for the
  // advice given where no window can open; null when there is none.
  virtual const char* UnattendedSwitch() const { return nullptr; }

  // Switches the profile to the registry: values live under
  // HKEY_CURRENT_USER\Software\<key>\<m_pszAppName>\<section>.
  void SetRegistryKey(const char* key);
  // Without a registry key the profile is off: reads give the default,
  // writes return FALSE. A write that fails says so on stderr, the first time.
  std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "");
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);
  UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);

  // Framework internals: set by RunApplication.
  void SetCommandLine(std::string commandLine);

 private:
  BOOL TellProfileNotKept(const char* entry, long status);
  std::string m_commandLine;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Application message box: the app's name as caption; MB_ICONEXCLAMATION is
// added when type has no icon. Returns the button chosen (IDOK, IDCANCEL...).
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);
// Message box owned by window (may be null); caption null means "Error".
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The wait cursor for the object's lifetime (nests).
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
// Nothing to initialise here; kept so start-up code reads as usual.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// The program's full file name: HESTORA_PROGRAM_PATH when set (tests place
// a program's settings beside a path of their choice), else the executable.
std::string ProgramFileName();
// Windows semantics: copies at most size-1 characters plus NUL; returns the
// characters copied, or size when the name was cut (0 for size 0).
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

// The shell's "open" of a file (other verbs fail). Returns a value > 32 on
// success, 2 when the file does not exist, 31 when nothing could open it.
// The real program runs HESTORA_OPEN_COMMAND (else xdg-open) with the path as
// its one argument, without a shell.
INT_PTR ShellExecute(HWND owner, const char* operation, const char* file, const char* parameters, const char* directory,
                     int showCommand);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
struct BROWSEINFO {
  HWND hwndOwner = nullptr;
  const char* pidlRoot = nullptr;  // no root folder
  const char* lpszTitle = nullptr;
  UINT ulFlags = 0;
};
// The shell's folder browser: the chosen folder's path, or none when the user
// cancelled or chose something without a file-system path.
std::optional<std::string> SHBrowseForFolder(const BROWSEINFO* info);

}  // namespace hestora::ui
