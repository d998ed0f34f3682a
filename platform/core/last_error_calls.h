// The calling thread's last error code, alone: the Windows units include this
// beside the system's headers, whose ERROR_ macros the codes of last_error.h
// would collide with.
#pragma once

#include <cstdint>

namespace hestora::platform {

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

}  // namespace hestora::platform
