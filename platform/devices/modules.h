// The system modules whose calls are looked up by name at run time, and the
// lookup. Only the calls that the device library looks up are there:
//   "kernel32.dll"  CancelIo
//   "user32.dll"    RegisterDeviceNotificationA, UnregisterDeviceNotification
// None of these calls blocks.
#pragma once

namespace hestora::platform {

using HMODULE = struct HMODULE__*;
using HINSTANCE = HMODULE;
// Cast the result back to the call's own type before calling it.
using FARPROC = void (*)();

// A module by name, in any case, with or without ".dll"; null (the name) is
// the program itself. An unknown name gives null and ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandle(const char* moduleName);

// A call of a module by name (exact case). An unknown call gives null and
// ERROR_PROC_NOT_FOUND, a module that is not one of GetModuleHandle's
// ERROR_INVALID_HANDLE.
FARPROC GetProcAddress(HMODULE module, const char* procedureName);

}  // namespace hestora::platform
