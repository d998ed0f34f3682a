/*
 * Gives the fuzz targets a scratch folder named after the process id, helpers for files and input,
 * and the failing end of a check. The first call of FuzzFolder clears leftovers, makes the folder
 * and registers its removal; WriteFuzzFile goes through it, so no set-up call is needed.
 * FuzzFailure aborts, which skips exit handlers, so its folder stays until a later run clears it.
 */
#include "fuzz/fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hestora::fuzz {

namespace {

constexpr std::string_view kFolderPrefix = "hestora-fuzz-";

void RemoveFuzzFolder() {
  std::error_code ignored;
  // The error code overload does not report a failed removal by throwing; an exception leaving an
  // exit handler would terminate the process.
  std::filesystem::remove_all(FuzzFolder(), ignored);
}

// A run that crashed never got to remove its folder: those of processes that
// are gone are removed at the next start.
void RemoveStaleFolders(const std::filesystem::path& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kFolderPrefix)) continue;
    const std::string digits = name.substr(kFolderPrefix.size());
    // An empty string would make stol throw, and nine digits at most (999999999) keep the number
    // within a 32-bit pid_t.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves it gone;
    // a refusal for lack of permission means it is still running.
    if (::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace

const std::string& FuzzFolder() {
  // Never destroyed: the exit handler that removes the folder needs its name.
  static const std::string& folder = *new std::string([] {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    RemoveStaleFolders(base);
    const fs::path path = base / (std::string(kFolderPrefix) + std::to_string(::getpid()));
    // An earlier process may have had the same id. RemoveStaleFolders keeps that folder, since the
    // id is alive again as our own.
    fs::remove_all(path);
    fs::create_directories(path);
    std::atexit(RemoveFuzzFolder);
    return path.string();
  }());
  return folder;
}

std::string WriteFuzzFile(const std::string& name, std::string_view bytes) {
  const std::string path = FuzzFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FuzzCheck(static_cast<bool>(out), "cannot write " + path);
  return path;
}

std::string ReadFuzzFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pieces are views into data and must not outlive it. Cutting stops when one place is left:
// "a,b,c" in 2 parts gives "a" and "b,c". Even empty input gives one piece, an empty one.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, char separator,
                                         std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < parts) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  pieces.push_back(rest);
  return pieces;
}

void FuzzFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace hestora::fuzz
