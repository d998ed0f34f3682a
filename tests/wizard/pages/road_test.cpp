// The road of an upgrade in the real program on the simulated bus, from a
// Talvio II in normal mode: the status page finds it and switches it by
// command, the driver page waits for its firmware-upgrade mode, the download
// page loads the suggested image, and the microphone comes back with the new
// version. Both views and both modes, and the roads that end elsewhere: the
// switch by hand, two devices, none, no administrator rights, a failing
// switch command and a manager that cannot open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/user_rights.h"
#include "platform/devices/sha256.h"
#include "tests/wizard/ProgramRun.h"
#include "tests/wizard/dfu/DfuFixture.h"

namespace hestora::tests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kMicrophone113 =
    R"({"devices": [{"type": "talvio2", "name": "mic", "versionNumber": "0x0113"}]})";
constexpr const char* kNoNewFirmware =
    "No new firmware found. However, you may want to continue to set up a different firmware.";
constexpr const char* kCancelConfirmed = "cancel\nanswer OK\nexpect closed cancel\n";
// The close box, which asks as Cancel does, also where Cancel is hidden.
constexpr const char* kClosedConfirmed = "close\nanswer OK\nexpect closed cancel\n";

// From the welcome page to the status page showing the microphone of 1.13.
const std::string kToTheMicrophone =
    "expect page 0\n"
    "next\n"
    "expect page 1\n"
    "expect text 1014 \"One device found.\"\n"
    "expect text 1020 \"1.13\"\n"
    "expect text 1021 \"1.14\"\n"
    "expect text 1022 \"New firmware found.\"\n"
    "expect visible 1019 yes\n"
    "expect buttons 3\n";

// From there through the switch, the driver page, the download and a second
// pass that shows the microphone back with the new version.
const std::string kRoad = kToTheMicrophone +
                          "next\n"
                          "expect page 3\n"
                          "wait 3000\n"
                          "expect text 1026 \"Device found.\"\n"
                          "next\n"
                          "expect page 4\n"
                          "wait 300\n"
                          "expect selected 1002 \"TalvioII_1_14\"\n"
                          "next\n"
                          "expect page 5\n"
                          "check 1025 on\n"
                          "next\n"
                          "expect page 1\n"
                          "wait 3000\n"
                          "expect text 1020 \"1.14\"\n"
                          "expect text 1021 \"1.14\"\n"
                          "expect text 1022 \"" +
                          std::string(kNoNewFirmware) + "\"\n" + kCancelConfirmed;

class RoadTest : public ::testing::Test {
 protected:
  RoadTest() {
    for (const auto& entry : fs::directory_iterator(HESTORA_SAMPLE_FIRMWARE)) {
      fs::create_directories(temp.File("FirmwareKX2"));
      fs::copy_file(entry.path(), temp.File("FirmwareKX2/" + entry.path().filename().string()));
    }
  }

  int Run(const std::string& scenario, const std::string& script, const std::string& view = "headless",
          const std::string& arguments = "", const std::string& prefix = "",
          const std::string& program = HESTORA_PROGRAM) {
    WriteText(temp.File("scenario.json"), scenario);
    WriteText(temp.File("script.txt"), script);
    return RunHestora(temp, view, arguments, prefix, program);
  }
  // What the script said when it failed, else empty.
  std::string ScriptFailure() const {
    const auto failed = Events(ReadTranscript(temp.File("transcript.jsonl")), "script-failed");
    return failed.empty() ? "" : failed.front().value("message", "");
  }
  std::string Failure() const {
    return ReadAll(temp.File("stderr.txt")) + "\ntranscript in " + temp.File("transcript.jsonl");
  }
  std::vector<int> Pages() const {
    std::vector<int> pages;
    for (const auto& e : Events(ReadTranscript(temp.File("transcript.jsonl")), "page")) pages.push_back(e["index"]);
    return pages;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : Events(ReadTranscript(temp.File("transcript.jsonl")), "box")) texts.push_back(e["text"]);
    return texts;
  }
  std::string SampleSha(const std::string& image) const {
    return devices::Sha256Hex(ReadBytes(temp.File("FirmwareKX2/" + image)));
  }
  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadAll(path);
    return {text.begin(), text.end()};
  }
  // The microphone's DFU mode got the 1.14 image, read it back and was reset.
  void ExpectLoaded(const json& dfu) const {
    EXPECT_EQ(dfu["completedDownloads"], 1);
    EXPECT_EQ(dfu["firmware"]["sha256"], SampleSha("TalvioII_1_14.bin"));
    EXPECT_EQ(dfu["requests"]["reset"], 1);
    EXPECT_GT(dfu["requests"]["upload"], 0);
  }

  TempFolder temp;
};

