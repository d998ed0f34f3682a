// The udev rule gives the desktop user exactly the devices the DFU driver
// stand-in serves: the same ids as in platform/device_ids.h.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "platform/device_ids.h"

namespace hestora::devices {
namespace {

TEST(UdevRule, GrantsAccessToExactlyTheServedDevices) {
    std::ifstream rules(HESTORA_DFU_UDEV_RULES);
    ASSERT_TRUE(rules) << HESTORA_DFU_UDEV_RULES;
    const std::regex vendor(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})")re");
    const std::regex product(R"re(ATTR\{idProduct\}=="([0-9a-f]{4})")re");
    std::set<std::pair<unsigned, unsigned>> granted;
    std::string line;
    while (std::getline(rules, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch v, p;
        ASSERT_TRUE(std::regex_search(line, v, vendor) && std::regex_search(line, p, product)) << line;
        EXPECT_NE(line.find("SUBSYSTEM==\"usb\""), std::string::npos) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_EQ(line.find("MODE="), std::string::npos) << "access for everyone: " << line;
        granted.emplace(std::stoul(v[1], nullptr, 16), std::stoul(p[1], nullptr, 16));
    }
    std::set<std::pair<unsigned, unsigned>> served;
    for (const auto& id : ids::kDfuDriverDevices) served.emplace(id.vendor, id.product);
    EXPECT_EQ(granted, served);
}

}  // namespace
}  // namespace hestora::devices
