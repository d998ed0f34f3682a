#include "platform/ui/shell_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/environment.h"

extern char** environ;

namespace hestora::ui {
namespace {

constexpr INT_PTR kOpened = 42;
constexpr INT_PTR kFileNotFound = 2;
constexpr INT_PTR kNoAssociation = 31;

}  // namespace

INT_PTR CheckOpenable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? kOpened : kFileNotFound;
}

INT_PTR LaunchOpenCommand(const std::string& path) {
  if (CheckOpenable(path) != kOpened) return kFileNotFound;
  const char* configured = platform::EnvironmentSetting("HESTORA_OPEN_COMMAND");
  std::string command = configured && *configured ? configured : "xdg-open";
  char* argv[] = {command.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, command.c_str(), nullptr, nullptr, argv, environ) != 0) return kNoAssociation;
  // The opener normally hands over to the viewer and exits at once; one that
  // keeps running counts as having opened the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOpened : kNoAssociation;
    if (done < 0) return kNoAssociation;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reap it later without blocking the user interface.
  std::thread([child] {
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
  }).detach();
  return kOpened;
}

}  // namespace hestora::ui
