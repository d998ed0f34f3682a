/*
 * Tests UsbHidDeviceList on a simulated bus: which model CreateNewDevice makes for a collection,
 * and how the list numbers, selects, commands and removes the devices given to Add. ScriptedDevice
 * returns a fixed answer and records what reaches it, so a test can see which devices the list
 * addressed. Command interfaces and bar-code scanners yield no device of their own. The list
 * remembers them when CreateNewDevice meets them: AddChildInterfaceToDevices later hands out the
 * command interfaces by serial number, while a waiting scanner goes to the next recorder that is
 * added.
 */
#include "mvkusblb/list/UsbHidDeviceList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mvkusblb/hid_bus_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using namespace hestora::ids;

// A model of the least kind whose mode answers, category and child
// interfaces the test sets and sees.
class ScriptedDevice : public UsbHidDevice {
 public:
  // In `answer(answer)` the outer name is the member and the inner one the parameter. The defaults
  // make a Talvio II that accepts every mode.
  explicit ScriptedDevice(std::uint32_t category = HID_CATEGORY_TALVIO2, std::int32_t answer = HID_SUCCESS)
      : answer(answer) {
    SetCategory(category);
  }
  void SaveConfigurationValues(platform::HKEY) override {}
  void LoadConfigurationValues(platform::HKEY) override {}
  std::int32_t SetCommandMode(std::uint32_t, std::uint32_t mode) override {
    // Recorded before the answer is given, so a device that fails still shows that it was asked.
    modes.push_back(mode);
    return answer;
  }
  // Leaving the close out keeps `modes` to what a test set itself, which lets the tests compare
  // the whole vector.
  std::int32_t SetLedMode(std::uint32_t mode) override {
    if (mode != 255) modes.push_back(mode);  // 255 is the close
    return answer;
  }
  std::int32_t AddChildInterface(const char* devicePath, const platform::HIDP_CAPS&) override {
    // Stored as a string of its own, since the pointer belongs to the caller and may not outlive
    // the call.
    childPaths.emplace_back(devicePath);
    return 1;
  }
  std::int32_t AddDeviceInfo(std::uint32_t code) override {
    deviceInfo.push_back(code);
    return 1;
  }

  std::int32_t answer;
  std::vector<std::uint32_t> modes;
  std::vector<std::string> childPaths;
  std::vector<std::uint32_t> deviceInfo;
};

class UsbHidDeviceListTest : public HidBusTest {
 protected:
  // Opens `device` on the named bus device and hands it to the list, as the
  // manager's enumeration does.
  ScriptedDevice* AddOpened(UsbHidDevicePtr device, const std::string& name, std::int32_t expected = HID_SUCCESS) {
    // Taken before Add, which may take the device over or drop it. From then on the pointer is
    // only compared here, not followed. The cast requires that callers pass nothing but a
    // ScriptedDevice.
    auto* raw = static_cast<ScriptedDevice*>(device.get());
    EXPECT_EQ(device->OpenHidDevice(PathOf(name).c_str(), 0, false), 1) << name;
    EXPECT_EQ(m_list.Add(device), expected) << name;
    // Null when the list did not keep it.
    const std::uint32_t count = m_list.NumDevices();
    // Add also reports success for a device it drops as already listed, so its result does not
    // tell whether the device was kept. A kept device is the last in the list, which this
    // comparison checks.
    return count > 0 && m_list.DeviceAt(count - 1) == raw ? raw : nullptr;
  }
  ScriptedDevice* AddScripted(const std::string& name, std::uint32_t category = HID_CATEGORY_TALVIO2,
                              std::int32_t answer = HID_SUCCESS) {
    // Plugs in a new bus device each time. A test that wants to open a collection a second time
    // calls AddOpened with the existing name instead.
    PlugMicrophone(name);
    return AddOpened(MakeDevice<ScriptedDevice>(category, answer), name);
  }

  UsbHidDeviceList m_list;
};

struct RecognitionCase {
  const char* label;
  std::uint16_t vendorId;
  std::uint16_t productId;
  // The descriptor counts as much as the two ids: PID_TRX3700_52 makes a recorder with
  // kTrxMainDescriptor, but no object and just a log text with kBarcodeDescriptor.
  const Bytes* descriptor;
  const char* deviceType;  // null: no object; empty: one whose key comes from the device
  const char* logText;     // null: none of the table's texts
};

