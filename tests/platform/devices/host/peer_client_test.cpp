// Hosts other than the tests' own DFU client against the simulated DFU
// device: dfu-util, and the program itself on its host backend. Each runs as
// a separate process under the umockdev preload that this process passes on,
// and this process answers its usbfs requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/sha256.h"
#include "tests/TempFolder.h"
#include "usbfs_mock.h"

extern char** environ;

namespace hestora::devices::testing {
namespace {

namespace dfu = platform::dfu;

constexpr std::uint16_t kVendor = ids::kDfuDriverDevices[0].vendor;
constexpr std::uint16_t kProduct = ids::kDfuDriverDevices[0].product;
constexpr std::uint8_t kDfuMode = 2;

struct ProcessRun {
  int status = -1;  // exit status; -1 when it could not start or was killed
  std::string output;
};

// Runs a program with this process's environment plus `extra` ("NAME=value"),
// its output and errors into one text. A run that hangs is killed.
ProcessRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                      const std::string& outputFile) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : extra) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  ProcessRun run;
  const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    run.output = "cannot start " + arguments[0] + ": " + std::strerror(rc);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in(outputFile);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PeerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    m_mock = std::make_unique<UsbfsMock>();
    if (!m_mock->Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
  }

  // A device that is busy for two polls of 5 ms after every block, which
  // both hosts must wait out.
  std::shared_ptr<sim::SimDfuDevice> AddBusyDevice() {
    auto model = m_mock->AddDfuDevice(4, kVendor, kProduct, kDfuMode);
    model->SetBusy(std::chrono::milliseconds(5), 2);
    return model;
  }

  ProcessRun DfuUtil(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"dfu-util", "-d", "2e7a:04df", "-a", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram(arguments, {}, m_temp.File("dfu-util.txt"));
  }

  std::unique_ptr<UsbfsMock> m_mock;
  tests::TempFolder m_temp;
};

TEST_F(PeerClient, DfuUtilDownloadsAnImageAndReadsItBack) {
  // Ending in a short block, and in a full one (the upload then ends with an empty block).
  for (const std::size_t size : {1000u, 256u}) {
    SCOPED_TRACE(size);
    m_mock.reset();  // a fresh device for each case
    m_mock = std::make_unique<UsbfsMock>();
    auto model = AddBusyDevice();
    const auto image = Pattern(size, 5);
    WriteBytes(m_temp.File("image.bin"), image);
    std::filesystem::remove(m_temp.File("back.bin"));

    const ProcessRun download = DfuUtil({"-D", m_temp.File("image.bin")});
    ASSERT_EQ(download.status, 0) << download.output;
    EXPECT_NE(download.output.find("Download done."), std::string::npos) << download.output;
    const ProcessRun upload = DfuUtil({"-U", m_temp.File("back.bin")});
    ASSERT_EQ(upload.status, 0) << upload.output;

    EXPECT_EQ(ReadBytes(m_temp.File("back.bin")), image);
    const auto report = model->Report();
    EXPECT_EQ(report["completedDownloads"], 1);
    EXPECT_EQ(report["firmware"]["sha256"], Sha256Hex(image));
    EXPECT_EQ(report["state"], "dfuIDLE");
  }
}

// dfu-util ends a transfer that it finds half done with DFU_ABORT before its own.
TEST_F(PeerClient, DfuUtilAbortsATransferLeftHalfDone) {
  auto model = m_mock->AddDfuDevice(4, kVendor, kProduct, kDfuMode);
  dfu::DfuTransferBuffer block{};
  block.wLength = dfu::kBlockSize;
  std::uint8_t status[sizeof(dfu::DfuStatusRecord)];
  std::uint32_t returned = 0;
  ASSERT_EQ(model->OnRequest({0,
                              dfu::IOCTL_DFU_DOWNLOAD,
                              std::span(reinterpret_cast<const std::uint8_t*>(&block), dfu::kTransferBufferSize),
                              {}},
                             returned),
            0u);
  ASSERT_EQ(model->OnRequest({0, dfu::IOCTL_DFU_GETSTATUS, {}, std::span(status)}, returned), 0u);
  ASSERT_EQ(model->State(), dfu::State::dfuDnloadIdle);

  const auto image = Pattern(200, 1);
  WriteBytes(m_temp.File("image.bin"), image);
  const ProcessRun download = DfuUtil({"-D", m_temp.File("image.bin")});
  ASSERT_EQ(download.status, 0) << download.output;
  EXPECT_NE(download.output.find("Aborting previous incomplete transfer"), std::string::npos) << download.output;
  EXPECT_EQ(model->Firmware(), image);
}

// The program's own host backend in a process of its own: the wizard, headless
// and walked by a script, loads and checks the image and resets the device.
TEST_F(PeerClient, HestoraLoadsThroughItsHostBackend) {
  auto model = AddBusyDevice();
  const auto image = Pattern(700, 3);
  WriteBytes(m_temp.File("FirmwareKX2/TalvioII_1_14.bin"), image);
  std::ofstream(m_temp.File("script.txt")) << "next\n"
                                              "expect text 1014 \"One device found in firmware upgrade mode.\"\n"
                                              "next\n"
                                              "expect page 4\n"
                                              "expect text 1005 \"Ready\"\n"
                                              "next\n"
                                              "expect page 5\n"
                                              "finish\n"
                                              "expect closed finish\n";
  const ProcessRun run =
      RunProgram({HESTORA_PROGRAM},
                 {"HESTORA_BUS=host", "HESTORA_UI=headless", "HESTORA_PROGRAM_PATH=" + m_temp.File("hestora"),
                  "XDG_CONFIG_HOME=" + m_temp.File("config"), "HESTORA_UI_SCRIPT=" + m_temp.File("script.txt"),
                  "HESTORA_UI_TRANSCRIPT=" + m_temp.File("transcript.jsonl")},
                 m_temp.File("hestora.txt"));
  ASSERT_EQ(run.status, 0) << run.output << "\ntranscript: " << m_temp.File("transcript.jsonl");

  EXPECT_EQ(model->Firmware(), image);
  EXPECT_EQ(model->CompletedDownloads(), 1u);
  EXPECT_EQ(model->RequestCount(dfu::Request::upload), image.size() / dfu::kBlockSize + 1);
  EXPECT_EQ(m_mock->UsbResets(), 1);
}

}  // namespace
}  // namespace hestora::devices::testing
