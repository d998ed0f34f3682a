// The notification handler on the host bus against a mocked logind: it holds
// a delay inhibitor from its start, lets go of it once the suspend has closed
// the devices, and takes it again at the resume. (The mock's socket lies in
// the test's folder, whose path must stay short: keep test names short.)
#include <gtest/gtest.h>

#include "mvkusblb/notify/CDNHandler.h"
#include "tests/mvkusblb/recording_sink.h"
#include "platform/devices/bus.h"
#include "platform/devices/host/host_bus.h"
#include "tests/platform/devices/host/logind_mock.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::platform;

class DevNotifyOnLogind : public devices::testing::MockLogind {
 protected:
  void SetUp() override {
    MockLogind::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_previous = devices::SetBusForTesting(devices::host::MakeHostBus());
  }
  void TearDown() override {
    m_handler.reset();
    if (m_previous) devices::SetBusForTesting(m_previous);
    MockLogind::TearDown();
  }

  RecordingSink m_manager;
  std::unique_ptr<CDNHandler> m_handler = std::make_unique<CDNHandler>();
  std::shared_ptr<devices::Bus> m_previous;
};

TEST_F(DevNotifyOnLogind, InhibitsSleepSaveFromSuspendToResume) {
  const std::vector<std::string> held = {std::string("sleep/") + kNotificationWindowName +
                                         "/HID devices are closed before the system sleeps/delay"};
  ASSERT_EQ(m_handler->StartUpThread(nullptr, &m_manager), 1);
  EXPECT_EQ(InhibitorsOnceSettled(1), held);

  PrepareForSleep(true);
  const ManagerCall closeAll{"RemoveDevice", nullptr, WM_POWERBROADCAST};
  const auto calls = m_manager.WaitUntil(closeAll);
  EXPECT_EQ(calls, std::vector<ManagerCall>{closeAll});
  EXPECT_TRUE(InhibitorsOnceSettled(0).empty());

  PrepareForSleep(false);
  m_manager.WaitUntil({"AddDevice", nullptr, WM_POWERBROADCAST});
  EXPECT_EQ(InhibitorsOnceSettled(1), held);

  EXPECT_EQ(m_handler->ShutDownThread(), 1);
  EXPECT_TRUE(InhibitorsOnceSettled(0).empty());
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
