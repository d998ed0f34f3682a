// One run of the real program on the offscreen Qt view: a simulated device in
// firmware-upgrade mode, a firmware folder with two images, a script that
// walks the wizard to the completion page choosing the second image. The
// transcript shows what the user saw; the device's report shows what it got.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devices/sha256.h"
#include "tests/wizard/ProgramRun.h"
#include "tests/wizard/dfu/DfuFixture.h"

namespace hestora::tests {
namespace {

using nlohmann::json;

// A folder with the two sample images and a catalogue.
void WriteFirmwareFolder(const TempFolder& temp) {
  WriteFile(temp.File("FirmwareKX2/TalvioII_1_14.bin"), Pattern(300, 1));
  WriteFile(temp.File("FirmwareKX2/TalvioII_2_03.bin"), Pattern(1000, 2));
  WriteText(temp.File("FirmwareKX2/fwupgrade.ini"), "[TalvioII_1_14.bin]\nVersion=1.14\nDescription=First\n");
}

// From the welcome page: the device status page finds the one device in
// firmware-upgrade mode, and its Next leads to the download page.
const std::string kToTheDownloadPage =
    "next\n"
    "expect text 1014 \"One device found in firmware upgrade mode.\"\n"
    "next\nexpect page 4\n";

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
  WriteText(temp.File("script.txt"), "expect page 0\n" + kToTheDownloadPage +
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
  // The status page selects the driver page, from which Next steps on.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 3, 4, 5}));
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
            "expect page 3\n"
            "expect buttons 1\n"
            "wait 10000\n"
            "expect text 1026 \"Device found.\"\n"
            "next\n"
            "expect page 4\n"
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

constexpr const char* kCancelConfirmed =
    "cancel\n"
    "expect box \"Warning\" \"If your device is already in FirmwareUprgade-Mode, it will not work again untill you "
    "actually upgrade its firmware.\"\n"
    "answer OK\n"
    "expect closed cancel\n";
constexpr const char* kOneDevice = R"({"devices": [{"type": "dfu", "name": "mic"}]})";

// Runs on the headless view; the script checks what the user was shown.
struct ProgramRun {
  const char* name;
  const char* arguments;
  std::string scenario;
  std::string script;
  int status;
};

TEST(DfuEndToEnd, TheExitStatusTellsWhetherTheRunDidItsJob) {
  for (const ProgramRun& run : {
           // Automatic mode loads only what it switched itself.
           ProgramRun{"automatic with a device in upgrade mode", "/a", kOneDevice,
                      "wait 3000\nexpect page 0\nexpect buttons 0\nclose\nanswer OK\n"
                      "expect closed cancel\n",
                      1},
           ProgramRun{"automatic without a device", "/a", R"({"devices": []})",
                      "wait 2000\nclose\nanswer OK\nexpect closed cancel\n", 1},
           ProgramRun{"cancelled", "", kOneDevice, kCancelConfirmed, 1},
           ProgramRun{"loaded, then cancelled", "", kOneDevice,
                      kToTheDownloadPage + "next\nexpect page 5\n" + kCancelConfirmed, 1},
           ProgramRun{"finished", "", kOneDevice, kToTheDownloadPage + "next\nfinish\nexpect closed finish\n", 0},
       }) {
    TempFolder temp;
    WriteFirmwareFolder(temp);
    WriteText(temp.File("scenario.json"), run.scenario);
    WriteText(temp.File("script.txt"), run.script);
    EXPECT_EQ(RunHestora(temp, "headless", run.arguments), run.status) << run.name << "\n"
                                                                       << ReadAll(temp.File("stderr.txt"));
  }
}

// What a tester can make go wrong from outside, and what the report then says.
TEST(DfuEndToEnd, InjectedFaultsReachTheUserAndTheReportTellsTheTruth) {
  TempFolder temp;
  WriteFirmwareFolder(temp);
  WriteText(temp.File("scenario.json"), R"({"devices": [
      {"type": "dfu", "name": "gone", "leaveAt": 1000},
      {"type": "dfu", "name": "mic", "faults": [{"kind": "leave", "request": "download", "block": 2}]}]})");
  WriteText(temp.File("script.txt"), std::string("wait 2000\n") + kToTheDownloadPage +
                                         "next\n"
                                         "expect box \"hestora\" \"Download command failed\"\nanswer OK\n"
                                         "expect box \"hestora\" \"Device reset failed. GetLastError = 48F\"\n"
                                         "answer OK\n"
                                         "answer OK\n"
                                         "expect page 3\n" +
                                         kCancelConfirmed);
  ASSERT_EQ(RunHestora(temp, "headless"), 1) << ReadAll(temp.File("stderr.txt"));
  EXPECT_EQ(ReportedDevice(temp, "gone")["present"], false);
  const json mic = ReportedDevice(temp, "mic");
  EXPECT_EQ(mic["present"], false);
  // Blocks 0 and 1 went through; the device left at block 2.
  const json& log = mic["requestLog"];
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], (json{{"request", "download"}, {"block", 2}, {"length", 64}, {"error", 1167}}));
}

