// A few lines for a person about what each simulated device of a report
// ended with: which image it holds (known by its SHA-256), whether a download
// completed and was then read back and the device reset; for a device in
// normal mode the version it reports and a microphone's trips to
// firmware-upgrade mode. Nothing here can claim more than the report shows.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hestora::devices::sim {

struct KnownImage {
  std::string name;    // e.g. "TalvioII_1_14.bin"
  std::string sha256;  // lower-case hex
};

std::string SummariseReport(const nlohmann::json& report, const std::vector<KnownImage>& images);

}  // namespace hestora::devices::sim
