// The per-user registry: hierarchical keys under HKEY_CURRENT_USER holding
// string (REG_SZ) and 32-bit (REG_DWORD) values, kept in one file:
//
//   $XDG_CONFIG_HOME/hestora/registry/HKEY_CURRENT_USER.reg   (default ~/.config)
//
// in the text form of registry export files:
//
//   [HKEY_CURRENT_USER\Software\Some Key\hestora\FirmwareUpgrade]
//   "Selected"="abc"
//   "Count"=dword:0000000c
//
// (in strings, \\ \" \n \r stand for the characters). Every change rewrites
// the file atomically under an exclusive lock on the file beside it
// (HKEY_CURRENT_USER.lock): the current file is read, changed, written to a
// temporary file, flushed to disk and renamed over the old one, so readers
// and other processes see either the old or the new file, never a torn one,
// and concurrent writers never lose each other's values. Reads take the
// lock shared. Key and value names match case-insensitively (ASCII) and keep
// the case they were created with. The file location is read at each call.
//
// A key name holding CR or LF would break the file's lines and is refused
// with ERROR_INVALID_NAME ('\\' separates its levels). A handle carries the
// access it was opened with: a call beyond it fails with ERROR_ACCESS_DENIED.
// HKEY_CURRENT_USER has all access.
//
// Results are system error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND
// (missing key or value), ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_INVALID_NAME, ERROR_MORE_DATA (buffer too
// small, required size in *size), or the code of the failure when the file
// could not be read or written (never a bare errno value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/last_error.h"

namespace hestora::platform {

using LSTATUS = std::int32_t;
struct RegistryKey;
using HKEY = RegistryKey*;

// The predefined root; never closed.
extern const HKEY HKEY_CURRENT_USER;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_DWORD = 4;

inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;

using REGSAM = std::uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr LSTATUS ERROR_INVALID_NAME = 123;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;

// Opens subKey below key ('\' separates levels) with the access asked for,
// creating it and its parents when missing (which needs KEY_CREATE_SUB_KEY on
// key). reserved must be 0 and options REG_OPTION_NON_VOLATILE (volatile keys
// are not kept); keys have no class and the file's own permissions guard them,
// so keyClass and security are not used. disposition (may be null) tells
// whether the key was created or opened.
LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, std::uint32_t reserved, char* keyClass, std::uint32_t options,
                       REGSAM access, const void* security, HKEY* result, std::uint32_t* disposition);
// Opens an existing key with the access asked for; ERROR_FILE_NOT_FOUND when
// it does not exist. An empty or null subKey opens key itself again. options
// must be 0.
LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// Needs KEY_SET_VALUE. REG_SZ: data is the text with its terminating NUL (size
// counts it); REG_DWORD: data is 4 bytes. A null or empty name is the key's
// default value.
LSTATUS RegSetValueEx(HKEY key, const char* name, std::uint32_t reserved, std::uint32_t type, const void* data,
                      std::uint32_t size);
// Needs KEY_QUERY_VALUE. reserved must be null; type, data and size may be
// null. With data, *size is the buffer size on entry and the value's size on
// return; REG_SZ values come with their NUL.
LSTATUS RegQueryValueEx(HKEY key, const char* name, std::uint32_t* reserved, std::uint32_t* type, void* data,
                        std::uint32_t* size);
// Needs KEY_SET_VALUE.
LSTATUS RegDeleteValue(HKEY key, const char* name);
// Deletes subKey below key with everything under it; needs DELETE,
// KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE.
LSTATUS RegDeleteTree(HKEY key, const char* subKey);

// Conveniences over the calls above.
LSTATUS RegSetString(HKEY key, const char* name, const std::string& value);
LSTATUS RegSetDword(HKEY key, const char* name, std::uint32_t value);
// nullopt when missing or of the other type.
std::optional<std::string> RegGetString(HKEY key, const char* name);
std::optional<std::uint32_t> RegGetDword(HKEY key, const char* name);

// The file behind HKEY_CURRENT_USER (for tests and the README).
std::string RegistryFilePath();

}  // namespace hestora::platform
