/*
 * Opens enumerated HID collections, decides by a recognition table which of them become device
 * objects, and keeps those objects in a gapless array in joining order. CreateNewDevice only
 * builds an object or parks what it learned about a recorder's command interface or scanner; Add
 * puts the object into the list and delivers scanner news that was waiting for it.
 * AddChildInterfaceToDevices later pairs the parked command interfaces with listed recorders by
 * serial number, ids and version. Calls with a device id go through Matches, and their separate
 * results are merged into one code.
 */
#include "mvkusblb/list/UsbHidDeviceList.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <mutex>

#include "mvkusblb/device/CallbackScope.h"
#include "mvkusblb/list/SerialNumber.h"
#include "mvkusblb/list/UsbHidDeviceRecognition.h"
#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/access_problem.h"
#include "platform/devices/hid/hid_calls.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDeviceList";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
// Numbers are never reused, not even by another list of the same process.
std::atomic<std::uint32_t> g_nextDeviceNumber = UsbHidDeviceList::kFirstDeviceNumber;

constexpr std::uint32_t kSimulatedDeviceNumber = 999;
constexpr std::uint32_t kBarcodeScannerAttached = 2;
constexpr std::uint32_t kSimulatedVendorProductId = DeviceIdentifier(ids::PID_TALVIO_M1400, ids::VID_KORVANE);

// The answer of an operation applied to `matching` devices of which `failures`
// failed, `total` being what the failures are held against.
std::int32_t Combined(std::uint32_t failures, std::uint32_t total) {
  // Testing for no failures first makes an empty selection a success, even with a total of 0. With
  // a total of 3, two failures give ERR_FAILED_SOME and three give ERR_FAILED_ALL.
  if (failures == 0) return HID_SUCCESS;
  return failures >= total ? ERR_FAILED_ALL : ERR_FAILED_SOME;
}

constexpr std::uint16_t kVendorUsagePage = 0xFFA0;
constexpr std::uint16_t kConsumerUsagePage = 0x000C;
// The number of input button capabilities is what tells a recorder's two interfaces apart: 16
// makes a device object, 8 makes an entry in the child interface table.
constexpr std::uint16_t kTrxMainButtonCaps = 16;
constexpr std::uint16_t kTrxCommandButtonCaps = 8;
constexpr std::uint16_t kBarcodeReportLength = 4;

// Counted as read only when HidP_GetCaps succeeds.
bool ReadCaps(HANDLE handle, HIDP_CAPS* caps) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(handle, &preparsed)) return false;
  // The result is kept so that the preparsed data is freed on both outcomes. HIDP_STATUS_SUCCESS
  // is not zero, so the status has to be compared with it.
  const bool read = HidP_GetCaps(preparsed, caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  return read;
}

bool IsCollection(const HIDP_CAPS& caps, std::uint16_t usagePage) {
  return caps.UsagePage == usagePage && caps.Usage == 1;
}

UsbHidDevicePtr Construct(const RecognitionRow& row) {
  if (row.logText != nullptr) MVK_LOG_COMMENT(row.logText);
  // A row without a create function is recognised, and logged if it has a text, but yields no
  // device.
  return row.create != nullptr ? row.create(row.productId) : nullptr;
}
}  // namespace

UsbHidDeviceList::UsbHidDeviceList() { MVK_LOG_FUNCTION("UsbHidDeviceList::UsbHidDeviceList()"); }

UsbHidDeviceList::~UsbHidDeviceList() {
  MVK_LOG_FUNCTION("UsbHidDeviceList::~UsbHidDeviceList()");
  // The devices were given a pointer to m_csSharedDataAccess, which is declared after m_pHidDevice
  // and so is destroyed before it. Closing and destroying the devices here lets them go while that
  // lock still exists.
  Close(0);
}

