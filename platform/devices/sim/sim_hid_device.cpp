/*
 * Simulates a HID device whose report descriptor decides its collections, each offered as one
 * interface. Input runs from SendInput into the ring of each open handle on the owning collection,
 * where ReadReport waits for it; timed input waits in m_planned until RunDue sends it. Output runs
 * from a handle through Write to OnOutputReport, where the scripted device looks up its rules and
 * answers through Reply. Locks are taken in the order device, then handle, and the device's lock
 * is released before the bus is called to wake or to remove the device.
 */
#include "platform/devices/sim/sim_hid_device.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <stdexcept>

#include "platform/core/last_error.h"
#include "platform/devices/guid.h"
#include "platform/devices/sim/sim_bus.h"

namespace hestora::devices::sim {

using platform::ERROR_DEVICE_NOT_CONNECTED;
using platform::ERROR_OPERATION_ABORTED;
using platform::ERROR_SEM_TIMEOUT;
using platform::ERROR_SUCCESS;
using std::chrono::milliseconds;

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// One open handle of a collection: its own ring of input reports, sized at
// opening so that no report allocates.
class SimHidHandle : public DeviceConnection {
 public:
  SimHidHandle(SimHidDevice& device, std::size_t collection)
      : m_device(device),
        m_collection(collection),
        m_slotSize(device.Collections()[collection].inputReportLength),
        m_storage(SimHidDevice::kInputQueueReports * m_slotSize),
        m_slots(SimHidDevice::kInputQueueReports) {}
  // Runs before the ring is destroyed, so the device cannot push into a dead handle. The device
  // must outlive its handles.
  ~SimHidHandle() override { m_device.Detach(this); }

  std::size_t Collection() const { return m_collection; }

  // With the device's lock held: one report, or an error in its place.
  void Push(std::span<const std::uint8_t> report, std::uint32_t error) {
    {
      std::lock_guard lock(m_mutex);
      // In a ring of 4 with head 3 and count 4, the head moves to 0 and the count to 3, so the new
      // report lands in slot 3, the one just freed.
      if (m_count == m_slots.size()) {  // the oldest makes room
        m_head = (m_head + 1) % m_slots.size();
        --m_count;
      }
      const std::size_t at = (m_head + m_count) % m_slots.size();
      const std::size_t length = std::min(report.size(), m_slotSize);
      if (length != 0) std::memcpy(m_storage.data() + at * m_slotSize, report.data(), length);
      m_slots[at] = {length, error};
      ++m_count;
    }
    m_ready.notify_all();
  }

  void Gone() {
    {
      std::lock_guard lock(m_mutex);
      m_gone = true;
    }
    m_ready.notify_all();
  }

  // The cancel count is noted at the start, so a cancel ends the reads already waiting and not a
  // later one, and no flag has to be reset. A device that has left wins over queued reports, which
  // are then not delivered; a cancelled read leaves the queue as it is for the next.
  std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned, milliseconds timeout) override {
    returned = 0;
    std::unique_lock lock(m_mutex);
    const std::uint64_t cancels = m_cancels;
    const bool woken = m_ready.wait_for(lock, timeout, [&] { return m_gone || m_count != 0 || m_cancels != cancels; });
    if (m_gone) return ERROR_DEVICE_NOT_CONNECTED;
    if (m_cancels != cancels) return ERROR_OPERATION_ABORTED;
    if (!woken) return ERROR_SEM_TIMEOUT;
    const Slot slot = m_slots[m_head];
    const std::uint8_t* data = m_storage.data() + m_head * m_slotSize;
    m_head = (m_head + 1) % m_slots.size();
    --m_count;
    // The error has used up its slot, so the next read goes on with the report behind it.
    if (slot.error != ERROR_SUCCESS) return slot.error;
    const std::size_t length = std::min(slot.length, report.size());
    if (length != 0) std::memcpy(report.data(), data, length);
    returned = static_cast<std::uint32_t>(length);
    return ERROR_SUCCESS;
  }

  void CancelReads() override {
    {
      std::lock_guard lock(m_mutex);
      ++m_cancels;
    }
    m_ready.notify_all();
  }

  std::uint32_t WriteReport(std::span<const std::uint8_t> report) override {
    return m_device.Write(m_collection, report);
  }

  std::uint32_t FlushInput() override {
    std::lock_guard lock(m_mutex);
    // The head may stay where it is, as Push counts from it. Queued errors are dropped too.
    m_count = 0;
    return ERROR_SUCCESS;
  }

