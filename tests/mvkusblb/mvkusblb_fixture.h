// Simulated HID devices for the library's tests, the registry in a folder of
// the test's own, and the library's log (the module can be set up only once
// per process, so each test reads what was logged since it began).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mvklog/mvklog.h"
#include "platform/core/sync.h"
#include "tests/TempFolder.h"
#include "tests/mvkusblb/event_wait.h"
#include "tests/support/registry_sandbox.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::mvkusblb::testing {

// One collection without report ids: buttons 1 to 8 in, one 8-bit value
// (usage 3) out; 2-byte reports with the id byte.
inline const std::vector<std::uint8_t> kButtonDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09, 0x19,
                                                            0x01, 0x29, 0x08, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95,
                                                            0x08, 0x81, 0x02, 0x06, 0xA0, 0xFF, 0x09, 0x03, 0x15, 0x00,
                                                            0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};

// Buttons 1 to 24 in: a usage list longer than the 20 a report is compared over.
inline const std::vector<std::uint8_t> kWideButtonDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05,
                                                                0x09, 0x19, 0x01, 0x29, 0x18, 0x15, 0x00, 0x25,
                                                                0x01, 0x75, 0x01, 0x95, 0x18, 0x81, 0x02, 0xC0};

// No buttons; values 48 to 50 in one range.
inline const std::vector<std::uint8_t> kValueRangeDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19,
                                                                0x30, 0x29, 0x32, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                                                0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0};

struct Event {
  std::uint32_t deviceNumber;
  std::uint32_t vendorProductId;
  std::uint32_t type;
  std::uintptr_t data;
  bool operator==(const Event&) const = default;
};

// The application's side: the list's shared lock and a callback that records.
class CallbackRecorder {
 public:
  static CallbackRecorder& Instance() {
    static CallbackRecorder recorder;
    return recorder;
  }
  static void Callback(std::uint32_t number, std::uint32_t vendorProduct, std::uint32_t type, std::uintptr_t data,
                       std::uintptr_t) {
    Instance().Add({number, vendorProduct, type, data});
  }
  // Throws after recording, as a careless application might.
  static void ThrowingCallback(std::uint32_t number, std::uint32_t vendorProduct, std::uint32_t type,
                               std::uintptr_t data, std::uintptr_t) {
    Instance().Add({number, vendorProduct, type, data});
    throw std::runtime_error("application failed");
  }

  void Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }
  // Waits (bounded) until `count` events have come; returns what came.
  std::vector<Event> WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kEventWait, [&] { return m_events.size() >= count; });
    return m_events;
  }
  std::vector<Event> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

  platform::CriticalSection shared;

 private:
  void Add(Event event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};

class MvkUsbLbTest : public devices::testing::SimHidTest {
 protected:
  void SetUp() override {
    SimHidTest::SetUp();
    static const std::string logFile = InitLog();
    m_logFile = logFile;
    m_logStart = ReadLog().size();
    CallbackRecorder::Instance().Clear();
  }

  // What the library logged during this test.
  std::string LoggedSinceStart() const { return ReadLog().substr(m_logStart); }
  // Waits (bounded) until the log holds `text`.
  bool Logged(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (LoggedSinceStart().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  const std::string& LogFile() const { return m_logFile; }

  tests::TempFolder m_folder;
  tests::RegistrySandbox m_registry;

 private:
  static std::string InitLog() {
    const std::string folder = ::testing::TempDir() + "mvkusblb_log_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string settings = folder + "/MVKUSBLB.INI";
    std::ofstream(settings) << "[LOGInitSettings]\nEnable=yes\nFile=" << folder
                            << "/mvkusblb.log\nMaxLines=nolimit\nWrapAtMax=no\n";
    fnLOGInit("MVKUSBLB", "tests\\mvkusblb", 1, settings.c_str());
    return folder + "/mvkusblb.log";
  }
  std::string ReadLog() const {
    std::ifstream in(m_logFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string m_logFile;
  std::size_t m_logStart = 0;
};

}  // namespace hestora::mvkusblb::testing
