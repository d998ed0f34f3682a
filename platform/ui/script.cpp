/*
 * Parses automation script text into steps and quotes text in the same syntax. Each line is split
 * into words; the first word selects the step kind, which fixes the number of words and how they
 * are converted. The helpers reject bad input by throwing ParseError, which ParseScript catches,
 * so a caller gets either a whole script or one message about the first bad line. Blank and
 * comment lines give no step but are counted, so step numbers match the lines of the text.
 */
#include "platform/ui/script.h"

#include <fstream>
#include <map>
#include <sstream>

namespace hestora::ui {
namespace {

// Holds the bare complaint; ParseScript adds the script name and line number, which the helpers do
// not know.
struct ParseError {
  std::string message;
};

// Splits a line into words; "..." is one word with \" \\ \n \r \t escapes.
std::vector<std::string> Tokenize(const std::string& line) {
  // For example, select 7 "a \"b\"" gives the three words select, 7 and a "b". A quote inside an
  // unquoted word is an ordinary character.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (c == '"') {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        char d = line[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        // An escaped character other than n, r or t stands for itself, which covers the quote and
        // the backslash. A backslash at the very end of the line is taken literally, and the text
        // is then reported as unterminated.
        if (d == '\\' && i + 1 < line.size()) {
          char e = line[++i];
          word += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
          word += d;
        }
      }
      if (!closed) throw ParseError{"unterminated quoted text"};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    // Empty quoted text is pushed as a word too, so that expect caption "" still has its three
    // words.
    words.push_back(word);
  }
  return words;
}

int Number(const std::string& word, const char* what) {
  try {
    // Decimal, or hex after "0x"; a leading zero does not make it octal.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    // stoi stops at the first character it cannot use, so the count of used characters has to
    // match the whole word: "12a" uses 2 of 3 and is rejected. "0x10" gives 16 and "010" gives 10.
    // Words without a number and values outside int make stoi throw, and end in the same
    // ParseError.
    std::size_t used = 0;
    int value = std::stoi(word, &used, hex ? 16 : 10);
    if (used == word.size()) return value;
  } catch (const std::exception&) {
  }
  throw ParseError{std::string(what) + " must be a number, not \"" + word + "\""};
}

bool YesNo(const std::string& word) {
  if (word == "yes" || word == "on" || word == "true") return true;
  if (word == "no" || word == "off" || word == "false") return false;
  throw ParseError{"expected yes/no (or on/off), not \"" + word + "\""};
}

int AnswerId(const std::string& word) {
  static const std::map<std::string, int> answers = {{"OK", IDOK},       {"CANCEL", IDCANCEL}, {"ABORT", IDABORT},
                                                     {"RETRY", IDRETRY}, {"IGNORE", IDIGNORE}, {"YES", IDYES},
                                                     {"NO", IDNO}};
  // Answers match in either case. Only ASCII letters are raised, so the locale has no influence.
  std::string upper;
  for (char c : word) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  auto it = answers.find(upper);
  if (it == answers.end())
    throw ParseError{"unknown answer \"" + word + "\" (OK, CANCEL, YES, NO, ABORT, RETRY, IGNORE)"};
  return it->second;
}

// The names are the ones ResultName in the runner prints, so a result seen in a failure message
// can be copied into the script; other results are written as numbers.
int ResultId(const std::string& word) {
  if (word == "finish") return ID_WIZFINISH;
  if (word == "cancel") return IDCANCEL;
  if (word == "ok") return IDOK;
  return Number(word, "the result");
}

// The count includes the verb: check ID on|off needs 3.
void Arity(const std::vector<std::string>& words, std::size_t count, const char* usage) {
  if (words.size() != count) throw ParseError{std::string("usage: ") + usage};
}

