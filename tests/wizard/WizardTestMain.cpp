// The wizard tests' environment: one program folder of their own (the
// settings file and firmware folder sit beside its program path), a private
// registry and a simulated device bus without devices, set before
// anything reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/registry_sandbox.h"
#include "tests/wizard/WizardEnvironment.h"

namespace hestora::tests {

std::string ProgramFolder() {
  static const std::string folder =
      (std::filesystem::path(::testing::TempDir()) / ("hestora_wizard_" + std::to_string(::getpid()))).string();
  return folder;
}

}  // namespace hestora::tests

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string folder = hestora::tests::ProgramFolder();
  fs::create_directories(folder);
  ::setenv("HESTORA_PROGRAM_PATH", (folder + "/hestora").c_str(), 1);
  ::setenv("HESTORA_BUS", "sim", 1);
  const hestora::tests::RegistrySandbox registry;
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  fs::remove_all(folder);
  return result;
}
