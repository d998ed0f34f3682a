// UTF-8 inside, UTF-16 at the system's wide-character calls. Invalid
// sequences become U+FFFD, as the system's own conversion makes them.
#pragma once

#include <string>
#include <string_view>

namespace hestora::platform::detail {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace hestora::platform::detail
