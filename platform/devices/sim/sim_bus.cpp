/*
 * Keeps in-process devices on a time line and answers bus calls from it. Presence is worked out on
 * demand by comparing the recorded stays with the clock, so enumeration and opening need not wait
 * for the bus's thread. That thread reads the same stays to announce arrivals and removals, and
 * runs due device work and planned power events. A change it has to see raises m_wakeups under
 * m_mutex and signals m_wake; after a pass it publishes the count it served in m_handled. A
 * shared_ptr must own the bus, because Open gives handles a share in it.
 */
#include "platform/devices/sim/sim_bus.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>

#include "platform/core/last_error.h"
#include "platform/core/private_files.h"

namespace hestora::devices::sim {

using std::chrono::milliseconds;

// A device that comes back gets a second Attachment, so one device may have several. They are kept
// after their end, which lets an old handle go on asking about its own stay.
struct SimBus::Attachment {
  std::shared_ptr<SimDevice> device;
  milliseconds arriveAt{0};
  std::optional<milliseconds> leaveAt;  // guarded by the bus's lock
  // Whether leaveAt is set: a handle to a stay without an end needs neither
  // the lock nor the clock for each request.
  std::atomic<bool> ends{false};
  // Whether the bus's thread has announced its arrival and its end (and ended
  // its handles); the bus's lock.
  bool arrivalAnnounced = false;
  bool removalAnnounced = false;

  // The end is exclusive: a stay from 100 to 300 covers 100 and 299 but not 300, and one whose end
  // equals its start covers no time at all.
  bool CoversTime(milliseconds now) const { return arriveAt <= now && (!leaveAt || now < *leaveAt); }
};

namespace {

// The longest the bus thread sleeps at once.
constexpr milliseconds kLongestWait = std::chrono::hours(1);

constexpr std::string_view kPathPrefix = "sim:";
constexpr std::string_view kParentPrefix = "sim:usb:";

// For a device "pad", interface 0 without a name gives "sim:pad:0", and one named "hid:1" gives
// "sim:pad:hid:1". The index is not checked, so it must be below the number of interfaces.
std::string InterfacePath(const SimDevice& device, std::size_t interfaceIndex) {
  const std::string& name = device.Interfaces()[interfaceIndex].name;
  return std::string(kPathPrefix) + device.Name() + ":" + (name.empty() ? std::to_string(interfaceIndex) : name);
}

// Has to accept exactly the last part that InterfacePath writes, or an enumerated path could not
// be opened. The comparison is by text: "00" does not match index 0, and a named interface is not
// found by its index.
bool IsInterfacePart(std::string_view part, const SimDevice& device, std::size_t interfaceIndex) {
  const std::string& name = device.Interfaces()[interfaceIndex].name;
  return name.empty() ? part == std::to_string(interfaceIndex) : part == name;
}

// Interfaces without a name share their device's id, while a named one has its own. ParentInstance
// searches by this same function, so the ids handed out by enumeration can be looked up there.
std::string InstanceId(const SimDevice& device, std::size_t interfaceIndex) {
  if (!device.Interfaces()[interfaceIndex].name.empty()) return InterfacePath(device, interfaceIndex);
  return std::string(kPathPrefix) + device.Name();
}

// A handle's view of one stay of a device: once that stay is over, the handle
// is dead, even if the device comes back later.
class SimConnection : public DeviceConnection {
 public:
  // `inner` may be null, for a device that answers control requests only; Inner() then stands in
  // for it.
  SimConnection(std::shared_ptr<SimBus> bus, std::shared_ptr<SimBus::Attachment> attachment, std::size_t interfaceIndex,
                std::unique_ptr<DeviceConnection> inner)
      : m_bus(std::move(bus)),
        m_attachment(std::move(attachment)),
        m_interfaceIndex(interfaceIndex),
        m_inner(std::move(inner)) {}

