// Reports through handles of simulated HID collections: routing, queues,
// lengths checked above the bus, synchronous and overlapped reads, removal
// and the device's faults.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <tuple>
#include <thread>

#include "platform/core/events.h"
#include "platform/core/last_error.h"
#include "platform/core/waits.h"
#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/hidsdi.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "tests/platform/devices/sim/hid_fixture.h"

namespace hestora::devices::testing {
namespace {

using namespace hestora::platform;
using Report = std::vector<std::uint8_t>;

// Bounded well below a second: an answer that is due comes at once.
constexpr std::uint32_t kWaitMs = 500;

// A report of the collection without ids: id byte 0, then eight bytes.
Report Vendor(std::uint8_t fill) {
  Report report(9, fill);
  report[0] = 0;
  return report;
}

// Adds a read that does not block to the fixture. TryRead needs a handle opened as overlapped, and
// no other read may be pending on it.
class HidIo : public SimHidTest {
 protected:
  // A report waiting for this handle now, read without blocking.
  std::optional<Report> TryRead(HANDLE handle, std::size_t length) {
    OVERLAPPED overlapped{};
    Report report(length);
    std::uint32_t read = 0;
    // Success at once means that a report was already queued. The buffer may be larger than the
    // report, so it is cut to the length read.
    if (ReadFile(handle, report.data(), static_cast<std::uint32_t>(length), &read, &overlapped)) {
      report.resize(read);
      return report;
    }
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    // The pending read still points at the local buffer and OVERLAPPED, so it must end before they
    // go out of scope. Cancelling also frees the handle for the next read, as it takes one at a
    // time.
    EXPECT_TRUE(CancelIo(handle));
    return std::nullopt;
  }
};

// The report id picks the collection: 1 goes to the vendor handles, 2 to the consumer handle. Each
// handle has its own queue, so reading from the first does not take the report away from the
// second.
TEST_F(HidIo, InputReportsReachEveryHandleOfTheirCollectionOnly) {
  auto device = AttachHid("mic", kTwoCollectionDescriptor);
  HANDLE first = Open("sim:mic:hid:0", true);
  HANDLE second = Open("sim:mic:hid:0", true);
  HANDLE consumer = Open("sim:mic:hid:1", true);
  ASSERT_NE(consumer, INVALID_HANDLE_VALUE);

  ASSERT_TRUE(device->SendInput(Report{1, 10, 11, 12, 13}));
  EXPECT_EQ(TryRead(first, 5), (Report{1, 10, 11, 12, 13}));
  EXPECT_EQ(TryRead(second, 5), (Report{1, 10, 11, 12, 13}));
  EXPECT_EQ(TryRead(consumer, 2), std::nullopt);

  ASSERT_TRUE(device->SendInput(Report{2, 0x01}));
  EXPECT_EQ(TryRead(consumer, 2), (Report{2, 0x01}));
  EXPECT_EQ(TryRead(first, 5), std::nullopt);

  // Unknown ids and wrong lengths are no report of the device.
  EXPECT_FALSE(device->SendInput(Report{3, 0}));
  // Id 1 calls for 5 bytes, the id and four of data, so three are refused.
  EXPECT_FALSE(device->SendInput(Report{1, 10, 11}));
}

TEST_F(HidIo, EachHandleQueuesFromItsOpeningAndDropsTheOldestWhenFull) {
  auto device = AttachHid("mic", kVendorDescriptor);
  ASSERT_TRUE(device->SendInput(Vendor(0xEE)));  // before any handle
  HANDLE handle = Open("sim:mic:hid:0", true);
  // Eight more than a queue holds, so reports 0 to 7 are pushed out and the first one left is
  // number 8. The number travels in one byte, so the total must not exceed 256 for the comparison
  // below to hold.
  const std::size_t sent = sim::SimHidDevice::kInputQueueReports + 8;
  for (std::size_t i = 0; i < sent; ++i)
    ASSERT_TRUE(device->SendInput(Report{0, static_cast<std::uint8_t>(i), 0, 0, 0, 0, 0, 0, 0}));
  for (std::size_t i = sent - sim::SimHidDevice::kInputQueueReports; i < sent; ++i) {
    const auto report = TryRead(handle, 9);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)[1], i);
  }
  // The queue is now empty, so neither the report sent before the opening nor a dropped one turns
  // up late.
  EXPECT_EQ(TryRead(handle, 9), std::nullopt);

