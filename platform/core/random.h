// Pseudo-random numbers for spreading retries; not for anything secret.
#pragma once

#include <cstdint>

namespace hestora::platform {

// A number from 0 to bound - 1 (0 when bound is 0). Each thread of each
// process draws its own sequence, also in a child after fork().
std::uint32_t RandomBelow(std::uint32_t bound);

}  // namespace hestora::platform