  std::uint32_t Control(std::uint32_t ioControlCode, const void* in, std::uint32_t inSize, void* out,
                        std::uint32_t outSize, std::uint32_t& returned) override {
    returned = 0;
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    const SimRequest request{m_interfaceIndex, ioControlCode,
                             std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(in), inSize),
                             std::span<std::uint8_t>(static_cast<std::uint8_t*>(out), outSize)};
    // Requests go to the device itself, not through m_inner. The bus's lock is not held here, so
    // the device may call the bus, for example to wake its thread after planning a reply.
    const std::uint32_t error = m_attachment->device->OnRequest(request, returned);
    // A failed request reports no bytes, whatever count the device had set before it failed.
    if (error != platform::ERROR_SUCCESS) returned = 0;
    return error;
  }

  std::uint32_t ReadReport(std::span<std::uint8_t> report, std::uint32_t& returned,
                           std::chrono::milliseconds timeout) override {
    returned = 0;
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().ReadReport(report, returned, timeout);
  }
  // Passed on without asking whether the stay still lasts, so that a read begun before the device
  // left can still be cancelled.
  void CancelReads() override { Inner().CancelReads(); }
  std::uint32_t WriteReport(std::span<const std::uint8_t> report) override {
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().WriteReport(report);
  }
  std::uint32_t FlushInput() override {
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().FlushInput();
  }
  std::uint32_t ReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().ReportDescriptor(descriptor);
  }
  std::uint32_t Attributes(HidAttributes& attributes) override {
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().Attributes(attributes);
  }
  std::uint32_t SerialNumber(std::u16string& serial) override {
    if (!m_bus->IsCurrent(*m_attachment)) return platform::ERROR_DEVICE_NOT_CONNECTED;
    return Inner().SerialNumber(serial);
  }
  std::size_t CollectionIndex() override { return m_inner ? m_inner->CollectionIndex() : 0; }

 private:
  // The base's answers (ERROR_INVALID_FUNCTION) where the device serves requests only.
  DeviceConnection& Inner() { return m_inner ? *m_inner : m_requestsOnly; }

  std::shared_ptr<SimBus> m_bus;
  std::shared_ptr<SimBus::Attachment> m_attachment;  // outlives m_inner, which may point into the device
  std::size_t m_interfaceIndex;
  std::unique_ptr<DeviceConnection> m_inner;
  DeviceConnection m_requestsOnly;
};

}  // namespace

SimBus::SimBus() : m_clock(std::make_shared<platform::SharedClock>()) {
  m_clockListener = m_clock->AddListener([this] { Wake(); });
  // Started last, because Follow uses the clock and the other members at once.
  m_thread = std::thread([this] { Follow(); });
}

SimBus::~SimBus() {
  // The listener holds a bare pointer to the bus, so it goes before anything else is torn down.
  // The devices' back pointers are cleared only after the join, when the thread can no longer run
  // device code that uses them; the devices are shared and may outlive the bus.
  m_clock->RemoveListener(m_clockListener);
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
  for (const auto& device : m_devices) device->m_bus = nullptr;
}

void SimBus::SetClock(std::shared_ptr<platform::SharedClock> clock) {
  if (!clock) throw std::invalid_argument("no clock to follow");
  std::shared_ptr<platform::SharedClock> previous;
  std::uint64_t previousListener = 0;
  {
    std::lock_guard lock(m_mutex);
    previous = m_clock;
    previousListener = m_clockListener;
  }
  // Listeners are added and removed without the bus's lock: the clock calls
  // them with its own lock held, and they take the bus's.
  previous->RemoveListener(previousListener);
  const std::uint64_t listener = clock->AddListener([this] { Wake(); });
  {
    std::lock_guard lock(m_mutex);
    // Recorded times are not converted. A stay that began at 5000 on the old clock is compared
    // with the new one as it stands, so with the new clock at 0 the device is absent from
    // enumeration until 5000. Raising m_wakeups makes the thread drop a wait it had worked out
    // from the old clock.
    m_clock = std::move(clock);
    m_clockListener = listener;
    ++m_wakeups;
  }
  m_wake.notify_all();
}

