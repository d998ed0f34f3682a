/*
 * Implements the application object and the program-wide services around it. The constructor
 * records the object in g_app, which the free functions consult for the caption, the main window
 * and the program's name. Profile calls open a section key under the current user, read or write
 * one value and close the key again. Message boxes, wait cursor changes, shell opens and folder
 * choices go to the current view, and observers are then told the outcome.
 */
#include "platform/ui/app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/environment.h"
#include "platform/core/error_text.h"
#include "platform/core/process.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/observers.h"
#include "platform/ui/view.h"

namespace hestora::ui {
namespace {

namespace reg = hestora::platform;

CWinApp* g_app = nullptr;
int g_waitDepth = 0;

// Takes the last path component and drops its last extension: "/opt/setup.tar.gz" gives
// "setup.tar", while ".profile" stays whole because its dot is at index 0. Without a slash, npos +
// 1 wraps to 0 and the whole string is used.
std::string FileStem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ProfileKeyPath(const CWinApp& app, const char* section) {
  // A null section leaves the path ending in a backslash after the application name.
  return "Software\\" + app.m_pszRegistryKey + "\\" + app.m_pszAppName + "\\" + (section ? section : "");
}

// Opens for reading and creates nothing, so looking up a missing section fails here and the caller
// falls back to its default.
reg::LSTATUS OpenSectionKey(const CWinApp& app, const char* section, reg::HKEY& key) {
  return reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, ProfileKeyPath(app, section).c_str(), 0, reg::KEY_READ, &key);
}

// With the keys above it, where missing.
reg::LSTATUS CreateSectionKey(const CWinApp& app, const char* section, reg::HKEY& key) {
  return reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, ProfileKeyPath(app, section).c_str(), 0, nullptr,
                             reg::REG_OPTION_NON_VOLATILE, reg::KEY_WRITE, nullptr, &key, nullptr);
}

}  // namespace

CWinApp::CWinApp(const char* appName) {
  m_pszAppName = appName ? appName : FileStem(ProgramFileName());
  // The application constructed last becomes the current one.
  g_app = this;
}

CWinApp::~CWinApp() {
  // Cleared only if still current, so destroying an older object does not unregister a newer one.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

void CWinApp::SetRegistryKey(const char* key) { m_pszRegistryKey = key ? key : ""; }

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) {
  std::string fallback = defaultValue ? defaultValue : "";
  if (m_pszRegistryKey.empty()) return fallback;
  reg::HKEY key = nullptr;
  if (OpenSectionKey(*this, section, key) != 0) return fallback;
  // The key is closed before the result is examined, so found and missing values take the same
  // path out.
  std::optional<std::string> value = reg::RegGetString(key, entry);
  reg::RegCloseKey(key);
  return value.value_or(fallback);
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
  if (m_pszRegistryKey.empty() || !entry) return FALSE;
  reg::HKEY key = nullptr;
  if (const reg::LSTATUS status = CreateSectionKey(*this, section, key); status != 0)
    return TellProfileNotKept(entry, status);
  // A null value removes the entry.
  reg::LSTATUS status = value ? reg::RegSetString(key, entry, value) : reg::RegDeleteValue(key, entry);
  reg::RegCloseKey(key);
  // Status 2 is the Windows code for "not found": an entry that is already absent counts as
  // removed.
  if (!value && status == 2) return TRUE;
  return status == 0 ? TRUE : TellProfileNotKept(entry, status);
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
  if (m_pszRegistryKey.empty()) return static_cast<UINT>(defaultValue);
  reg::HKEY key = nullptr;
  if (OpenSectionKey(*this, section, key) != 0) return static_cast<UINT>(defaultValue);
  std::optional<std::uint32_t> value = reg::RegGetDword(key, entry);
  reg::RegCloseKey(key);
  // Negative numbers survive the round trip as bits: -1 is written as 4294967295 and comes back as
  // that UINT, which the caller can cast to int.
  return value ? static_cast<UINT>(*value) : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
  if (m_pszRegistryKey.empty() || !entry) return FALSE;
  reg::HKEY key = nullptr;
  if (const reg::LSTATUS status = CreateSectionKey(*this, section, key); status != 0)
    return TellProfileNotKept(entry, status);
  reg::LSTATUS status = reg::RegSetDword(key, entry, static_cast<std::uint32_t>(value));
  reg::RegCloseKey(key);
  return status == 0 ? TRUE : TellProfileNotKept(entry, status);
}

