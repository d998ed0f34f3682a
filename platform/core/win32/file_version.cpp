/*
 * Describes a file's present state by volume, file index, size and two times, all read through one
 * handle, so that they belong to the same file even if the path is renamed meanwhile.
 */
#include "platform/core/file_version.h"

#include <windows.h>

#include "platform/core/win32/wide_text.h"

namespace hestora::platform {

namespace {

// FILETIME counts 100 ns from 1601.
constexpr std::int64_t kFrom1601To1970 = 116444736000000000;

// One second into 1970 is 10,000,000 ticks past the constant and gives 1,000,000,000 ns.
std::int64_t nanoseconds(const LARGE_INTEGER& time) { return (time.QuadPart - kFrom1601To1970) * 100; }

}  // namespace

std::optional<FileVersion> GetFileVersion(const char* path) {
  const HANDLE file = ::CreateFileW(detail::Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_BASIC_INFO times{};
  // The second query is there for ChangeTime, which the first structure lacks; if either fails
  // there is no version at all.
  const bool known = ::GetFileInformationByHandle(file, &information) &&
                     ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  return FileVersion{information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                     (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
                     nanoseconds(times.LastWriteTime), nanoseconds(times.ChangeTime)};
}

}  // namespace hestora::platform
