// fnLOGInit: the module's record and its settings, and the settings block that
// opens the module's session in its log file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mvklog/log_entry.h"
#include "mvklog/log_errors.h"
#include "mvklog/log_line.h"
#include "mvklog/log_module.h"
#include "mvklog/log_writer.h"
#include "mvklog/mvklog.h"
#include "platform/core/environment.h"
#include "platform/core/file.h"
#include "platform/core/process.h"
#include "platform/core/profile.h"

namespace hestora::mvklog {

namespace {

constexpr char kSection[] = "LOGInitSettings";
// Handed in as the default for a key that is absent, so that an absent key can be told from one
// with an empty value.
constexpr char kMissing[] = "$$$DUMMY$$$";
constexpr std::size_t kSettingSize = 1024;
constexpr int kKeyWidth = 20;
// No prefixes: the settings block uses all 83 characters of the text column.
constexpr EntryLayout kPlainText{"", "", kTextWidth};

// Missing and Invalid are kept apart because Enable reports a different error for each. The other
// switches fall back to yes in both cases, but report only an invalid value.
enum class Switch { Yes, No, Missing, Invalid };

// Reads the settings of one module into its record. It refers to the record and to the source name
// without owning them, so both must outlive it; fnLOGInit uses it as a temporary.
class Settings {
 public:
  Settings(LogModule& module, const char* source, int line, std::string path)
      : m_module(module), m_source(source), m_line(line), m_path(std::move(path)) {}

  int Initialise(bool beside);

 private:
  std::string read(const char* key) const {
    char value[kSettingSize];
    platform::GetPrivateProfileString(kSection, key, kMissing, value, sizeof value, m_path.c_str());
    return value;
  }

  // The comparison is exact: "Yes" or "1" is Invalid, not Yes.
  Switch readSwitch(const char* key) const {
    std::string value = read(key);
    if (value == kMissing) return Switch::Missing;
    if (value == "yes") return Switch::Yes;
    if (value == "no") return Switch::No;
    return Switch::Invalid;
  }

  static std::string settingLine(const char* key, const std::string& value, bool isDefault) {
    char line[kSettingSize + 64];
    // The key is padded to 20 so that the colons line up: "Timeout", 13 blanks, then ":2000
    // (default)".
    std::snprintf(line, sizeof line, "%-*s:%s%s", kKeyWidth, key, value.c_str(), isDefault ? " (default)" : "");
    return line;
  }

  // "Timeout" and "MaxLines": digits or "nolimit" (0); a bad value is
  // reported into the settings block and replaced by the default.
  std::uint32_t readNumber(const char* key, const char* defaultText, std::vector<std::string>& block) const {
    std::string value = read(key);
    // An empty value takes the default too, but without a report.
    bool isDefault = value == kMissing || value.empty();
    if (!isDefault && value != "nolimit" && value.find_first_not_of("0123456789") != std::string::npos) {
      std::string report;
      ReportLogError(LOG_INVALID_SWITCH, key, &report);
      block.push_back(report);
      isDefault = true;
    }
    if (isDefault) value = defaultText;
    block.push_back(settingLine(key, value, isDefault));
    std::uint64_t number = 0;
    if (value != "nolimit") {
      // Capped after each digit, so the 64-bit sum cannot overflow however long the value is:
      // 5000000000 is stored as 4294967295, while the block shows it as written. "nolimit" skips
      // the loop and leaves 0, the same as a written 0.
      for (char c : value) number = std::min<std::uint64_t>(number * 10 + static_cast<unsigned>(c - '0'), UINT32_MAX);
    }
    return static_cast<std::uint32_t>(number);
  }

  int write(const std::string& text, bool first) const {
    return WriteLogEntry(m_module, m_source, m_line, first, kPlainText, text);
  }

  // LogParams, LogComments, LogVariables, UseOutputDebug: written into the log
  // one by one, each in force from the moment it is stored.
  int readLoggedSwitch(const char* key, std::atomic<int>& field) const {
    Switch value = readSwitch(key);
    if (value == Switch::Invalid) {
      std::string report;
      ReportLogError(LOG_INVALID_SWITCH, key, &report);
      if (int result = write(report, false); result != LOG_OK) return result;
    }
    bool isDefault = value == Switch::Missing || value == Switch::Invalid;
    // Only a plain "no" switches the field off; a missing or invalid value leaves it on and is
    // logged as "yes (default)".
    field.store(value == Switch::No ? 0 : 1, std::memory_order_relaxed);
    return write(settingLine(key, value == Switch::No ? "no" : "yes", isDefault), false);
  }

