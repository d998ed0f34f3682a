// Shared by the wizard tests: the program folder of the test process and a
// run of the whole wizard start-up on the headless view.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/ui/headless.h"
#include "wizard/app/HestoraApp.h"

namespace hestora::tests {

// The folder of the program path the tests run under (HESTORA_PROGRAM_PATH).
std::string ProgramFolder();

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// Each test starts from an empty program folder (the profile store stays).
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(ProgramFolder()))
      if (entry.path().filename() != "config") fs::remove_all(entry.path());
  }

  // Runs the program's start-up with this command line; the driver acts on
  // the open sheet, which is cancelled if the driver leaves it open.
  void RunWizard(const std::string& commandLine, std::function<void(ui::HeadlessView&)> driver) {
    wizard::theApp.SetCommandLine(commandLine);
    view_.SetModalDriver(std::move(driver));
    EXPECT_FALSE(wizard::theApp.InitInstance());
  }

  ui::HeadlessView view_;
};

}  // namespace hestora::tests
