// The real program walked to the firmware download page with 100, 1000 and
// 10000 images in its firmware folder, on the headless view and on the Qt
// view (offscreen), each run writing its transcript. The floor is the same
// walk with one image: start-up, pages and the end. What an image adds is
// the run's time above the floor divided by the images; it should stay the
// same for every folder size. Per image counts the program's processor time
// (all its threads), which a busy machine disturbs less than the clock on
// the wall. The sizes run in turn in each round, so that they share whatever
// else the machine is doing.
//   hestora-folder-bench [rounds, default 5]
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

constexpr int kImageCounts[] = {1, 100, 1000, 10000};

// Welcome, the device status page with its Next to the download page for
// the one device in firmware-upgrade mode, then Cancel, after which the
// program exits with status 1.
constexpr const char* kWalk =
    "next\n"
    "next\n"
    "expect page 4\n"
    "expect caption \"Firmware Download Page\"\n"
    "cancel\n"
    "answer OK\n"
    "expect closed cancel\n";

// A program folder of its own: the program beside its firmware folder.
fs::path MakeProgramFolder(const fs::path& parent, int images) {
  const fs::path folder = parent / ("images-" + std::to_string(images));
  fs::create_directories(folder / "FirmwareKX2");
  std::error_code linkFailed;
  fs::create_hard_link(HESTORA_PROGRAM, folder / "hestora", linkFailed);
  if (linkFailed) fs::copy_file(HESTORA_PROGRAM, folder / "hestora");
  char name[32];
  for (int i = 0; i < images; ++i) {
    std::snprintf(name, sizeof name, "TalvioII_%05d.bin", i);
    std::ofstream(folder / "FirmwareKX2" / name) << "image";
  }
  return folder;
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  std::uintmax_t transcriptBytes = 0;
  bool ok = false;
};

Run RunProgram(const fs::path& folder, const fs::path& work, bool qt) {
  const fs::path transcript = work / "transcript.jsonl";
  const hestora::bench::TimedRun timed = hestora::bench::RunTimed(
      (folder / "hestora").string(), {
                                         std::string("HESTORA_UI=") + (qt ? "qt" : "headless"),
                                         "QT_QPA_PLATFORM=offscreen",
                                         "HESTORA_UI_SCRIPT=" + (work / "walk.script").string(),
                                         "HESTORA_UI_TRANSCRIPT=" + transcript.string(),
                                         "HESTORA_BUS=sim:" HESTORA_SCENARIO,
                                         "XDG_CONFIG_HOME=" + (work / "config").string(),
                                     });
  Run run;
  run.ok = timed.status == 1;
  run.seconds = timed.seconds;
  run.cpuSeconds = timed.cpuSeconds;
  run.transcriptBytes = fs::exists(transcript) ? fs::file_size(transcript) : 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
    return 2;
  }
  const fs::path parent = fs::path(HESTORA_BENCH_OUTPUT) / ("folder-bench-" + std::to_string(::getpid()));
  fs::remove_all(parent);
  const fs::path work = parent / "work";
  fs::create_directories(work / "config");
  std::ofstream(work / "walk.script") << kWalk;
  std::map<int, fs::path> folders;
  for (int images : kImageCounts) folders[images] = MakeProgramFolder(parent, images);

  bool allOk = true;
  for (bool qt : {false, true}) {
    std::map<int, std::vector<double>> seconds, cpuSeconds;
    std::map<int, std::uintmax_t> transcript;
    for (int round = 0; round < rounds; ++round) {
      for (int images : kImageCounts) {
        const Run run = RunProgram(folders[images], work, qt);
        allOk &= run.ok;
        if (!run.ok) std::printf("the run with %d images failed\n", images);
        seconds[images].push_back(run.seconds);
        cpuSeconds[images].push_back(run.cpuSeconds);
        transcript[images] = run.transcriptBytes;
      }
    }
    const double floor = Median(cpuSeconds[1]);
    std::printf("%s view, median of %d rounds; floor: the same walk with 1 image, %.1f ms processor time (%.1f ms)\n",
                qt ? "Qt (offscreen)" : "headless", rounds, 1000 * floor, 1000 * Median(seconds[1]));
    std::map<int, double> perImage;
    for (int images : kImageCounts) {
      if (images == 1) continue;
      perImage[images] = (Median(cpuSeconds[images]) - floor) / (images - 1);
      std::printf(
          "  %5d images: %8.1f ms in all, %7.2f us processor time per image above the floor, transcript %ju bytes\n",
          images, 1000 * Median(seconds[images]), 1e6 * perImage[images], transcript[images]);
    }
    std::printf("  per image, 10000 images / 1000 images: %.2f, 10000 images / 100 images: %.2f\n",
                perImage[10000] / perImage[1000], perImage[10000] / perImage[100]);
  }
  fs::remove_all(parent);
  return allOk ? 0 : 1;
}
