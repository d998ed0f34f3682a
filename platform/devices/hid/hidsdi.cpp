/*
 * Answers queries about an open HID collection, partly from its live connection and partly from
 * its parsed descriptor. Each call resolves its handle through FindHidDevice, which has set the
 * last error when it gives null, then checks its output pointer if it has one and ends through
 * Done, so success overwrites the last error too. The shared pointer held during a call keeps the
 * device object alive until the call returns.
 */
#include "platform/devices/hid/hidsdi.h"

#include <cstring>
#include <string>

#include "platform/core/last_error.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/open_device.h"

namespace hestora::platform {

namespace {

// The HID collection's device of a handle, or null with the last error set.
std::shared_ptr<OpenDevice> FindHidDevice(HANDLE handle) {
  auto device = FindDevice(handle);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!device->collection) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  return device;
}

bool Done(std::uint32_t error) {
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace

bool HidD_GetAttributes(HANDLE handle, HIDD_ATTRIBUTES* attributes) {
  const auto device = FindHidDevice(handle);
  if (!device) return false;
  if (attributes == nullptr) return Done(ERROR_INVALID_PARAMETER);
  // The query fills a local first, so a failed one leaves the caller's structure as it was.
  devices::HidAttributes read;
  const std::uint32_t error = device->connection->Attributes(read);
  if (error != ERROR_SUCCESS) return Done(error);
  *attributes = {sizeof(HIDD_ATTRIBUTES), read.vendorId, read.productId, read.versionNumber};
  return Done(ERROR_SUCCESS);
}

// The new handle shares ownership of the collection's parsed data, so it stays usable after the
// device handle is closed, until the caller frees it.
bool HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA* preparsedData) {
  const auto device = FindHidDevice(handle);
  if (!device) return false;
  if (preparsedData == nullptr) return Done(ERROR_INVALID_PARAMETER);
  *preparsedData = hid::MakePreparsedDataHandle(device->collection->preparsed);
  return Done(*preparsedData != nullptr ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
}

bool HidD_GetSerialNumberString(HANDLE handle, void* buffer, std::uint32_t bufferLength) {
  const auto device = FindHidDevice(handle);
  if (!device) return false;
  if (buffer == nullptr) return Done(ERROR_INVALID_PARAMETER);
  std::u16string serial;
  const std::uint32_t error = device->connection->SerialNumber(serial);
  if (error != ERROR_SUCCESS) return Done(error);
  // Bytes, not characters, and with the terminator: a serial of 10 characters needs (10 + 1) * 2 =
  // 22.
  const std::size_t bytes = (serial.size() + 1) * sizeof(char16_t);
  if (bytes > bufferLength) return Done(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, serial.c_str(), bytes);
  return Done(ERROR_SUCCESS);
}

bool HidD_FlushQueue(HANDLE handle) {
  const auto device = FindHidDevice(handle);
  if (!device) return false;
  return Done(device->connection->FlushInput());
}

}  // namespace hestora::platform