TEST_F(RoadTest, NormalModeFromTheMicrophoneBackToItWithTheNewVersionInBothViews) {
  for (const char* view : {"headless", "qt"}) {
    ASSERT_EQ(Run(kMicrophone113, kRoad, view), 1) << view << "\n" << Failure();
    ASSERT_EQ(ScriptFailure(), "") << view;
    EXPECT_TRUE(BoxTexts().size() == 1 && BoxTexts()[0].starts_with("If your device")) << view;
    // The status page selects the connection page for the switch; the
    // completion page the welcome page for the second pass.
    EXPECT_EQ(Pages(), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1})) << view;
    const json mic = ReportedDevice(temp, "mic");
    EXPECT_EQ(mic["present"], true) << view;
    EXPECT_EQ(mic["mode"], "hid");
    EXPECT_EQ(mic["versionNumber"], 0x0114);
    EXPECT_EQ(mic["upgrades"], 1);
    EXPECT_EQ(mic["restarts"], 1);
    ExpectLoaded(ReportedDevice(temp, "mic-dfu"));
  }
}

TEST_F(RoadTest, AutomaticModeRunsTheRoadWithoutAPressAndClosesAfterTheLoad) {
  for (const char* view : {"headless", "qt"}) {
    ASSERT_EQ(Run(kMicrophone113,
                  "expect page 0\n"
                  "expect buttons 0\n"
                  "expect text 1020 \"1.13\"\n"
                  "wait 6000\n"
                  "expect closed cancel\n",
                  view, "/a"),
              0)
        << view << "\n"
        << Failure();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(Pages(), (std::vector<int>{0, 2, 3})) << view;
    EXPECT_EQ(ReportedDevice(temp, "mic")["upgrades"], 1);
    ExpectLoaded(ReportedDevice(temp, "mic-dfu"));
  }
}

// The user switches a microphone of 1.12 by hand: it leaves the bus and comes
// back in firmware-upgrade mode at the same port.
TEST_F(RoadTest, AnOlderMicrophoneIsSwitchedByHandThroughTheConnectionPage) {
  const char* scenario = R"({"devices": [
      {"type": "talvio2", "name": "mic", "versionNumber": "0x0112", "leaveAt": 3000},
      {"type": "dfu", "name": "replugged", "port": "mic", "arriveAt": 4000}]})";
  ASSERT_EQ(Run(scenario,
                "next\n"
                "expect text 1020 \"1.12\"\n"
                "expect text 1022 \"New firmware found.\"\n"
                "next\n"
                "expect page 2\n"
                "wait 5000\n"
                "next\n"
                "expect page 3\n"
                "expect text 1000 \"Device found\"\n"
                "next\n"
                "expect page 4\n"
                "next\n"
                "expect page 5\n"
                "finish\n"
                "expect closed finish\n"),
            0)
      << Failure();
  EXPECT_EQ(ReportedDevice(temp, "mic")["upgrades"], 0);
  ExpectLoaded(ReportedDevice(temp, "replugged"));
}

struct StoppedRoad {
  const char* name;
  const char* arguments;
  std::string scenario;
  std::string script;
  std::vector<std::string> boxes;  // before the Cancel warning
};

void PrintTo(const StoppedRoad& road, std::ostream* os) { *os << road.name; }

class RoadStops : public RoadTest, public ::testing::WithParamInterface<StoppedRoad> {};

// None of these switches the microphone.
TEST_P(RoadStops, ToldOnTheStatusPage) {
  const StoppedRoad& road = GetParam();
  ASSERT_EQ(Run(road.scenario, road.script + kClosedConfirmed, "headless", road.arguments), 1) << Failure();
  ASSERT_EQ(ScriptFailure(), "");
  std::vector<std::string> boxes = BoxTexts();
  ASSERT_FALSE(boxes.empty());
  boxes.pop_back();
  EXPECT_EQ(boxes, road.boxes);
  const json mic = ReportedDevice(temp, "mic");
  if (!mic.is_null()) {
    EXPECT_EQ(mic["upgrades"], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadStops,
    ::testing::Values(
        StoppedRoad{"twoMicrophones",
                    "",
                    R"({"devices": [{"type": "talvio2", "name": "mic"}, {"type": "talvio2", "name": "other"}]})",
                    "next\n"
                    "expect text 1014 \"2 devices found. Please connect only one device to continue.\"\n"
                    "expect visible 1022 no\n"
                    "expect visible 1020 no\n"
                    "expect buttons 1\n",
                    {}},
        StoppedRoad{"noDevice",
                    "",
                    R"({"devices": []})",
                    "next\n"
                    "expect text 1014 \"No devices found. Please connect a device to countinue.\\r\\rIf you have a "
                    "device connected, then probably that is already in firmware upgrade mode, but the driver is "
                    "not installed for that. In that case please go to the next page!\"\n"
                    "expect buttons 3\n"
                    "next\n"
                    "expect page 2\n",
                    {}},
        StoppedRoad{"managerCannotOpen",
                    "",
                    R"({"devices": [{"type": "talvio2", "name": "mic"}],
                        "enumerationFaults": [{"interfaceClass": "hid", "times": 1}]})",
                    // Its microphones then count as none.
                    "next\nanswer OK\nwait 2000\nexpect visible 1020 no\nexpect buttons 3\n",
                    {"HID manager could not be initialized. Only devices in firmware upgrade mode can be "
                     "handled."}},
        StoppedRoad{
            "automaticModeWithTheNewestFirmware",
            "/a",
            R"({"devices": [{"type": "talvio2", "name": "mic", "versionNumber": "0x0114"}]})",
            std::string("expect text 1022 \"") + kNoNewFirmware + "\"\nwait 3000\nexpect page 0\nexpect buttons 0\n",
            {}}));