milliseconds SimBus::Now() const {
  std::lock_guard lock(m_mutex);
  return m_clock->Now();
}

void SimBus::Wake() {
  {
    std::lock_guard lock(m_mutex);
    ++m_wakeups;
  }
  m_wake.notify_all();
}

// Asks for a pass of its own and waits for that one. With m_wakeups at 7 the target is 8: a pass
// already running publishes 7 and does not release the caller, the next one does. Calling this
// from a subscriber or from device code on the bus's thread would wait for itself.
void SimBus::WaitUntilIdle() {
  std::unique_lock lock(m_mutex);
  const std::uint64_t target = ++m_wakeups;
  m_wake.notify_all();
  m_idle.wait(lock, [&] { return m_handled >= target || m_stop; });
}

void SimBus::Attach(std::shared_ptr<SimDevice> device, std::optional<milliseconds> arriveAt,
                    std::optional<milliseconds> leaveAt) {
  if (!device) throw std::invalid_argument("no device to attach");
  {
    std::lock_guard lock(m_mutex);
    // A device already known, compared by pointer, skips the name check and just gets another
    // stay. The checks all come before the first change, so a refused device leaves the bus as it
    // was.
    const bool known = std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
    if (!known) {
      for (const auto& other : m_devices)
        if (other->Name() == device->Name())
          throw std::invalid_argument("a device named \"" + device->Name() + "\" is already on the bus");
      if (device->m_bus != nullptr && device->m_bus != this)
        throw std::invalid_argument("device \"" + device->Name() + "\" is on another bus");
      device->m_bus = this;
      m_devices.push_back(device);
      // The bare pointer stays valid because m_devices shares ownership of the device and Remove
      // does not take it out of there.
      m_devicesByName.emplace(device->Name(), device.get());
    }
    auto attachment = std::make_shared<Attachment>();
    attachment->device = device;
    attachment->arriveAt = arriveAt.value_or(m_clock->Now());
    attachment->leaveAt = leaveAt;
    attachment->ends = leaveAt.has_value();
    m_attachments.push_back(std::move(attachment));
    ++m_wakeups;
  }
  m_wake.notify_all();
}

// An end is only ever moved earlier. For a stay from 100 to 500, a removal at 300 makes it end at
// 300, one at 900 changes nothing, and one at 50 leaves it alone because it has not begun by then.
void SimBus::Remove(const SimDevice& device, std::optional<milliseconds> at) {
  {
    std::lock_guard lock(m_mutex);
    const milliseconds when = at.value_or(m_clock->Now());
    // A stay that has not begun by then (a later arrival) is left as it is.
    for (const auto& attachment : m_attachments) {
      if (attachment->device.get() != &device || attachment->arriveAt > when) continue;
      if (!attachment->leaveAt || *attachment->leaveAt > when) {
        // Set before `ends`, and under the lock: a handle that sees `ends` as true then takes the
        // lock and finds the time in place.
        attachment->leaveAt = when;
        attachment->ends = true;
      }
    }
    ++m_wakeups;
  }
  m_wake.notify_all();
}

void SimBus::PlanPower(BusEvent::Kind kind, milliseconds at) {
  // Other kinds are refused because RunOnce sends planned events with an empty interface, which an
  // arrival or removal could not do without.
  if (kind != BusEvent::Kind::Suspend && kind != BusEvent::Kind::Resume)
    throw std::invalid_argument("a power event is a suspend or a resume");
  {
    std::lock_guard lock(m_mutex);
    // Events planned for the same time keep the order in which they were planned. A time already
    // past is handed out on the next pass.
    m_plannedPower.emplace(at, kind);
    ++m_wakeups;
  }
  m_wake.notify_all();
}

