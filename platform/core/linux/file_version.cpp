/*
 * Identifies a file's state by device, inode, size and its modification and change times in
 * nanoseconds. A link gives its target's values, and a failed stat gives an empty result.
 */
#include "platform/core/file_version.h"

#include <sys/stat.h>

namespace hestora::platform {

namespace {

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }

}  // namespace

std::optional<FileVersion> GetFileVersion(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return std::nullopt;
  return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace hestora::platform
