// The automation script parser against any text: a script or one error that
// names a line of it, never both; quoted texts read back as written.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ui/script.h"

using hestora::fuzz::FuzzCheck;
using hestora::ui::ParseScript;
using hestora::ui::QuoteText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto result = ParseScript(text, "f.script");
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!result.script) {
    FuzzCheck(result.error.starts_with("f.script line "), "error without its line: " + result.error);
    return 0;
  }
  FuzzCheck(result.error.empty(), "a script and an error: " + result.error);
  int last = 0;
  for (const auto& step : result.script->steps) {
    FuzzCheck(step.line > last && step.line <= lines, "step line out of order: " + std::to_string(step.line));
    last = step.line;
    const auto again = ParseScript("expect caption " + QuoteText(step.text), "q.script");
    FuzzCheck(again.script && again.script->steps.size() == 1 && again.script->steps[0].text == step.text,
              "quoted text does not read back: " + again.error);
  }
  return 0;
}