// Known ids come with their proper collection and, for several models, again with another one that
// must create nothing. The last two rows are near misses: an unknown product of the right vendor,
// and a known product id under another vendor.
const RecognitionCase kRecognitionCases[] = {
    {"M1400", VID_KORVANE, PID_TALVIO_M1400, &kConsumerDescriptor, "M1400", "creating Talvio Hid device object"},
    {"M1400 vendor page", VID_KORVANE, PID_TALVIO_M1400, &kTalvio2CommandDescriptor, nullptr, nullptr},
    {"M1500", VID_KORVANE, PID_TALVIO_M1500, &kConsumerDescriptor, "M1500", "creating Talvio Hid device object"},
    {"foot switch", VID_KORVANE, PID_FOOTSWITCH, &kConsumerDescriptor, "M1200",
     "creating Footswitch Hid device object"},
    {"Ferrobox", VID_KORVANE, PID_FERROBOX, &kConsumerDescriptor, "M1200", "creating Ferrobox Hid device object"},
    {"classic int", VID_KORVANE, PID_CLASSIC_INT, &kConsumerDescriptor, "M1300",
     "creating Talvio Classic (Int) Hid device object"},
    {"classic us", VID_KORVANE, PID_CLASSIC_US, &kConsumerDescriptor, "M1300_52",
     "creating Talvio Classic (Us) Hid device object"},
    {"classic bar-code int", VID_KORVANE, PID_CLASSIC_BARCODE_INT, &kConsumerDescriptor, "M1600",
     "creating Talvio Classic Barcode (Int) Hid device object"},
    {"classic bar-code us", VID_KORVANE, PID_CLASSIC_BARCODE_US, &kConsumerDescriptor, "M1600_52",
     "creating Talvio Classic Barcode (Us) Hid device object"},
    {"VEC foot switch", VID_VEC, PID_VEC_FSW, &kConsumerDescriptor, "VEC_USB", "creating VEC FSW device object"},
    {"DVI foot switch", VID_VEC, PID_DVI_FSW, &kConsumerDescriptor, "VEC_USB", "creating DVI FSW device object"},
    {"Talvio II", VID_KORVANE, PID_TALVIO2_A, &kTalvio2CommandDescriptor, "", "creating Talvio II Hid device object"},
    {"Talvio II B", VID_KORVANE, PID_TALVIO2_B, &kTalvio2CommandDescriptor, "", "creating Talvio II Hid device object"},
    {"Talvio II bar-code", VID_KORVANE, PID_TALVIO2_BARCODE_A, &kTalvio2CommandDescriptor, "",
     "creating Talvio II Barcode"},
    {"TRX main collection", VID_KORVANE, PID_TRX3100, &kTrxMainDescriptor, "TRX3100", "creating TRX Hid device object"},
    {"TRX4200 US", VID_KORVANE, PID_TRX4200_52, &kTrxMainDescriptor, "TRX4200_52", "creating TRX Hid device object"},
    {"TRX4300 int", VID_KORVANE, PID_TRX4300_00, &kTrxMainDescriptor, "TRX4300_00", "creating TRX Hid device object"},
    {"TRX3600 US", VID_KORVANE, PID_TRX3600_52, &kTrxMainDescriptor, "TRX3600_52", "creating TRX Hid device object"},
    {"TRX3700 int", VID_KORVANE, PID_TRX3700_00, &kTrxMainDescriptor, "TRX3700_00", "creating TRX Hid device object"},
    {"TRX3700 US", VID_KORVANE, PID_TRX3700_52, &kTrxMainDescriptor, "TRX3700_52", "creating TRX Hid device object"},
    {"TRX3700 bar-code", VID_KORVANE, PID_TRX3700_52, &kBarcodeDescriptor, nullptr, "Barcode connected to TRX device"},
    {"Talvio II other collection", VID_KORVANE, PID_TALVIO2_A, &kTalvio2OtherDescriptor, nullptr, nullptr},
    {"Talvio II bar-code other collection", VID_KORVANE, PID_TALVIO2_BARCODE_B, &kTalvio2OtherDescriptor, nullptr,
     nullptr},
    {"TRX command interface", VID_KORVANE, PID_TRX3100, &kTrxCommandDescriptor, nullptr,
     "adding cmd interface to TRX Hid device object"},
    {"TRX other collection", VID_KORVANE, PID_TRX3100, &kConsumerDescriptor, nullptr, nullptr},
    {"unknown product", VID_KORVANE, 0x7777, &kConsumerDescriptor, nullptr, nullptr},
    {"VEC id of another vendor", 0x1234, PID_VEC_FSW, &kConsumerDescriptor, nullptr, nullptr},
};

