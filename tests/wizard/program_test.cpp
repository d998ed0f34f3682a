// Runs the real program on the Qt view (offscreen platform), walked by a
// script from the welcome page to Finish with a simulated microphone that
// the user switches by hand, and checks what its transcript says the user saw.
// The screenshots of the six pages stay in the build folder for a person to
// look at.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/wizard/ProgramRun.h"

namespace hestora::wizard {
namespace {

namespace fs = std::filesystem;
using tests::Events;
using tests::ReadAll;

// Runs program with the extra environment; returns its exit status (-1 when
// it did not exit normally).
int RunProgram(const std::string& program, const std::vector<std::string>& environment) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, WalksFromWelcomeToFinishOnTheQtView) {
  const fs::path work = fs::path(HESTORA_TEST_OUTPUT) / "walk-to-finish";
  const fs::path shots = fs::path(HESTORA_TEST_OUTPUT) / "screenshots";
  fs::remove_all(work);
  fs::create_directories(work / "config");
  fs::create_directories(shots);
  for (const auto& entry : fs::directory_iterator(shots)) fs::remove(entry.path());

  const fs::path script = work / "walk.script";
  std::ofstream(script) << std::regex_replace(ReadAll(fs::path(HESTORA_E2E_DIR) / "walk-to-finish.script"),
                                              std::regex("SHOTS"), shots.string());
  const fs::path transcript = work / "transcript.jsonl";

  const int status =
      RunProgram(HESTORA_PROGRAM, {
                                      "QT_QPA_PLATFORM=offscreen",
                                      "HESTORA_UI=qt",
                                      "HESTORA_UI_SCRIPT=" + script.string(),
                                      "HESTORA_UI_TRANSCRIPT=" + transcript.string(),
                                      "HESTORA_BUS=sim:" HESTORA_E2E_DIR "/microphone-switched-by-hand.json",
                                      "XDG_CONFIG_HOME=" + (work / "config").string(),
                                  });
  ASSERT_EQ(status, 0) << "transcript:\n" << ReadAll(transcript);

  const std::vector<nlohmann::json> events = tests::ReadTranscript(transcript);
  std::vector<int> pages;
  for (const auto& e : Events(events, "page")) pages.push_back(e.value("index", -1));
  std::vector<std::string> boxes;
  for (const auto& e : Events(events, "box")) boxes.push_back(e.dump());
  const nlohmann::json last = events.empty() ? nlohmann::json() : events.back();
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(last.value("event", ""), "end") << last.dump();

  for (const char* name :
       {"page0-welcome", "page1-device-status", "page2-device-connection", "page3-driver-installation-waiting",
        "page3-driver-installation-found", "page4-firmware-download", "page5-completion"}) {
    const fs::path shot = shots / (std::string(name) + ".png");
    EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 0) << shot;
  }
}

// Runs the program with only the given environment and arguments; its stderr
// goes to errors. Returns its exit status (-1 when it did not exit normally).
int RunAlone(const std::vector<std::string>& environment, const std::vector<std::string>& arguments,
             const fs::path& errors) {
  // The sanitizers' own settings (their suppressions) go along.
  std::vector<std::string> settings = environment;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) settings.push_back(std::string(name) + "=" + value);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::clearenv();
    for (const auto& setting : settings) ::putenv(const_cast<char*>(setting.c_str()));
    if (!std::freopen(errors.c_str(), "w", stderr)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(HESTORA_PROGRAM)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(HESTORA_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path work = fs::path(HESTORA_TEST_OUTPUT) / name;
  fs::remove_all(work);
  fs::create_directories(work / "config");
  return work;
}

// Where no window can open, the program says how to run it that works.
TEST(Program, WithoutADisplayItSaysAWayThatWorks) {
  const fs::path work = FreshFolder("without-display");
  const std::string config = "XDG_CONFIG_HOME=" + (work / "config").string();
  const std::string noDisplay =
      "hestora: no display found (DISPLAY and WAYLAND_DISPLAY are not set); without one, run it unattended on the "
      "offscreen platform (QT_QPA_PLATFORM=offscreen hestora /a) or walk it with a script (HESTORA_UI=headless "
      "HESTORA_UI_SCRIPT=FILE hestora)\n";
  const std::string noScript =
      "hestora: HESTORA_UI=headless needs a script to walk the wizard (HESTORA_UI_SCRIPT=FILE)\n";
  const struct {
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    std::string told;
  } cases[] = {
      {{config}, {}, noDisplay},
      {{config}, {"/a"}, noDisplay},
      {{config, "HESTORA_UI=headless"}, {}, noScript},
      {{config, "HESTORA_UI=headless"}, {"/a"}, noScript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.back() + (c.arguments.empty() ? "" : " /a"));
    EXPECT_EQ(RunAlone(c.environment, c.arguments, work / "stderr.txt"), 2);
    EXPECT_EQ(ReadAll(work / "stderr.txt"), c.told);
  }

  // The first advice, followed: a microphone with newer firmware is upgraded
  // with nobody at the window.
  std::ofstream(work / "scenario.json")
      << R"({"devices": [{"type": "talvio2", "name": "mic", "versionNumber": "0x0113"}]})";
  EXPECT_EQ(RunAlone({config, "QT_QPA_PLATFORM=offscreen", "HESTORA_BUS=sim:" + (work / "scenario.json").string()},
                     {"/a"}, work / "stderr.txt"),
            0)
      << ReadAll(work / "stderr.txt");
}

// A bad device setting is found before any window opens, told once, and ends
// the program with status 2.
TEST(Program, ABadDeviceSettingIsToldOnceBeforeAnyWindowOpens) {
  const fs::path work = FreshFolder("bad-device-setting");
  std::ofstream(work / "walk.script") << "next\nnext\n";
  std::ofstream(work / "scenario.json") << R"({"devices": [{"type": "talvio2", "name": "mic"}]})";
  const std::string scenario = "sim:" + (work / "scenario.json").string();
  const struct {
    std::string bus;
    std::string report;
    std::string told;
  } cases[] = {
      {"usb", "", "hestora: HESTORA_BUS: \"usb\" names no bus"},
      {"sim:" + (work / "missing.json").string(), "", "hestora: HESTORA_BUS: scenario "},
      {scenario, (work / "no" / "such" / "report.json").string(), "hestora: HESTORA_SIM_REPORT: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    fs::remove(work / "transcript.jsonl");
    std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen",
        "XDG_CONFIG_HOME=" + (work / "config").string(),
        "HESTORA_BUS=" + c.bus,
        "HESTORA_UI_SCRIPT=" + (work / "walk.script").string(),
        "HESTORA_UI_TRANSCRIPT=" + (work / "transcript.jsonl").string(),
    };
    if (!c.report.empty()) environment.push_back("HESTORA_SIM_REPORT=" + c.report);
    EXPECT_EQ(RunAlone(environment, {}, work / "stderr.txt"), 2);
    const std::string told = ReadAll(work / "stderr.txt");
    EXPECT_TRUE(told.starts_with(c.told)) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_TRUE(Events(tests::ReadTranscript(work / "transcript.jsonl"), "page").empty());
  }
}

}  // namespace
}  // namespace hestora::wizard
