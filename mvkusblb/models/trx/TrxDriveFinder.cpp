/*
 * Walks the mounted drives and picks the recorder volume that shares a USB parent with a given HID
 * collection. FindDrive leads the search: it drops drives that are not removable, has IsTrxVolume
 * check the inquiry text, then has GetVolumeDevInst and GetDiskDevInst turn the volume into a
 * device instance by way of its disk number, which IsSameUsbDevice compares with the HID side. The
 * steps share no state. A failed step answers 0, which counts as no match, so the search moves on
 * to the next drive.
 */
#include "mvkusblb/models/trx/TrxDriveFinder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/core/handles.h"
#include "platform/devices/cfgmgr.h"
#include "platform/devices/device_io.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/storage.h"

namespace {
constexpr const char* kLogUnit = "mvkusblb\\Trx3CmdInterface";
}
#include "mvkusblb/Log.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

namespace {

constexpr std::uint32_t kDescriptorRoom = 1024;
// Bounds the buffer GetDiskDevInst allocates for one interface path; a disk that asks for more is
// passed over.
constexpr std::uint32_t kMaxDetailSize = 1024;
constexpr std::uint32_t kInstanceIdRoom = 1000;
// Inquiry bytes taken from byte 8 on: vendor and the start of the product.
constexpr std::size_t kIdentificationAt = 8;
constexpr std::size_t kMaxIdentification = 30;

// A handle closed on every path out.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
  ~ScopedHandle() {
    if (IsValid()) CloseHandle(m_handle);
  }
  // A copy would close the same handle twice.
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  // CreateFile reports failure with INVALID_HANDLE_VALUE, not null, so a null test would take a
  // failed open for a good one.
  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// Access 0 is enough for the device queries made here and asks for no right to read or write the
// medium.
HANDLE OpenWithoutAccess(const char* path, std::uint32_t shareMode) {
  return CreateFile(path, 0, shareMode, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A short answer counts as failure: it could leave the device number at the caller's initial 0,
// which is also the number of a real disk.
bool QueryDeviceNumber(HANDLE handle, STORAGE_DEVICE_NUMBER& number) {
  std::uint32_t returned = 0;
  return DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                         nullptr) &&
         returned >= sizeof number;
}

// The instance id of the USB device a collection or disk belongs to: its
// parent, since our device tree hangs both directly below that device.
bool UsbDeviceId(DEVINST devInst, std::string& id) {
  DEVINST parent = 0;
  if (devInst == 0 || CM_Get_Parent(&parent, devInst, 0) != CR_SUCCESS) return false;
  char buffer[kInstanceIdRoom] = {};
  if (CM_Get_Device_ID(parent, buffer, sizeof buffer, 0) != CR_SUCCESS) return false;
  id = buffer;
  return true;
}

}  // namespace

std::int32_t TrxDriveFinder::FindDrive(char* root, std::size_t rootSize, DEVINST hidDevInst) {
  MVK_LOG_FUNCTION("TrxDriveFinder::FindDrive()");
  MVK_LOG_PARAM("hidDevInst", "%d", hidDevInst);
  for (const std::string& drive : GetLogicalDriveRoots()) {
    if (GetDriveType(drive.c_str()) != DRIVE_REMOVABLE) continue;
    char volumePath[kMaxPathLength] = {};
    if (!GetVolumeNameForVolumeMountPoint(drive.c_str(), volumePath, sizeof volumePath)) continue;
    // The inquiry text is tested first, because the instance lookup may open disk after disk. The
    // text alone does not decide: with two recorders plugged in both volumes pass it, and the USB
    // parent tells them apart.
    if (!IsTrxVolume(volumePath) || !IsSameUsbDevice(hidDevInst, GetVolumeDevInst(volumePath))) continue;
    // The terminator needs a byte of its own: a root of 11 characters takes a rootSize of at least
    // 12.
    if (root == nullptr || drive.size() + 1 > rootSize) {
      MVK_LOG_NUMERR(drive.size(), "drive root does not fit");
      continue;
    }
    std::memcpy(root, drive.c_str(), drive.size() + 1);
    MVK_LOG_TEXT_PARAM("root", root);
    return 1;
  }
  return 0;
}

std::int32_t TrxDriveFinder::IsTrxVolume(const char* volumePath) {
  MVK_LOG_FUNCTION("TrxDriveFinder::IsTrxVolume()");
  MVK_LOG_TEXT_PARAM("volumePath", volumePath);
  ScopedHandle volume(OpenWithoutAccess(volumePath, 0));
  if (!volume.IsValid()) return 0;
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  alignas(STORAGE_DEVICE_DESCRIPTOR) std::uint8_t answer[kDescriptorRoom] = {};
  std::uint32_t returned = 0;
  if (!DeviceIoControl(volume.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer, sizeof answer,
                       &returned, nullptr))
    return 0;
  constexpr std::size_t kRawAt = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  // Keeps the unsigned subtraction below from wrapping to a huge length when the answer ends
  // before the raw bytes.
  if (returned <= kRawAt) return 0;
  std::uint32_t rawLength = 0;
  std::memcpy(&rawLength, answer + offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength), sizeof rawLength);
  // The descriptor's own lengths are the device's word: bound them to what
  // was read before taking any byte.
  const std::size_t raw = std::min<std::size_t>(rawLength, returned - kRawAt);
  const std::uint8_t* properties = answer + kRawAt;
  // Covers the four bytes read at offset 4 and keeps raw - kIdentificationAt from wrapping.
  if (raw < kIdentificationAt) return 0;
  std::int32_t stated = 0;
  std::memcpy(&stated, properties + 4, sizeof stated);
  // The smallest of three bounds wins, and a negative stated length counts as 0. With raw 36 and
  // stated 31 this gives min(30, 28, 31) = 28, enough for the 11 characters of the identification;
  // with stated 10 it gives 10, and the volume is refused without a compare.
  const std::size_t taken = std::min(
      {kMaxIdentification, raw - kIdentificationAt, static_cast<std::size_t>(std::max<std::int32_t>(stated, 0))});
  const std::size_t wanted = std::strlen(kTrxIdentification);
  const bool match = taken >= wanted && std::memcmp(properties + kIdentificationAt, kTrxIdentification, wanted) == 0;
  MVK_LOG_VARIABLE("bTrxVolume", "%d", match);
  return match ? 1 : 0;
}

