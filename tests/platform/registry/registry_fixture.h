// A registry of its own for each test, and the calls the tests make often.
#pragma once

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/registry_sandbox.h"

namespace hestora::tests {

using namespace hestora::platform;

// Wraps the registry calls with the arguments the tests keep constant, and holds a RegistrySandbox
// that is constructed before each test body and destroyed after it.
class RegistryTest : public ::testing::Test {
 protected:
  static LSTATUS CreateKey(HKEY parent, const char* path, REGSAM access, HKEY* key,
                           std::uint32_t* disposition = nullptr) {
    return RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, disposition);
  }
  static LSTATUS OpenKey(HKEY parent, const char* path, HKEY* key, REGSAM access = KEY_ALL_ACCESS) {
    return RegOpenKeyEx(parent, path, 0, access, key);
  }
  // Checks with EXPECT_EQ because ASSERT_EQ cannot stand in a function that returns a value, so a
  // test goes on after a failure here. The caller closes the handle.
  static HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key), 0) << path;
    return key;
  }

 private:
  RegistrySandbox m_sandbox;
};

}  // namespace hestora::tests
