// A HID collection's serial number string, as the list compares it.
#pragma once

#include <string>

#include "platform/core/handles.h"

namespace hestora::mvkusblb {

// Reads a collection's serial number string as multibyte text of at most 260
// bytes; empty when it cannot be read or converted.
std::string ReadSerialNumber(platform::HANDLE handle);

}  // namespace hestora::mvkusblb