  ASSERT_TRUE(device->SendInput(Vendor(0)));
  // Flushing discards what is queued for this handle, so the read after it finds nothing.
  EXPECT_TRUE(HidD_FlushQueue(handle));
  EXPECT_EQ(TryRead(handle, 9), std::nullopt);
}

TEST_F(HidIo, LengthsAreCheckedAgainstTheCollectionsCapabilities) {
  auto device = AttachHid("mic", kTwoCollectionDescriptor);
  HANDLE vendor = Open("sim:mic:hid:0");
  HANDLE consumer = Open("sim:mic:hid:1");
  std::array<std::uint8_t, 16> buffer{};
  std::uint32_t done = 0;
  struct Case {
    const char* what;
    bool ok;
  };
  // The vendor collection's reports are 5 bytes with the id, in both directions: 4 is too short
  // for a read or a write, and a write of 6 is too long. The consumer collection has no output
  // report, so no length fits it.
  for (const Case& c : {
           Case{"read into less than the input length", ReadFile(vendor, buffer.data(), 4, &done, nullptr)},
           Case{"write shorter than the output length", WriteFile(vendor, buffer.data(), 4, &done, nullptr)},
           Case{"write longer than the output length", WriteFile(vendor, buffer.data(), 6, &done, nullptr)},
           Case{"write to a collection without output reports", WriteFile(consumer, buffer.data(), 2, &done, nullptr)},
       }) {
    EXPECT_FALSE(c.ok) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER) << c.what;
  }
  // The refused writes were stopped before the device, which has recorded none of them.
  EXPECT_TRUE(device->OutputReports().empty());

  // A larger read buffer is fine: one report, of its own length.
  ASSERT_TRUE(device->SendInput(Report{1, 1, 2, 3, 4}));
  // The handle is synchronous, so the report is sent first and the read finds it waiting.
  ASSERT_TRUE(ReadFile(vendor, buffer.data(), buffer.size(), &done, nullptr));
  EXPECT_EQ(done, 5u);
}

TEST_F(HidIo, OutputReportsGoToTheModelWhichAnswers) {
  auto device = AttachHid("mic", kTwoCollectionDescriptor);
  // A rule matches on the leading bytes of an output report: 1, 0x10 fits the command below
  // whatever follows, while 1, 0x11 does not. Its two answers carry different ids and so go to
  // different collections.
  device->AddRule({{1, 0x10}, {{1, 0x90, 0, 0, 1}, {2, 0x02}}});
  HANDLE vendor = Open("sim:mic:hid:0", true);
  HANDLE consumer = Open("sim:mic:hid:1", true);

  const Report command{1, 0x10, 7, 7, 7};
  std::uint32_t done = 0;
  ASSERT_TRUE(WriteFile(vendor, command.data(), 5, &done, nullptr));
  EXPECT_EQ(done, 5u);
  const Report unanswered{1, 0x11, 0, 0, 0};
  ASSERT_TRUE(WriteFile(vendor, unanswered.data(), 5, &done, nullptr));
  // The device records each accepted write in order, whether or not a rule answers it.
  EXPECT_EQ(device->OutputReports(), (std::vector<Report>{command, unanswered}));

  EXPECT_EQ(TryRead(vendor, 5), (Report{1, 0x90, 0, 0, 1}));
  EXPECT_EQ(TryRead(consumer, 2), (Report{2, 0x02}));
  // The second write matched no rule, so nothing follows the one vendor answer.
  EXPECT_EQ(TryRead(vendor, 5), std::nullopt);
}

