// DFU device access: counting and opening devices of the DFU interface class,
// the driver's requests and the two transfer loops.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/ui/app.h"
#include "wizard/dfu/CountDfuDevices.h"
#include "wizard/dfu/ImageFile.h"
#include "wizard/dfu/LoadBudget.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace hestora::wizard {

namespace dfu = platform::dfu;
using platform::HANDLE;
using platform::HDEVINFO;
using platform::INVALID_HANDLE_VALUE;
using platform::SP_DEVICE_INTERFACE_DATA;

namespace {

constexpr const char* kFindFailed = "Error trying to find the DFU interface.";

void ShowMessage(const std::string& text) { ui::AfxMessageBox(text.c_str()); }

HDEVINFO PresentDfuInterfaces() {
  return platform::SetupDiGetClassDevs(&platform::GUID_DEVINTERFACE_DFU, nullptr, nullptr,
                                       platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE);
}

bool EnumDfuInterface(HDEVINFO set, std::uint32_t index, SP_DEVICE_INTERFACE_DATA& data) {
  data = {};
  data.cbSize = sizeof(data);
  return platform::SetupDiEnumDeviceInterfaces(set, nullptr, &platform::GUID_DEVINTERFACE_DFU, index, &data);
}

bool Control(HANDLE device, std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
             std::uint32_t* returned = nullptr) {
  std::uint32_t ignored = 0;
  return platform::DeviceIoControl(device, code, in, inSize, out, outSize, returned != nullptr ? returned : &ignored,
                                   nullptr);
}

}  // namespace

bool CountDfuDevices(int& count) {
  const HDEVINFO set = PresentDfuInterfaces();
  int found = 0;
  SP_DEVICE_INTERFACE_DATA data;
  while (EnumDfuInterface(set, static_cast<std::uint32_t>(found), data)) ++found;
  const bool atEnd = platform::GetLastError() == platform::ERROR_NO_MORE_ITEMS;
  if (!atEnd) ShowMessage(kFindFailed);
  count = atEnd ? found : 0;
  platform::SetupDiDestroyDeviceInfoList(set);
  return atEnd;
}

bool CPageFirmwareLoad::FindDfuDevice() {
  // A replaced handle would otherwise stay open and keep the device claimed,
  // so that the new open could not get it.
  CloseDevice();
  const HDEVINFO set = PresentDfuInterfaces();
  SP_DEVICE_INTERFACE_DATA data;
  if (EnumDfuInterface(set, 0, data)) {
    m_hDevice = OpenDfuInterface(set, &data);
  } else if (platform::GetLastError() != platform::ERROR_NO_MORE_ITEMS) {
    ShowMessage(kFindFailed);
  }
  platform::SetupDiDestroyDeviceInfoList(set);
  return m_hDevice != INVALID_HANDLE_VALUE;
}

