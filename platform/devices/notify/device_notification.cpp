/*
 * Turns bus events into window messages. Each BroadcastSubscription connects one window to the
 * bus; Deliver posts power events straight away and passes device events to DeliverDeviceEvent,
 * which picks the window's matching entries in the shared registration map. Each match gets a
 * record of its own, which travels with the posted message. RegisterDeviceNotificationA and
 * UnregisterDeviceNotification edit the same map under the same mutex.
 */
#include "platform/devices/notify/device_notification.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/core/handle_table.h"
#include "platform/core/last_error.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_handles.h"
#include "platform/devices/notify/messages.h"
#include "platform/devices/notify/posting.h"

namespace hestora::platform {

namespace {

struct Registration {
  HWND window = nullptr;
  std::uint32_t deviceType = 0;  // DBT_DEVTYP_DEVICEINTERFACE or DBT_DEVTYP_HANDLE
  bool allClasses = false;
  GUID interfaceClass{};
  HANDLE handle = nullptr;
  std::string devicePath;  // of the handle
};

// The mutex guards the map. The key is the number that callers hold as their HDEVNOTIFY.
struct Registrations {
  std::mutex mutex;
  std::map<std::uintptr_t, Registration> byValue;
};

Registrations& Shared() {
  static Registrations registrations;
  return registrations;
}

// Builds the variable-length record in one zeroed block, so the fields not set here stay zero.
std::shared_ptr<const void> InterfaceRecord(const devices::InterfaceInfo& interface) {
  constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  // A path of 40 characters gives 28 + 40 + 1 = 69 bytes, stored in (69 + 7) / 8 = 9 words. With a
  // very short path the storage still covers the 32 declared bytes, while dbcc_size counts only up
  // to the null.
  const std::size_t size = kNameOffset + interface.devicePath.size() + 1;
  // Words, so that the record is aligned; at least the whole declared record.
  std::shared_ptr<std::uint64_t[]> storage(
      new std::uint64_t[(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) + 7) / 8]());
  auto* record = new (storage.get()) DEV_BROADCAST_DEVICEINTERFACE_A{};
  record->dbcc_size = static_cast<std::uint32_t>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = interface.interfaceClass;
  std::memcpy(reinterpret_cast<char*>(record) + kNameOffset, interface.devicePath.c_str(),
              interface.devicePath.size() + 1);
  // Shares ownership with the storage but points at the record, so releasing the last reference
  // frees the word array.
  return std::shared_ptr<const void>(storage, record);
}

std::shared_ptr<const void> HandleRecord(const Registration& registration, HDEVNOTIFY notification) {
  auto record = std::make_shared<DEV_BROADCAST_HANDLE>();
  record->dbch_size = sizeof(DEV_BROADCAST_HANDLE);
  record->dbch_devicetype = DBT_DEVTYP_HANDLE;
  record->dbch_handle = registration.handle;
  record->dbch_hdevnotify = notification;
  record->dbch_nameoffset = -1;  // no custom event, no name
  return record;
}

void PostRecord(HWND window, std::uint32_t event, std::shared_ptr<const void> record) {
  // Read before the move below empties `record`. The block itself stays where it is, so lParam is
  // valid for as long as the queue keeps the reference.
  const auto lParam = reinterpret_cast<LPARAM>(record.get());
  detail::PostMessageKeeping(window, WM_DEVICECHANGE, event, lParam, std::move(record));
}

// One event can match several registrations of a window, and each match posts its own message: a
// class registration and a handle registration for the same device give two removal messages.
void DeliverDeviceEvent(HWND window, const devices::BusEvent& event) {
  const bool arrival = event.kind == devices::BusEvent::Kind::InterfaceArrival;
  const std::uint32_t code = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  auto& shared = Shared();
  // Posted under the lock, so that nothing is posted for a registration after
  // UnregisterDeviceNotification has returned.
  std::lock_guard lock(shared.mutex);
  for (const auto& [value, registration] : shared.byValue) {
    // Every window has its own subscription, so this runs once per window for the same event;
    // without the test a window would also get the records of other windows.
    if (registration.window != window) continue;
    if (registration.deviceType == DBT_DEVTYP_DEVICEINTERFACE &&
        (registration.allClasses || registration.interfaceClass == event.interface.interfaceClass)) {
      PostRecord(window, code, InterfaceRecord(event.interface));
    } else if (registration.deviceType == DBT_DEVTYP_HANDLE && !arrival &&
               registration.devicePath == event.interface.devicePath) {
      PostRecord(window, code, HandleRecord(registration, reinterpret_cast<HDEVNOTIFY>(value)));
    }
  }
}

// Runs as the bus callback and only queues messages; the window procedure sees them later, on its
// own thread, through DispatchMessage.
void Deliver(HWND window, const devices::BusEvent& event) {
  switch (event.kind) {
    case devices::BusEvent::Kind::Suspend:
      PostMessage(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      break;
    case devices::BusEvent::Kind::Resume:
      PostMessage(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      break;
    case devices::BusEvent::Kind::InterfaceArrival:
    case devices::BusEvent::Kind::InterfaceRemoval:
      DeliverDeviceEvent(window, event);
      break;
  }
}

// The registration a filter asks for, or the error code that refuses it.
std::uint32_t ReadFilter(const void* filter, std::uint32_t flags, Registration& registration) {
  if (filter == nullptr) return ERROR_INVALID_PARAMETER;
  DEV_BROADCAST_HDR header;
  // The type in the header decides which record `filter` points to, so the header is copied out
  // first. The size is then checked before the cast, so that a filter declaring only the 12 header
  // bytes is refused instead of being read past its end.
  std::memcpy(&header, filter, sizeof header);
  registration.deviceType = header.dbch_devicetype;
  if (header.dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    if (header.dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) return ERROR_INVALID_PARAMETER;
    registration.interfaceClass = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter)->dbcc_classguid;
    registration.allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    return ERROR_SUCCESS;
  }
  if (header.dbch_devicetype == DBT_DEVTYP_HANDLE) {
    if (header.dbch_size < sizeof(DEV_BROADCAST_HANDLE)) return ERROR_INVALID_PARAMETER;
    registration.handle = static_cast<const DEV_BROADCAST_HANDLE*>(filter)->dbch_handle;
    // The path is stored now, so that a later removal can be matched by path without asking the
    // handle again.
    return detail::DevicePathOf(registration.handle, registration.devicePath) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  return ERROR_INVALID_PARAMETER;
}

}  // namespace

// Holds the bus as well as the id, because the id means something only to the bus that issued it.
struct detail::BroadcastSubscription::State {
  std::shared_ptr<devices::Bus> bus;
  std::uint64_t id = 0;
};

detail::BroadcastSubscription::BroadcastSubscription(HWND window)
    : m_state(std::make_unique<State>(State{devices::CurrentBus()})) {
  m_state->id = m_state->bus->Subscribe([window](const devices::BusEvent& event) { Deliver(window, event); });
}

// Uses the bus kept since construction, even if another has become current in the meantime.
detail::BroadcastSubscription::~BroadcastSubscription() { m_state->bus->Unsubscribe(m_state->id); }

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, std::uint32_t flags) {
  // Only the all-classes bit may be set: flags 4 leave 0 and pass, flags 5 leave 1 and are
  // refused.
  if ((flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Registration registration;
  registration.window = static_cast<HWND>(recipient);
  if (!IsWindow(registration.window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Done before the lock is taken, so that looking up the device path does not hold up event
  // delivery.
  const std::uint32_t error = ReadFilter(filter, flags, registration);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  const std::uintptr_t value = detail::NextHandleValue();
  {
    auto& shared = Shared();
    std::lock_guard lock(shared.mutex);
    // Events are matched from here on; nothing is posted for devices that are already present.
    shared.byValue.emplace(value, std::move(registration));
  }
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HDEVNOTIFY>(value);
}

bool UnregisterDeviceNotification(HDEVNOTIFY notification) {
  auto& shared = Shared();
  std::lock_guard lock(shared.mutex);
  // A registration that has already been ended is no longer in the map, so ending it twice fails
  // the second time.
  if (shared.byValue.erase(reinterpret_cast<std::uintptr_t>(notification)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace hestora::platform
