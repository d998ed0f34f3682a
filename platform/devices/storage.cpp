/*
 * Answers drive queries from the volumes the bus lists at the moment of the call. MountedAt finds
 * a volume by its mount point, and the drive type and device path are read from its result.
 * Nothing is kept between calls, so a volume may be gone by the next one.
 */
#include "platform/devices/storage.h"

#include <algorithm>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/devices/bus.h"

namespace hestora::platform {

namespace {

// The mounted volume at `root`, or none.
std::optional<devices::VolumeInfo> MountedAt(const char* root) {
  // Empty text must be refused here, because an unmounted volume has an empty mount point and
  // would match.
  if (root == nullptr || *root == '\0') return std::nullopt;
  for (devices::VolumeInfo& volume : devices::CurrentBus()->PresentVolumes())
    if (volume.mountPoint == root) return std::move(volume);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> GetLogicalDriveRoots() {
  std::vector<std::string> roots;
  for (const devices::VolumeInfo& volume : devices::CurrentBus()->PresentVolumes())
    if (!volume.mountPoint.empty()) roots.push_back(volume.mountPoint);
  std::sort(roots.begin(), roots.end());
  // unique removes equal neighbours, so the sort has to come first.
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::uint32_t GetDriveType(const char* rootPathName) {
  const auto volume = MountedAt(rootPathName);
  if (!volume) return DRIVE_NO_ROOT_DIR;
  return volume->removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool GetVolumeNameForVolumeMountPoint(const char* mountPoint, char* volumeName, std::uint32_t size) {
  const auto volume = MountedAt(mountPoint);
  if (!volume) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The path's terminator needs one byte more; on failure nothing is written.
  if (volumeName == nullptr || volume->devicePath.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(volumeName, volume->devicePath.c_str(), volume->devicePath.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace hestora::platform
