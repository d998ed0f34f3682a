#include "platform/devices/device_io.h"

#include "platform/core/kernel_object.h"
#include "platform/core/last_error.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_handles.h"

namespace hestora::platform {

namespace {

struct OpenDevice : detail::KernelObject {
  OpenDevice(std::shared_ptr<devices::Bus> bus, std::unique_ptr<devices::DeviceConnection> connection,
             std::string devicePath)
      : bus(std::move(bus)), connection(std::move(connection)), devicePath(std::move(devicePath)) {}

  std::shared_ptr<devices::Bus> bus;  // keeps the backend alive while the handle is open
  std::unique_ptr<devices::DeviceConnection> connection;
  const std::string devicePath;  // for the removal notifications of this handle
};

}  // namespace

bool detail::DevicePathOf(HANDLE handle, std::string& path) {
  const auto device = detail::FindObject<OpenDevice>(handle);
  if (!device) return false;
  path = device->devicePath;
  return true;
}

HANDLE CreateFile(const char* devicePath, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  void* /*securityAttributes*/, std::uint32_t creationDisposition, std::uint32_t /*flagsAndAttributes*/,
                  HANDLE /*templateFile*/) {
  if (devicePath == nullptr || creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto bus = devices::CurrentBus();
  std::uint32_t error = ERROR_SUCCESS;
  auto connection = bus->Open(devicePath, desiredAccess, shareMode, error);
  if (!connection) {
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  auto device = std::make_shared<OpenDevice>(std::move(bus), std::move(connection), devicePath);
  SetLastError(ERROR_SUCCESS);
  return detail::InsertObject(std::move(device));
}

bool DeviceIoControl(HANDLE handle, std::uint32_t ioControlCode, const void* inBuffer, std::uint32_t inBufferSize,
                     void* outBuffer, std::uint32_t outBufferSize, std::uint32_t* bytesReturned, void* /*overlapped*/) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const auto device = detail::FindObject<OpenDevice>(handle);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if ((inBuffer == nullptr && inBufferSize != 0) || (outBuffer == nullptr && outBufferSize != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::uint32_t returned = 0;
  const std::uint32_t error =
      device->connection->Control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, returned);
  SetLastError(error);
  if (error != ERROR_SUCCESS) return false;
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return true;
}

}  // namespace hestora::platform
