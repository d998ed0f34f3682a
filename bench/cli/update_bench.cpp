// hestora-cli against the wizard, in one run, on the simulated bus:
// - `update --yes` against `hestora /a` on the same scenario (the demo's
//   Talvio II of 1.13, the sample catalogue's 1.14): wall time and the USB
//   transfers the simulated devices received (DFU requests and HID output
//   reports, from their report). The wizard runs on its Qt view, offscreen,
//   as a user starts it: in real time, like hestora-cli (the headless view's
//   virtual clock would skip the device's own restart times). Automatic mode
//   switches only with administrator rights, which this needs.
// - `devices` with 29 microphones present (as many interfaces as the HID
//   manager enumerates), against one microphone and the empty bus, which is
//   the process's floor.
//   hestora-cli-update-bench [rounds, default 5]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/wizard/program_timing.h"

namespace {

namespace fs = std::filesystem;
using hestora::bench::Median;
using nlohmann::json;

constexpr auto kRunLimit = std::chrono::seconds(20);

struct Run {
  double seconds = 0;
  int status = -1;  // -1: killed at the limit or did not exit normally
};

// Runs argv with the extra environment, its output discarded, killed at the
// limit (the wizard without administrator rights would wait for ever).
Run RunLimited(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::fflush(stdout);  // a child's freopen would write the buffer out again
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > kRunLimit) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The transfers the simulated devices received, from their report.
long Transfers(const fs::path& report) {
  long count = 0;
  const json parsed = json::parse(std::ifstream(report));
  for (const json& device : parsed["devices"]) {
    if (device["type"] == "dfu") {
      for (const auto& [request, n] : device["requests"].items()) count += n.get<long>();
    }
    if (device.contains("outputReports")) count += device["outputReports"]["count"].get<long>();
  }
  return count;
}

std::string Microphones(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) {
    list += std::string(i ? ", " : "") + R"({"type": "talvio2", "name": "mic)" + std::to_string(i) +
            R"(", "serial": "SN)" + std::to_string(100000 + i) + R"("})";
  }
  return R"({"devices": [)" + list + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::path(HESTORA_BENCH_OUTPUT) / ("cli-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "config");
  const fs::path report = work / "report.json";
  const std::vector<std::string> common = {"HESTORA_BUS=sim:" HESTORA_DEMO_SCENARIO,
                                           "HESTORA_SIM_REPORT=" + report.string(),
                                           "XDG_CONFIG_HOME=" + (work / "config").string(),
                                           "HESTORA_LOCK_DIR=" + work.string(),
                                           "QT_QPA_PLATFORM=offscreen",
                                           "HESTORA_UI=qt"};

  struct Program {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    long transfers = 0;
  };
  Program programs[] = {{"hestora-cli update --yes", {HESTORA_CLI, "update", "--yes"}, {}, 0},
                        {"hestora /a (Qt view, offscreen)", {HESTORA_PROGRAM, "/a"}, {}, 0}};
  bool allOk = true;
  bool wizardMeasured = true;
  for (int round = 0; round < rounds && wizardMeasured; ++round) {
    for (Program& program : programs) {
      fs::remove(report);
      const Run run = RunLimited(program.argv, common);
      if (run.status != 0 && &program == &programs[1] && ::geteuid() != 0) {
        std::printf(
            "the wizard's /a did not finish (status %d): it switches the microphone only with "
            "administrator rights, so it is not measured here\n",
            run.status);
        wizardMeasured = false;
        break;
      }
      if (run.status != 0) {
        std::printf("a run of \"%s\" ended with status %d, not 0\n", program.name, run.status);
        allOk = false;
        continue;
      }
      program.seconds.push_back(run.seconds);
      program.transfers = Transfers(report);
    }
  }
  if (!allOk) {
    fs::remove_all(work);
    return 1;
  }
  const Program& cli = programs[0];
  const Program& wizard = programs[1];
  double ratio = 0;
  if (wizardMeasured) {
    std::printf("update of the demo's microphone from 1.13 to 1.14, median of %d rounds\n", rounds);
    for (const Program& p : programs) {
      std::printf("  %-34s %7.1f ms, %ld USB transfers\n", p.name, 1000 * Median(p.seconds), p.transfers);
    }
    ratio = Median(cli.seconds) / Median(wizard.seconds);
    std::printf("  hestora-cli takes %.2f times the wizard's wall time and %.2f times its transfers%s\n", ratio,
                static_cast<double>(cli.transfers) / static_cast<double>(wizard.transfers),
                ratio <= 1.0 ? "" : " (SLOWER)");
  }

  struct Listing {
    int microphones;
    std::vector<double> seconds;
  };
  Listing listings[] = {{0, {}}, {1, {}}, {29, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (Listing& listing : listings) {
      const fs::path scenario = work / ("mics-" + std::to_string(listing.microphones) + ".json");
      std::ofstream(scenario) << Microphones(listing.microphones);
      const Run run = RunLimited({HESTORA_CLI, "devices", "--json"},
                                 {"HESTORA_BUS=sim:" + scenario.string(), "HESTORA_LOCK_DIR=" + work.string()});
      const int expected = listing.microphones == 0 ? 4 : 0;
      if (run.status != expected) {
        std::printf("devices with %d microphones ended with status %d, not %d\n", listing.microphones, run.status,
                    expected);
        allOk = false;
      }
      listing.seconds.push_back(run.seconds);
    }
  }
  const double floor = Median(listings[0].seconds);
  std::printf("devices, median of %d rounds; floor: the empty bus, %.1f ms\n", rounds, 1000 * floor);
  for (const Listing& listing : listings) {
    if (listing.microphones == 0) continue;
    const double s = Median(listing.seconds);
    std::printf("  %2d microphones  %7.1f ms, %.2f times the floor, %.2f ms per microphone above it\n",
                listing.microphones, 1000 * s, s / floor, 1000 * (s - floor) / listing.microphones);
  }
  fs::remove_all(work);
  return allOk && ratio <= 1.0 ? 0 : 1;
}
