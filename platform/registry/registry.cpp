/*
 * Offers registry calls in the manner of Windows on top of a text file in the user's config
 * folder. Calls that read or change keys check their arguments, then hand a lambda to Modify or
 * Inspect; these take the lock, parse the whole file into a Hive and run the lambda on it, and
 * Modify writes the hive back if it changed. No hive is kept between calls, so changes by other
 * processes show at the next call. A handle holds a path and access rights, not a place in the
 * hive.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/errno_error.h"
#include "platform/core/last_error.h"
#include "platform/core/private_files.h"

namespace hestora::platform {

// What an HKEY points to. The path is looked up anew at each use, so a handle whose key was
// deleted meanwhile gives ERROR_FILE_NOT_FOUND instead of pointing at freed data.
struct RegistryKey {
  std::string path;  // below HKEY_CURRENT_USER, '\'-separated, "" for the root
  REGSAM access;
};

namespace {

// The one handle that is not allocated; RegCloseKey must not delete it.
RegistryKey g_root{"", KEY_ALL_ACCESS};

constexpr const char* kRootName = "HKEY_CURRENT_USER";
constexpr const char* kFileHeader = "Windows Registry Editor Version 5.00";

// `type` decides which field counts: `number` for REG_DWORD, `text` for REG_SZ. An empty name is
// the key's default value, written as '@'.
struct Value {
  std::string name;
  std::uint32_t type = REG_SZ;
  std::string text;
  std::uint32_t number = 0;
};

// Keys lie in one flat list and nesting exists in their paths alone, so finding a subtree means
// comparing paths.
struct Key {
  std::string path;
  std::vector<Value> values;
};

using Hive = std::vector<Key>;

// Folds ASCII letters only, independent of the locale; the bytes of other UTF-8 characters are
// compared as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBelow(const std::string& path, const std::string& ancestor) {
  if (ancestor.empty()) return !path.empty();
  // The separator test keeps "Software2" from counting as below "Software". A key is not below
  // itself.
  return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
         SameName(path.substr(0, ancestor.size()), ancestor);
}

// Drops empty levels: "\a\\b\" is "a\b".
std::string Normalize(const std::string& path) {
  std::string out;
  std::string level;
  std::istringstream in(path);
  while (std::getline(in, level, '\\')) {
    if (level.empty()) continue;
    if (!out.empty()) out += '\\';
    out += level;
  }
  return out;
}

// Normalize removes the leading separator that an empty base brings in, and the trailing one left
// by a null or empty `sub`.
std::string Join(const std::string& base, const char* sub) { return Normalize(base + "\\" + (sub ? sub : "")); }

// A line feed would split the key's section line in the file, and a carriage
// return beside it would be taken for a line end.
bool IsValidKeyName(const char* sub) { return sub == nullptr || std::strpbrk(sub, "\r\n") == nullptr; }

// All of the needed rights must have been asked for when the handle was opened.
bool Allows(HKEY key, REGSAM needed) { return (key->access & needed) == needed; }

Key* FindKey(Hive& hive, const std::string& path) {
  for (Key& key : hive)
    if (SameName(key.path, path)) return &key;
  return nullptr;
}

Value* FindValue(Key& key, const std::string& name) {
  for (Value& value : key.values)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

// Line breaks are escaped because the file is read line by line: a raw one inside a text would end
// its value early. ReadQuoted undoes this.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\' && pos + 1 < line.size()) {
      char e = line[++pos];
      // Any character but 'n' and 'r' stands for itself after a backslash, which covers the
      // escaped quote and backslash.
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      out += c;
    }
  }
  // The line ended without a closing quote; `out` may hold part of the text, and ParseHive drops
  // the value.
  return false;
}

// Writes what ParseHive reads back, so a change to one needs the other. Keys keep the order of the
// list, and the number 255 becomes "dword:000000ff".
std::string FormatHive(const Hive& hive) {
  std::ostringstream out;
  out << kFileHeader << "\n";
  for (const Key& key : hive) {
    out << "\n[" << kRootName << (key.path.empty() ? "" : "\\") << key.path << "]\n";
    for (const Value& value : key.values) {
      out << (value.name.empty() ? std::string("@") : "\"" + Escape(value.name) + "\"") << "=";
      if (value.type == REG_DWORD) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", value.number);
        out << "dword:" << hex << "\n";
      } else {
        out << "\"" << Escape(value.text) << "\"\n";
      }
    }
  }
  return out.str();
}

// Reads the file leniently: a line that does not parse is skipped and does not fail the load, and
// values before the first section have no key to go to.
Hive ParseHive(std::istream& in) {
  Hive hive;
  Key* current = nullptr;
  std::string line;
  const std::string rootPrefix = std::string("[") + kRootName;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The root's name ends at '\' or ']': "[HKEY_CURRENT_USERX\y]" is no key of it.
    const bool rootSection = line.rfind(rootPrefix, 0) == 0 && line.size() > rootPrefix.size() &&
                             (line[rootPrefix.size()] == '\\' || line[rootPrefix.size()] == ']');
    if (rootSection && line.back() == ']') {
      // Takes what lies between the root's name and the final bracket: the prefix has 18
      // characters, so "[HKEY_CURRENT_USER\a]" with 21 gives the 2 of "\a", normalized to "a".
      // "[HKEY_CURRENT_USER]" gives "", the root.
      std::string path = Normalize(line.substr(rootPrefix.size(), line.size() - rootPrefix.size() - 1));
      // A section that appears twice, even in another case, is merged into the first.
      current = FindKey(hive, path);
      if (!current) {
        hive.push_back({path, {}});
        // Adding a key may move the whole vector, so `current` is taken again from the new
        // element.
        current = &hive.back();
      }
      continue;
    }
    if (!current || line.empty()) continue;
    Value value;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.name)) {
      continue;
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (line.compare(pos, 6, "dword:") == 0) {
      value.type = REG_DWORD;
      value.number = static_cast<std::uint32_t>(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
    } else if (!ReadQuoted(line, pos, value.text)) {
      continue;
    }
    // Of two values with one name the later line wins, in the place of the earlier.
    if (Value* existing = FindValue(*current, value.name))
      *existing = value;
    else
      current->values.push_back(value);
  }
  return hive;
}

// Empty when no home folder is known: the store is never put in the current
// folder, where it would follow wherever the program was started.
std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules ask; HOME is held
  // to the same test.
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config";
  passwd entry{};
  passwd* user = nullptr;
  // Backs the strings that `entry` points to, so it must stay alive until pw_dir has been copied.
  std::vector<char> strings(16384);
  if (::getpwuid_r(::geteuid(), &entry, strings.data(), strings.size(), &user) == 0 && user != nullptr &&
      user->pw_dir != nullptr && *user->pw_dir == '/')
    return std::string(user->pw_dir) + "/.config";
  return "";
}

std::string RegistryFolder() {
  const std::string home = ConfigHome();
  return home.empty() ? "" : home + "/hestora/registry";
}

LSTATUS ErrnoStatus(int error) { return static_cast<LSTATUS>(SystemErrorFromErrno(error)); }

// Each refusal is said once, not at every registry call.
void SayRefused(const std::string& why) {
  static std::mutex mutex;
  static std::string said;
  std::lock_guard lock(mutex);
  if (why == said) return;
  said = why;
  std::fprintf(stderr, "hestora: registry store refused, nothing is written: %s\n", why.c_str());
}

// The store holds settings that steer devices, so someone else who could
// change its folder could change them, or swap its files for links.
LSTATUS CheckStoreFolder(const std::string& folder) {
  std::string why;
  if (IsPrivateFolder(folder, why)) return 0;
  // An empty `why` is taken for a failed system call described by errno, such as ENOENT for a
  // folder not made yet; HiveLock relies on telling that case apart.
  if (why.empty()) return ErrnoStatus(errno);
  SayRefused(why);
  return ERROR_ACCESS_DENIED;
}

// Makes the missing levels from the root down, open to the owner alone; levels that exist are left
// as they are. `folder` must be absolute, because a '/' is put before the first level too.
LSTATUS MakeFolders(const std::string& folder) {
  std::string partial;
  std::istringstream in(folder);
  std::string level;
  if (!folder.empty() && folder[0] == '/') partial = "";
  while (std::getline(in, level, '/')) {
    if (level.empty()) continue;
    partial += "/" + level;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoStatus(errno);
  }
  return 0;
}

// The lock file beside the registry file, held for one operation. Locks are
// open-file-description locks, so they exclude other threads too.
class HiveLock {
 public:
  // The constructor reports failure through Error(), which callers must check before they touch
  // the hive.
  HiveLock(bool exclusive) {
    std::string folder = RegistryFolder();
    if (folder.empty()) {
      SayRefused("no home folder is known (HOME is unset and the user has none)");
      m_error = ERROR_PATH_NOT_FOUND;
      return;
    }
    // Folders are made for a writer only, and before the check, which needs the folder to exist.
    if (exclusive && (m_error = MakeFolders(folder)) != 0) return;
    if ((m_error = CheckStoreFolder(folder)) != 0) {
      // Reading a registry that was never written needs no lock.
      if (!exclusive && m_error == ErrnoStatus(ENOENT)) m_error = 0;
      return;
    }
    m_fd = OpenForWriting((folder + "/" + kRootName + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (m_fd < 0) {
      m_error = ErrnoStatus(errno);
      return;
    }
    // Zeroed start and length cover the whole file, and open-file-description locks require l_pid
    // to be 0.
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    // Waits until the lock is free; a signal that interrupts the wait just starts it again.
    while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0) {
      if (errno != EINTR) {
        m_error = ErrnoStatus(errno);
        return;
      }
    }
  }
  ~HiveLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the description releases its lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  LSTATUS Error() const { return m_error; }

 private:
  int m_fd = -1;
  LSTATUS m_error = 0;
};

// A registry that was never written is empty; one that cannot be read must
// not be taken for empty, or the next change would write over it.
LSTATUS LoadHive(Hive& hive) {
  hive.clear();
  std::ifstream in(RegistryFilePath());
  // ENOENT alone means never written. The other errors go back to the caller, and Modify then
  // stops before saving.
  if (!in) return errno == ENOENT ? 0 : ErrnoStatus(errno);
  hive = ParseHive(in);
  return in.bad() ? ERROR_GEN_FAILURE : 0;
}

LSTATUS SaveHive(const Hive& hive) {
  std::string error;
  return ReplaceFile(RegistryFilePath(), FormatHive(hive), true, error) ? 0 : ErrnoStatus(errno);
}

// Loading, changing and saving happen under one exclusive lock, so two writers cannot lose each
// other's changes. `change` sets `changed` when there is something to save, and an error from it
// leaves the file as it was. It must not call Modify or Inspect: these would open the lock file a
// second time and wait for the lock held here.
template <class Change>
LSTATUS Modify(Change change) {
  HiveLock lock(true);
  if (lock.Error() != 0) return lock.Error();
  Hive hive;
  if (LSTATUS status = LoadHive(hive); status != 0) return status;
  bool changed = false;
  LSTATUS status = change(hive, changed);
  if (status == 0 && changed) status = SaveHive(hive);
  return status;
}

// The reading counterpart of Modify: readers share the lock and keep writers out, and what `read`
// does to the hive is not saved.
template <class Read>
LSTATUS Inspect(Read read) {
  HiveLock lock(false);
  if (lock.Error() != 0) return lock.Error();
  Hive hive;
  if (LSTATUS status = LoadHive(hive); status != 0) return status;
  return read(hive);
}

// The root exists even when the file has no section for it.
bool Exists(Hive& hive, const std::string& path) { return path.empty() || FindKey(hive, path) != nullptr; }

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_root;

std::string RegistryFilePath() {
  const std::string folder = RegistryFolder();
  return folder.empty() ? "" : folder + "/" + kRootName + ".reg";
}

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, std::uint32_t reserved, char*, std::uint32_t options,
                       REGSAM access, const void*, HKEY* result, std::uint32_t* disposition) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!result || reserved != 0 || options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  const std::string path = Join(key->path, subKey);
  // Becomes the spelling used in the file, so handles carry the stored case and not the caller's.
  std::string stored = path;
  bool created = false;
  LSTATUS status = Modify([&](Hive& hive, bool& changed) -> LSTATUS {
    // The key behind the handle may have been deleted since it was opened.
    if (!Exists(hive, key->path)) return ERROR_FILE_NOT_FOUND;
    if (Key* existing = FindKey(hive, path)) {
      stored = existing->path;
      return 0;
    }
    if (path.empty()) return 0;
    // Checked after the lookup, as opening a key that exists does not need the right to create
    // one.
    if (!Allows(key, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // Every missing level is created, keeping the case of levels that exist.
    std::string partial;
    std::istringstream in(path);
    std::string level;
    while (std::getline(in, level, '\\')) {
      // With "Software" stored, creating "software\New" finds the first level, goes on from its
      // stored spelling and adds "Software\New".
      std::string next = partial.empty() ? level : partial + "\\" + level;
      if (Key* existing = FindKey(hive, next)) {
        partial = existing->path;
      } else {
        hive.push_back({next, {}});
        partial = next;
      }
    }
    stored = partial;
    created = changed = true;
    return 0;
  });
  if (status != 0) return status;
  *result = new RegistryKey{stored, access};
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return 0;
}

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!result || options != 0) return ERROR_INVALID_PARAMETER;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  const std::string path = Join(key->path, subKey);
  std::string stored = path;
  LSTATUS status = Inspect([&](Hive& hive) -> LSTATUS {
    // The root opens even if nothing was ever stored.
    if (path.empty()) return 0;
    Key* existing = FindKey(hive, path);
    if (!existing) return ERROR_FILE_NOT_FOUND;
    stored = existing->path;
    return 0;
  });
  if (status != 0) return status;
  *result = new RegistryKey{stored, access};
  return 0;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  // The handle's memory ends here, so it must not be used or closed again; closing the root has no
  // effect.
  if (key != HKEY_CURRENT_USER) delete key;
  return 0;
}

LSTATUS RegSetValueEx(HKEY key, const char* name, std::uint32_t reserved, std::uint32_t type, const void* data,
                      std::uint32_t size) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  if (!Allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Value value;
  value.name = name ? name : "";
  value.type = type;
  if (type == REG_SZ) {
    const char* text = static_cast<const char*>(data);
    // Copies up to the first NUL or `size`, whichever comes first: "abc" with size 2 is stored as
    // "ab", with size 4 as "abc". A terminator is not required, and null data gives an empty text.
    std::size_t length = 0;
    while (text && length < size && text[length] != '\0') ++length;
    value.text.assign(text ? text : "", length);
  } else if (type == REG_DWORD) {
    if (!data || size != sizeof(std::uint32_t)) return ERROR_INVALID_PARAMETER;
    // Copied bytewise because `data` need not be aligned for a 32-bit number.
    std::memcpy(&value.number, data, sizeof value.number);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
    Key* target = FindKey(hive, key->path);
    // The root has no entry until it gets a value of its own. It goes to the front, so its section
    // comes first in the file.
    if (!target && key->path.empty()) {
      hive.insert(hive.begin(), Key{"", {}});
      target = &hive.front();
    }
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (Value* existing = FindValue(*target, value.name)) {
      // Overwriting keeps the name's stored spelling, while type and data are replaced together.
      value.name = existing->name;
      *existing = value;
    } else {
      target->values.push_back(value);
    }
    changed = true;
    return 0;
  });
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, std::uint32_t* reserved, std::uint32_t* type, void* data,
                        std::uint32_t* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  // `data` may be null to ask for type and size alone, but a buffer without its size is refused.
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  if (!Allows(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Value found;
  LSTATUS status = Inspect([&](Hive& hive) -> LSTATUS {
    Key* target = FindKey(hive, key->path);
    Value* value = target ? FindValue(*target, name ? name : "") : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    found = *value;
    return 0;
  });
  if (status != 0) return status;
  if (type) *type = found.type;
  // A text counts its terminating NUL, so "abc" needs 4 bytes, as a number does.
  const std::uint32_t needed =
      found.type == REG_DWORD ? sizeof(std::uint32_t) : static_cast<std::uint32_t>(found.text.size() + 1);
  if (data) {
    // Nothing is copied into a buffer that is too small; the caller gets the needed size, and the
    // type already set above, and can call again.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (found.type == REG_DWORD)
      std::memcpy(data, &found.number, sizeof found.number);
    else
      std::memcpy(data, found.text.c_str(), needed);
  }
  if (size) *size = needed;
  return 0;
}

LSTATUS RegDeleteValue(HKEY key, const char* name) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!Allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string valueName = name ? name : "";
  return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
    Key* target = FindKey(hive, key->path);
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Names compare without regard to case; a name that is not there is an error and leaves the
    // file unwritten.
    auto removed = std::erase_if(target->values, [&](const Value& v) { return SameName(v.name, valueName); });
    if (removed == 0) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return 0;
  });
}

// Removes the key at the path together with all below it; with a null or empty `subKey` that is
// the handle's own key. The handle itself stays allocated and still has to be closed.
LSTATUS RegDeleteTree(HKEY key, const char* subKey) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (!Allows(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!IsValidKeyName(subKey)) return ERROR_INVALID_NAME;
  const std::string path = Join(key->path, subKey);
  return Modify([&](Hive& hive, bool& changed) -> LSTATUS {
    if (!path.empty() && !FindKey(hive, path)) return ERROR_FILE_NOT_FOUND;
    // The root's empty path matches every entry, so deleting there empties the hive. An already
    // empty one counts as success with nothing to save.
    auto removed = std::erase_if(hive, [&](const Key& k) { return SameName(k.path, path) || IsBelow(k.path, path); });
    changed = removed > 0;
    return 0;
  });
}

}  // namespace hestora::platform
