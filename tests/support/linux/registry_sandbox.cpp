/*
 * Points XDG_CONFIG_HOME at a temporary directory of its own for the object's lifetime and removes
 * that directory at the end.
 */
#include "tests/support/registry_sandbox.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace hestora::tests {

namespace {

std::atomic<int> g_sandboxes{0};

}  // namespace

RegistrySandbox::RegistrySandbox()
    : m_place((std::filesystem::temp_directory_path() /
               ("hestora-registry-" + std::to_string(::getpid()) + "-" + std::to_string(g_sandboxes++)))
                  .string()) {
  // Process ids recur, so a directory left by an earlier run could bear this name.
  std::filesystem::remove_all(m_place);
  ::setenv("XDG_CONFIG_HOME", m_place.c_str(), 1);
}

RegistrySandbox::~RegistrySandbox() {
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(m_place);
}

}  // namespace hestora::tests
