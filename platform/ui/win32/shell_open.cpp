// This layer's declarations come before the system's headers, whose macros
// (TRUE, FALSE, ...) would otherwise rewrite them.
#include "platform/ui/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::ui {
namespace {

constexpr INT_PTR kOpened = 42;
constexpr INT_PTR kFileNotFound = 2;

}  // namespace

INT_PTR CheckOpenable(const std::string& path) {
  return ::GetFileAttributesW(platform::detail::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES ? kOpened
                                                                                                : kFileNotFound;
}

// The shell's own convention is this call's; HESTORA_OPEN_COMMAND is the
// Linux build's.
INT_PTR LaunchOpenCommand(const std::string& path) {
  if (CheckOpenable(path) != kOpened) return kFileNotFound;
  const HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", platform::detail::Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result);
}

}  // namespace hestora::ui
