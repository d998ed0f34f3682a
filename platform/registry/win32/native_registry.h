// The system's registry calls, one for each of this layer's, with
// UTF-16 names; every result is the system's own status code. Kept apart
// from registry.h, whose names the system's headers define as macros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hestora::platform::detail {

using NativeKey = void*;

NativeKey NativeCurrentUser();
long CreateNativeKey(NativeKey parent, const std::wstring& subKey, std::uint32_t access, NativeKey* result,
                     bool* created);
long OpenNativeKey(NativeKey parent, const std::wstring& subKey, std::uint32_t access, NativeKey* result);
void CloseNativeKey(NativeKey key);
long SetNativeValue(NativeKey key, const std::wstring& name, std::uint32_t type, const void* data, std::uint32_t size);
// The value's type and bytes, whatever their size.
long QueryNativeValue(NativeKey key, const std::wstring& name, std::uint32_t* type, std::vector<std::uint8_t>* data);
long DeleteNativeValue(NativeKey key, const std::wstring& name);
long DeleteNativeTree(NativeKey key, const std::wstring& subKey);

}  // namespace hestora::platform::detail
