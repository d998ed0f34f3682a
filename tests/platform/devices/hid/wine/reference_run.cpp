/*
 * Runs descriptors through the reference program and turns the record lines it prints into one
 * result per descriptor. RunReference writes the descriptors as hex lines to a file, starts the
 * program with it as input and hands the lines between a D and its E to Record. There the C
 * records come first, since later ones refer to them by index. When the process ends inside a
 * descriptor, that one is marked crashed and a new process takes the rest.
 */
#include "tests/platform/devices/hid/wine/reference_run.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hestora::platform::hid::test {
namespace {

// Decode takes only a record of exactly the structure's size, so ours must include the 8-byte
// pointer that ends this one in a 64-bit program.
static_assert(sizeof(HIDP_LINK_COLLECTION_NODE) == 24, "the reference's 64-bit layout");

// For the shell that popen starts: a quote inside the text closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A Linux path as Wine's drive Z: names it.
std::string WindowsPath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

// The text must hold two digits for each byte of T; a missing field or another layout gives false,
// which ends the whole run as an unreadable record.
template <class T>
bool Decode(const std::string& hex, T& out) {
  if (hex.size() != 2 * sizeof(T)) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(&out);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Reads one record line into `result`; false for a line it does not know.
bool Record(const std::string& line, ReferenceResult& result) {
  std::istringstream in(line);
  std::string kind;
  in >> kind;
  if (kind == "S") {
    std::string status;
    in >> status;
    result.status = static_cast<NTSTATUS>(std::stoul(status, nullptr, 16));
    return true;
  }
  if (kind == "C") {
    std::size_t index = 0;
    unsigned page = 0, usage = 0, number = 0, input = 0, output = 0, feature = 0;
    in >> index >> page >> usage >> number >> input >> output >> feature;
    // Later records find their collection by this index, so the C records must count up from 0
    // without a gap.
    if (index != result.collections.size()) return false;
    ReferenceCollection& c = result.collections.emplace_back();
    c.inputLength = static_cast<std::uint16_t>(input);
    c.outputLength = static_cast<std::uint16_t>(output);
    c.featureLength = static_cast<std::uint16_t>(feature);
    return true;
  }
  if (kind == "R") return true;
  std::size_t index = 0;
  in >> index;
  if (index >= result.collections.size()) return false;
  ReferenceCollection& c = result.collections[index];
  std::string status, hex;
  if (kind == "P") {
    in >> status >> hex;
    return Decode(hex, c.caps);
  }
  if (kind == "L") {
    in >> status >> hex;
    return Decode(hex, c.nodes.emplace_back());
  }
  int type = 0;
  in >> type >> status >> hex;
  if (type < 0 || type > 2) return false;
  if (kind == "B") return Decode(hex, c.buttons[type].emplace_back());
  if (kind == "V") return Decode(hex, c.values[type].emplace_back());
  return false;
}

}  // namespace

bool RunReference(const WineSetup& setup, const std::vector<std::vector<std::uint8_t>>& descriptors,
                  std::vector<ReferenceResult>& results, std::string& error) {
  results.assign(descriptors.size(), {});
  const std::string input = setup.prefix + ".input";
  std::size_t next = 0;
  while (next < descriptors.size()) {
    {
      std::ofstream file(input, std::ios::trunc);
      for (std::size_t i = next; i < descriptors.size(); ++i) file << Hex(descriptors[i]) << '\n';
    }
    const std::string command = "WINEPREFIX=" + Quoted(setup.prefix) +
                                " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' " + Quoted(setup.wine) + " " +
                                Quoted(setup.program) + " " + Quoted(WindowsPath(setup.hidparse)) + " < " +
                                Quoted(input) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      error = "cannot start " + command;
      return false;
    }
    std::size_t current = descriptors.size();  // the descriptor being read, absolute
    bool open = false;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      line += buffer;
      // fgets may return a long record in pieces; they are joined until the newline arrives.
      if (line.empty() || line.back() != '\n') continue;
      line.pop_back();
      if (line.rfind("D ", 0) == 0) {
        // Each process counts from 0: with next at 2, its D 1 is descriptor 3.
        current = next + std::stoul(line.substr(2));
        open = true;
      } else if (line.rfind("E ", 0) == 0) {
        open = false;
      } else if (line.rfind("X ", 0) == 0) {
        break;
      } else if (open && current < results.size() && !Record(line, results[current])) {
        pclose(pipe);
        error = "unreadable record of descriptor " + std::to_string(current) + ": " + line;
        return false;
      }
      line.clear();
    }
    pclose(pipe);
    if (current == descriptors.size()) {
      error = "the reference program read no descriptor (" + command + ")";
      return false;
    }
    if (open) {
      // Records read before the crash are dropped, so a crashed result holds no half-filled
      // collections.
      results[current] = {};
      results[current].crashed = true;
      next = current + 1;
    } else {
      next = current + 1;
      // The process ended between two descriptors with some left: none can be blamed, so the run
      // fails instead of skipping one.
      if (next < descriptors.size()) {
        error = "the reference program stopped after descriptor " + std::to_string(current);
        return false;
      }
    }
  }
  std::remove(input.c_str());
  return true;
}

}  // namespace hestora::platform::hid::test
