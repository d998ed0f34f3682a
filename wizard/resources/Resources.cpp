/*
 * Registers everything up front, because page constructors already load their strings.
 */
#include "wizard/resources/Resources.h"

namespace hestora::wizard {

void RegisterWizardResources() {
  RegisterDialogs();
  RegisterStrings();
  RegisterBitmaps();
}

}  // namespace hestora::wizard
