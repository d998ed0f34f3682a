// Files as the components above use them: read-write handles that other
// handles may share, write-through on request, positional reads and writes,
// and exclusive byte-range locks. A read-write open refuses a symbolic link
// at the path's last part (ERROR_CANT_RESOLVE_FILENAME).
//
// Locks (open-file-description locks on Linux, LockFileEx on Windows): a lock belongs to the handle that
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

  bool IsOpen() const { return m_native != kClosed; }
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
  // The descriptor or the system's handle; both are -1 when closed.
  static constexpr std::intptr_t kClosed = -1;
  explicit File(std::intptr_t native) : m_native(native) {}
  std::intptr_t m_native = kClosed;
};

// Paths are UTF-8. Either separator ends a folder: '/', and '\\' as Windows
// writes its paths (the Linux build takes it in Windows-style names too).
inline constexpr const char* kPathSeparators = "/\\";

// Creates one folder; its parent must exist. ERROR_ALREADY_EXISTS when it is
// there already, ERROR_PATH_NOT_FOUND when the parent is missing.
bool CreateFolder(const char* path);

}  // namespace hestora::platform
