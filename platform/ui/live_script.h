// The automation script on a view with an event loop of its own (Qt, native):
// steps run from the loop's timer in real time, and a step that needs a
// message box polls for one for up to 10 s. Should a step open a box, the
// script goes on from inside the box's loop.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/script_runner.h"

namespace hestora::ui {

// What such a view offers the script.
class LiveScriptView {
 public:
  virtual ~LiveScriptView() = default;
  virtual CPropertySheet* ScriptSheet() = 0;
  virtual std::int64_t NowMs() = 0;
  // Delivers posted messages and due timers.
  virtual void Service() = 0;
  // Calls LiveScript::Tick after ms (again: replaces the earlier request).
  virtual void ScheduleScript(int ms) = 0;
  virtual void StopScript() = 0;
  // The close box of the sheet window.
  virtual void RequestClose() = 0;
  // The box shown now and not yet answered, its answer, and ending it unanswered.
  virtual const MessageBoxRecord* OpenBox() = 0;
  virtual void AnswerBox(int answer) = 0;
  virtual void DismissBox() = 0;
  virtual bool Screenshot(const std::string& path, std::string& error) = 0;
  // Nobody could take over once the script ends.
  virtual bool WithoutDisplay() = 0;
  // Work run aside has not come back: the script waits, as a user waits for
  // the window to show what was asked.
  virtual bool WorkAsideOutstanding() { return false; }
};

class LiveScript : private ScriptHost {
 public:
  LiveScript(Script script, LiveScriptView& view) : m_view(view), m_runner(std::move(script), *this) {}

  ScriptRunner& Runner() { return m_runner; }
  // Runs the next step; on the view's script timer.
  void Tick();
  // The steps after the end (expect closed) run once the sheet was closed.
  void RunAfterClose();
  // The script's answer for a folder browser or shell open request, if it
  // gave one; a folder browser it did not foresee fails the script.
  std::optional<std::optional<std::string>> TakeFolder();
  std::optional<INT_PTR> TakeOpenResult();

 private:
  // ScriptHost.
  CPropertySheet* Sheet() override { return m_view.ScriptSheet(); }
  bool Press(int buttonId) override;
  bool Click(int controlId) override;
  bool SetCheck(int controlId, bool checked) override;
  bool Select(int controlId, const std::string& item) override;
  void RequestClose() override { m_view.RequestClose(); }
  void QueueFolder(std::optional<std::string> folder) override { m_folders.push_back(std::move(folder)); }
  void QueueOpenResult(INT_PTR result) override { m_openResults.push_back(result); }
  const MessageBoxRecord* OpenBox() override { return m_view.OpenBox(); }
  void AnswerBox(int answer) override { m_view.AnswerBox(answer); }
  bool Screenshot(const std::string& path, std::string& error) override { return m_view.Screenshot(path, error); }
  CWnd* Control(int id) override;

  bool After(bool done);

  LiveScriptView& m_view;
  ScriptRunner m_runner;
  std::deque<std::optional<std::string>> m_folders;
  std::deque<INT_PTR> m_openResults;
  std::optional<std::int64_t> m_boxWaitSince;
};

}  // namespace hestora::ui