  // "no", an empty value and an absent key all store an empty pattern, which MatchLogFilter takes
  // as matching everything. They are logged as no, with "(default)" only for the absent key; a
  // real pattern is logged in quotes.
  int readFilter(const char* key, std::atomic<const char*>& field) const {
    std::string value = read(key);
    bool isDefault = value == kMissing;
    if (isDefault || value == "no") value.clear();
    // The size reported includes the terminator that StoreModuleText adds.
    if (!StoreModuleText(field, value)) return ReportOutOfMemory(value.size() + 1);
    return write(settingLine(key, value.empty() ? "no" : "\"" + value + "\"", isDefault), false);
  }

  LogModule& m_module;
  const char* m_source;
  int m_line;
  std::string m_path;
};

bool isReadable(const std::string& path) {
  platform::File file =
      platform::File::Open(path.c_str(), platform::FileAccess::Read, platform::FileCreation::OpenExisting);
  char byte;
  std::size_t got;
  return file.IsOpen() && file.Read(0, &byte, 1, &got);  // a folder opens but does not read
}

std::string folderOf(const std::string& path) {
  // Keeps the last separator, so a file name can be appended directly. Without a separator, npos +
  // 1 wraps to 0 and the folder is empty.
  return path.substr(0, path.find_last_of(platform::kPathSeparators) + 1);
}

// Beside the module's own file, with ".INI" in place of its file name's
// extension.
std::string settingsBesideModule(const std::string& modulePath) {
  std::size_t nameStart = modulePath.find_last_of(platform::kPathSeparators) + 1;
  std::size_t dot = modulePath.find_last_of('.');
  // A dot counts only within the file name: "/opt/tool.so" gives "/opt/tool.INI", but
  // "/opt/app.d/tool" has its dot in a folder and gives "/opt/app.d/tool.INI".
  std::string stem = dot != std::string::npos && dot >= nameStart ? modulePath.substr(0, dot) : modulePath;
  return stem + ".INI";
}

// Runs in two stages around the opening of the log file. Before it, settings go into the record
// and their lines are collected in block; after it, block is written and the remaining switches
// and filters are read and logged one by one. The first failure ends the run and is returned.
int Settings::Initialise(bool beside) {
  if (!isReadable(m_path)) return ReportLogError(LOG_INVALID_INIFILE, m_path.c_str());

  Switch enable = readSwitch("Enable");
  if (enable == Switch::Missing) return ReportLogError(LOG_NO_ENABLE, m_path.c_str());
  if (enable == Switch::Invalid) return ReportLogError(LOG_INVALID_SWITCH, "Enable");
  // Logging turned off on purpose is not an error: the call succeeds and the rest of the settings
  // are not read.
  if (enable == Switch::No) return LOG_OK;

  // These lines wait here because the log file's name and limits are not known yet.
  std::vector<std::string> block{std::string(kTextWidth, '='), "LOG initializing. Starting new log session"};

  std::string file = read("File");
  if (file == kMissing) return ReportLogError(LOG_NO_FILE, m_path.c_str());
  // For settings found beside the module, a name that starts with a dot is taken from their
  // folder: "./trace.log" with "/opt/app/X.INI" becomes "/opt/app/./trace.log". For settings named
  // by the caller it stays as written.
  if (beside && file.starts_with(".")) file = folderOf(m_path) + file;
  if (!StoreModuleText(m_module.pszFile, file)) return ReportOutOfMemory(file.size() + 1);

  m_module.nTimeout.store(readNumber("Timeout", "2000", block), std::memory_order_relaxed);

  Switch wrap = readSwitch("WrapAtMax");
  if (wrap == Switch::Invalid) {
    std::string report;
    ReportLogError(LOG_INVALID_SWITCH, "WrapAtMax", &report);
    block.push_back(report);
  }
  m_module.bWrapAtMax.store(wrap == Switch::No ? 0 : 1, std::memory_order_relaxed);
  block.push_back(
      settingLine("WrapAtMax", wrap == Switch::No ? "no" : "yes", wrap == Switch::Missing || wrap == Switch::Invalid));
  // Without wrapping, MaxLines is neither read nor listed in the block.
  if (wrap != Switch::No) m_module.nMaxLines.store(readNumber("MaxLines", "nolimit", block), std::memory_order_relaxed);

  // Release makes the settings stored above visible to any thread that sees the flag set, so they
  // must stay ahead of this line. From here on, entry calls of other threads can log.
  m_module.bEnabled.store(1, std::memory_order_release);
  platform::File logFile;
  if (int result = OpenLogFile(m_module, &logFile); result != LOG_OK) {
    // Without a usable file the module goes silent again, and later entry calls return LOG_OK
    // without writing.
    m_module.bEnabled.store(0, std::memory_order_release);
    return result;
  }

  for (std::size_t i = 0; i < block.size(); ++i) {
    // Only the first line opens an entry with the full prefix; the others continue it, so the
    // block reads as one entry.
    if (int result = write(block[i], i == 0); result != LOG_OK) return result;
  }
  const std::pair<const char*, std::atomic<int>*> switches[] = {
      {"LogParams", &m_module.bLogParams},
      {"LogComments", &m_module.bLogComments},
      {"LogVariables", &m_module.bLogVariables},
      {"UseOutputDebug", &m_module.bUseOutputDebug},
  };
  // The order of the table is the order of the lines in the log.
  for (const auto& [key, field] : switches) {
    if (int result = readLoggedSwitch(key, *field); result != LOG_OK) return result;
  }
  const std::pair<const char*, std::atomic<const char*>*> filters[] = {
      {"FilterFunctions", &m_module.pszFilterFunctions},
      {"FilterVariables", &m_module.pszFilterVariables},
      {"FilterComments", &m_module.pszFilterComments},
  };
  for (const auto& [key, field] : filters) {
    if (int result = readFilter(key, *field); result != LOG_OK) return result;
  }
  return LOG_OK;
}

}  // namespace

}  // namespace hestora::mvklog