TEST_F(HidIo, AnOverlappedReadCompletesIntoItsEvent) {
  auto device = AttachHid("mic", kVendorDescriptor);
  HANDLE handle = Open("sim:mic:hid:0", true);
  // An auto-reset event, not signalled at first. The successful wait further down resets it, so
  // the signal checked at the end of the test can only come from the second read.
  HANDLE event = CreateEvent(nullptr, false, false, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  Report report(9);
  std::uint32_t done = 0;
  ASSERT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Asking without waiting leaves the read pending and reports it as incomplete.
  EXPECT_FALSE(GetOverlappedResult(handle, &overlapped, &done, false));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  // Sent from another thread, so that this one can already be waiting on the event when the report
  // arrives.
  std::thread sender([&] { device->SendInput(Report{0, 1, 2, 3, 4, 5, 6, 7, 8}); });
  EXPECT_EQ(WaitForSingleObject(event, kWaitMs), WAIT_OBJECT_0);
  sender.join();
  ASSERT_TRUE(GetOverlappedResult(handle, &overlapped, &done, false));
  EXPECT_EQ(done, 9u);
  EXPECT_EQ(report, (Report{0, 1, 2, 3, 4, 5, 6, 7, 8}));

  // A report already queued completes the read at once, event and all.
  ASSERT_TRUE(device->SendInput(Vendor(3)));
  // The call returns true here instead of pending, yet still sets the event, so a caller that
  // waits on the event in both cases does not hang.
  ASSERT_TRUE(ReadFile(handle, report.data(), 9, &done, &overlapped));
  EXPECT_EQ(done, 9u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(HidIo, CancelIoEndsThePendingReadAndTheNextOneWaitsAgain) {
  auto device = AttachHid("mic", kVendorDescriptor);
  HANDLE handle = Open("sim:mic:hid:0", true);
  // A manual-reset event, which stays signalled after a wait. The timeout seen after the second
  // read therefore proves that starting a read resets it.
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  Report report(9);
  std::uint32_t done = 0;
  ASSERT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));
  ASSERT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));  // one at a time
  EXPECT_EQ(GetLastError(), ERROR_BUSY);

  // The refused second read shares the OVERLAPPED with the first but must not disturb it: the
  // cancel still finds the first one pending and ends it as aborted.
  EXPECT_TRUE(CancelIo(handle));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(handle, &overlapped, &done, true));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

  ASSERT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // reset by the new read
  ASSERT_TRUE(device->SendInput(Vendor(5)));
  // Waiting for the result is fine here, as the report has already been sent.
  ASSERT_TRUE(GetOverlappedResult(handle, &overlapped, &done, true));
  EXPECT_EQ(report, Vendor(5));
  CloseHandle(event);
}

TEST_F(HidIo, ClosingAHandleWithAReadPendingAbortsIt) {
  AttachHid("mic", kVendorDescriptor);
  HANDLE handle = Open("sim:mic:hid:0", true);
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  Report report(9);
  ASSERT_FALSE(ReadFile(handle, report.data(), 9, nullptr, &overlapped));
  // The handle is closed by hand below, so it has to leave the fixture's list or TearDown would
  // close it a second time.
  m_handles.clear();
  ASSERT_TRUE(CloseHandle(handle));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // The closed handle can no longer be asked for the result, so the status is read from the
  // OVERLAPPED itself, where it is the plain error code.
  EXPECT_EQ(overlapped.Internal, ERROR_OPERATION_ABORTED);
  CloseHandle(event);
}

