#include "platform/core/system_error_meaning.h"

#include <windows.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::platform::detail {

std::string SystemErrorMeaning(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return {};
  std::wstring_view meaning(text, length);
  // The system's texts end in a full stop and a line break, which a message
  // that goes on after the code must not carry.
  while (!meaning.empty() &&
         (meaning.back() == L'\n' || meaning.back() == L'\r' || meaning.back() == L'.' || meaning.back() == L' '))
    meaning.remove_suffix(1);
  std::string narrow = Narrow(meaning);
  LocalFree(text);
  return narrow;
}

}  // namespace hestora::platform::detail