std::int32_t UsbHidDeviceList::Init(HWND hwndNotify) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::Init()");
  MVK_LOG_PARAM("hwndNotify", "%p", reinterpret_cast<std::uintptr_t>(hwndNotify));
  // Add posts to this window and RegisterHidDevice passes it on, so it has to be set before either
  // is used.
  m_hwndNotify = hwndNotify;
  return 1;
}

bool UsbHidDeviceList::Matches(UsbHidDevice& device, std::uint32_t hidDevId) {
  // One id can select in four ways: 0 takes every device, otherwise it may be a category, a vendor
  // and product id, or the number given by Add. The first two kinds can select several devices at
  // once.
  return hidDevId == 0 || hidDevId == device.GetCategory() || hidDevId == device.GetVendorProductId() ||
         hidDevId == device.GetDeviceNumber();
}

std::int32_t UsbHidDeviceList::Add(UsbHidDevicePtr& device) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::Add()");
  MVK_LOG_PARAM("pDevice", "%p", reinterpret_cast<std::uintptr_t>(device.get()));
  try {
    for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
      MVK_LOG_COMMENT("--------------------------------");
      MVK_LOG_COMMENT(device->GetDevicePath());
      MVK_LOG_COMMENT(m_pHidDevice[i]->GetDevicePath());
      MVK_LOG_COMMENT("--------------------------------");
      // The path identifies a collection. A second object for a listed path is closed and dropped,
      // and the caller sees success with an empty pointer, so it must test the pointer before
      // using the device again.
      if (std::strcmp(device->GetDevicePath(), m_pHidDevice[i]->GetDevicePath()) == 0) {
        device->CloseHidDevice();
        device.reset();
        return HID_SUCCESS;
      }
    }
    if (m_numHidDevices >= kMaxDevices) {
      MVK_LOG_NUMERR(m_numHidDevices, "hid devices limit reached!");
      return ERR_DEVICE_LIST_FULL;
    }
    // The move below empties the caller's pointer, so the raw pointer is taken first for the
    // remaining steps.
    UsbHidDevice* added = device.get();
    m_pHidDevice[m_numHidDevices++] = std::move(device);
    MVK_LOG_COMMENT("UsbHidDeviceList: new device added");
    MVK_LOG_VARIABLE("m_numHidDevices =", "%d", m_numHidDevices);
    added->SetDeviceNumber(g_nextDeviceNumber++);
    if (added->GetCategory() == HID_CATEGORY_TRX && m_bBarcodePending) {
      // The new recorder must already be in the array, because NotifyBarcodeAttached searches the
      // list. Serial numbers that find their recorder are removed; the others go on waiting for a
      // later Add.
      std::erase_if(m_pendingBarcodeSerials,
                    [this](const std::string& serialNumber) { return NotifyBarcodeAttached(serialNumber) != 0; });
      m_bBarcodePending = m_pendingBarcodeSerials.empty() ? 0 : 1;
    }
    // The message carries the device handle, which is also the key by which RegisterHidDevice and
    // RemoveDevice find a device.
    PostMessage(m_hwndNotify, WM_APPEVENT_REGISTERDEVICE, reinterpret_cast<WPARAM>(added->GetDeviceHandle()), 0);
    return HID_SUCCESS;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::Add()");
    return ERR_EXCEPTION;
  }
}

std::uint32_t UsbHidDeviceList::CountMatching(std::uint32_t hidDevId) {
  if (hidDevId == 0) return m_numHidDevices;
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < m_numHidDevices; ++i)
    if (Matches(*m_pHidDevice[i], hidDevId)) ++count;
  return count;
}

std::int32_t UsbHidDeviceList::GetDeviceInfo(std::uint32_t position, HidDeviceInfo* info) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::GetDeviceInfo()");
  MVK_LOG_PARAM("index", "%d", position);
  // An empty list is reported as such before the position is checked, so position 0 gives
  // ERR_NO_DEVICE_OPEN here and not ERR_INVALID_PARAMETER.
  if (m_numHidDevices == 0) return ERR_NO_DEVICE_OPEN;
  if (position >= m_numHidDevices) return ERR_INVALID_PARAMETER;
  return m_pHidDevice[position]->GetDeviceInfo(info);
}

