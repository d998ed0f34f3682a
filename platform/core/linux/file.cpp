/*
 * Reads, writes and locks files on Linux descriptors, and creates folders. Reads and writes carry
 * their own offset and leave the descriptor's position alone, so calls need no seek between them.
 * A call that returns false, or an Open that gives a closed file, has set the thread's last error
 * first.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/errno_error.h"
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {

int descriptor(std::intptr_t native) { return static_cast<int>(native); }

// The lock belongs to the open file description, not to the process, so two separate opens of one
// file conflict even within one process. F_OFD_SETLK answers at once instead of waiting for the
// holder.
bool setRangeLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  // By the rule of fcntl locks, a length of 0 reaches to the end of the file, however far it
  // grows.
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by open-file-description locks
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  // A held lock is refused with EAGAIN or EACCES, depending on the system.
  if (errno == EAGAIN || errno == EACCES) {
    SetLastError(ERROR_LOCK_VIOLATION);
  } else {
    SetLastErrorFromErrno(errno);
  }
  return false;
}

}  // namespace

File File::Open(const char* path, FileAccess access, FileCreation creation, bool writeThrough) {
  // A file written is never reached through a link planted at its name.
  int flags = O_CLOEXEC | (access == FileAccess::Read ? O_RDONLY : O_RDWR | O_NOFOLLOW);
  if (writeThrough) flags |= O_DSYNC;
  switch (creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    // Without O_CREAT a missing file fails with ENOENT instead of being made.
    case FileCreation::TruncateExisting:
      flags |= O_TRUNC;
      break;
  }
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return File();
  }
  return File(static_cast<std::intptr_t>(fd));
}

void File::Close() {
  // Not repeated on EINTR: Linux has released the number by then, and another thread may already
  // have it for a new file.
  if (IsOpen()) ::close(descriptor(m_native));
  m_native = kClosed;
}

bool File::Read(std::uint64_t offset, void* data, std::size_t size, std::size_t* got) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n =
        ::pread(descriptor(m_native), static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      *got = done;
      return false;
    }
    // The end of the file is a success with fewer bytes, so callers must compare *got with size.
    // For 100 bytes at offset 950 of a 1000-byte file, pread gives 50, then 0, and *got is 50.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *got = done;
  return true;
}

bool File::Write(std::uint64_t offset, const void* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(descriptor(m_native), static_cast<const char*>(data) + done, size - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk rather than tried for
      // ever. Bytes written in earlier rounds stay in the file.
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Size(std::uint64_t* size) {
  struct stat st {};
  if (::fstat(descriptor(m_native), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::TryLock(std::uint64_t offset, std::uint64_t length) {
  return setRangeLock(descriptor(m_native), F_WRLCK, offset, length);
}

bool File::Unlock(std::uint64_t offset, std::uint64_t length) {
  return setRangeLock(descriptor(m_native), F_UNLCK, offset, length);
}

bool CreateFolder(const char* path) {
  if (::mkdir(path, 0777) == 0) return true;
  // mkdir gives ENOENT when the parent is missing; the swap lets callers see ERROR_PATH_NOT_FOUND
  // instead of ERROR_FILE_NOT_FOUND.
  SetLastErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
  return false;
}

}  // namespace hestora::platform
