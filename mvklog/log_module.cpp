#include "mvklog/log_module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "mvklog/log_line.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"

namespace hestora::mvklog {

namespace {

// An open-addressing table of the records, at most half full. A slot, once
// set, never changes, and a full table is replaced by a larger copy while the
// old one stays readable until unload; so a lookup reads it without the
// critical section, which serialises the adding (and keeps a name from being
// added twice).
struct ModuleIndex {
  std::size_t mask;  // capacity - 1, a power of two
  std::unique_ptr<std::atomic<LogModule*>[]> slots;
  std::size_t used = 0;
  ModuleIndex* previous = nullptr;  // replaced tables, freed at unload
};

constexpr std::size_t kFirstIndexCapacity = 128;

// Callers pass the same name literal at every call, so the record last found
// for a name's address is kept in a slot picked by that address: a call whose
// slot holds a record of that name skips measuring and hashing it. Records
// live until unload, so any record a slot holds is safe to read; it is only
// taken when its name compares equal.
constexpr std::size_t kRecentSlots = 256;

std::size_t recentSlot(const char* name) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15u) >> 56);
}

// A module that was never initialised keeps calling, and each call would
// hash its name again only to find nothing. So a name found unknown is kept
// too, with the count of modules added before that lookup: it still stands
// while no module has been added since. The names are written once into a
// fixed pool; a name beyond the pool is simply looked up every time.
constexpr std::size_t kUnknownNames = 32;

struct UnknownName {
  std::atomic<bool> ready{false};  // name complete
  char name[kModuleNameSize] = {};
  std::atomic<std::uint64_t> modulesAddedBefore{0};
};

// Null when out of memory.
ModuleIndex* makeIndex(std::size_t capacity) {
  auto* slots = new (std::nothrow) std::atomic<LogModule*>[capacity]();
  if (slots == nullptr) return nullptr;
  auto* index = new (std::nothrow) ModuleIndex{capacity - 1, std::unique_ptr<std::atomic<LogModule*>[]>(slots)};
  if (index == nullptr) delete[] slots;
  return index;
}

// Records are only ever put at the head, complete, and are freed only at
// unload.
struct LogLibrary {
  platform::CriticalSection section;
  std::atomic<LogModule*> head{nullptr};
  std::atomic<ModuleIndex*> index{nullptr};
  std::atomic<LogModule*> recent[kRecentSlots] = {};
  std::atomic<std::uint64_t> modulesAdded{0};
  std::atomic<UnknownName*> recentUnknown[kRecentSlots] = {};
  UnknownName unknownNames[kUnknownNames];
  std::atomic<std::size_t> unknownNamesClaimed{0};
  char processColumn[kColumnWidth + 1] = {};
};

LogLibrary* g_library = nullptr;

__attribute__((constructor)) void LoadLogLibrary() {
  g_library = new LogLibrary;
  std::string program = platform::GetProgramPath();
  if (program.empty()) program = "???";
  FormatNameColumn(g_library->processColumn, program.c_str(), true);
}

__attribute__((destructor)) void UnloadLogLibrary() {
  LogLibrary* library = g_library;
  g_library = nullptr;
  for (LogModule* record = library->head.load(); record != nullptr;) {
    LogModule* next = record->pNext;
    delete record;
    record = next;
  }
  for (ModuleIndex* index = library->index.load(); index != nullptr;) {
    ModuleIndex* previous = index->previous;
    delete index;
    index = previous;
  }
  delete library;
}

// Eight bytes a step: a silenced call hashes its module name every time.
std::uint64_t nameHash(const char* name, std::size_t length) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = length * kMultiplier;
  std::size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, name + at, 8);
    hash = (hash ^ word) * kMultiplier;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; at + k < length; ++k)
    tail |= std::uint64_t{static_cast<unsigned char>(name[at + k])} << (8 * k);
  hash = (hash ^ tail) * kMultiplier;
  // Mixed down, so that the low bits that pick the slot depend on every byte.
  hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDu;
  return hash ^ (hash >> 33);
}

bool sameName(const LogModule& record, const char* name, std::size_t length) {
  return record.nNameLength == length && std::memcmp(record.szModule, name, length) == 0;
}