void SimBus::FailEnumeration(const platform::GUID& interfaceClass, std::uint32_t error,
                             std::optional<std::uint32_t> times) {
  std::lock_guard lock(m_mutex);
  // The thread is not woken, since PresentInterfaces alone reads this list. Faults of one class
  // are used up in order: error A twice and then B once gives A, A, B and then success. A fault
  // without a count hides those added after it for its class.
  m_enumerationFaults.push_back({interfaceClass, error, times});
}

// Needs m_mutex held, and takes the time from the caller so that a whole enumeration is judged at
// one instant.
std::shared_ptr<SimBus::Attachment> SimBus::CurrentAttachment(const SimDevice& device, milliseconds now) const {
  for (const auto& attachment : m_attachments)
    if (attachment->device.get() == &device && attachment->CoversTime(now)) return attachment;
  return nullptr;
}

SimDevice* SimBus::DeviceOfPath(std::string_view path, std::string_view& interfacePart) const {
  if (!path.starts_with(kPathPrefix)) return nullptr;
  path.remove_prefix(kPathPrefix.size());
  // A name may hold a ':' itself: each one may end it.
  for (std::size_t end = path.find(':'); end != std::string_view::npos; end = path.find(':', end + 1)) {
    const auto found = m_devicesByName.find(path.substr(0, end));
    if (found == m_devicesByName.end()) continue;
    interfacePart = path.substr(end + 1);
    return found->second;
  }
  return nullptr;
}

bool SimBus::IsPresent(const SimDevice& device) const {
  std::lock_guard lock(m_mutex);
  return CurrentAttachment(device, m_clock->Now()) != nullptr;
}

bool SimBus::IsCurrent(const Attachment& attachment) const {
  // Handles are only opened on a stay that has begun.
  if (!attachment.ends.load()) return true;
  std::lock_guard lock(m_mutex);
  return attachment.CoversTime(m_clock->Now());
}

// Returns a copy so that callers can go through it without the lock. Report depends on that: it
// calls IsPresent for the devices, which takes the same non-recursive mutex.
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

std::vector<InterfaceInfo> SimBus::PresentInterfaces(const platform::GUID& interfaceClass, std::uint32_t& error) {
  std::lock_guard lock(m_mutex);
  for (auto& fault : m_enumerationFaults) {
    // An empty `left` does not compare equal to 0, so a fault without a count passes this test
    // each time and is never counted down.
    if (fault.interfaceClass != interfaceClass || fault.left == 0u) continue;
    if (fault.left) --*fault.left;
    error = fault.error;
    return {};
  }
  error = platform::ERROR_SUCCESS;
  const milliseconds now = m_clock->Now();
  std::vector<InterfaceInfo> found;
  // Goes by device rather than by stay, so a device with overlapping stays is listed once.
  for (const auto& device : m_devices) {
    if (!CurrentAttachment(*device, now)) continue;
    const auto& interfaces = device->Interfaces();
    for (std::size_t i = 0; i < interfaces.size(); ++i)
      if (interfaces[i].interfaceClass == interfaceClass)
        found.push_back({interfaceClass, InterfacePath(*device, i), InstanceId(*device, i)});
  }
  return found;
}

