// Wizard start to the first page shown, on the headless view and on the Qt
// view (offscreen), against the same process exiting right after start-up
// in the same run: a script that cannot be parsed, on which the program,
// once its view is made, leaves before the wizard starts. The measured run
// shows the first page and closes it at once (the close box and its
// confirmation). Normal mode's first page is the welcome page; automatic
// mode's is the device status page, whose first evaluation opens the HID
// manager on one simulated microphone. The kinds run in turn in each round.
//   hestora-startup-bench [rounds, default 9]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/wizard/program_timing.h"

namespace {

namespace fs = std::filesystem;
using hestora::bench::Median;

struct Kind {
  const char* name;
  const char* script;  // file name in the work folder
  const char* arguments;
  int status;  // the exit status of a good run
};

constexpr Kind kKinds[] = {
    {"exit right after start-up", "unparsable.script", "", 2},
    {"first page, normal mode", "close.script", "", 1},
    {"first page, automatic mode", "close.script", "/a", 1},
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::path(HESTORA_BENCH_OUTPUT) / ("startup-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "config");
  std::ofstream(work / "unparsable.script") << "no such step\n";
  std::ofstream(work / "close.script") << "close\nanswer OK\nexpect closed cancel\n";
  std::ofstream(work / "scenario.json") << R"({"devices": [{"type": "talvio2", "name": "mic"}]})";
  // The program takes "/a" from its command line; a wrapper passes it.
  const fs::path automatic = work / "hestora-auto";
  std::ofstream(automatic) << "#!/bin/sh\nexec '" HESTORA_PROGRAM "' /a\n";
  fs::permissions(automatic, fs::perms::owner_all);

  bool allOk = true;
  for (bool qt : {false, true}) {
    std::map<const Kind*, std::vector<double>> seconds, cpuSeconds;
    for (int round = 0; round < rounds; ++round) {
      for (const Kind& kind : kKinds) {
        const auto run = hestora::bench::RunTimed(*kind.arguments ? automatic.string() : HESTORA_PROGRAM,
                                                  {
                                                      std::string("HESTORA_UI=") + (qt ? "qt" : "headless"),
                                                      "QT_QPA_PLATFORM=offscreen",
                                                      "HESTORA_UI_SCRIPT=" + (work / kind.script).string(),
                                                      "HESTORA_BUS=sim:" + (work / "scenario.json").string(),
                                                      "XDG_CONFIG_HOME=" + (work / "config").string(),
                                                  });
        if (run.status != kind.status) {
          std::printf("a run of \"%s\" ended with status %d, not %d\n", kind.name, run.status, kind.status);
          allOk = false;
        }
        seconds[&kind].push_back(run.seconds);
        cpuSeconds[&kind].push_back(run.cpuSeconds);
      }
    }
    const Kind* floor = &kKinds[0];
    const double floorSeconds = Median(seconds[floor]);
    std::printf("%s view, median of %d rounds; floor: %s, %.1f ms (%.1f ms processor time)\n",
                qt ? "Qt (offscreen)" : "headless", rounds, floor->name, 1000 * floorSeconds,
                1000 * Median(cpuSeconds[floor]));
    for (const Kind& kind : kKinds) {
      if (&kind == floor) continue;
      const double s = Median(seconds[&kind]);
      std::printf("  %-28s %7.1f ms, %6.1f ms above the floor, %.2f times the floor (%.1f ms processor time)\n",
                  kind.name, 1000 * s, 1000 * (s - floorSeconds), s / floorSeconds, 1000 * Median(cpuSeconds[&kind]));
    }
  }
  fs::remove_all(work);
  return allOk ? 0 : 1;
}
