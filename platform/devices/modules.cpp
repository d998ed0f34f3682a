/*
 * Resolves a few calls by module and name from fixed tables. A module handle is the address of an
 * entry in kModules: GetModuleHandle gives out that address, and GetProcAddress finds the entry
 * again before it searches kProcedures.
 */
#include "platform/devices/modules.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/core/last_error.h"
#include "platform/devices/device_io.h"
#include "platform/devices/notify/device_notification.h"

namespace hestora::platform {

namespace {

// Module handles point at these names; "" is the program itself.
constexpr const char* kModules[] = {"", "kernel32", "user32"};

struct Procedure {
  const char* module;
  const char* name;
  FARPROC address;
};

template <class Call>
FARPROC Address(Call* call) {
  return reinterpret_cast<FARPROC>(call);
}

// The module fields copy the pointers held in kModules, because GetProcAddress compares pointers,
// not text.
const Procedure kProcedures[] = {
    {kModules[1], "CancelIo", Address(&CancelIo)},
    {kModules[2], "RegisterDeviceNotificationA", Address(&RegisterDeviceNotificationA)},
    {kModules[2], "UnregisterDeviceNotification", Address(&UnregisterDeviceNotification)},
};

// Takes the entry by reference, since its address is the handle; by value it would give the
// address of a local copy.
HMODULE HandleOf(const char* const& module) { return reinterpret_cast<HMODULE>(const_cast<const char**>(&module)); }

bool NameMatches(std::string_view given, std::string_view wanted) {
  // "USER32.DLL" has 10 characters, loses its last 4 and matches "user32" at length 6. strcasecmp
  // reads up to the null, so `given` must end where its C string ends.
  if (given.size() > 4 && strcasecmp(given.substr(given.size() - 4).data(), ".dll") == 0) given.remove_suffix(4);
  return given.size() == wanted.size() && strncasecmp(given.data(), wanted.data(), wanted.size()) == 0;
}

}  // namespace

HMODULE GetModuleHandle(const char* moduleName) {
  if (moduleName == nullptr) return HandleOf(kModules[0]);
  for (const char* const& module : kModules) {
    if (*module != '\0' && NameMatches(moduleName, module)) return HandleOf(module);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE handle, const char* procedureName) {
  const auto known = std::find_if(std::begin(kModules), std::end(kModules),
                                  [&](const char* const& module) { return HandleOf(module) == handle; });
  if (known == std::end(kModules)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const Procedure& procedure : kProcedures) {
    if (procedure.module == *known && procedureName != nullptr && std::strcmp(procedure.name, procedureName) == 0) {
      return procedure.address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace hestora::platform
