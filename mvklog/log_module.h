// The record of one initialised module, and the process-wide list of them
// that lives from the library's load to its unload.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace hestora::mvklog {

inline constexpr std::size_t kModuleNameSize = 260;

// Settings are stored one by one while initialisation runs, and each takes
// effect at once, while other threads may already find the record; hence
// atomics. Texts are published only when complete and freed with the record.
struct LogModule {
  char szModule[kModuleNameSize] = {};
  std::atomic<int> bEnabled{0};
  std::atomic<int> bLogParams{1};
  std::atomic<int> bLogComments{1};
  std::atomic<int> bLogVariables{1};
  std::atomic<int> bWrapAtMax{1};
  std::atomic<int> bUseOutputDebug{1};
  std::atomic<std::uint32_t> nMaxLines{0};
  std::atomic<std::uint32_t> nTimeout{0};
  std::atomic<const char*> pszFile{nullptr};
  std::atomic<const char*> pszFilterFunctions{nullptr};
  std::atomic<const char*> pszFilterComments{nullptr};
  std::atomic<const char*> pszFilterVariables{nullptr};
  std::size_t nNameLength = 0;  // of szModule, and its hash, for the lookup
  std::uint64_t nNameHash = 0;
  LogModule* pNext = nullptr;

  LogModule() = default;
  LogModule(const LogModule&) = delete;
  LogModule& operator=(const LogModule&) = delete;
  ~LogModule();
};

// Stores a copy of text in slot (which must still be empty); false when out
// of memory.
bool StoreModuleText(std::atomic<const char*>& slot, std::string_view text);

// Reads a text slot; "" while it is empty.
inline const char* ModuleText(const std::atomic<const char*>& slot) {
  const char* text = slot.load(std::memory_order_acquire);
  return text != nullptr ? text : "";
}

// The record of a module short name (exact match); null when there is none.
// Its cost does not depend on how many modules there are.
LogModule* FindLogModule(const char* name);

enum class AddResult { Added, Existed, OutOfMemory };

// Finds or creates the record of name (at most kModuleNameSize - 1
// characters) in one step, so that two threads never create two records.
AddResult AddLogModule(const char* name, LogModule** record);

// The "process" column of this process, fixed at load time.
const char* ProcessColumn();

}  // namespace hestora::mvklog
