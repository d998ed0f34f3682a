/*
 * Keeps one error code per thread, so a failure on one thread never overwrites another's.
 */
#include "platform/core/last_error.h"

namespace hestora::platform {

namespace {
thread_local std::uint32_t t_lastError = ERROR_SUCCESS;
}

std::uint32_t GetLastError() { return t_lastError; }

void SetLastError(std::uint32_t code) { t_lastError = code; }

}  // namespace hestora::platform
