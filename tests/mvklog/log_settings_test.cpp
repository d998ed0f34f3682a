// fnLOGInit: the settings file, its keys, and what lands in the settings block.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mvklog/mvklog.h"
#include "platform/core/file.h"
#include "platform/core/process.h"
#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {
namespace {

using LogSettings = LogTest;

// The settings block's continuation texts after "LOG initializing...".
std::vector<std::string> BlockTexts(const std::vector<std::string>& records) {
  // Leaves out the line of equal signs and the "LOG initializing" line, so index 0 is the Timeout
  // line unless a report precedes it.
  std::vector<std::string> texts;
  for (std::size_t i = 2; i < records.size(); ++i) texts.push_back(TextOf(records[i]));
  return texts;
}

// Each case runs the same steps: initialise, compare result and report, then show that the module
// counts as initialised even after a failure. A comment therefore returns 0 and not 1, and a
// second fnLOGInit is refused with 2.
TEST_F(LogSettings, InitialisationFailuresLeaveTheModuleSilent) {
  struct Case {
    const char* settings;  // null: no settings file
    int result;
    // Enable is looked at before File: a missing or invalid switch is reported although a path is
    // given. "Yes" is invalid because the case of the value counts.
    std::string report;
  } cases[] = {
      {nullptr, 3, "****LOG ERROR 00003 Invalid initialization file " + folder_ + "/TEST.INI."},
      {"File=x.log\n", 4,
       "****LOG ERROR 00004 Log enable switch not found in " + folder_ + "/TEST.INI. Logging is disabled."},
      {"Enable=Yes\nFile=x.log\n", 6, "****LOG ERROR 00006 Invalid setting for switch Enable. Using default."},
      {"Enable=\nFile=x.log\n", 6, "****LOG ERROR 00006 Invalid setting for switch Enable. Using default."},
      {"Enable=yes\n", 5,
       "****LOG ERROR 00005 Log file path not found in " + folder_ + "/TEST.INI. Logging is disabled."},
      {"Enable=yes\nFile=/proc/no/such/x.log\n", 7, "****LOG ERROR 00007 Failed to open log file /proc/no/such/x.log."},
      {"Enable=no\nFile=x.log\n", 0, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A module can be initialised once per process, so every case needs a name of its own.
    std::string module = Module() + std::to_string(n++);
    std::remove((folder_ + "/TEST.INI").c_str());
    if (c.settings != nullptr) WriteSettings(c.settings);
    // The output grows from call to call; emptying it lets the report be compared as a whole. The
    // re-init report comes after it, which is why that check looks at the end alone.
    WriteFile(folder_ + "/debug.txt", "");
    EXPECT_EQ(fnLOGInit(module.c_str(), "s.cpp", 1, "TEST.INI"), c.result) << c.report;
    EXPECT_EQ(Debug(), c.report.empty() ? "" : c.report + "\n");
    EXPECT_EQ(fnLOGComment(module.c_str(), "s.cpp", 2, "silent"), 0);
    EXPECT_EQ(fnLOGInit(module.c_str(), "s.cpp", 3, "TEST.INI"), 2);
    EXPECT_TRUE(Debug().ends_with("****LOG ERROR 00002 Attempt to re-init LOG.\n"));
  }
}

TEST_F(LogSettings, InvalidValuesAreReportedIntoTheBlockAndReplacedByDefaults) {
  // Invalid values do not fail the initialisation. An empty value is invalid for LogComments but
  // means no filter for FilterComments.
  ASSERT_EQ(Init("Timeout=12ab\nWrapAtMax=maybe\nMaxLines=99999999999\nLogComments=\nFilterFunctions=yes\n"
                 "FilterVariables=no\nFilterComments=\n"),
            0);
  // A report stands directly above the line of its switch, which then shows the default. The
  // MaxLines value is beyond 32 bits and must come back unshortened.
  std::vector<std::string> expected{
      "****LOG ERROR 00006 Invalid setting for switch Timeout. Using default.",
      "Timeout             :2000 (default)",
      "****LOG ERROR 00006 Invalid setting for switch WrapAtMax. Using default.",
      "WrapAtMax           :yes (default)",
      "MaxLines            :99999999999",
      "LogParams           :yes (default)",
      "****LOG ERROR 00006 Invalid setting for switch LogComments. Using default.",
      "LogComments         :yes (default)",
      "LogVariables        :yes (default)",
      "UseOutputDebug      :yes (default)",
      "FilterFunctions     :\"yes\"",
      "FilterVariables     :no",
      "FilterComments      :no",
  };
  EXPECT_EQ(BlockTexts(Records()), expected);
  // "yes" is a pattern like any other: only names beginning with it pass.
  std::string module = Module();
  // A filtered call returns 0 like a written one, so the last record has to tell which of the two
  // passed.
  EXPECT_EQ(fnLOGFunction(module.c_str(), "s.cpp", 1, "CHidManager::Open()"), 0);
  EXPECT_EQ(fnLOGFunction(module.c_str(), "s.cpp", 1, "yesterday()"), 0);
  EXPECT_EQ(TextOf(Records().back()), "yesterday()");
}

TEST_F(LogSettings, NolimitAndNoWrapping) {
  ASSERT_EQ(Init("Timeout=nolimit\nWrapAtMax=no\nMaxLines=5\nLogParams=no\nUseOutputDebug=no\n"), 0);
  std::vector<std::string> block = BlockTexts(Records());
  ASSERT_GE(block.size(), 3u);
  EXPECT_EQ(block[0], "Timeout             :nolimit");
  EXPECT_EQ(block[1], "WrapAtMax           :no");
  // Without wrapping, MaxLines has no line in the block, so LogParams follows WrapAtMax directly.
  EXPECT_EQ(block[2], "LogParams           :no");
  // The debugger copy stops with the line of the switch that turned it off.
  std::vector<std::string> debug = DebugLines();
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(TextOf(debug.back() + "\n"), "LogVariables        :yes (default)");
  // The seven lines are the equal signs, "LOG initializing", Timeout, WrapAtMax, LogParams,
  // LogComments and LogVariables.
  EXPECT_EQ(debug.size(), 7u);
}

TEST_F(LogSettings, ALongFilterPatternIsContinuedNotCut) {
  // The pattern has 5 + 100 + 1 = 106 characters. With the 21 of the label and two quotes that
  // makes 129, split into 83 and 46, so the block grows from 12 records to 13.
  std::string pattern = "CHid*" + std::string(100, 'x') + "*";
  ASSERT_EQ(Init("FilterComments=" + pattern + "\n"), 0);
  std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 13u);
  std::string full = "FilterComments      :\"" + pattern + "\"";
  EXPECT_EQ(records[11], Continuation(full.substr(0, 83)));
  EXPECT_EQ(records[12], Continuation(full.substr(83)));
}

TEST_F(LogSettings, AReInitOfALoggingModuleIsWrittenIntoItsLog) {
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(fnLOGInit(Module().c_str(), "again.cpp", 9, "TEST.INI"), 2);
  std::string last = Records().back();
  // A module that already logs gets the report in its own file, with the source and line of the
  // second call.
  EXPECT_EQ(MaskTime(last), Record(Prefix(Binary(), "again.cpp", 9), "****LOG ERROR 00002 Attempt to re-init LOG."));
}

TEST_F(LogSettings, WithoutASettingsFileTheModulesOwnFileNamesIt) {
  EXPECT_EQ(fnLOGInit("NoSuchLoadedModule", "s.cpp", 1, nullptr), 14);
  EXPECT_EQ(Debug(),
            "****LOG ERROR 00014 Invalid name for calling binary module name NoSuchLoadedModule. May be "
            "caused by differing binary module filename and module's MODULE_SHORTNAME macro.\n");
  // Result 0 shows that the failed name was recorded all the same, so the call is silent and not
  // reported as uninitialised.
  EXPECT_EQ(fnLOGComment("NoSuchLoadedModule", "s.cpp", 2, "x"), 0);

  // The test program is a loaded module: its settings sit beside it, and a
  // log path starting with "." is taken from there.
  std::filesystem::path program = hestora::platform::GetProgramPath();
  ASSERT_FALSE(program.empty());
  std::string settings = program.replace_extension(".INI").string();
  // The directory of the settings file, kept with its separator, joined with the "./" path just as
  // the settings give it.
  std::string besideLog =
      settings.substr(0, settings.find_last_of(hestora::platform::kPathSeparators) + 1) + "./beside-test.log";
  WriteFile(settings, "[LOGInitSettings]\nEnable=yes\nFile=./beside-test.log\n");
  int result = fnLOGInit("mvklog-tests", "s.cpp", 1, nullptr);
  // The log is read into memory first, because both files lie beside the program and TearDown
  // removes just the test's own folder. They are deleted before the checks.
  std::string log = ReadFile(besideLog);
  std::remove(settings.c_str());
  std::remove(besideLog.c_str());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.size(), kHeader + 12 * kLine);
}

// The limit lies between 259 and 260 characters. Unlike a failure in the settings file, a refused
// name is not recorded, so a later comment returns 1.
TEST_F(LogSettings, AModuleNameMustFitItsRecord) {
  std::string settings = WriteSettings("Enable=yes\nFile=" + LogPath() + "\n");
  std::string longest(259, 'm'), tooLong(260, 'm');
  EXPECT_EQ(fnLOGInit(tooLong.c_str(), "s.cpp", 1, settings.c_str()), 10);
  // Has to come before the next calls, which add reports of their own to the same output.
  EXPECT_EQ(Debug(), "****LOG ERROR 00010 Invalid parameter.\n");
  EXPECT_EQ(fnLOGComment(tooLong.c_str(), "s.cpp", 1, "x"), 1);
  EXPECT_EQ(fnLOGInit(nullptr, "s.cpp", 1, settings.c_str()), 10);
  EXPECT_EQ(fnLOGInit(longest.c_str(), "s.cpp", 1, settings.c_str()), 0);
  EXPECT_EQ(fnLOGComment(longest.c_str(), "s.cpp", 1, "x"), 0);
}

}  // namespace
}  // namespace mvklog_test
