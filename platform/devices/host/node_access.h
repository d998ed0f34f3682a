// A device node that is there but refuses to open: the text that names the
// node, its permission, who asked, and the udev rule that gives access, for
// every program on the host backend. It goes to stderr once per node and
// process (the wizard asks every second) and, for the caller of CreateFile to
// log, to LastAccessProblem().
#pragma once

#include <string>

namespace hestora::devices::host {

// The rules that give the user of the active desktop session access.
inline constexpr const char* kHidRule = "70-hestora-hid.rules";
inline constexpr const char* kDfuRule = "70-hestora-dfu.rules";

// The text for `node` (e.g. "/dev/hidraw3"), which open() refused with
// `error` (EACCES or EPERM), and the rule that would give access.
std::string NodeAccessMessage(const std::string& node, int error, const char* rule);

// Records the text and prints it on stderr, the first time for this node.
void ReportNodeAccessDenied(const std::string& node, int error, const char* rule);

}  // namespace hestora::devices::host
