// Simulated HID devices on a virtual-clock bus, opened through CreateFile.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/device_ids.h"
#include "platform/devices/device_io.h"
#include "platform/devices/sim/sim_hid_device.h"
#include "tests/platform/devices/sim_fixture.h"

namespace hestora::devices::testing {

// One vendor collection (page 0xFFA0, usage 1) without report ids: 8-byte
// input and output reports, 9 bytes with the id byte.
inline const std::vector<std::uint8_t> kVendorDescriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02,
                                                            0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08,
                                                            0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};

// Two top-level collections: vendor with report id 1 (4-byte input and
// output), consumer control (page 0x0C, usage 1) with report id 2 (1 byte in).
inline const std::vector<std::uint8_t> kTwoCollectionDescriptor = {
    0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,
    0x04, 0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x09, 0xE9, 0x09,
    0xEA, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x75, 0x06, 0x95, 0x01, 0x81, 0x03, 0xC0};

class SimHidTest : public SimBusTest {
 protected:
  void TearDown() override {
    for (platform::HANDLE handle : m_handles) platform::CloseHandle(handle);
    SimBusTest::TearDown();
  }

  std::shared_ptr<sim::SimScriptedHidDevice> AttachHid(const std::string& name,
                                                       const std::vector<std::uint8_t>& descriptor,
                                                       const std::string& port = {}) {
    auto device = std::make_shared<sim::SimScriptedHidDevice>(
        name, descriptor, HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0102}, u"SN-0042");
    if (!port.empty()) device->SetPort(port);
    m_bus->Attach(device);
    return device;
  }

  // Opened for reading and writing; closed at the end of the test.
  platform::HANDLE Open(const std::string& path, bool overlapped = false) {
    platform::HANDLE handle =
        platform::CreateFile(path.c_str(), platform::GENERIC_READ | platform::GENERIC_WRITE,
                             platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr, platform::OPEN_EXISTING,
                             overlapped ? platform::FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (handle != platform::INVALID_HANDLE_VALUE) m_handles.push_back(handle);
    return handle;
  }

  std::vector<platform::HANDLE> m_handles;
};

}  // namespace hestora::devices::testing