  std::uint32_t ReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
    descriptor = m_device.Descriptor();
    return ERROR_SUCCESS;
  }
  std::size_t CollectionIndex() override { return m_collection; }
  std::uint32_t Attributes(HidAttributes& attributes) override {
    attributes = m_device.Attributes();
    return ERROR_SUCCESS;
  }
  std::uint32_t SerialNumber(std::u16string& serial) override {
    serial = m_device.Serial();
    return ERROR_SUCCESS;
  }

 private:
  struct Slot {
    std::size_t length = 0;
    std::uint32_t error = ERROR_SUCCESS;
  };

  SimHidDevice& m_device;
  const std::size_t m_collection;
  const std::size_t m_slotSize;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::vector<std::uint8_t> m_storage;
  std::vector<Slot> m_slots;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
  std::uint64_t m_cancels = 0;
  bool m_gone = false;
};

SimHidDevice::SimHidDevice(std::string name, std::vector<std::uint8_t> reportDescriptor, HidAttributes attributes,
                           std::u16string serial)
    : SimDevice(std::move(name), attributes.vendorId, attributes.productId),
      m_descriptor(std::move(reportDescriptor)),
      m_serial(std::move(serial)),
      m_attributes(attributes) {
  platform::hid::ParseFault fault;
  const auto status = platform::hid::ParseReportDescriptor(m_descriptor, m_collections, &fault);
  if (status != platform::HIDP_STATUS_SUCCESS)
    throw std::invalid_argument("device " + Name() + ": report descriptor refused at byte " +
                                std::to_string(fault.offset) + ": " + fault.message);
  // Interface i is collection i; OpenInterface relies on this and uses the interface index as the
  // collection index.
  for (std::size_t i = 0; i < m_collections.size(); ++i)
    AddInterface(platform::GUID_DEVINTERFACE_HID, "hid:" + std::to_string(i));
  m_handles.reserve(8);
}

SimHidDevice::~SimHidDevice() = default;

HidAttributes SimHidDevice::Attributes() const {
  std::lock_guard lock(m_mutex);
  return m_attributes;
}

void SimHidDevice::SetVersionNumber(std::uint16_t versionNumber) {
  std::lock_guard lock(m_mutex);
  m_attributes.versionNumber = versionNumber;
}

// The first byte is the report id, 0 for a collection without ids. The first collection that owns
// the id decides: if the length differs from its input report length, no other is tried. The
// binary search needs reportIds in ascending order.
std::optional<std::size_t> SimHidDevice::CollectionOf(std::span<const std::uint8_t> report) const {
  if (report.empty()) return std::nullopt;
  for (std::size_t i = 0; i < m_collections.size(); ++i) {
    const auto& ids = m_collections[i].reportIds;
    const bool owns = ids.empty() ? report[0] == 0 : std::binary_search(ids.begin(), ids.end(), report[0]);
    if (owns) return report.size() == m_collections[i].inputReportLength ? std::optional(i) : std::nullopt;
  }
  return std::nullopt;
}

// Reports are numbered from 1 across all collections, and a malformed one takes no number. With
// LeaveAt(3) two reports are delivered and the third removes the device instead of arriving. The
// result is true even when no handle is open to receive the report.
bool SimHidDevice::SendInput(std::span<const std::uint8_t> report) {
  const auto collection = CollectionOf(report);
  if (!collection) return false;
  bool leave = false;
  {
    std::lock_guard lock(m_mutex);
    const std::uint32_t number = ++m_inputsSent;
    leave = m_leaveAt == number;
    const auto failing = m_readErrors.find(number);
    const std::uint32_t error = failing != m_readErrors.end() ? failing->second : ERROR_SUCCESS;
    if (!leave)
      for (SimHidHandle* handle : m_handles)
        if (handle->Collection() == *collection) handle->Push(report, error);
  }
  // Leaving takes the bus's lock, never while holding the device's.
  if (leave && Bus() != nullptr) Bus()->Remove(*this);
  return true;
}

// The report is checked only when it falls due, and RunDue ignores a refusal, so a malformed one
// vanishes silently.
void SimHidDevice::PlanInput(milliseconds at, std::vector<std::uint8_t> report) {
  {
    std::lock_guard lock(m_mutex);
    m_planned.emplace(at, std::move(report));
  }
  if (Bus() != nullptr) Bus()->Wake();
}

// Without a bus there is no clock to plan on, so the reply goes out at once. At bus time 1200 ms a
// delay of 50 ms plans it for 1250 ms.
void SimHidDevice::Reply(std::span<const std::uint8_t> report) {
  milliseconds delay;
  {
    std::lock_guard lock(m_mutex);
    delay = m_replyDelay;
  }
  if (delay == milliseconds(0) || Bus() == nullptr) {
    SendInput(report);
    return;
  }
  PlanInput(Bus()->Now() + delay, {report.begin(), report.end()});
}

void SimHidDevice::FailReadAt(std::uint32_t reportNumber, std::uint32_t error) {
  std::lock_guard lock(m_mutex);
  m_readErrors[reportNumber] = error;
}

