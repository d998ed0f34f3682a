// The automation script (HESTORA_UI_SCRIPT): user actions and expectations,
// one a line. The format is described in the README (Automation).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace hestora::ui {

enum class StepKind {
  Next,
  Back,
  Finish,
  Cancel,
  Help,
  Click,
  Check,
  Select,
  Close,
  Answer,
  Folder,
  Open,
  Wait,
  Screenshot,
  ExpectPage,
  ExpectCaption,
  ExpectText,
  ExpectVisible,
  ExpectEnabled,
  ExpectChecked,
  ExpectSelected,
  ExpectButtons,
  ExpectBox,
  ExpectClosed,
};

struct ScriptStep {
  int line = 0;
  StepKind kind = StepKind::Next;
  std::string source;               // the line as written, for messages
  int id = 0;                       // control id, page index, answer, mask, result, milliseconds
  bool flag = false;                // on/yes
  std::string text;                 // item, expected text, box caption, path
  std::string text2;                // box text
  std::optional<std::string> path;  // folder: none when cancelled
};

struct Script {
  std::string name;  // file name, for messages
  std::vector<ScriptStep> steps;
};

struct ScriptParseResult {
  std::optional<Script> script;
  std::string error;  // "<name> line N: ..." when script is empty
};

ScriptParseResult ParseScript(const std::string& text, const std::string& name);
ScriptParseResult ParseScriptFile(const std::string& path);

// Quotes a text as the script writes it ("a \"b\"\n").
std::string QuoteText(const std::string& text);

}  // namespace hestora::ui
