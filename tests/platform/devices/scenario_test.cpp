/*
 * Covers the scenario reader and the simulated bus it sets up. The first tests feed it faulty
 * texts, files and bus settings and compare the error messages. The ScenarioBus tests install a
 * scenario and then use the devices through the same enumeration, open and control calls a client
 * makes, so a field counts as working only when its effect is seen there. Simulated time moves by
 * calls to Advance, on which arrivals, departures and busy polls depend. The last test reads back
 * the JSON report and compares it with the requests made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "dfu_client.h"
#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sha256.h"
#include "platform/devices/sim/scenario.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "scenario_refusal.h"
#include "sim_fixture.h"
#include "tests/TempFolder.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using sim::LoadScenarioText;
using sim::SimDfuDevice;

namespace fs = std::filesystem;

using tests::TempFolder;

// Writes a file into the test's folder and gives its path.
fs::path WriteFile(const TempFolder& folder, const std::string& name, const std::string& content) {
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is returned. Binary mode keeps the bytes as given.
  const fs::path path = folder.File(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Each entry is one faulty text and a part of the message it must produce. The part may leave out
// the beginning, since ExpectRefused searches for it within the whole message.
TEST(Scenario, ErrorsNameTheFileAndTheField) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The s.json in the messages is the default origin of ExpectRefused, not a file. Positions count
  // from 0, so devices[1] is the second device. Range errors print the value in decimal: "0x12345"
  // is 74565, above the limit of 65535. 1e400 does not fit a double, so the JSON parser refuses it
  // before any field is looked at. The limits are inclusive, so the poll timeout fails at
  // 16777216, one above 16777215.
  for (const Case& c : {
           Case{"{", "scenario s.json: not valid JSON"},
           Case{"[]", "scenario s.json: top level: expected an object"},
           Case{R"({"device": []})", "scenario s.json: device: unknown field"},
           Case{R"({"devices": {}})", "scenario s.json: devices: expected an array"},
           Case{R"({"devices": [{}]})", "scenario s.json: devices[0].type: expected a string"},
           Case{R"({"devices": [{"type": "usb"}]})", "devices[0].type: expected one of \"dfu\", \"hid\", \"talvio2\""},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"length": "ten"}}]})",
                "scenario s.json: devices[0].firmware.length: expected a non-negative integer, not \"ten\""},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"length": -1}}]})",
                "devices[0].firmware.length: expected a non-negative integer"},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"length": 1, "hex": "00"}}]})",
                "devices[0].firmware: expected exactly one of"},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"file": "missing.bin"}}]})",
                "devices[0].firmware.file: missing.bin cannot be read"},
           Case{R"({"devices": [{"type": "dfu", "arriveAt": 1e400}]})", "scenario s.json: not valid JSON"},
           Case{R"({"devices": [{"type": "dfu", "arriveAt": 9300000000000}]})",
                "devices[0].arriveAt: expected at most 1000000000000, not 9300000000000"},
           Case{R"({"devices": [{"type": "dfu", "leaveAt": 1e19}]})",
                "devices[0].leaveAt: expected a non-negative integer"},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"file": "/"}}]})",
                "devices[0].firmware.file: / is a folder, not a file"},
           Case{R"({"devices": [{"type": "dfu", "vendorId": "0x12345"}]})",
                "devices[0].vendorId: expected at most 65535, not 74565"},
           // Id text is hex with its prefix only, never octal or decimal.
           Case{R"({"devices": [{"type": "dfu", "productId": "0410"}]})",
                "devices[0].productId: expected a non-negative integer, not \"0410\""},
           Case{R"({"devices": [{"type": "dfu", "productId": "1247"}]})",
                "devices[0].productId: expected a non-negative integer, not \"1247\""},
           Case{R"({"devices": [{"type": "dfu", "productId": "0x"}]})",
                "devices[0].productId: expected a non-negative integer, not \"0x\""},
           Case{R"({"devices": [{"type": "dfu"}, {"type": "dfu", "name": "dfu0"}]})",
                "devices[1].name: \"dfu0\" is used twice"},
           Case{R"({"devices": [{"type": "dfu", "arriveAt": 10, "leaveAt": 5}]})",
                "devices[0].leaveAt: is before \"arriveAt\""},
           Case{R"({"devices": [{"type": "dfu", "faults": [{"kind": "break"}]}]})",
                "devices[0].faults[0].kind: expected \"fail\", \"wrongByte\", \"wrongLength\" or \"leave\""},
           Case{R"({"devices": [{"type": "dfu", "faults": [{"kind": "fail", "request": "erase"}]}]})",
                "devices[0].faults[0].request: expected \"reset\""},
           Case{R"({"devices": [{"type": "dfu", "faults": [{"kind": "wrongByte", "block": 1}]}]})",
                "devices[0].faults[0].offset: expected a non-negative integer"},
           Case{R"({"devices": [{"type": "dfu", "faults": [{"kind": "leave", "request": "upload", "offset": 1}]}]})",
                "devices[0].faults[0].offset: does not apply to \"leave\""},
           Case{R"({"devices": [{"type": "dfu", "faults": [{"kind": "fail", "request": "reset", "error": 0}]}]})",
                "devices[0].faults[0].error: 0 is success, not an error"},
           Case{R"({"devices": [{"type": "dfu", "pollTimeout": 16777216}]})",
                "devices[0].pollTimeout: expected at most 16777215, not 16777216"},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"hex": "zz"}}]})",
                "devices[0].firmware.hex: \"z\" at position 0 is not a hex digit"},
           Case{R"({"devices": [{"type": "dfu", "firmware": {"hex": "00f"}}]})",
                "devices[0].firmware.hex: expected an even number of hex digits, not 3"},
           Case{R"({"enumerationFaults": [{"interfaceClass": "usb"}]})",
                "enumerationFaults[0].interfaceClass: expected \"dfu\", \"hid\" or \"disk\", not \"usb\""},
           Case{R"({"enumerationFaults": [{"interfaceClass": "dfu", "error": 0}]})",
                "enumerationFaults[0].error: 0 is success, not an error"},
           Case{R"({"enumerationFaults": [{"interfaceClass": "dfu", "block": 1}]})",
                "enumerationFaults[0].block: unknown field"},
       })
    ExpectRefused(c.text, c.message);
}

// Checks both sides of the size limit: a file of exactly 64 MiB loads, and one byte more is
// refused.
TEST(Scenario, FirmwareFileIsLimitedLikeALengthFirmware) {
  TempFolder folder;
  const fs::path image = folder.File("big.bin");
  const std::string text = R"({"devices": [{"type": "dfu", "firmware": {"file": "big.bin"}}]})";
  // 64 << 20 is 67108864, the number the message below has to show.
  const auto limit = std::uintmax_t{64} << 20;
  // Only creates the file, as resize_file needs one that exists. Growing it that way gives the
  // size without writing 64 MiB from the test.
  std::ofstream(image, std::ios::binary).close();
  fs::resize_file(image, limit);
  // The scenario names big.bin without a folder, and it is looked for next to the origin. The
  // origin therefore has to lie in the temporary folder, although no s.json is ever written there.
  EXPECT_NO_THROW(LoadScenarioText(text, (fs::path(folder.Path()) / "s.json").string()));
  fs::resize_file(image, limit + 1);
  ExpectRefused(text, "big.bin is larger than 67108864 bytes", (fs::path(folder.Path()) / "s.json").string());
}

TEST(Scenario, APathThatIsNoFileSaysWhy) {
  TempFolder folder;
  // Strings and not literals, because one case contains the temporary folder's path, known only at
  // run time.
  struct Case {
    std::string setting;
    std::string message;
  };
  // The last setting has the colon but no path, which is an error; the plain setting without a
  // colon is accepted in the next test.
  for (const Case& c : {
           Case{"sim:/nonexistent/scenario.json", "scenario /nonexistent/scenario.json: cannot be read"},
           Case{"sim:" + folder.Path(), "scenario " + folder.Path() + ": is a folder, not a file"},
           Case{"sim:", "scenario: the path is empty (expected \"sim:SCENARIO.json\")"},
       }) {
    try {
      MakeBus(c.setting);
      ADD_FAILURE() << "accepted: " << c.setting;
    } catch (const BusConfigError& e) {
      // Compares the whole message, unlike ExpectRefused, so extra text before or after also
      // fails.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(Scenario, UnknownBusSettingIsRefused) {
  EXPECT_THROW(MakeBus("usb"), BusConfigError);
  // Begins with the letters of a valid setting, so a check of the first three letters alone would
  // wrongly accept it.
  EXPECT_THROW(MakeBus("simulated"), BusConfigError);
  EXPECT_NE(std::dynamic_pointer_cast<sim::SimBus>(MakeBus("sim")), nullptr);
}

class ScenarioBus : public SimBusTest {};

// Gives two classes a fault each, one that runs out and one that does not, to show that they are
// counted separately.
TEST_F(ScenarioBus, EnumerationFaultsFailTheirClassAsOftenAsAsked) {
  Install(LoadScenarioText(R"({"devices": [{"type": "dfu"}],
                               "enumerationFaults": [{"interfaceClass": "dfu", "error": 13, "times": 2},
                                                     {"interfaceClass": "hid", "times": "always"}]})",
                           "inline"));
  // Uses up both failures asked for by "times": 2. The error number from the scenario reaches the
  // caller unchanged as the last error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(SetupDiGetClassDevs(&GUID_DEVINTERFACE_DFU, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 13u);
  }
  // The third enumeration works again. The scenario gives the device no name, so it is called
  // dfu0, and its path is built from that.
  EXPECT_EQ(DfuDevicePaths(), std::vector<std::string>{"sim:dfu0:0"});
  // Three attempts, one more than the DFU fault lasted, stand in for "always".
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Starts at 0, so the error checked below must have been set by the call. The scenario names
    // none for this class, which makes it ERROR_GEN_FAILURE.
    std::uint32_t error = 0;
    EXPECT_TRUE(m_bus->PresentInterfaces(GUID_DEVINTERFACE_HID, error).empty());
    EXPECT_EQ(error, ERROR_GEN_FAILURE);
  }
}

// Loads one scenario from a real file and follows its fields one by one: firmware sources, ids,
// arrival times, the open error and the faults. The steps build on each other, as time only moves
// forward and each fault is used up.
TEST_F(ScenarioBus, DevicesFirmwareTimesAndFaults) {
  TempFolder folder;
  // 130 bytes are two full blocks of 64 and a rest of 2, so block 1 exists and is a full one.
  WriteFile(folder, "fw.bin", std::string(130, 'x'));
  // Lies in the same folder as fw.bin, which the scenario names without a path.
  const fs::path scenario = WriteFile(folder, "s.json", R"({
      "devices": [
        {"type": "dfu", "name": "first", "firmware": {"file": "fw.bin"},
         "faults": [{"kind": "fail", "request": "clrstatus", "times": 2},
                    {"kind": "wrongByte", "block": 1, "offset": 0}]},
        {"type": "dfu", "name": "late", "vendorId": "0x1234", "productId": 7, "arriveAt": 2000, "leaveAt": 3000,
         "firmware": {"length": 10, "fill": 0}},
        {"type": "dfu", "name": "locked", "openError": 5, "firmware": {"hex": "00ff10"}}
      ]})");
  Install(sim::LoadScenario(scenario.string()));

  // Finds devices by name whether they are present or not; the late one has not arrived yet.
  auto first = m_bus->FindAs<SimDfuDevice>("first");
  auto late = m_bus->FindAs<SimDfuDevice>("late");
  auto locked = m_bus->FindAs<SimDfuDevice>("locked");
  ASSERT_TRUE(first && late && locked);
  EXPECT_EQ(first->Firmware(), std::vector<std::uint8_t>(130, 'x'));
  // The scenario gives no ids for this device, so it gets those of the first entry in the driver's
  // table.
  EXPECT_EQ(first->VendorId(), ids::kDfuDriverDevices[0].vendor);
  EXPECT_EQ(first->ProductId(), ids::kDfuDriverDevices[0].product);
  // Ids may be hex text or a plain number, and this device has one of each.
  EXPECT_EQ(late->VendorId(), 0x1234);
  EXPECT_EQ(late->ProductId(), 7);
  EXPECT_EQ(late->Firmware(), std::vector<std::uint8_t>(10, 0));
  EXPECT_EQ(locked->Firmware(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));

  // The late device is missing, while the locked one is listed: an open error does not hide a
  // device.
  EXPECT_EQ(DfuDevicePaths(), (std::vector<std::string>{"sim:first:0", "sim:locked:0"}));
  // Reaches arriveAt exactly, and the next step of 1000 ms reaches leaveAt at 3000. Both moments
  // count as reached, so the number of devices goes from 2 to 3 and back to 2.
  Advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(DfuDevicePaths().size(), 3u);
  Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(DfuDevicePaths().size(), 2u);

  // The openError of 5 in the scenario is the value of ERROR_ACCESS_DENIED.
  EXPECT_EQ(CreateFile("sim:locked:0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  const HANDLE handle = OpenFirstDfuDevice();
  // The fault lasts for two requests, so the third goes through on the same handle.
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_TRUE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(handle, readBack).ok);
  auto expected = std::vector<std::uint8_t>(130, 'x');
  // Block 1 at offset 0 is byte 1 * 64 + 0 = 64. The fault flips all its bits, so an x, 0x78, is
  // read back as 0x87.
  expected[64] ^= 0xFF;
  EXPECT_EQ(readBack, expected);
  CloseHandle(handle);
}

// Sends a single block and polls three times: "busyPolls": 2 gives two busy answers with the
// timeout of 25, and the third is ready with a timeout of 0.
TEST_F(ScenarioBus, BusyDeviceReportsItsPollTimeoutForEachPoll) {
  Install(LoadScenarioText(R"({"devices": [{"type": "dfu", "pollTimeout": 25, "busyPolls": 2}]})", "inline"));
  const HANDLE handle = OpenFirstDfuDevice();
  // Zeroed, so this is block 0 with 64 bytes of zeros.
  dfu::DfuTransferBuffer block{};
  block.wLength = 64;
  std::uint32_t returned = 0;
  ASSERT_TRUE(DeviceIoControl(handle, dfu::IOCTL_DFU_DOWNLOAD, &block, dfu::DownloadInputSize(64), nullptr, 0,
                              &returned, nullptr));
  std::vector<std::pair<int, std::uint32_t>> answers;  // state, poll timeout
  for (int poll = 0; poll < 3; ++poll) {
    dfu::DfuStatusRecord status{};
    ASSERT_TRUE(
        DeviceIoControl(handle, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &status, sizeof status, &returned, nullptr));
    answers.emplace_back(status.bState, dfu::PollTimeoutOf(status));
    // Waits as long as the device asked before polling again, as a client would.
    Advance(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(answers,
            (std::vector<std::pair<int, std::uint32_t>>{{4, 25}, {4, 25}, {5, 0}}));  // dfuDNBUSY, dfuDNLOAD-IDLE
  CloseHandle(handle);
}

// Makes a known sequence of requests, writes the report to a file and checks its fields against
// that sequence.
TEST_F(ScenarioBus, ReportShowsWhatEachDeviceGot) {
  Install(LoadScenarioText(R"({"devices": [{"type": "dfu", "firmware": {"length": 5}},
                                            {"type": "dfu", "name": "other", "leaveAt": 0}]})",
                           "inline"));
  // The second device leaves at time 0, so dfu0 is the only one that can be opened.
  const HANDLE handle = OpenFirstDfuDevice();
  const std::vector<std::uint8_t> image(200, 0x5A);
  ASSERT_TRUE(Download(handle, image).ok);
  ASSERT_TRUE(SimpleRequest(handle, dfu::IOCTL_DFU_RESET));
  CloseHandle(handle);

  TempFolder folder;
  const auto path = (fs::path(folder.Path()) / "report.json").string();
  m_bus->WriteReport(path);
  std::ifstream in(path);
  const auto report = nlohmann::json::parse(in);
  // A device that has left stays in the report and is marked as not present. The checks below
  // index into the array, so a wrong count has to stop the test.
  ASSERT_EQ(report["devices"].size(), 2u);
  const auto& device = report["devices"][0];
  EXPECT_EQ(device["name"], "dfu0");
  EXPECT_EQ(device["type"], "dfu");
  EXPECT_EQ(device["mode"], "dfu");
  EXPECT_EQ(device["present"], true);
  EXPECT_EQ(device["vendorId"], ids::kDfuDriverDevices[0].vendor);
  // The scenario gave the device 5 bytes, so 200 shows the state after the download and not the
  // starting firmware.
  EXPECT_EQ(device["firmware"]["length"], 200);
  EXPECT_EQ(device["firmware"]["sha256"], Sha256Hex(image));
  EXPECT_EQ(device["completedDownloads"], 1);
  // Five download requests carry the 200 bytes, and one getstatus follows each. Kinds that were
  // not used are listed with 0 and not left out.
  EXPECT_EQ(device["requests"],
            (nlohmann::json{{"download", 5}, {"getstatus", 5}, {"upload", 0}, {"clrstatus", 0}, {"reset", 1}}));
  EXPECT_EQ(report["devices"][1]["present"], false);
  // In order, with the block arithmetic visible: 200 bytes are 3 full blocks,
  // one of 8 and the empty block that ends the download.
  nlohmann::json log = nlohmann::json::array();
  // Pairs of block number and length. The lengths add up to 64 * 3 + 8 = 200, and block numbers go
  // on counting for the empty block.
  for (const auto& [block, length] : std::vector<std::pair<int, int>>{{0, 64}, {1, 64}, {2, 64}, {3, 8}, {4, 0}}) {
    log.push_back({{"request", "download"}, {"block", block}, {"length", length}});
    log.push_back({{"request", "getstatus"}});
  }
  log.push_back({{"request", "reset"}});
  EXPECT_EQ(device["requestLog"], log);
  // Nothing was left out of the log, so the comparison above covers all requests.
  EXPECT_EQ(device["requestLogDropped"], 0);
  // Missing parent folders are not created; the caller gets an exception and not a silent loss of
  // the report.
  EXPECT_THROW(m_bus->WriteReport((fs::path(folder.Path()) / "no" / "such" / "report.json").string()),
               std::runtime_error);
}

}  // namespace
}  // namespace hestora::devices::testing