LogModule* find(const char* name) {
  const ModuleIndex* index = g_library->index.load(std::memory_order_acquire);
  if (index == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  const std::uint64_t hash = nameHash(name, length);
  for (std::size_t at = hash & index->mask;; at = (at + 1) & index->mask) {
    LogModule* record = index->slots[at].load(std::memory_order_acquire);
    if (record == nullptr) return nullptr;
    if (record->nNameHash == hash && sameName(*record, name, length)) return record;
  }
}

void place(ModuleIndex& index, LogModule* record) {
  std::size_t at = record->nNameHash & index.mask;
  while (index.slots[at].load(std::memory_order_relaxed) != nullptr) at = (at + 1) & index.mask;
  index.slots[at].store(record, std::memory_order_release);
  ++index.used;
}

// Adds a complete record; called inside the critical section.
bool indexRecord(LogModule* record) {
  ModuleIndex* index = g_library->index.load(std::memory_order_relaxed);
  if (index == nullptr || 2 * (index->used + 1) > index->mask + 1) {
    ModuleIndex* larger = makeIndex(index == nullptr ? kFirstIndexCapacity : 2 * (index->mask + 1));
    if (larger == nullptr) return false;
    for (LogModule* kept = g_library->head.load(std::memory_order_relaxed); kept != nullptr; kept = kept->pNext) {
      place(*larger, kept);
    }
    larger->previous = index;
    g_library->index.store(larger, std::memory_order_release);
    index = larger;
  }
  place(*index, record);
  return true;
}

bool stillUnknown(const UnknownName* unknown, const char* name) {
  return unknown != nullptr &&
         unknown->modulesAddedBefore.load(std::memory_order_acquire) ==
             g_library->modulesAdded.load(std::memory_order_acquire) &&
         std::strcmp(unknown->name, name) == 0;
}

// The entry of name in the pool, claiming one when there is none and the pool
// has room; null otherwise.
UnknownName* unknownNameEntry(const char* name) {
  LogLibrary& library = *g_library;
  const std::size_t claimed = std::min(library.unknownNamesClaimed.load(std::memory_order_acquire), kUnknownNames);
  for (std::size_t k = 0; k < claimed; ++k) {
    UnknownName& entry = library.unknownNames[k];
    if (entry.ready.load(std::memory_order_acquire) && std::strcmp(entry.name, name) == 0) return &entry;
  }
  if (std::strlen(name) >= kModuleNameSize) return nullptr;
  const std::size_t slot = library.unknownNamesClaimed.fetch_add(1, std::memory_order_acq_rel);
  if (slot >= kUnknownNames) return nullptr;
  UnknownName& entry = library.unknownNames[slot];
  std::strcpy(entry.name, name);
  entry.ready.store(true, std::memory_order_release);
  return &entry;
}

[[gnu::noinline]] void rememberUnknown(std::atomic<UnknownName*>& slot, const char* name,
                                       std::uint64_t modulesAddedBefore) {
  UnknownName* unknown = slot.load(std::memory_order_acquire);
  if (unknown == nullptr || std::strcmp(unknown->name, name) != 0) unknown = unknownNameEntry(name);
  if (unknown == nullptr) return;
  unknown->modulesAddedBefore.store(modulesAddedBefore, std::memory_order_release);
  slot.store(unknown, std::memory_order_release);
}

}  // namespace

LogModule::~LogModule() {
  for (auto* slot : {&pszFile, &pszFilterFunctions, &pszFilterComments, &pszFilterVariables}) {
    delete[] slot->load();
  }
}

bool StoreModuleText(std::atomic<const char*>& slot, std::string_view text) {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy == nullptr) return false;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  slot.store(copy, std::memory_order_release);
  return true;
}

LogModule* FindLogModule(const char* name) {
  if (g_library == nullptr || name == nullptr) return nullptr;
  const std::size_t at = recentSlot(name);
  std::atomic<LogModule*>& slot = g_library->recent[at];
  LogModule* record = slot.load(std::memory_order_acquire);
  if (record != nullptr && std::strcmp(record->szModule, name) == 0) return record;
  std::atomic<UnknownName*>& unknownSlot = g_library->recentUnknown[at];
  if (stillUnknown(unknownSlot.load(std::memory_order_acquire), name)) return nullptr;
  // Read before the lookup, so that a module added during it makes the
  // remembered name stale.
  const std::uint64_t modulesAddedBefore = g_library->modulesAdded.load(std::memory_order_acquire);
  record = find(name);
  if (record != nullptr) {
    slot.store(record, std::memory_order_release);
  } else {
    rememberUnknown(unknownSlot, name, modulesAddedBefore);
  }
  return record;
}

AddResult AddLogModule(const char* name, LogModule** record) {
  *record = nullptr;
  if (g_library == nullptr) return AddResult::OutOfMemory;  // unloading: nothing can be kept
  std::lock_guard<platform::CriticalSection> guard(g_library->section);
  *record = find(name);
  if (*record != nullptr) return AddResult::Existed;
  LogModule* created = new (std::nothrow) LogModule;
  if (created == nullptr) return AddResult::OutOfMemory;
  std::strcpy(created->szModule, name);
  created->nNameLength = std::strlen(name);
  created->nNameHash = nameHash(name, created->nNameLength);
  if (!indexRecord(created)) {
    delete created;
    return AddResult::OutOfMemory;
  }
  created->pNext = g_library->head.load(std::memory_order_relaxed);
  g_library->head.store(created, std::memory_order_release);
  g_library->modulesAdded.fetch_add(1, std::memory_order_acq_rel);
  *record = created;
  return AddResult::Added;
}

const char* ProcessColumn() { return g_library != nullptr ? g_library->processColumn : "???"; }

}  // namespace hestora::mvklog