TEST_F(UsbHidDeviceListTest, RecognitionTableCreatesEachModelOnlyUnderItsCondition) {
  const std::vector<const char*> allTexts = {"creating", "adding cmd interface"};
  int n = 0;
  for (const RecognitionCase& c : kRecognitionCases) {
    SCOPED_TRACE(c.label);
    const std::string name = "dev" + std::to_string(n++);
    Plug(name, c.vendorId, c.productId, *c.descriptor);
    // The log grows over all cases, so only the part written from here on is searched. Otherwise
    // the M1500 row would pass on the text that the M1400 row left behind, which is the same.
    const std::size_t logStart = LoggedSinceStart().size();
    // The device is not added and goes away at the end of the pass, so the list has no devices in
    // any of the cases.
    UsbHidDevicePtr device = m_list.CreateNewDevice(PathOf(name).c_str());
    const std::string logged = LoggedSinceStart().substr(logStart);
    if (c.deviceType == nullptr) {
      EXPECT_EQ(device, nullptr);
    } else {
      // Has to be an ASSERT, as the next check follows the pointer.
      ASSERT_NE(device, nullptr);
      if (*c.deviceType != 0) {
        EXPECT_STREQ(device->GetDeviceType(), c.deviceType);
      }
    }
    if (c.logText != nullptr) {
      EXPECT_NE(logged.find(c.logText), std::string::npos) << logged;
    } else {
      // Searching for fragments covers every "creating ..." text at once, so a wrong model would
      // be noticed whatever its name.
      for (const char* text : allTexts) EXPECT_EQ(logged.find(text), std::string::npos) << logged;
    }
  }
}

TEST_F(UsbHidDeviceListTest, ACollectionThatCannotBeOpenedCreatesNothingAndLogsTheError) {
  // The path has the usual form, but no device of that name was plugged in.
  EXPECT_EQ(m_list.CreateNewDevice("sim:absent:hid:0"), nullptr);
  EXPECT_NE(LoggedSinceStart().find("returned by CreateFile GetLastError()"), std::string::npos);
}

TEST_F(UsbHidDeviceListTest, DevicesAreNumberedInJoiningOrderAndAListedPathUsesNoNumber) {
  ScriptedDevice* first = AddScripted("a");
  ASSERT_NE(first, nullptr);
  EXPECT_GE(first->GetDeviceNumber(), UsbHidDeviceList::kFirstDeviceNumber);

  // The same collection once more: closed and dropped, nothing listed twice.
  EXPECT_EQ(AddOpened(MakeDevice<ScriptedDevice>(), "a"), nullptr);
  EXPECT_EQ(m_list.NumDevices(), 1u);
  const std::string logged = LoggedSinceStart();
  // The dropped duplicate leaves its path and a dashed line in the log.
  EXPECT_NE(logged.find("--------------------------------"), std::string::npos);
  EXPECT_NE(logged.find(PathOf("a")), std::string::npos);

  ScriptedDevice* second = AddScripted("b");
  ASSERT_NE(second, nullptr);
  // Exactly one higher, although a device was dropped in between: a number is given only to a
  // device that is kept.
  EXPECT_EQ(second->GetDeviceNumber(), first->GetDeviceNumber() + 1);
  EXPECT_EQ(m_list.DeviceAt(1), second);
}

