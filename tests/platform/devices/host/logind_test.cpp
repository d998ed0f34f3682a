// Suspend and resume on the host bus, from a mocked logind (python-dbusmock's
// logind template) on a private system bus that the test starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "tests/TempFolder.h"

extern char** environ;

namespace hestora::devices::testing {
namespace {

using namespace std::chrono_literals;
using Kind = BusEvent::Kind;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// A program the test started, ended when the test ends.
class Child {
 public:
  explicit Child(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~Child() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

class LogindSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string socket = m_folder.File("bus");
    m_address = "unix:path=" + socket;
    std::ofstream(m_folder.File("bus.conf"))
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>"
        << m_address
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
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
    sd_bus_flush_close_unref(m_test);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Waiting for a program to come up, not for time to pass.
  bool Connect() {
    for (int i = 0; i < 500; ++i) {
      if (sd_bus_new(&m_test) >= 0 && sd_bus_set_address(m_test, m_address.c_str()) >= 0 &&
          sd_bus_set_bus_client(m_test, 1) >= 0 && sd_bus_start(m_test) >= 0)
        return true;
      m_test = sd_bus_flush_close_unref(m_test);
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool AwaitLogind() {
    for (int i = 0; i < 1000; ++i) {
      sd_bus_message* reply = nullptr;
      int owned = 0;
      if (sd_bus_call_method(m_test, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", nullptr, &reply, "s", kLogind) >= 0 &&
          sd_bus_message_read(reply, "b", &owned) >= 0 && owned) {
        sd_bus_message_unref(reply);
        return true;
      }
      sd_bus_message_unref(reply);
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Asks the mock to send PrepareForSleep as logind.
  void PrepareForSleep(bool sleeping) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int rc = sd_bus_call_method(m_test, kLogind, kLogindPath, "org.freedesktop.DBus.Mock", "EmitSignal", &error,
                                      nullptr, "sssav", kManager, "PrepareForSleep", "b", 1, "b", sleeping ? 1 : 0);
    EXPECT_GE(rc, 0) << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  tests::TempFolder m_folder;
  std::string m_address;
  std::unique_ptr<Child> m_daemon;
  std::unique_ptr<Child> m_logind;
  sd_bus* m_test = nullptr;
};

TEST_F(LogindSleep, PrepareForSleepFromLogindIsSuspendAndResume) {
  auto bus = host::MakeHostBus();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Kind> events;
  const std::uint64_t subscription = bus->Subscribe([&](const BusEvent& event) {
    std::lock_guard lock(mutex);
    events.push_back(event.kind);
    changed.notify_all();
  });

  // Anyone else's PrepareForSleep is not logind's word.
  ASSERT_GE(sd_bus_emit_signal(m_test, kLogindPath, kManager, "PrepareForSleep", "b", 1), 0);
  PrepareForSleep(true);
  PrepareForSleep(false);
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 900ms, [&] { return events.size() >= 2; }));
  }
  bus->Unsubscribe(subscription);
  EXPECT_EQ(events, (std::vector<Kind>{Kind::Suspend, Kind::Resume}));
}

// What the mocked logind holds now: "what/who/why/mode" of each inhibitor.
std::vector<std::string> Inhibitors(sd_bus* bus) {
  std::vector<std::string> found;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus, kLogind, kLogindPath, kManager, "ListInhibitors", nullptr, &reply, "") < 0) return found;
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

TEST_F(LogindSleep, SleepDelayIsALogindDelayInhibitorHeldUntilReleased) {
  auto bus = host::MakeHostBus();
  std::uint32_t error = 0;
  auto delay = bus->DelaySleep("hestora test", "closing devices", error);
  ASSERT_NE(delay, nullptr) << "error " << error;
  EXPECT_EQ(Inhibitors(m_test), (std::vector<std::string>{"sleep/hestora test/closing devices/delay"}));

  delay.reset();
  // The mock notices the closed descriptor on its own loop: wait for that.
  std::vector<std::string> left = Inhibitors(m_test);
  for (int i = 0; i < 90 && !left.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    left = Inhibitors(m_test);
  }
  EXPECT_TRUE(left.empty());
}

TEST(LogindSleepDelay, WithoutASystemBusItIsRefusedWithAReason) {
  tests::TempFolder folder;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.File("no-bus")).c_str(), 1);
  auto bus = host::MakeHostBus();
  std::uint32_t error = 0;
  EXPECT_EQ(bus->DelaySleep("hestora test", "closing devices", error), nullptr);
  EXPECT_NE(error, 0u);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace hestora::devices::testing
