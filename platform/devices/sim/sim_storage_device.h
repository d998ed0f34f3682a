// A simulated USB mass-storage device: one disk ("sim:NAME:disk", of
// GUID_DEVINTERFACE_DISK) holding one volume ("sim:NAME:volume", of
// GUID_DEVINTERFACE_VOLUME), both answering the storage requests (storage.h)
// with the inquiry identification and removable flag they were given. The
// volume is mounted at a folder the test or scenario names, or not mounted.
// Give it the port of the recorder it belongs to, so that both have the
// same parent device. Every request is counted for the report.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/sim/sim_device.h"

namespace hestora::devices::sim {

class SimStorageDevice : public SimDevice {
 public:
  struct Identity {
    std::string vendor;    // inquiry vendor identification, 8 bytes
    std::string product;   // product identification, 16 bytes
    std::string revision;  // 4 bytes
  };
  static constexpr std::size_t kDiskInterface = 0;
  static constexpr std::size_t kVolumeInterface = 1;

  // `mountPoint` empty: not mounted; otherwise given a trailing '/'. Each
  // device gets a disk number of its own in the process.
  SimStorageDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId, Identity identity,
                   std::string mountPoint, bool removable = true);

  std::uint32_t DiskNumber() const { return m_diskNumber; }
  const std::string& MountPoint() const { return m_mountPoint; }
  // Requests answered so far, on either interface.
  std::uint32_t Requests() const { return m_requests.load(); }

  // SimDevice
  std::uint32_t OnRequest(const SimRequest& request, std::uint32_t& returned) override;
  std::optional<SimVolume> VolumeOf(std::size_t interfaceIndex) const override;
  nlohmann::json Report() const override;  // + inquiry, mountPoint, removable, diskNumber, requests
  const char* Type() const override { return "storage"; }
  const char* Mode() const override { return "storage"; }

 private:
  const std::vector<std::uint8_t> m_inquiry;
  const std::string m_mountPoint;
  const bool m_removable;
  const std::uint32_t m_diskNumber;
  std::atomic<std::uint32_t> m_requests{0};
};

}  // namespace hestora::devices::sim
