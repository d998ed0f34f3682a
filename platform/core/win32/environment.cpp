#include <windows.h>
// The system's macros of these names stand for its own calls; below they are
// this layer's.
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef OutputDebugString

#include <cstdlib>
#include <cstring>

#include "platform/core/environment.h"
#include "platform/core/win32/environment_variable.h"
#include "platform/core/win32/wide_text.h"

namespace hestora::platform {

namespace {

using SystemFolderCall = UINT(WINAPI*)(LPWSTR, UINT);

// The variable when set and not empty, else the system's own folder.
std::string folder(const wchar_t* variable, SystemFolderCall systemFolder) {
  if (auto value = detail::EnvironmentVariable(variable); value && !value->empty()) return *value;
  wchar_t path[MAX_PATH + 1];
  const UINT size = systemFolder(path, MAX_PATH + 1);
  return size == 0 || size > MAX_PATH ? std::string() : detail::Narrow(std::wstring_view(path, size));
}

void writeAll(HANDLE output, const char* text, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(output, text, static_cast<DWORD>(size), &n, nullptr) || n == 0) return;  // best effort
    text += n;
    size -= n;
  }
}

}  // namespace

const char* EnvironmentSetting(const char* name) { return std::getenv(name); }

bool RunsElevated() { return false; }

std::string GetWindowsDirectory() { return folder(L"MVK_WINDOWS_DIR", ::GetWindowsDirectoryW); }

std::string GetSystemDirectory() { return folder(L"MVK_SYSTEM_DIR", ::GetSystemDirectoryW); }

// Unset or empty, the text goes to the system's debugger output, which is
// worth forming only while a debugger listens.
bool DebugOutputDiscarded() {
  const auto target = detail::EnvironmentVariable(L"MVK_DEBUG_OUTPUT");
  return (!target || target->empty()) && !::IsDebuggerPresent();
}

void OutputDebugString(const char* text) {
  if (text == nullptr) return;
  const auto target = detail::EnvironmentVariable(L"MVK_DEBUG_OUTPUT");
  if (!target || target->empty()) {
    ::OutputDebugStringW(detail::Widen(text).c_str());
    return;
  }
  const std::size_t size = std::strlen(text);
  if (*target == "stderr") {
    writeAll(::GetStdHandle(STD_ERROR_HANDLE), text, size);
    return;
  }
  // Appending only keeps the texts of concurrent processes whole and in order.
  const HANDLE file = ::CreateFileW(detail::Widen(*target).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  writeAll(file, text, size);
  ::CloseHandle(file);
}

}  // namespace hestora::platform
