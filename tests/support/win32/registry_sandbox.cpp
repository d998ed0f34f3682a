/*
 * Each sandbox creates a key named by process id and a running counter, then maps the process's
 * HKEY_CURRENT_USER onto it until the destructor undoes both.
 */
#include "tests/support/registry_sandbox.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace hestora::tests {

namespace {

std::atomic<int> g_sandboxes{0};

}  // namespace

RegistrySandbox::RegistrySandbox()
    : m_place("Software\\Hestora tests\\" + std::to_string(::GetCurrentProcessId()) + "-" +
              std::to_string(g_sandboxes++)) {
  HKEY key = nullptr;
  ::RegDeleteTreeA(HKEY_CURRENT_USER, m_place.c_str());
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, m_place.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS ||
      ::RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
    throw std::runtime_error("the test's registry key cannot be made");
  }
  m_key = key;
}

// The mapping must go first: m_place is relative to the real root, and while mapped the deletes
// would look for that path inside the sandbox.
RegistrySandbox::~RegistrySandbox() {
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  ::RegCloseKey(static_cast<HKEY>(m_key));
  ::RegDeleteTreeA(HKEY_CURRENT_USER, m_place.c_str());
  ::RegDeleteKeyA(HKEY_CURRENT_USER, m_place.c_str());
}

}  // namespace hestora::tests
