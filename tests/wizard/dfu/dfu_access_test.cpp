// DFU device access against the simulated bus: lookup and counting, the
// request sequences of the download and the check, and their messages.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "platform/core/last_error.h"
#include "tests/wizard/dfu/DfuFixture.h"
#include "wizard/app/HestoraApp.h"
#include "wizard/dfu/CountDfuDevices.h"
#include "wizard/dfu/PageFirmwareLoad.h"

namespace hestora::tests {
namespace {

using devices::sim::DfuRequestRecord;
using wizard::CPageFirmwareLoad;

// (request, block, length) of a record, comparable as a whole.
using Step = std::tuple<Request, std::uint16_t, std::uint16_t>;

// Reduces each record to its request, block and length, dropping the result, so that a whole
// exchange can be compared with one EXPECT_EQ.
std::vector<Step> Steps(const std::vector<DfuRequestRecord>& records) {
  std::vector<Step> steps;
  for (const auto& r : records) steps.emplace_back(r.request, r.block, r.length);
  return steps;
}

// The download of an image of `length` bytes as the device must see it.
std::vector<Step> DownloadSteps(std::size_t length) {
  // For 100 bytes this gives downloads of 64, 36 and 0 bytes in blocks 0, 1 and 2, each followed
  // by a getStatus. The 16-bit block number wraps to 0 after 65535.
  std::vector<Step> steps;
  std::uint16_t block = 0;
  for (std::size_t sent = 0;; ++block) {
    // The subtraction cannot underflow: n is capped by what is left, so sent stops exactly at
    // length and the next n is 0.
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(64, length - sent));
    steps.emplace_back(Request::download, block, n);
    steps.emplace_back(Request::getStatus, 0, 0);
    sent += n;
    // Tested only after both steps are stored, so the empty block keeps its own getStatus. A
    // length of 128 therefore yields three downloads, not two.
    if (n == 0) return steps;
  }
}

// Holds the page under test beside the simulated device and view of the base fixture. Tests attach
// their devices first and then call FindDfuDevice, which opens the one the page will talk to.
class DfuAccessTest : public DfuTest {
 protected:
  std::string Image(const std::vector<std::uint8_t>& bytes, const std::string& name = "image.bin") {
    const std::string path = temp.File(name);
    WriteFile(path, bytes);
    return path;
  }
  // Optional so that a test can destroy the page early and look at what it releases. As a member
  // of the derived class it otherwise goes before the base fixture's members.
  std::optional<CPageFirmwareLoad> page{std::in_place};
};

TEST_F(DfuAccessTest, NoDeviceIsFoundSilentlyAndCountsZero) {
  // Starts at a value no count can have, so the 0 below must have been written by the call.
  int count = -1;
  EXPECT_TRUE(wizard::CountDfuDevices(count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(page->FindDfuDevice());
  EXPECT_TRUE(view.Boxes().empty());
}

TEST_F(DfuAccessTest, TwoDevicesCountTwoAndTheFirstIsOpened) {
  auto first = Attach({}, "dfu0");
  auto second = Attach({}, "dfu1");
  int count = 0;
  EXPECT_TRUE(wizard::CountDfuDevices(count));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_TRUE(page->DfuGetStatus());
  // The status request shows which device was opened: it lands on the one attached first and
  // leaves the other untouched.
  EXPECT_EQ(first->RequestCount(Request::getStatus), 1u);
  EXPECT_EQ(second->RequestCount(Request::getStatus), 0u);
}

TEST_F(DfuAccessTest, AnInterfaceThatCannotBeOpenedNamesItsPath) {
  auto device = Attach();
  device->SetOpenError(0, platform::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(page->FindDfuDevice());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"FAILED to open sim:dfu0:0\n"});
  EXPECT_EQ(view.Boxes()[0].caption, wizard::theApp.m_pszAppName);
}

TEST_F(DfuAccessTest, EachLookupReleasesTheHandleItReplacesAndThePageTheLast) {
  Attach();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(page->FindDfuDevice());
  // Three lookups leave one connection, so each new handle took the place of a closed one.
  EXPECT_EQ(counting->OpenConnections(), 1);
  page.reset();
  EXPECT_EQ(counting->OpenConnections(), 0);
}

// The parameter is the image length in bytes.
class DownloadSequence : public DfuAccessTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DownloadSequence, SendsNumberedBlocksEndingWithAnEmptyOneAndReadsThemBack) {
  const std::size_t length = GetParam();
  // The device starts with different contents, so the later match with the image can only come
  // from the download.
  auto device = Attach(Pattern(50, 9));
  const auto image = Pattern(length);
  const std::string path = Image(image);
  ASSERT_TRUE(page->FindDfuDevice());

