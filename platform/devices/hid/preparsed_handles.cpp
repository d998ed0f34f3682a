#include "platform/devices/hid/preparsed_handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/devices/hid/hid_calls.h"
#include "platform/devices/hid/host_preparsed.h"
#include "platform/devices/hid/preparsed_data.h"

// Each handle is a block of its own, so live handles are distinct; what it
// stands for lives in the table, so a pointer that is no live handle is
// refused without being read.
struct hestora::platform::HIDP_PREPARSED_DATA {
  char unused;
};

namespace hestora::platform::hid {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<PHIDP_PREPARSED_DATA, std::shared_ptr<const PreparsedData>> live;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

}  // namespace

PHIDP_PREPARSED_DATA MakePreparsedDataHandle(std::shared_ptr<const PreparsedData> preparsed) {
  if (!preparsed) return nullptr;
  auto* handle = new HIDP_PREPARSED_DATA{};
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  table.live.emplace(handle, std::move(preparsed));
  return handle;
}

std::shared_ptr<const PreparsedData> LookUpPreparsedData(PHIDP_PREPARSED_DATA handle) {
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  auto found = table.live.find(handle);
  return found == table.live.end() ? nullptr : found->second;
}

std::shared_ptr<const HostPreparsed> HostPreparsedOf(PHIDP_PREPARSED_DATA handle) {
  const auto data = LookUpPreparsedData(handle);
  return data ? data->host : nullptr;
}

}  // namespace hestora::platform::hid

namespace hestora::platform {

bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
  hid::HandleTable& table = hid::Handles();
  std::unique_lock lock(table.mutex);
  auto found = table.live.find(preparsedData);
  if (found == table.live.end()) return false;
  table.live.erase(found);
  lock.unlock();
  delete preparsedData;
  return true;
}

void HidD_GetHidGuid(GUID* hidGuid) {
  if (hidGuid) *hidGuid = GUID_DEVINTERFACE_HID;
}

}  // namespace hestora::platform
