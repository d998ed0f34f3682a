// One case of a path function that edits its argument in place.
#pragma once

#include <string>

namespace hestora::platform {

struct EditCase {
  std::string in;
  std::string out;
  bool changed;
};

}  // namespace hestora::platform