DEVINST TrxDriveFinder::GetVolumeDevInst(const char* volumePath) {
  MVK_LOG_FUNCTION("TrxDriveFinder::GetVolumeDevInst()");
  STORAGE_DEVICE_NUMBER number = {};
  {
    // The inner block closes the volume before the disks are opened one by one.
    ScopedHandle volume(OpenWithoutAccess(volumePath, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!volume.IsValid() || !QueryDeviceNumber(volume.Get(), number)) return 0;
  }
  return GetDiskDevInst(number.DeviceNumber);
}

DEVINST TrxDriveFinder::GetDiskDevInst(std::uint32_t diskNumber) {
  MVK_LOG_FUNCTION("TrxDriveFinder::GetDiskDevInst()");
  MVK_LOG_PARAM("diskNumber", "%d", diskNumber);
  HDEVINFO disks =
      SetupDiGetClassDevs(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (disks == INVALID_HANDLE_VALUE) return 0;
  DEVINST found = 0;
  SP_DEVICE_INTERFACE_DATA interfaceData = {};
  interfaceData.cbSize = sizeof interfaceData;
  for (std::uint32_t index = 0;
       found == 0 && SetupDiEnumDeviceInterfaces(disks, nullptr, &GUID_DEVINTERFACE_DISK, index, &interfaceData);
       ++index) {
    std::uint32_t needed = 0;
    // Sizing call: without a buffer it fails by design and only fills needed, so its result is not
    // tested. If needed stays 0 there is nothing to fetch.
    SetupDiGetDeviceInterfaceDetail(disks, &interfaceData, nullptr, 0, &needed, nullptr);
    if (needed == 0 || needed > kMaxDetailSize) continue;
    std::vector<std::uint8_t> storage(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // SetupAPI expects the size of the fixed structure here, not the size of the buffer with the
    // path behind it.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA deviceData = {};
    deviceData.cbSize = sizeof deviceData;
    if (!SetupDiGetDeviceInterfaceDetail(disks, &interfaceData, detail, needed, nullptr, &deviceData)) continue;
    STORAGE_DEVICE_NUMBER number = {};
    ScopedHandle disk(OpenWithoutAccess(detail->DevicePath, FILE_SHARE_READ | FILE_SHARE_WRITE));
    // Volume and disk answer the same query, so equal device numbers mean the volume lies on this
    // disk. Setting found also ends the loop.
    if (disk.IsValid() && QueryDeviceNumber(disk.Get(), number) && number.DeviceNumber == diskNumber)
      found = deviceData.DevInst;
  }
  SetupDiDestroyDeviceInfoList(disks);
  return found;
}

std::int32_t TrxDriveFinder::IsSameUsbDevice(DEVINST first, DEVINST second) {
  MVK_LOG_FUNCTION("TrxDriveFinder::IsSameUsbDevice()");
  std::string firstId;
  std::string secondId;
  // An instance of 0, as GetVolumeDevInst returns on failure, fails in UsbDeviceId, so two failed
  // lookups are not taken for the same device.
  if (!UsbDeviceId(first, firstId) || !UsbDeviceId(second, secondId)) return 0;
  return firstId == secondId ? 1 : 0;
}

}  // namespace hestora::mvkusblb
