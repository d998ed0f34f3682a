/*
 * Tells the running process's id, its program's path and name, and the paths of its loaded
 * modules. Only the id is kept between calls, and a fork handler clears it in the child.
 */
#include "platform/core/process.h"

#include <climits>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "platform/core/loaded_modules.h"

namespace hestora::platform {

namespace {

int collectModulePath(struct dl_phdr_info* info, std::size_t, void* data) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  }
  // Zero lets dl_iterate_phdr go on; another value would end the listing early.
  return 0;
}

// Asked for on every log line, so kept; a child forgets its parent's.
std::atomic<std::uint32_t> g_processId{0};

void forgetProcessId() { g_processId.store(0, std::memory_order_relaxed); }

}  // namespace

std::uint32_t GetCurrentProcessId() {
  std::uint32_t pid = g_processId.load(std::memory_order_relaxed);
  if (pid == 0) {
    // Registered once, and before the id is first stored, so that a child forked later does not go
    // on giving its parent's id.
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
  // readlink cuts a long path without an error, so a result that fills the buffer counts as a
  // failure and gives an empty string.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

const char* ProgramName() { return program_invocation_short_name; }

std::vector<std::string> detail::LoadedModulePaths() {
  std::vector<std::string> paths;
  paths.push_back(GetProgramPath());  // the loader lists the program without a name
  ::dl_iterate_phdr(collectModulePath, &paths);
  return paths;
}

}  // namespace hestora::platform
