// DFU device access: counting and opening devices of the DFU interface class,
// the driver's requests and the two transfer loops.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/dfu_driver.h"
#include "wizard/dfu/DfuDevice.h"
#include "wizard/dfu/ImageFile.h"
#include "wizard/dfu/LoadBudget.h"

namespace hestora::wizard {

namespace dfu = platform::dfu;
using platform::HANDLE;
using platform::HDEVINFO;
using platform::INVALID_HANDLE_VALUE;
using platform::SP_DEVICE_INTERFACE_DATA;

namespace {

constexpr const char* kFindFailed = "Error trying to find the DFU interface.";

HDEVINFO PresentDfuInterfaces() {
  return platform::SetupDiGetClassDevs(&platform::GUID_DEVINTERFACE_DFU, nullptr, nullptr,
                                       platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE);
}

// The record is cleared and its size set again for each call, since the enumeration refuses a
// record whose cbSize is wrong.
bool EnumDfuInterface(HDEVINFO set, std::uint32_t index, SP_DEVICE_INTERFACE_DATA& data) {
  data = {};
  data.cbSize = sizeof(data);
  return platform::SetupDiEnumDeviceInterfaces(set, nullptr, &platform::GUID_DEVINTERFACE_DFU, index, &data);
}

// The parent instance of the device node behind an interface, or empty.
std::string ParentOfInterface(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& data) {
  std::uint32_t size = 0;
  platform::SP_DEVINFO_DATA node{};
  node.cbSize = sizeof(node);
  // Only the device node is wanted, so no detail buffer is passed and the result is not looked at;
  // a node left at zero makes ParentInstanceOf return an empty id.
  platform::SetupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &size, &node);
  return ParentInstanceOf(node.DevInst);
}

}  // namespace

std::string ParentInstanceOf(platform::DEVINST devInst) {
  platform::DEVINST parent = 0;
  char id[260];  // an instance id fits in a path
  if (devInst == 0 || platform::CM_Get_Parent(&parent, devInst, 0) != platform::CR_SUCCESS ||
      platform::CM_Get_Device_ID(parent, id, sizeof(id), 0) != platform::CR_SUCCESS) {
    return {};
  }
  return id;
}

bool CountDfuDevices(int& count, const CDfuDevice::MessageSink& sink) {
  const HDEVINFO set = PresentDfuInterfaces();
  // found is both the count and the next index: with two devices, indexes 0 and 1 succeed, index 2
  // fails and the count is 2.
  int found = 0;
  SP_DEVICE_INTERFACE_DATA data;
  while (EnumDfuInterface(set, static_cast<std::uint32_t>(found), data)) ++found;
  // The error code is read before the sink and the list's release run, as either may change it.
  // Running out of items is the normal end of the loop.
  const bool atEnd = platform::GetLastError() == platform::ERROR_NO_MORE_ITEMS;
  if (!atEnd) sink(kFindFailed);
  count = atEnd ? found : 0;
  platform::SetupDiDestroyDeviceInfoList(set);
  return atEnd;
}

CDfuDevice::CDfuDevice(MessageSink sink) : m_sink(std::move(sink)) {}

CDfuDevice::~CDfuDevice() { Close(); }

bool CDfuDevice::Find() {
  // A replaced handle would otherwise stay open and keep the device claimed,
  // so that the new open could not get it.
  Close();
  const HDEVINFO set = PresentDfuInterfaces();
  SP_DEVICE_INTERFACE_DATA data;
  // Without a chosen device only the first interface counts.
  std::uint32_t index = 0;
  bool enumerated = EnumDfuInterface(set, index, data);
  // An interface whose parent cannot be determined gives an empty id, which never equals the
  // chosen parent, so it is passed over.
  while (enumerated && !m_parent.empty() && ParentOfInterface(set, data) != m_parent) {
    enumerated = EnumDfuInterface(set, ++index, data);
  }
  // When the loop ran out of interfaces, no device is open and nothing is told; only a real
  // enumeration error reaches the sink.
  if (enumerated) {
    m_hDevice = OpenInterface(set, &data);
  } else if (platform::GetLastError() != platform::ERROR_NO_MORE_ITEMS) {
    m_sink(kFindFailed);
  }
  // The list is released only after OpenInterface has used its data; the opened handle does not
  // depend on it.
  platform::SetupDiDestroyDeviceInfoList(set);
  return IsOpen();
}

