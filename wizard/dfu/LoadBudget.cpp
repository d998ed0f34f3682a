/*
 * Adds up the time a download may take and words the message for exceeding it.
 */
#include "wizard/dfu/LoadBudget.h"

#include <algorithm>

namespace hestora::wizard {

namespace {
constexpr std::chrono::milliseconds kPerBlock{500};
constexpr std::uint32_t kLongestPollCountedMs = 5000;  // the driver's limit for one answer
}  // namespace

void LoadBudget::BlockSent(std::uint32_t pollTimeoutMs) {
  ++m_blocks;
  m_allowed += kPerBlock + 2 * std::chrono::milliseconds(std::min(pollTimeoutMs, kLongestPollCountedMs));
}

std::string LoadBudget::Message() const {
  // Rounded up to whole seconds: three blocks with a 10 ms poll timeout allow 31560 ms, reported
  // as 32.
  return "Download stopped: the device took longer than " + std::to_string((m_allowed.count() + 999) / 1000) +
         " seconds for " + std::to_string(m_blocks) + " blocks.";
}

}  // namespace hestora::wizard
