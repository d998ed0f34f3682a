/*
 * Converts text to a real number with from_chars after trimming what that function would not
 * accept.
 */
#include "wizard/catalogue/RealText.h"

#include <charconv>

namespace hestora::wizard {

double TextToReal(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-')) text.remove_prefix(1);
  // "+1.14" has lost its plus here and gives 1.14; a number out of range gives 0.0 too.
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

}  // namespace hestora::wizard
