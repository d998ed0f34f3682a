// The environment's bus, made in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/platform/devices/dfu_client.h"
#include "platform/devices/bus.h"
#include "platform/devices/setupapi.h"
#include "tests/TempFolder.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;

namespace fs = std::filesystem;

using tests::TempFolder;

fs::path WriteFile(const TempFolder& folder, const std::string& name, const std::string& content) {
  const fs::path path = folder.File(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The exit status of a child process that runs `child` (which ends the
// process) with HESTORA_BUS naming the scenario, before the process's bus is
// made; -1 when it did not exit.
int ExitStatusOnScenario(const fs::path& scenario, const std::function<void()>& child) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("HESTORA_BUS", ("sim:" + scenario.string()).c_str(), 1);
    SetBusForTesting(nullptr);
    child();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment's bus, and its report at exit, in a child process.
TEST(BusFromEnvironment, SimulatedBusWritesItsReportAtExit) {
  TempFolder folder;
  const fs::path scenario =
      WriteFile(folder, "s.json", R"({"devices": [{"type": "dfu", "firmware": {"length": 70, "fill": 1}}]})");
  const fs::path report = fs::path(folder.Path()) / "report.json";
  const auto child = [&] {
    setenv("HESTORA_SIM_REPORT", report.c_str(), 1);
    const HANDLE handle = OpenFirstDfuDevice();
    const bool ok = handle != INVALID_HANDLE_VALUE && Download(handle, std::vector<std::uint8_t>(3, 9)).ok;
    std::exit(ok ? 0 : 1);
  };
  ASSERT_EQ(ExitStatusOnScenario(scenario, child), 0);
  std::ifstream in(report);
  const auto json = nlohmann::json::parse(in);
  EXPECT_EQ(json["devices"][0]["firmware"]["length"], 3);
  EXPECT_EQ(json["devices"][0]["requests"]["download"], 2);
}

// A test that reads the report must not pass on an old one.
TEST(BusFromEnvironment, AReportThatCannotBeWrittenEndsTheProcessWithStatus2) {
  TempFolder folder;
  const fs::path scenario = WriteFile(folder, "s.json", R"({"devices": [{"type": "dfu"}]})");
  const auto child = [&] {
    std::freopen("/dev/null", "w", stderr);
    setenv("HESTORA_SIM_REPORT", (fs::path(folder.Path()) / "no" / "such" / "report.json").c_str(), 1);
    CurrentBus();
    std::exit(0);
  };
  EXPECT_EQ(ExitStatusOnScenario(scenario, child), 2);
}

TEST(BusFromEnvironment, BadScenarioEndsTheProcessWithItsReason) {
  TempFolder folder;
  const fs::path scenario = WriteFile(folder, "s.json", R"({"devices": [{"type": "dfu", "leaveAt": "soon"}]})");
  const fs::path errors = fs::path(folder.Path()) / "stderr.txt";
  const auto child = [&] {
    std::freopen(errors.c_str(), "w", stderr);
    CurrentBus();
    std::_Exit(0);
  };
  EXPECT_EQ(ExitStatusOnScenario(scenario, child), 2);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "hestora: HESTORA_BUS: scenario " + scenario.string() +
                      ": devices[0].leaveAt: expected a non-negative integer, not \"soon\"\n");
}

}  // namespace
}  // namespace hestora::devices::testing
