// Types shared by the HID device library's units and its callers: the
// device-information record, one item of report data, the application
// callback, result codes, event types, connection codes and device categories.
#pragma once

#include <cstdint>

#include "platform/devices/hid/hid_types.h"

namespace hestora::mvkusblb {

// Results of the library's operations: 0 for success, the rest from one table.
enum HidResult : std::int32_t {
  HID_SUCCESS = 0,
  ERR_DEVICE_NOT_OPEN = 10,
  ERR_EXCEPTION = 11,
  ERR_NOT_SUPPORTED = 12,
  ERR_NOT_INITIALIZED = 13,
  ERR_START_THREAD_SOME = 14,
  ERR_START_THREAD_ALL = 15,
  ERR_INVALID_DEVICE_ID = 16,
  ERR_READ_REPORT = 17,
  ERR_WRITE_REPORT = 18,
  ERR_DEVICE_LIST_FULL = 19,
  ERR_FAILED_SOME = 20,
  ERR_FAILED_ALL = 21,
  ERR_INVALID_PARAMETER = 22,
  // Status replies of a recorder's memory card.
  ERR_FILE_NOT_FOUND = 25,
  ERR_INVALID_FILE_STRUCTURE = 26,
  ERR_OUT_OF_SPACE = 27,
  ERR_WRITE_PROTECTED = 28,
  ERR_NO_DISK = 29,
  ERR_NO_DEVICE_OPEN = 30,
};

// Event types of the callback, with what their event data holds.
enum HidEventType : std::uint32_t {
  HID_EVENT_BUTTON = 1,      // button message code
  HID_EVENT_ERROR = 2,       // ERR_READ_REPORT
  HID_EVENT_CONNECTION = 3,  // a connection code
  HID_EVENT_BARCODE = 4,     // address of the NUL-terminated text; user data: its length
  HID_EVENT_DRIVE = 5,       // address of the drive's text
};

enum HidConnectionCode : std::uint32_t {
  HID_CONNECTION_ARRIVED = 40,
  HID_CONNECTION_REMOVED = 41,
  HID_CONNECTION_RESUMED = 42,
  HID_CONNECTION_SUSPENDED = 43,
};

// Command modes that more than one caller names.
enum HidCommandMode : std::uint32_t {
  HID_MODE_SEQUENCE_ON = 202,
  HID_MODE_SEQUENCE_OFF = 203,
  HID_MODE_FIRMWARE_UPGRADE = 220,  // the Talvio II restarts in firmware-upgrade mode
};

enum HidDeviceCategory : std::uint32_t {
  HID_CATEGORY_CLASSIC = 0,
  HID_CATEGORY_TRX = 1,
  HID_CATEGORY_TALVIO2 = 2,
  HID_CATEGORY_FOOTSWITCH = 3,
};

// The application callback. Device number, vendor/product id and event type
// keep their 32 bits; event data and user data are pointer-sized because the
// barcode and drive events hand over the address of a text, which a 32-bit
// slot would cut on a 64-bit process.
using HidDeviceCallback = void (*)(std::uint32_t deviceNumber, std::uint32_t vendorProductId, std::uint32_t eventType,
                                   std::uintptr_t eventData, std::uintptr_t userData);

// A model's device identifier: its product id (or, for the models that name
// themselves, their QMX number) in the high half, the vendor id in the low.
constexpr std::uint32_t DeviceIdentifier(std::uint16_t model, std::uint16_t vendorId) {
  return std::uint32_t{model} << 16 | vendorId;
}

inline constexpr std::uint32_t kMaxPathLength = 260;

// One item of input or output data: a button capability or one value usage.
struct HidData {
  bool IsButtonData;
  std::uint8_t Reserved;
  platform::USAGE UsagePage;
  platform::NTSTATUS Status;
  std::uint32_t ReportID;
  union {
    struct {
      std::uint32_t UsageMin;
      std::uint32_t UsageMax;
      std::uint32_t MaxUsageLength;
      platform::USAGE* Usages;
    } ButtonData;
    struct {
      platform::USAGE Usage;
      std::uint16_t Reserved;
      std::uint32_t Value;
    } ValueData;
  };
};

// The device-information record that GetDeviceInfo fills.
struct HidDeviceInfo {
  std::uint32_t dwDeviceCategory;
  std::uint32_t dwVendorProductId;
  std::uint32_t dwDeviceNumber;
  std::uint16_t wVendorId;
  std::uint16_t wProductId;
  std::uint16_t wVersionNumber;
  std::uint16_t wNumberInputButtonCaps;
  char szDevicePath[kMaxPathLength];
  std::uint32_t dwAdditionalInfo;
  char szDeviceType[kMaxPathLength];
  char szVersionText[6];
  std::uint16_t wVersionExtra;
  char szDrivePath[kMaxPathLength];
};

}  // namespace hestora::mvkusblb
