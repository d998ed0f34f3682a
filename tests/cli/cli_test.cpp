// hestora-cli as a user and a script run it, on the simulated bus: its
// output in text and JSON, its exit statuses, the devices' final state.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/DeviceLock.h"
#include "tests/cli/CliRun.h"

namespace hestora::tests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSampleImage = HESTORA_CLI_FIRMWARE "/TalvioII_1_14.bin";

// Pastes the JSON together without escaping, so the arguments must not contain quotes or
// backslashes. The extra text lands between the version's closing quote and the closing brace: it
// must begin with a comma and hold complete members, such as , "port": "a". The version is a hex
// string with the major number in the high byte, so "0x0113" is shown as 1.13.
std::string Microphone(const std::string& name, const std::string& serial, const std::string& version,
                       const std::string& extra = "") {
  return R"({"type": "talvio2", "name": ")" + name + R"(", "serial": ")" + serial + R"(", "versionNumber": ")" +
         version + "\"" + extra + "}";
}

// Replaces the scenario of an earlier run in the same folder. An empty list gives {"devices": []},
// a valid bus with nothing on it.
void WriteScenario(const TempFolder& temp, const std::vector<std::string>& devices) {
  std::string list;
  for (const std::string& d : devices) list += (list.empty() ? "" : ", ") + d;
  WriteFile(temp.File("scenario.json"), "{\"devices\": [" + list + "]}");
}

TEST(CliDevices, ListsEveryKindInTextAndJson) {
  TempFolder temp;
  // The last two devices have no port; their connection is then built from the name, as in
  // sim:usb:spare.
  WriteScenario(temp, {Microphone("mic", "SN000042", "0x0113", R"(, "port": "usb-1")"),
                       R"({"type": "footswitch", "name": "pedals"})", R"({"type": "dfu", "name": "spare"})"});
  const CliRun text = RunCli(temp, "devices");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("KIND"), std::string::npos);
  // The runs of spaces are part of the expectation: a changed column width or column order fails
  // here.
  EXPECT_NE(text.out.find("microphone          M2100      SN000042   1.13      normal            sim:usb:usb-1"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("firmware-upgrade  sim:usb:spare"), std::string::npos) << text.out;

  const CliRun run = RunCli(temp, "--json devices");
  ASSERT_EQ(run.status, 0) << run.err;
  const json document = run.Last();
  EXPECT_EQ(document["schemaVersion"], 1);
  EXPECT_EQ(document["command"], "devices");
  EXPECT_EQ(document["exitCode"], 0);
  EXPECT_TRUE(document["error"].is_null());
  ASSERT_EQ(document["devices"].size(), 3u);
  json mic, pedals, spare;
  // Sorts the devices by content, so the test does not depend on their order. The mode must be
  // tested before the kind, because the spare in firmware-upgrade mode is also of kind microphone
  // and would otherwise overwrite mic.
  for (const json& d : document["devices"]) {
    if (d["mode"] == "firmware-upgrade")
      spare = d;
    else if (d["kind"] == "microphone")
      mic = d;
    else
      pedals = d;
  }
  // Compares the whole object, so a member added to or dropped from the JSON output fails too, not
  // just a changed value.
  EXPECT_EQ(mic, (json{{"kind", "microphone"},
                       {"modelKey", "M2100"},
                       {"serialNumber", "SN000042"},
                       {"firmwareVersion", "1.13"},
                       {"mode", "normal"},
                       {"connection", "sim:usb:usb-1"},
                       {"path", "sim:mic:hid:0"},
                       {"vendorId", "0x2E7A"},
                       {"productId", "0x0410"}}));
  EXPECT_EQ(pedals["kind"], "foot-control");
  EXPECT_EQ(spare["kind"], "microphone");
  EXPECT_TRUE(spare["serialNumber"].is_null());
  EXPECT_TRUE(spare["firmwareVersion"].is_null());
  EXPECT_EQ(spare["connection"], "sim:usb:spare");
}

TEST(CliCommands, NoDeviceIsNothingToDo) {
  TempFolder temp;
  WriteScenario(temp, {});
  struct Case {
    const char* arguments;
    const char* text;
  };
  // An empty bus is no error: the message goes to stdout, and status 4 lets a script tell it from
  // success and from failure.
  for (const Case& c : {Case{"devices", "No devices of the maker found.\n"}, Case{"check", "No microphone found.\n"},
                        Case{"update --yes", "no microphone found\n"}}) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = RunCli(temp, c.arguments);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.out, c.text);
    // Here --json stands before the command; other tests put it after, and both places must work.
    EXPECT_EQ(RunCli(temp, std::string("--json ") + c.arguments).Last()["exitCode"], 4);
  }
  EXPECT_EQ(RunCli(temp, "--json update --yes").Last()["outcome"], "no-device");
}

