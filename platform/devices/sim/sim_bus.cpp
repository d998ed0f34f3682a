#include "platform/devices/sim/sim_bus.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/core/last_error.h"

namespace hestora::devices::sim {

using std::chrono::milliseconds;

struct SimBus::Attachment {
  std::shared_ptr<SimDevice> device;
  milliseconds arriveAt{0};
  std::optional<milliseconds> leaveAt;  // guarded by the bus's lock
  // Whether leaveAt is set: a handle to a stay without an end needs neither
  // the lock nor the clock for each request.
  std::atomic<bool> ends{false};

  bool CoversTime(milliseconds now) const { return arriveAt <= now && (!leaveAt || now < *leaveAt); }
};

namespace {

constexpr std::string_view kPathPrefix = "sim:";

std::string DevicePath(const SimDevice& device, std::size_t interfaceIndex) {
  return std::string(kPathPrefix) + device.Name() + ":" + std::to_string(interfaceIndex);
}

// "sim:NAME:INDEX" into its parts; false for anything else.
bool ParseDevicePath(const std::string& path, std::string& name, std::size_t& interfaceIndex) {
  if (!path.starts_with(kPathPrefix)) return false;
  const std::size_t colon = path.rfind(':');
  if (colon < kPathPrefix.size() + 1 || colon + 1 == path.size()) return false;
  name = path.substr(kPathPrefix.size(), colon - kPathPrefix.size());
  const char* first = path.data() + colon + 1;
  const char* last = path.data() + path.size();
  const auto [end, ec] = std::from_chars(first, last, interfaceIndex);
  return ec == std::errc() && end == last;
}

// A handle's view of one stay of a device: once that stay is over, the handle
// is dead, even if the device comes back later.
class SimConnection : public DeviceConnection {
 public:
  SimConnection(std::shared_ptr<SimBus> bus, std::shared_ptr<SimBus::Attachment> attachment, std::size_t interfaceIndex)
      : m_bus(std::move(bus)), m_attachment(std::move(attachment)), m_interfaceIndex(interfaceIndex) {}

  std::uint32_t Control(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, void* out,
                        std::uint32_t outSize, std::uint32_t& returned) override {
    returned = 0;
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    const SimRequest request{m_interfaceIndex, ioControlCode,
                             std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(in), inSize),
                             std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), outSize)};
    const std::uint32_t error = m_attachment->device->OnRequest(request, returned);
    if (error != platform::ERROR_SUCCESS) returned = 0;
    return error;
  }

 private:
  std::shared_ptr<SimBus> m_bus;
  std::shared_ptr<SimBus::Attachment> m_attachment;
  std::size_t m_interfaceIndex;
};

}  // namespace

SimBus::SimBus() {
  const auto start = std::chrono::steady_clock::now();
  m_clock = [start] { return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start); };
}

SimBus::~SimBus() {
  for (const auto& device : m_devices) device->m_bus = nullptr;
}

void SimBus::SetClock(Clock clock) {
  std::lock_guard lock(m_mutex);
  m_clock = std::move(clock);
}

milliseconds SimBus::Now() const {
  std::lock_guard lock(m_mutex);
  return m_clock();
}

void SimBus::Attach(std::shared_ptr<SimDevice> device, std::optional<milliseconds> arriveAt,
                    std::optional<milliseconds> leaveAt) {
  if (!device) throw std::invalid_argument("no device to attach");
  std::lock_guard lock(m_mutex);
  const bool known = std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
  if (!known) {
    for (const auto& other : m_devices)
      if (other->Name() == device->Name())
        throw std::invalid_argument("a device named \"" + device->Name() + "\" is already on the bus");
    if (device->m_bus != nullptr && device->m_bus != this)
      throw std::invalid_argument("device \"" + device->Name() + "\" is on another bus");
    device->m_bus = this;
    m_devices.push_back(device);
  }
  const milliseconds now = m_clock();
  auto attachment = std::make_shared<Attachment>();
  attachment->device = device;
  attachment->arriveAt = arriveAt.value_or(now);
  attachment->leaveAt = leaveAt;
  attachment->ends = leaveAt.has_value();
  m_attachments.push_back(std::move(attachment));
}

