// The device objects of the HID device library: recognises the maker's devices
// among the enumerated HID collections, keeps up to 29 of them in the order
// they joined, numbers them, hands the manager's calls to the devices a device
// id selects and combines their answers. It also keeps the command-interface
// collections of the TRX recorders until their recorder is found.
//
// Threads: every call comes from the manager under the manager's lock; the
// table has no lock of its own. m_csSharedDataAccess belongs to the devices,
// which hold it around their callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "mvkusblb/device/UsbHidDevice.h"
#include "mvkusblb/list/ChildInterfaceTable.h"
#include "mvkusblb/notify/DeviceNotificationSink.h"
#include "platform/core/sync.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/notify/messages.h"

namespace hestora::mvkusblb {

struct RecognitionRow;

class UsbHidDeviceList {
 public:
  static constexpr std::uint32_t kMaxDevices = 29;
  static constexpr std::uint32_t kFirstDeviceNumber = 256;

  UsbHidDeviceList();
  UsbHidDeviceList(const UsbHidDeviceList&) = delete;
  UsbHidDeviceList& operator=(const UsbHidDeviceList&) = delete;
  virtual ~UsbHidDeviceList();

  std::int32_t Init(platform::HWND hwndNotify);
  // A new, closed device object for a recognised collection, or null.
  UsbHidDevicePtr CreateNewDevice(const char* devicePath);
  // 0: the list took the device (or closed and dropped it, its path being
  // listed already). 19 (full) and 11 leave it with the caller, who closes
  // and destroys it.
  std::int32_t Add(UsbHidDevicePtr& device);
  std::uint32_t CountMatching(std::uint32_t hidDevId);
  std::int32_t GetDeviceInfo(std::uint32_t position, HidDeviceInfo* info);
  std::int32_t StartAllDeviceThreads(HidDeviceCallback dwCallback);
  std::int32_t InitNewDevice(HidDeviceCallback dwCallback, std::uint32_t connectionCode);
  std::int32_t SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwCommand, std::uint32_t dwMode);
  std::int32_t SetLedMode(std::uint32_t hidDevId, std::uint32_t dwLedMode);
  std::int32_t Activate(std::uint32_t hidDevId, HidDeviceCallback dwCallback);
  std::int32_t Deactivate(std::uint32_t hidDevId);
  std::int32_t SetUserDataForCallback(std::uint32_t hidDevId, std::uintptr_t userData);
  std::int32_t RemoveDevice(platform::HANDLE hDevice, std::uint32_t connectionCode);
  std::int32_t RegisterHidDevice(platform::HANDLE hDevice);
  std::int32_t Close(std::uint32_t hidDevId);
  std::int32_t SimulateButtonEvent(HidDeviceCallback dwCallback, std::uint32_t code, std::uint32_t ignored);

  void ResetChildInterfaces();
  std::int32_t AddChildInterfaceEntry(const char* devicePath, const char* serialNumber, const platform::HIDP_CAPS& caps,
                                      const platform::HIDD_ATTRIBUTES& attributes);
  std::int32_t GetChildInterfaceIndexFromSerial(const char* serialNumber, UsbHidDevice* device);
  void AddChildInterfaceToDevices();
  // Tells the recorder of this serial number (never an empty one) that its
  // bar-code scanner is there; 1 when one was told.
  std::int32_t NotifyBarcodeAttached(const std::string& serialNumber);

  std::uint32_t NumDevices() const { return m_numHidDevices; }
  UsbHidDevice* DeviceAt(std::uint32_t position) const {
    return position < m_numHidDevices ? m_pHidDevice[position].get() : nullptr;
  }

 private:
  // What the recognition table decides for one open collection.
  UsbHidDevicePtr CreateRecognisedDevice(platform::HANDLE handle, const platform::HIDD_ATTRIBUTES& attributes,
                                         const char* devicePath);
  UsbHidDevicePtr ClassifyTrxInterface(platform::HANDLE handle, const platform::HIDP_CAPS& caps,
                                       const platform::HIDD_ATTRIBUTES& attributes, const char* devicePath,
                                       const RecognitionRow& row);
  // True when the collection is a bar-code scanner (it then creates nothing).
  bool CheckBarcodeInterface(platform::HANDLE handle, const platform::HIDP_CAPS& caps);
  static bool Matches(UsbHidDevice& device, std::uint32_t hidDevId);
  // Applies `operation` (a result code) to the matching devices and combines
  // the answers; 12 (not supported) is no failure.
  template <typename Operation>
  std::int32_t ForEachMatching(std::uint32_t hidDevId, const char* failureText, Operation operation);
  // Applies `toggle` (1 for success) to the matching devices: 0, 20 or 21.
  template <typename Toggle>
  std::int32_t ToggleMatching(std::uint32_t hidDevId, const char* failureText, Toggle toggle);
  // Destroys the device at `position` and closes the gap.
  void Erase(std::uint32_t position);

  std::uint32_t m_numHidDevices = 0;
  platform::HWND m_hwndNotify = nullptr;
  std::array<UsbHidDevicePtr, kMaxDevices> m_pHidDevice;
  std::uint32_t m_dwDirectMode = 0;
  std::uint32_t m_bBarcodePending = 0;
  // The serial numbers of the scanners found before their recorders.
  std::vector<std::string> m_pendingBarcodeSerials;
  platform::CriticalSection m_csSharedDataAccess;
  ChildInterfaceTable m_childInterfaces;
};

}  // namespace hestora::mvkusblb
