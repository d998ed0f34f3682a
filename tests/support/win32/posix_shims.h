// The few POSIX calls the tests use to set up their surroundings, on the
// Windows C runtime; included ahead of every test source of the Windows build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// The C runtime's change reaches the system's environment block too, which
// the platform layer reads; an empty value removes the variable.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// The pattern's trailing "XXXXXX" becomes a fresh folder's random name.
inline char* mkdtemp(char* pattern) {
  std::string path(pattern);
  if (path.size() < 6 || path.compare(path.size() - 6, 6, "XXXXXX") != 0) return nullptr;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = path.size() - 6; i < path.size(); ++i)
      path[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      path.copy(pattern, path.size());
      return pattern;
    }
  }
  return nullptr;
}
