/*
 * Tells the process its id, its program's path and name, and the files of its loaded modules.
 * Paths and the module list are read into buffers that grow until the system's answer fits.
 */
#include "platform/core/process.h"

#include <windows.h>
#include <psapi.h>

#include <string.h>

#include <vector>

#include "platform/core/file.h"
#include "platform/core/loaded_modules.h"
#include "platform/core/win32/wide_text.h"

namespace hestora::platform {

namespace {

// The module's file, however long its path; empty when it cannot be read.
std::string moduleFile(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return std::string();
    // A path cut short returns the whole buffer size, so only a smaller size proves it complete:
    // 260 of 260 doubles the buffer to 520 and asks again.
    if (size < path.size()) return detail::Narrow(std::wstring_view(path.data(), size));
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

std::string GetProgramPath() { return moduleFile(nullptr); }

const char* ProgramName() {
  // The file's name without folder and ".exe", as the program is called.
  static const std::string name = [] {
    std::string path = GetProgramPath();
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased.
    path.erase(0, path.find_last_of(kPathSeparators) + 1);
    if (path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0) path.resize(path.size() - 4);
    return path;
  }();
  return name.c_str();
}

std::vector<std::string> detail::LoadedModulePaths() {
  std::vector<HMODULE> modules(64);
  for (;;) {
    DWORD needed = 0;
    const auto bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!::K32EnumProcessModules(::GetCurrentProcess(), modules.data(), bytes, &needed)) return {GetProgramPath()};
    if (needed <= bytes) {
      modules.resize(needed / sizeof(HMODULE));
      break;
    }
    // `needed` counts bytes: at 8 bytes a handle, 800 makes room for 100 modules. The loop then
    // asks again, as more may have loaded meanwhile.
    modules.resize(needed / sizeof(HMODULE));
  }
  std::vector<std::string> paths;
  for (HMODULE module : modules) paths.push_back(moduleFile(module));  // the program comes first
  return paths;
}

}  // namespace hestora::platform
