// The environment's bus, made in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/platform/devices/dfu_client.h"
#include "platform/core/process.h"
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Found at the program's start, on its main thread: one line naming the
// program, the variable and the reason, and false for the program to end
// with status 2.
TEST(BusFromEnvironment, ABadSettingIsFoundAtStartWithItsReason) {
  TempFolder folder;
  const fs::path badScenario = WriteFile(folder, "s.json", R"({"devices": [{"type": "dfu", "leaveAt": "soon"}]})");
  const fs::path goodScenario = WriteFile(folder, "good.json", R"({"devices": [{"type": "dfu"}]})");
  const std::string unwritable = (fs::path(folder.Path()) / "no" / "such" / "report.json").string();
  const std::string program = platform::ProgramName();
  const struct {
    fs::path scenario;
    std::string report;
    std::string told;
  } cases[] = {
      {badScenario, "",
       program + ": HESTORA_BUS: scenario " + badScenario.string() +
           ": devices[0].leaveAt: expected a non-negative integer, not \"soon\"\n"},
      {goodScenario, unwritable, program + ": HESTORA_SIM_REPORT: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const fs::path errors = fs::path(folder.Path()) / "stderr.txt";
    const auto child = [&] {
      std::freopen(errors.c_str(), "w", stderr);
      if (!c.report.empty()) setenv("HESTORA_SIM_REPORT", c.report.c_str(), 1);
      std::exit(StartBusFromEnvironment() ? 0 : 7);
    };
    EXPECT_EQ(ExitStatusOnScenario(c.scenario, child), 7);
    const std::string text = ReadText(errors);
    EXPECT_TRUE(text.starts_with(c.told)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

// Later, on whatever thread asks first, a bad setting ends nothing: it is
// told once and no devices are seen.
TEST(BusFromEnvironment, ABadSettingFoundLaterGivesNoDevicesOnAnyThread) {
  TempFolder folder;
  const fs::path scenario = WriteFile(folder, "s.json", R"({"devices": [{"type": "dfu", "leaveAt": "soon"}]})");
  const fs::path errors = fs::path(folder.Path()) / "stderr.txt";
  const auto child = [&] {
    std::freopen(errors.c_str(), "w", stderr);
    std::size_t interfaces = 1;
    std::thread([&] {
      std::uint32_t error = 0;
      interfaces = CurrentBus()->PresentInterfaces(GUID_DEVINTERFACE_DFU, error).size();
    }).join();
    CurrentBus();
    std::fflush(stderr);
    std::_Exit(interfaces == 0 ? 0 : 1);
  };
  EXPECT_EQ(ExitStatusOnScenario(scenario, child), 0);
  const std::string text = ReadText(errors);
  EXPECT_NE(text.find("HESTORA_BUS: scenario"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace hestora::devices::testing