void SimHidDevice::LeaveAt(std::uint32_t reportNumber) {
  std::lock_guard lock(m_mutex);
  m_leaveAt = reportNumber;
}

void SimHidDevice::FailWrites(std::uint32_t error, std::optional<std::uint32_t> writeNumber) {
  std::lock_guard lock(m_mutex);
  m_writeError = error;
  m_failingWrite = writeNumber;
}

void SimHidDevice::SetReplyDelay(milliseconds delay) {
  std::lock_guard lock(m_mutex);
  m_replyDelay = delay;
}

std::vector<std::vector<std::uint8_t>> SimHidDevice::OutputReports() const {
  std::lock_guard lock(m_mutex);
  return m_outputs;
}

// Failed writes take a number too, but are neither recorded nor passed on: with FailWrites(error,
// 2), writes 1 and 3 succeed and the output count is 2. OnOutputReport runs without the lock
// because a reply from it takes the same mutex.
std::uint32_t SimHidDevice::Write(std::size_t collection, std::span<const std::uint8_t> report) {
  {
    std::lock_guard lock(m_mutex);
    const std::uint32_t number = ++m_writes;
    if (m_writeError != ERROR_SUCCESS && (!m_failingWrite || *m_failingWrite == number)) return m_writeError;
    ++m_outputCount;
    if (m_outputs.size() < kMaxRecordedOutputs) m_outputs.emplace_back(report.begin(), report.end());
  }
  return OnOutputReport(collection, report);
}

std::uint32_t SimHidDevice::OnRequest(const SimRequest&, std::uint32_t& returned) {
  returned = 0;
  return platform::ERROR_INVALID_FUNCTION;
}

// The index is not checked and must be that of a collection. The lock is declared after the
// handle, so if push_back throws it is released before the handle's destructor calls Detach.
std::unique_ptr<DeviceConnection> SimHidDevice::OpenInterface(std::size_t interfaceIndex) {
  auto handle = std::make_unique<SimHidHandle>(*this, interfaceIndex);
  std::lock_guard lock(m_mutex);
  m_handles.push_back(handle.get());
  return handle;
}

void SimHidDevice::Detach(SimHidHandle* handle) {
  std::lock_guard lock(m_mutex);
  std::erase(m_handles, handle);
}

void SimHidDevice::OnLeave() {
  std::lock_guard lock(m_mutex);
  for (SimHidHandle* handle : m_handles) handle->Gone();
}

std::optional<milliseconds> SimHidDevice::NextDue() const {
  std::lock_guard lock(m_mutex);
  if (m_planned.empty()) return std::nullopt;
  return m_planned.begin()->first;
}

// Takes one report per turn and sends it unlocked, as SendInput takes the same mutex. With reports
// at 10, 20 and 30 ms, a call at 20 sends two.
void SimHidDevice::RunDue(milliseconds now) {
  for (;;) {
    std::vector<std::uint8_t> report;
    {
      std::lock_guard lock(m_mutex);
      if (m_planned.empty() || m_planned.begin()->first > now) return;
      report = std::move(m_planned.begin()->second);
      m_planned.erase(m_planned.begin());
    }
    SendInput(report);
  }
}

nlohmann::json SimHidDevice::Report() const {
  nlohmann::json report = SimDevice::Report();
  report["serial"] = Utf8(m_serial);
  report["collections"] = m_collections.size();
  std::lock_guard lock(m_mutex);
  report["versionNumber"] = m_attributes.versionNumber;
  report["inputReports"] = m_inputsSent;
  auto outputs = nlohmann::json::array();
  for (const auto& output : m_outputs) outputs.push_back(Hex(output));
  // The count goes on after kMaxRecordedOutputs, so it can exceed the recorded list.
  report["outputReports"] = {{"count", m_outputCount}, {"recorded", std::move(outputs)}};
  return report;
}

// The first rule that matches wins, so a longer prefix must be added before a shorter one that it
// begins with. An empty prefix matches any report.
void SimScriptedHidDevice::AddRule(Rule rule) {
  std::lock_guard lock(m_rulesMutex);
  m_rules.push_back(std::move(rule));
}

std::uint32_t SimScriptedHidDevice::OnOutputReport(std::size_t, std::span<const std::uint8_t> report) {
  std::vector<std::vector<std::uint8_t>> replies;
  {
    std::lock_guard lock(m_rulesMutex);
    for (const Rule& rule : m_rules) {
      if (rule.outputPrefix.size() > report.size() ||
          !std::equal(rule.outputPrefix.begin(), rule.outputPrefix.end(), report.begin()))
        continue;
      // Copied so that the replies go out after the lock is released. With no match the write
      // still succeeds, without a reply.
      replies = rule.replies;
      break;
    }
  }
  for (const auto& reply : replies) Reply(reply);
  return ERROR_SUCCESS;
}

}  // namespace hestora::devices::sim
