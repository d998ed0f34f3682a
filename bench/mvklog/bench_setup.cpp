/*
 * Prepares what a logging benchmark needs on disk: a uniquely named folder, and in it a settings
 * file that points the module's log back into that folder. A caller makes the folder first, since
 * nothing here creates it when the settings are written, and removes it last, logs included.
 */
#include "bench/mvklog/bench_setup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mvklog/mvklog.h"

namespace mvklog_bench {

std::string MakeFolder(const std::string& parent) {
  std::string pattern = parent + "/mvklog-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void RemoveFolder(const std::string& folder) { std::filesystem::remove_all(folder); }

std::string WriteSettings(const std::string& folder, const std::string& module, const std::string& extraLines,
                          bool enable) {
  std::string settings = folder + "/" + module + ".INI";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // fnLOGInit gets its path.
  std::ofstream(settings) << "[LOGInitSettings]\nEnable=" << (enable ? "yes" : "no") << "\nFile=" << folder << "/"
                          << module << ".log\n"
                          << extraLines;
  return settings;
}

int InitModule(const std::string& folder, const std::string& module, const std::string& extraLines, bool enable) {
  std::string settings = WriteSettings(folder, module, extraLines, enable);
  return fnLOGInit(module.c_str(), __FILE__, __LINE__, settings.c_str());
}

std::string DiskParent() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

}  // namespace mvklog_bench
