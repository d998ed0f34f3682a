/*
 * Reads a variable into a buffer that grows until the value fits, then converts it to UTF-8.
 */
#include "platform/core/win32/environment_variable.h"

#include <windows.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::platform::detail {

std::optional<std::string> EnvironmentVariable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // An empty value gives size 0 too, so only the error code tells it from an unset variable.
    if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (size < value.size()) {
      value.resize(size);
      return Narrow(value);
    }
    value.resize(size);  // the size it needs, its terminator included
  }
}

}  // namespace hestora::platform::detail
