// The entry calls' switches, filters and debugger copy.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mvklog/mvklog.h"
#include "tests/mvklog/log_fixture.h"

namespace mvklog_test {
namespace {

using LogEntries = LogTest;

// Skips the 12 records that one initialisation writes. This holds while the settings add no
// further records to the block, as an invalid value or a filter pattern too long for one record
// would.
std::vector<std::string> TextsAfterBlock(const std::vector<std::string>& records) {
  std::vector<std::string> texts;
  for (std::size_t i = 12; i < records.size(); ++i) texts.push_back(TextOf(records[i]));
  return texts;
}

// The debugger output is compared as a whole, so a report that was left out for a repeated name,
// or for the null name, would show.
TEST_F(LogEntries, ACallBeforeInitialisationIsReportedEveryTime) {
  EXPECT_EQ(fnLOGComment("NeverInitialised", "e.cpp", 1, "x"), 1);
  EXPECT_EQ(fnLOGNumErr("NeverInitialised", "e.cpp", 1, 3, "x"), 1);
  EXPECT_EQ(fnLOGFunction(nullptr, "e.cpp", 1, "f()"), 1);
  EXPECT_EQ(Debug(),
            "****LOG ERROR 00001 LOG was not initialized.\n"
            "****LOG ERROR 00001 LOG was not initialized.\n"
            "****LOG ERROR 00001 LOG was not initialized.\n");
}

// Enough modules to outgrow the lookup's first table, all named alike: each
// call finds its own record, and a name never initialised finds none.
TEST_F(LogEntries, EveryModuleOfManyFindsItsOwnRecord) {
  constexpr int kModules = 300;
  const auto name = [this](int i) { return Module() + ".module" + std::to_string(i); };
  // The first, a middle and the last module write to files of their own; the others have
  // Enable=no, where a call still returns 0 but leaves no log. Result 0 thus means that the module
  // is known, not that a line was written.
  const std::vector<int> logging{0, 150, kModules - 1};
  for (int i = 0; i < kModules; ++i) {
    const bool logs = std::find(logging.begin(), logging.end(), i) != logging.end();
    const std::string file = folder_ + "/logs/" + std::to_string(i) + ".log";
    const std::string settings =
        WriteSettings(std::string("Enable=") + (logs ? "yes" : "no") + "\nFile=" + file + "\nUseOutputDebug=no\n",
                      std::to_string(i) + ".INI");
    ASSERT_EQ(fnLOGInit(name(i).c_str(), "e.cpp", 1, settings.c_str()), 0) << i;
  }
  for (int i = 0; i < kModules; ++i) EXPECT_EQ(fnLOGComment(name(i).c_str(), "e.cpp", 2, "c"), 0) << i;
  // Index 300 is one past the last module, and the bare name is a prefix of all 300. Both must
  // give 1, so a lookup cannot settle for a partial match.
  EXPECT_EQ(fnLOGComment(name(kModules).c_str(), "e.cpp", 2, "c"), 1);
  EXPECT_EQ(fnLOGComment(Module().c_str(), "e.cpp", 2, "c"), 1);
  for (int i : logging) {
    // Records have a fixed size, so the last 160 bytes are the newest record as long as the log
    // has not wrapped.
    const std::string log = ReadFile(folder_ + "/logs/" + std::to_string(i) + ".log");
    EXPECT_EQ(TextOf(log.substr(log.size() - kLine)), "        c") << i;
  }
}

// A name looked up in vain is remembered only until a module is added, also
// when more names were looked up in vain than are remembered.
TEST_F(LogEntries, ANameLookedUpInVainIsFoundOnceInitialised) {
  constexpr int kNames = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(Module() + ".late" + std::to_string(i));
  // The second round asks again for names that have already failed once, so a remembered failure
  // must give the same result 1 as a fresh one.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) ASSERT_EQ(fnLOGComment(name.c_str(), "e.cpp", 1, "c"), 1) << name;
  }
  // Takes the earliest and the latest of the 40 failed names, so that both ends of whatever is
  // still remembered are tried. Each must be found right after its fnLOGInit.
  for (int i : {0, kNames - 1}) {
    const std::string log = folder_ + "/logs/" + std::to_string(i) + ".log";
    const std::string settings =
        WriteSettings("Enable=yes\nFile=" + log + "\nUseOutputDebug=no\n", std::to_string(i) + ".INI");
    ASSERT_EQ(fnLOGInit(names[i].c_str(), "e.cpp", 1, settings.c_str()), 0) << i;
    EXPECT_EQ(fnLOGComment(names[i].c_str(), "e.cpp", 2, names[i].c_str()), 0) << i;
    EXPECT_EQ(TextOf(ReadFile(log).substr(ReadFile(log).size() - kLine)), "        " + names[i]) << i;
  }
  // Adding other modules must not make a name known that was not initialised itself.
  EXPECT_EQ(fnLOGComment(names[1].c_str(), "e.cpp", 3, "c"), 1);
}

// Callers usually pass one literal, but a name buffer may be reused for
// another name: each call goes by the text the buffer holds then.
TEST_F(LogEntries, ANameBufferReusedForAnotherNameFindsThatName) {
  // The order matters: a known name follows an unknown one, and the last name is the one before it
  // less its final letter. Since all go through one buffer, the address stays the same while the
  // text changes.
  const std::vector<std::string> names{Module() + ".first", Module() + ".second", Module() + ".unknown",
                                       Module() + ".first", Module() + ".firs"};
  for (const char* kept : {"first", "second"}) {
    const std::string settings =
        WriteSettings(std::string("Enable=yes\nFile=") + folder_ + "/logs/" + kept + ".log\nUseOutputDebug=no\n",
                      std::string(kept) + ".INI");
    ASSERT_EQ(fnLOGInit((Module() + "." + kept).c_str(), "e.cpp", 1, settings.c_str()), 0) << kept;
  }
  char buffer[128];
  std::vector<int> results;
  for (const std::string& name : names) {
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    results.push_back(fnLOGComment(buffer, "e.cpp", 2, name.c_str()));
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 0, 1}));
  for (const char* kept : {"first", "second"}) {
    const std::string log = ReadFile(folder_ + "/logs/" + kept + ".log");
    // Each call logs its own name as the comment, so a line that went to the wrong module's file
    // would show here.
    EXPECT_EQ(TextOf(log.substr(log.size() - kLine)), "        " + Module() + "." + kept) << kept;
  }
}

