#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "mvkusblb/UsbTalvioHidDevice.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Messages = std::vector<std::uint32_t>;

// Buttons 1 to 16 in, one 8-bit value (usage 3) out; 3-byte input and 2-byte
// output reports with the id byte, as the older devices have.
const Bytes kClassicDescriptor = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x10, 0x15,
                                  0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x10, 0x81, 0x02, 0x06, 0xA0, 0xFF, 0x09,
                                  0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};

// The input report with these button usages down.
Bytes Down(std::initializer_list<int> usages) {
  std::uint32_t bits = 0;
  for (int usage : usages) bits |= 1u << (usage - 1);
  return {0x00, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
}

// A device model whose reports are handed to it on the test's thread, exactly
// as the input report thread hands them over, so that what it sends (and
// does not send) is known when Feed returns.
template <class Device>
class Probe : public Device {
 public:
  void Connect() {
    this->m_pCsSharedDataAccess = &CallbackRecorder::Instance().shared;
    this->m_dwCallback = &CallbackRecorder::Callback;
  }
  void Feed(const Bytes& report) {
    std::vector<char>& buffer = this->m_Input.pcReportBuffer;
    ASSERT_EQ(report.size(), buffer.size());
    std::copy(report.begin(), report.end(), buffer.begin());
    this->m_dwBytesRead = static_cast<std::uint32_t>(report.size());
    this->HandleDeviceReport();
  }
  std::uint32_t Message(std::uint32_t usage) const { return this->m_buttonMessage[usage]; }
  void SetMessage(std::uint32_t usage, std::uint32_t message) { this->m_buttonMessage[usage] = message; }
};

class KorvaneDevicesTest : public MvkUsbLbTest {
 protected:
  // Opens `device` on a new simulated collection.
  std::shared_ptr<devices::sim::SimScriptedHidDevice> Plug(UsbHidDevice& device, const std::string& name = "dev") {
    auto hid = AttachHid(name, kClassicDescriptor);
    EXPECT_EQ(device.OpenHidDevice(("sim:" + name + ":hid:0").c_str(), 0, false), 1);
    return hid;
  }
  // The button messages sent since the last call.
  static Messages Sent() {
    Messages messages;
    for (const Event& event : CallbackRecorder::Instance().Events())
      if (event.type == HID_EVENT_BUTTON) messages.push_back(static_cast<std::uint32_t>(event.data));
    CallbackRecorder::Instance().Clear();
    return messages;
  }
  static Bytes OutputValues(const devices::sim::SimHidDevice& hid) {
    Bytes values;
    for (const Bytes& report : hid.OutputReports()) values.push_back(report.at(1));
    return values;
  }
  static std::uint32_t StoredMessage(const char* deviceType, const char* usage) {
    platform::HKEY key = nullptr;
    const std::string path =
        std::string("Control Panel\\Korvane Speech\\") + deviceType + "\\default\\ButtonAssignment";
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_READ, &key) != 0) return 0;
    const std::uint32_t message = platform::RegGetDword(key, usage).value_or(0);
    platform::RegCloseKey(key);
    return message;
  }
};

TEST_F(KorvaneDevicesTest, TalvioLedAndCommandModesBuildOnTheStoredValue) {
  UsbTalvioHidDevice device;
  EXPECT_EQ(device.SetCommandMode(0, 200), ERR_DEVICE_NOT_OPEN);
  auto hid = Plug(device);
  const struct {
    bool led;
    std::uint32_t mode;
    std::int32_t result;
  } steps[] = {{true, 106, 0},
               {false, 201, 0},
               {true, 110, 0},
               {false, 200, 0},
               {true, 105, 0},
               {true, 101, 0},
               {true, 102, 0},
               {true, 103, 0},
               {true, 104, 0},
               {true, 107, 0},
               {true, 108, 0},
               {true, 111, 0},
               {true, 112, 0},
               {true, 113, 0},
               {false, 202, 0},
               {false, 203, 0},
               {false, 199, ERR_NOT_SUPPORTED}};
  for (const auto& step : steps)
    EXPECT_EQ(step.led ? device.SetLedMode(step.mode) : device.SetCommandMode(0, step.mode), step.result) << step.mode;
  EXPECT_EQ(OutputValues(*hid),
            (Bytes{0x73, 0xF3, 0x4F, 0x8F, 0x7F, 0x7F, 0x7C, 0x7D, 0x7E, 0x77, 0x7B, 0x5F, 0x6F, 0x7F}));

  hid->FailWrites(31);
  EXPECT_EQ(device.SetLedMode(102), ERR_WRITE_REPORT);
  EXPECT_EQ(device.SetCommandMode(0, 201), ERR_WRITE_REPORT);
  EXPECT_NE(LoggedSinceStart().find("WriteToDevice() failed"), std::string::npos);
}

TEST_F(KorvaneDevicesTest, TalvioSendsButtonsTwoToEightOnly) {
  Probe<UsbTalvioHidDevice> device;
  Plug(device);
  device.Connect();
  const struct {
    Bytes report;
    Messages sent;
  } cases[] = {{Down({1}), {}},          {Down({}), {}},   {Down({2}), {14}},        {Down({2, 3}), {8}},
               {Down({5}), {15, 9, 20}}, {Down({}), {21}}, {Down({8, 9, 16}), {12}}, {Down({}), {13}}};
  for (const auto& c : cases) {
    device.Feed(c.report);
    EXPECT_EQ(Sent(), c.sent) << int(c.report[1]) << "," << int(c.report[2]);
  }
}

TEST_F(KorvaneDevicesTest, TalvioButtonAssignmentIsKeptPerDeviceType) {
  {
    UsbTalvioHidDevice device;
    EXPECT_EQ(device.AssignButtonToMessage(1, 40, 0), 0);  // button 1 is usage 2
  }
  EXPECT_EQ(StoredMessage("M1400", "2"), 40u);
  EXPECT_EQ(StoredMessage("M1400", "8"), 12u);
  EXPECT_EQ(StoredMessage("M1400", "1"), 0u);  // not a button of this model
  EXPECT_EQ(StoredMessage("M1500", "2"), 0u);

  Probe<UsbTalvioHidDevice> device;
  EXPECT_EQ(device.LoadConfiguration(), 1);
  EXPECT_EQ(device.Message(2), 40u);
  Probe<UsbTalvioM1500HidDevice> m1500;
  EXPECT_STREQ(m1500.GetDeviceType(), "M1500");
  EXPECT_EQ(m1500.LoadConfiguration(), 0);
  EXPECT_EQ(m1500.Message(2), 14u);
}

TEST_F(KorvaneDevicesTest, TalvioStartedWithACallbackSendsItsLoadedAssignment) {
  {
    UsbTalvioHidDevice device;
    device.AssignButtonToMessage(3, 60, 0);  // usage 4
  }
  UsbTalvioHidDevice device;
  auto hid = Plug(device);
  ASSERT_EQ(device.StartUp(&CallbackRecorder::Callback, &CallbackRecorder::Instance().shared), 1);
  ASSERT_EQ(device.Activate(nullptr), 1);
  hid->SendInput(Down({4}));
  hid->SendInput(Down({}));
  const std::vector<Event> events = CallbackRecorder::Instance().WaitFor(2);
  const std::uint32_t vidPid = device.GetVendorProductId();
  EXPECT_EQ(events, (std::vector<Event>{{0, vidPid, HID_EVENT_BUTTON, 60}, {0, vidPid, HID_EVENT_BUTTON, 61}}));
  device.CloseHidDevice();
  EXPECT_EQ(OutputValues(*hid).back(), 0x7F);  // all LEDs off at close
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
