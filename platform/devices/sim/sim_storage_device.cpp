/*
 * Answers storage requests for one disk and the volume on it from an inquiry block built once at
 * construction. Both interfaces share that block, the removable flag and the disk number, and the
 * partition number passed along tells them apart. Only the request counter changes afterwards, and
 * it is atomic.
 */
#include "platform/devices/sim/sim_storage_device.h"

#include "platform/devices/storage_requests.h"

namespace hestora::devices::sim {

namespace {

// An empty path stays empty, since that means not mounted; "/mnt/rec" becomes "/mnt/rec/".
std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Disk numbers as the storage stack gives them: one per disk, never reused.
std::uint32_t NextDiskNumber() {
  static std::atomic<std::uint32_t> next{1};
  return next++;
}

}  // namespace

SimStorageDevice::SimStorageDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId, Identity identity,
                                   std::string mountPoint, bool removable)
    : SimDevice(std::move(name), vendorId, productId),
      m_inquiry(platform::storage::InquiryData(identity.vendor, identity.product, identity.revision, removable)),
      m_mountPoint(WithTrailingSlash(std::move(mountPoint))),
      m_removable(removable),
      m_diskNumber(NextDiskNumber()) {
  // Disk before volume, to agree with kDiskInterface 0 and kVolumeInterface 1, which OnRequest and
  // VolumeOf rely on.
  AddInterface(platform::GUID_DEVINTERFACE_DISK, "disk");
  AddInterface(platform::GUID_DEVINTERFACE_VOLUME, "volume");
}

std::uint32_t SimStorageDevice::OnRequest(const SimRequest& request, std::uint32_t& returned) {
  ++m_requests;
  // One partition on the disk; the disk itself is partition 0.
  return platform::storage::AnswerRequest(request.ioControlCode, m_inquiry, m_removable, m_diskNumber,
                                          request.interfaceIndex == kVolumeInterface ? 1 : 0, request.output, returned);
}

std::optional<SimVolume> SimStorageDevice::VolumeOf(std::size_t interfaceIndex) const {
  if (interfaceIndex != kVolumeInterface) return std::nullopt;
  return SimVolume{m_mountPoint, m_removable};
}

nlohmann::json SimStorageDevice::Report() const {
  nlohmann::json report = SimDevice::Report();
  // Bytes 8 to 35 are the text fields: vendor 8, product 16 and revision 4, 28 characters
  // together.
  report["inquiry"] = std::string(m_inquiry.begin() + 8, m_inquiry.begin() + 36);
  report["mountPoint"] = m_mountPoint;
  report["removable"] = m_removable;
  report["diskNumber"] = m_diskNumber;
  report["requests"] = Requests();
  return report;
}

}  // namespace hestora::devices::sim
