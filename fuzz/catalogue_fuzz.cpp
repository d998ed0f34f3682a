// The firmware catalogue against any file: every entry is found by its name,
// and the suggestion for a major version is of that major version.
#include <cmath>
#include <string>

#include "fuzz/fuzz_support.h"
#include "wizard/catalogue/FirmwareCatalogue.h"

using hestora::fuzz::FuzzCheck;
using hestora::wizard::CFirmwareCatalogue;
using hestora::wizard::CFirmwareEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hestora::fuzz::WriteFuzzFile("fwupgrade.ini", {reinterpret_cast<const char*>(data), size});
  CFirmwareCatalogue catalogue;
  FuzzCheck(catalogue.Load(path), "an existing catalogue did not load");
  std::size_t names = 0;
  for (const CFirmwareEntry& entry : catalogue.Entries()) {
    names += entry.m_strName.size() + 1;
    CFirmwareEntry found;
    FuzzCheck(catalogue.FindByName(entry.m_strName, found) && found.m_strName == entry.m_strName,
              "entry \"" + entry.m_strName + "\" is not found by its name");
  }
  // Only the first 2000 characters of the section name list are read.
  FuzzCheck(names <= 2000, "more section names catalogued than the list holds");
  for (int major : {0, 1, 2, 9, 255}) {
    CFirmwareEntry latest;
    if (catalogue.FindLatestForMajor(major, latest)) {
      FuzzCheck(static_cast<int>(std::floor(latest.m_dVersion)) == (major == 0 ? 1 : major),
                "the suggestion for a major version is of another");
    } else {
      FuzzCheck(latest.IsEmpty(), "no suggestion, but not the empty entry");
    }
  }
  return 0;
}
