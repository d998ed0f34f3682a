// The logging library against damaged log files and settings and any text in
// its seven calls. After every call a changed file is 800 + k * 160 bytes
// (unless it was off that grid before and kept its size), and every byte
// that changed lies in the header or in a whole record, each of which is
// then a well-formed line.
//
// Input, NUL-separated: the settings lines (after a "File" setting naming the
// target's log file), the log file as it is before (none when empty), then one
// call each: a letter (F function, P parameter, V variable, C comment, E error,
// N numbered error, I another initialisation) and its texts, separated by
// 0x01: the source, then the function / name, format, value (decimal, or the
// text for a %s) / comment / code, text / number, text. The call's number is
// its line.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mvklog/mvklog.h"
#include "platform/core/profile.h"

using hestora::fuzz::FuzzCheck;

namespace {

constexpr std::size_t kHeader = 800;
constexpr std::size_t kLine = 160;
constexpr std::size_t kMaxCalls = 48;

const std::string& ModuleSettings() {
  static const std::string path = hestora::fuzz::FuzzFolder() + "/LOG.INI";
  return path;
}

std::vector<std::string> Fields(std::string_view call) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t at = call.find('\x01');
    fields.emplace_back(call.substr(0, at));
    if (at == std::string_view::npos) break;
    call.remove_prefix(at + 1);
  }
  fields.resize(std::max<std::size_t>(fields.size(), 4));
  return fields;
}

bool IsLine(std::string_view line) {
  return line.size() == kLine && line.substr(kLine - 2) == "\r\n" &&
         line.substr(0, kLine - 2).find_first_of("\r\n") == std::string_view::npos;
}

bool IsHeader(std::string_view header) {
  if (header.size() != kHeader || header.substr(kLine, 12) != "Wrapped at: ") return false;
  for (std::size_t at = 0; at < kHeader; at += kLine)
    if (!IsLine(header.substr(at, kLine))) return false;
  return true;
}

void CheckChange(const std::string& before, const std::string& after, char call) {
  if (after == before) return;
  const std::string what = std::string("after call '") + call + "': ";
  const bool onGrid = after.size() >= kHeader && (after.size() - kHeader) % kLine == 0;
  FuzzCheck(onGrid || after.size() == before.size(), what + "the file is " + std::to_string(after.size()) + " bytes");
  FuzzCheck(after.size() >= kHeader, what + "the file is shorter than its header");
  const std::string_view a(after), b(before);
  if (a.substr(0, kHeader) != b.substr(0, std::min(b.size(), kHeader)))
    FuzzCheck(IsHeader(a.substr(0, kHeader)), what + "a write left the header malformed");
  for (std::size_t at = kHeader; at < after.size(); at += kLine) {
    const std::string_view record = a.substr(at, kLine);
    if (at < b.size() && b.substr(at, kLine) == record) continue;
    FuzzCheck(IsLine(record), what + "a write left the record at " + std::to_string(at) + " malformed");
  }
}

int Call(const std::string& module, std::string_view call, int line) {
  const char op = call.empty() ? '\0' : call[0];
  const std::vector<std::string> f = Fields(call.empty() ? call : call.substr(1));
  const char* m = module.c_str();
  const char* source = f[0].c_str();
  // A %s takes its value as a text; anything else as a number.
  const auto value = [&](const std::string& format, const std::string& text) {
    return format.find('s') != std::string::npos ? reinterpret_cast<intptr_t>(text.c_str())
                                                 : static_cast<intptr_t>(std::strtoll(text.c_str(), nullptr, 10));
  };
  switch (op) {
    case 'F':
      return fnLOGFunction(m, source, line, f[1].c_str());
    case 'P':
      return fnLOGFunctionParam(m, source, line, f[1].c_str(), f[2].c_str(), value(f[2], f[3]));
    case 'V':
      return fnLOGVariable(m, source, line, f[1].c_str(), f[2].c_str(), value(f[2], f[3]));
    case 'C':
      return fnLOGComment(m, source, line, f[1].c_str());
    case 'E':
      return fnLOGErr(m, source, line, f[1].c_str(), f[2].c_str());
    case 'N':
      return fnLOGNumErr(m, source, line, std::atoi(f[1].c_str()), f[2].c_str());
    case 'I':
      return fnLOGInit(m, source, line, ModuleSettings().c_str());
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    ::unsetenv("MVK_DEBUG_OUTPUT");  // no debugger output to grow with every input
    return true;
  }();
  (void)quiet;
  static unsigned inputs = 0;
  const auto parts = hestora::fuzz::SplitInput(data, size, '\0', kMaxCalls + 2);
  const std::string logPath = hestora::fuzz::FuzzFolder() + "/log.txt";
  const std::string settings =
      hestora::fuzz::WriteFuzzFile("LOG.INI", "[LOGInitSettings]\r\nFile=" + logPath + "\r\n" + std::string(parts[0]));
  // The library must write nowhere but the fuzz folder.
  char file[4096];
  hestora::platform::GetPrivateProfileString("LOGInitSettings", "File", "", file, sizeof file, settings.c_str());
  if (logPath != file) return 0;
  std::filesystem::remove(logPath);
  if (parts.size() > 1 && !parts[1].empty()) hestora::fuzz::WriteFuzzFile("log.txt", parts[1]);

  // Modules live as long as the library; each input gets its own.
  const std::string module = "FUZZ" + std::to_string(++inputs);
  std::string before = hestora::fuzz::ReadFuzzFile(logPath);
  fnLOGInit(module.c_str(), "fuzz\\log_fuzz.cpp", 1, settings.c_str());
  std::string after = hestora::fuzz::ReadFuzzFile(logPath);
  CheckChange(before, after, 'I');
  for (std::size_t i = 2; i < parts.size(); ++i) {
    before.swap(after);
    Call(module, parts[i], static_cast<int>(i));
    after = hestora::fuzz::ReadFuzzFile(logPath);
    CheckChange(before, after, parts[i].empty() ? '-' : parts[i][0]);
  }
  return 0;
}
