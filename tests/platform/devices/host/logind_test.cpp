// Suspend and resume on the host bus, and its sleep delays, against a mocked
// logind on a private system bus.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "tests/TempFolder.h"
#include "tests/platform/devices/host/logind_mock.h"

namespace hestora::devices::testing {
namespace {

using namespace std::chrono_literals;
using Kind = BusEvent::Kind;
using LogindSleep = MockLogind;

TEST_F(LogindSleep, PrepareForSleepFromLogindIsSuspendAndResume) {
  auto bus = host::MakeHostBus();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Kind> events;
  // The wait below blocks the test's own thread, so events arrive on another one; the mutex keeps
  // the list and its size consistent between the two.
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
    // The predicate also counts events that came before the wait began.
    EXPECT_TRUE(changed.wait_for(lock, 900ms, [&] { return events.size() >= 2; }));
  }
  // The list is read without the lock after this, so the subscription has to end first.
  bus->Unsubscribe(subscription);
  // Had the foreign signal been taken as well, the list would start with two Suspends.
  EXPECT_EQ(events, (std::vector<Kind>{Kind::Suspend, Kind::Resume}));
}

TEST_F(LogindSleep, SleepDelayIsALogindDelayInhibitorHeldUntilReleased) {
  auto bus = host::MakeHostBus();
  std::uint32_t error = 0;
  auto delay = bus->DelaySleep("hestora test", "closing devices", error);
  ASSERT_NE(delay, nullptr) << "error " << error;
  // The fields are what is inhibited, who asks, why, and the mode.
  EXPECT_EQ(Inhibitors(), (std::vector<std::string>{"sleep/hestora test/closing devices/delay"}));

  delay.reset();
  EXPECT_TRUE(InhibitorsOnceSettled(0).empty());
}

TEST(LogindSleepDelay, WithoutASystemBusItIsRefusedWithAReason) {
  tests::TempFolder folder;
  // Set before the bus is made, and pointing at a socket that the fresh folder does not contain.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.File("no-bus")).c_str(), 1);
  auto bus = host::MakeHostBus();
  std::uint32_t error = 0;
  EXPECT_EQ(bus->DelaySleep("hestora test", "closing devices", error), nullptr);
  EXPECT_NE(error, 0u);
  // Later tests in this process must not inherit the dead address.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace hestora::devices::testing
