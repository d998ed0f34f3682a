// The HID device library's single entry point: one manager per process opens
// the maker's HID devices, counts them, passes modes and activation to them and
// follows arrival, removal, suspend and resume through its notification
// handler.
//
// Threads: the application's thread calls the virtual operations, the
// notification thread calls AddDevice, RemoveDevice, RegisterDevice and
// SimulateButtonEvent. All of them run inside m_csManager; the lock order is
// manager before the list's shared lock. The manager waits for input report
// threads (up to 10 s each) with its lock held, so a device callback that
// calls back into the manager never waits for that lock: from inside a
// callback, Open, Close, Activate and Deactivate answer 13 at once (they would
// wait for the callback's own thread), and the other operations answer 13
// (GetNumHidDevices 0) when another thread holds the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "mvkusblb/notify/DeviceNotificationSink.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/modules.h"

namespace hestora::mvkusblb {

class UsbHidDeviceList;
class CDNHandler;

// Device ids select the open devices an operation applies to: 0 all, 1 to 3 a
// category, (product id << 16 | vendor id) a model, 256 and above one device.
// The callback is passed as its own pointer type: nothing that carries an
// address is cut to 32 bits.
class CHidManagerBase {
 public:
  virtual ~CHidManagerBase() = default;
  virtual std::int32_t Open(std::uint32_t hidDevId, HidDeviceCallback dwCallback, platform::HINSTANCE hInstance) = 0;
  virtual std::int32_t Close(std::uint32_t hidDevId) = 0;
  virtual std::int32_t Activate(std::uint32_t hidDevId, HidDeviceCallback dwCallback) = 0;
  virtual std::int32_t Deactivate(std::uint32_t hidDevId) = 0;
  virtual std::int32_t SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwMode) = 0;
  virtual std::int32_t SetLedMode(std::uint32_t hidDevId, std::uint32_t dwLedMode) = 0;
  virtual std::int32_t GetNumHidDevices(std::uint32_t hidDevId) = 0;
  virtual std::int32_t GetDeviceInfo(std::uint32_t index, HidDeviceInfo* info) = 0;
};

class CHidManager : public CHidManagerBase, public DeviceNotificationSink {
 public:
  CHidManager();
  CHidManager(const CHidManager&) = delete;
  CHidManager& operator=(const CHidManager&) = delete;

  ~CHidManager() override;
  std::int32_t Open(std::uint32_t hidDevId, HidDeviceCallback dwCallback, platform::HINSTANCE hInstance) override;
  std::int32_t Close(std::uint32_t hidDevId) override;
  std::int32_t Activate(std::uint32_t hidDevId, HidDeviceCallback dwCallback) override;
  std::int32_t Deactivate(std::uint32_t hidDevId) override;
  std::int32_t SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwMode) override;
  std::int32_t SetLedMode(std::uint32_t hidDevId, std::uint32_t dwLedMode) override;
  std::int32_t GetNumHidDevices(std::uint32_t hidDevId) override;
  std::int32_t GetDeviceInfo(std::uint32_t index, HidDeviceInfo* info) override;
  // Both are called with m_csManager held.
  virtual std::int32_t FindKnownHidDevices();
  virtual std::int32_t CloseAllDevices();

  // For the notification handler (DeviceNotificationSink).
  std::int32_t AddDevice(platform::HANDLE hDevice, std::uint32_t dwSource) override;
  std::int32_t RemoveDevice(platform::HANDLE hDevice, std::uint32_t dwSource) override;
  std::int32_t RegisterDevice(platform::HANDLE hDevice) override;
  std::int32_t SimulateButtonEvent(std::uint32_t code, std::uint32_t ignored) override;

 private:
  std::unique_ptr<UsbHidDeviceList> m_pDeviceList;
  // Its destructor ends the notification thread.
  std::unique_ptr<CDNHandler> m_pNotificationHandler;
  std::uint32_t m_bOpened = 0;
  HidDeviceCallback m_dwCallback = nullptr;
  // Activate and Deactivate change these two after leaving m_csManager.
  std::atomic<std::uint32_t> m_bActivated = 0;
  platform::CriticalSection m_csManager;
  std::atomic<std::uint32_t> m_activeDevId = 0;
  std::uintptr_t m_dwUserData = 0;
};

}  // namespace hestora::mvkusblb
