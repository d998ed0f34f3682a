// The transcript's file on Linux, where a planted link is possible.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/ui/automation_fixture.h"

namespace hestora::ui::testing {
namespace {

TEST_F(AutomationTest, ATranscriptIsNeverWrittenThroughALinkAtItsName) {
  std::ofstream(folder / "victim") << "precious";
  fs::create_symlink(folder / "victim", folder / "transcript.jsonl");
  EXPECT_EQ(Run("expect page 0\n"), 2);
  EXPECT_NE(errors.find("cannot write the transcript"), std::string::npos) << errors;
  EXPECT_EQ(fs::file_size(folder / "victim"), 8u);
  EXPECT_EQ(app.result, 0);  // never ran
}

}  // namespace
}  // namespace hestora::ui::testing
