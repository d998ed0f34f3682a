// The udev rule gives the desktop user exactly the devices the DFU driver
// stand-in serves: the same ids as in platform/device_ids.h.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/device_ids.h"

namespace hestora::devices {
namespace {

// The four hex digits a rule line matches for ATTR{name}, or -1.
long HexAttribute(const std::string& line, const std::string& name) {
  const std::string key = "ATTR{" + name + "}==\"";
  const auto at = line.find(key);
  if (at == std::string::npos || line.size() < at + key.size() + 5) return -1;
  const std::string digits = line.substr(at + key.size(), 4);
  if (line[at + key.size() + 4] != '"' || digits.find_first_not_of("0123456789abcdef") != std::string::npos) return -1;
  return std::stol(digits, nullptr, 16);
}

TEST(UdevRule, GrantsAccessToExactlyTheServedDevices) {
  std::ifstream rules(HESTORA_DFU_UDEV_RULES);
  ASSERT_TRUE(rules) << HESTORA_DFU_UDEV_RULES;
  std::set<std::pair<unsigned, unsigned>> granted;
  std::string line;
  while (std::getline(rules, line)) {
    if (line.empty() || line[0] == '#') continue;
    const long vendor = HexAttribute(line, "idVendor");
    const long product = HexAttribute(line, "idProduct");
    ASSERT_TRUE(vendor >= 0 && product >= 0) << line;
    EXPECT_NE(line.find("SUBSYSTEM==\"usb\""), std::string::npos) << line;
    EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
    EXPECT_EQ(line.find("MODE="), std::string::npos) << "access for everyone: " << line;
    granted.emplace(vendor, product);
  }
  std::set<std::pair<unsigned, unsigned>> served;
  for (const auto& id : ids::kDfuDriverDevices) served.emplace(id.vendor, id.product);
  EXPECT_EQ(granted, served);
}

}  // namespace
}  // namespace hestora::devices
