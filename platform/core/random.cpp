/*
 * Draws numbers from a generator kept per thread, seeded at its first use and again when the
 * process id has changed.
 */
#include "platform/core/random.h"

#include <chrono>
#include <random>

#include "platform/core/process.h"

namespace hestora::platform {

namespace {

struct ThreadRandom {
  std::uint32_t owner = 0;
  std::minstd_rand engine;
};

thread_local ThreadRandom t_random;

}  // namespace

std::uint32_t RandomBelow(std::uint32_t bound) {
  if (bound == 0) return 0;
  std::uint32_t pid = GetCurrentProcessId();
  // A forked child inherits a copy of the engine; the differing id makes it reseed instead of
  // repeating its parent's sequence.
  if (t_random.owner != pid) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq entropy{pid, static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&t_random))};
    t_random.engine = decltype(t_random.engine)(entropy);
    t_random.owner = pid;
  }
  // The distribution includes both ends, hence bound - 1, which would wrap for a bound of 0.
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(t_random.engine);
}

}  // namespace hestora::platform
