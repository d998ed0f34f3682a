// The automation script and the transcript, run on the headless view the way
// the real program runs them (environment variables, RunApplicationInView).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/run.h"
#include "platform/ui/script.h"
#include "tests/platform/ui/automation_fixture.h"

namespace hestora::ui::testing {
namespace {

// Checks the script parser on its own and then a whole scripted run of the wizard. The parse tests
// feed text straight to ParseScript and look at either the error or the resulting steps. The walk
// tests go through the fixture's Run, which gives back the exit code and leaves the printed errors
// in `errors`; Transcript then returns the recorded events of that run. The last two tests call
// RunApplicationInView directly, to check what happens before a wizard is shown: an unreadable
// script and the joining of the command line.
struct ParseErrorCase {
  const char* text;
  const char* message;  // part of the error
};

TEST(ScriptParse, ErrorsNameTheLineAndTheProblem) {
  const ParseErrorCase cases[] = {
      {"next\njump 3", "test.script line 2: unknown step \"jump\""},
      {"click abc", "line 1: the control id must be a number, not \"abc\""},
      {"expect text 1004 \"Ready", "line 1: unterminated quoted text"},
      {"check 1025 maybe", "line 1: expected yes/no (or on/off), not \"maybe\""},
      {"answer MAYBE", "unknown answer \"MAYBE\""},
      {"expect colour 3", "unknown expectation \"colour\""},
      {"wait", "usage: wait MILLISECONDS"},
      {"# comment\n\n  next extra", "line 3: usage: next"},
      {"wait -5", "must not be negative"},
  };
  for (const ParseErrorCase& c : cases) {
    // The texts are searched for as parts of the error, so a case may leave out the file name.
    // Blank lines and comment lines count as lines: in the `next extra` case the faulty step is
    // the third line, and the error has to say 3.
    ScriptParseResult result = ParseScript(c.text, "test.script");
    EXPECT_FALSE(result.script) << c.text;
    EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
  }
}

TEST(ScriptParse, ReadsQuotedTextsWithEscapes) {
  ScriptParseResult result = ParseScript(
      "  expect text 1014 \"No devices.\\r\\rSay \\\"hi\\\"\"\nexpect box \"Error\" \"a b\"\nfolder none\nselect 1002 "
      "abc",
      "s");
  // The steps are read through result.script below, so the test has to stop here if parsing
  // failed.
  ASSERT_TRUE(result.script) << result.error;
  const auto& steps = result.script->steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].text, "No devices.\r\rSay \"hi\"");
  // The source keeps the step as it was written, escapes included, but without the two leading
  // blanks. Failure messages quote it.
  EXPECT_EQ(steps[0].source, "expect text 1014 \"No devices.\\r\\rSay \\\"hi\\\"\"");
  EXPECT_EQ(steps[1].text2, "a b");
  // `folder none` is a step that carries no path, which differs from a step with an empty path.
  EXPECT_FALSE(steps[2].path);
  EXPECT_EQ(steps[3].text, "abc");
  // Lines are counted from 1, so the fourth step, on the fourth line, reports 4 and not its index
  // 3.
  EXPECT_EQ(steps[3].line, 4);
}

TEST(ScriptParse, NumbersAreDecimalUnlessWrittenInHex) {
  // A leading zero must not switch to octal: 01002 stays 1002, and 08, which is no octal number at
  // all, is 8. Both 0x and 0X introduce hex: 0X3F2 is 3*256 + 15*16 + 2 = 1010.
  ScriptParseResult result =
      ParseScript("click 01002\nwait 0500\nexpect buttons 0x6\nexpect page 0\nclick 08\nclick 0X3F2", "s");
  ASSERT_TRUE(result.script) << result.error;
  const auto& steps = result.script->steps;
  ASSERT_EQ(steps.size(), 6u);
  const int expected[] = {1002, 500, 6, 0, 8, 1010};
  // The single id field carries the number of every step used here, be it a control, a wait in
  // milliseconds, a button mask or a page index.
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].id, expected[i]) << steps[i].source;
}

