// Text to real number conversion in the manner of the C runtime's atof, but
// independent of the locale: a catalogue says "1.14" whatever the user's
// decimal separator is.
#pragma once

#include <string_view>

namespace hestora::wizard {

// Leading white space is skipped, an optional sign is read, and conversion
// stops at the first character that does not belong to the number; text
// without a number gives 0.0.
double TextToReal(std::string_view text);

}  // namespace hestora::wizard
