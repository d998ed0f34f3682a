// The batches of the reference run, with a stand-in for Wine: a script that
// answers like the reference program and ends its process on one descriptor,
// as a crash of the reference parser does.
#include "tests/platform/devices/hid/wine/reference_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/TempFolder.h"

namespace hestora::platform::hid::test {
namespace {

// Called as Wine is: PROGRAM HIDPARSE < descriptors. The descriptor "ff" ends
// the process midway, as an exception in the parser does.
constexpr const char* kStandIn = R"(#!/bin/sh
n=0
while read -r line; do
  echo "D $n"
  [ "$line" = ff ] && exit 3
  echo "S 00110000"
  echo "E $n"
  n=$((n + 1))
done
)";

TEST(ReferenceRun, ACrashEndsOnlyItsDescriptor) {
  tests::TempFolder folder;
  const std::string script = folder.File("wine");
  std::ofstream(script) << kStandIn;
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const WineSetup setup{script, "hid_reference.exe", "/hidparse.sys", folder.File("prefix")};
  const std::vector<std::vector<std::uint8_t>> descriptors = {{0x01}, {0xFF}, {0x02}, {0xFF}, {0x03}};
  std::vector<ReferenceResult> results;
  std::string error;
  ASSERT_TRUE(RunReference(setup, descriptors, results, error)) << error;
  ASSERT_EQ(results.size(), descriptors.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const bool crashes = descriptors[i][0] == 0xFF;
    EXPECT_EQ(results[i].crashed, crashes) << i;
    if (!crashes) EXPECT_EQ(results[i].status, HIDP_STATUS_SUCCESS) << i;
  }
}

TEST(ReferenceRun, AProgramThatDoesNotRunIsAnError) {
  tests::TempFolder folder;
  const WineSetup setup{"/bin/false", "hid_reference.exe", "/hidparse.sys", folder.File("prefix")};
  std::vector<ReferenceResult> results;
  std::string error;
  EXPECT_FALSE(RunReference(setup, {{0x01}}, results, error));
  EXPECT_NE(error.find("read no descriptor"), std::string::npos) << error;
}

}  // namespace
}  // namespace hestora::platform::hid::test
