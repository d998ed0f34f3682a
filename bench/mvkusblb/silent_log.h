// The library's log module set up once per benchmark program as a user's
// machine has it: logging off.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mvklog/mvklog.h"

inline void InitSilentLog() {
  static const bool ready = [] {
    const auto settings =
        std::filesystem::temp_directory_path() / ("mvkusblb-bench-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(settings) << "[LOGInitSettings]\nEnable=no\nFile=" << settings.string() << ".log\n";
    fnLOGInit("MVKUSBLB", "bench\\mvkusblb", __LINE__, settings.c_str());
    std::filesystem::remove(settings);
    return true;
  }();
  (void)ready;
}
