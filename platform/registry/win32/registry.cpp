/*
 * Implements the registry calls on top of the system's registry, converting names and strings
 * between the callers' UTF-8 and the system's UTF-16. Arguments are checked first, then the native
 * layer does the work and its nonzero status is returned unchanged. An opened or created key is a
 * heap object around a native handle, which the caller must release with RegCloseKey; the root is
 * a static object instead.
 */
#include "platform/registry/registry.h"

#include <cstring>

#include "platform/core/win32/wide_text.h"
#include "platform/registry/win32/native_registry.h"

namespace hestora::platform {

// A key of the system's registry, which itself checks the access a key was
// opened with.
struct RegistryKey {
  detail::NativeKey native;
};

namespace {

RegistryKey g_root{detail::NativeCurrentUser()};

bool IsValidKeyName(const char* sub) { return sub == nullptr || std::strpbrk(sub, "\r\n") == nullptr; }

// A null name becomes the empty one, so both reach the key's default value.
std::wstring Wide(const char* text) { return text ? detail::Widen(text) : std::wstring(); }

// REG_SZ goes into the registry as UTF-16 with its NUL, as every other
// program there reads it; this layer's callers give and get UTF-8.
std::wstring WideText(const void* data, std::uint32_t size) {
  const char* text = static_cast<const char*>(data);
  // Stops at the first NUL or at size, whichever comes first, so data without a NUL is not read
  // past its end. Null data gives empty text.
  std::size_t length = 0;
  while (text && length < size && text[length] != '\0') ++length;
  return detail::Widen(std::string_view(text ? text : "", length));
}

std::string NarrowText(const std::vector<std::uint8_t>& data) {
  // Rounds down to whole characters, so an odd last byte is dropped: 7 bytes give 3 characters.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  // Stored text may or may not end with a NUL; cutting at the first one gives the same result for
  // both.
  if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return detail::Narrow(text);
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_root;

// No single file stands behind the key here, so this is a description and not a path to open.
std::string RegistryFilePath() { return "HKEY_CURRENT_USER (the system's registry)"; }

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, std::uint32_t reserved, char*, std::uint32_t options,
                       REGSAM access, const void*, HKEY* result, std::uint32_t* disposition) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!result || reserved != 0 || options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  detail::NativeKey opened = nullptr;
  bool created = false;
  // A nonzero status leaves before *result and *disposition are written.
  if (const long status = detail::CreateNativeKey(key->native, Wide(subKey), access, &opened, &created)) return status;
  *result = new RegistryKey{opened};
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return 0;
}

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!result || options != 0) return ERROR_INVALID_PARAMETER;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  detail::NativeKey opened = nullptr;
  if (const long status = detail::OpenNativeKey(key->native, Wide(subKey), access, &opened)) return status;
  *result = new RegistryKey{opened};
  return 0;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  // The root was not allocated with new, so closing it does nothing and still succeeds. For other
  // keys the handle is invalid afterwards.
  if (key != HKEY_CURRENT_USER) {
    detail::CloseNativeKey(key->native);
    delete key;
  }
  return 0;
}

LSTATUS RegSetValueEx(HKEY key, const char* name, std::uint32_t reserved, std::uint32_t type, const void* data,
                      std::uint32_t size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  if (type == REG_SZ) {
    const std::wstring text = WideText(data, size);
    // The system wants the size in bytes with the NUL: "abc" gives (3 + 1) * 2 = 8.
    return detail::SetNativeValue(key->native, Wide(name), REG_SZ, text.c_str(),
                                  static_cast<std::uint32_t>((text.size() + 1) * sizeof(wchar_t)));
  }
  if (type != REG_DWORD || !data || size != sizeof(std::uint32_t)) return ERROR_INVALID_PARAMETER;
  return detail::SetNativeValue(key->native, Wide(name), REG_DWORD, data, size);
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, std::uint32_t* reserved, std::uint32_t* type, void* data,
                        std::uint32_t* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::uint32_t found = REG_NONE;
  std::vector<std::uint8_t> bytes;
  if (const long status = detail::QueryNativeValue(key->native, Wide(name), &found, &bytes)) return status;
  std::string text;
  if (found == REG_SZ) {
    text = NarrowText(bytes);
    // From here on sizes count UTF-8 bytes with the NUL, so the 8 stored bytes of "abc" become 4.
    // Values of other types keep their raw bytes.
    bytes.assign(text.c_str(), text.c_str() + text.size() + 1);
  }
  if (type) *type = found;
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  if (data) {
    // When the buffer is too small, data stays untouched and *size tells the caller what to
    // allocate; *type is already set by then.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
  }
  if (size) *size = needed;
  return 0;
}

LSTATUS RegDeleteValue(HKEY key, const char* name) {
  if (!key) return ERROR_INVALID_HANDLE;
  return detail::DeleteNativeValue(key->native, Wide(name));
}

LSTATUS RegDeleteTree(HKEY key, const char* subKey) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  // A null or empty subKey empties key itself, as the native layer turns the empty name into null.
  return detail::DeleteNativeTree(key->native, Wide(subKey));
}

}  // namespace hestora::platform
