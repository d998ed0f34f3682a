// mvkusb-events as a user runs it: against a scenario with a microphone whose
// button is pressed and released, it prints each event as one JSON line and
// ends cleanly, with its devices closed, at SIGINT or SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/TempFolder.h"
#include "tests/mvkusblb/hid_bus_fixture.h"

extern char** environ;

namespace hestora::mvkusblb::testing {
namespace {

std::string Hex(const Bytes& bytes) {
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// The program with its stdout on a pipe, in an environment of the test's.
class EventsProgram {
 public:
  EventsProgram(const std::vector<std::string>& environment) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char program[] = HESTORA_EVENTS_PROGRAM;
    char* argv[] = {program, nullptr};
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_out = out[0];
  }
  ~EventsProgram() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    close(m_out);
  }

  // The lines printed until `count` have come, the output ended or the time
  // limit passed.
  std::vector<std::string> Lines(std::size_t count, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Split().size() < count && std::chrono::steady_clock::now() < end) {
      pollfd ready{m_out, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
      char buffer[4096];
      const ssize_t got = read(m_out, buffer, sizeof buffer);
      if (got <= 0) break;
      m_text.append(buffer, static_cast<std::size_t>(got));
    }
    return Split();
  }
  // The exit status after `signal`, or -1 when it did not exit normally.
  int EndWith(int signal) {
    kill(m_pid, signal);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::vector<std::string> Split() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = m_text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(m_text.substr(start, end - start));
    return lines;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
};

TEST(MvkUsbEvents, PrintsAButtonPressAndReleaseAsJsonLinesAndEndsCleanlyWhenAsked) {
  tests::TempFolder folder;
  // Button 8 of an M1400 (usage 8: message 12 pressed, 13 released),
  // pressed and released every 200 ms on the clock that starts with the
  // program. Reports before the device is open are not seen, and a lone
  // release changes nothing, so the first two lines are a press and its
  // release however long starting takes.
  std::string inputs;
  for (int at = 200; at <= 3000; at += 200)
    inputs += (inputs.empty() ? "" : ", ") + std::string(R"({"at": )") + std::to_string(at) +
              R"(, "report": "008000"}, {"at": )" + std::to_string(at + 50) + R"(, "report": "000000"})";
  std::ofstream(folder.File("scenario.json"))
      << R"({"devices": [{"type": "hid", "name": "mic", "vendorId": "0x2E7A", "productId": "0x0140", "descriptor": ")"
      << Hex(kConsumerDescriptor) << R"(", "inputs": [)" << inputs << "]}]}";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    EventsProgram program({"HESTORA_BUS=sim:" + folder.File("scenario.json"), "XDG_CONFIG_HOME=" + folder.Path(),
                           "MVK_SYSTEM_DIR=" + folder.Path()});
    // Waiting for the program's output, not for time to pass.
    std::vector<std::string> lines = program.Lines(2, std::chrono::seconds(5));
    lines.resize(std::min<std::size_t>(lines.size(), 2));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  R"({"device":256,"vendorId":"0x2E7A","productId":"0x0140","event":1,"name":"button","data":12})",
                  R"({"device":256,"vendorId":"0x2E7A","productId":"0x0140","event":1,"name":"button","data":13})"}));
    EXPECT_EQ(program.EndWith(signal), 0);
  }
}

TEST(MvkUsbEvents, ABusSettingThatNamesNoBusIsToldInItsOwnNameWithStatus2) {
  tests::TempFolder folder;
  const int status =
      std::system(("HESTORA_BUS=usb '" HESTORA_EVENTS_PROGRAM "' 2>'" + folder.File("stderr.txt") + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(folder.File("stderr.txt"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "mvkusb-events: HESTORA_BUS: \"usb\" names no bus (expected \"host\", \"sim\" or \"sim:SCENARIO.json\")\n");
}

// A path too long for the library's fields is refused where it comes in, not
// cut to a path of no device; the foot switch beside it is served all the same.
TEST(MvkUsbEvents, ADeviceWhosePathIsTooLongNeverHidesTheOthers) {
  tests::TempFolder folder;
  // Pressed and released again and again: presses before the open are not seen.
  std::string presses;
  for (int at = 200; at <= 3000; at += 200)
    presses += (presses.empty() ? "" : ", ") + std::string(R"({"at": )") + std::to_string(at) +
               R"(, "down": [2]}, {"at": )" + std::to_string(at + 50) + R"(, "down": []})";
  std::ofstream(folder.File("scenario.json"))
      << R"({"devices": [{"type": "talvio2", "name": ")" << std::string(300, 'x')
      << R"(", "port": "usb-9"}, {"type": "footswitch", "name": "pedals", "buttons": [)" << presses << "]}]}";
  EventsProgram program({"HESTORA_BUS=sim:" + folder.File("scenario.json"), "XDG_CONFIG_HOME=" + folder.Path(),
                         "MVK_SYSTEM_DIR=" + folder.Path()});
  const std::vector<std::string> lines = program.Lines(1, std::chrono::seconds(5));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(R"("productId":"0x0120","event":1,"name":"button")"), std::string::npos) << lines[0];
  EXPECT_EQ(program.EndWith(SIGTERM), 0);
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
