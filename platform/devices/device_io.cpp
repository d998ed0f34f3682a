/*
 * Implements the file-style device calls on top of the bus. CreateFile opens a connection and
 * wraps it in an OpenDevice, which the other calls find again from the handle. Reports need a HID
 * collection, worked out once at opening; control requests do not. An overlapped handle with a
 * collection also gets a reader, through which ReadFile, GetOverlappedResult and CancelIo work,
 * while other reads go straight to the connection. Calls made with a handle leave their outcome in
 * the last error, on success too, and set the caller's byte count to 0 before anything can fail.
 */
#include "platform/devices/device_io.h"

#include "platform/core/events.h"
#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"
#include "platform/devices/access_problem.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_handles.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/open_device.h"
#include "platform/devices/overlapped_reader.h"
#include "platform/devices/storage_requests.h"

namespace hestora::platform {

namespace {

// The time limit of a synchronous report read.
constexpr std::chrono::milliseconds kSyncReadLimit{1000};

// The HID collection behind a connection, or none for a device of another kind.
std::optional<hid::TopLevelCollection> CollectionOf(devices::DeviceConnection& connection) {
  // A host driver's own description is taken first, because such a connection has no report
  // descriptor to parse.
  if (hid::TopLevelCollection described; connection.HostCollection(described) == ERROR_SUCCESS) return described;
  std::vector<std::uint8_t> descriptor;
  if (connection.ReportDescriptor(descriptor) != ERROR_SUCCESS) return std::nullopt;
  std::vector<hid::TopLevelCollection> collections;
  if (hid::ParseReportDescriptor(descriptor, collections) != HIDP_STATUS_SUCCESS) return std::nullopt;
  const std::size_t index = connection.CollectionIndex();
  // The index comes from the connection and the list from the parser, so they may disagree: index
  // 2 with two collections gives none, and the device is then treated as not HID.
  if (index >= collections.size()) return std::nullopt;
  return std::move(collections[index]);
}

// Returns false so that a failing call can set its error and leave in one statement.
bool Fail(std::uint32_t error) {
  SetLastError(error);
  return false;
}

}  // namespace

// The bus is held along with the connection, so a handle keeps its bus alive even after
// SetBusForTesting has put another in its place.
OpenDevice::OpenDevice(std::shared_ptr<devices::Bus> bus, std::unique_ptr<devices::DeviceConnection> connection,
                       std::string devicePath, bool overlapped)
    : bus(std::move(bus)),
      connection(std::move(connection)),
      devicePath(std::move(devicePath)),
      overlapped(overlapped) {
  // The parameter named connection was emptied by the move above; this-> reaches the member that
  // now owns the object. The reader refers to that same object.
  collection = CollectionOf(*this->connection);
  if (overlapped && collection) reader = std::make_unique<OverlappedReader>(*this->connection);
}

OpenDevice::~OpenDevice() = default;

// The shared pointer keeps the device alive for the length of the caller's work, even if the
// handle is closed on another thread meanwhile.
std::shared_ptr<OpenDevice> FindDevice(HANDLE handle) { return detail::FindObject<OpenDevice>(handle); }

bool detail::DevicePathOf(HANDLE handle, std::string& path) {
  const auto device = FindDevice(handle);
  if (!device) return false;
  path = device->devicePath;
  return true;
}

HANDLE CreateFile(const char* devicePath, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  void* /*securityAttributes*/, std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                  HANDLE /*templateFile*/) {
  if (devicePath == nullptr || creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto bus = devices::CurrentBus();
  std::uint32_t error = ERROR_SUCCESS;
  // Must come before Open: otherwise a failure for which the backend records no text would leave
  // the text of an earlier refusal on this thread to be read as its reason.
  devices::ClearAccessProblem();
  auto connection = bus->Open(devicePath, desiredAccess, shareMode, error);
  if (!connection) {
    // A backend that returns null without a code must not look like success, so a general failure
    // stands in.
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  auto device = std::make_shared<OpenDevice>(std::move(bus), std::move(connection), devicePath,
                                             (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0);
  SetLastError(ERROR_SUCCESS);
  return detail::InsertObject(std::move(device));
}

bool DeviceIoControl(HANDLE handle, std::uint32_t ioControlCode, const void* inBuffer, std::uint32_t inBufferSize,
                     void* outBuffer, std::uint32_t outBufferSize, std::uint32_t* bytesReturned, void* /*overlapped*/) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const auto device = FindDevice(handle);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if ((inBuffer == nullptr && inBufferSize != 0) || (outBuffer == nullptr && outBufferSize != 0))
    return Fail(ERROR_INVALID_PARAMETER);
  // Both checks see every request, and one reaches the device only if both return ERROR_SUCCESS.
  // Each must therefore let through the control codes that belong to the other.
  if (const std::uint32_t error = dfu::CheckRequest(ioControlCode, inBuffer, inBufferSize, outBufferSize);
      error != ERROR_SUCCESS)
    return Fail(error);
  if (const std::uint32_t error = storage::CheckRequest(ioControlCode, inBuffer, inBufferSize, outBufferSize);
      error != ERROR_SUCCESS)
    return Fail(error);
  // Collected locally, so the caller's count stays 0 if the request fails, whatever the backend
  // put here.
  std::uint32_t returned = 0;
  const std::uint32_t error =
      device->connection->Control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, returned);
  SetLastError(error);
  if (error != ERROR_SUCCESS) return false;
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return true;
}

bool ReadFile(HANDLE handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
              OVERLAPPED* overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  const auto device = FindDevice(handle);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (!device->collection) return Fail(ERROR_INVALID_FUNCTION);
  const std::uint16_t length = device->collection->inputReportLength;
  // The buffer may be larger than a report but not smaller, and only its first part is used: with
  // 9-byte reports a 64-byte buffer receives 9 bytes and an 8-byte one is refused. A collection
  // without input reports has length 0 and cannot be read.
  if (buffer == nullptr || bytesToRead < length || length == 0) return Fail(ERROR_INVALID_USER_BUFFER);
  const std::span report(static_cast<std::uint8_t*>(buffer), length);
  std::uint32_t returned = 0;
  // Without a reader the call blocks for up to kSyncReadLimit and ignores the OVERLAPPED argument;
  // a quiet device then ends it with ERROR_SEM_TIMEOUT.
  if (!device->reader) {
    const std::uint32_t error = device->connection->ReadReport(report, returned, kSyncReadLimit);
    if (error != ERROR_SUCCESS) return Fail(error);
  } else {
    if (overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The reader is given the caller's own buffer and OVERLAPPED, not copies. Any code but
    // ERROR_SUCCESS becomes the last error, with false and a count of 0.
    const std::uint32_t error = device->reader->Start(report, overlapped, returned);
    if (error != ERROR_SUCCESS) return Fail(error);
  }
  if (bytesRead != nullptr) *bytesRead = returned;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool WriteFile(HANDLE handle, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten,
               OVERLAPPED* /*overlapped*/) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  const auto device = FindDevice(handle);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  if (!device->collection) return Fail(ERROR_INVALID_FUNCTION);
  const std::uint16_t length = device->collection->outputReportLength;
  // Stricter than reading: the size must match exactly, report id byte included. With 9-byte
  // reports, both 8 and 64 bytes are refused.
  if (buffer == nullptr || length == 0 || bytesToWrite != length) return Fail(ERROR_INVALID_USER_BUFFER);
  const std::uint32_t error =
      device->connection->WriteReport(std::span(static_cast<const std::uint8_t*>(buffer), bytesToWrite));
  if (error != ERROR_SUCCESS) return Fail(error);
  if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetOverlappedResult(HANDLE handle, const OVERLAPPED* overlapped, std::uint32_t* bytesTransferred, bool wait) {
  if (bytesTransferred != nullptr) *bytesTransferred = 0;
  const auto device = FindDevice(handle);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  // Only an overlapped handle has reads that complete later.
  if (overlapped == nullptr || !device->reader) return Fail(ERROR_INVALID_PARAMETER);
  std::uint32_t transferred = 0;
  // The OVERLAPPED pointer tells the reader which read is meant, so it must be the one passed to
  // ReadFile.
  const std::uint32_t error = device->reader->Result(overlapped, wait, transferred);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (bytesTransferred != nullptr) *bytesTransferred = transferred;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CancelIo(HANDLE handle) {
  const auto device = FindDevice(handle);
  if (!device) return Fail(ERROR_INVALID_HANDLE);
  // A handle without a reader has nothing to cancel and still succeeds; a synchronous read in
  // progress on another thread is not interrupted and runs to its time limit.
  if (device->reader) device->reader->Cancel();
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace hestora::platform
