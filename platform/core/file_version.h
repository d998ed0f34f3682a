// What tells one version of a file from another without reading it: its
// identity (device and inode, or volume and file index), size, and
// modification and change times. The change time catches a rewrite that
// restores the modification time, the identity a file replaced by another.
#pragma once

#include <cstdint>
#include <optional>

namespace hestora::platform {

struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since 1970, UTC
  std::int64_t changedNs = 0;

  bool operator==(const FileVersion&) const = default;
};

// Nothing when the file (UTF-8 path) cannot be looked at.
std::optional<FileVersion> GetFileVersion(const char* path);

}  // namespace hestora::platform
