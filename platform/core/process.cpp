/*
 * Looks up the running process's id, program path and loaded modules through system calls and the
 * loader. The id is cached until a fork handler clears it in the child. A module search lists the
 * program's path, then the loader's names, and returns the first match.
 */
#include "platform/core/process.h"

#include <climits>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace hestora::platform {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool namesModule(std::string_view path, std::string_view shortName) {
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // file name.
  std::string_view file = path.substr(path.find_last_of('/') + 1);
  // For "libabc.so.2" and "ABC" the first pass tries "libabc.so.2" and "libabc"; the second drops
  // "lib" and matches "abc".
  for (int withoutLib = 0; withoutLib < 2; ++withoutLib) {
    std::string_view name = file;
    if (withoutLib != 0) {
      if (name.size() < 3 || !sameIgnoringCase(name.substr(0, 3), "lib")) break;
      name.remove_prefix(3);
    }
    if (sameIgnoringCase(name, shortName) || sameIgnoringCase(name.substr(0, name.find('.')), shortName)) {
      return true;
    }
  }
  return false;
}

int collectModulePath(struct dl_phdr_info* info, std::size_t, void* data) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  }
  // Any other value would end dl_iterate_phdr before the remaining modules are seen.
  return 0;
}

}  // namespace

namespace {

// Asked for on every log line, so kept; a child forgets its parent's.
std::atomic<std::uint32_t> g_processId{0};

void forgetProcessId() { g_processId.store(0, std::memory_order_relaxed); }

}  // namespace

std::uint32_t GetCurrentProcessId() {
  std::uint32_t pid = g_processId.load(std::memory_order_relaxed);
  if (pid == 0) {
    // Registered once, before the first id is stored; without it a forked child would keep
    // reporting its parent's id.
    static const int registered = ::pthread_atfork(nullptr, nullptr, forgetProcessId);
    (void)registered;
    pid = static_cast<std::uint32_t>(::getpid());
    g_processId.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::string GetProgramPath() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts silently, so a result that fills the buffer may be incomplete and counts as a
  // failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

const char* ProgramName() { return program_invocation_short_name; }

std::string FindLoadedModule(std::string_view shortName) {
  if (shortName.empty()) return std::string();
  std::vector<std::string> paths;
  paths.push_back(GetProgramPath());  // the loader lists the program without a name
  ::dl_iterate_phdr(collectModulePath, &paths);
  for (const auto& path : paths) {
    if (!path.empty() && namesModule(path, shortName)) return path;
  }
  return std::string();
}

}  // namespace hestora::platform