ScriptStep ParseStep(const std::vector<std::string>& w) {
  ScriptStep s;
  // Needs at least one word; ParseScript skips lines without words before it calls this.
  const std::string& verb = w[0];
  // For verbs that stand alone: "next 1" fails with "usage: next".
  auto simple = [&](StepKind kind) {
    Arity(w, 1, verb.c_str());
    s.kind = kind;
  };
  if (verb == "next")
    simple(StepKind::Next);
  else if (verb == "back")
    simple(StepKind::Back);
  else if (verb == "finish")
    simple(StepKind::Finish);
  else if (verb == "cancel")
    simple(StepKind::Cancel);
  else if (verb == "help")
    simple(StepKind::Help);
  else if (verb == "close")
    simple(StepKind::Close);
  else if (verb == "click") {
    Arity(w, 2, "click ID");
    s.kind = StepKind::Click;
    s.id = Number(w[1], "the control id");
  } else if (verb == "check") {
    Arity(w, 3, "check ID on|off");
    s.kind = StepKind::Check;
    s.id = Number(w[1], "the control id");
    s.flag = YesNo(w[2]);
  } else if (verb == "select") {
    Arity(w, 3, "select ID \"item\"");
    s.kind = StepKind::Select;
    s.id = Number(w[1], "the control id");
    s.text = w[2];
  } else if (verb == "answer") {
    Arity(w, 2, "answer OK|CANCEL|YES|NO|ABORT|RETRY|IGNORE");
    s.kind = StepKind::Answer;
    s.id = AnswerId(w[1]);
  } else if (verb == "folder") {
    Arity(w, 2, "folder PATH|none");
    s.kind = StepKind::Folder;
    // Tokenize has already dropped the quotes, so "none" in quotes also means a cancelled browser.
    if (w[1] != "none") s.path = w[1];
  } else if (verb == "open") {
    Arity(w, 2, "open ok|fail");
    s.kind = StepKind::Open;
    if (w[1] != "ok" && w[1] != "fail") throw ParseError{"usage: open ok|fail"};
    s.flag = w[1] == "ok";
  } else if (verb == "wait") {
    Arity(w, 2, "wait MILLISECONDS");
    s.kind = StepKind::Wait;
    s.id = Number(w[1], "the time");
    // Zero is accepted; the runner then goes straight on to the next step.
    if (s.id < 0) throw ParseError{"the time must not be negative"};
  } else if (verb == "screenshot") {
    Arity(w, 2, "screenshot FILE");
    s.kind = StepKind::Screenshot;
    s.text = w[1];
  } else if (verb == "expect") {
    // Guards the read of w[1]; the exact count is checked per expectation below.
    if (w.size() < 2)
      throw ParseError{"usage: expect page|caption|text|visible|enabled|checked|selected|buttons|box|closed ..."};
    const std::string& what = w[1];
    if (what == "page") {
      Arity(w, 3, "expect page INDEX");
      s.kind = StepKind::ExpectPage;
      s.id = Number(w[2], "the page index");
    } else if (what == "caption") {
      Arity(w, 3, "expect caption \"text\"");
      s.kind = StepKind::ExpectCaption;
      s.text = w[2];
    } else if (what == "text" || what == "selected") {
      // The temporary string lives until the end of the full expression, so the pointer is valid
      // while Arity runs.
      Arity(w, 4, ("expect " + what + " ID \"text\"").c_str());
      s.kind = what == "text" ? StepKind::ExpectText : StepKind::ExpectSelected;
      s.id = Number(w[2], "the control id");
      s.text = w[3];
    } else if (what == "visible" || what == "enabled" || what == "checked") {
      Arity(w, 4, ("expect " + what + " ID yes|no").c_str());
      s.kind = what == "visible"   ? StepKind::ExpectVisible
               : what == "enabled" ? StepKind::ExpectEnabled
                                   : StepKind::ExpectChecked;
      s.id = Number(w[2], "the control id");
      s.flag = YesNo(w[3]);
    } else if (what == "buttons") {
      Arity(w, 3, "expect buttons MASK");
      s.kind = StepKind::ExpectButtons;
      s.id = Number(w[2], "the button mask");
    } else if (what == "box") {
      Arity(w, 4, "expect box \"caption\" \"text\"");
      s.kind = StepKind::ExpectBox;
      s.text = w[2];
      s.text2 = w[3];
    } else if (what == "closed") {
      Arity(w, 3, "expect closed finish|cancel|ok|NUMBER");
      s.kind = StepKind::ExpectClosed;
      s.id = ResultId(w[2]);
    } else {
      throw ParseError{"unknown expectation \"" + what + "\""};
    }
  } else {
    throw ParseError{"unknown step \"" + verb + "\""};
  }
  return s;
}

}  // namespace

ScriptParseResult ParseScript(const std::string& text, const std::string& name) {
  Script script;
  script.name = name;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline removes only the newline. With CRLF line ends the carriage return would otherwise
    // stick to the last word, and "next" would be an unknown step.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      std::vector<std::string> words = Tokenize(line);
      // A # counts as a comment only at the start of the first word; further along the line it is
      // ordinary text. An empty first word is not skipped and fails in ParseStep as an unknown
      // step.
      if (words.empty() || words[0][0] == '#') continue;
      ScriptStep step = ParseStep(words);
      step.line = number;
      // The line has at least one word here, so find_first_not_of finds a position. Only the
      // indentation is removed.
      step.source = line.substr(line.find_first_not_of(" \t"));
      script.steps.push_back(std::move(step));
    } catch (const ParseError& e) {
      // The steps collected so far are dropped, so a script with an error never runs in part.
      return {std::nullopt, name + " line " + std::to_string(number) + ": " + e.message};
    }
  }
  return {std::move(script), ""};
}

ScriptParseResult ParseScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read the script " + path};
  std::ostringstream text;
  // For an empty file this sets the fail bit on text, but str() still returns an empty string and
  // the result is a script without steps.
  text << in.rdbuf();
  return ParseScript(text.str(), path);
}

// Escapes the characters that Tokenize resolves, so text quoted in a failure message can be pasted
// into a script and reads back the same.
std::string QuoteText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace hestora::ui
