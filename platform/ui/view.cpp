/*
 * Keeps the two process-wide pieces of state behind the user interface, the observer list and the
 * current view, and translates message box types and answers into names and permitted values.
 * Observers and views are held as plain pointers that are not owned here, so an observer must
 * remove itself before it is destroyed. The box functions keep no state and read only the bits of
 * the type they need.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <memory>

#include "platform/ui/headless.h"
#include "platform/ui/observers.h"

namespace hestora::ui {
namespace {

// A static inside a function is created at first use, so observers can register even while other
// static objects are still being set up.
std::vector<UiObserver*>& ObserverList() {
  static std::vector<UiObserver*> observers;
  return observers;
}

// Null means no view is installed, which sends CurrentView to its fallback.
View* g_view = nullptr;

}  // namespace

const std::vector<UiObserver*>& Observers() { return ObserverList(); }

void AddObserver(UiObserver* observer) { ObserverList().push_back(observer); }

// Removes every entry equal to the pointer, so one call undoes a double registration; an unknown
// pointer changes nothing.
void RemoveObserver(UiObserver* observer) { std::erase(ObserverList(), observer); }

View& CurrentView() {
  if (g_view) return *g_view;
  // Code that runs without a view installed (unit tests of pages) gets a
  // headless one that answers every box with its default button.
  static HeadlessView* fallback = [] {
    auto* view = new HeadlessView();  // installs itself; lives for the process
    return view;
  }();
  // The fallback is made once and never deleted, so this same object is returned again after
  // SetCurrentView(nullptr).
  return *fallback;
}

// The caller can keep the returned pointer to put the earlier view back; null is a valid value in
// both directions.
View* SetCurrentView(View* view) {
  View* previous = g_view;
  g_view = view;
  return previous;
}

// The mask drops the icon bits, so 0x31 gives "OKCANCEL". Values without a case are named "OK", in
// line with AnswersOf.
std::string ButtonsName(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return "OKCANCEL";
    case MB_ABORTRETRYIGNORE:
      return "ABORTRETRYIGNORE";
    case MB_YESNOCANCEL:
      return "YESNOCANCEL";
    case MB_YESNO:
      return "YESNO";
    case MB_RETRYCANCEL:
      return "RETRYCANCEL";
    default:
      return "OK";
  }
}

std::string IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "exclamation";
    case MB_ICONINFORMATION:
      return "information";
    default:
      return "none";
  }
}

std::string AnswerName(int answer) {
  switch (answer) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "CANCEL";
    case IDABORT:
      return "ABORT";
    case IDRETRY:
      return "RETRY";
    case IDIGNORE:
      return "IGNORE";
    case IDYES:
      return "YES";
    case IDNO:
      return "NO";
    default:
      return std::to_string(answer);
  }
}

namespace {
// The order matters: the first entry is what DefaultAnswer returns, so MB_RETRYCANCEL defaults to
// IDRETRY. No list is empty, which front() relies on. A new box type needs a case both here and in
// ButtonsName.
std::vector<int> AnswersOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}
}  // namespace

// A box can only be answered with one of its own buttons: IDCANCEL is refused for MB_YESNO but
// accepted for MB_YESNOCANCEL.
bool IsAnswerAllowed(UINT type, int answer) {
  std::vector<int> answers = AnswersOf(type);
  return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

int DefaultAnswer(UINT type) { return AnswersOf(type).front(); }

}  // namespace hestora::ui
