// The registry store against any file and any names: whatever a call
// accepts reads back, and a file the store wrote reads as it was written.
//
// Input: the registry file, then, each after a NUL, a key path, a value name
// and a text value.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry/registry.h"

using hestora::fuzz::FuzzCheck;
using namespace hestora::platform;

namespace {

std::string Part(const std::vector<std::string_view>& parts, std::size_t i) {
  if (i >= parts.size()) return "";
  return std::string(parts[i].substr(0, parts[i].find('\0')));  // the calls take NUL-ended texts
}

void Check(LSTATUS status, const char* call) {
  FuzzCheck(status == 0, std::string(call) + " gave " + std::to_string(status));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = [] {
    ::setenv("XDG_CONFIG_HOME", hestora::fuzz::FuzzFolder().c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(RegistryFilePath()).parent_path());
    return RegistryFilePath();
  }();
  const auto parts = hestora::fuzz::SplitInput(data, size, '\0', 4);
  hestora::fuzz::WriteFuzzFile("hestora/registry/HKEY_CURRENT_USER.reg", parts[0]);
  const std::string path = Part(parts, 1);
  const std::string name = Part(parts, 2);
  const std::string text = Part(parts, 3);
  const std::string numberName = name + "/n";

  HKEY key = nullptr;
  const LSTATUS created = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_WRITE, nullptr, &key, nullptr);
  if (created != 0) {
    FuzzCheck(created == ERROR_INVALID_NAME && path.find_first_of("\r\n") != std::string::npos,
              "creating the key gave " + std::to_string(created));
    return 0;
  }
  Check(RegSetString(key, name.c_str(), text), "setting the text");
  Check(RegSetDword(key, numberName.c_str(), 0x8000000Fu), "setting the number");
  const std::string written = hestora::fuzz::ReadFuzzFile(file);

  HKEY reader = nullptr;
  Check(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &reader), "opening the key");
  FuzzCheck(RegGetString(reader, name.c_str()) == text, "the text does not read back");
  FuzzCheck(RegGetDword(reader, numberName.c_str()) == 0x8000000Fu, "the number does not read back");
  RegCloseKey(reader);

  // Setting a value to what it holds rewrites the file from what was read.
  Check(RegSetDword(key, numberName.c_str(), 0x8000000Fu), "setting the number again");
  FuzzCheck(hestora::fuzz::ReadFuzzFile(file) == written, "the file does not read as it was written");
  RegCloseKey(key);
  return 0;
}
