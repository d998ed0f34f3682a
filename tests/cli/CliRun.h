// Runs of the real hestora-cli (HESTORA_CLI, defined by the test target) on
// the simulated bus of a test's own folder: scenario.json in, report.json
// (the devices' final state), stdout and stderr out.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/TempFolder.h"

namespace hestora::tests {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;

  std::vector<nlohmann::json> JsonLines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  nlohmann::json Last() const { return JsonLines().back(); }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline void SetCliEnvironment(const TempFolder& temp) {
  setenv("HESTORA_BUS", ("sim:" + temp.File("scenario.json")).c_str(), 1);
  setenv("HESTORA_SIM_REPORT", temp.File("report.json").c_str(), 1);
  setenv("HESTORA_LOCK_DIR", temp.Path().c_str(), 1);
}

// arguments go on the command line as they stand (quote them for the shell);
// input is the program's standard input.
inline CliRun RunCli(const TempFolder& temp, const std::string& arguments, const std::string& input = "") {
  SetCliEnvironment(temp);
  WriteFile(temp.File("stdin.txt"), input);
  const std::string command = "'" HESTORA_CLI "' " + arguments + " <'" + temp.File("stdin.txt") + "' >'" +
                              temp.File("stdout.txt") + "' 2>'" + temp.File("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(temp.File("stdout.txt")),
          ReadFile(temp.File("stderr.txt"))};
}

// Runs it with its stdout read line by line; onLine may send it a signal.
inline CliRun RunCliWatched(const TempFolder& temp, const std::vector<std::string>& arguments,
                            const std::function<void(pid_t, const std::string&)>& onLine) {
  SetCliEnvironment(temp);
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    std::freopen(temp.File("stderr.txt").c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(HESTORA_CLI)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(HESTORA_CLI, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  CliRun run;
  std::FILE* out = ::fdopen(pipeEnds[0], "r");
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    run.out += buffer;
    onLine(child, buffer);
  }
  std::fclose(out);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(temp.File("stderr.txt"));
  return run;
}

inline nlohmann::json Reported(const TempFolder& temp, const std::string& name) {
  const nlohmann::json report = nlohmann::json::parse(ReadFile(temp.File("report.json")));
  for (const nlohmann::json& device : report["devices"])
    if (device["name"] == name) return device;
  return nullptr;
}

}  // namespace hestora::tests
