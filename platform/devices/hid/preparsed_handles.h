// The live preparsed-data handles, for the HidP_ calls to look theirs up.
#pragma once

#include <memory>

#include "platform/devices/hid/hid_types.h"

namespace hestora::platform::hid {

struct PreparsedData;

// The data behind a live handle, or null for any other pointer (never read).
std::shared_ptr<const PreparsedData> LookUpPreparsedData(PHIDP_PREPARSED_DATA handle);

}  // namespace hestora::platform::hid
