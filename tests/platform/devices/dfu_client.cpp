/*
 * Lists the present DFU interfaces through a device information set, opens the first, and moves a
 * firmware image down or up in numbered blocks with device-control calls. The functions keep no
 * shared state: the caller holds the handle from the open call and passes it to each later one. A
 * failing request ends its transfer at once, with the error code read straight after it and the
 * block number kept.
 */
#include "dfu_client.h"

#include <algorithm>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/setupapi.h"

namespace hestora::devices::testing {

using namespace hestora::platform;

std::vector<std::string> DfuDevicePaths() {
  std::vector<std::string> paths;
  HDEVINFO set = SetupDiGetClassDevs(&GUID_DEVINTERFACE_DFU, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  for (std::uint32_t i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DFU, i, &data); ++i) {
    std::uint32_t size = 0;
    // Only the size is wanted here, so the call's failure is expected and its result is ignored.
    SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, nullptr);
    std::vector<std::uint8_t> storage(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // cbSize is the record's fixed size, while the longer allocation goes in the size argument.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetail(set, &data, detail, size, nullptr, nullptr))
      paths.emplace_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

HANDLE OpenFirstDfuDevice() {
  const auto paths = DfuDevicePaths();
  if (paths.empty()) return INVALID_HANDLE_VALUE;
  return CreateFile(paths.front().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
}

TransferResult Download(HANDLE device, const std::vector<std::uint8_t>& image) {
  dfu::DfuTransferBuffer buffer{};
  std::size_t offset = 0;
  for (std::uint16_t block = 0;; ++block) {
    // With 64-byte blocks, 130 bytes go as 64, 64, 2 and 0; an empty image sends only the
    // zero-length block 0.
    const std::size_t n = std::min(dfu::kBlockSize, image.size() - offset);
    buffer.wBlockNum = block;
    buffer.wLength = static_cast<std::uint16_t>(n);
    if (n != 0) std::memcpy(buffer.data, image.data() + offset, n);
    offset += n;
    std::uint32_t returned = 0;
    if (!DeviceIoControl(device, dfu::IOCTL_DFU_DOWNLOAD, &buffer, dfu::DownloadInputSize(n), nullptr, 0, &returned,
                         nullptr))
      return {false, GetLastError(), "download", block};
    // The closing zero-length block gets its status request too, before success is reported.
    dfu::DfuStatusRecord status{};
    if (!DeviceIoControl(device, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &status, sizeof status, &returned, nullptr))
      return {false, GetLastError(), "getstatus", block};
    if (n == 0) return {true, 0, "", 0};
  }
}

TransferResult Upload(HANDLE device, std::vector<std::uint8_t>& image) {
  image.clear();
  dfu::DfuTransferBuffer buffer{};
  for (std::uint16_t block = 0;; ++block) {
    buffer.wBlockNum = block;
    buffer.wLength = dfu::kBlockSize;
    std::uint32_t returned = 0;
    if (!DeviceIoControl(device, dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data, dfu::kBlockSize,
                         &returned, nullptr))
      return {false, GetLastError(), "upload", block};
    image.insert(image.end(), buffer.data, buffer.data + returned);
    // A 128-byte read-back therefore takes a third block, which returns 0 bytes.
    if (returned < dfu::kBlockSize) return {true, 0, "", 0};
  }
}

bool SimpleRequest(HANDLE device, std::uint32_t code) {
  std::uint32_t returned = 0;
  return DeviceIoControl(device, code, nullptr, 0, nullptr, 0, &returned, nullptr);
}

}  // namespace hestora::devices::testing
