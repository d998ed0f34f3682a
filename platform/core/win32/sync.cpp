/*
 * Blocks the calling thread by the system's Sleep; 0 only gives up its time slice.
 */
#include "platform/core/sync.h"

#include <windows.h>

namespace hestora::platform {

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace hestora::platform
