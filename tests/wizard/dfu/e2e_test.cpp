// One run of the real program on the offscreen Qt view: a simulated device in
// firmware-upgrade mode, a firmware folder with two images, a script that
// walks the wizard to the completion page choosing the second image. The
// transcript shows what the user saw; the device's report shows what it got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devices/sha256.h"
#include "tests/wizard/dfu/DfuFixture.h"

namespace hestora::tests {
namespace {

using nlohmann::json;

std::vector<json> ReadTranscript(const std::string& path) {
  std::vector<json> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) events.push_back(json::parse(line));
  }
  return events;
}

std::vector<json> Events(const std::vector<json>& events, const std::string& name) {
  std::vector<json> found;
  for (const auto& e : events) {
    if (e.value("event", "") == name) found.push_back(e);
  }
  return found;
}

// Runs the real program on the given view ("qt" offscreen, or "headless")
// with the folder's scenario.json, script.txt and firmware; it leaves
// transcript.jsonl and report.json there. Returns the exit status.
int RunHestora(const TempFolder& temp, const std::string& view) {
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
  return std::system("'" HESTORA_PROGRAM "'");
}

TEST(DfuEndToEnd, TheChosenImageReachesTheDeviceAndTheWizardCompletes) {
  TempFolder temp;
  const auto first = Pattern(300, 1);
  const auto chosen = Pattern(1000, 2);  // not a multiple of 64, longer than the device's old firmware
  WriteFile(temp.File("FirmwareKX2/TalvioII_1_14.bin"), first);
  WriteFile(temp.File("FirmwareKX2/TalvioII_2_03.bin"), chosen);
  WriteText(temp.File("FirmwareKX2/fwupgrade.ini"),
            "[TalvioII_1_14.bin]\nVersion=1.14\nDescription=First generation\n"
            "[TalvioII_2_03.bin]\nVersion=2.03\nDescription=Second generation\n");
  WriteText(temp.File("scenario.json"),
            R"({"devices": [{"type": "dfu", "name": "talvio", "firmware": {"length": 100, "fill": 0}}]})");
  // The interior pages before the download page only step on here.
  WriteText(temp.File("script.txt"),
            "expect page 0\n"
            "next\n"
            "next\n"
            "next\n"
            "next\n"
            "expect page 4\n"
            "expect text 1005 \"Ready\"\n"
            "expect text 1004 \"Ready\"\n"
            "expect buttons 3\n"
            "select 1002 \"TalvioII_2_03\"\n"
            "expect text 1027 \"Description: Second generation\"\n"
            "next\n"
            "expect page 5\n"
            "finish\n"
            "expect closed finish\n");

  const std::string transcript = temp.File("transcript.jsonl");
  const std::string report = temp.File("report.json");
  ASSERT_EQ(RunHestora(temp, "qt"), 0) << "hestora failed; transcript in " << transcript;

  const auto events = ReadTranscript(transcript);
  EXPECT_TRUE(Events(events, "script-failed").empty());
  EXPECT_TRUE(Events(events, "box").empty()) << Events(events, "box").front().dump();
  std::vector<int> pages;
  for (const auto& e : Events(events, "page")) pages.push_back(e["index"]);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const auto ends = Events(events, "end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["result"], "finish");

  std::ifstream in(report);
  ASSERT_TRUE(in) << "no device report at " << report;
  const json device = json::parse(in)["devices"].at(0);
  EXPECT_EQ(device["firmware"]["length"], chosen.size());
  EXPECT_EQ(device["firmware"]["sha256"], devices::Sha256Hex(chosen));
  EXPECT_EQ(device["completedDownloads"], 1);
  EXPECT_EQ(device["requests"]["reset"], 1);
}

// On the headless view the simulated bus follows the virtual clock: a device
// that arrives 10 s into the run is there once the script has waited so long.
TEST(DfuEndToEnd, ADeviceArrivesOnTheHeadlessViewsVirtualClock) {
  TempFolder temp;
  const auto image = Pattern(200, 3);
  WriteFile(temp.File("FirmwareKX2/TalvioII_1_14.bin"), image);
  WriteText(temp.File("scenario.json"), R"({"devices": [{"type": "dfu", "name": "late", "arriveAt": 10000}]})");
  WriteText(temp.File("script.txt"),
            "next\n"
            "next\n"
            "next\n"
            "next\n"
            "expect page 4\n"
            "expect text 1005 \"No device connected\"\n"
            "wait 10000\n"
            "back\n"
            "next\n"
            "expect text 1005 \"Ready\"\n"
            "next\n"
            "expect page 5\n"
            "finish\n"
            "expect closed finish\n");
  ASSERT_EQ(RunHestora(temp, "headless"), 0) << "hestora failed; transcript in " << temp.File("transcript.jsonl");

  std::ifstream in(temp.File("report.json"));
  ASSERT_TRUE(in);
  const json device = json::parse(in)["devices"].at(0);
  EXPECT_EQ(device["firmware"]["sha256"], devices::Sha256Hex(image));
}

}  // namespace
}  // namespace hestora::tests
