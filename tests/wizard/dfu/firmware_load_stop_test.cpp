// The load procedure stopped on request: wherever the stop is heard, the
// request under way ends, the device is left idle in firmware-upgrade mode
// and nothing else is sent (no reset, no further block).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/upgrade/FirmwareLoad.h"

namespace hestora::tests {
namespace {

using platform::dfu::State;
using wizard::LoadStep;

// Asks to stop once `when` holds, counting the observer's calls.
class StopWhen : public wizard::LoadObserver {
 public:
  // The condition receives the observer itself, so a case can combine the last step with the
  // number of blocks.
  explicit StopWhen(std::function<bool(const StopWhen&)> when) : m_when(std::move(when)) {}
  void StepDone(LoadStep step) override { last = step; }
  void BlockDone(std::uint64_t) override { ++blocks; }
  // The condition is evaluated anew at each call and nothing is latched: `blocks == 1` would turn
  // false again if the load went on to another block.
  bool StopRequested() override { return m_when(*this); }
  // Empty until the first step is reported. An empty optional compares unequal to any step, so the
  // conditions on it are false until then.
  std::optional<LoadStep> last;
  // Runs on from the download into the check. The image makes two downloaded blocks, so a count of
  // 3 is reached with the first block read back.
  int blocks = 0;

 private:
  std::function<bool(const StopWhen&)> m_when;
};

struct StopCase {
  const char* name;
  std::function<bool(const StopWhen&)> when;
  std::vector<Request> sent;  // every request the device saw
  const char* told;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class LoadStops : public DfuTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LoadStops, TheDeviceIsLeftIdleWithNothingSentAfterTheRequestUnderWay) {
  const std::vector<std::uint8_t> old = Pattern(30, 5);
  auto device = Attach(old);
  const std::string image = temp.File("image.bin");
  WriteFile(image, Pattern(100, 1));  // blocks of 64 and 36 bytes
  std::vector<std::string> told;
  wizard::CDfuDevice dfu([&](const std::string& text) { told.push_back(text); });
  StopWhen observer(GetParam().when);

  EXPECT_EQ(wizard::LoadFirmwareImage(dfu, image, observer), wizard::kLoadStopped);
  std::vector<Request> sent;
  // Only the kinds of request are compared, in their order; block numbers and data play no part.
  for (const auto& record : device->Requests()) sent.push_back(record.request);
  EXPECT_EQ(sent, GetParam().sent);
  EXPECT_EQ(device->State(), State::dfuIdle);
  EXPECT_EQ(told, std::vector<std::string>{GetParam().told});
}

// The 100-byte image goes out as 64 and 36 bytes, and a third download, the empty one that ends a
// DFU transfer, closes it. That gives three download and getStatus pairs, then the clrStatus of
// the Cleared step. Stopped during the check, the device has also seen one upload and a second
// clrStatus, which takes it back to idle. Stopped before the download, it has seen no request at
// all.
INSTANTIATE_TEST_SUITE_P(
    Where, LoadStops,
    ::testing::Values(StopCase{"beforeTheDownload",
                               [](const StopWhen& o) { return o.last == LoadStep::Found; },
                               {},
                               "Download stopped at the user's request before its first block"},
                      StopCase{"afterTheFirstBlock",
                               [](const StopWhen& o) { return o.blocks == 1; },
                               {Request::download, Request::getStatus, Request::clrStatus},
                               "Download stopped at the user's request after block 0 (64 bytes sent)"},
                      StopCase{"beforeTheCheck",
                               [](const StopWhen& o) { return o.last == LoadStep::Cleared; },
                               {Request::download, Request::getStatus, Request::download, Request::getStatus,
                                Request::download, Request::getStatus, Request::clrStatus},
                               "Check stopped at the user's request before its first block"},
                      StopCase{"afterTheFirstCheckedBlock",
                               [](const StopWhen& o) { return o.last == LoadStep::Cleared && o.blocks == 3; },
                               {Request::download, Request::getStatus, Request::download, Request::getStatus,
                                Request::download, Request::getStatus, Request::clrStatus, Request::upload,
                                Request::clrStatus},
                               "Check stopped at the user's request after 64 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hestora::tests
