// A fresh file in a folder of its own, opened by each test as often as it
// needs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/file.h"

namespace hestora::tests {

namespace hp = hestora::platform;

class LockedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hestora-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/f";
    hp::File created = hp::File::Open(path_.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::CreateNew);
    ASSERT_TRUE(created.IsOpen());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  hp::File open() {
    return hp::File::Open(path_.c_str(), hp::FileAccess::ReadWrite, hp::FileCreation::OpenExisting, hp::kWriteThrough);
  }
  std::string folder_, path_;
};

}  // namespace hestora::tests
