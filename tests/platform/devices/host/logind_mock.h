// A mocked logind (python-dbusmock's logind template) on a private system
// bus that the test starts, for the tests of suspend, resume and sleep delays.
// Tests using it define HESTORA_PYTHON3, the interpreter that has dbusmock.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/TempFolder.h"

// Starts a private message bus and a mocked logind as child processes, then talks to both over one
// sd-bus connection, so a test can read inhibitors and send sleep signals without the machine's
// own logind. The order in SetUp matters: the bus must accept a connection before the environment
// points to it, and the mock inherits that environment. Code under test finds this bus only if it
// connects after SetUp. The fixture's members end both processes after TearDown has closed the
// connection.
extern char** environ;

namespace hestora::devices::testing {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// A program the test started, ended when the test ends.
class Child {
 public:
  // The argument pointers lead into the by-value strings, which live until the spawn has returned.
  // A failed spawn leaves the pid unspecified, hence the reset to -1.
  explicit Child(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  // The guard matters because kill with -1 would signal every process the user may signal. Waiting
  // reaps the child, and blocks until it has exited.
  ~Child() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // True once the spawn succeeded, which doesn't mean that the program is ready: Connect and
  // AwaitLogind wait for that.
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

class MockLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string socket = m_folder.File("bus");
    m_address = "unix:path=" + socket;
    // The open policy lets the mock own logind's name and lets any user call it; a system bus
    // denies such things by default.
    std::ofstream(m_folder.File("bus.conf"))
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>"
        << m_address
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    // With --nofork the daemon stays the process whose pid Child holds, so ending that pid ends
    // the bus.
    m_daemon = std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + m_folder.File("bus.conf")});
    if (!m_daemon->Started() || !Connect()) GTEST_SKIP() << "dbus-daemon cannot start a private bus here";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    m_logind = std::make_unique<Child>(
        std::vector<std::string>{HESTORA_PYTHON3, "-m", "dbusmock", "--system", "--template", "logind"});
    ASSERT_TRUE(m_logind->Started()) << HESTORA_PYTHON3;
    ASSERT_TRUE(AwaitLogind()) << "the mocked logind did not come up on " << m_address;
  }
  void TearDown() override {
    // Runs after a skipped SetUp too, when the connection is null, which this call accepts.
    sd_bus_flush_close_unref(m_test);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Waiting for a program to come up, not for time to pass.
  bool Connect() {
    for (int i = 0; i < 500; ++i) {
      if (sd_bus_new(&m_test) >= 0 && sd_bus_set_address(m_test, m_address.c_str()) >= 0 &&
          sd_bus_set_bus_client(m_test, 1) >= 0 && sd_bus_start(m_test) >= 0)
        return true;
      // A handle that failed to start is dropped and becomes null, so each try begins with a new
      // one. 500 tries 10 ms apart give the daemon about 5 seconds.
      m_test = sd_bus_flush_close_unref(m_test);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A started interpreter has not yet claimed logind's name, so this asks the bus itself whether
  // the name has an owner, for about 10 seconds.
  bool AwaitLogind() {
    for (int i = 0; i < 1000; ++i) {
      sd_bus_message* reply = nullptr;
      // sd-bus stores a boolean as an int, so a bool here would be overrun.
      int owned = 0;
      if (sd_bus_call_method(m_test, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", nullptr, &reply, "s", kLogind) >= 0 &&
          sd_bus_message_read(reply, "b", &owned) >= 0 && owned) {
        sd_bus_message_unref(reply);
        return true;
      }
      sd_bus_message_unref(reply);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // What the mocked logind holds now: "what/who/why/mode" of each inhibitor.
  std::vector<std::string> Inhibitors() {
    std::vector<std::string> found;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(m_test, kLogind, kLogindPath, kManager, "ListInhibitors", nullptr, &reply, "") < 0)
      return found;
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    if (sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0)
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
        found.push_back(std::string(what) + "/" + who + "/" + why + "/" + mode);
    sd_bus_message_unref(reply);
    return found;
  }
  // Waits (bounded) until the mock has noticed released inhibitors.
  std::vector<std::string> InhibitorsOnceSettled(std::size_t expected) {
    std::vector<std::string> found = Inhibitors();
    for (int i = 0; i < 90 && found.size() != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      found = Inhibitors();
    }
    return found;
  }

  // Asks the mock to send PrepareForSleep as logind.
  void PrepareForSleep(bool sleeping) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The arguments after "sssav" are interface, signal name and signature, then an array of one
    // variant: count 1, type "b", value.
    const int rc = sd_bus_call_method(m_test, kLogind, kLogindPath, "org.freedesktop.DBus.Mock", "EmitSignal", &error,
                                      nullptr, "sssav", kManager, "PrepareForSleep", "b", 1, "b", sleeping ? 1 : 0);
    EXPECT_GE(rc, 0) << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // Members are destroyed in reverse order: the mock ends before its bus, and the folder with the
  // socket goes last.
  tests::TempFolder m_folder;
  std::string m_address;
  std::unique_ptr<Child> m_daemon;
  std::unique_ptr<Child> m_logind;
  sd_bus* m_test = nullptr;
};

}  // namespace hestora::devices::testing