std::int32_t UsbHidDeviceList::StartAllDeviceThreads(HidDeviceCallback dwCallback) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::StartAllDeviceThreads()");
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  // Connection code 0 makes InitNewDevice leave the devices' connection codes as they are.
  return InitNewDevice(dwCallback, 0);
}

std::int32_t UsbHidDeviceList::InitNewDevice(HidDeviceCallback dwCallback, std::uint32_t connectionCode) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::InitNewDevice()");
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  MVK_LOG_PARAM("dwConnectionCode", "%d", connectionCode);
  // Without a callback no thread is started, and that counts as success.
  if (dwCallback == nullptr) return HID_SUCCESS;
  std::uint32_t failures = 0;
  // The loop calls StartUp on every listed device, not just on the one added last. All of them
  // receive the same lock, which serialises their callbacks across the list.
  for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
    UsbHidDevice& device = *m_pHidDevice[i];
    if (device.StartUp(dwCallback, &m_csSharedDataAccess)) {
      if (connectionCode != 0) device.SetConnectionCode(connectionCode);
      device.SetDirectMode(m_dwDirectMode);
    } else {
      // A device that fails to start has its thread shut down but stays in the list. Of 4 devices,
      // one failure gives ERR_START_THREAD_SOME and four give ERR_START_THREAD_ALL.
      device.ShutDownThread();
      ++failures;
    }
  }
  if (failures == 0) return HID_SUCCESS;
  return failures >= m_numHidDevices ? ERR_START_THREAD_ALL : ERR_START_THREAD_SOME;
}

template <typename Operation>
std::int32_t UsbHidDeviceList::ForEachMatching(std::uint32_t hidDevId, const char* failureText, Operation operation) {
  std::uint32_t matching = 0;
  std::uint32_t failures = 0;
  std::int32_t lastError = HID_SUCCESS;
  for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
    if (!Matches(*m_pHidDevice[i], hidDevId)) continue;
    ++matching;
    const std::int32_t result = operation(*m_pHidDevice[i]);
    if (result == HID_SUCCESS) continue;
    lastError = result;
    MVK_LOG_NUMERR(result, failureText);
    // An unsupported operation is logged but not counted, so a group of mixed models still
    // succeeds when the devices that support the operation carry it out.
    if (result != ERR_NOT_SUPPORTED) ++failures;
  }
  if (failures == 0) return HID_SUCCESS;
  // A single selected device reports its own error code; only a larger selection is reduced to
  // some or all. With 3 matching devices, one unsupported and two failing, 2 of 3 gives
  // ERR_FAILED_SOME.
  if (matching == 1) return lastError;
  return Combined(failures, matching);
}

std::int32_t UsbHidDeviceList::SetCommandMode(std::uint32_t hidDevId, std::uint32_t dwCommand, std::uint32_t dwMode) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::SetCommandMode()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwCommand", "%d", dwCommand);
  MVK_LOG_PARAM("dwMode", "%d", dwMode);
  return ForEachMatching(hidDevId, "m_pHidDevice->SetCommandMode()",
                         [&](UsbHidDevice& device) { return device.SetCommandMode(dwCommand, dwMode); });
}

std::int32_t UsbHidDeviceList::SetLedMode(std::uint32_t hidDevId, std::uint32_t dwLedMode) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::SetLedMode()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwLedMode", "%d", dwLedMode);
  return ForEachMatching(hidDevId, "m_pHidDevice->SetLedMode()",
                         [&](UsbHidDevice& device) { return device.SetLedMode(dwLedMode); });
}

