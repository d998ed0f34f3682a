/*
 * Passes registry calls on to the system's wide-character functions, turning the untyped NativeKey
 * back into the system's HKEY on the way. Results come back through pointers, while the return
 * value is the system's status, zero for success. A key opened or created here stays open until it
 * is given to CloseNativeKey.
 */
#include "platform/registry/win32/native_registry.h"

#include <windows.h>

namespace hestora::platform::detail {

namespace {

HKEY native(NativeKey key) { return static_cast<HKEY>(key); }

}  // namespace

NativeKey NativeCurrentUser() { return HKEY_CURRENT_USER; }

long CreateNativeKey(NativeKey parent, const std::wstring& subKey, std::uint32_t access, NativeKey* result,
                     bool* created) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LSTATUS status = ::RegCreateKeyExW(native(parent), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                           nullptr, &key, &disposition);
  // On failure neither *result nor *created is written.
  if (status != ERROR_SUCCESS) return status;
  *result = key;
  *created = disposition == REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

long OpenNativeKey(NativeKey parent, const std::wstring& subKey, std::uint32_t access, NativeKey* result) {
  HKEY key = nullptr;
  const LSTATUS status = ::RegOpenKeyExW(native(parent), subKey.c_str(), 0, access, &key);
  if (status == ERROR_SUCCESS) *result = key;
  return status;
}

void CloseNativeKey(NativeKey key) { ::RegCloseKey(native(key)); }

long SetNativeValue(NativeKey key, const std::wstring& name, std::uint32_t type, const void* data, std::uint32_t size) {
  return ::RegSetValueExW(native(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

long QueryNativeValue(NativeKey key, const std::wstring& name, std::uint32_t* type, std::vector<std::uint8_t>* data) {
  for (;;) {  // another process may lengthen it meanwhile
    // An empty vector makes the first pass a size query with a null buffer: an 8-byte value
    // reports 8, more than 0, so the vector grows and the next pass reads the bytes. An empty
    // value ends in one pass.
    DWORD size = static_cast<DWORD>(data->size());
    DWORD kind = REG_NONE;
    const LSTATUS status =
        ::RegQueryValueExW(native(key), name.c_str(), nullptr, &kind, data->empty() ? nullptr : data->data(), &size);
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && size > data->size())) {
      data->resize(size);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    // Cuts off the unused tail when the buffer was larger than the value.
    data->resize(size);
    *type = kind;
    return ERROR_SUCCESS;
  }
}

long DeleteNativeValue(NativeKey key, const std::wstring& name) { return ::RegDeleteValueW(native(key), name.c_str()); }

long DeleteNativeTree(NativeKey key, const std::wstring& subKey) {
  // A null name removes the subkeys and values of key but keeps key itself; a given name removes
  // that subkey as well.
  return ::RegDeleteTreeW(native(key), subKey.empty() ? nullptr : subKey.c_str());
}

}  // namespace hestora::platform::detail
