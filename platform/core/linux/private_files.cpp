/*
 * Opens files for writing without following a link at the last name, replaces a file as a whole,
 * and checks that a folder is this user's and not writable by others. ReplaceFile fills a
 * temporary file, syncs it if asked, closes it and only then renames it, so a reader of the path
 * finds the old bytes or the new ones, not a mixture.
 */
#include "platform/core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hestora::platform {

namespace {

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int OpenForWriting(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, bool durable, std::string& error) {
  // The temporary file stands in the same folder because rename cannot cross file systems.
  std::string temporaryName = path + ".XXXXXX";
  std::vector<char> name(temporaryName.begin(), temporaryName.end());
  name.push_back('\0');
  // mkstemp creates the file itself (O_EXCL, mode 0600): nothing planted at a
  // guessed name can take the bytes.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* temporary = name.data();
  // errno stays the reason for the caller.
  auto fail = [&](const std::string& what) {
    // strerror and unlink may change errno, so the reason is taken first and put back last.
    const int reason = errno;
    error = what + ": " + std::strerror(reason);
    ::unlink(temporary);
    errno = reason;
    return false;
  };
  // The sync comes before the rename, or a crash could leave the new name on bytes that never
  // reached storage.
  if (!WriteAll(fd, bytes) || (durable && ::fsync(fd) != 0)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("cannot write " + std::string(temporary));
  }
  // Some file systems report a failed write only at close, so this too stops the rename.
  if (::close(fd) != 0) return fail("cannot write " + std::string(temporary));
  if (::rename(temporary, path.c_str()) != 0) return fail("cannot rename " + std::string(temporary) + " to " + path);
  // The rename is a change to the folder, which needs a sync of its own. The new file is already
  // in place, so a failure here does not change the result.
  if (durable) {
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return true;
}

// When the result is false, an empty `why` means that lstat failed or the path is no folder, with
// the reason in errno; a filled one comes with EACCES.
bool IsPrivateFolder(const std::string& folder, std::string& why) {
  why.clear();
  struct stat info {};
  // lstat looks at a link itself; stat would follow it, and the link test below could not match.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  if (S_ISLNK(info.st_mode)) {
    why = folder + " is a symbolic link, not a folder";
  } else if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  } else if (info.st_uid != ::geteuid()) {
    why = folder + " belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
          std::to_string(::geteuid()) + ")";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = folder + " is writable by others (mode " + mode + ")";
  } else {
    return true;
  }
  errno = EACCES;
  return false;
}

}  // namespace hestora::platform