template <typename Toggle>
std::int32_t UsbHidDeviceList::ToggleMatching(std::uint32_t hidDevId, const char* failureText, Toggle toggle) {
  std::uint32_t failures = 0;
  for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
    if (!Matches(*m_pHidDevice[i], hidDevId)) continue;
    // Unlike the operations of ForEachMatching, a toggle returns nonzero for success.
    if (toggle(*m_pHidDevice[i]) != 0) continue;
    MVK_LOG_NUMERR(i, failureText);
    ++failures;
  }
  // Held against the whole list, not the matching devices.
  return Combined(failures, m_numHidDevices);
}

std::int32_t UsbHidDeviceList::Activate(std::uint32_t hidDevId, HidDeviceCallback dwCallback) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::Activate()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  MVK_LOG_PARAM("dwCallback", "%p", reinterpret_cast<std::uintptr_t>(dwCallback));
  return ToggleMatching(hidDevId, "m_pHidDevice->Activate()",
                        [&](UsbHidDevice& device) { return device.Activate(dwCallback); });
}

std::int32_t UsbHidDeviceList::Deactivate(std::uint32_t hidDevId) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::Deactivate()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  return ToggleMatching(hidDevId, "m_pHidDevice->Deactivate()",
                        [](UsbHidDevice& device) { return device.Deactivate(); });
}

std::int32_t UsbHidDeviceList::SetUserDataForCallback(std::uint32_t hidDevId, std::uintptr_t userData) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::SetUserDataForCallback()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  // The devices hold this lock around their callbacks, so the user data does not change while one
  // is running.
  std::lock_guard lock(m_csSharedDataAccess);
  for (std::uint32_t i = 0; i < m_numHidDevices; ++i)
    if (Matches(*m_pHidDevice[i], hidDevId)) m_pHidDevice[i]->SetUserDataForCallback(userData);
  return HID_SUCCESS;
}

void UsbHidDeviceList::Erase(std::uint32_t position) {
  m_pHidDevice[position].reset();
  // Later devices move down one place, which keeps the joining order and leaves no gap for the
  // loops that run up to m_numHidDevices. Erasing position 1 of 4 moves 2 to 1 and 3 to 2.
  // Positions and references held by a caller are no longer valid afterwards.
  for (std::uint32_t i = position; i + 1 < m_numHidDevices; ++i) m_pHidDevice[i] = std::move(m_pHidDevice[i + 1]);
  --m_numHidDevices;
}

std::int32_t UsbHidDeviceList::RemoveDevice(HANDLE hDevice, std::uint32_t connectionCode) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::RemoveDevice()");
  MVK_LOG_PARAM("hDevice", "%p", reinterpret_cast<std::uintptr_t>(hDevice));
  MVK_LOG_PARAM("dwConnectionCode", "%d", connectionCode);
  try {
    if (hDevice != nullptr) {
      for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
        UsbHidDevice& device = *m_pHidDevice[i];
        if (device.GetDeviceHandle() != hDevice) continue;
        MVK_LOG_COMMENT("closing single device");
        // The code is set while the object still exists; Erase destroys it below, even when
        // closing it failed.
        device.SetConnectionCode(connectionCode);
        std::int32_t result = HID_SUCCESS;
        if (!device.CloseHidDevice()) {
          MVK_LOG_NUMERR(i, "CloseHidDevice()");
          result = ERR_FAILED_SOME;
        }
        Erase(i);
        MVK_LOG_COMMENT("UsbHidDeviceList: device removed");
        return result;
      }
      // A handle that belongs to no listed device is not an error.
      return HID_SUCCESS;
    }
    // Without a handle only a suspend does anything, and it closes the whole list. Every device
    // gets the code first, because Close destroys the objects.
    if (connectionCode == HID_CONNECTION_SUSPENDED) {
      MVK_LOG_COMMENT("closing all open devices");
      for (std::uint32_t i = 0; i < m_numHidDevices; ++i) m_pHidDevice[i]->SetConnectionCode(connectionCode);
      Close(0);
    }
    return HID_SUCCESS;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::Close()");
    return ERR_EXCEPTION;
  }
}

