/*
 * Drives a simulated DFU device through the driver's DeviceIoControl requests and checks both what
 * the host sees and what the device has kept. A download is a run of numbered blocks of up to 64
 * bytes, each followed by a status request, and an empty block ends it; that is when the new image
 * replaces the firmware. The tests either use the whole-image client calls Download and Upload or
 * send single blocks, to break the order, the timing or the buffer sizes. After a refused request
 * the device stays in its error state, so the tests clear the status before they start the next
 * sequence. Time passes only when a test advances the virtual clock.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "dfu_client.h"
#include "platform/core/last_error.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "sim_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using sim::DfuRequestRecord;
using sim::Fault;
using sim::SimDfuDevice;
using Request = dfu::Request;

// The bytes count up from `first` and wrap from 255 to 0, so the pattern repeats after 256 bytes,
// or four blocks. A different `first` tells a new image from the one the device started with.
std::vector<std::uint8_t> Image(std::size_t size, std::uint8_t first = 1) {
  std::vector<std::uint8_t> image(size);
  std::iota(image.begin(), image.end(), first);
  return image;
}

// Gives each test a device "dfu0" holding 100 bytes of firmware from 0xA0 up, and an open handle
// to it. It is attached before the handle is opened, being the one device there to find, and the
// handle is closed before the base class puts the previous bus back.
class SimDfu : public SimBusTest {
 protected:
  void SetUp() override {
    SimBusTest::SetUp();
    m_device = std::make_shared<SimDfuDevice>("dfu0", Image(100, 0xA0));
    m_bus->Attach(m_device);
    m_handle = OpenFirstDfuDevice();
    ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    CloseHandle(m_handle);
    SimBusTest::TearDown();
  }

  // Blocks and lengths of the downloads the device saw.
  std::vector<std::pair<int, int>> DownloadBlocks() const {
    // The empty block that ends a download is listed too, with length 0.
    std::vector<std::pair<int, int>> blocks;
    for (const DfuRequestRecord& r : m_device->Requests())
      if (r.request == Request::download) blocks.emplace_back(r.block, r.length);
    return blocks;
  }

  std::shared_ptr<SimDfuDevice> m_device;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

TEST_F(SimDfu, DownloadReplacesFirmwareAndUploadReturnsIt) {
  struct Case {
    std::size_t size;
    std::vector<std::pair<int, int>> blocks;
  };
  // 100 bytes go as 64 + 36 and 128 as 64 + 64, each followed by an empty block, so a full last
  // block does not end a download by itself. The 2563-byte case leaves its list empty, which skips
  // that comparison.
  for (const Case& c : {Case{100, {{0, 64}, {1, 36}, {2, 0}}}, Case{128, {{0, 64}, {1, 64}, {2, 0}}},
                        Case{1, {{0, 1}, {1, 0}}}, Case{64 * 40 + 3, {}}}) {
    SCOPED_TRACE(c.size);
    auto device = std::make_shared<SimDfuDevice>("d" + std::to_string(c.size), Image(3));
    m_bus->Attach(device);
    // DownloadBlocks reads m_device, so it has to point at this round's device. m_handle still
    // belongs to "dfu0" and is not used here.
    m_device = device;
    const HANDLE handle = CreateFile(("sim:" + device->Name() + ":0").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    const auto image = Image(c.size, 7);
    ASSERT_TRUE(Download(handle, image).ok);
    if (!c.blocks.empty()) {
      EXPECT_EQ(DownloadBlocks(), c.blocks);
    }
    EXPECT_EQ(device->Firmware(), image);
    EXPECT_EQ(device->CompletedDownloads(), 1u);
    // One status request per block, the empty one included.
    EXPECT_EQ(device->RequestCount(Request::getStatus), device->RequestCount(Request::download));

    ASSERT_TRUE(SimpleRequest(handle, dfu::IOCTL_DFU_CLRSTATUS));
    std::vector<std::uint8_t> readBack;
    ASSERT_TRUE(Upload(handle, readBack).ok);
    EXPECT_EQ(readBack, image);
    // Full blocks while the image lasts, then one short block (empty for a multiple of 64).
    EXPECT_EQ(device->RequestCount(Request::upload), c.size / 64 + 1);
    EXPECT_EQ(device->State(), dfu::State::dfuIdle);
    CloseHandle(handle);
  }
}

TEST_F(SimDfu, EmptyDownloadStallsAndKeepsFirmware) {
  const auto before = m_device->Firmware();
  // With no data the first block is already the empty one, and an end without a beginning is
  // refused. The error state then lasts until the status is cleared.
  const auto result = Download(m_handle, {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedRequest, "download");
  EXPECT_EQ(result.error, ERROR_GEN_FAILURE);
  EXPECT_EQ(m_device->State(), dfu::State::dfuError);
  EXPECT_EQ(m_device->Firmware(), before);
  EXPECT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(m_device->State(), dfu::State::dfuIdle);
}

// Sends one download block of `n` bytes numbered `block`.
bool SendBlock(HANDLE handle, std::uint16_t block, std::size_t n, std::uint32_t inputSize = 0) {
  // The data bytes stay 0, as the callers look at the order and sizes of blocks and not at their
  // content. An `inputSize` of 0 stands for the correct size for `n`; any other value is passed on
  // as it is, to try a wrong one.
  dfu::DfuTransferBuffer buffer{};
  buffer.wBlockNum = block;
  buffer.wLength = static_cast<std::uint16_t>(n);
  std::uint32_t returned = 0;
  return DeviceIoControl(handle, dfu::IOCTL_DFU_DOWNLOAD, &buffer, inputSize ? inputSize : dfu::DownloadInputSize(n),
                         nullptr, 0, &returned, nullptr);
}

bool GetStatus(HANDLE handle, dfu::DfuStatusRecord& status) {
  // A successful call that fills less than the whole record counts as a failure, so callers never
  // read a partial status.
  std::uint32_t returned = 0;
  return DeviceIoControl(handle, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, &status, sizeof status, &returned, nullptr) &&
         returned == sizeof status;
}

TEST_F(SimDfu, BrokenSequencesNeverBecomeFirmware) {
  const auto before = m_device->Firmware();
  dfu::DfuStatusRecord status{};

  // Aborted after one block: reset drops it.
  ASSERT_TRUE(SendBlock(m_handle, 0, 64));
  ASSERT_TRUE(GetStatus(m_handle, status));
  EXPECT_EQ(status.bState, static_cast<std::uint8_t>(dfu::State::dfuDnloadIdle));
  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_RESET));
  EXPECT_FALSE(SendBlock(m_handle, 1, 0));  // the end of a download that no longer exists

  // A skipped block.
  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  ASSERT_TRUE(SendBlock(m_handle, 0, 64));
  ASSERT_TRUE(GetStatus(m_handle, status));
  // Block 1 is due here. The status request after the refusal still works and gives the reason, an
  // address error.
  EXPECT_FALSE(SendBlock(m_handle, 2, 64));
  ASSERT_TRUE(GetStatus(m_handle, status));
  EXPECT_EQ(status.bState, static_cast<std::uint8_t>(dfu::State::dfuError));
  EXPECT_EQ(status.bStatus, static_cast<std::uint8_t>(dfu::Status::errAddress));

  // No status request between blocks.
  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  // The device still waits for the status request that belongs to block 0, so even a correctly
  // numbered end block is refused.
  ASSERT_TRUE(SendBlock(m_handle, 0, 64));
  EXPECT_FALSE(SendBlock(m_handle, 1, 0));

  EXPECT_EQ(m_device->Firmware(), before);
  EXPECT_EQ(m_device->CompletedDownloads(), 0u);
}

// A device writing a block answers dfuDNBUSY with its poll timeout and
// refuses anything sent before that time has passed on the bus's clock.
TEST_F(SimDfu, BusyDeviceRefusesRequestsBeforeItsPollTimeout) {
  // Each block with data is answered twice with busy and 30 ms before the device is ready for the
  // next one.
  m_device->SetBusy(std::chrono::milliseconds(30), 2);
  const auto busy = static_cast<std::uint8_t>(dfu::State::dfuDnbusy);
  dfu::DfuStatusRecord status{};

  // A host that waits each poll timeout loads the image.
  for (std::uint16_t block = 0; block <= 3; ++block) {
    // 64 + 64 + 22 bytes make the 150-byte image, and block 3 is the empty end. That one has
    // nothing to write, so no busy answers are expected for it.
    const std::size_t n = block < 2 ? 64 : block == 2 ? 22 : 0;
    ASSERT_TRUE(SendBlock(m_handle, block, n)) << block;
    for (int poll = 0; poll < (n != 0 ? 2 : 0); ++poll) {
      ASSERT_TRUE(GetStatus(m_handle, status));
      EXPECT_EQ(status.bState, busy);
      EXPECT_EQ(dfu::PollTimeoutOf(status), 30u);
      Advance(std::chrono::milliseconds(30));
    }
    // The third status request, after both waits, is what frees the device for the next block.
    ASSERT_TRUE(GetStatus(m_handle, status));
    EXPECT_EQ(dfu::PollTimeoutOf(status), 0u);
    EXPECT_NE(status.bState, busy);
  }
  EXPECT_EQ(m_device->CompletedDownloads(), 1u);

  // One that asks again too early stalls it, and the partial image is dropped.
  for (const Request early : {Request::getStatus, Request::download}) {
    SCOPED_TRACE(dfu::RequestName(early));
    ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
    ASSERT_TRUE(SendBlock(m_handle, 0, 64));
    ASSERT_TRUE(GetStatus(m_handle, status));
    // One millisecond short of the 30, so the request that follows must still be refused.
    Advance(std::chrono::milliseconds(29));
    EXPECT_FALSE(early == Request::getStatus ? GetStatus(m_handle, status) : SendBlock(m_handle, 1, 64));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(m_device->State(), dfu::State::dfuError);
    // Completes the 30 ms, so that the next clear request does not itself come too early.
    Advance(std::chrono::milliseconds(1));
  }
  // The client that never waits, as the program itself: the second block fails.
  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  // The client gets busy as the status of block 0 and sends block 1 at once. The clock stands
  // still meanwhile, so that block is too early.
  const auto result = Download(m_handle, Image(100));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedRequest, "download");
  EXPECT_EQ(result.failedBlock, 1);
  EXPECT_EQ(m_device->CompletedDownloads(), 1u);
  // Still the image from the loop at the top: 150 bytes, not the 100 of the failed download.
  EXPECT_EQ(m_device->Firmware().size(), 150u);
}

// The two requests that only a host on the USB bus sends.
TEST_F(SimDfu, AbortEndsAnIdleTransferAndStallsInTheMiddleOfABlock) {
  dfu::DfuTransferBuffer upload{};
  upload.wLength = 64;
  std::uint32_t returned = 0;
  dfu::DfuStatusRecord status{};
  std::uint8_t state = 0;

  ASSERT_TRUE(SendBlock(m_handle, 0, 64));
  // Abort and GetState are called on the device itself, not through the handle. An abort between a
  // block and its status request is an error and needs a clear before the next download.
  EXPECT_EQ(m_device->Abort(), ERROR_GEN_FAILURE);  // dfuDNLOAD-SYNC: the block waits for its status
  EXPECT_EQ(m_device->State(), dfu::State::dfuError);
  ASSERT_EQ(m_device->GetState(state), ERROR_SUCCESS);
  EXPECT_EQ(state, static_cast<std::uint8_t>(dfu::State::dfuError));

  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  ASSERT_TRUE(SendBlock(m_handle, 0, 64));
  ASSERT_TRUE(GetStatus(m_handle, status));
  EXPECT_EQ(m_device->Abort(), ERROR_SUCCESS);  // dfuDNLOAD-IDLE
  EXPECT_FALSE(SendBlock(m_handle, 1, 0));      // that download is gone

  ASSERT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  // One full block leaves the upload open, since a short one would have ended it; the abort below
  // therefore meets a transfer in progress.
  ASSERT_TRUE(DeviceIoControl(m_handle, dfu::IOCTL_DFU_UPLOAD, &upload, dfu::kTransferBufferSize, upload.data, 64,
                              &returned, nullptr));
  ASSERT_EQ(m_device->GetState(state), ERROR_SUCCESS);
  EXPECT_EQ(state, static_cast<std::uint8_t>(dfu::State::dfuUploadIdle));
  EXPECT_EQ(m_device->Abort(), ERROR_SUCCESS);  // dfuUPLOAD-IDLE
  EXPECT_EQ(m_device->State(), dfu::State::dfuIdle);
  EXPECT_EQ(m_device->Abort(), ERROR_SUCCESS);  // dfuIDLE
  EXPECT_EQ(m_device->CompletedDownloads(), 0u);
}

TEST_F(SimDfu, RejectsBuffersOfTheWrongSize) {
  std::uint32_t returned = 0;
  // Ten bytes need an input of exactly 15. The next case passes the same full-size buffer with a
  // length of 65, one more than a block holds.
  EXPECT_FALSE(SendBlock(m_handle, 0, 10, dfu::kTransferBufferSize));  // not n + 5
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SendBlock(m_handle, 0, 65, dfu::kTransferBufferSize));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::uint8_t small[5];
  EXPECT_FALSE(
      DeviceIoControl(m_handle, dfu::IOCTL_DFU_GETSTATUS, nullptr, 0, small, sizeof small, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  dfu::DfuTransferBuffer buffer{};
  buffer.wLength = 64;
  // An upload request has to pass the whole transfer buffer, kTransferBufferSize, as its input,
  // even though it sends no data; 68 bytes are refused.
  EXPECT_FALSE(DeviceIoControl(m_handle, dfu::IOCTL_DFU_UPLOAD, &buffer, 68, buffer.data, 64, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeviceIoControl(m_handle, 0x222008, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), 1u);  // not one of the driver's requests
}

TEST_F(SimDfu, InjectedFaults) {
  struct Case {
    const char* name;
    Fault fault;
    bool downloadOk;
    const char* failedRequest;  // of the download, or of the upload when the download succeeds
    std::uint16_t failedBlock;
  };
  // Builds a fault for one request at one block number and leaves the kind and the error code at
  // their defaults.
  auto failing = [](Request request, std::uint16_t block) {
    Fault fault;
    fault.request = request;
    fault.block = block;
    return fault;
  };
  const Fault download3 = failing(Request::download, 3);
  Fault status2 = failing(Request::getStatus, 2);
  // A code other than the default shows that the fault's own error reaches the caller.
  status2.error = 121;
  const Fault upload1 = failing(Request::upload, 1);
  for (const Case& c :
       {Case{"download fails", download3, false, "download", 3}, Case{"status fails", status2, false, "getstatus", 2},
        Case{"upload fails", upload1, true, "upload", 1}}) {
    SCOPED_TRACE(c.name);
    // The request name makes each device name unique on the shared bus, for example "fdownload".
    // The ten bytes of firmware are what a failed download must leave in place.
    auto device = std::make_shared<SimDfuDevice>(std::string("f") + c.failedRequest, Image(10));
    device->AddFault(c.fault);
    m_bus->Attach(device);
    const HANDLE handle =
        CreateFile(("sim:" + device->Name() + ":0").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // 300 bytes are blocks 0 to 4, the last with 44 bytes, and an empty block 5, so blocks 1, 2
    // and 3 all lie inside the transfer.
    const auto image = Image(300);
    auto result = Download(handle, image);
    EXPECT_EQ(result.ok, c.downloadOk);
    if (c.downloadOk) {
      EXPECT_EQ(device->Firmware(), image);
      std::vector<std::uint8_t> readBack;
      // `result` is reused, so the checks after the branch look at the upload when the download
      // was meant to succeed.
      result = Upload(handle, readBack);
      EXPECT_FALSE(result.ok);
    } else {
      EXPECT_EQ(device->Firmware(), Image(10));
    }
    EXPECT_EQ(result.failedRequest, c.failedRequest);
    EXPECT_EQ(result.failedBlock, c.failedBlock);
    EXPECT_EQ(result.error, c.fault.error);
    CloseHandle(handle);
  }
}

TEST_F(SimDfu, WrongByteAndWrongLengthInUploadedBlocks) {
  ASSERT_TRUE(Download(m_handle, Image(300)).ok);
  Fault wrongByte{Fault::Kind::wrongByte, Request::upload, 3};
  // Byte 5 of block 3 is image byte 3 * 64 + 5 = 197. Its value 198 (0xC6) comes back with all
  // bits flipped, as 0x39.
  wrongByte.offset = 5;
  m_device->AddFault(wrongByte);
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(m_handle, readBack).ok);
  ASSERT_EQ(readBack.size(), 300u);
  auto expected = Image(300);
  expected[3 * 64 + 5] ^= 0xFF;
  EXPECT_EQ(readBack, expected);  // only that byte; the blocks after it are right

  // The last block (44 bytes) comes back as a full one.
  Fault wrongLength{Fault::Kind::wrongLength, Request::upload, 4};
  wrongLength.length = 64;
  m_device->AddFault(wrongLength);
  dfu::DfuTransferBuffer buffer{};
  std::uint32_t returned = 0;
  // The blocks are requested one by one, in order, because the check needs the byte count of block
  // 4 itself; `returned` holds that of the last call.
  for (std::uint16_t block = 0; block <= 4; ++block) {
    buffer.wBlockNum = block;
    buffer.wLength = 64;
    ASSERT_TRUE(DeviceIoControl(m_handle, dfu::IOCTL_DFU_UPLOAD, &buffer, dfu::kTransferBufferSize, buffer.data, 64,
                                &returned, nullptr));
  }
  EXPECT_EQ(returned, 64u);
}

TEST_F(SimDfu, ClearStatusFailingTwiceThenWorking) {
  Fault clear;
  clear.request = Request::clrStatus;
  // The fault is used up after two requests, so the third succeeds. The refused ones are counted
  // as well.
  clear.times = 2;
  m_device->AddFault(clear);
  EXPECT_FALSE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_FALSE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_TRUE(SimpleRequest(m_handle, dfu::IOCTL_DFU_CLRSTATUS));
  EXPECT_EQ(m_device->RequestCount(Request::clrStatus), 3u);
}

TEST_F(SimDfu, DeviceLeavingMidDownloadKeepsItsFirmware) {
  // The device disappears from the bus at block 2. The handle stays open, but requests on it now
  // report that the device is not connected.
  m_device->AddFault(Fault{Fault::Kind::leave, Request::download, 2});
  const auto before = m_device->Firmware();
  const auto result = Download(m_handle, Image(500));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedBlock, 2);
  EXPECT_EQ(result.error, ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(m_bus->IsPresent(*m_device));
  EXPECT_TRUE(DfuDevicePaths().empty());
  EXPECT_FALSE(SimpleRequest(m_handle, dfu::IOCTL_DFU_RESET));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(m_device->Firmware(), before);
}

TEST_F(SimDfu, BlockNumbersWrapAround) {
  // 65536 full blocks and a short one: block numbers 0..65535, 0, then the end block 1.
  const auto image = Image(65536 * 64 + 10);
  ASSERT_TRUE(Download(m_handle, image).ok);
  EXPECT_EQ(m_device->Firmware().size(), image.size());
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(Upload(m_handle, readBack).ok);
  EXPECT_EQ(readBack, image);
}

}  // namespace
}  // namespace hestora::devices::testing
