#include "platform/core/file.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/core/last_error_calls.h"
#include "platform/core/win32/wide_text.h"

namespace hestora::platform {

namespace {

HANDLE handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

bool failWithSystemError() {
  // CREATE_NEW refuses a present file with its own code; callers test for the
  // one folders and the Linux build give.
  const DWORD error = ::GetLastError();
  SetLastError(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
  return false;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The system's byte-range locks are mandatory: a locked range would refuse
// the reads and writes of every other handle, this process's own included.
// Taken on the same range moved far beyond any file's data, a lock excludes
// other lockers exactly as before and stands in the way of no read or write.
constexpr std::uint64_t kLockRegion = std::uint64_t{1} << 62;

DWORD chunk(std::size_t left) {
  return static_cast<DWORD>(std::min<std::size_t>(left, std::numeric_limits<DWORD>::max()));
}

}  // namespace

File File::Open(const char* path, FileAccess access, FileCreation creation, bool writeThrough) {
  const DWORD rights = access == FileAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateNew:
      disposition = CREATE_NEW;
      break;
    case FileCreation::TruncateExisting:
      disposition = TRUNCATE_EXISTING;
      break;
  }
  // Other handles may read, write, truncate and rename it meanwhile, as on
  // Linux.
  const HANDLE file = ::CreateFileW(detail::Widen(path).c_str(), rights,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | (writeThrough ? FILE_FLAG_WRITE_THROUGH : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failWithSystemError();
    return File();
  }
  return File(reinterpret_cast<std::intptr_t>(file));
}

void File::Close() {
  if (IsOpen()) ::CloseHandle(handle(m_native));
  m_native = kClosed;
}

bool File::Read(std::uint64_t offset, void* data, std::size_t size, std::size_t* got) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED position = at(offset + done);
    DWORD n = 0;
    if (!::ReadFile(handle(m_native), static_cast<char*>(data) + done, chunk(size - done), &n, &position)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      *got = done;
      return failWithSystemError();
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return true;
}

bool File::Write(std::uint64_t offset, const void* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED position = at(offset + done);
    DWORD n = 0;
    if (!::WriteFile(handle(m_native), static_cast<const char*>(data) + done, chunk(size - done), &n, &position)) {
      return failWithSystemError();
    }
    if (n == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += n;
  }
  return true;
}

bool File::Size(std::uint64_t* size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(handle(m_native), &length)) return failWithSystemError();
  *size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

bool File::TryLock(std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED position = at(kLockRegion + offset);
  if (::LockFileEx(handle(m_native), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                   static_cast<DWORD>(length >> 32), &position)) {
    return true;
  }
  // A held lock is refused with ERROR_LOCK_VIOLATION; some file systems say
  // ERROR_IO_PENDING for the same.
  if (::GetLastError() == ERROR_IO_PENDING) {
    SetLastError(ERROR_LOCK_VIOLATION);
    return false;
  }
  return failWithSystemError();
}

bool File::Unlock(std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED position = at(kLockRegion + offset);
  return ::UnlockFileEx(handle(m_native), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &position) ||
         failWithSystemError();
}

bool CreateFolder(const char* path) {
  return ::CreateDirectoryW(detail::Widen(path).c_str(), nullptr) || failWithSystemError();
}

}  // namespace hestora::platform