TEST_F(UsbHidDeviceListTest, TheThirtiethDeviceIsRefusedAndLeftToTheCaller) {
  // Fills the list to its limit of 29, which the index checks at the end of the test confirm. Each
  // device needs its own name, because a path already listed would be dropped and the list would
  // stay short.
  for (std::uint32_t i = 0; i < UsbHidDeviceList::kMaxDevices; ++i)
    ASSERT_NE(AddScripted("d" + std::to_string(i)), nullptr);
  PlugMicrophone("last");
  auto refused = MakeDevice<ScriptedDevice>();
  ASSERT_EQ(refused->OpenHidDevice(PathOf("last").c_str(), 0, false), 1);
  EXPECT_EQ(m_list.Add(refused), ERR_DEVICE_LIST_FULL);
  // The pointer is still set, so ownership passes to the list only when it accepts a device. The
  // refused one stays with the test and is released here.
  EXPECT_NE(refused, nullptr);
  EXPECT_NE(LoggedSinceStart().find("hid devices limit reached!"), std::string::npos);
  EXPECT_EQ(m_list.NumDevices(), UsbHidDeviceList::kMaxDevices);

  HidDeviceInfo info = {};
  // With 29 devices the last valid index is 28, and 29 is the first one past the end.
  EXPECT_EQ(m_list.GetDeviceInfo(28, &info), HID_SUCCESS);
  EXPECT_EQ(m_list.GetDeviceInfo(29, &info), ERR_INVALID_PARAMETER);
}

TEST_F(UsbHidDeviceListTest, GetDeviceInfoOfAnEmptyListIsNoDeviceOpen) {
  HidDeviceInfo info = {};
  // An empty list has its own error. An index past the end gives ERR_INVALID_PARAMETER only when
  // something is listed.
  EXPECT_EQ(m_list.GetDeviceInfo(0, &info), ERR_NO_DEVICE_OPEN);
}

TEST_F(UsbHidDeviceListTest, MatchingTriesCategoryModelAndNumber) {
  ScriptedDevice* talvio2 = AddScripted("a", HID_CATEGORY_TALVIO2);
  AddScripted("b", HID_CATEGORY_FOOTSWITCH);
  AddScripted("c", HID_CATEGORY_CLASSIC);
  // One argument selects by category, model or device number, and 0 selects everything.
  EXPECT_EQ(m_list.CountMatching(0), 3u);
  EXPECT_EQ(m_list.CountMatching(HID_CATEGORY_TALVIO2), 1u);
  EXPECT_EQ(m_list.CountMatching(HID_CATEGORY_FOOTSWITCH), 1u);
  EXPECT_EQ(m_list.CountMatching(HID_CATEGORY_TRX), 0u);
  // All three are plugged in as the same microphone, so the model matches them all whatever
  // category they were given.
  EXPECT_EQ(m_list.CountMatching(kM1400), 3u);
  EXPECT_EQ(m_list.CountMatching(talvio2->GetDeviceNumber()), 1u);
  // Three devices use three consecutive numbers, so 100 above the first is certain to be unused.
  EXPECT_EQ(m_list.CountMatching(talvio2->GetDeviceNumber() + 100), 0u);
}

struct CombinationCase {
  const char* label;
  std::vector<std::int32_t> talvio2Answers;  // one Talvio II per answer, besides a foot switch
  std::int32_t expected;
};

TEST_F(UsbHidDeviceListTest, ModeAnswersOfTheMatchingDevicesCombineIntoOne) {
  // ERR_NOT_SUPPORTED counts as success: alone it gives HID_SUCCESS, and beside one
  // ERR_WRITE_REPORT it makes one failure out of two, hence ERR_FAILED_SOME. A device's own code
  // comes back only when it is the single match, since with two matches the codes could differ.
  const CombinationCase cases[] = {
      {"one of two fails", {ERR_WRITE_REPORT, HID_SUCCESS}, ERR_FAILED_SOME},
      {"both fail", {ERR_WRITE_REPORT, ERR_WRITE_REPORT}, ERR_FAILED_ALL},
      {"the only one fails: its own code", {ERR_WRITE_REPORT}, ERR_WRITE_REPORT},
      {"not supported is no failure", {ERR_NOT_SUPPORTED}, HID_SUCCESS},
      {"not supported beside a failure", {ERR_NOT_SUPPORTED, ERR_WRITE_REPORT}, ERR_FAILED_SOME},
      {"nothing matches", {}, HID_SUCCESS},
  };
  int n = 0;
  for (const CombinationCase& c : cases) {
    SCOPED_TRACE(c.label);
    UsbHidDeviceList& list = m_list;
    // Empties the list of the previous case's devices. They remain plugged in on the bus, which is
    // why `n` runs on instead of starting again with each case.
    list.Close(0);
    // Scripted to fail, so it would spoil the result if it were asked. In the case with no Talvio
    // II, success therefore shows that it was passed over.
    ScriptedDevice* footSwitch = AddScripted("f" + std::to_string(n++), HID_CATEGORY_FOOTSWITCH, ERR_WRITE_REPORT);
    std::vector<ScriptedDevice*> talvio2;
    for (std::int32_t answer : c.talvio2Answers)
      talvio2.push_back(AddScripted("t" + std::to_string(n++), HID_CATEGORY_TALVIO2, answer));
    EXPECT_EQ(list.SetCommandMode(HID_CATEGORY_TALVIO2, 0, 220), c.expected);
    EXPECT_EQ(list.SetLedMode(HID_CATEGORY_TALVIO2, 105), c.expected);
    // Each matching device must have seen both modes, in this order. A failure of the first one
    // does not keep the list from asking the next.
    for (ScriptedDevice* device : talvio2) EXPECT_EQ(device->modes, (std::vector<std::uint32_t>{220, 105}));
    EXPECT_TRUE(footSwitch->modes.empty());
  }
}

