/*
 * Opens a file by starting an external command on it and turns the outcome into a numeric result.
 * The path is checked first, then the command is spawned and watched for up to five seconds. A
 * failure at any stage goes through Refused, which prints the cause to stderr and hands the code
 * back, so that reporting and returning stay in one expression.
 */
#include "platform/ui/shell_open.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/environment.h"

extern char** environ;

namespace hestora::ui {
namespace {

constexpr INT_PTR kOpened = 42;
constexpr INT_PTR kFileNotFound = 2;
constexpr INT_PTR kNoAssociation = 31;

}  // namespace

// stat follows symbolic links, so a dangling link counts as not found, while a directory passes.
INT_PTR CheckOpenable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? kOpened : kFileNotFound;
}

// The user sees only that the page could not be opened; this says why.
INT_PTR Refused(INT_PTR result, const std::string& path, const std::string& cause) {
  std::fprintf(stderr, "hestora: cannot open %s: %s\n", path.c_str(), cause.c_str());
  return result;
}

// status is the raw word from waitpid and must be decoded before use: an exit code of 3 gives
// "xdg-open exited with status 3".
std::string ExitCause(const std::string& command, int status) {
  if (WIFEXITED(status)) return command + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return command + " was ended by signal " + std::to_string(WTERMSIG(status));
  return command + " ended abnormally";
}

INT_PTR LaunchOpenCommand(const std::string& path) {
  if (CheckOpenable(path) != kOpened) return Refused(kFileNotFound, path, "no such file");
  const char* configured = platform::EnvironmentSetting("HESTORA_OPEN_COMMAND");
  // An empty variable counts as unset. The string is a copy because argv needs a writable buffer.
  std::string command = configured && *configured ? configured : "xdg-open";
  char* argv[] = {command.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawnp returns its error number instead of setting errno, hence strerror(error) here but
  // strerror(errno) after waitpid.
  if (const int error = ::posix_spawnp(&child, command.c_str(), nullptr, nullptr, argv, environ); error != 0) {
    std::string cause = command + " could not be started (" + std::strerror(error) + ")";
    if (!configured || !*configured) cause += "; install xdg-utils, or name an opener in HESTORA_OPEN_COMMAND";
    return Refused(kNoAssociation, path, cause);
  }
  // The opener normally hands over to the viewer and exits at once; one that
  // keeps running counts as having opened the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return kOpened;
      return Refused(kNoAssociation, path, ExitCause(command, status));
    }
    if (done < 0) return Refused(kNoAssociation, path, command + ": " + std::strerror(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reap it later without blocking the user interface.
  std::thread([child] {
    // Without this wait the ended opener would stay a zombie for as long as the program runs.
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
  }).detach();
  return kOpened;
}

}  // namespace hestora::ui
