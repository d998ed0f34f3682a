// The profile reader against any file: lists and values keep the buffer
// rules at every size, and every listed key reads back as it does whole.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/core/profile.h"

namespace {

using hestora::fuzz::FuzzCheck;
using hestora::platform::GetPrivateProfileSectionNames;
using hestora::platform::GetPrivateProfileString;

constexpr std::size_t kBig = 1 << 16;
constexpr char kGuard = '\x5A';
const std::size_t kSizes[] = {0, 1, 2, 3, 8, 100};

std::vector<std::string> Names(const char* list) {
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

// Calls read(buffer, size) with guard bytes behind size, checks the rules
// that hold for texts and lists alike and gives the result's characters.
template <class Read>
std::string Checked(std::size_t size, Read read, const char* what) {
  std::vector<char> buffer(size + 16, kGuard);
  const std::size_t result = read(buffer.data(), size);
  for (std::size_t i = size; i < buffer.size(); ++i)
    FuzzCheck(buffer[i] == kGuard, std::string(what) + ": wrote past the buffer");
  if (size == 0) {
    FuzzCheck(result == 0, std::string(what) + ": result without a buffer");
  } else {
    FuzzCheck(result < size && buffer[result] == '\0', std::string(what) + ": result not at a NUL inside the buffer");
  }
  return std::string(buffer.data(), result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hestora::fuzz::WriteFuzzFile("profile.ini", {reinterpret_cast<const char*>(data), size});
  const char* file = path.c_str();
  std::vector<char> list(kBig);
  GetPrivateProfileSectionNames(list.data(), list.size(), file);
  for (std::size_t s : kSizes)
    Checked(
        s, [&](char* b, std::size_t n) { return GetPrivateProfileSectionNames(b, n, file); }, "section names");
  for (const std::string& section : Names(list.data())) {
    std::vector<char> keys(kBig);
    GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), keys.size(), file);
    for (std::size_t s : kSizes)
      Checked(
          s, [&](char* b, std::size_t n) { return GetPrivateProfileString(section.c_str(), nullptr, "", b, n, file); },
          "key names");
    for (const std::string& key : Names(keys.data())) {
      const auto read = [&](char* b, std::size_t n) {
        return GetPrivateProfileString(section.c_str(), key.c_str(), "", b, n, file);
      };
      // A value may hold a NUL of the file; its length is the result, not strlen.
      const std::string value = Checked(kBig, read, "whole value");
      for (std::size_t s : kSizes) {
        const std::string cut = Checked(s, read, "value");
        FuzzCheck(s == 0 || cut == value.substr(0, s - 1), "a cut value is not the value's start");
      }
    }
  }
  return 0;
}