  ASSERT_TRUE(page->DownloadImage(path));
  EXPECT_EQ(Steps(device->Requests()), DownloadSteps(length));
  EXPECT_EQ(device->Firmware(), image);
  // Every download input is the data plus five bytes.
  const auto& sizes = device->InputSizes();
  // Downloads sit at the even positions and their getStatus requests at the odd ones, hence the
  // step of two. A full block has 69 input bytes, the empty one 5.
  for (std::size_t i = 0; i < sizes.size(); i += 2) {
    EXPECT_EQ(sizes[i], std::get<2>(DownloadSteps(length)[i]) + 5u) << "request " << i;
  }

  // Marks where the download's requests end, so that those of the check can be compared on their
  // own.
  const std::size_t downloaded = device->Requests().size();
  ASSERT_TRUE(page->CheckImage(path));
  std::vector<Step> uploads;
  // The bound is inclusive because the check reads on until a block comes back short. For 100
  // bytes that is 64 and 36; for 128 it is 64, 64 and an empty block 2.
  for (std::uint16_t block = 0; block <= length / 64; ++block) {
    uploads.emplace_back(Request::upload, block,
                         static_cast<std::uint16_t>(std::min<std::size_t>(64, length - block * 64u)));
  }
  const auto steps = Steps(device->Requests());
  EXPECT_EQ(std::vector<Step>(steps.begin() + static_cast<std::ptrdiff_t>(downloaded), steps.end()), uploads);
  // Upload inputs have room for a full block, 64 + 5 bytes, even where the last block returns
  // less.
  for (std::size_t i = downloaded; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], 69u);
  EXPECT_TRUE(view.Boxes().empty());
}

// 100 and 1000 end in a partial block of 36 and 40 bytes; 128 and 192 are exact multiples of 64.
INSTANTIATE_TEST_SUITE_P(ImageLengths, DownloadSequence, ::testing::Values(100u, 128u, 192u, 1000u));

TEST_F(DfuAccessTest, AnEmptyImageIsASingleEmptyBlockZero) {
  auto device = Attach(Pattern(10));
  ASSERT_TRUE(page->FindDfuDevice());
  // The device refuses a download without data, as DFU devices do.
  EXPECT_FALSE(page->DownloadImage(Image({})));
  // No getStatus follows, because the download stops at the refused request.
  EXPECT_EQ(Steps(device->Requests()), (std::vector<Step>{{Request::download, 0, 0}}));
  EXPECT_EQ(device->InputSizes(), std::vector<std::size_t>{5});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Download command failed"});
}

TEST_F(DfuAccessTest, BlockNumbersWrapAfter65535) {
  auto device = Attach();
  // Exactly 65536 full blocks use up the numbers 0 to 65535, so the closing empty block is the
  // first to wrap to 0.
  const auto image = Pattern(65536u * 64u);
  const std::string path = Image(image);
  ASSERT_TRUE(page->FindDfuDevice());
  ASSERT_TRUE(page->DownloadImage(path));
  const auto records = device->Requests();
  ASSERT_EQ(records.size(), 2u * 65537u);
  // Counting from the end: the last full block, its getStatus, the empty block, its getStatus.
  EXPECT_EQ(Steps({records[records.size() - 4]}), (std::vector<Step>{{Request::download, 65535, 64}}));
  EXPECT_EQ(Steps({records[records.size() - 2]}), (std::vector<Step>{{Request::download, 0, 0}}));
  EXPECT_EQ(device->Firmware(), image);
}

// A fault to inject and the message boxes it must lead to, in the order they appear.
struct DownloadFailure {
  const char* name;
  Fault fault;
  std::vector<std::string> messages;
};

// Test lines name the case, not its bytes.
void PrintTo(const DownloadFailure& c, std::ostream* os) { *os << c.name; }

class DownloadFails : public DfuAccessTest, public ::testing::WithParamInterface<DownloadFailure> {};

TEST_P(DownloadFails, StopsAtTheFailingRequestWithItsMessages) {
  auto device = Attach();
  device->AddFault(GetParam().fault);
  ASSERT_TRUE(page->FindDfuDevice());
  // 200 bytes make blocks 0 to 2 of 64 bytes, block 3 of 8 and the empty block 4, which is the one
  // the lastBlock case fails.
  EXPECT_FALSE(page->DownloadImage(Image(Pattern(200))));
  EXPECT_EQ(BoxTexts(), GetParam().messages);
  // Nothing is sent after the failure: the last request is the failed one.
  EXPECT_NE(device->Requests().back().result, 0u);
  // Holds for lastBlock too: with all the data sent, the download still does not count as
  // completed until the empty block is accepted.
  EXPECT_EQ(device->CompletedDownloads(), 0u);
}

