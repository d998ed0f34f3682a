// Handle values for objects of one kind. Values are never reused within the
// process, and come from one counter for every kind, so a handle of one kind
// given where another is expected is simply unknown. On 64-bit they lie above
// 2^32.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace hestora::platform::detail {

std::uintptr_t NextHandleValue();

template <class T>
class HandleTable {
 public:
  void* Insert(std::shared_ptr<T> object) {
    const std::uintptr_t value = NextHandleValue();
    std::lock_guard lock(m_mutex);
    m_objects.emplace(value, std::move(object));
    return reinterpret_cast<void*>(value);
  }

  // The object, kept alive for the caller even if the handle is closed meanwhile.
  std::shared_ptr<T> Find(void* handle) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
  }

  // The first handle, in the order they were made, whose object `matches`.
  template <class Predicate>
  void* FindFirst(Predicate matches) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [value, object] : m_objects)
      if (matches(*object)) return reinterpret_cast<void*>(value);
    return nullptr;
  }

  // The object removed from the table, or null when the handle is unknown.
  std::shared_ptr<T> Remove(void* handle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_objects.end()) return nullptr;
    auto object = std::move(it->second);
    m_objects.erase(it);
    return object;
  }

 private:
  mutable std::mutex m_mutex;
  std::map<std::uintptr_t, std::shared_ptr<T>> m_objects;
};

}  // namespace hestora::platform::detail
