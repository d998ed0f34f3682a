// The simulated classic microphones and foot switches: each model's
// collection, its buttons as the HID calls read them, and the output value
// that the host writes as the device models do, recorded for the report.
#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/sim_classic_device.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using namespace std::chrono_literals;

class SimClassic : public SimHidTest {};

TEST_F(SimClassic, EachModelsButtonsAndOutputValueGoThroughTheHidCalls) {
  for (const sim::ClassicModel& model : sim::ClassicModels()) {
    SCOPED_TRACE(model.type);
    // The model's type doubles as the device name and so as part of the path opened below. Devices
    // of earlier rounds stay on the bus, which is why each round needs a name of its own.
    auto device = std::make_shared<sim::SimClassicDevice>(model.type, model, 0x0100, u"");
    m_bus->Attach(device);
    HANDLE handle = Open(std::string("sim:") + model.type + ":hid:0");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    HIDD_ATTRIBUTES attributes{};
    ASSERT_TRUE(HidD_GetAttributes(handle, &attributes));
    EXPECT_EQ(attributes.VendorID, model.vendorId);
    EXPECT_EQ(attributes.ProductID, model.productId);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(handle, &preparsed));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, model.usagePage);
    EXPECT_EQ(caps.Usage, 1);
    // One bit per button, rounded up to whole bytes, plus the id byte: 9 buttons would give 1 + 16
    // / 8 = 3.
    EXPECT_EQ(caps.InputReportByteLength, 1 + (model.buttons + 7) / 8);
    EXPECT_EQ(caps.OutputReportByteLength, model.valueOutput ? 2 : 0);

    // The first and the last button down.
    device->PlanButtons(m_now + 10ms, std::vector<unsigned>{1, model.buttons});
    // The press is planned on the virtual clock and comes only once that clock moves. The handle
    // is synchronous, so the report has to be queued before ReadFile or the read would block.
    Advance(10ms);
    m_bus->WaitUntilIdle();
    std::vector<char> report(caps.InputReportByteLength);
    std::uint32_t read = 0;
    ASSERT_TRUE(ReadFile(handle, report.data(), caps.InputReportByteLength, &read, nullptr));
    std::array<USAGE, 20> usages{};
    // Goes in as the room in the array and comes back as the number of buttons found down, so only
    // that many entries are compared.
    std::uint32_t count = usages.size();
    ASSERT_EQ(HidP_GetUsages(HidP_Input, 0x09, 0, usages.data(), &count, preparsed, report.data(), read),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<USAGE>(usages.begin(), usages.begin() + count),
              (std::vector<USAGE>{1, static_cast<USAGE>(model.buttons)}));
    // Buttons count from 1, so the model's last button is valid and the next number is refused
    // with an exception.
    EXPECT_THROW(device->PlanButtons(m_now, std::vector<unsigned>{model.buttons + 1}), std::invalid_argument);

    if (model.valueOutput) {
      std::vector<char> output(caps.OutputReportByteLength, 0);
      // Byte 0 stays the zero report id and the value lands in byte 1. The device records the
      // value alone, without the id byte.
      ASSERT_EQ(HidP_SetUsageValue(HidP_Output, 0xFFA0, 0, 2, 0x7C, preparsed, output.data(), 2), HIDP_STATUS_SUCCESS);
      std::uint32_t written = 0;
      ASSERT_TRUE(WriteFile(handle, output.data(), 2, &written, nullptr));
      EXPECT_EQ(device->OutputValues(), std::vector<std::uint8_t>{0x7C});
      EXPECT_EQ(device->Report()["outputValues"], nlohmann::json::array({0x7C}));
    }
    EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
  }
}

}  // namespace
}  // namespace hestora::devices::testing