BOOL CWinApp::TellProfileNotKept(const char* entry, long status) {
  // Once is enough: the user needs to know that what the program keeps will
  // not last, not hear it again for every value.
  static std::atomic<bool> told{false};
  // The exchange returns the old flag, so even with several threads failing at once a single one
  // prints. FALSE is returned either way, which lets the writers return this call directly.
  if (!told.exchange(true))
    std::fprintf(stderr, "%s: cannot keep \"%s\" in the profile %s (error %s); it is lost when the program ends\n",
                 m_pszAppName.c_str(), entry, reg::RegistryFilePath().c_str(),
                 platform::ErrorText(static_cast<std::uint32_t>(status)).c_str());
  return FALSE;
}

void CWinApp::SetCommandLine(std::string commandLine) {
  m_commandLine = std::move(commandLine);
  // Points into m_commandLine, so it has to be taken again after each assignment; a pointer saved
  // earlier does not outlive the next call.
  m_lpCmdLine = m_commandLine.c_str();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  // The static's address serves as a non-null handle that stays the same for the whole run.
  static char module = 0;
  return &module;
}
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

std::string ApplicationName() { return g_app ? g_app->m_pszAppName : FileStem(ProgramFileName()); }

int ShowMessageBox(CWnd* owner, std::string caption, std::string text, UINT type) {
  MessageBoxRecord box;
  box.caption = std::move(caption);
  box.text = std::move(text);
  box.type = type;
  box.timeMs = CurrentView().NowMs();
  box.answer = CurrentView().ShowMessageBox(owner, box);
  // Observers hear of a box after it was answered, so a box opened while another is showing is
  // reported before the outer one.
  NotifyObservers([&](UiObserver& o) { o.OnMessageBox(box); });
  return box.answer;
}

int AfxMessageBox(const char* text, UINT type, UINT) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return ShowMessageBox(AfxGetMainWnd(), ApplicationName(), text ? text : "", type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  return AfxMessageBox(LoadResourceString(stringId).c_str(), type, helpId);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return ShowMessageBox(owner, caption ? caption : "Error", text ? text : "", type);
}

CWaitCursor::CWaitCursor() {
  // Just the outermost object switches the cursor: with two nested, the depth goes 0, 1, 2, 1, 0
  // and the view is called on the first and last step.
  if (g_waitDepth++ == 0) {
    CurrentView().SetWaitCursor(true);
    NotifyObservers([](UiObserver& o) { o.OnWaitCursor(true); });
  }
}

CWaitCursor::~CWaitCursor() {
  if (--g_waitDepth == 0) {
    CurrentView().SetWaitCursor(false);
    NotifyObservers([](UiObserver& o) { o.OnWaitCursor(false); });
  }
}

void CWaitCursor::Restore() {
  // Shows the cursor again without touching the depth or telling observers; outside any
  // CWaitCursor it does nothing.
  if (g_waitDepth > 0) CurrentView().SetWaitCursor(true);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init ? TRUE : FALSE; }

std::string ProgramFileName() {
  const char* path = hestora::platform::EnvironmentSetting("HESTORA_PROGRAM_PATH");
  // A variable set to an empty string counts as unset.
  if (path && *path) return path;
  return hestora::platform::GetProgramPath();
}

DWORD GetModuleFileName(HMODULE, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string name = ProgramFileName();
  // Size 0 has already returned, so size - 1 cannot wrap, and one byte remains for the NUL.
  std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
  // For "/opt/app" (8 characters), size 5 stores "/opt" and returns 5, while size 9 stores the
  // whole name and returns 8.
  return copied < name.size() ? size : static_cast<DWORD>(copied);
}

INT_PTR ShellExecute(HWND, const char* operation, const char* file, const char*, const char*, int) {
  constexpr INT_PTR kFileNotFound = 2;
  constexpr INT_PTR kNoAssociation = 31;
  if (!file || !*file) return kFileNotFound;
  std::string path = file;
  // A null operation is treated like an unsupported verb, not as "open". Observers are told in
  // both cases, but not for an empty file name, which returned above.
  INT_PTR result = (operation && std::strcmp(operation, "open") == 0) ? CurrentView().ShellOpen(path) : kNoAssociation;
  NotifyObservers([&](UiObserver& o) { o.OnShellOpen(path, result); });
  return result;
}

std::optional<std::string> SHBrowseForFolder(const BROWSEINFO* info) {
  std::string title = info && info->lpszTitle ? info->lpszTitle : "";
  std::optional<std::string> chosen = CurrentView().BrowseForFolder(info ? info->hwndOwner : nullptr, title);
  NotifyObservers([&](UiObserver& o) { o.OnFolderBrowser(title, chosen); });
  return chosen;
}

}  // namespace hestora::ui
