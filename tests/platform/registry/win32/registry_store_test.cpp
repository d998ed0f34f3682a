// The Windows store is the system's registry: texts go in as UTF-16, so that
// other programs read them, and names and values outside ASCII come back.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/registry_sandbox.h"

namespace {

namespace hp = hestora::platform;

const char* const kKey = "Software\\Hestora\\Geräte";
const char* const kName = "Zuletzt gewählt";
const char* const kText = "Тальвио II — Grüße";

std::optional<std::string> WriteAndReadBack() {
  hp::HKEY key = nullptr;
  if (hp::RegCreateKeyEx(hp::HKEY_CURRENT_USER, kKey, 0, nullptr, hp::REG_OPTION_NON_VOLATILE, hp::KEY_ALL_ACCESS,
                         nullptr, &key, nullptr) != 0 ||
      hp::RegSetString(key, kName, kText) != 0) {
    return std::nullopt;
  }
  hp::RegCloseKey(key);
  if (hp::RegOpenKeyEx(hp::HKEY_CURRENT_USER, "software\\hestora\\GERÄTE", 0, hp::KEY_READ, &key) != 0) {
    return "(the key was not found again)";
  }
  auto text = hp::RegGetString(key, kName);
  hp::RegCloseKey(key);
  return text;
}

}  // namespace

// The system's own view of the same value; after this layer's names.
#include <windows.h>

namespace {

std::wstring SystemText() {
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Hestora\\Ger\u00e4te", L"Zuletzt gew\u00e4hlt",
                                        RRF_RT_REG_SZ, nullptr, text, &size);
  return status == ERROR_SUCCESS ? std::wstring(text) : L"(status " + std::to_wstring(status) + L")";
}

TEST(RegistryStore, TextsAreTheSystemsUtf16AndComeBackAsUtf8) {
  hestora::tests::RegistrySandbox sandbox;
  EXPECT_EQ(WriteAndReadBack(), std::string(kText));
  EXPECT_EQ(SystemText(), L"\u0422\u0430\u043b\u044c\u0432\u0438\u043e II \u2014 Gr\u00fc\u00dfe");
}

}  // namespace
