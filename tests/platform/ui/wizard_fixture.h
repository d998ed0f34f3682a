// A small wizard for the framework's tests: three or more pages on one
// template each, whose Next/Back handlers and activation are set per test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/afx.h"
#include "platform/ui/headless.h"

namespace hestora::ui::testing {

inline constexpr UINT kFirstTemplate = 500;
inline constexpr int kLabel = 1001;
inline constexpr int kCheck = 1002;
inline constexpr int kList = 1003;
inline constexpr int kProgress = 1004;
inline constexpr int kButton = 1005;

// Template kFirstTemplate + n: caption "Page n", a label, a check box, a
// sorted list, a progress bar and a push button.
void RegisterTestDialogs(int count);

class TestPage : public CPropertyPage {
 public:
  explicit TestPage(int number);

  std::function<LRESULT(TestPage&)> onNext;
  std::function<LRESULT(TestPage&)> onBack;
  std::function<void(TestPage&)> onActivate;
  std::vector<UINT_PTR> timerTicks;
  int activations = 0;
  int deactivations = 0;
  int clicks = 0;

  std::string m_strLabel;
  bool m_bChecked = false;
  CComboBox m_list;
  CProgressCtrl m_progress;

  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override { return onNext ? onNext(*this) : 0; }
  LRESULT OnWizardBack() override { return onBack ? onBack(*this) : 0; }
  void OnTimer(UINT_PTR id) override { timerTicks.push_back(id); }
  void DoDataExchange(CDataExchange* dx) override;
};

// A sheet that owns its pages.
struct TestWizard {
  explicit TestWizard(int pages);
  CPropertySheet sheet;
  std::vector<std::unique_ptr<TestPage>> pages;
  TestPage& page(int i) { return *pages[static_cast<std::size_t>(i)]; }
};

}  // namespace hestora::ui::testing
