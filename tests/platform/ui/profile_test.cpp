// The application profile kept in the per-user registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "platform/ui/app.h"

namespace hestora::ui {
namespace {

namespace fs = std::filesystem;

// Checks that an application's profile strings and numbers reach the per-user registry and come
// back. SetUp points XDG_CONFIG_HOME at a folder of this process, so the tests do not touch the
// user's own profile, and TearDown undoes both. A profile is off until SetRegistryKey is called,
// after which the written values are read through a second CWinApp and through the registry
// functions.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's store.
    home = fs::temp_directory_path() / ("hestora-ui-profile-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    // A test that wrote nothing may have left no folder; remove_all takes a missing path without
    // an error.
    fs::remove_all(home);
  }
  fs::path home;
};

TEST_F(ProfileTest, ValuesLiveUnderSoftwareKeyAppAndSection) {
  CWinApp app("hestora");
  EXPECT_EQ(app.GetProfileString("FirmwareUpgrade", "Selected", "none"), "none");
  EXPECT_FALSE(app.WriteProfileString("FirmwareUpgrade", "Selected", "abc"));  // no key yet: profile off

  app.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  EXPECT_EQ(app.GetProfileString("FirmwareUpgrade", "Selected", ""), "");
  EXPECT_TRUE(app.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_1_14"));
  EXPECT_TRUE(app.WriteProfileInt("FirmwareUpgrade", "Count", 3));

  // A second application object with the same name and key has to find the values, which shows
  // that they come from the store and not from the first object's memory.
  CWinApp again("hestora");
  again.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  EXPECT_EQ(again.GetProfileString("FirmwareUpgrade", "Selected", ""), "TalvioII_1_14");
  EXPECT_EQ(again.GetProfileInt("FirmwareUpgrade", "Count", 0), 3u);
  EXPECT_EQ(again.GetProfileInt("FirmwareUpgrade", "Selected", 7), 7u);  // a string is no number

  namespace reg = hestora::platform;
  reg::HKEY key = nullptr;
  // The path shows how the profile is laid out: Software, the registry key, the application's
  // name, then the section.
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER,
                              "Software\\Korvane TalvioII Firmware Upgrade Wizard\\hestora\\FirmwareUpgrade", 0,
                              reg::KEY_READ, &key),
            0);
  // The value was written as "Selected"; registry names are found whatever their case.
  EXPECT_EQ(reg::RegGetString(key, "selected"), "TalvioII_1_14");
  reg::RegCloseKey(key);
}

// What a person reads when the profile cannot be kept: the code with its
// meaning, once.
TEST_F(ProfileTest, AValueThatCannotBeKeptIsToldOnceWithTheCodesMeaning) {
  fs::create_directories(home);
  // The file lies inside the test's folder, so TearDown removes it too. A store below it cannot be
  // created, because a file cannot hold a folder.
  const fs::path notAFolder = home / "file";
  std::ofstream(notAFolder) << "a file where the profile's folder should be";
  ::setenv("XDG_CONFIG_HOME", notAFolder.c_str(), 1);
  CWinApp app("hestora");
  app.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(app.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_1_14"));
  // Both writes fail, but the expected output holds one line, with the name of the first value. A
  // program that writes many values must not repeat itself for each.
  EXPECT_FALSE(app.WriteProfileInt("FirmwareUpgrade", "Count", 3));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "hestora: cannot keep \"Selected\" in the profile " + platform::RegistryFilePath() +
                " (error 3: the folder was not found); it is lost when the program ends\n");
}

}  // namespace
}  // namespace hestora::ui
