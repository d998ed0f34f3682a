// Runs the real program on the Qt view (offscreen platform), walked by a
// script from the welcome page to Finish with a simulated microphone that
// the user switches by hand, and checks what its transcript says the user saw.
// The screenshots of the six pages stay in the build folder for a person to
// look at.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace hestora::wizard