std::int32_t UsbHidDeviceList::RegisterHidDevice(HANDLE hDevice) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::RegisterHidDevice()");
  MVK_LOG_PARAM("hDevice", "%p", reinterpret_cast<std::uintptr_t>(hDevice));
  if (hDevice == nullptr) return HID_SUCCESS;
  try {
    for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
      if (m_pHidDevice[i]->GetDeviceHandle() != hDevice) continue;
      // The device answers nonzero for success. A null or unknown handle also ends in HID_SUCCESS.
      if (m_pHidDevice[i]->RegisterHidDevice(m_hwndNotify) != 0) return HID_SUCCESS;
      MVK_LOG_NUMERR(i, "UsbHidDeviceList::RegisterHidDevice()");
      return ERR_FAILED_SOME;
    }
    return HID_SUCCESS;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::RegisterDevice()");
    return ERR_EXCEPTION;
  }
}

std::int32_t UsbHidDeviceList::Close(std::uint32_t hidDevId) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::Close()");
  MVK_LOG_PARAM("hidDevId", "%d", hidDevId);
  const std::uint32_t count = m_numHidDevices;
  std::uint32_t failures = 0;
  std::uint32_t closed = 0;
  try {
    for (; closed < count; ++closed) {
      UsbHidDevice& device = *m_pHidDevice[closed];
      device.UnRegisterHidDevice();
      if (!device.CloseHidDevice()) {
        MVK_LOG_NUMERR(closed, "CloseHidDevice()");
        ++failures;
      }
      // The slot is emptied before closed advances, so closed counts exactly the devices that are
      // gone. A device whose CloseHidDevice fails is counted as a failure but destroyed all the
      // same.
      m_pHidDevice[closed].reset();
    }
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::Close()");
  }
  // The devices not reached stay listed, moved to the front.
  for (std::uint32_t i = closed; i < count; ++i) m_pHidDevice[i - closed] = std::move(m_pHidDevice[i]);
  m_numHidDevices = count - closed;
  if (closed < count) return ERR_EXCEPTION;
  return Combined(failures, count);
}

std::int32_t UsbHidDeviceList::SimulateButtonEvent(HidDeviceCallback dwCallback, std::uint32_t code, std::uint32_t) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::SimulateButtonEvent()");
  MVK_LOG_PARAM("dwMessage", "%d", code);
  if (m_numHidDevices > 0) {
    // With a device listed, the first one sends the event itself and dwCallback is not used.
    m_pHidDevice[0]->SendDeviceData(HID_EVENT_BUTTON, code);
    return HID_SUCCESS;
  }
  if (dwCallback == nullptr) return HID_SUCCESS;
  try {
    // With no device the callback is called directly, under the simulated number and ids. Whatever
    // it throws is caught and logged, and the caller still gets HID_SUCCESS.
    CallbackScope scope;
    dwCallback(kSimulatedDeviceNumber, kSimulatedVendorProductId, HID_EVENT_BUTTON, code, 0);
  } catch (...) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in SimulateButtonEvent SendDeviceData");
  }
  return HID_SUCCESS;
}

