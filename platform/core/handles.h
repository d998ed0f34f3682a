// Handles of kernel objects: devices, events, semaphores and threads share one
// table, so that one CloseHandle closes any of them. Handle values are never
// reused within the process and lie above 2^32 on 64-bit.
#pragma once

#include <cstdint>

namespace hestora::platform {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// Closes a handle of any kernel object; does not block. The object itself
// lives on while a call that found it (a wait, a read) is still using it.
// An unknown or already closed handle fails with ERROR_INVALID_HANDLE.
bool CloseHandle(HANDLE handle);

}  // namespace hestora::platform
