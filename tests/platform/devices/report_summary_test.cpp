// The summary of a report, from real reports of a simulated device driven
// through the device-control API.
#include <gtest/gtest.h>

#include "dfu_client.h"
#include "platform/devices/dfu_driver.h"
#include "platform/device_ids.h"
#include "platform/devices/device_io.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/sha256.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/report_summary.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "sim_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;

// Each summary is compared as a whole text, so a change of wording, spacing or device order in
// SummariseReport shows up here.
class ReportSummary : public SimBusTest {
 protected:
  // Pairs a file name with the hash of its content. The summary can name new.bin only if the
  // firmware a device holds has the same SHA-256.
  std::string Summary() const { return sim::SummariseReport(m_bus->Report(), {{"new.bin", Sha256Hex(m_image)}}); }
  // 200 equal bytes that name no version, so the summary gives only the size and the match.
  const std::vector<std::uint8_t> m_image = std::vector<std::uint8_t>(200, 0x5A);
};

TEST_F(ReportSummary, NamesTheImageAndWhatFollowedTheDownload) {
  // The device starts with 10 other bytes, so a match with new.bin can only come from the
  // download.
  m_bus->Attach(std::make_shared<sim::SimDfuDevice>("mic", std::vector<std::uint8_t>(10, 1)));
  const HANDLE handle = OpenFirstDfuDevice();
  ASSERT_TRUE(Download(handle, m_image).ok);
  EXPECT_EQ(Summary(),
            "Simulated device \"mic\":\n"
            "  it holds new.bin (200 bytes, matched by its SHA-256) now.\n"
            "  Download completed: yes. Read back afterwards: no. Reset afterwards: no.\n");
  // The first summary was taken before these steps, so the two answers that change from no to yes
  // belong to the read back and the reset.
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(handle, readBack).ok);
  ASSERT_TRUE(SimpleRequest(handle, dfu::IOCTL_DFU_RESET));
  CloseHandle(handle);
  EXPECT_EQ(Summary(),
            "Simulated device \"mic\":\n"
            "  it holds new.bin (200 bytes, matched by its SHA-256) now.\n"
            "  Download completed: yes. Read back afterwards: yes. Reset afterwards: yes.\n");
}

TEST_F(ReportSummary, SaysPlainlyWhenNothingWasLoaded) {
  // 640 bytes against the 200 of the image, so the size in the summary already shows which
  // firmware is held.
  auto device = std::make_shared<sim::SimDfuDevice>("mic", std::vector<std::uint8_t>(640, 0xFF));
  // A download cut short leaves the old firmware.
  device->AddFault({sim::Fault::Kind::leave, dfu::Request::download, 2});
  m_bus->Attach(device);
  const HANDLE handle = OpenFirstDfuDevice();
  EXPECT_FALSE(Download(handle, m_image).ok);
  // The device left during the download, so the handle no longer reaches it and the reset fails as
  // well.
  EXPECT_FALSE(SimpleRequest(handle, dfu::IOCTL_DFU_RESET));
  CloseHandle(handle);
  EXPECT_EQ(Summary(),
            "Simulated device \"mic\" (no longer on the bus):\n"
            "  nothing was loaded; it still holds firmware that is none of the images (640 bytes).\n");
}

// The version is written in hex digits, two for the part after the point: 0x0113 reads 1.13 and
// 0x1005 reads 10.05, which keeps its zero. Neither image matches new.bin, so the version comes
// from the firmware itself.
TEST_F(ReportSummary, GivesTheVersionAnImageNamesAsTheWizardShowsIt) {
  m_bus->Attach(std::make_shared<sim::SimDfuDevice>("a", sim::MakeImage(0x0113, 640)));
  m_bus->Attach(std::make_shared<sim::SimDfuDevice>("b", sim::MakeImage(0x1005, 64)));
  EXPECT_EQ(Summary(),
            "Simulated device \"a\":\n"
            "  nothing was loaded; it still holds firmware that is none of the images (640 bytes, version 1.13).\n"
            "Simulated device \"b\":\n"
            "  nothing was loaded; it still holds firmware that is none of the images (64 bytes, version 10.05).\n");
}

// Follows one device through the whole upgrade: a HID write makes it go, a DFU device takes the
// image, and a reset brings the HID device back. The report keeps both as separate devices.
TEST_F(ReportSummary, AMicrophoneBackFromItsUpgrade) {
  using namespace std::chrono_literals;
  // One version above the 0x0113 the device starts with, so a report of 1.14 proves that the new
  // firmware took effect.
  const std::vector<std::uint8_t> image = sim::MakeImage(0x0114, 200);
  // The four durations are zero, so the test need not call Advance; waiting until the bus is idle
  // is enough.
  auto mic = std::make_shared<sim::SimTalvio2Device>("mic", HidAttributes{ids::VID_KORVANE, ids::PID_TALVIO2_A, 0x0113},
                                                     u"", sim::Talvio2Firmware::State{}, sim::MakeImage(0x0113),
                                                     sim::Talvio2Upgrade{0ms, 0ms, 0ms, 0ms});
  m_bus->Attach(mic);
  const std::vector<std::uint8_t> upgrade = {0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
  const HANDLE hid = CreateFile("sim:mic:hid:0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::uint32_t written = 0;
  // The 10 is the full length of the vector and has to change with it.
  ASSERT_TRUE(WriteFile(hid, upgrade.data(), 10, &written, nullptr));
  CloseHandle(hid);
  // The DFU device appears as a result of the write, so it has to be on the bus before it is
  // looked for.
  m_bus->WaitUntilIdle();
  const HANDLE dfu = OpenFirstDfuDevice();
  ASSERT_TRUE(Download(dfu, image).ok);
  ASSERT_TRUE(SimpleRequest(dfu, dfu::IOCTL_DFU_RESET));
  CloseHandle(dfu);
  // The reset sets off the return to HID, and the report is right only after that has finished.
  m_bus->WaitUntilIdle();
  // Does not use Summary(), because the image to match is the one built here and not m_image.
  EXPECT_EQ(sim::SummariseReport(m_bus->Report(), {{"TalvioII_1_14.bin", Sha256Hex(image)}}),
            "Simulated device \"mic\":\n"
            "  a HID device (talvio2) reporting version 1.14. Entered firmware-upgrade mode: 1 times; back from it: 1 "
            "times.\n"
            "Simulated device \"mic-dfu\" (no longer on the bus):\n"
            "  it holds TalvioII_1_14.bin (200 bytes, version 1.14, matched by its SHA-256) now.\n"
            "  Download completed: yes. Read back afterwards: no. Reset afterwards: yes.\n");
}

// A report without devices still gives a sentence and not an empty text.
TEST_F(ReportSummary, AnEmptyBus) { EXPECT_EQ(Summary(), "No simulated device was on the bus.\n"); }

}  // namespace
}  // namespace hestora::devices::testing
