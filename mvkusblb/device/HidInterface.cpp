/*
 * Gives blocking access to one HID collection through the shared HidCollection, which holds the
 * handles, the capabilities and the report buffers. A synchronous open has to come first: it reads
 * the capabilities, and FillDeviceInfo then builds the buffers from them; while a buffer is empty,
 * the methods that need it answer 0. Reads share the input buffer and writes the output buffer, so
 * a call overwrites the report of the one before it.
 */
#include "mvkusblb/device/HidInterface.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/core/last_error.h"
#include "platform/devices/device_io.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\HidInterface";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

HidInterface::HidInterface() { MVK_LOG_FUNCTION("HidInterface::HidInterface()"); }

HidInterface::~HidInterface() { CloseHidDevice(); }

std::int32_t HidInterface::OpenHidDevice(const char* devicePath, bool openAsync) {
  MVK_LOG_FUNCTION("HidInterface::OpenHidDevice ()");
  MVK_LOG_TEXT_PARAM("DevicePath", devicePath);
  MVK_LOG_PARAM("bOpenAsnc", "%d", openAsync);
  try {
    if (openAsync) {
      m_collection.m_hAsyncDevice = OpenAndFillDeviceInfo(devicePath, true);
      if (m_collection.m_hAsyncDevice == INVALID_HANDLE_VALUE) {
        MVK_LOG_NUMERR(GetLastError(), "OpenAndFillDeviceInfo()");
        return 0;
      }
      return 1;
    }
    m_collection.m_hDevice = OpenAndFillDeviceInfo(devicePath, false);
    return IsOpen() ? 1 : 0;
  } catch (const std::exception&) {
    MVK_LOG_NUMERR(ERR_EXCEPTION, "Exception in OpenHidDevice()");
    return 0;
  }
}

HANDLE HidInterface::OpenAndFillDeviceInfo(const char* devicePath, bool openAsync) {
  MVK_LOG_FUNCTION("HidInterface::OpenAndFillDeviceInfo ()");
  HANDLE handle = m_collection.Open(devicePath, openAsync);
  // An asynchronous open reads no capabilities, so it has nothing to size buffers from; they are
  // built on the synchronous path alone.
  if (handle != INVALID_HANDLE_VALUE && !openAsync) FillDeviceInfo();
  return handle;
}

std::int32_t HidInterface::FillDeviceInfo() {
  MVK_LOG_FUNCTION("HidInterface::FillDeviceInfo()");
  m_collection.FillSides();
  return 1;
}

std::int32_t HidInterface::CloseHidDevice() {
  MVK_LOG_FUNCTION("HidInterface::CloseHidDevice()");
  if (!IsOpen()) return 1;
  m_collection.Release();
  return 0;
}

std::int32_t HidInterface::WriteToDevice(std::uint32_t value) {
  MVK_LOG_FUNCTION("HidInterface::WriteToDevice()");
  if (!m_collection.HasOutputReport()) return 0;
  const std::int32_t result = m_collection.WriteOutputValue(value) ? 1 : 0;
  MVK_LOG_COMMENT("End WriteToDevice()");
  return result;
}

std::int32_t HidInterface::WriteCustomData(const std::uint8_t* data, std::size_t dataLength) {
  MVK_LOG_FUNCTION("HidInterface::WriteCustomData()");
  std::vector<char>& buffer = m_collection.m_Output.pcReportBuffer;
  if (buffer.empty()) return 0;
  // Clears the id byte and whatever the last report left behind before the copy. With a 9-byte
  // report and 3 bytes of data, byte 0 stays 0, bytes 1 to 3 carry the data and bytes 4 to 8 are
  // 0; null data sends a report of zeros.
  std::fill(buffer.begin(), buffer.end(), 0);
  if (data != nullptr) std::memcpy(buffer.data() + 1, data, std::min(dataLength, buffer.size() - 1));
  std::uint32_t written = 0;
  const bool ok =
      WriteFile(m_collection.m_hDevice, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &written, nullptr);
  return ok && written == buffer.size() ? 1 : 0;
}

std::int32_t HidInterface::ReadFromDevice(std::uint32_t, std::uint32_t* value) {
  MVK_LOG_FUNCTION("HidInterface::ReadFromDevice()");
  std::vector<char>& buffer = m_collection.m_Input.pcReportBuffer;
  std::uint32_t read = 0;
  if (buffer.empty() ||
      !ReadFile(m_collection.m_hDevice, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read, nullptr)) {
    *value = GetLastError();
    return 0;
  }
  // Both bytes must have arrived, otherwise the value is left untouched. The casts to unsigned
  // bytes keep a byte above 127 from turning negative: 0x01 and 0xF4 give 256 + 244 = 500.
  if (read < 2) return 0;
  *value =
      static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[0])) * 256 + static_cast<std::uint8_t>(buffer[1]);
  MVK_LOG_COMMENT("End ReadFromDevice()");
  return 1;
}

std::int32_t HidInterface::ReadCustomData(std::uint8_t* buffer, std::size_t bufferLength) {
  MVK_LOG_FUNCTION("HidInterface::ReadCustomData()");
  std::vector<char>& report = m_collection.m_Input.pcReportBuffer;
  if (report.empty()) return 0;
  std::uint32_t read = 0;
  if (!ReadFile(m_collection.m_hDevice, report.data(), static_cast<std::uint32_t>(report.size()), &read, nullptr) ||
      read != report.size())
    return 0;
  // A short read has already returned 0 with the caller's buffer untouched. A null buffer still
  // takes one report from the device and returns 1.
  if (buffer != nullptr) std::memcpy(buffer, report.data() + 1, std::min(bufferLength, report.size() - 1));
  return 1;
}

}  // namespace hestora::mvkusblb