using namespace hestora::mvklog;

extern "C" int fnLOGInit(const char* module, const char* source, int line, const char* settingsFile) {
  // A name that does not fit the record is refused before a record exists.
  if (module == nullptr || std::strlen(module) >= kModuleNameSize) return ReportLogError(LOG_INVALID_PARAMETER);

  LogModule* record = nullptr;
  // The record is added before any setting is read and is not taken back if a later step fails. A
  // second call for the same name therefore gets LOG_REINIT even when the first one failed.
  switch (AddLogModule(module, &record)) {
    case AddResult::OutOfMemory:
      return ReportOutOfMemory(sizeof(LogModule));
    case AddResult::Existed: {
      std::string report;
      ReportLogError(LOG_REINIT, nullptr, &report);
      // The report also goes into the module's own log, but only if it is logging. The settings
      // stay as the first call left them.
      if (record->bEnabled.load(std::memory_order_acquire) != 0) {
        WriteLogEntry(*record, source, line, true, kPlainText, report);
      }
      return LOG_REINIT;
    }
    case AddResult::Added:
      break;
  }

  std::string path;
  if (settingsFile == nullptr) {
    std::string modulePath = hestora::platform::FindLoadedModule(module);
    if (modulePath.empty()) return ReportLogError(LOG_INVALID_MODULE_NAME, module);
    // Without a settings file, the module name must be that of a loaded binary, whose path gives
    // the place of the settings.
    path = settingsBesideModule(modulePath);
  } else if (std::strpbrk(settingsFile, "/\\") != nullptr) {
    // A name with a separator is used as given; a bare one is looked for in the Windows directory
    // below.
    path = settingsFile;
  } else {
    path = hestora::platform::GetWindowsDirectory();
    // The separator is added only where it is missing: "/data/win" and "/data/win/" both lead to
    // "/data/win/EXAMPLE.INI".
    if (!path.empty() && path.back() != '/') path += '/';
    path += settingsFile;
  }
  return Settings(*record, source, line, std::move(path)).Initialise(settingsFile == nullptr);
}
