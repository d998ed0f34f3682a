// What the fuzz targets share: a folder of their own for the files they
// write, and a check that stops the run with the input's fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hestora::fuzz {

// A folder for this process, made on first use (in /dev/shm when there is one,
// as the targets write files on every input) and removed at exit. The folders
// that crashed runs left behind are removed then.
const std::string& FuzzFolder();

// Writes bytes to name inside FuzzFolder() and returns the path.
std::string WriteFuzzFile(const std::string& name, std::string_view bytes);
// The file's bytes; empty when it does not exist.
std::string ReadFuzzFile(const std::string& path);

// The input cut at the separator byte: at most `parts` pieces, the last
// taking the rest.
std::vector<std::string_view> SplitInput(const std::uint8_t* data, std::size_t size, char separator, std::size_t parts);

// Prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] void FuzzFailure(const std::string& what);
inline void FuzzCheck(bool condition, const std::string& what) {
  if (!condition) FuzzFailure(what);
}

}  // namespace hestora::fuzz