TEST_F(UsbHidDeviceListTest, ActivationFailuresAreHeldAgainstTheWholeList) {
  // Devices whose input report thread was never started cannot be activated.
  AddScripted("a", HID_CATEGORY_TALVIO2);
  AddScripted("b", HID_CATEGORY_FOOTSWITCH);
  // The only matching device fails, yet the answer is "some": one failure is measured against the
  // two devices listed, not against the one selected. The mode calls differ here and would return
  // that device's own code.
  EXPECT_EQ(m_list.Activate(HID_CATEGORY_TALVIO2, nullptr), ERR_FAILED_SOME);
  EXPECT_EQ(m_list.Activate(0, nullptr), ERR_FAILED_ALL);
  // No recorder is listed, and a selection that matches nothing is a success.
  EXPECT_EQ(m_list.Deactivate(HID_CATEGORY_TRX), HID_SUCCESS);
  EXPECT_NE(LoggedSinceStart().find("m_pHidDevice->Activate()"), std::string::npos);
}

TEST_F(UsbHidDeviceListTest, RemovingOneDeviceMovesTheFollowingOnesDown) {
  AddScripted("a");
  ScriptedDevice* second = AddScripted("b");
  ScriptedDevice* third = AddScripted("c");
  // A handle that belongs to no listed device is answered with success and changes nothing.
  EXPECT_EQ(m_list.RemoveDevice(reinterpret_cast<platform::HANDLE>(0x5eed), HID_CONNECTION_REMOVED), HID_SUCCESS);
  EXPECT_EQ(m_list.NumDevices(), 3u);

  // `second` must not be used after this call, as the list owned the device. `third` moves from
  // index 2 to 1, so indices kept from before a removal may name another device.
  EXPECT_EQ(m_list.RemoveDevice(second->GetDeviceHandle(), HID_CONNECTION_REMOVED), HID_SUCCESS);
  EXPECT_EQ(m_list.NumDevices(), 2u);
  EXPECT_EQ(m_list.DeviceAt(1), third);
  EXPECT_NE(LoggedSinceStart().find("UsbHidDeviceList: device removed"), std::string::npos);

  // Handle 0 closes everything at a suspend only.
  EXPECT_EQ(m_list.RemoveDevice(nullptr, HID_CONNECTION_REMOVED), HID_SUCCESS);
  EXPECT_EQ(m_list.NumDevices(), 2u);
  EXPECT_EQ(m_list.RemoveDevice(nullptr, HID_CONNECTION_SUSPENDED), HID_SUCCESS);
  EXPECT_EQ(m_list.NumDevices(), 0u);
}

TEST_F(UsbHidDeviceListTest, ASimulatedButtonWithNoDeviceGoesStraightToTheCallback) {
  EXPECT_EQ(m_list.SimulateButtonEvent(&CallbackRecorder::Callback, 7, 0), HID_SUCCESS);
  // There is no device to take the values from, so the event carries the fixed 999 and kM1400.
  // Only the 7 comes from the call.
  EXPECT_EQ(CallbackRecorder::Instance().Events(), (std::vector<Event>{{999, kM1400, HID_EVENT_BUTTON, 7}}));
}

