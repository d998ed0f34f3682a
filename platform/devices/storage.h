// Storage queries: the mounted volumes of the machine in place of drive
// letters, their drive type, the device path that opens a volume, and the two
// device-control requests on volume and disk handles (storage descriptor and
// device number). Disks are the interfaces of GUID_DEVINTERFACE_DISK
// (setupapi.h); their parent in the device tree (cfgmgr.h) is the USB device
// they belong to. Answers come from the process-wide device bus; none blocks
// on a device, and no medium is ever read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hestora::platform {

inline constexpr std::uint32_t DRIVE_UNKNOWN = 0;
inline constexpr std::uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr std::uint32_t DRIVE_REMOVABLE = 2;
inline constexpr std::uint32_t DRIVE_FIXED = 3;

// The roots of the mounted volumes present now, each its mount point with a
// trailing '/' ("/media/u/REC/"), in ascending order: the place where the
// system the library was written for gives drive letters ("E:\").
std::vector<std::string> GetLogicalDriveRoots();

// DRIVE_REMOVABLE or DRIVE_FIXED for a root of GetLogicalDriveRoots (the
// medium's removable flag), DRIVE_NO_ROOT_DIR for any other text.
std::uint32_t GetDriveType(const char* rootPathName);

// The device path of the volume mounted at `mountPoint` (a root as above),
// for CreateFile. False with ERROR_FILE_NOT_FOUND when nothing is mounted
// there, ERROR_INSUFFICIENT_BUFFER when `size` bytes do not hold the path
// and its terminator.
bool GetVolumeNameForVolumeMountPoint(const char* mountPoint, char* volumeName, std::uint32_t size);

// Device-control requests on a volume's or a disk's handle (device_io.h).
inline constexpr std::uint32_t IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
inline constexpr std::uint32_t IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;

enum STORAGE_PROPERTY_ID : std::uint32_t { StorageDeviceProperty = 0 };
enum STORAGE_QUERY_TYPE : std::uint32_t { PropertyStandardQuery = 0 };

struct STORAGE_PROPERTY_QUERY {
  STORAGE_PROPERTY_ID PropertyId;
  STORAGE_QUERY_TYPE QueryType;
  std::uint8_t AdditionalParameters[1];
};

// The answer to StorageDeviceProperty: offsets count from the record's start
// (0: not given); for a USB mass-storage device the raw properties are its
// SCSI standard inquiry data. An answer cut to the caller's room keeps the
// fields that fit, so RawPropertiesLength may promise more than was returned.
struct STORAGE_DEVICE_DESCRIPTOR {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint8_t DeviceType;
  std::uint8_t DeviceTypeModifier;
  std::uint8_t RemovableMedia;
  std::uint8_t CommandQueueing;
  std::uint32_t VendorIdOffset;
  std::uint32_t ProductIdOffset;
  std::uint32_t ProductRevisionOffset;
  std::uint32_t SerialNumberOffset;
  std::uint32_t BusType;
  std::uint32_t RawPropertiesLength;
  std::uint8_t RawDeviceProperties[1];
};

inline constexpr std::uint32_t BusTypeUsb = 7;
inline constexpr std::uint32_t FILE_DEVICE_DISK = 7;

// A volume answers with the number of the disk that holds it; a disk with
// its own number and partition 0.
struct STORAGE_DEVICE_NUMBER {
  std::uint32_t DeviceType;
  std::uint32_t DeviceNumber;
  std::uint32_t PartitionNumber;
};

}  // namespace hestora::platform
