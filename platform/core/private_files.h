// Files written where they were meant to be: never through a symbolic link
// planted at their name, never half-written under it, and never in a folder
// that someone else could change under them.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace hestora::platform {

// open(2) for a file that is written: a symbolic link at the path's last part
// is refused (ELOOP) instead of followed. O_CLOEXEC is added. -1 with errno.
int OpenForWriting(const char* path, int flags, mode_t mode);

// Replaces the file's contents as a whole: the bytes go to a new temporary
// file of a unique name in the same folder (mode 0600), which is then renamed
// over the path, so a reader sees the old file or the new one. With `durable`
// the file and the rename reach the disk before it returns. On failure nothing
// is left behind and `error` says what failed, with the path and the reason.
bool ReplaceFile(const std::string& path, std::string_view bytes, bool durable, std::string& error);

// Whether a folder may hold this user's private files: a real folder (no
// symbolic link), owned by the effective user, writable by no one else. When
// it may not, `why` says so with the folder, its owner and its mode. A folder
// that cannot be looked at (missing, a file in its place) fails with an empty
// `why` and errno set.
bool IsPrivateFolder(const std::string& folder, std::string& why);

}  // namespace hestora::platform
