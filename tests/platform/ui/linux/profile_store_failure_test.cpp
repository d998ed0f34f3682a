// A profile whose store cannot be written: on Linux its folder is a setting
// that can name a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/registry/registry.h"
#include "platform/ui/app.h"
#include "tests/TempFolder.h"
#include "tests/support/registry_sandbox.h"

namespace hestora::ui {
namespace {

namespace fs = std::filesystem;

// What a person reads when the profile cannot be kept: the code with its
// meaning, once.
TEST(ProfileStore, AValueThatCannotBeKeptIsToldOnceWithTheCodesMeaning) {
  tests::RegistrySandbox registry;
  tests::TempFolder home;
  const fs::path notAFolder = home.File("file");
  std::ofstream(notAFolder) << "a file where the profile's folder should be";
  ::setenv("XDG_CONFIG_HOME", notAFolder.c_str(), 1);
  CWinApp app("hestora");
  app.SetRegistryKey("Korvane TalvioII Firmware Upgrade Wizard");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(app.WriteProfileString("FirmwareUpgrade", "Selected", "TalvioII_1_14"));
  EXPECT_FALSE(app.WriteProfileInt("FirmwareUpgrade", "Count", 3));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "hestora: cannot keep \"Selected\" in the profile " + platform::RegistryFilePath() +
                " (error 3: the folder was not found); it is lost when the program ends\n");
}

}  // namespace
}  // namespace hestora::ui