UsbHidDevicePtr UsbHidDeviceList::CreateNewDevice(const char* devicePath) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::CreateNewDevice()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  if (!DevicePathFits(devicePath)) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, kDevicePathRefused);
    return nullptr;
  }
  HANDLE handle = CreateFile(devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // The second attempt asks for write access only, for a collection that cannot be opened for
  // reading.
  if (handle == INVALID_HANDLE_VALUE)
    handle = CreateFile(devicePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    MVK_LOG_NUMERR(GetLastError(), "returned by CreateFile GetLastError()");
    // A device of ours that the user may not open: which node, and what gives access.
    if (const std::string problem = devices::LastAccessProblem(); !problem.empty()) MVK_LOG_COMMENT(problem.c_str());
    return nullptr;
  }
  UsbHidDevicePtr device;
  try {
    HIDD_ATTRIBUTES attributes = {};
    // HidD_GetAttributes expects the caller to fill in the structure's size beforehand.
    attributes.Size = sizeof attributes;
    if (HidD_GetAttributes(handle, &attributes)) device = CreateRecognisedDevice(handle, attributes, devicePath);
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::CreateNewDevice()");
    device.reset();
  }
  // This handle serves recognition only and is closed whether or not a device was made. The new
  // object is returned unopened, and Add relies on its having been opened since, as it reads the
  // device handle.
  CloseHandle(handle);
  return device;
}

UsbHidDevicePtr UsbHidDeviceList::CreateRecognisedDevice(HANDLE handle, const HIDD_ATTRIBUTES& attributes,
                                                         const char* devicePath) {
  const RecognitionRow* row = FindRecognitionRow(attributes.VendorID, attributes.ProductID);
  if (row == nullptr) return nullptr;
  // Every rule but Always looks at the capabilities: read once for all its checks.
  HIDP_CAPS caps = {};
  // The short circuit spares the Always rule the read. For the other rules a failed read leaves
  // caps zeroed, so read has to be tested before caps is used.
  const bool read = row->rule != RecognitionRule::Always && ReadCaps(handle, &caps);
  switch (row->rule) {
    case RecognitionRule::Always:
      return Construct(*row);
    case RecognitionRule::VendorCollection:
      return read && IsCollection(caps, kVendorUsagePage) ? Construct(*row) : nullptr;
    case RecognitionRule::ConsumerCollection:
      return read && IsCollection(caps, kConsumerUsagePage) ? Construct(*row) : nullptr;
    case RecognitionRule::TrxInterface:
      return read ? ClassifyTrxInterface(handle, caps, attributes, devicePath, *row) : nullptr;
    case RecognitionRule::BarcodeA:
      // The device is constructed unless the collection proves to be a scanner, so unreadable
      // capabilities also lead to a device here. Under BarcodeB they lead to none.
      return read && CheckBarcodeInterface(handle, caps) ? nullptr : Construct(*row);
    case RecognitionRule::BarcodeB: {
      if (!read) return nullptr;
      UsbHidDevicePtr device = ClassifyTrxInterface(handle, caps, attributes, devicePath, *row);
      // Both checks run on the same collection, and the scanner check has no influence on the
      // device returned.
      CheckBarcodeInterface(handle, caps);
      return device;
    }
  }
  return nullptr;
}

UsbHidDevicePtr UsbHidDeviceList::ClassifyTrxInterface(HANDLE handle, const HIDP_CAPS& caps,
                                                       const HIDD_ATTRIBUTES& attributes, const char* devicePath,
                                                       const RecognitionRow& row) {
  if (caps.NumberInputButtonCaps == kTrxMainButtonCaps) return Construct(row);
  if (caps.NumberInputButtonCaps == kTrxCommandButtonCaps) {
    const std::string serialNumber = ReadSerialNumber(handle);
    MVK_LOG_COMMENT("adding cmd interface to TRX Hid device object");
    // The command interface does not become a list entry of its own. It is parked with its serial
    // number until AddChildInterfaceToDevices runs, and a refusal by the table is only logged.
    if (!AddChildInterfaceEntry(devicePath, serialNumber.c_str(), caps, attributes))
      MVK_LOG_NUMERR(m_childInterfaces.Count(), "failed to add TRX command interface");
  }
  return nullptr;
}