std::unique_ptr<DeviceConnection> SimBus::Open(const std::string& devicePath, std::uint32_t /*desiredAccess*/,
                                               std::uint32_t /*shareMode*/, std::uint32_t& error) {
  std::shared_ptr<Attachment> attachment;
  std::size_t interfaceIndex = 0;
  {
    std::lock_guard lock(m_mutex);
    std::string_view part;
    if (const SimDevice* device = DeviceOfPath(devicePath, part)) {
      for (std::size_t i = 0; i < device->Interfaces().size() && !attachment; ++i) {
        if (!IsInterfacePart(part, *device, i)) continue;
        // Stays null for a known device that is absent now, which then fails with the same error
        // as an unknown path.
        attachment = CurrentAttachment(*device, m_clock->Now());
        interfaceIndex = i;
      }
    }
    if (!attachment) {
      error = platform::ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    error = attachment->device->Interfaces()[interfaceIndex].openError;
    if (error != platform::ERROR_SUCCESS) return nullptr;
  }
  // Called after the lock is released, so the device may use the bus while opening. The local
  // shared_ptr keeps the stay and its device alive meanwhile.
  auto inner = attachment->device->OpenInterface(interfaceIndex);
  return std::make_unique<SimConnection>(shared_from_this(), std::move(attachment), interfaceIndex, std::move(inner));
}

std::uint32_t SimBus::ParentInstance(const std::string& instanceId, std::string& parent) {
  parent.clear();
  std::lock_guard lock(m_mutex);
  const milliseconds now = m_clock->Now();
  for (const auto& device : m_devices) {
    if (!CurrentAttachment(*device, now)) continue;
    for (std::size_t i = 0; i < device->Interfaces().size(); ++i) {
      if (InstanceId(*device, i) != instanceId) continue;
      parent = std::string(kParentPrefix) + device->Port();
      return platform::ERROR_SUCCESS;
    }
  }
  return platform::ERROR_FILE_NOT_FOUND;
}

std::vector<VolumeInfo> SimBus::PresentVolumes() {
  std::lock_guard lock(m_mutex);
  const milliseconds now = m_clock->Now();
  std::vector<VolumeInfo> volumes;
  for (const auto& device : m_devices) {
    if (!CurrentAttachment(*device, now)) continue;
    // VolumeOf runs with m_mutex held, so it must not call back into the bus.
    for (std::size_t i = 0; i < device->Interfaces().size(); ++i)
      if (const auto volume = device->VolumeOf(i))
        volumes.push_back({InterfacePath(*device, i), volume->mountPoint, volume->removable});
  }
  return volumes;
}

// Handlers run with m_subscriberMutex held, so they must not subscribe or unsubscribe themselves.
// Events already handed out are not repeated for a newcomer, who has to enumerate to learn of
// devices present before.
std::uint64_t SimBus::Subscribe(EventHandler handler) {
  std::lock_guard lock(m_subscriberMutex);
  const std::uint64_t id = m_nextSubscription++;
  m_subscribers.emplace(id, std::move(handler));
  return id;
}

// Waits for a batch of events being handed out, so once this returns the handler is not running
// and will not be called again.
void SimBus::Unsubscribe(std::uint64_t subscription) {
  std::lock_guard lock(m_subscriberMutex);
  m_subscribers.erase(subscription);
}

namespace {

class CountedSleepDelay : public platform::SleepDelay {
 public:
  explicit CountedSleepDelay(std::shared_ptr<std::atomic<std::size_t>> count) : m_count(std::move(count)) {
    ++*m_count;
  }
  ~CountedSleepDelay() override { --*m_count; }

 private:
  std::shared_ptr<std::atomic<std::size_t>> m_count;
};

}  // namespace

std::unique_ptr<platform::SleepDelay> SimBus::DelaySleep(const char*, const char*, std::uint32_t& error) {
  error = platform::ERROR_SUCCESS;
  return std::make_unique<CountedSleepDelay>(m_sleepDelays);
}

void SimBus::QueueInterfaceEvents(const SimDevice& device, BusEvent::Kind kind) {
  const auto& interfaces = device.Interfaces();
  for (std::size_t i = 0; i < interfaces.size(); ++i)
    m_events.push_back({kind, {interfaces[i].interfaceClass, InterfacePath(device, i), InstanceId(device, i)}});
}

std::optional<milliseconds> SimBus::RunOnce(std::unique_lock<std::mutex>& lock) {
  // Read before the lists are looked at: a change that arrives while the lock is released below is
  // not counted as handled and gets a pass of its own.
  const std::uint64_t handling = m_wakeups;
  const milliseconds now = m_clock->Now();
  std::optional<milliseconds> next;
  auto consider = [&](milliseconds at) {
    if (!next || at < *next) next = at;
  };
  // The thread's own lists, kept from pass to pass: a pass that hands on a
  // report allocates nothing.
  std::vector<std::shared_ptr<SimDevice>>& left = m_passLeft;
  std::vector<std::shared_ptr<SimDevice>>& present = m_passPresent;
  std::vector<BusEvent>& events = m_passEvents;
  for (const auto& attachment : m_attachments) {
    // A stay that began and ended between two passes is announced whole.
    const bool began = attachment->arriveAt <= now;
    // With a stay from 10 to 20 and passes at 5 and 30, the second pass queues the arrival and
    // then the removal, and the device goes to `left` without having been in `present`.
    const bool ended = attachment->leaveAt && *attachment->leaveAt <= now;
    if (began && !attachment->arrivalAnnounced) {
      attachment->arrivalAnnounced = true;
      QueueInterfaceEvents(*attachment->device, BusEvent::Kind::InterfaceArrival);
    }
    if (ended && !attachment->removalAnnounced) {
      attachment->removalAnnounced = true;
      QueueInterfaceEvents(*attachment->device, BusEvent::Kind::InterfaceRemoval);
      left.push_back(attachment->device);
    }
    if (began && !ended) present.push_back(attachment->device);
    if (!began) consider(attachment->arriveAt);
    if (attachment->leaveAt && !ended) consider(*attachment->leaveAt);
  }
  // Queued after the interface events of the same pass, even where the power event has the earlier
  // time.
  while (!m_plannedPower.empty() && m_plannedPower.begin()->first <= now) {
    m_events.push_back({m_plannedPower.begin()->second, {}});
    m_plannedPower.erase(m_plannedPower.begin());
  }
  if (!m_plannedPower.empty()) consider(m_plannedPower.begin()->first);
  events.swap(m_events);
  // Device code and subscribers run unlocked from here, as both may call the bus.
  lock.unlock();

  // Comes before the events go out, so a device has dealt with its leaving by the time subscribers
  // hear of the removal.
  for (const auto& device : left) device->OnLeave();
  for (const auto& device : present) {
    device->RunDue(now);
    if (const auto due = device->NextDue()) consider(*due);
  }
  {
    std::lock_guard subscribers(m_subscriberMutex);
    for (const BusEvent& event : events)
      for (const auto& [id, handler] : m_subscribers) handler(event);
  }
  // Drops the device references but keeps the capacity for the next pass. `events` must be empty
  // before the next swap, or old events would be handed out again.
  left.clear();
  present.clear();
  events.clear();

  lock.lock();
  m_handled = handling;
  m_idle.notify_all();
  return next;
}

void SimBus::Follow() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    // No unlock lies between this and RunOnce's own reading of the count, so `woken` notices
    // whatever was asked for during the pass, and no change is slept through.
    const std::uint64_t seen = m_wakeups;
    const std::optional<milliseconds> next = RunOnce(lock);
    auto woken = [&] { return m_stop || m_wakeups != seen; };
    if (woken()) continue;
    if (!next) {
      m_wake.wait(lock, woken);
      continue;
    }
    // Capped, so that a far time of a device attached by code cannot overflow
    // the clock's nanoseconds; the thread looks again when the cap is up.
    const milliseconds wait = std::min(*next - m_clock->Now(), kLongestWait);
    // The time came while the pass was running, so the next pass follows without a sleep.
    if (wait <= milliseconds(0)) continue;
    // A virtual clock moves only when set, which wakes the thread.
    if (m_clock->RunsInRealTime())
      m_wake.wait_for(lock, wait, woken);
    else
      m_wake.wait(lock, woken);
  }
  // Releases callers of WaitUntilIdle, as no further pass will come.
  m_handled = m_wakeups;
  m_idle.notify_all();
}

// Presence is asked for one device at a time, so a clock that moves meanwhile can show in later
// entries and not in earlier ones.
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
  // A reader never sees half a report.
  std::string error;
  if (!platform::ReplaceFile(path, Report().dump(2) + "\n", false, error))
    throw std::runtime_error("cannot write the report: " + error);
}

}  // namespace hestora::devices::sim
