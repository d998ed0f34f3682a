/*
 * Keeps dialogs, strings and bitmaps in one process-wide registry of id-keyed maps, created on
 * first use. Registering inserts or replaces an entry; dialog and bitmap lookups return pointers
 * into the maps, string lookups return copies.
 */
#include "platform/ui/resources.h"

#include <map>

namespace hestora::ui {
namespace {

struct Registry {
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, std::string> strings;
  std::map<UINT, BitmapResource> bitmaps;
};

Registry& Resources() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterDialog(DialogTemplate dialog) {
  UINT id = dialog.id;
  Resources().dialogs.insert_or_assign(id, std::move(dialog));
}

void RegisterString(UINT id, std::string text) { Resources().strings.insert_or_assign(id, std::move(text)); }

void RegisterBitmap(BitmapResource bitmap) {
  UINT id = bitmap.id;
  Resources().bitmaps.insert_or_assign(id, std::move(bitmap));
}

// Map entries do not move, so the pointer survives the registration of other ids. Registering the
// same id changes the object it points to, and ClearResources leaves it dangling.
const DialogTemplate* FindDialog(UINT id) {
  auto it = Resources().dialogs.find(id);
  return it == Resources().dialogs.end() ? nullptr : &it->second;
}

std::optional<std::string> FindString(UINT id) {
  auto it = Resources().strings.find(id);
  if (it == Resources().strings.end()) return std::nullopt;
  return it->second;
}

HBITMAP FindBitmap(UINT id) {
  auto it = Resources().bitmaps.find(id);
  return it == Resources().bitmaps.end() ? nullptr : &it->second;
}

std::string LoadResourceString(UINT id) { return FindString(id).value_or(std::string()); }

// An unknown id leaves target as it was; a registered empty string still returns TRUE.
BOOL LoadString(std::string& target, UINT id) {
  std::optional<std::string> text = FindString(id);
  if (!text) return FALSE;
  target = std::move(*text);
  return TRUE;
}

void ClearResources() { Resources() = Registry(); }

}  // namespace hestora::ui
