// The wizard's dialog templates, string table and bitmaps, registered with
// the framework before the sheet runs.
#pragma once

namespace hestora::wizard {

void RegisterWizardResources();

// The three parts, one unit each.
void RegisterDialogs();
void RegisterStrings();
void RegisterBitmaps();

}  // namespace hestora::wizard
