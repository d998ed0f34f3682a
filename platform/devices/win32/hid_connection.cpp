/*
 * Opens a HID interface path for overlapped I/O and serves reports, attributes, serial number and
 * collection data over that one handle. Readers take turns through ReaderTurns and share a single
 * pending ReadFile, whose buffer and OVERLAPPED live in the connection and outlast the call that
 * started it. Writers queue on a mutex and each wait for their own transfer. CancelReads and
 * MarkGone wake a waiting reader through m_wake. Failures mostly pass through Failed, which
 * remembers when the device has left so that later transfers end at once.
 */
#include "platform/devices/win32/hid_connection.h"

#include <windows.h>
// mingw-w64's hid.dll declarations lack C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/win32/wide_text.h"
#include "platform/devices/reader_turns.h"
#include "platform/devices/win32/host_collection.h"
#include "platform/devices/win32/instance_ids.h"

namespace hestora::devices::win32 {

namespace {

// How long a write may wait for the device to take its report.
constexpr DWORD kWriteTimeoutMs = 5000;
// USB string descriptors hold at most 126 characters.
constexpr std::size_t kMaxSerialChars = 127;

class Event {
 public:
  // Manual reset and initially unset: once signalled it stays so until ResetEvent, which
  // ReadReport calls itself.
  Event() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() {
    if (m_event != nullptr) CloseHandle(m_event);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE Get() const { return m_event; }

 private:
  HANDLE m_event;
};

class NativeHidConnection : public HidConnection {
 public:
  NativeHidConnection(HANDLE handle, const HIDD_ATTRIBUTES& attributes, HidOpening opening)
      : m_handle(handle),
        m_attributes{attributes.VendorID, attributes.ProductID, attributes.VersionNumber},
        m_opening(std::move(opening)) {
    m_read.hEvent = m_readDone.Get();
  }

  ~NativeHidConnection() override {
    // Comes first so that the opener can forget this connection before anything in it is torn
    // down.
    m_opening.closing(this);
    if (m_reading) {
      // The driver may still write to m_buffer and m_read, so the cancelled read has to finish
      // before the members are freed; TRUE makes the call wait for that.
      CancelIoEx(m_handle, &m_read);
      DWORD ignored = 0;
      GetOverlappedResult(m_handle, &m_read, &ignored, TRUE);
    }
    CloseHandle(m_handle);
  }

  // The flag is set before the event, so a reader woken by it finds m_gone true and reports a lost
  // device, not a cancel.
  void MarkGone() override {
    m_gone = true;
    SetEvent(m_wake.Get());
  }

  // One read stays under way from one call to the next, so a report that
  // arrives between two calls is never lost to a cancelled read; a call that
  // times out or is cancelled leaves it for the next.
  std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned,
                           std::chrono::milliseconds timeout) override {
    returned = 0;
    // Noted before waiting for the turn, so a cancel that comes during the wait is still noticed
    // after it.
    const std::uint64_t cancels = m_turns.Cancels();
    const TransferDeadline deadline(timeout);
    std::optional<ReaderTurns::Turn> turn;
    if (const auto wait = m_turns.Take(cancels, deadline.At(), turn); wait != ReaderTurns::Wait::Taken)
      return wait == ReaderTurns::Wait::TimedOut ? ERROR_SEM_TIMEOUT : ERROR_OPERATION_ABORTED;
    // Reset first, then check. A cancel or removal before the reset is caught by the two checks
    // below, and one after it leaves the event set for the wait. The other way round, a wake-up
    // between check and reset would be lost.
    ResetEvent(m_wake.Get());
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    if (m_turns.CancelledSince(cancels)) return ERROR_OPERATION_ABORTED;
    if (!m_reading) {
      // Resized only while no read is pending, because ReadFile keeps the pointer until it
      // completes.
      m_buffer.resize(report.size());
      ResetEvent(m_readDone.Get());
      if (!ReadFile(m_handle, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), nullptr, &m_read) &&
          GetLastError() != ERROR_IO_PENDING)
        return Failed(GetLastError());
      m_reading = true;
    }
    // When both events are set the lower index wins, so a report that has already arrived is
    // delivered ahead of a cancel.
    const HANDLE waits[2] = {m_readDone.Get(), m_wake.Get()};
    const DWORD woken = WaitForMultipleObjects(
        2, waits, FALSE, deadline.MsLeft() < 0 ? INFINITE : static_cast<DWORD>(deadline.MsLeft()));
    // m_reading stays true on this and the next return, which is how the following call picks up
    // the same read.
    if (woken == WAIT_TIMEOUT) return ERROR_SEM_TIMEOUT;
    if (woken == WAIT_OBJECT_0 + 1) return m_gone ? ERROR_DEVICE_NOT_CONNECTED : ERROR_OPERATION_ABORTED;
    if (woken != WAIT_OBJECT_0) return Failed(GetLastError());
    DWORD read = 0;
    // Cleared before the result is known, so a failed read is not waited on again and the next
    // call starts a new one.
    m_reading = false;
    if (!GetOverlappedResult(m_handle, &m_read, &read, FALSE)) return Failed(GetLastError());
    // The pending read may have been started by a call with a different buffer size: 64 bytes read
    // for a caller now offering 16 gives 16.
    const std::size_t length = std::min<std::size_t>(read, report.size());
    std::memcpy(report.data(), m_buffer.data(), length);
    returned = static_cast<std::uint32_t>(length);
    return ERROR_SUCCESS;
  }

