// Runs of the real program (HESTORA_PROGRAM, defined by the test target) in a
// folder of the test's own, and what they leave: the transcript of what the
// user saw and the simulated devices' report.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/TempFolder.h"

namespace hestora::tests {

inline std::vector<nlohmann::json> ReadTranscript(const std::string& path) {
  std::vector<nlohmann::json> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) events.push_back(nlohmann::json::parse(line));
  }
  return events;
}

inline std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& events, const std::string& name) {
  std::vector<nlohmann::json> found;
  for (const auto& e : events) {
    if (e.value("event", "") == name) found.push_back(e);
  }
  return found;
}

// Runs the real program on the given view ("qt" offscreen, or "headless")
// with the folder's scenario.json, script.txt and firmware; it leaves
// transcript.jsonl, report.json and stderr.txt there. prefix goes before the
// program on the command line (a command that runs it as another user, say);
// program is the build's, or a copy of it. Returns the exit status.
inline int RunHestora(const TempFolder& temp, const std::string& view, const std::string& arguments = "",
                      const std::string& prefix = "", const std::string& program = HESTORA_PROGRAM) {
  const std::vector<std::pair<const char*, std::string>> environment = {
      {"HESTORA_PROGRAM_PATH", temp.File("hestora")},
      {"XDG_CONFIG_HOME", temp.File("config")},
      {"HESTORA_BUS", "sim:" + temp.File("scenario.json")},
      {"HESTORA_SIM_REPORT", temp.File("report.json")},
      {"HESTORA_UI_SCRIPT", temp.File("script.txt")},
      {"HESTORA_UI_TRANSCRIPT", temp.File("transcript.jsonl")},
      {"HESTORA_UI", view},
      {"QT_QPA_PLATFORM", "offscreen"},
  };
  for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
  const int status =
      std::system((prefix + " '" + program + "' " + arguments + " 2>'" + temp.File("stderr.txt") + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline nlohmann::json ReportedDevice(const TempFolder& temp, const std::string& name) {
  std::ifstream in(temp.File("report.json"));
  const nlohmann::json report = nlohmann::json::parse(in);
  for (const nlohmann::json& device : report["devices"])
    if (device["name"] == name) return device;
  return nullptr;
}

}  // namespace hestora::tests