// A scanner belongs to the recorder of its own serial number: telling just
// the last recorder found gave one recorder another's scanner.
bool UsbHidDeviceList::CheckBarcodeInterface(HANDLE handle, const HIDP_CAPS& caps) {
  if (caps.InputReportByteLength != kBarcodeReportLength) return false;
  const std::string serialNumber = ReadSerialNumber(handle);
  MVK_LOG_COMMENT("Barcode connected to TRX device");
  if (serialNumber.empty()) {
    MVK_LOG_COMMENT("Barcode scanner without a serial number: it belongs to no recorder known");
  } else if (!NotifyBarcodeAttached(serialNumber)) {
    // The scanner may be enumerated before its recorder. Its serial number then waits here, and
    // Add tries it again each time a recorder joins.
    m_pendingBarcodeSerials.push_back(serialNumber);
  }
  m_bBarcodePending = m_pendingBarcodeSerials.empty() ? 0 : 1;
  // The answer tells only what the collection is, so it is true even when no recorder could be
  // told.
  return true;
}

void UsbHidDeviceList::ResetChildInterfaces() {
  MVK_LOG_FUNCTION("UsbHidDeviceList::ResetChildInterfaces()");
  // The flag and the vector change together, since Add looks at the vector only when the flag is
  // set. Listed devices are not touched.
  m_bBarcodePending = 0;
  m_pendingBarcodeSerials.clear();
  m_childInterfaces.Reset();
}

std::int32_t UsbHidDeviceList::AddChildInterfaceEntry(const char* devicePath, const char* serialNumber,
                                                      const HIDP_CAPS& caps, const HIDD_ATTRIBUTES& attributes) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::AddChildInterfaceEntry()");
  return m_childInterfaces.Add(devicePath, serialNumber, caps, attributes);
}

std::int32_t UsbHidDeviceList::GetChildInterfaceIndexFromSerial(const char* serialNumber, UsbHidDevice* device) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::GetChildInterfaceIndexFromSerial()");
  try {
    return m_childInterfaces.IndexOf(serialNumber, device->GetVendorProductId(), device->GetVersionNumber());
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "GetChildInterfaceIndexFromSerial failed");
  }
  return -1;
}

void UsbHidDeviceList::AddChildInterfaceToDevices() {
  MVK_LOG_FUNCTION("UsbHidDeviceList::AddChildInterfaceToDevices()");
  try {
    for (std::uint32_t i = 0; i < m_numHidDevices; ++i) {
      UsbHidDevice& device = *m_pHidDevice[i];
      if (device.GetCategory() != HID_CATEGORY_TRX) continue;
      // The serial number is read through the device's own handle, so recorders must be open by
      // now for their command interfaces to be found.
      const std::string serialNumber = ReadSerialNumber(device.GetDeviceHandle());
      const std::int32_t index = GetChildInterfaceIndexFromSerial(serialNumber.c_str(), &device);
      // The table's index operator checks no bounds, so -1 must not reach it.
      if (index < 0) continue;
      ChildInterfaceEntry& entry = m_childInterfaces[index];
      // An entry that was taken is marked used, so that IndexOf cannot give it to another
      // recorder. One that the device refused stays available.
      if (device.AddChildInterface(entry.szDevicePath, entry.caps) != 0) entry.bAvailable = 0;
    }
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "AddChildInterfaceToDevices failed");
  }
}

std::int32_t UsbHidDeviceList::NotifyBarcodeAttached(const std::string& serialNumber) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::NotifyBarcodeAttached()");
  if (serialNumber.empty()) return 0;
  // The search runs from the newest device to the oldest and stops at the first match. The
  // unsigned index is compared before it is decremented, so the loop ends properly at 0 and does
  // nothing on an empty list.
  for (std::uint32_t i = m_numHidDevices; i-- > 0;) {
    if (m_pHidDevice[i]->GetCategory() != HID_CATEGORY_TRX) continue;
    if (ReadSerialNumber(m_pHidDevice[i]->GetDeviceHandle()) != serialNumber) continue;
    m_pHidDevice[i]->AddDeviceInfo(kBarcodeScannerAttached);
    return 1;
  }
  return 0;
}

}  // namespace hestora::mvkusblb
