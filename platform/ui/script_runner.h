// Executes an automation script step by step against a view. The view
// decides when the next step runs: the headless view at once (waits advance
// its clock; a message box runs the following steps from inside the box),
// the Qt view from its event loop (waits are real time; a step that needs a
// message box polls for one up to a time-out).
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/ui/property_sheet.h"
#include "platform/ui/script.h"
#include "platform/ui/view.h"

namespace hestora::ui {

// What the runner needs of a view.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual CPropertySheet* Sheet() = 0;
  // User actions; false when the button or control cannot be used.
  virtual bool Press(int buttonId) = 0;
  virtual bool Click(int controlId) = 0;
  virtual bool SetCheck(int controlId, bool checked) = 0;
  virtual bool Select(int controlId, const std::string& item) = 0;
  virtual void RequestClose() = 0;
  // Answers for the next folder browser and shell open request.
  virtual void QueueFolder(std::optional<std::string> folder) = 0;
  virtual void QueueOpenResult(INT_PTR result) = 0;
  // The message box shown now, if any, and its answer.
  virtual const MessageBoxRecord* OpenBox() = 0;
  virtual void AnswerBox(int answer) = 0;
  // false with a reason when no picture could be saved.
  virtual bool Screenshot(const std::string& path, std::string& error) = 0;
  // A control of the active page, else of the sheet.
  virtual CWnd* Control(int id) = 0;
};

class ScriptRunner {
 public:
  enum class Status {
    Continue,    // run the next step whenever convenient
    Wait,        // run the next step after waitMs
    WaitForBox,  // the step needs a message box that is not shown yet: retry it
    Finished,    // no steps left
    Failed,      // see Failure()
  };
  struct Outcome {
    Status status;
    std::int64_t waitMs = 0;
  };

  ScriptRunner(Script script, ScriptHost& host) : m_script(std::move(script)), m_host(host) {}

  Outcome RunStep();
  bool Failed() const { return !m_failure.empty(); }
  const std::string& Failure() const { return m_failure; }
  int FailureLine() const { return m_failureLine; }
  bool AtEnd() const { return m_next >= m_script.steps.size(); }
  const ScriptStep* Current() const { return AtEnd() ? nullptr : &m_script.steps[m_next]; }
  // Fails at the current step (or at the end of the script).
  void Fail(const std::string& message);

 private:
  // Empty when the step succeeded; the failure's description otherwise.
  std::optional<std::string> Execute(const ScriptStep& step, bool& waitForBox, std::int64_t& waitMs);
  std::optional<std::string> Expect(const ScriptStep& step, bool& waitForBox);

  Script m_script;
  ScriptHost& m_host;
  std::size_t m_next = 0;
  std::size_t m_executing = SIZE_MAX;  // the step running now, for failures
  std::string m_failure;
  int m_failureLine = 0;
};

// How a view describes the sheet in messages: "page 2 (\"Device status\")".
std::string DescribePage(CPropertySheet* sheet);
std::string DescribeButtons(DWORD mask);

}  // namespace hestora::ui