HANDLE CDfuDevice::OpenInterface(HDEVINFO deviceInfoSet, SP_DEVICE_INTERFACE_DATA* interfaceData) {
  std::uint32_t size = 0;
  // This first call has no buffer and serves only to learn the size. If it leaves size at 0, the
  // check below ends the attempt before the header is written.
  platform::SetupDiGetDeviceInterfaceDetail(deviceInfoSet, interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return INVALID_HANDLE_VALUE;
  // The record is variable-length: allocate what was asked for, aligned for its header.
  std::vector<std::uint32_t> storage((size + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
  // The storage is rounded up to whole 32-bit words: a size of 50 bytes takes 13 words, or 52
  // bytes.
  auto* detail = reinterpret_cast<platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  // cbSize is the size of the fixed structure, not of the buffer; the call fails with another
  // value.
  detail->cbSize = sizeof(platform::SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!platform::SetupDiGetDeviceInterfaceDetail(deviceInfoSet, interfaceData, detail, size, nullptr, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE device = platform::CreateFile(detail->DevicePath, platform::GENERIC_READ | platform::GENERIC_WRITE,
                                             platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                             platform::OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    // Taken before the sink runs, since showing a message may overwrite the system's error code.
    m_dwLastError = platform::GetLastError();
    m_sink(std::string("FAILED to open ") + detail->DevicePath + "\n");
  }
  return device;
}

void CDfuDevice::Close() {
  // Setting the handle back to invalid makes a repeated call harmless, as when the destructor
  // follows an explicit Close.
  if (m_hDevice != INVALID_HANDLE_VALUE) platform::CloseHandle(m_hDevice);
  m_hDevice = INVALID_HANDLE_VALUE;
}

// The driver requests of this class pass through here, so that m_dwLastError is kept in one place.
// It is written only on failure: a later success leaves the older code standing.
bool CDfuDevice::Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                         std::uint32_t* returned) {
  std::uint32_t ignored = 0;
  // A synchronous call must be given somewhere to put the byte count, hence the local stand-by for
  // callers that do not want it.
  if (platform::DeviceIoControl(m_hDevice, code, in, inSize, out, outSize, returned != nullptr ? returned : &ignored,
                                nullptr)) {
    return true;
  }
  m_dwLastError = platform::GetLastError();
  return false;
}

bool CDfuDevice::GetStatus(dfu::DfuStatusRecord* status) {
  dfu::DfuStatusRecord record{};
  if (Control(dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &record, sizeof(record))) {
    // Copied only on success, so the caller's record keeps its contents when the request fails.
    if (status != nullptr) *status = record;
    return true;
  }
  m_sink("GetStatus call failed.");
  return false;
}

bool CDfuDevice::ClearStatus() { return Control(dfu::IOCTL_DFU_CLRSTATUS, nullptr, 0, nullptr, 0); }

bool CDfuDevice::Reset() {
  if (Control(dfu::IOCTL_DFU_RESET, nullptr, 0, nullptr, 0)) return true;
  char text[64];
  // Control has just stored the code of this failure; the text needs at most 45 of the 64 bytes.
  std::snprintf(text, sizeof(text), "Device reset failed. GetLastError = %X", static_cast<unsigned>(m_dwLastError));
  m_sink(text);
  return false;
}

bool CDfuDevice::Download(const std::string& imagePath, TransferObserver* observer) {
  m_bStopped = false;
  // SendImage reports through its return text, so the sink is called in one place. A stop by the
  // observer also counts as a failure here, and Stopped tells it apart.
  const std::string failure =
      imagePath.empty() ? std::string("No Download file name specified.") : SendImage(imagePath, observer);
  if (failure.empty()) return true;
  m_sink(failure);
  return false;
}

// Each round sends one block and then asks for the status, whose poll timeout extends the budget.
// An image of 130 bytes goes out as blocks of 64, 64, 2 and 0 bytes; one of 128 bytes as 64, 64
// and 0.
std::string CDfuDevice::SendImage(const std::string& imagePath, TransferObserver* observer) {
  ImageFile file(imagePath);
  if (!file.IsOpen()) return imagePath + " not found";
  dfu::DfuTransferBuffer buffer{};
  bool atEnd = false;
  std::uint64_t sent = 0;
  LoadBudget budget(LoadBudget::Clock::now());
  for (;;) {
    // The time is checked between blocks, so a request under way is not cut short by the budget.
    if (budget.Exceeded(LoadBudget::Clock::now())) return budget.Message();
    std::size_t n = 0;
    // Once a short read has met the end, the file is not read again and n stays 0, which makes
    // this round the closing block.
    if (!atEnd) {
      n = file.Read(buffer.data, dfu::kBlockSize);
      // Sending on after a failed read would end the download as complete
      // with a truncated image.
      if (n < dfu::kBlockSize && file.Failed()) return "Error reading the download file " + imagePath;
      atEnd = file.AtEnd();
    }
    buffer.wLength = static_cast<std::uint16_t>(n);
    if (!Control(dfu::IOCTL_DFU_DOWNLOAD, &buffer, dfu::DownloadInputSize(n), nullptr, 0)) {
      return "Download command failed";
    }
    dfu::DfuStatusRecord status{};
    if (!GetStatus(&status)) return "Download terminated due to GetStatus failure.";
    budget.BlockSent(dfu::PollTimeoutOf(status));
    ++buffer.wBlockNum;  // wraps at 65536 as the device expects
    // The closing block counts as sent only after its own status request succeeded. The observer
    // is not told of it, so a stop can no longer be asked for at this point.
    if (n == 0) return {};
    sent += n;
    if (observer != nullptr) {
      observer->BlockDone(sent);
      if (observer->StopRequested()) {
        m_bStopped = true;
        return "Download stopped at the user's request after block " + std::to_string(buffer.wBlockNum - 1) + " (" +
               std::to_string(sent) + " bytes sent)";
      }
    }
  }
}

bool CDfuDevice::Check(const std::string& imagePath, TransferObserver* observer) {
  m_bStopped = false;
  const std::string failure = CompareImage(imagePath, observer);
  if (failure.empty()) return true;
  m_sink(failure);
  return false;
}

// The device's block is uploaded before the file's block is read, and the two are compared at
// equal length. The first block shorter than 64 bytes ends the loop; an image of 128 bytes
// therefore needs a third, empty block from both sides.
std::string CDfuDevice::CompareImage(const std::string& imagePath, TransferObserver* observer) {
  ImageFile file(imagePath);
  if (!file.IsOpen()) return imagePath + " not found";
  constexpr const char* kUploadFailed = "Check failed: DeviceIoControl call failed.";
  dfu::DfuTransferBuffer buffer{};
  buffer.wLength = dfu::kBlockSize;
  std::uint32_t returned = 0;
  const auto upload = [&] {
    // The request record goes in whole, while the answer lands in its data part only, so the block
    // number and length survive for the next request.
    return Control(dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data, dfu::kBlockSize, &returned);
  };
  if (!upload()) return kUploadFailed;
  std::string failure;
  std::uint8_t expected[dfu::kBlockSize];
  std::uint64_t compared = 0;
  for (;;) {
    const std::size_t n = file.Read(expected, sizeof(expected));
    if (n < sizeof(expected) && file.Failed()) return "Check failed: error reading " + imagePath;
    // Checked before memcmp, so that only bytes the device delivered are compared. It ends the
    // check at once and its message replaces an earlier compare error.
    if (n != returned) return "Check failed: number of bytes does not match.";
    // A differing block fails the check but the read-back goes on to the end.
    if (std::memcmp(expected, buffer.data, n) != 0) {
      failure =
          "Check failed: compare error.\nPlease try to exit Wizard, replug the device and restart "
          "Wizard.";
    }
    // failure is still empty here when no block differed, which is what Check takes as success.
    if (n < sizeof(expected)) return failure;
    compared += n;
    if (observer != nullptr) {
      observer->BlockDone(compared);
      if (observer->StopRequested()) {
        m_bStopped = true;
        return "Check stopped at the user's request after " + std::to_string(compared) + " bytes";
      }
    }
    ++buffer.wBlockNum;
    if (!upload()) return kUploadFailed;
  }
}

}  // namespace hestora::wizard