TEST(CliCheck, TellsWhatIsAvailableAndWhatIsUpToDate) {
  TempFolder temp;
  WriteScenario(temp, {Microphone("old", "SN1", "0x0113", R"(, "port": "a")"),
                       Microphone("new", "SN2", "0x0114", R"(, "port": "b")")});
  const CliRun text = RunCli(temp, "check");
  // One outdated microphone is enough for status 0, although the other has nothing to do.
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("microphone SN1 on sim:usb:a: 1.13 -> 1.14 available (TalvioII_1_14.bin)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("microphone SN2 on sim:usb:b: up to date (1.14)\n"), std::string::npos) << text.out;

  const json document = RunCli(temp, "check --json").Last();
  EXPECT_EQ(document["schemaVersion"], 1);
  EXPECT_EQ(document["catalogueFound"], true);
  ASSERT_EQ(document["microphones"].size(), 2u);
  for (const json& m : document["microphones"]) {
    // Picks the expectation by serial number, so the order of the microphones does not matter.
    EXPECT_EQ(m["status"], m["serialNumber"] == "SN1" ? "update-available" : "up-to-date");
    EXPECT_EQ(m["available"]["version"], "1.14");
    EXPECT_EQ(m["available"]["image"], "TalvioII_1_14.bin");
  }

  // With the outdated microphone gone there is nothing left to update, which turns the status from
  // 0 to 4.
  WriteScenario(temp, {Microphone("new", "SN2", "0x0114")});
  EXPECT_EQ(RunCli(temp, "check").status, 4);
}

TEST(CliUpdate, TakesTheDemoMicrophoneFrom113To114AndChecksIt) {
  TempFolder temp;
  fs::copy_file(HESTORA_DEMO_SCENARIO, temp.File("scenario.json"));
  const CliRun text = RunCli(temp, "update --yes");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "Updated the microphone on sim:usb:talvio-ii to firmware 1.14.\n");
  // Progress goes to stderr in text mode, which is why stdout above can be compared as one exact
  // line.
  EXPECT_NE(text.err.find("download     [########################] 100%  16/16 blocks"), std::string::npos) << text.err;
  EXPECT_EQ(Reported(temp, "talvio-ii")["versionNumber"], 0x0114);
  EXPECT_EQ(Reported(temp, "talvio-ii")["restarts"], 1);

  // The file exists from the first run, and copy_file would throw without overwrite_existing.
  fs::copy_file(HESTORA_DEMO_SCENARIO, temp.File("scenario.json"), fs::copy_options::overwrite_existing);
  const CliRun run = RunCli(temp, "update --yes --json");
  ASSERT_EQ(run.status, 0) << run.err;
  // With --json the progress arrives as events on stdout instead, and stderr stays empty.
  EXPECT_EQ(run.err, "");
  // Collects the finished steps in the order they were printed. Downloading and checking are not
  // among them; they show up as phases of the progress events examined below.
  std::vector<std::string> steps;
  for (const json& line : run.JsonLines()) {
    EXPECT_EQ(line["schemaVersion"], 1) << line;
    if (line["event"] == "step" && line["state"] == "done") steps.push_back(line["step"]);
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{"switch", "wait-upgrade-mode", "clear-status", "reset", "wait-normal-mode"}));
  const json result = run.Last();
  EXPECT_EQ(result["event"], "result");
  EXPECT_EQ(result["outcome"], "updated");
  EXPECT_EQ(result["exitCode"], 0);
  EXPECT_EQ(result["fromVersion"], "1.13");
  EXPECT_EQ(result["toVersion"], "1.14");
  EXPECT_EQ(result["image"]["name"], "TalvioII_1_14.bin");
  EXPECT_EQ(result["image"]["bytes"], 1000);
  EXPECT_TRUE(result["failure"].is_null());
  // Each match overwrites the one before, so this ends as the last progress event: the check phase
  // at 100 percent.
  json lastProgress;
  for (const json& line : run.JsonLines())
    if (line["event"] == "progress") lastProgress = line;
  EXPECT_EQ(lastProgress["phase"], "check");
  EXPECT_EQ(lastProgress["percent"], 100);
  EXPECT_EQ(lastProgress["totalBlocks"], 16);
}

