// The transcript (HESTORA_UI_TRANSCRIPT): everything the user was shown and
// did, one JSON object a line, written as it happens. The README (Automation) lists
// the events.
#pragma once

#include <cstdio>
#include <string>

#include "platform/ui/view.h"

namespace hestora::ui {

class Transcript : public UiObserver {
 public:
  // Registers itself as an observer; the file is written and flushed line by line.
  explicit Transcript(std::FILE* file);
  ~Transcript() override;
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  void ScriptFailed(int line, const std::string& message);

  void OnSheetOpened(CPropertySheet& sheet) override;
  void OnSheetEnded(CPropertySheet& sheet, int result) override;
  void OnDialogCreated(CWnd& dialog, UINT templateId) override;
  void OnPageActivated(CPropertySheet& sheet, int index) override;
  void OnChanged(const WindowState& window, Change what) override;
  void OnWizardButtons(CPropertySheet& sheet, DWORD mask) override;
  void OnMessageBox(const MessageBoxRecord& box) override;
  void OnWaitCursor(bool on) override;
  void OnShellOpen(const std::string& path, INT_PTR result) override;
  void OnFolderBrowser(const std::string& title, const std::optional<std::string>& chosen) override;
  void OnUserAction(const std::string& action) override;

 private:
  void Write(const std::string& line);
  std::FILE* m_file;
};

}  // namespace hestora::ui