  void CancelReads() override {
    m_turns.Cancel();
    SetEvent(m_wake.Get());
  }

  std::uint32_t WriteReport(std::span<const std::uint8_t> report) override {
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    std::lock_guard lock(m_writeMutex);
    Event done;
    OVERLAPPED write{};
    write.hEvent = done.Get();
    if (!WriteFile(m_handle, report.data(), static_cast<DWORD>(report.size()), nullptr, &write) &&
        GetLastError() != ERROR_IO_PENDING)
      return Failed(GetLastError());
    DWORD written = 0;
    if (WaitForSingleObject(done.Get(), kWriteTimeoutMs) != WAIT_OBJECT_0) {
      // The OVERLAPPED and its event are on this stack frame, so the cancelled write must be over
      // before returning. The answer is a timeout even if the write completed just then.
      CancelIoEx(m_handle, &write);
      GetOverlappedResult(m_handle, &write, &written, TRUE);
      return ERROR_SEM_TIMEOUT;
    }
    if (!GetOverlappedResult(m_handle, &write, &written, FALSE)) return Failed(GetLastError());
    // A short write counts as a failure.
    return written == report.size() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
  }

  std::uint32_t FlushInput() override {
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    return HidD_FlushQueue(m_handle) ? ERROR_SUCCESS : Failed(GetLastError());
  }

  std::uint32_t Attributes(HidAttributes& attributes) override {
    attributes = m_attributes;
    return m_gone ? ERROR_DEVICE_NOT_CONNECTED : ERROR_SUCCESS;
  }

  std::uint32_t SerialNumber(std::u16string& serial) override {
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    // 127 zeroed characters take 254 bytes and the call is offered 252, so the last one stays zero
    // and ends the string.
    wchar_t text[kMaxSerialChars] = {};
    if (!HidD_GetSerialNumberString(m_handle, text, sizeof text - sizeof(wchar_t))) return Failed(GetLastError());
    serial.assign(reinterpret_cast<const char16_t*>(text));
    return ERROR_SUCCESS;
  }

  std::uint32_t HostCollection(platform::hid::TopLevelCollection& collection) override {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(m_handle, &preparsed)) return Failed(GetLastError());
    // Ownership of the preparsed data passes on here, so it is not freed in this method.
    return DescribeHostCollection(preparsed, collection);
  }

 private:
  // Turns a system error into the caller's answer. Once a device is found gone, m_gone stays set
  // and present is not asked again.
  std::uint32_t Failed(DWORD error) {
    const std::uint32_t seen = m_gone ? ERROR_DEVICE_NOT_CONNECTED : DeviceErrorOf(error, m_opening.present());
    if (seen == ERROR_DEVICE_NOT_CONNECTED) m_gone = true;
    return seen;
  }

  const HANDLE m_handle;
  const HidAttributes m_attributes;
  const HidOpening m_opening;
  std::atomic<bool> m_gone{false};
  Event m_wake;  // set by CancelReads and MarkGone
  ReaderTurns m_turns;
  // The read under way, touched only by the reader whose turn it is.
  Event m_readDone;
  OVERLAPPED m_read{};
  std::vector<std::uint8_t> m_buffer;
  bool m_reading = false;
  std::mutex m_writeMutex;
};

}  // namespace

std::unique_ptr<HidConnection> OpenHidCollection(const std::string& devicePath, std::uint32_t desiredAccess,
                                                 std::uint32_t shareMode, HidOpening opening, std::uint32_t& error) {
  const HANDLE handle = CreateFileW(platform::detail::Widen(devicePath).c_str(), desiredAccess, shareMode, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  // The ids are looked at only if they could be read. A device that is not served gets the same
  // answer as a missing one.
  if (!HidD_GetAttributes(handle, &attributes) || !opening.served({attributes.VendorID, attributes.ProductID})) {
    CloseHandle(handle);
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  error = ERROR_SUCCESS;
  // From here the connection owns the handle and closes it.
  return std::make_unique<NativeHidConnection>(handle, attributes, std::move(opening));
}

}  // namespace hestora::devices::win32