TEST(DfuEndToEnd, AFailedEnumerationIsShown) {
  TempFolder temp;
  WriteFirmwareFolder(temp);
  WriteText(temp.File("scenario.json"),
            R"({"devices": [{"type": "dfu"}], "enumerationFaults": [{"interfaceClass": "dfu", "times": 1}]})");
  WriteText(temp.File("script.txt"),
            std::string("next\n") +
                "expect box \"hestora\" \"Error trying to find the DFU interface.\"\nanswer OK\n"
                "expect box \"hestora\" \"Could not get number of DFU devices. Please restart the application.\"\n"
                "answer OK\n"
                "expect buttons 3\n"
                "wait 1000\n"
                "expect text 1014 \"One device found in firmware upgrade mode.\"\n" +
                kCancelConfirmed);
  EXPECT_EQ(RunHestora(temp, "headless"), 1) << ReadAll(temp.File("stderr.txt"));
}

// A folder chosen with "..." serves the load while the list shows the
// configured folder again: an image name there that is a folder cannot be read.
TEST(DfuEndToEnd, AnImageThatCannotBeReadFailsTheLoad) {
  TempFolder temp;
  WriteFirmwareFolder(temp);
  std::filesystem::create_directories(temp.File("unreadable/TalvioII_1_14.bin"));
  WriteText(temp.File("scenario.json"), kOneDevice);
  WriteText(temp.File("script.txt"),
            std::string(kToTheDownloadPage) + "folder " + temp.File("unreadable") +
                "\n"
                "click 1013\n"
                "expect box \"hestora\" \"No firmware files match mask \\\"*.bin\\\"\"\nanswer OK\n"
                "back\nnext\n"
                "select 1002 \"TalvioII_1_14\"\n"
                "next\n"
                "expect box \"hestora\" \"Error reading the download file " +
                temp.File("unreadable/TalvioII_1_14.bin") +
                "\"\nanswer OK\n"
                "expect box \"Error\" \"There was an error loading the upgrade. Please try another upgrade file or "
                "contact the Talvio support.\"\nanswer OK\n" +
                kCancelConfirmed);
  EXPECT_EQ(RunHestora(temp, "headless"), 1) << ReadAll(temp.File("stderr.txt"));
  EXPECT_EQ(ReportedDevice(temp, "mic")["completedDownloads"], 0);
}

TEST(DfuEndToEnd, AProfileThatCannotBeWrittenIsToldOnce) {
  TempFolder temp;
  WriteFirmwareFolder(temp);
  WriteText(temp.File("scenario.json"),
            R"({"devices": [{"type": "dfu", "faults": [{"kind": "fail", "request": "download"}]}]})");
  // Two loads, the first failing, so two attempts to keep the chosen image.
  WriteText(temp.File("script.txt"), std::string(kToTheDownloadPage) +
                                         "next\nanswer OK\nanswer OK\nexpect page 3\n"
                                         "next\nnext\nexpect page 5\nfinish\nexpect closed finish\n");
  const std::string config = temp.File("config");
  WriteText(config, "a file where the profile's folder should be");
  ASSERT_EQ(RunHestora(temp, "headless"), 0) << ReadAll(temp.File("stderr.txt"));
  const std::string errors = ReadAll(temp.File("stderr.txt"));
  const std::string told = "hestora: cannot keep \"Selected\" in the profile";
  EXPECT_EQ(errors.find(told), 0u) << errors;
  EXPECT_EQ(errors.find(told, 1), std::string::npos) << errors;
}

TEST(DfuEndToEnd, WithoutADisplayTheQtViewSaysHowToRun) {
  TempFolder temp;
  const int status =
      std::system(("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u HESTORA_UI '" HESTORA_PROGRAM "' 2>'" +
                   temp.File("stderr.txt") + "'")
                      .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadAll(temp.File("stderr.txt")),
            "hestora: no display found (DISPLAY and WAYLAND_DISPLAY are not set); without one, run it unattended on "
            "the offscreen platform (QT_QPA_PLATFORM=offscreen hestora /a) or walk it with a script "
            "(HESTORA_UI=headless HESTORA_UI_SCRIPT=FILE hestora)\n");
}

}  // namespace
}  // namespace hestora::tests
