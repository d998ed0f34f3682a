// The HID class calls on a collection's device handle (CreateFile on a path of
// the HID interface class). Failures return false and leave the reason in
// GetLastError(): ERROR_INVALID_HANDLE for a handle that is not a device,
// ERROR_INVALID_FUNCTION for a device that is no HID collection,
// ERROR_DEVICE_NOT_CONNECTED once the device has gone. None blocks on the
// device for longer than a query.
#pragma once

#include <cstdint>

#include "platform/core/handles.h"
#include "platform/devices/hid/hid_types.h"

namespace hestora::platform {

struct HIDD_ATTRIBUTES {
  std::uint32_t Size;  // set to sizeof(HIDD_ATTRIBUTES) by the call
  std::uint16_t VendorID;
  std::uint16_t ProductID;
  std::uint16_t VersionNumber;
};

bool HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes);

// The collection's preparsed data, the caller's own until
// HidD_FreePreparsedData (hid_calls.h).
bool HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);

// The serial number as NUL-terminated UTF-16 text into `buffer` of
// `bufferLength` bytes; ERROR_INSUFFICIENT_BUFFER when it does not fit with
// its terminator (nothing written).
bool HidD_GetSerialNumberString(HANDLE device, void* buffer, std::uint32_t bufferLength);

// Drops the input reports queued for this handle.
bool HidD_FlushQueue(HANDLE device);

}  // namespace hestora::platform
