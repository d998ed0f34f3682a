/*
 * Tells whether a stream's descriptor is a terminal, by isatty.
 */
#include "platform/core/console.h"

#include <unistd.h>

namespace hestora::platform {

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace hestora::platform
