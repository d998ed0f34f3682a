// The application: start-up, the program-wide state that the pages share,
// and the one run of the wizard sheet.
#pragma once

#include "platform/ui/app.h"
#include "wizard/catalogue/FirmwareCatalogue.h"
#include "wizard/catalogue/FirmwareEntry.h"

namespace hestora::wizard {

class CPageFirmwareLoad;

// The registry key name of the per-user profile.
inline constexpr const char* kProfileKeyName = "Korvane TalvioII Firmware Upgrade Wizard";

// The switch of automatic mode.
inline constexpr const char* kAutoModeSwitch = "/a";

// Whether the command line asks for automatic mode: kAutoModeSwitch anywhere
// in it, case-sensitive, also inside a longer word.
bool IsAutoModeCommandLine(const char* commandLine);

class CHestoraApp : public ui::CWinApp {
 public:
  CHestoraApp();

  // Reads the command line, settings and catalogue, runs the sheet modally
  // and returns FALSE so that the program ends when the sheet has closed.
  ui::BOOL InitInstance() override;
  // The exit status of the run: see ExitStatusOf.
  int ExitInstance() override { return m_nExitStatus; }
  const char* UnattendedSwitch() const override { return kAutoModeSwitch; }

  bool m_bAutoMode = false;
  bool m_bHidManagerOpen = false;
  bool m_bSwitchByCommand = false;
  CFirmwareCatalogue m_firmwareCatalogue;
  CFirmwareEntry m_suggestedFirmware;
  int m_nExitStatus = 0;
};

// 0 for a run that did its job, 1 otherwise: in automatic mode whether the
// last load succeeded, in normal mode whether the user pressed Finish.
int ExitStatusOf(bool autoMode, ui::INT_PTR sheetResult, bool loaded);

extern CHestoraApp theApp;

// The firmware download page while the sheet runs; null otherwise.
extern CPageFirmwareLoad* g_pFirmwareLoadPage;

}  // namespace hestora::wizard
