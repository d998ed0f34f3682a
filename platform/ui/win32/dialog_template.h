// A page's template of the resource table as the system's in-memory dialog
// template (DLGTEMPLATE and its items), for a property sheet page.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/resources.h"

namespace hestora::ui {

// WORD-aligned; the vector's storage is the template.
std::vector<std::uint16_t> PageDialogTemplate(const DialogTemplate& dialog);

}  // namespace hestora::ui