// The switch command's frame (code 0x08) fails to be written. Which write it
// is depends on the frames the device list sends at each enumeration, so a
// first run that switches tells.
TEST_F(RoadTest, AFailingSwitchCommandIsToldAndNextLeadsToTheConnectionPage) {
  const std::string toTheSwitch = kToTheMicrophone + "next\n";
  ASSERT_EQ(Run(kMicrophone113, toTheSwitch + "expect page 3\n" + kClosedConfirmed), 1) << Failure();
  const json written = ReportedDevice(temp, "mic")["outputReports"]["recorded"];
  const auto frame = std::ranges::find_if(written, [](const json& report) {
    return report.get<std::string>().starts_with("0008");  // report id 0, then the code
  });
  ASSERT_NE(frame, written.end());
  const auto switchWrite = std::distance(written.begin(), frame) + 1;

  ASSERT_EQ(Run(R"({"devices": [{"type": "talvio2", "name": "mic", "versionNumber": "0x0113",
                    "faults": [{"kind": "writeError", "write": )" +
                    std::to_string(switchWrite) + "}]}]}",
                toTheSwitch +
                    "expect box \"hestora\" \"Could not change to firmware upgrade mode. HID manager error.\"\n"
                    "answer OK\n"
                    "expect page 2\n" +
                    kClosedConfirmed),
            1)
      << Failure();
  ASSERT_EQ(ScriptFailure(), "");
  EXPECT_EQ(ReportedDevice(temp, "mic")["upgrades"], 0);
}

// Without administrator rights (as the unprivileged user "nobody") the
// status page offers only Back and automatic mode never switches.
TEST_F(RoadTest, WithoutAdministratorRightsNothingIsSwitched) {
  std::string prefix;
  std::string program = HESTORA_PROGRAM;
  if (::geteuid() == 0) {
    // The build folder may lie below one that nobody can enter (a checkout
    // in /root, or in a private temporary folder): the program runs from a
    // copy beside the test's files, with its logging library.
    const std::string bin = temp.File("bin");
    fs::create_directories(bin);
    program = bin + "/hestora";
    fs::copy_file(HESTORA_PROGRAM, program);
    fs::copy_file(HESTORA_MVKLOG_LIBRARY, bin + "/" HESTORA_MVKLOG_SONAME);
    fs::permissions(temp.Path(), fs::perms::all);
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    if (std::system((asNobody + " test -x '" + program + "' -a -w '" + temp.Path() + "'").c_str()) != 0)
      GTEST_SKIP() << "the user nobody cannot reach the test's folder " << temp.Path()
                   << "; set TMPDIR to a folder it can reach";
    prefix = asNobody + " env LD_LIBRARY_PATH='" + bin + "'";
  } else if (platform::IsUserAdministrator()) {
    GTEST_SKIP() << "the test user has administrator rights and cannot drop them";
  }
  for (const char* arguments : {"", "/a"}) {
    const std::string toStatus = *arguments ? "" : "next\n";
    ASSERT_EQ(Run(kMicrophone113,
                  toStatus +
                      "expect visible 1024 yes\n"
                      "expect text 1022 \"New firmware found.\"\n"
                      "expect buttons 1\n"
                      "wait 3000\n"
                      "expect text 1014 \"One device found.\"\n" +
                      kClosedConfirmed,
                  "headless", arguments, prefix, program),
              1)
        << arguments << "\n"
        << Failure();
    ASSERT_EQ(ScriptFailure(), "") << arguments;
    EXPECT_EQ(ReportedDevice(temp, "mic")["upgrades"], 0) << arguments;
  }
}

}  // namespace
}  // namespace hestora::tests
