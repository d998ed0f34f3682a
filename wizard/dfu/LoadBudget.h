// How long a whole download may take. The driver waits out a busy device for
// each status request (up to 5 s an answer, 15 s a request), so a device
// that stays busy nearly that long after every block would hold the wizard
// for hours; the load as a whole gets a bound instead:
//   30 s, and for each block sent 500 ms plus twice the poll timeout that
//   the block's status asked for (at most 5 s counted).
// A device slower than that ends the download as failed: it stays in
// firmware-upgrade mode, ready for another try.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hestora::wizard {

class LoadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoadBudget(Clock::time_point start) : m_start(start) {}

  // One block sent; `pollTimeoutMs` as its status answered.
  void BlockSent(std::uint32_t pollTimeoutMs);
  bool Exceeded(Clock::time_point now) const { return now - m_start > m_allowed; }
  // The message of a download stopped for it.
  std::string Message() const;

 private:
  Clock::time_point m_start;
  std::chrono::milliseconds m_allowed{30000};
  std::uint32_t m_blocks = 0;
};

}  // namespace hestora::wizard
