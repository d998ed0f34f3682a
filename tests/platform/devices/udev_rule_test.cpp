// The udev rules give the desktop user exactly the devices the program
// serves: the same ids as in platform/device_ids.h.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "platform/device_ids.h"

namespace hestora::devices {
namespace {

// The four hex digits a rule line matches for `key` (e.g. ATTR{idVendor}), or -1.
long HexAttribute(const std::string& line, const std::string& key) {
  // The operator and the opening quote are part of the search, so an assignment does not match,
  // and neither does ATTRS{idVendor} when ATTR{idVendor} is asked for.
  const std::string match = key + "==\"";
  const auto at = line.find(match);
  // Four digits and the closing quote must still fit, which keeps the indexing below inside the
  // line.
  if (at == std::string::npos || line.size() < at + match.size() + 5) return -1;
  const std::string digits = line.substr(at + match.size(), 4);
  // Capital letters are refused too, since udev compares text and sysfs writes these ids in lower
  // case. After this check stol sees nothing but hex digits.
  if (line[at + match.size() + 4] != '"' || digits.find_first_not_of("0123456789abcdef") != std::string::npos)
    return -1;
  return std::stol(digits, nullptr, 16);
}

struct RuleFile {
  const char* path;
  const char* subsystem;
  const char* attribute;  // ATTR for the device itself, ATTRS for a parent
  std::span<const ids::UsbId> served;
};

// GoogleTest finds this by its name and prints the subsystem for a parameter instead of its raw
// bytes.
void PrintTo(const RuleFile& rule, std::ostream* os) { *os << rule.subsystem; }

class UdevRule : public ::testing::TestWithParam<RuleFile> {};

TEST_P(UdevRule, GrantsAccessToExactlyTheServedDevices) {
  const RuleFile& file = GetParam();
  std::ifstream rules(file.path);
  ASSERT_TRUE(rules) << file.path;
  std::set<std::pair<unsigned, unsigned>> granted;
  std::string line;
  while (std::getline(rules, line)) {
    if (line.empty() || line[0] == '#') continue;
    const long vendor = HexAttribute(line, std::string(file.attribute) + "{idVendor}");
    const long product = HexAttribute(line, std::string(file.attribute) + "{idProduct}");
    // A line that is neither empty nor a comment must hold both ids, so a rule cannot be split
    // over several lines.
    ASSERT_TRUE(vendor >= 0 && product >= 0) << line;
    EXPECT_NE(line.find(std::string("SUBSYSTEM==\"") + file.subsystem + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
    EXPECT_EQ(line.find("MODE="), std::string::npos) << "access for everyone: " << line;
    granted.emplace(vendor, product);
  }
  std::set<std::pair<unsigned, unsigned>> served;
  for (const auto& id : file.served) served.emplace(id.vendor, id.product);
  // Comparing sets ignores order and repeats, and fails for a served device without a rule as well
  // as for a rule without a served device.
  EXPECT_EQ(granted, served);
}

// The subsystem serves as the test name, so it has to be unique in this list and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(RuleFiles, UdevRule,
                         ::testing::Values(RuleFile{HESTORA_DFU_UDEV_RULES, "usb", "ATTR", ids::kDfuDriverDevices},
                                           RuleFile{HESTORA_HID_UDEV_RULES, "hidraw", "ATTRS", ids::kHidDevices}),
                         [](const auto& info) { return std::string(info.param.subsystem); });

}  // namespace
}  // namespace hestora::devices
