// What the maker's microphones and recorders keep of the button modes a
// caller sets: whether the message-6 button sends sequences, and direct mode.
// Set on the caller's thread, read on the input report thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace hestora::mvkusblb {

struct ButtonModes {
  std::atomic<std::uint32_t> sequenceEnabled{1};
  std::atomic<std::uint32_t> directMode{0};
};

}  // namespace hestora::mvkusblb