TEST(CliUpdate, AsksBeforeItStarts) {
  TempFolder temp;
  WriteScenario(temp, {Microphone("mic", "SN1", "0x0113")});
  // The answer comes through standard input, since --yes is not given.
  const CliRun declined = RunCli(temp, "update --json", "n\n");
  EXPECT_EQ(declined.status, 1);
  // The question must go to stderr: Last() parses each line of stdout as JSON and would throw on a
  // prompt there. The expected text stops before the image's name.
  EXPECT_NE(declined.err.find("Update the microphone SN1 on sim:usb:mic from 1.13 to 1.14 with "), std::string::npos)
      << declined.err;
  EXPECT_EQ(declined.Last()["outcome"], "not-confirmed");
  EXPECT_EQ(Reported(temp, "mic")["upgrades"], 0);

  EXPECT_EQ(RunCli(temp, "update", "y\n").status, 0);
  EXPECT_EQ(Reported(temp, "mic")["versionNumber"], 0x0114);
}

TEST(CliUpdate, NeverStartsWithTwoMicrophonesUnlessOneIsChosen) {
  TempFolder temp;
  // Both microphones are outdated, so neither can be preferred because the other has nothing to
  // do.
  WriteScenario(temp, {Microphone("one", "SN1", "0x0113"), Microphone("two", "SN2", "0x0113")});
  const CliRun refused = RunCli(temp, "update --yes");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("2 microphones are present"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("choose one with --serial or --connection"), std::string::npos);

  const CliRun chosen = RunCli(temp, "update --yes --serial SN2");
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(Reported(temp, "two")["versionNumber"], 0x0114);
  // The microphone that was not chosen must keep its version and count no upgrade.
  EXPECT_EQ(Reported(temp, "one")["versionNumber"], 0x0113);
  EXPECT_EQ(Reported(temp, "one")["upgrades"], 0);
}

