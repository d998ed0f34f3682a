// The application profile kept in the per-user registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/ui/app.h"
#include "tests/support/registry_sandbox.h"

namespace hestora::ui {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  tests::RegistrySandbox registry;
};

TEST_F(ProfileTest, ValuesLiveUnderSoftwareKeyAppAndSection) {
  CWinApp app("hestora");
  EXPECT_EQ(app.GetProfileString("FirmwareUpgrade", "Selected", "none"), "none");
  EXPECT_FALSE(app.WriteProfileString("FirmwareUpgrade", "Selected", "abc"));  // no key yet: profile off

  app.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  EXPECT_EQ(app.GetProfileString("FirmwareUpgrade", "Selected", ""), "");
  EXPECT_TRUE(app.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_1_14"));
  EXPECT_TRUE(app.WriteProfileInt("FirmwareUpgrade", "Count", 3));

  CWinApp again("hestora");
  again.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  EXPECT_EQ(again.GetProfileString("FirmwareUpgrade", "Selected", ""), "TalvioII_1_14");
  EXPECT_EQ(again.GetProfileInt("FirmwareUpgrade", "Count", 0), 3u);
  EXPECT_EQ(again.GetProfileInt("FirmwareUpgrade", "Selected", 7), 7u);  // a string is no number

  namespace reg = hestora::platform;
  reg::HKEY key = nullptr;
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER,
                              "Software\\Korvane TalvioII Firmware Upgrade Wizard\\hestora\\FirmwareUpgrade", 0,
                              reg::KEY_READ, &key),
            0);
  EXPECT_EQ(reg::RegGetString(key, "selected"), "TalvioII_1_14");
  reg::RegCloseKey(key);
}

}  // namespace
}  // namespace hestora::ui
