// The device list's recognition of one enumerated collection: the open, the
// table row and its rule, and the TRX recorders' collections.
#include <exception>
#include <string>

#include "mvkusblb/list/UsbHidDeviceList.h"
#include "mvkusblb/list/UsbHidDeviceRecognition.h"
#include "platform/core/last_error.h"
#include "platform/devices/access_problem.h"
#include "platform/devices/hid/hid_calls.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\UsbHidDeviceList";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {
constexpr std::uint16_t kVendorUsagePage = 0xFFA0;
constexpr std::uint16_t kConsumerUsagePage = 0x000C;
constexpr std::uint16_t kTrxMainButtonCaps = 16;
constexpr std::uint16_t kTrxCommandButtonCaps = 8;
constexpr std::uint16_t kBarcodeReportLength = 4;

// Counted as read only when HidP_GetCaps succeeds.
bool ReadCaps(HANDLE handle, HIDP_CAPS* caps) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  // The HID library allocates the preparsed data, so a successful get needs the free below
  // whatever HidP_GetCaps answers.
  if (!HidD_GetPreparsedData(handle, &preparsed)) return false;
  const bool read = HidP_GetCaps(preparsed, caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  return read;
}

bool IsCollection(const HIDP_CAPS& caps, std::uint16_t usagePage) {
  return caps.UsagePage == usagePage && caps.Usage == 1;
}

// A row without a factory still logs its text and yields null, which the callers pass on like a
// collection that its rule turned down.
UsbHidDevicePtr Construct(const RecognitionRow& row) {
  if (row.logText != nullptr) MVK_LOG_COMMENT(row.logText);
  return row.create != nullptr ? row.create(row.productId) : nullptr;
}
}  // namespace

// Opens the path just long enough to read ids and capabilities. The object returned is not opened
// yet: FindKnownHidDevices calls OpenHidDevice on it with the same path. Null covers a refused
// path, a failed open, an unknown id and a collection its rule turns down.
UsbHidDevicePtr UsbHidDeviceList::CreateNewDevice(const char* devicePath) {
  MVK_LOG_FUNCTION("UsbHidDeviceList::CreateNewDevice()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  if (!DevicePathFits(devicePath)) {
    MVK_LOG_NUMERR(ERR_INVALID_PARAMETER, kDevicePathRefused);
    return nullptr;
  }
  HANDLE handle = CreateFile(devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // The second try drops read access, so a node that refuses reading but grants writing can still
  // be identified.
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
    // Size has to be set before the call. If the attributes cannot be read, device stays null and
    // the handle is still closed below.
    HIDD_ATTRIBUTES attributes = {};
    attributes.Size = sizeof attributes;
    if (HidD_GetAttributes(handle, &attributes)) device = CreateRecognisedDevice(handle, attributes, devicePath);
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in UsbHidDeviceList::CreateNewDevice()");
    device.reset();
  }
  // Reached after an exception as well, since the catch above falls through. The factories receive
  // only a product id, so no new object depends on this handle.
  CloseHandle(handle);
  return device;
}

UsbHidDevicePtr UsbHidDeviceList::CreateRecognisedDevice(HANDLE handle, const HIDD_ATTRIBUTES& attributes,
                                                         const char* devicePath) {
  const RecognitionRow* row = FindRecognitionRow(attributes.VendorID, attributes.ProductID);
  if (row == nullptr) return nullptr;
  // Every rule but Always looks at the capabilities: read once for all its checks.
  HIDP_CAPS caps = {};
  // For Always the read is skipped and read stays false, which that case does not look at.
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
      // Unread capabilities count as the recorder: with read false the check is skipped and
      // Construct runs.
      return read && CheckBarcodeInterface(handle, caps) ? nullptr : Construct(*row);
    case RecognitionRule::BarcodeB: {
      if (!read) return nullptr;
      // The object is decided first and the scanner check cannot change it. The check still has to
      // run, because it passes on or keeps the scanner's serial number.
      UsbHidDevicePtr device = ClassifyTrxInterface(handle, caps, attributes, devicePath, *row);
      CheckBarcodeInterface(handle, caps);
      return device;
    }
  }
  return nullptr;
}

UsbHidDevicePtr UsbHidDeviceList::ClassifyTrxInterface(HANDLE handle, const HIDP_CAPS& caps,
                                                       const HIDD_ATTRIBUTES& attributes, const char* devicePath,
                                                       const RecognitionRow& row) {
  // A count of 16 creates the object and 8 leaves a child entry; any other count, say 5, falls
  // through to null and leaves nothing behind.
  if (caps.NumberInputButtonCaps == kTrxMainButtonCaps) return Construct(row);
  if (caps.NumberInputButtonCaps == kTrxCommandButtonCaps) {
    // Path and serial number are handed over for AddChildInterfaceToDevices, which runs after the
    // whole search.
    const std::string serialNumber = ReadSerialNumber(handle);
    MVK_LOG_COMMENT("adding cmd interface to TRX Hid device object");
    if (!AddChildInterfaceEntry(devicePath, serialNumber.c_str(), caps, attributes))
      MVK_LOG_NUMERR(m_numChildInterfaces, "failed to add TRX command interface");
  }
  return nullptr;
}

// A scanner belongs to the recorder of its own serial number: telling just
// the last recorder found gave one recorder another's scanner.
bool UsbHidDeviceList::CheckBarcodeInterface(HANDLE handle, const HIDP_CAPS& caps) {
  // True means the collection was a scanner, even when it has no serial number or no recorder took
  // it; rule A then creates no object.
  if (caps.InputReportByteLength != kBarcodeReportLength) return false;
  const std::string serialNumber = ReadSerialNumber(handle);
  MVK_LOG_COMMENT("Barcode connected to TRX device");
  if (serialNumber.empty()) {
    MVK_LOG_COMMENT("Barcode scanner without a serial number: it belongs to no recorder known");
  } else if (!NotifyBarcodeAttached(serialNumber)) {
    m_pendingBarcodeSerials.push_back(serialNumber);
  }
  // Worked out from the whole list, so the flag stays 1 while an earlier scanner still waits, even
  // if this one was delivered.
  m_bBarcodePending = m_pendingBarcodeSerials.empty() ? 0 : 1;
  return true;
}

}  // namespace hestora::mvkusblb
