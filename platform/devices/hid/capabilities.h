// The capability records of a parsed top-level collection, made once from its
// report fields.
#pragma once

#include "platform/devices/hid/preparsed_data.h"

namespace hestora::platform::hid {

// Fills each report type's button and value capabilities and their counts in
// `data.caps`. False when a report type's usages need more data indices than
// the 16-bit counts hold.
bool BuildCapabilities(PreparsedData& data);

}  // namespace hestora::platform::hid
