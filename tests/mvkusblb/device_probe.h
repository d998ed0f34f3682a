// A device model whose reports are handed to it on the test's thread, exactly
// as the input report thread hands them over, so that what it sends (and
// does not send) is known when Feed returns.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {

template <class Device>
class Probe : public Device {
 public:
  void Connect(HidDeviceCallback callback = &CallbackRecorder::Callback) {
    this->ConnectCallback(callback, &CallbackRecorder::Instance().shared);
  }
  // `bytesRead` below the report's length stands for a short read.
  void Feed(const std::vector<std::uint8_t>& report, std::size_t bytesRead = SIZE_MAX) {
    std::vector<char>& buffer = this->InputSide().pcReportBuffer;
    ASSERT_EQ(report.size(), buffer.size());
    std::copy(report.begin(), report.end(), buffer.begin());
    this->Report().bytesRead = static_cast<std::uint32_t>(std::min(bytesRead, report.size()));
    this->HandleDeviceReport();
  }
  std::uint32_t Message(std::uint32_t usage) const { return this->ButtonMessages()[usage]; }
  void SetMessage(std::uint32_t usage, std::uint32_t message) { this->ButtonMessages()[usage] = message; }
};

}  // namespace hestora::mvkusblb::testing
