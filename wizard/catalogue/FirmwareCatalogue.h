// The firmware catalogue "fwupgrade.ini": one section per image, named by the
// image's file name, with the keys "Version" and "Description". Entries keep
// the order of the file; duplicates stay separate entries.
#pragma once

#include <string>
#include <vector>

#include "wizard/catalogue/FirmwareEntry.h"

namespace hestora::wizard {

class CFirmwareCatalogue {
 public:
  // Appends one entry per section of the file at path. Returns false, without
  // a message, when there is no file at path; true otherwise, also for a file
  // without sections. Only the first 2000 characters of the section name list
  // are catalogued.
  bool Load(const std::string& path);

  // The entry with the highest version whose integer part is major (0 counts
  // as 1); the first of equal versions wins. Without one, out becomes the
  // empty entry and the result is false.
  bool FindLatestForMajor(int major, CFirmwareEntry& out) const;

  // The first entry whose name equals name (case-sensitive); out is left as
  // it was when there is none.
  bool FindByName(const std::string& name, CFirmwareEntry& out) const;

  const std::vector<CFirmwareEntry>& Entries() const { return m_entries; }

 private:
  std::vector<CFirmwareEntry> m_entries;
};

}  // namespace hestora::wizard