TEST(CliUpdate, RefusesBeforeAnythingIsSent) {
  TempFolder temp;
  const fs::path folder = temp.File("firmware");
  // A directory with an image's name: the path exists but cannot be read as a file. This call also
  // creates the firmware folder itself, which the next lines need.
  fs::create_directories(folder / "folder.bin");
  fs::copy_file(HESTORA_CLI_FIRMWARE "/fwupgrade.ini", folder / "fwupgrade.ini");
  // 4 * 1024 * 1024 + 1 = 4194305 bytes, one more than the limit of 4194304. The interrupt test
  // below uses an image of exactly the limit, which is accepted.
  std::ofstream(folder / "huge.bin", std::ios::binary) << std::string(4 * 1024 * 1024 + 1, 'x');
  std::ofstream(folder / "stranger.bin") << "x";
  struct Case {
    const char* version;
    std::string arguments;
    int status;
    const char* step;
    const char* text;
  };
  // Leaves the last shell quote open on purpose: each case appends its file name and the closing
  // quote.
  const std::string image = " --firmware-folder '" + folder.string() + "' --image '" + folder.string() + "/";
  // The first four cases are refused because of the image, with status 2. Firmware 0x0112 gets as
  // far as the switch step, which fails with status 1 and tells the user what to do by hand.
  // Firmware 0x0114 has nothing to do and names no step, hence the null pointer.
  const Case cases[] = {
      {"0x0113", image + "folder.bin'", 2, "image", "is not a regular file"},
      {"0x0113", image + "huge.bin'", 2, "image", "has 4194305 bytes, more than the 4194304"},
      {"0x0113", image + "stranger.bin'", 2, "image", "stranger.bin is not in the catalogue"},
      {"0x0113", std::string(" --image '") + HESTORA_CLI_FIRMWARE "/TalvioII_2_03.bin'", 2, "image",
       "is firmware 2.03, not of the microphone's major version 1"},
      {"0x0112", "", 1, "switch", "hold the two buttons on its top right while plugging it in"},
      {"0x0114", "", 4, nullptr, "firmware 1.14 is up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteScenario(temp, {Microphone("mic", "SN1", c.version)});
    const CliRun run = RunCli(temp, "update --yes --json" + c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    const json result = run.Last();
    if (c.step != nullptr) {
      EXPECT_EQ(result["failure"]["step"], c.step);
    } else {
      EXPECT_TRUE(result["failure"].is_null());  // nothing to do is no failure
    }
    EXPECT_NE(result["message"].get<std::string>().find(c.text), std::string::npos) << result["message"];
    // Holds for each case, whatever its status: the microphone was never put through an upgrade.
    EXPECT_EQ(Reported(temp, "mic")["upgrades"], 0);
  }
}

TEST(CliUpdate, AFailedDownloadSaysTheStepAndASecondRunRecovers) {
  TempFolder temp;
  struct Case {
    const char* fault;
    int systemError;
  };
  for (const Case& c : {Case{R"({"kind": "leave", "request": "download", "block": 5})", 1167},
                        Case{R"({"kind": "fail", "request": "download", "block": 3})", 31}}) {
    SCOPED_TRACE(c.fault);
    // The fault is spliced in through the extra members and strikes at the given block, so the
    // download has already begun when it fails.
    WriteScenario(temp, {Microphone("mic", "SN1", "0x0113", std::string(R"(, "dfu": {"faults": [)") + c.fault + "]}")});
    const CliRun failed = RunCli(temp, "update --yes --json");
    EXPECT_EQ(failed.status, 1);
    const json result = failed.Last();
    EXPECT_EQ(result["outcome"], "failed");
    EXPECT_EQ(result["failure"]["step"], "download");
    EXPECT_EQ(result["failure"]["systemError"], c.systemError);
    EXPECT_NE(result["message"].get<std::string>().find("Download command failed"), std::string::npos);
    // The device has left normal mode by now, so the entry under its own name is no longer
    // present; in firmware-upgrade mode it is reported as mic-dfu.
    EXPECT_EQ(Reported(temp, "mic")["present"], false);

    // The scenario is loaded again with its fault, so this run fails in the same way and shows the
    // text form of the message.
    const CliRun text = RunCli(temp, "update --yes");
    EXPECT_NE(text.err.find("hestora-cli: update: microphone SN1 on sim:usb:mic: download failed: Download command "
                            "failed"),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("(system error " + std::to_string(c.systemError) + ")"), std::string::npos);
  }
  // Reads the report of the loop's last run, so it covers the "fail" fault and not the "leave"
  // one.
  EXPECT_EQ(Reported(temp, "mic-dfu")["present"], true);  // a failed block leaves it in firmware-upgrade mode

  // Each run loads its scenario afresh: a bare DFU device on the microphone's
  // port stands for where the failed run left it. It has no normal mode to
  // come back to, so the run ends waiting for it, with the image loaded.
  WriteScenario(temp, {R"({"type": "dfu", "name": "mic-dfu", "port": "mic"})"});
  // For a device found in firmware-upgrade mode no image is picked automatically; the run is
  // refused until --image names one.
  const CliRun refused = RunCli(temp, "update --yes");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("name the image with --image"), std::string::npos) << refused.err;
  // The one-second timeout keeps the wait short, since this device never returns to normal mode.
  const CliRun loaded =
      RunCli(temp, std::string("update --yes --json --timeout 1 --connection sim:usb:mic --image ") + kSampleImage);
  EXPECT_EQ(loaded.Last()["failure"]["step"], "wait-normal-mode");
  const json dfu = Reported(temp, "mic-dfu");
  // The step that timed out comes after the loading: the download completed once, one reset was
  // sent, and the stored length equals the 1000 bytes of the sample image.
  EXPECT_EQ(dfu["completedDownloads"], 1);
  EXPECT_EQ(dfu["requests"]["reset"], 1);
  EXPECT_EQ(dfu["firmware"]["length"], 1000);
}

TEST(CliUpdate, TimesOutWaitingForFirmwareUpgradeMode) {
  TempFolder temp;
  // The delayed arrival outlasts the one-second timeout of the run, so the wait must give up
  // first.
  WriteScenario(temp, {Microphone("mic", "SN1", "0x0113", R"(, "upgrade": {"dfuArrive": 60000})")});
  const CliRun run = RunCli(temp, "update --yes --timeout 1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("wait-upgrade-mode failed: the microphone did not come back in firmware-upgrade mode on "
                         "sim:usb:mic within 1 s"),
            std::string::npos)
      << run.err;
}