// A failed status request gives two messages, its own and then the download's. The case names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFails,
    ::testing::Values(DownloadFailure{"status",
                                      Fails(Request::getStatus, 1),
                                      {"GetStatus call failed.", "Download terminated due to GetStatus failure."}},
                      DownloadFailure{"download", Fails(Request::download, 2), {"Download command failed"}},
                      DownloadFailure{"lastBlock", Fails(Request::download, 4), {"Download command failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DfuAccessTest, DownloadRefusesAnEmptyOrMissingImageWithoutSending) {
  auto device = Attach();
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->DownloadImage(""));
  const std::string missing = temp.File("missing.bin");
  EXPECT_FALSE(page->DownloadImage(missing));
  EXPECT_FALSE(page->CheckImage(missing));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No Download file name specified.", missing + " not found",
                                                  missing + " not found"}));
  // The file name and the file are checked before anything goes to the device, even though it is
  // already open.
  EXPECT_TRUE(device->Requests().empty());
}

constexpr const char* kCompareError =
    "Check failed: compare error.\nPlease try to exit Wizard, replug the device and restart Wizard.";

struct CheckFailure {
  const char* name;
  Fault fault;
  std::size_t uploads;  // requests the check makes before it ends
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckFailure.
void PrintTo(const CheckFailure& c, std::ostream* os) { *os << c.name; }

class CheckFails : public DfuAccessTest, public ::testing::WithParamInterface<CheckFailure> {};

// The device holds a 330-byte image: blocks 0 to 4 of 64 bytes and block 5 of 10.
TEST_P(CheckFails, ReportsTheFirstFailureThatEndsOrTheCompareError) {
  const auto image = Pattern(330);
  auto device = Attach(image);
  device->AddFault(GetParam().fault);
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->CheckImage(Image(image)));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetParam().message});
  // The number of uploads tells whether the check stopped at the fault or read on to block 5.
  EXPECT_EQ(device->RequestCount(Request::upload), GetParam().uploads);
}

// A wrong byte does not end the check: block 3 differs, yet all six blocks are read before the
// message. A wrong length or a failed request ends it at once, so a short block 1 means two
// uploads.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckFails,
    ::testing::Values(
        CheckFailure{"compareErrorInBlock3ReadsToTheEnd", UploadsWrongByte(3, 17), 6, kCompareError},
        CheckFailure{"tooManyBytesAtTheEnd", UploadsWrongLength(5, 64), 6,
                     "Check failed: number of bytes does not match."},
        CheckFailure{"shortBlockEarly", UploadsWrongLength(1, 20), 2, "Check failed: number of bytes does not match."},
        CheckFailure{"firstUpload", Fails(Request::upload, 0), 1, "Check failed: DeviceIoControl call failed."},
        CheckFailure{"laterUpload", Fails(Request::upload, 4), 5, "Check failed: DeviceIoControl call failed."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DfuAccessTest, ALaterFailureReplacesTheCompareError) {
  const auto image = Pattern(330);
  auto device = Attach(image);
  // The mismatch in block 1 is only remembered while reading goes on; the failure at block 3 then
  // ends the check, and its message is the only one shown.
  device->AddFault(UploadsWrongByte(1));
  device->AddFault(Fails(Request::upload, 3));
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->CheckImage(Image(image)));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Check failed: DeviceIoControl call failed."});
}

TEST_F(DfuAccessTest, StatusClearAndResetReportTheirFailures) {
  auto device = Attach();
  device->AddFault(Fails(Request::getStatus));
  device->AddFault(Fails(Request::clrStatus));
  // The error code given here comes back in the message as hexadecimal without a prefix, 1F.
  device->AddFault(Fails(Request::reset, std::nullopt, 1, 0x1F));
  ASSERT_TRUE(page->FindDfuDevice());
  EXPECT_FALSE(page->DfuGetStatus());
  EXPECT_FALSE(page->DfuClearStatus());
  // The clear and reset faults each hit one request, so the second call succeeds.
  EXPECT_TRUE(page->DfuClearStatus());
  EXPECT_FALSE(page->DfuReset());
  EXPECT_TRUE(page->DfuReset());
  // Three calls failed but two boxes appear: a failed clear status is reported only by its return
  // value.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"GetStatus call failed.", "Device reset failed. GetLastError = 1F"}));
}

TEST_F(DfuAccessTest, ResetWithoutADeviceShowsTheInvalidHandle) {
  EXPECT_FALSE(page->FindDfuDevice());
  EXPECT_FALSE(page->DfuReset());
  // The failed lookup adds no box of its own. Code 6 is ERROR_INVALID_HANDLE, since the page has
  // no open device to reset.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Device reset failed. GetLastError = 6"});
}

}  // namespace
}  // namespace hestora::tests
