/*
 * Explains why a device node would not open and reports it. NodeAccessMessage joins the error, the
 * node's mode and owners, the effective user and advice that depends on whether the udev rule file
 * is found. ReportNodeAccessDenied prints that text once per node but records it on every call.
 */
#include "platform/devices/host/node_access.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/devices/access_problem.h"

namespace hestora::devices::host {
namespace {

// Where udev reads rules from, the package's place first.
constexpr const char* kRuleFolders[] = {"/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                        "/etc/udev/rules.d"};

// Laid out as in ls -l: a character device with mode 0660 gives "crw-rw----". The mask moves from
// 0400, owner read, down to 0001, execute for others. Types other than character device and
// directory show "-".
std::string ModeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

// An id without an account entry is shown as its number.
std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

// Gives the first folder's match, or an empty string when there is none. It tests for existence
// alone, not for whether the rule is in effect.
std::string InstalledRule(const char* rule) {
  for (const char* folder : kRuleFolders) {
    const std::string path = std::string(folder) + "/" + rule;
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  return {};
}

}  // namespace

std::string NodeAccessMessage(const std::string& node, int error, const char* rule) {
  std::string text = "cannot open " + node + ": " + std::strerror(error);
  struct stat status {};
  // If the node has vanished since the failed open, the part in parentheses is left out and the
  // rest still stands.
  if (stat(node.c_str(), &status) == 0)
    text += " (" + ModeText(status.st_mode) + " " + UserName(status.st_uid) + " " + GroupName(status.st_gid) + ")";
  // Permission checks on open go by the effective user, which can differ from the one who started
  // the program.
  text += " for user " + UserName(geteuid()) + " (uid " + std::to_string(geteuid()) + "); ";
  const std::string installed = InstalledRule(rule);
  if (installed.empty()) {
    text += std::string("the udev rule ") + rule +
            " gives the user of the desktop session access: install the hestora package, or copy the rule into "
            "/etc/udev/rules.d/, run \"sudo udevadm control --reload\" and plug the device in again";
  } else {
    text += "the udev rule " + installed +
            " gives access only to the user of the active desktop session: run the program there, or plug the "
            "device in again if it was plugged in before the rule was installed";
  }
  return text;
}

void ReportNodeAccessDenied(const std::string& node, int error, const char* rule) {
  std::string text = NodeAccessMessage(node, error, rule);
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard lock(mutex);
    // insert reports true just for a new path, so a device that returns under the same node name
    // is not printed again.
    if (reported.insert(node).second) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
  }
  RecordAccessProblem(std::move(text));
}

}  // namespace hestora::devices::host