TEST(CliUpdate, StopsAfterTheCurrentRequestOnInterruptAndSaysSo) {
  TempFolder temp;
  const fs::path folder = temp.File("firmware");
  fs::create_directories(folder);
  std::ofstream(folder / "fwupgrade.ini") << "[Big_1_14.bin]\nVersion=1.14\n";
  // The version marker is 26 characters long, so marker and filler add up to exactly 4194304
  // bytes, the largest size accepted. A big image keeps the download going long enough for the
  // signal to land in the middle of it.
  std::ofstream(folder / "Big_1_14.bin", std::ios::binary)
      << "HESTORA-IMAGE-VERSION=0114" << std::string(4 * 1024 * 1024 - 26, '\xA5');
  WriteScenario(temp, {Microphone("mic", "SN1", "0x0113")});
  bool sent = false;
  // These arguments go straight to execv without a shell, so the folder is not quoted here.
  const CliRun run = RunCliWatched(temp, {"update", "--yes", "--json", "--firmware-folder", folder.string()},
                                   [&](pid_t child, const std::string& line) {
                                     // Sends the signal once, at the first progress line of the
                                     // download phase. The search text has no spaces and so relies
                                     // on the compact JSON the program prints.
                                     if (!sent && line.find(R"("phase":"download")") != std::string::npos) {
                                       ::kill(child, SIGINT);
                                       sent = true;
                                     }
                                   });
  // A process killed by the signal would give -1 here; 1 shows that it caught the interrupt and
  // ended by itself.
  EXPECT_EQ(run.status, 1) << run.err;
  const json result = run.Last();
  EXPECT_EQ(result["outcome"], "stopped");
  EXPECT_EQ(result["failure"]["step"], "download");
  EXPECT_NE(result["message"].get<std::string>().find("stays in firmware-upgrade mode"), std::string::npos)
      << result["message"];
  const json dfu = Reported(temp, "mic-dfu");
  EXPECT_EQ(dfu["present"], true);
  EXPECT_EQ(dfu["state"], "dfuIDLE");  // the partial download dropped, ready for the next one
  EXPECT_EQ(dfu["completedDownloads"], 0);
  // A reset would take the device out of the mode that the message promises it stays in.
  EXPECT_EQ(dfu["requests"]["reset"], 0);
}

TEST(CliUpdate, OneUpdatePerDeviceAndACrashedRunLeavesNoLock) {
  TempFolder temp;
  WriteScenario(temp, {Microphone("mic", "SN1", "0x0113")});
  // Must come before fork, so that the child inherits the same HESTORA_LOCK_DIR that the later
  // runs use.
  SetCliEnvironment(temp);
  int ready[2];
  // The pipe tells the parent when the child has tried for the lock; without it the run below
  // could start too early and find the device free.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::string failure;
    // The lock object has to outlive the pause below, because the child must still hold it while
    // the parent runs the update.
    const auto lock = cli::DeviceLock::Take("sim:usb:mic", failure);
    const char byte = lock ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child has written its byte; 1 means it holds the lock, 0 that it could not
  // take it.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const CliRun refused = RunCli(temp, "update --yes --json");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.Last()["failure"]["step"], "lock");
  EXPECT_NE(refused.Last()["message"].get<std::string>().find("another update of the microphone on sim:usb:mic is "
                                                              "running"),
            std::string::npos);
  EXPECT_EQ(Reported(temp, "mic")["upgrades"], 0);

  ::kill(holder, SIGKILL);  // a crash: no chance to unlock
  ::waitpid(holder, nullptr, 0);
  // The holder is killed and reaped by this point, so success shows that the lock ended with its
  // process and needs no cleaning up.
  EXPECT_EQ(RunCli(temp, "update --yes").status, 0);
}

TEST(CliUsage, BadUsageAndEnvironmentAreExitTwo) {
  TempFolder temp;
  // The bus is valid but empty, so status 2 can only come from the arguments: a well-formed
  // command would return 4 here.
  WriteScenario(temp, {});
  // Covers no command, an unknown command, an unknown option, an option of another command, a
  // timeout of zero, two commands, a missing value, and two ways of choosing a device at once.
  for (const char* arguments : {"", "frobnicate", "devices --bogus", "check --yes", "update --timeout 0",
                                "devices check", "update --serial", "update --serial A --connection B"}) {
    SCOPED_TRACE(arguments);
    const CliRun run = RunCli(temp, arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: hestora-cli"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Now the arguments are right and the scenario is wrong: an unknown device type must also give
  // status 2, with an error that names the variable to look at.
  WriteFile(temp.File("scenario.json"), "{\"devices\": [{\"type\": \"nothing\"}]}");
  const CliRun badBus = RunCli(temp, "devices");
  EXPECT_EQ(badBus.status, 2);
  EXPECT_NE(badBus.err.find("HESTORA_BUS"), std::string::npos) << badBus.err;
}

}  // namespace
}  // namespace hestora::tests
