#include <windows.h>
// The system's macro of this name stands for its own call; below it is this
// layer's.
#undef ReplaceFile

#include <fcntl.h>
#include <io.h>

#include "platform/core/private_files.h"

#include "platform/core/error_text.h"
#include "platform/core/win32/wide_text.h"

namespace hestora::platform {

// Only an administrator can make a symbolic link here, so the name is opened
// as it stands; the descriptor is not inherited by programs started later.
int OpenForWriting(const char* path, int flags, mode_t mode) {
  return ::_wopen(detail::Widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

bool ReplaceFile(const std::string& path, std::string_view bytes, bool durable, std::string& error) {
  const std::string temporary = path + "." + std::to_string(::GetCurrentProcessId()) + ".new";
  const std::wstring wideTemporary = detail::Widen(temporary);
  // CREATE_NEW: nothing already at the name can take the bytes.
  const HANDLE file =
      ::CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create a temporary file beside " + path + ": error " + ErrorText(::GetLastError());
    return false;
  }
  bool written = true;
  while (written && !bytes.empty()) {
    DWORD n = 0;
    written = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n > 0;
    bytes.remove_prefix(n);
  }
  if (written && durable) written = ::FlushFileBuffers(file);
  const DWORD writeError = ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(wideTemporary.c_str());
    error = "cannot write " + temporary + ": error " + ErrorText(writeError);
    return false;
  }
  const DWORD how = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (!::MoveFileExW(wideTemporary.c_str(), detail::Widen(path).c_str(), how)) {
    const DWORD moveError = ::GetLastError();
    ::DeleteFileW(wideTemporary.c_str());
    error = "cannot rename " + temporary + " to " + path + ": error " + ErrorText(moveError);
    return false;
  }
  return true;
}

}  // namespace hestora::platform
