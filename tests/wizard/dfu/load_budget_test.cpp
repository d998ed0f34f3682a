#include "wizard/dfu/LoadBudget.h"

#include <gtest/gtest.h>

namespace hestora::wizard {
namespace {

using std::chrono::milliseconds;

// A device busy for most of the driver's 15 s after every block must not hold
// the wizard for as many blocks as the image has.
TEST(LoadBudget, BoundsTheWholeLoadByItsBlocksAndTheirPollTimeouts) {
  const LoadBudget::Clock::time_point start{};
  LoadBudget budget(start);
  EXPECT_FALSE(budget.Exceeded(start + milliseconds(30000)));
  EXPECT_TRUE(budget.Exceeded(start + milliseconds(30001)));

  struct Block {
    std::uint32_t pollTimeoutMs;
    long allowedAfterMs;
  };
  for (const Block& block : {Block{0, 30500}, Block{20, 31040}, Block{5000, 41540}, Block{0xFFFFFF, 52040}}) {
    budget.BlockSent(block.pollTimeoutMs);
    EXPECT_FALSE(budget.Exceeded(start + milliseconds(block.allowedAfterMs))) << block.pollTimeoutMs;
    EXPECT_TRUE(budget.Exceeded(start + milliseconds(block.allowedAfterMs + 1))) << block.pollTimeoutMs;
  }
  EXPECT_EQ(budget.Message(), "Download stopped: the device took longer than 53 seconds for 4 blocks.");
}

}  // namespace
}  // namespace hestora::wizard
