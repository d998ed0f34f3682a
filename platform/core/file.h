// Files as the components above use them: read-write handles that other
// handles may share, write-through on request, positional reads and writes,
// and exclusive byte-range locks. A read-write open refuses a symbolic link
// at the path's last part (ERROR_CANT_RESOLVE_FILENAME).
//
// Locks are open-file-description locks: a lock belongs to the handle that
// took it, so it excludes every other handle, whether in another thread of this
// process or in another process, and it is not dropped when some other handle
// of the same file is closed. It goes when it is unlocked or its handle closes.
//
// Failures return false (or an invalid File) and set the thread's last error
// (platform/core/last_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hestora::platform {

enum class FileAccess { Read, ReadWrite };

enum class FileCreation {
  OpenExisting,      // fails with ERROR_FILE_NOT_FOUND when missing
  CreateNew,         // fails with ERROR_ALREADY_EXISTS when present
  TruncateExisting,  // empties an existing file; fails when missing
};

inline constexpr bool kWriteThrough = true;

class File {
 public:
  static File Open(const char* path, FileAccess access, FileCreation creation, bool writeThrough = false);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Reads up to size bytes at offset; *got is less than size only at the end.
  bool Read(std::uint64_t offset, void* data, std::size_t size, std::size_t* got);
  // Writes all size bytes at offset.
  bool Write(std::uint64_t offset, const void* data, std::size_t size);
  bool Size(std::uint64_t* size);

  // One attempt at an exclusive lock; refused with ERROR_LOCK_VIOLATION.
  bool TryLock(std::uint64_t offset, std::uint64_t length);
  bool Unlock(std::uint64_t offset, std::uint64_t length);

 private:
  explicit File(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// Creates one folder; its parent must exist. ERROR_ALREADY_EXISTS when it is
// there already, ERROR_PATH_NOT_FOUND when the parent is missing.
bool CreateFolder(const char* path);

}  // namespace hestora::platform
