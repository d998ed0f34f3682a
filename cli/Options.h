// The command line of hestora-cli:
//   hestora-cli [--json] devices
//   hestora-cli [--json] [--firmware-folder DIR] check
//   hestora-cli [--json] [--firmware-folder DIR] update [--yes] [--serial SN | --connection ID]
//               [--image FILE] [--timeout SECONDS]
// Options may stand before or after the command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hestora::cli {

enum class Command { Devices, Check, Update, Help };

struct Options {
  Command command = Command::Help;
  bool json = false;
  bool yes = false;
  std::string serial;      // choose the microphone by serial number
  std::string connection;  // or by the physical device it is (see `devices`)
  std::string image;       // an image file in place of the catalogue's suggestion
  std::string firmwareFolder;
  int timeoutSeconds = 30;  // for each wait for the device to come back
};

// The options, or the reason they are refused.
struct ParsedOptions {
  std::optional<Options> options;
  std::string error;
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The usage text, ending in a line feed.
const char* UsageText();

}  // namespace hestora::cli
