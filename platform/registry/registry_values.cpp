/*
 * Wraps the general set and query calls in typed ones for text and 32-bit numbers; a failed read
 * or a value of the other type becomes nullopt.
 */
#include "platform/registry/registry.h"

#include <string>

namespace hestora::platform {

LSTATUS RegSetString(HKEY key, const char* name, const std::string& value) {
  return RegSetValueEx(key, name, 0, REG_SZ, value.c_str(), static_cast<std::uint32_t>(value.size() + 1));
}

LSTATUS RegSetDword(HKEY key, const char* name, std::uint32_t value) {
  return RegSetValueEx(key, name, 0, REG_DWORD, &value, sizeof value);
}

std::optional<std::string> RegGetString(HKEY key, const char* name) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != 0 || type != REG_SZ) return std::nullopt;
  std::string text;
  LSTATUS status = ERROR_MORE_DATA;
  while (status == ERROR_MORE_DATA) {  // another process may lengthen it meanwhile
    // size counts the NUL, and a call that finds the buffer too small stores the new size for the
    // next round.
    text.assign(size, '\0');
    status = RegQueryValueEx(key, name, nullptr, &type, text.data(), &size);
  }
  if (status != 0 || type != REG_SZ) return std::nullopt;
  // Drops the NUL: "abc" is read with size 4 and keeps 3 characters.
  text.resize(size > 0 ? size - 1 : 0);
  return text;
}

std::optional<std::uint32_t> RegGetDword(HKEY key, const char* name) {
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  // The string "abc" with its NUL also fits these 4 bytes, so success alone does not prove a
  // number.
  if (RegQueryValueEx(key, name, nullptr, &type, &value, &size) != 0 || type != REG_DWORD) return std::nullopt;
  return value;
}

}  // namespace hestora::platform
