/*
 * Builds a search pattern below the program's folder, lists the matching files in a combo box
 * without their extensions, and reports an empty result in an error box before the selection is
 * tried.
 */
#include "wizard/catalogue/FillComboFromFolder.h"

#include <vector>

#include "platform/path/find_files.h"
#include "platform/path/path.h"
#include "platform/ui/app.h"
#include "platform/ui/resources.h"
#include "wizard/app/FirmwareFolder.h"

namespace hestora::wizard {

using namespace ui;

std::string InsertIntoMessage(std::string message, const std::string& value) {
  const auto at = message.find("%s");
  // Only the two marker characters are replaced, so a "%s" or other percent sign inside value
  // stays as it is.
  if (at != std::string::npos) message.replace(at, 2, value);
  return message;
}

void FillComboFromFolder(CComboBox& combo, const std::string& folder, const std::string& mask,
                         const std::string& selection, UINT messageId) {
  std::string pattern = GetProgramFolder();
  const bool fits = platform::PathAppend(pattern, folder) && platform::PathAppend(pattern, mask);
  // A pattern too long for a path matches nothing; the message still names
  // what was asked for.
  const std::vector<std::string> names = fits ? platform::FindFiles(pattern) : std::vector<std::string>{};

  // Each name is a copy because the extension is cut off in place; "abc.1.bin" is listed as
  // "abc.1".
  for (std::string name : names) {
    platform::PathRemoveExtension(name);
    combo.AddString(name);
  }
  if (names.empty()) {
    const std::string searched = fits ? pattern : folder + "/" + mask;
    const std::string text = InsertIntoMessage(LoadResourceString(messageId), searched);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
  }
  if (!selection.empty()) combo.SelectString(0, selection);
}

}  // namespace hestora::wizard
