#include "fuzz/fuzz_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hestora::fuzz {
namespace {

namespace fs = std::filesystem;

// A run that crashed left its folder; the next start removes it, and only
// those of processes that are gone.
TEST(FuzzSupport, TheFoldersOfRunsThatAreGoneAreRemovedAtTheNextStart) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path stale = base / ("hestora-fuzz-" + std::to_string(gone));
  const fs::path alive = base / ("hestora-fuzz-" + std::to_string(::getppid()));
  const fs::path other = base / "hestora-fuzz-notes";
  for (const fs::path& folder : {stale, alive, other}) fs::create_directories(folder / "inside");

  const std::string& mine = FuzzFolder();
  EXPECT_EQ(mine, (base / ("hestora-fuzz-" + std::to_string(::getpid()))).string());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(alive);
  fs::remove_all(other);
}

}  // namespace
}  // namespace hestora::fuzz