void SimBus::Remove(const SimDevice& device, std::optional<milliseconds> at) {
  std::lock_guard lock(m_mutex);
  const milliseconds when = at.value_or(m_clock());
  // A stay that has not begun by then (a later arrival) is left as it is.
  for (const auto& attachment : m_attachments) {
    if (attachment->device.get() != &device || attachment->arriveAt > when) continue;
    if (!attachment->leaveAt || *attachment->leaveAt > when) {
      attachment->leaveAt = when;
      attachment->ends = true;
    }
  }
}

std::shared_ptr<SimBus::Attachment> SimBus::CurrentAttachment(const SimDevice& device, milliseconds now) const {
  for (const auto& attachment : m_attachments)
    if (attachment->device.get() == &device && attachment->CoversTime(now)) return attachment;
  return nullptr;
}

bool SimBus::IsPresent(const SimDevice& device) const {
  std::lock_guard lock(m_mutex);
  return CurrentAttachment(device, m_clock()) != nullptr;
}

bool SimBus::IsCurrent(const Attachment& attachment) const {
  // Handles are only opened on a stay that has begun.
  if (!attachment.ends.load()) return true;
  std::lock_guard lock(m_mutex);
  return attachment.CoversTime(m_clock());
}

std::vector<std::shared_ptr<SimDevice>> SimBus::Devices() const {
  std::lock_guard lock(m_mutex);
  return m_devices;
}

std::shared_ptr<SimDevice> SimBus::Find(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  for (const auto& device : m_devices)
    if (device->Name() == name) return device;
  return nullptr;
}

void SimBus::FailEnumeration(const platform::GUID& interfaceClass, std::uint32_t error,
                             std::optional<std::uint32_t> times) {
  std::lock_guard lock(m_mutex);
  m_enumerationFaults.push_back({interfaceClass, error, times});
}

std::vector<InterfaceInfo> SimBus::PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) {
  error = platform::ERROR_SUCCESS;
  std::lock_guard lock(m_mutex);
  for (auto& fault : m_enumerationFaults) {
    if (fault.interfaceClass != interfaceClass || fault.left == 0u) continue;
    if (fault.left) --*fault.left;
    error = fault.error;
    return {};
  }
  const milliseconds now = m_clock();
  std::vector<InterfaceInfo> found;
  for (const auto& device : m_devices) {
    if (!CurrentAttachment(*device, now)) continue;
    const auto& interfaces = device->Interfaces();
    for (std::size_t i = 0; i < interfaces.size(); ++i)
      if (interfaces[i].interfaceClass == interfaceClass)
        found.push_back({interfaceClass, DevicePath(*device, i), "sim:" + device->Name()});
  }
  return found;
}

std::unique_ptr<DeviceConnection> SimBus::Open(const std::string& devicePath, std::uint32_t /*desiredAccess*/,
                                               std::uint32_t /*shareMode*/, std::uint32_t& error) {
  std::string name;
  std::size_t interfaceIndex = 0;
  if (!ParseDevicePath(devicePath, name, interfaceIndex)) {
    error = platform::ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::lock_guard lock(m_mutex);
  for (const auto& device : m_devices) {
    if (device->Name() != name) continue;
    auto attachment = CurrentAttachment(*device, m_clock());
    if (!attachment || interfaceIndex >= device->Interfaces().size()) break;
    error = device->Interfaces()[interfaceIndex].openError;
    if (error != platform::ERROR_SUCCESS) return nullptr;
    return std::make_unique<SimConnection>(shared_from_this(), std::move(attachment), interfaceIndex);
  }
  error = platform::ERROR_FILE_NOT_FOUND;
  return nullptr;
}

nlohmann::json SimBus::Report() const {
  auto devices = nlohmann::json::array();
  for (const auto& device : Devices()) {
    nlohmann::json entry = device->Report();
    entry["present"] = IsPresent(*device);
    devices.push_back(std::move(entry));
  }
  return {{"devices", std::move(devices)}};
}

void SimBus::WriteReport(const std::string& path) const {
  const std::string text = Report().dump(2) + "\n";
  // Written beside the target and renamed over it, so that a reader never
  // sees half a report.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write the report to " + temporary);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    throw std::runtime_error("cannot write the report to " + path + ": " + ec.message());
  }
}

}  // namespace hestora::devices::sim
