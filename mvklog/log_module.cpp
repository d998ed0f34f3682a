#include "mvklog/log_module.h"

#include <cstring>
#include <mutex>
#include <new>

#include "mvklog/log_line.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"

namespace hestora::mvklog {

namespace {

// Records are only ever put at the head, complete, and are freed only at
// unload; so a lookup may walk the list without the critical section, which
// serialises the adding (and keeps a name from being added twice).
struct LogLibrary {
  platform::CriticalSection section;
  std::atomic<LogModule*> head{nullptr};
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
  delete library;
}

// Module names are short; a plain loop beats the library call here, which
// matters because every silenced call is one lookup.
bool sameName(const char* a, const char* b) {
  while (*a == *b && *a != '\0') {
    ++a;
    ++b;
  }
  return *a == *b;
}

LogModule* find(const char* name) {
  for (LogModule* record = g_library->head.load(std::memory_order_acquire); record != nullptr; record = record->pNext) {
    if (sameName(record->szModule, name)) return record;
  }
  return nullptr;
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
  return find(name);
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
  created->pNext = g_library->head.load(std::memory_order_relaxed);
  g_library->head.store(created, std::memory_order_release);
  *record = created;
  return AddResult::Added;
}

const char* ProcessColumn() { return g_library != nullptr ? g_library->processColumn : "???"; }

}  // namespace hestora::mvklog
