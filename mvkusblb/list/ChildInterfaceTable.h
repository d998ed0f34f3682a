// The command-interface collections of the TRX recorders found during one
// enumeration, kept until their recorder (the one of the same serial number,
// ids and version) has been found.
#pragma once

#include <array>
#include <cstdint>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/devices/hid/hidsdi.h"

namespace hestora::mvkusblb {

struct ChildInterfaceEntry {
  char szDevicePath[kMaxPathLength];
  char szSerialNumber[kMaxPathLength];
  platform::HIDD_ATTRIBUTES attributes;
  platform::HIDP_CAPS caps;
  std::uint32_t bAvailable;
};

class ChildInterfaceTable {
 public:
  static constexpr std::uint32_t kMaxEntries = 29;

  void Reset();
  // 1 when the entry was recorded, available; 0 when the table is full or
  // the path does not fit.
  std::int32_t Add(const char* devicePath, const char* serialNumber, const platform::HIDP_CAPS& caps,
                   const platform::HIDD_ATTRIBUTES& attributes);
  // The first available entry of this serial number (an empty one matches
  // nothing), ids and version; -1 when there is none.
  std::int32_t IndexOf(const char* serialNumber, std::uint32_t vendorProductId, std::uint16_t versionNumber) const;
  ChildInterfaceEntry& operator[](std::int32_t index) { return m_entries[static_cast<std::size_t>(index)]; }
  std::uint32_t Count() const { return m_count; }

 private:
  std::array<ChildInterfaceEntry, kMaxEntries> m_entries{};
  std::uint32_t m_count = 0;
};

}  // namespace hestora::mvkusblb