TEST_F(AutomationTest, AWalkThatMatchesSucceedsAndIsTranscribed) {
  // Next is pressed twice because the page asks first: CANCEL keeps the wizard on page 0 and OK
  // lets it go on to page 1. The box has to be answered before any step that uses the wizard
  // itself.
  int code =
      Run("expect page 0\n"
          "expect text 1001 \"Ready\"\n"
          "expect buttons 2\n"
          "wait 450\n"
          "next\n"
          "expect box \"Warning\" \"Go on?\"\n"
          "answer CANCEL\n"
          "expect page 0\n"
          "next\n"
          "answer OK\n"
          "expect caption \"Page 1\"\n"
          "expect visible 12324 no\n"
          "finish\n"
          "expect closed finish\n");
  EXPECT_EQ(code, 0) << errors;
  EXPECT_EQ(app.result, ID_WIZFINISH);
  EXPECT_EQ(app.ticks, 2u);  // 200 and 400 ms of the 450 waited

  std::vector<nlohmann::json> events = Transcript();
  // The transcript is cut down to page changes, box answers, actions and the end, so that their
  // order can be compared as one list. Other events, such as texts, are passed over.
  std::vector<std::string> seen;
  for (const auto& e : events) {
    std::string name = e["event"];
    if (name == "page") seen.push_back("page " + std::to_string(e["index"].get<int>()));
    if (name == "box") seen.push_back("box " + e["answer"].get<std::string>());
    if (name == "action") seen.push_back(e["action"].get<std::string>());
    if (name == "end") seen.push_back("end " + e["result"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"page 0", "next", "box CANCEL", "next", "box OK", "page 1", "finish",
                                            "end finish"}));
  auto text = std::find_if(events.begin(), events.end(),
                           [](const auto& e) { return e["event"] == "text" && e["text"] == "Ready"; });
  // The iterator is dereferenced next, which is undefined for the end iterator.
  ASSERT_NE(text, events.end());
  EXPECT_EQ((*text)["id"], 1001);
  EXPECT_EQ((*text)["page"], 0);
  auto box = std::find_if(events.begin(), events.end(), [](const auto& e) { return e["event"] == "box"; });
  // The transcript records the box with its buttons by name. The first box found is the one
  // answered CANCEL, though both had the same buttons.
  EXPECT_EQ((*box)["buttons"], "OKCANCEL");
  EXPECT_EQ((*box)["icon"], "none");
  EXPECT_EQ((*box)["caption"], "Warning");
}

struct FailureCase {
  const char* script;
  const char* message;
};

TEST_F(AutomationTest, AFailingStepStopsTheProgramWithWhatWasExpectedAndSeen) {
  const FailureCase cases[] = {
      {"expect text 1001 \"Busy\"\nnext",
       "walk.script line 1: expect text 1001 \"Busy\": saw \"Ready\" on page 0 (\"Page 0\")"},
      {"back", "line 1: back: the button is not available (wizard buttons 2 (Next), on page 0 (\"Page 0\"))"},
      {"next\nnext", "line 2: next: a message box is open (\"Warning\" \"Go on?\")"},
      {"next\nanswer YES", "line 2: answer YES: the open box (\"Go on?\") has the buttons OKCANCEL"},
      {"answer OK", "line 1: answer OK: no message box is open"},
      {"expect page 0", "the script ended while the wizard was still open on page 0 (\"Page 0\")"},
      {"next\nanswer OK\nfinish\nexpect closed cancel", "line 4: expect closed cancel: the wizard closed with finish"},
      {"next\nanswer OK\nfinish\nnext", "line 4: next: the wizard has closed (finish)"},
      {"click 4711", "control 4711 is missing, hidden or disabled on page 0"},
      {"select 1003 \"x\"", "no such item, or the list is hidden or disabled (items: none)"},
      {"next", "the script ended while a message box was open (\"Warning\" \"Go on?\")"},
      {"click 1005", "line 1: click 1005: a folder browser was shown without a folder step before it"},
  };
  for (const FailureCase& c : cases) {
    // Exit code 1 stands for a script that started and failed, unlike the 2 of a run that could
    // not begin. The scripts run one after another on the same fixture, so a run must not depend
    // on what the one before left behind.
    EXPECT_EQ(Run(c.script), 1) << c.script;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    std::vector<nlohmann::json> events = Transcript();
    // Calling back() on an empty vector is undefined, hence the assertion before the last event is
    // read. The failure has to be the last event: nothing may be transcribed after the step that
    // stopped the program.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "script-failed");
    EXPECT_NE(events.back()["message"].get<std::string>().find(c.message), std::string::npos);
  }
}

TEST_F(AutomationTest, AnUnreadableScriptStopsBeforeTheProgramStarts) {
  ::setenv("HESTORA_UI_SCRIPT", (folder / "missing.script").string().c_str(), 1);
  HeadlessView view;
  char name[] = "hestora";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  // An exit code of 2 means the run could not be set up. The result still being 0 afterwards shows
  // that the wizard was not walked.
  EXPECT_EQ(RunApplicationInView(app, 1, argv, view), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read the script"), std::string::npos);
  EXPECT_EQ(app.result, 0);  // never ran
}

TEST_F(AutomationTest, CommandLineIsTheArgumentsAfterTheProgram) {
  ::unsetenv("HESTORA_UI_TRANSCRIPT");
  HeadlessView view;
  // InitInstance returns FALSE, so the program ends at once without a window, and the command line
  // is all there is to look at.
  struct App : CWinApp {
    BOOL InitInstance() override { return FALSE; }
  } plain;
  char a0[] = "hestora", a1[] = "/a", a2[] = "x y";
  // As in a real main, the array ends with a null pointer that the count of 3 leaves out.
  char* argv[] = {a0, a1, a2, nullptr};
  EXPECT_EQ(RunApplicationInView(plain, 3, argv, view), 0);
  // The arguments are joined with single blanks and without quotes, so "x y" can no longer be told
  // from two arguments.
  EXPECT_STREQ(plain.m_lpCmdLine, "/a x y");
}

}  // namespace
}  // namespace hestora::ui::testing
