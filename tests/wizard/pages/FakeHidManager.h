// A HID manager that the test fills with device records and whose answers
// the test sets, for the device status page before and besides the real
// manager on simulated microphones. It keeps the calls it got, and it counts
// devices only while open, as the real one does after Close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLb.h"

namespace hestora::tests {

class FakeHidManager : public mvkusblb::CHidManagerBase {
 public:
  // A record of a device of the category (2: a Talvio II) with the version.
  static mvkusblb::HidDeviceInfo Device(std::uint16_t version, std::uint32_t category = 2) {
    mvkusblb::HidDeviceInfo info{};
    info.dwDeviceCategory = category;
    info.wVersionNumber = version;
    return info;
  }

  std::int32_t Open(std::uint32_t hidDevId, mvkusblb::HidDeviceCallback, platform::HINSTANCE) override {
    calls.push_back("Open " + std::to_string(hidDevId));
    if (openResult == 0) m_open = true;
    return openResult;
  }
  std::int32_t Close(std::uint32_t hidDevId) override {
    calls.push_back("Close " + std::to_string(hidDevId));
    if (!m_open) return mvkusblb::ERR_NOT_INITIALIZED;
    if (closeResult == 0) m_open = false;
    return closeResult;
  }
  std::int32_t Activate(std::uint32_t, mvkusblb::HidDeviceCallback) override { return mvkusblb::ERR_NOT_SUPPORTED; }
  std::int32_t Deactivate(std::uint32_t) override { return mvkusblb::ERR_NOT_SUPPORTED; }
  std::int32_t SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwMode) override {
    calls.push_back("SetCommandMode " + std::to_string(hidDevId) + " " + std::to_string(dwMode));
    if (commandResult == 0 && onCommand) onCommand();
    return commandResult;
  }
  std::int32_t SetLedMode(std::uint32_t, std::uint32_t) override { return mvkusblb::ERR_NOT_SUPPORTED; }
  std::int32_t GetNumHidDevices(std::uint32_t hidDevId) override {
    calls.push_back("GetNumHidDevices " + std::to_string(hidDevId));
    int count = 0;
    for (const auto& device : devices)
      if (m_open && (hidDevId == 0 || device.dwDeviceCategory == hidDevId)) ++count;
    return count;
  }
  std::int32_t GetDeviceInfo(std::uint32_t index, mvkusblb::HidDeviceInfo* info) override {
    calls.push_back("GetDeviceInfo " + std::to_string(index));
    if (!m_open) return mvkusblb::ERR_NOT_INITIALIZED;
    if (infoResult != 0) return infoResult;
    if (devices.empty()) return mvkusblb::ERR_NO_DEVICE_OPEN;
    if (index >= devices.size()) return mvkusblb::ERR_INVALID_PARAMETER;
    *info = devices[index];
    return 0;
  }

  bool IsOpen() const { return m_open; }

  std::vector<mvkusblb::HidDeviceInfo> devices;
  std::int32_t openResult = 0;
  std::int32_t closeResult = 0;
  std::int32_t commandResult = 0;
  std::int32_t infoResult = 0;
  // Runs when a command succeeds (the microphone then leaves, say).
  std::function<void()> onCommand;
  std::vector<std::string> calls;

 private:
  bool m_open = false;
};

}  // namespace hestora::tests
