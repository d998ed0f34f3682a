/*
 * Turns the argument list into Options in one pass, then checks the combination. Each argument is
 * an option, an option with its value, or the single command word; the first one that does not fit
 * ends the parse with a message and no options. Rules that depend on the command wait until the
 * loop is done, because options may come before the command.
 */
#include "cli/Options.h"

#include <charconv>

namespace hestora::cli {

namespace {

// The refusal message for --timeout spells this limit out as text, so change both together.
constexpr int kMaxTimeoutSeconds = 3600;

std::optional<Command> CommandNamed(const std::string& name) {
  if (name == "devices") return Command::Devices;
  if (name == "check") return Command::Check;
  if (name == "update") return Command::Update;
  if (name == "help") return Command::Help;
  return std::nullopt;
}

}  // namespace

const char* UsageText() {
  // Written by hand, not derived from the parser: a new option, default or exit status has to be
  // entered here too.
  return "usage: hestora-cli [--json] devices\n"
         "       hestora-cli [--json] [--firmware-folder DIR] check\n"
         "       hestora-cli [--json] [--firmware-folder DIR] update [--yes] [--serial SN | --connection ID]\n"
         "                   [--image FILE] [--timeout SECONDS]\n"
         "\n"
         "  devices   every device of the maker that is present\n"
         "  check     the firmware the catalogue suggests for each microphone\n"
         "  update    upgrade one microphone and check that it reports the new version\n"
         "\n"
         "  --json              one JSON document on stdout (update: JSON lines)\n"
         "  --yes               do not ask before the update starts\n"
         "  --serial SN         the microphone with this serial number\n"
         "  --connection ID     the microphone on this connection (as `devices` shows it)\n"
         "  --image FILE        load this image (it must be in the catalogue) instead of the suggestion\n"
         "  --firmware-folder DIR  the folder of fwupgrade.ini and the images\n"
         "  --timeout SECONDS   how long to wait for the microphone to come back (default 30)\n"
         "\n"
         "exit status: 0 done, 1 failed, 2 bad usage or environment, 3 program error, 4 nothing to do\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool haveCommand = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the value and moves i past it, so that the loop does not read it
    // again as an option or command. A missing or empty value returns false and leaves i and the
    // target unchanged.
    const auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return false;
      into = arguments[++i];
      return true;
    };
    if (argument == "--json") {
      options.json = true;
    } else if (argument == "--yes" || argument == "-y") {
      options.yes = true;
    } else if (argument == "--help" || argument == "-h") {
      // Overrides a command given before it, so "devices --help" shows the help.
      options.command = Command::Help;
      haveCommand = true;
    } else if (argument == "--serial" || argument == "--connection" || argument == "--image" ||
               argument == "--firmware-folder") {
      // Bound to the chosen field, so one call below serves the four options; a repeated option
      // overwrites its earlier value.
      std::string& into = argument == "--serial"       ? options.serial
                          : argument == "--connection" ? options.connection
                          : argument == "--image"      ? options.image
                                                       : options.firmwareFolder;
      if (!value(into)) return {std::nullopt, argument + " needs a value"};
    } else if (argument == "--timeout") {
      std::string text;
      if (!value(text)) return {std::nullopt, "--timeout needs a value"};
      int seconds = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      // The end test refuses trailing text: "30s" parses as 30 but stops at the s. A number too
      // large for int comes back as an error, and "-5" parses but falls below 1.
      if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > kMaxTimeoutSeconds) {
        return {std::nullopt, "--timeout takes whole seconds from 1 to 3600, not \"" + text + "\""};
      }
      options.timeoutSeconds = seconds;
    } else if (argument.starts_with("-")) {
      return {std::nullopt, "unknown option \"" + argument + "\""};
    } else if (haveCommand) {
      return {std::nullopt, "one command only; \"" + argument + "\" is one too many"};
    } else if (const auto command = CommandNamed(argument)) {
      options.command = *command;
      haveCommand = true;
    } else {
      return {std::nullopt, "unknown command \"" + argument + "\""};
    }
  }
  if (!haveCommand) return {std::nullopt, "no command given"};
  // The strings can be tested for emptiness because the parser refuses empty values: a non-empty
  // one means that the option was given.
  const bool updateOnly =
      options.yes || !options.serial.empty() || !options.connection.empty() || !options.image.empty();
  if (updateOnly && options.command != Command::Update) {
    return {std::nullopt, "--yes, --serial, --connection and --image go with update only"};
  }
  // Both could name different microphones, so neither is given precedence.
  if (!options.serial.empty() && !options.connection.empty()) {
    return {std::nullopt, "choose the microphone by --serial or by --connection, not both"};
  }
  return {options, {}};
}

}  // namespace hestora::cli