// A silenced call still returns 0, so the records are what tells it from a written one.
TEST_F(LogEntries, SwitchesSilenceOnlyTheirOwnKind) {
  ASSERT_EQ(Init("LogParams=no\nLogVariables=no\n"), 0);
  std::string m = Module();
  EXPECT_EQ(fnLOGFunctionParam(m.c_str(), "e.cpp", 1, "p", "%d", 1), 0);
  EXPECT_EQ(fnLOGVariable(m.c_str(), "e.cpp", 1, "v", "%d", 2), 0);
  EXPECT_EQ(fnLOGFunction(m.c_str(), "e.cpp", 1, "f()"), 0);
  EXPECT_EQ(fnLOGComment(m.c_str(), "e.cpp", 1, "c"), 0);
  EXPECT_EQ(TextsAfterBlock(Records()), (std::vector<std::string>{"f()", "        c"}));
}

TEST_F(LogEntries, FiltersPassOnlyMatchingNames) {
  // "CHid*Open()" fixes both ends: Close() fails at the end and UsbHidDevice at the start.
  // "*Count" fixes the end alone, which countDevices misses, and "Waiting*" the start, with upper
  // and lower case told apart.
  ASSERT_EQ(Init("FilterFunctions=CHid*Open()\nFilterVariables=*Count\nFilterComments=Waiting*\n"), 0);
  std::string m = Module();
  for (const char* f : {"CHidManager::Open()", "CHidManager::Close()", "UsbHidDevice::Open()"}) {
    EXPECT_EQ(fnLOGFunction(m.c_str(), "e.cpp", 1, f), 0);
  }
  for (const char* v : {"deviceCount", "countDevices"}) EXPECT_EQ(fnLOGVariable(m.c_str(), "e.cpp", 1, v, "%d", 1), 0);
  for (const char* c : {"Waiting for the device", "Not waiting"}) EXPECT_EQ(fnLOGComment(m.c_str(), "e.cpp", 1, c), 0);
  EXPECT_EQ(fnLOGFunctionParam(m.c_str(), "e.cpp", 1, "unfiltered", "%d", 5), 0);
  // Names are right-aligned in 32 columns behind an indent of 12 for variables and 4 for
  // parameters: 12 + 32 - 11 = 33 blanks before deviceCount, and 4 + 32 - 10 = 26 before
  // unfiltered. The parameter passes because none of the three filters covers its kind.
  std::vector<std::string> expected{"CHidManager::Open()", std::string(33, ' ') + "deviceCount 1",
                                    "        Waiting for the device", std::string(26, ' ') + "unfiltered 5"};
  EXPECT_EQ(TextsAfterBlock(Records()), expected);
}

TEST_F(LogEntries, WrittenLinesAreCopiedToTheDebuggerOutput) {
  ASSERT_EQ(Init("WrapAtMax=yes\nMaxLines=13\n"), 0);
  // Initialisation has already copied its block to the debugger output; emptying the file leaves
  // just the copies of the two calls below.
  WriteFile(folder_ + "/debug.txt", "");
  ASSERT_EQ(fnLOGComment(Module().c_str(), "e.cpp", 4, "one"), 0);  // line 13, the last before wrapping
  ASSERT_EQ(fnLOGComment(Module().c_str(), "e.cpp", 5, "two"), 0);  // wraps to line 1, marker follows
  std::vector<std::string> records = Records();
  std::string debug = Debug();
  EXPECT_EQ(debug, records[12] + records[0] + records[1]);
  EXPECT_EQ(records[1], std::string(158, '*') + "\r\n");
}

}  // namespace
}  // namespace mvklog_test