TEST_F(HidIo, ADeviceThatLeavesEndsThePendingReadWithNotConnected) {
  auto device = AttachHid("mic", kVendorDescriptor);
  HANDLE handle = Open("sim:mic:hid:0", true);
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  Report report(9);
  std::uint32_t done = 0;
  ASSERT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));

  // Removing the device does not close the handle. The pending read is woken through its event,
  // and later reads, writes and queries on the handle fail with the same error.
  m_bus->Remove(*device);
  EXPECT_EQ(WaitForSingleObject(event, kWaitMs), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(handle, &overlapped, &done, false));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(ReadFile(handle, report.data(), 9, &done, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(WriteFile(handle, report.data(), 9, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // The attribute query fails too, although the attributes of a device do not change.
  HIDD_ATTRIBUTES attributes{};
  EXPECT_FALSE(HidD_GetAttributes(handle, &attributes));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  CloseHandle(event);
}

TEST_F(HidIo, TimeOutAndCancelAtTheSeam) {
  AttachHid("mic", kVendorDescriptor);
  std::uint32_t error = 0;
  // Works on the bus connection directly, below the file handles, so errors come back as return
  // values and not through GetLastError.
  auto connection = m_bus->Open("sim:mic:hid:0", 0, 0, error);
  ASSERT_TRUE(connection);
  Report report(9);
  std::uint32_t returned = 0;
  // Nothing moves the virtual clock here, so the 10 ms have to run out in real time.
  EXPECT_EQ(connection->ReadReport(report, returned, std::chrono::milliseconds(10)), ERROR_SEM_TIMEOUT);

  std::atomic<bool> ended{false};
  std::uint32_t result = 0;
  std::thread reader([&] {
    std::uint32_t length = 0;
    // The wait is bounded, so the loop below ends even if no cancel takes effect; the result would
    // then be a timeout and the last check would fail.
    result = connection->ReadReport(report, length, std::chrono::milliseconds(kWaitMs));
    ended = true;
  });
  // Until the reader has seen it: it may not be waiting yet.
  while (!ended) {
    connection->CancelReads();
    std::this_thread::yield();
  }
  // The result is a plain variable written by the reader, so it is read only after the join.
  reader.join();
  EXPECT_EQ(result, ERROR_OPERATION_ABORTED);
}

TEST_F(HidIo, FaultsAtTheDevicesReports) {
  struct Case {
    const char* name;
    std::function<void(sim::SimHidDevice&)> arm;
    std::uint32_t secondReadError;  // the first report reads fine
  };
  int index = 0;
  // Both faults are armed for report 2, so report 1 is delivered as usual. The first case passes
  // its error number 31 through unchanged, the second makes the device leave the bus.
  for (const Case& c : {
           Case{"read error", [](sim::SimHidDevice& d) { d.FailReadAt(2, 31); }, 31},
           Case{"leaves at the report", [](sim::SimHidDevice& d) { d.LeaveAt(2); }, ERROR_DEVICE_NOT_CONNECTED},
       }) {
    SCOPED_TRACE(c.name);
    // The device of the first case stays attached, so the second needs another name: mic0, then
    // mic1.
    const std::string name = "mic" + std::to_string(index++);
    auto device = AttachHid(name, kVendorDescriptor);
    HANDLE handle = Open("sim:" + name + ":hid:0", true);
    // Armed before anything is sent, so that the count of 2 falls on the second report below.
    c.arm(*device);
    ASSERT_TRUE(device->SendInput(Vendor(1)));
    EXPECT_EQ(TryRead(handle, 9), Vendor(1));
    device->SendInput(Vendor(2));
    OVERLAPPED overlapped{};
    Report report(9);
    // The fault must already show when the read starts. A read left waiting would fail as well,
    // but with ERROR_IO_PENDING.
    EXPECT_FALSE(ReadFile(handle, report.data(), 9, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), c.secondReadError);
  }
}

TEST_F(HidIo, WriteErrorsAndDelayedReplies) {
  auto device = AttachHid("mic", kVendorDescriptor);
  // Reports of this collection start with id byte 0, so this one-byte pattern matches every valid
  // write.
  device->AddRule({{0}, {Vendor(0x42)}});
  HANDLE handle = Open("sim:mic:hid:0", true);
  const Report command(9, 0);
  std::uint32_t done = 0;

  // Arms one failure only: the next write fails and is not recorded, and the same write after it
  // succeeds.
  device->FailWrites(ERROR_GEN_FAILURE, 1);
  EXPECT_FALSE(WriteFile(handle, command.data(), 9, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_TRUE(device->OutputReports().empty());

  // The delay runs on the virtual clock: nothing may arrive at 0 or 199 ms, and the answer is due
  // at exactly 200. Waiting until the bus is idle before each read makes an empty queue mean that
  // the answer is not due, not that the bus is still busy.
  device->SetReplyDelay(std::chrono::milliseconds(200));
  ASSERT_TRUE(WriteFile(handle, command.data(), 9, &done, nullptr));
  m_bus->WaitUntilIdle();
  EXPECT_EQ(TryRead(handle, 9), std::nullopt);
  Advance(std::chrono::milliseconds(199));
  m_bus->WaitUntilIdle();
  EXPECT_EQ(TryRead(handle, 9), std::nullopt);
  Advance(std::chrono::milliseconds(1));
  m_bus->WaitUntilIdle();
  EXPECT_EQ(TryRead(handle, 9), Vendor(0x42));
}

TEST_F(HidIo, HidQueriesOnAHandle) {
  AttachHid("mic", kTwoCollectionDescriptor);
  HANDLE vendor = Open("sim:mic:hid:0");
  HANDLE consumer = Open("sim:mic:hid:1");

  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(vendor, &attributes));
  EXPECT_EQ(attributes.Size, sizeof(HIDD_ATTRIBUTES));
  EXPECT_EQ(attributes.VendorID, ids::VID_KORVANE);
  EXPECT_EQ(attributes.ProductID, ids::PID_TALVIO2_A);
  EXPECT_EQ(attributes.VersionNumber, 0x0102);

  std::array<char16_t, 8> serial{};
  // The size is in bytes: seven characters and the terminator take 16, which is just what the
  // array has. 14 bytes hold the characters alone and are refused.
  ASSERT_TRUE(HidD_GetSerialNumberString(vendor, serial.data(), sizeof serial));
  EXPECT_EQ(std::u16string(serial.data()), u"SN-0042");
  EXPECT_FALSE(HidD_GetSerialNumberString(vendor, serial.data(), 14));  // no room for the terminator
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Each handle describes only its own collection. The lengths include the id byte: 4 + 1 for the
  // vendor reports, 1 + 1 for the consumer ones.
  for (const auto& [handle, usagePage, inputLength] :
       {std::tuple{vendor, 0xFFA0, 5}, std::tuple{consumer, 0x000C, 2}}) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(handle, &preparsed));
    HIDP_CAPS caps{};
    EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, usagePage);
    EXPECT_EQ(caps.InputReportByteLength, inputLength);
    EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
  }
}

// Two different refusals: a device that is not HID opens normally but does not support these
// calls, while an event is no device handle at all. Both reads are synchronous, so they must be
// refused before any wait for a report.
TEST_F(HidIo, HidCallsOnAnotherKindOfHandle) {
  m_bus->Attach(std::make_shared<sim::SimDfuDevice>("dfu", std::vector<std::uint8_t>{}));
  HANDLE dfu = Open("sim:dfu:0");
  ASSERT_NE(dfu, INVALID_HANDLE_VALUE);
  std::array<std::uint8_t, 9> buffer{};
  HIDD_ATTRIBUTES attributes{};
  EXPECT_FALSE(ReadFile(dfu, buffer.data(), 9, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(HidD_GetAttributes(dfu, &attributes));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  HANDLE event = CreateEvent(nullptr, true, false, nullptr);
  EXPECT_FALSE(ReadFile(event, buffer.data(), 9, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
}

}  // namespace
}  // namespace hestora::devices::testing