HANDLE CPageFirmwareLoad::OpenDfuInterface(HDEVINFO deviceInfoSet, SP_DEVICE_INTERFACE_DATA* interfaceData) {
  std::uint32_t size = 0;
  platform::SetupDiGetDeviceInterfaceDetail(deviceInfoSet, interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return INVALID_HANDLE_VALUE;
  // The record is variable-length: allocate what was asked for, aligned for its header.
  std::vector<std::uint32_t> storage((size + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
  auto* detail = reinterpret_cast<platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!platform::SetupDiGetDeviceInterfaceDetail(deviceInfoSet, interfaceData, detail, size, nullptr, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE device = platform::CreateFile(detail->DevicePath, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                             platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                             platform::OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    ShowMessage(std::string("FAILED to open ") + detail->DevicePath + "\n");
  }
  return device;
}

void CPageFirmwareLoad::CloseDevice() {
  if (m_hDevice != INVALID_HANDLE_VALUE) platform::CloseHandle(m_hDevice);
  m_hDevice = INVALID_HANDLE_VALUE;
}

bool CPageFirmwareLoad::DfuGetStatus(dfu::DfuStatusRecord* status) {
  dfu::DfuStatusRecord record{};
  if (Control(m_hDevice, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &record, sizeof(record))) {
    if (status != nullptr) *status = record;
    return true;
  }
  ShowMessage("GetStatus call failed.");
  return false;
}

bool CPageFirmwareLoad::DfuClearStatus() {
  return Control(m_hDevice, dfu::IOCTL_DFU_CLRSTATUS, nullptr, 0, nullptr, 0);
}

bool CPageFirmwareLoad::DfuReset() {
  if (Control(m_hDevice, dfu::IOCTL_DFU_RESET, nullptr, 0, nullptr, 0)) return true;
  char text[64];
  std::snprintf(text, sizeof(text), "Device reset failed. GetLastError = %X",
                static_cast<unsigned>(platform::GetLastError()));
  ShowMessage(text);
  return false;
}

bool CPageFirmwareLoad::DownloadImage(const std::string& imagePath) {
  const std::string failure =
      imagePath.empty() ? std::string("No Download file name specified.") : SendImage(imagePath);
  if (failure.empty()) return true;
  ShowMessage(failure);
  return false;
}

std::string CPageFirmwareLoad::SendImage(const std::string& imagePath) {
  ImageFile file(imagePath);
  if (!file.IsOpen()) return imagePath + " not found";
  dfu::DfuTransferBuffer buffer{};
  bool atEnd = false;
  LoadBudget budget(LoadBudget::Clock::now());
  for (;;) {
    if (budget.Exceeded(LoadBudget::Clock::now())) return budget.Message();
    std::size_t n = 0;
    if (!atEnd) {
      n = file.Read(buffer.data, dfu::kBlockSize);
      // Sending on after a failed read would end the download as complete
      // with a truncated image.
      if (n < dfu::kBlockSize && file.Failed()) return "Error reading the download file " + imagePath;
      atEnd = file.AtEnd();
    }
    buffer.wLength = static_cast<std::uint16_t>(n);
    if (!Control(m_hDevice, dfu::IOCTL_DFU_DOWNLOAD, &buffer, dfu::DownloadInputSize(n), nullptr, 0)) {
      return "Download command failed";
    }
    dfu::DfuStatusRecord status{};
    if (!DfuGetStatus(&status)) return "Download terminated due to GetStatus failure.";
    budget.BlockSent(dfu::PollTimeoutOf(status));
    ++buffer.wBlockNum;  // wraps at 65536 as the device expects
    if (n == 0) return {};
  }
}

bool CPageFirmwareLoad::CheckImage(const std::string& imagePath) {
  const std::string failure = CompareImage(imagePath);
  if (failure.empty()) return true;
  ShowMessage(failure);
  return false;
}

std::string CPageFirmwareLoad::CompareImage(const std::string& imagePath) {
  ImageFile file(imagePath);
  if (!file.IsOpen()) return imagePath + " not found";
  constexpr const char* kUploadFailed = "Check failed: DeviceIoControl call failed.";
  dfu::DfuTransferBuffer buffer{};
  buffer.wLength = dfu::kBlockSize;
  std::uint32_t returned = 0;
  const auto upload = [&] {
    return Control(m_hDevice, dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data, dfu::kBlockSize,
                   &returned);
  };
  if (!upload()) return kUploadFailed;
  std::string failure;
  std::uint8_t expected[dfu::kBlockSize];
  for (;;) {
    const std::size_t n = file.Read(expected, sizeof(expected));
    if (n < sizeof(expected) && file.Failed()) return "Check failed: error reading " + imagePath;
    if (n != returned) return "Check failed: number of bytes does not match.";
    // A differing block fails the check but the read-back goes on to the end.
    if (std::memcmp(expected, buffer.data, n) != 0) {
      failure =
          "Check failed: compare error.\nPlease try to exit Wizard, replug the device and restart "
          "Wizard.";
    }
    if (n < sizeof(expected)) return failure;
    ++buffer.wBlockNum;
    if (!upload()) return kUploadFailed;
  }
}

}  // namespace hestora::wizard
