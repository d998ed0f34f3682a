/*
 * Builds the sheet and pages that the interface tests drive. TestWizard registers one template per
 * page, then creates the pages, whose numbers select those templates, and adds them in order, so
 * page i has index i. The pages count activations, deactivations and clicks and run the hooks a
 * test has set.
 */
#include "tests/platform/ui/wizard_fixture.h"

namespace hestora::ui::testing {

void RegisterTestDialogs(int count) {
  for (int n = 0; n < count; ++n) {
    DialogTemplate dialog;
    dialog.id = kFirstTemplate + static_cast<UINT>(n);
    dialog.caption = "Page " + std::to_string(n);
    dialog.cx = 315;
    dialog.cy = 143;
    dialog.controls = {
        {kLabel, ControlKind::StaticText, 7, 7, 300, 8, "Static", 0, true, 0},
        {kCheck, ControlKind::CheckBox, 7, 20, 150, 10, "Again", 0, true, 0},
        {kList, ControlKind::DropDownList, 7, 35, 200, 60, "", CBS_SORT | WS_VSCROLL, true, 0},
        {kProgress, ControlKind::ProgressBar, 7, 60, 200, 10, "", 0, true, 0},
        {kButton, ControlKind::PushButton, 220, 35, 50, 14, "Refresh", 0, true, 0},
        {IDC_STATIC, ControlKind::StaticText, 7, 80, 300, 8, "A label nobody addresses", 0, true, 0},
    };
    RegisterDialog(dialog);
  }
}

TestPage::TestPage(int number) : CPropertyPage(kFirstTemplate + static_cast<UINT>(number)) {
  OnClicked(kButton, [this] { ++clicks; });
}

BOOL TestPage::OnSetActive() {
  ++activations;
  // Runs before the base class's activation, and the count already includes this one.
  if (onActivate) onActivate(*this);
  return CPropertyPage::OnSetActive();
}

BOOL TestPage::OnKillActive() {
  ++deactivations;
  return CPropertyPage::OnKillActive();
}

void TestPage::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kLabel, m_strLabel);
  DDX_Check(dx, kCheck, m_bChecked);
  DDX_Control(dx, kList, m_list);
  DDX_Control(dx, kProgress, m_progress);
}

TestWizard::TestWizard(int count) {
  RegisterTestDialogs(count);
  for (int i = 0; i < count; ++i) {
    // The sheet gets a raw pointer; keeping each page on the heap leaves it valid when the vector
    // grows.
    pages.push_back(std::make_unique<TestPage>(i));
    sheet.AddPage(pages.back().get());
  }
}

}  // namespace hestora::ui::testing
