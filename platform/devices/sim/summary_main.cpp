// hestora-sim-summary REPORT [IMAGE...]: what the simulated devices of a
// report ended with, in a few lines; the images name the firmware they hold.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/devices/sha256.h"
#include "platform/devices/sim/report_summary.h"

int main(int argc, char** argv) {
  using namespace hestora::devices;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s REPORT [IMAGE...]\n", argv[0]);
    return 2;
  }
  std::vector<sim::KnownImage> images;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read the image %s\n", argv[0], argv[i]);
      return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string path = argv[i];
    images.push_back({path.substr(path.find_last_of('/') + 1), Sha256Hex(bytes)});
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error("cannot be read");
    std::fputs(sim::SummariseReport(nlohmann::json::parse(in), images).c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: report %s: %s\n", argv[0], argv[1], e.what());
    return 2;
  }
  return 0;
}
