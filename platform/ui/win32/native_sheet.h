// The sheet's window in the native view: comctl32's property sheet in the
// Wizard97 style, modeless, with a page dialog made from each page's
// template. It mirrors the model and hands the user's input back as
// deferred actions, run outside the sheet's own notifications. The system's
// declarations stay in the .cpp: this header is read beside the model's.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "platform/ui/window_state.h"

namespace hestora::ui {

class NativeSheet {
 public:
  struct Callbacks {
    std::function<void()> service;         // posted messages or a due timer
    std::function<void()> scriptTick;      // the script's timer
    std::function<void(int)> sheetButton;  // Back, Next, Finish, Cancel (or Escape, the close box)
  };
  NativeSheet(CPropertySheet& sheet, Callbacks callbacks);
  ~NativeSheet();
  NativeSheet(const NativeSheet&) = delete;
  NativeSheet& operator=(const NativeSheet&) = delete;

  // Creates the window; false with the system's error code otherwise.
  bool Create(std::uint32_t& error);
  // Runs the thread's messages until done() holds.
  void RunUntil(const std::function<bool()>& done);
  void* Handle() const { return m_hwnd; }

  void AddDialog(CWnd& dialog);
  void ShowPage(int index);
  void Update(const WindowState& window, Change what);
  void SetWizardButtons(std::uint32_t mask);

  // From any thread: the loop should service the model soon.
  void Wake();
  void ScheduleDue(std::int64_t ms);  // < 0: nothing due
  void ScheduleScript(int ms);
  void StopScript();

  // A picture of the sheet as the screen shows it, as a PNG file.
  bool Screenshot(const std::string& path, std::string& error);

  // The window procedures' way in (internal).
  void PageCreated(int index, void* hwnd);
  void PageCommand(void* page, int controlId, int code, void* control);
  void Input(std::function<void()> action);
  void RunInputs();
  void RunTimer(std::uintptr_t id);
  void PressButtonLater(int id);

 private:
  void Mirror(void* control, const WindowState& state, Change what);
  void SyncPage(int index);
  void SyncButtons();
  void FocusDefault();
  void* Bitmap(HBITMAP resource);  // decoded once, kept while the sheet lives

  CPropertySheet& m_sheet;
  Callbacks m_callbacks;
  void* m_hwnd = nullptr;
  void* m_service = nullptr;  // hidden window: wakes, timers and deferred input
  std::vector<std::function<void()>> m_inputs;
  std::map<int, void*> m_pageWindows;              // page index -> page dialog
  std::map<const WindowState*, void*> m_controls;  // model control -> its window
  std::map<const void*, void*> m_bitmaps;          // bitmap resource -> system bitmap
  std::vector<void*> m_fonts;
  std::vector<std::vector<std::uint16_t>> m_templates;
  std::deque<std::wstring> m_texts;  // header titles, kept in place while the sheet lives
  std::atomic<bool> m_wakePending{false};
  bool m_focusDefault = true;  // a page was shown and the user pressed nothing since: the default has the focus
  int m_applying = 0;          // mirroring: the controls' notifications are ours
};

}  // namespace hestora::ui
