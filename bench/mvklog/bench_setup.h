// Settings files and log folders for the benchmarks of the logging library.
#pragma once

#include <string>

namespace mvklog_bench {

// A fresh folder below parent; removed by RemoveFolder.
std::string MakeFolder(const std::string& parent);
void RemoveFolder(const std::string& folder);

// Writes <folder>/<module>.INI with the Enable switch, the log file
// <folder>/<module>.log and the extra lines; returns the settings file's path.
std::string WriteSettings(const std::string& folder, const std::string& module, const std::string& extraLines,
                          bool enable = true);

// WriteSettings, then fnLOGInit; returns fnLOGInit's result.
int InitModule(const std::string& folder, const std::string& module, const std::string& extraLines, bool enable = true);

// The folder for benchmarks "on the work disk": beside the benchmark program.
std::string DiskParent();

}  // namespace mvklog_bench
