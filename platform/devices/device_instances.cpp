/*
 * Maps instance ids to numbers and back, with one mutex guarding both tables. Entries are never
 * removed, so a number stays valid after its device has gone.
 */
#include "platform/devices/device_instances.h"

#include <map>
#include <mutex>
#include <vector>

namespace hestora::platform::detail {

namespace {

struct Instances {
  std::mutex mutex;
  std::map<std::string, DEVINST> numbers;
  std::vector<std::string> ids;  // by number - 1
};

Instances& TheInstances() {
  static Instances instances;
  return instances;
}

}  // namespace

DEVINST DevInstOf(const std::string& instanceId) {
  Instances& instances = TheInstances();
  std::lock_guard lock(instances.mutex);
  // With two ids stored, a new one gets 3 and goes to ids[2]; a known id keeps its number.
  const auto [it, added] = instances.numbers.emplace(instanceId, static_cast<DEVINST>(instances.ids.size() + 1));
  if (added) instances.ids.push_back(instanceId);
  return it->second;
}

std::optional<std::string> InstanceIdOf(DEVINST devInst) {
  Instances& instances = TheInstances();
  std::lock_guard lock(instances.mutex);
  if (devInst == 0 || devInst > instances.ids.size()) return std::nullopt;
  // The string is copied under the lock, as a later push_back may move the elements.
  return instances.ids[devInst - 1];
}

}  // namespace hestora::platform::detail
