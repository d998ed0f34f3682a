// The DFU class requests that both USB stacks (libusb, WinUSB) send for the
// driver's five requests, and the wait for a busy device, against a control
// pipe that records what it is sent.
#include "platform/devices/host/dfu_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"

namespace hestora::devices::host {
namespace {

namespace dfu = platform::dfu;
using Clock = std::chrono::steady_clock;

// One call of Transfer as the pipe saw it. The time is taken on entry, so the gap between two
// records shows how long the code under test waited between them.
struct Sent {
  std::uint8_t requestType, request;
  std::uint16_t value, length;
  std::vector<std::uint8_t> data;  // what an OUT transfer carried
  Clock::time_point at;
};

// Stands in for a device's control pipe: it logs each transfer, including those it fails, and
// answers from the fields a test has filled in beforehand.
class RecordingPipe : public DfuPipe {
 public:
  std::uint32_t Transfer(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                         std::uint16_t length, std::uint32_t& returned) override {
    Sent sent{requestType, request, value, length, {}, Clock::now()};
    // Bit 7 of the request type is the direction: clear in 0x21 (to the device), set in 0xA1 (from
    // it). Outgoing bytes are copied because the caller's buffer may change before the test looks.
    if ((requestType & 0x80) == 0 && data != nullptr) sent.data.assign(data, data + length);
    this->sent.push_back(sent);
    // The error comes after the record and leaves the returned count untouched, so clearing that
    // count is up to the code under test.
    if (error != platform::ERROR_SUCCESS) return error;
    std::vector<std::uint8_t> answer = upload;
    // Request 3 is DFU_GETSTATUS. Each call uses up one scripted status; with none left the device
    // is idle with no wait, so tests that don't care about status need no script.
    if (request == 3) {
      answer = statuses.empty() ? Status(dfu::State::dfuIdle, 0) : statuses.front();
      if (!statuses.empty()) statuses.pop_front();
    }
    // The answer is cut to what was asked for: 3 upload bytes against a length of 64 return 3. A
    // request of length 0 returns 0 and skips the copy, as its data pointer may be null.
    returned = static_cast<std::uint32_t>(std::min<std::size_t>(answer.size(), length));
    if (returned != 0) std::memcpy(data, answer.data(), returned);
    return platform::ERROR_SUCCESS;
  }
  std::uint32_t ResetPort() override {
    ++resets;
    return platform::ERROR_SUCCESS;
  }

  // Builds the six-byte DFU status answer: status 0, the poll timeout in milliseconds as three
  // bytes with the lowest first, the state, and string index 0. A timeout of 1001 becomes 0xE9,
  // 0x03, 0x00.
  static std::vector<std::uint8_t> Status(dfu::State state, std::uint32_t pollMs) {
    return {0,
            static_cast<std::uint8_t>(pollMs),
            static_cast<std::uint8_t>(pollMs >> 8),
            static_cast<std::uint8_t>(pollMs >> 16),
            static_cast<std::uint8_t>(state),
            0};
  }

