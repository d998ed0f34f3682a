/*
 * Holds command-interface collections in a fixed array whose first m_count slots are in use, in
 * the order they were added. Add appends, IndexOf searches by serial number, ids and version, and
 * Reset empties the table.
 */
#include "mvkusblb/list/ChildInterfaceTable.h"

#include <cstring>

#include "mvkusblb/device/HidCollection.h"

namespace hestora::mvkusblb {

using namespace hestora::platform;

void ChildInterfaceTable::Reset() {
  m_entries = {};
  m_count = 0;
}

std::int32_t ChildInterfaceTable::Add(const char* devicePath, const char* serialNumber, const HIDP_CAPS& caps,
                                      const HIDD_ATTRIBUTES& attributes) {
  // Both checks run before m_count moves, so a refused path uses up no slot.
  if (m_count >= kMaxEntries || !DevicePathFits(devicePath)) return 0;
  ChildInterfaceEntry& entry = m_entries[m_count++];
  CopyTextField(entry.szDevicePath, sizeof entry.szDevicePath, devicePath);
  CopyTextField(entry.szSerialNumber, sizeof entry.szSerialNumber, serialNumber);
  entry.attributes = attributes;
  entry.caps = caps;
  entry.bAvailable = 1;
  return 1;
}

std::int32_t ChildInterfaceTable::IndexOf(const char* serialNumber, std::uint32_t vendorProductId,
                                          std::uint16_t versionNumber) const {
  if (serialNumber[0] == '\0') return -1;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const ChildInterfaceEntry& entry = m_entries[i];
    // An entry whose bAvailable was cleared keeps its slot until Reset but is skipped here.
    if (entry.bAvailable && std::strcmp(entry.szSerialNumber, serialNumber) == 0 &&
        DeviceIdentifier(entry.attributes.ProductID, entry.attributes.VendorID) == vendorProductId &&
        entry.attributes.VersionNumber == versionNumber)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace hestora::mvkusblb