TEST_F(UsbHidDeviceListTest, ARecorderGetsTheCommandInterfaceWithItsSerialNumber) {
  // Both command interfaces are found before any recorder.
  Plug("cmd-a", VID_KORVANE, PID_TRX3100, kTrxCommandDescriptor, u"SN-A");
  Plug("cmd-b", VID_KORVANE, PID_TRX3100, kTrxCommandDescriptor, u"SN-B");
  // Null although the interface was recognised: it goes into the list's table with its serial
  // number and waits for the matching recorder.
  EXPECT_EQ(m_list.CreateNewDevice(PathOf("cmd-a").c_str()), nullptr);
  EXPECT_EQ(m_list.CreateNewDevice(PathOf("cmd-b").c_str()), nullptr);

  Plug("rec-b", VID_KORVANE, PID_TRX3100, kTrxMainDescriptor, u"SN-B");
  Plug("rec-c", VID_KORVANE, PID_TRX3100, kTrxMainDescriptor, u"SN-C");
  ScriptedDevice* recorderB = AddOpened(MakeDevice<ScriptedDevice>(HID_CATEGORY_TRX), "rec-b");
  ScriptedDevice* recorderC = AddOpened(MakeDevice<ScriptedDevice>(HID_CATEGORY_TRX), "rec-c");
  // The interfaces are handed out in this call, so it has to follow the Add of every recorder that
  // is to get one.
  m_list.AddChildInterfaceToDevices();
  // cmd-a was found first but has no recorder here. Matching by order of discovery would have
  // given it to rec-b.
  EXPECT_EQ(recorderB->childPaths, std::vector<std::string>{PathOf("cmd-b")});
  EXPECT_TRUE(recorderC->childPaths.empty());

  // Attached once only, and the next enumeration starts from an empty table.
  m_list.AddChildInterfaceToDevices();
  // The interface has already been handed out, so a repeated call must not attach it again.
  EXPECT_EQ(recorderB->childPaths.size(), 1u);
  m_list.ResetChildInterfaces();
  // SN-A was never handed out, which makes it the entry to ask for after the reset. -1 means that
  // no interface fits.
  EXPECT_EQ(m_list.GetChildInterfaceIndexFromSerial("SN-A", recorderB), -1);
}

TEST_F(UsbHidDeviceListTest, ABarcodeScannerFoundBeforeItsRecorderWaitsForTheNextRecorder) {
  Plug("scanner", VID_KORVANE, PID_TRX3_A, kBarcodeDescriptor);
  EXPECT_EQ(m_list.CreateNewDevice(PathOf("scanner").c_str()), nullptr);
  EXPECT_NE(LoggedSinceStart().find("Barcode connected to TRX device"), std::string::npos);

  // A device that is no recorder joins first, and the scanner must go on waiting instead of being
  // used up by it.
  AddScripted("mic", HID_CATEGORY_TALVIO2);
  Plug("rec1", VID_KORVANE, PID_TRX3_A, kTrxMainDescriptor);
  Plug("rec2", VID_KORVANE, PID_TRX3_A, kTrxMainDescriptor);
  ScriptedDevice* first = AddOpened(MakeDevice<ScriptedDevice>(HID_CATEGORY_TRX), "rec1");
  ScriptedDevice* second = AddOpened(MakeDevice<ScriptedDevice>(HID_CATEGORY_TRX), "rec2");
  // Add itself passes on the waiting scanner, as code 2, without a further call. It is then used
  // up, so the second recorder gets nothing.
  EXPECT_EQ(first->deviceInfo, std::vector<std::uint32_t>{2});
  EXPECT_TRUE(second->deviceInfo.empty());

  // With recorders listed, a scanner goes to the most recently added one.
  Plug("scanner2", VID_KORVANE, PID_TRX3700_00, kBarcodeDescriptor);
  EXPECT_EQ(m_list.CreateNewDevice(PathOf("scanner2").c_str()), nullptr);
  // With recorders present the scanner is assigned within CreateNewDevice, which still returns
  // null. Its product id differs from theirs, so the id does not decide who gets it.
  EXPECT_EQ(second->deviceInfo, std::vector<std::uint32_t>{2});
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