  std::vector<Sent> sent;
  // Answers to status requests, used from the front.
  std::deque<std::vector<std::uint8_t>> statuses;
  std::vector<std::uint8_t> upload;
  // While this is not ERROR_SUCCESS, every transfer fails with it.
  std::uint32_t error = platform::ERROR_SUCCESS;
  int resets = 0;
};

// Fills the data with 1, 2, 3 and so on, so bytes that were really carried differ from the zeroed
// rest of the buffer.
dfu::DfuTransferBuffer Block(std::uint16_t number, std::uint16_t length) {
  dfu::DfuTransferBuffer buffer{};
  buffer.wBlockNum = number;
  buffer.wLength = length;
  for (std::uint16_t i = 0; i < length; ++i) buffer.data[i] = static_cast<std::uint8_t>(i + 1);
  return buffer;
}

// Lets tests pass typed records and null pointers without casts, and uses the default poll limits
// unless a test gives its own.
std::uint32_t Serve(RecordingPipe& pipe, std::uint32_t code, const void* in, void* out, std::uint32_t& returned,
                    DfuPollLimits limits = {}) {
  return ServeDfuRequest(pipe, limits, code, static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out),
                         returned);
}

TEST(DfuRequests, EachRequestIsItsClassRequestOnTheInterface) {
  RecordingPipe pipe;
  pipe.upload = {9, 8, 7};
  std::uint32_t returned = 0;
  auto download = Block(5, 3);
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_DOWNLOAD, &download, nullptr, returned), platform::ERROR_SUCCESS);
  auto upload = Block(6, 64);
  // Input and output share one buffer, as in the client's upload: the block header is read from it
  // and the answer lands in its data.
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_UPLOAD, &upload, upload.data, returned), platform::ERROR_SUCCESS);
  EXPECT_EQ(returned, 3u);
  EXPECT_EQ(upload.data[0], 9);
  dfu::DfuStatusRecord status{};
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_GETSTATUS, nullptr, &status, returned), platform::ERROR_SUCCESS);
  EXPECT_EQ(returned, sizeof status);
  EXPECT_EQ(status.bState, static_cast<std::uint8_t>(dfu::State::dfuIdle));
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_CLRSTATUS, nullptr, nullptr, returned), platform::ERROR_SUCCESS);
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_RESET, nullptr, nullptr, returned), platform::ERROR_SUCCESS);

  struct Expected {
    std::uint8_t requestType, request;
    std::uint16_t value, length;
  };
  // The value is the block number for download and upload and 0 otherwise. Five requests give only
  // four rows, because the reset goes through ResetPort and is counted separately below.
  const Expected expected[] = {{0x21, 1, 5, 3}, {0xA1, 2, 6, 64}, {0xA1, 3, 0, 6}, {0x21, 4, 0, 0}};
  ASSERT_EQ(pipe.sent.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pipe.sent[i].requestType, expected[i].requestType);
    EXPECT_EQ(pipe.sent[i].request, expected[i].request);
    EXPECT_EQ(pipe.sent[i].value, expected[i].value);
    EXPECT_EQ(pipe.sent[i].length, expected[i].length);
  }
  EXPECT_EQ(pipe.sent[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(pipe.resets, 1);
}

TEST(DfuRequests, OtherCodesSendNothing) {
  RecordingPipe pipe;
  // A nonzero start shows that the count is cleared even when nothing is sent.
  std::uint32_t returned = 7;
  EXPECT_EQ(Serve(pipe, dfu::ControlCode(0x802), nullptr, nullptr, returned), platform::ERROR_INVALID_FUNCTION);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(pipe.sent.empty());
}

TEST(DfuRequests, AFailedTransferReturnsItsErrorAndNoBytes) {
  RecordingPipe pipe;
  pipe.error = platform::ERROR_DEVICE_NOT_CONNECTED;
  auto upload = Block(0, 64);
  std::uint32_t returned = 0;
  EXPECT_EQ(Serve(pipe, dfu::IOCTL_DFU_UPLOAD, &upload, upload.data, returned), platform::ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(returned, 0u);
}

TEST(DfuRequests, TheStatusWaitsOutABusyDeviceAndGivesTheFirstAnswerNotBusy) {
  RecordingPipe pipe;
  pipe.statuses = {RecordingPipe::Status(dfu::State::dfuDnbusy, 30), RecordingPipe::Status(dfu::State::dfuDnbusy, 20),
                   RecordingPipe::Status(dfu::State::dfuDnloadIdle, 0)};
  dfu::DfuStatusRecord status{};
  std::uint32_t returned = 0;
  ASSERT_EQ(Serve(pipe, dfu::IOCTL_DFU_GETSTATUS, nullptr, &status, returned), platform::ERROR_SUCCESS);
  EXPECT_EQ(status.bState, static_cast<std::uint8_t>(dfu::State::dfuDnloadIdle));
  ASSERT_EQ(pipe.sent.size(), 3u);
  // Never asked again before the poll timeout the device gave.
  EXPECT_GE(pipe.sent[1].at - pipe.sent[0].at, std::chrono::milliseconds(30));
  // Only lower bounds are checked, so a slow machine cannot fail the test.
  EXPECT_GE(pipe.sent[2].at - pipe.sent[1].at, std::chrono::milliseconds(20));
}

TEST(DfuRequests, ABusyDeviceBeyondTheLimitsTimesOut) {
  // The 150 ms bound the waiting of the whole request. In the second case one wait of 100 ms fits,
  // but another would make 200, so no third transfer follows. In the first case 1001 is one past
  // the 1000 ms allowed for a single wait, so the first answer already ends it.
  const DfuPollLimits limits{std::chrono::milliseconds(1000), std::chrono::milliseconds(150)};
  struct Case {
    const char* name;
    std::vector<std::uint32_t> polls;  // busy answers' poll timeouts
    std::size_t transfers;
  };
  const Case cases[] = {
      {"one answer asks for more than one wait may be", {1001}, 1},
      {"busy for longer than one request may wait", {100, 100}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPipe pipe;
    for (std::uint32_t poll : c.polls) pipe.statuses.push_back(RecordingPipe::Status(dfu::State::dfuDnbusy, poll));
    dfu::DfuStatusRecord status{};
    // Starts at 9 so that a count left alone on timeout would show.
    std::uint32_t returned = 9;
    EXPECT_EQ(Serve(pipe, dfu::IOCTL_DFU_GETSTATUS, nullptr, &status, returned, limits), platform::ERROR_SEM_TIMEOUT);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(pipe.sent.size(), c.transfers);
  }
}

TEST(DfuRequests, AShortStatusAnswerIsAFailure) {
  RecordingPipe pipe;
  // Three bytes instead of six: the transfer itself succeeds, so the length has to be checked
  // separately.
  pipe.statuses = {{0, 0, 0}};
  dfu::DfuStatusRecord status{};
  std::uint32_t returned = 0;
  EXPECT_EQ(Serve(pipe, dfu::IOCTL_DFU_GETSTATUS, nullptr, &status, returned), platform::ERROR_GEN_FAILURE);
  EXPECT_EQ(returned, 0u);
}

TEST(DfuRequests, OnlyServedDevicesInDfuMode) {
  // Vendor and product must both match: the next two lines each change one of them and are
  // refused.
  EXPECT_TRUE(ServedByDfuDriver(ids::VID_KORVANE, ids::PID_TALVIO2_DFU));
  EXPECT_FALSE(ServedByDfuDriver(ids::VID_KORVANE, ids::PID_TALVIO2_A));
  EXPECT_FALSE(ServedByDfuDriver(0x0483, ids::PID_TALVIO2_DFU));
  // The arguments are interface class, subclass and protocol; 0xFE, 1, 2 is DFU mode in the USB
  // standard.
  EXPECT_TRUE(IsDfuModeInterface(0xFE, 1, 2));
  EXPECT_FALSE(IsDfuModeInterface(0xFE, 1, 1));  // the runtime interface of a normal device
  EXPECT_FALSE(IsDfuModeInterface(0x03, 1, 2));
}

}  // namespace
}  // namespace hestora::devices::host
