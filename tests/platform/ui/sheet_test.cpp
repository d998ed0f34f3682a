// The property sheet in wizard mode on the headless view: page moves, the
// redirect rule, posted wizard buttons, timers, Cancel and the close request.
#include <gtest/gtest.h>

#include "tests/platform/ui/wizard_fixture.h"

namespace hestora::ui::testing {
namespace {

class RecordingObserver : public UiObserver {
 public:
  // Registration lasts as long as the object, so a test creates it before the moves it wants
  // recorded.
  RecordingObserver() { AddObserver(this); }
  ~RecordingObserver() override { RemoveObserver(this); }
  void OnWizardButtons(CPropertySheet&, DWORD mask) override { masks.push_back(mask); }
  void OnPageActivated(CPropertySheet&, int index) override { pages.push_back(index); }
  std::vector<DWORD> masks;
  std::vector<int> pages;
};

struct RedirectCase {
  const char* name;
  int from;        // page on which the button is pressed
  bool next;       // Next, else Back
  int select;      // index selected inside the handler, -1 for none
  LRESULT result;  // the handler's answer
  int expected;    // page active afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class RedirectTest : public ::testing::TestWithParam<RedirectCase> {};

// With the answer 0 the move counts from the page that is active once the handler returns, not
// from the one whose button was pressed: Next from 1 with 3 selected gives 3 + 1 = 4, and Back
// from 3 with 2 selected gives 2 - 1 = 1. The answer -1 stays, and a page's template id goes to
// that page.
TEST_P(RedirectTest, EndsOnThePageTheRuleGives) {
  const RedirectCase& c = GetParam();
  HeadlessView view;
  TestWizard wizard(6);
  auto handler = [&](TestPage& page) -> LRESULT {
    if (c.select >= 0) page.GetSheet()->SetActivePage(c.select);
    return c.result;
  };
  wizard.page(c.from).onNext = handler;
  wizard.page(c.from).onBack = handler;
  view.Open(wizard.sheet);
  ASSERT_TRUE(wizard.sheet.SetActivePage(c.from));
  // True means the button took the press, not that the page changed: the cases that stay put have
  // to pass here too.
  ASSERT_TRUE(c.next ? view.Next() : view.Back());
  EXPECT_EQ(wizard.sheet.GetActiveIndex(), c.expected);
}

// The wizard has six pages with templates 500 to 505, so kFirstTemplate + 4 names page 4 and 999
// names none. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sheet, RedirectTest,
                         ::testing::Values(RedirectCase{"PlainNext", 1, true, -1, 0, 2},
                                           RedirectCase{"PlainBack", 3, false, -1, 0, 2},
                                           RedirectCase{"NextAfterSelectingThree", 1, true, 3, 0, 4},
                                           RedirectCase{"NextAfterSelectingTwoFromFour", 4, true, 2, 0, 3},
                                           RedirectCase{"BackAfterSelectingTwo", 3, false, 2, 0, 1},
                                           RedirectCase{"BackAfterSelectingThree", 3, false, 3, 0, 2},
                                           RedirectCase{"NextAfterSelectingZero", 5, true, 0, 0, 1},
                                           RedirectCase{"MinusOneStays", 2, true, -1, -1, 2},
                                           RedirectCase{"TemplateIdJumps", 1, true, -1, kFirstTemplate + 4, 4},
                                           RedirectCase{"UnknownTemplateStays", 1, true, -1, 999, 1},
                                           RedirectCase{"NextOnLastPageStays", 5, true, -1, 0, 5}),
                         [](const ::testing::TestParamInfo<RedirectCase>& info) { return info.param.name; });

// The selection inside the handler is a real page change, not just a new starting point for the
// count. Page 3 is therefore entered and left once before the move ends on 4, and page 2, the
// plain successor of 1, is never entered.
TEST(Sheet, RedirectActivatesTheSelectedPageOnTheWay) {
  HeadlessView view;
  TestWizard wizard(5);
  wizard.page(1).onNext = [](TestPage& page) {
    page.GetSheet()->SetActivePage(3);
    return LRESULT{0};
  };
  view.Open(wizard.sheet);
  wizard.sheet.SetActivePage(1);
  view.Next();
  EXPECT_EQ(wizard.page(3).activations, 1);
  EXPECT_EQ(wizard.page(3).deactivations, 1);
  EXPECT_EQ(wizard.page(4).activations, 1);
  EXPECT_EQ(wizard.page(2).activations, 0);
}

TEST(Sheet, PostedWizardButtonsTakeEffectInOrderWhenTheLoopRuns) {
  HeadlessView view;
  RecordingObserver observer;
  TestWizard wizard(3);
  // Three requests in one activation show that none is merged or dropped: each reaches the
  // observer, and the last one decides which buttons remain.
  wizard.page(1).onActivate = [](TestPage& page) {
    page.SetWizardButtons(PSWIZB_BACK);
    page.SetWizardButtons(0);
    page.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  };
  wizard.page(2).onActivate = [](TestPage& page) {
    page.SetWizardButtons(PSWIZB_NEXT);
    // Still the mask of the page before: the request has not been processed.
    EXPECT_EQ(page.GetSheet()->WizardButtons(), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_FINISH));
  };
  view.Open(wizard.sheet);
  wizard.sheet.SetActivePage(1);
  // Nothing has pumped since the activation, so the three requests are still queued and the
  // earlier mask holds.
  EXPECT_EQ(wizard.sheet.WizardButtons(), static_cast<DWORD>(PSWIZB_BACK | PSWIZB_NEXT));
  view.Pump();
  // The bits are Back 1, Next 2 and Finish 4. The leading 3 is the mask in force before the
  // requests; 1, 0 and 5 are the requests in the order they were posted.
  EXPECT_EQ(observer.masks, (std::vector<DWORD>{3, 1, 0, 5}));

  // Finish replaces Next; Back follows its bit.
  CWnd* next = wizard.sheet.GetDlgItem(ID_WIZNEXT);
  CWnd* finish = wizard.sheet.GetDlgItem(ID_WIZFINISH);
  EXPECT_FALSE(next->IsWindowVisible());
  EXPECT_TRUE(finish->IsWindowVisible());
  EXPECT_TRUE(wizard.sheet.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
  // A hidden button refuses the press, as the disabled Back button does further down.
  EXPECT_FALSE(view.Next());

  wizard.sheet.SetActivePage(2);
  view.Pump();
  EXPECT_TRUE(next->IsWindowVisible());
  EXPECT_TRUE(next->IsWindowEnabled());
  EXPECT_FALSE(wizard.sheet.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
  EXPECT_FALSE(view.Back());
}

// The clock moves only through Advance, so the due times are exact: timer 7 is due at 500 and
// 1000, timer 0 at 1000. A tie goes to the timer that was set first, not to the one with the
// shorter period.
TEST(Sheet, TimersFireOnTheVirtualClockInDueOrder) {
  HeadlessView view;
  TestWizard wizard(2);
  view.Open(wizard.sheet);
  TestPage& page = wizard.page(0);
  page.SetTimer(0, 1000);
  page.SetTimer(7, 500);
  view.Advance(499);
  EXPECT_TRUE(page.timerTicks.empty());
  view.Advance(1);
  EXPECT_EQ(page.timerTicks, (std::vector<UINT_PTR>{7}));
  view.Advance(500);  // t = 1000: both due; 0 was set first
  EXPECT_EQ(page.timerTicks, (std::vector<UINT_PTR>{7, 0, 7}));
  page.KillTimer(7);
  // From 1000 to 3000 timer 0 is due twice, at 2000 and 3000; one long Advance delivers both ticks
  // instead of merging them.
  view.Advance(2000);
  EXPECT_EQ(page.timerTicks, (std::vector<UINT_PTR>{7, 0, 7, 0, 0}));
  page.SetTimer(0, 200);  // setting again restarts it
  // The new period counts from the second SetTimer at 3000, so the next tick is due at 3200 and
  // not yet at 3199.
  view.Advance(199);
  EXPECT_EQ(page.timerTicks.size(), 5u);
  view.Advance(1);
  EXPECT_EQ(page.timerTicks.size(), 6u);
}

TEST(Sheet, PostedMessagesGoBeforeTimersAndTimersEndWithTheSheet) {
  HeadlessView view;
  TestWizard wizard(2);
  wizard.page(0).onActivate = [&](TestPage& page) { page.SetTimer(1, 100); };
  view.Open(wizard.sheet);
  wizard.page(0).timerTicks.clear();
  wizard.sheet.SetWizardButtons(0);
  // There is no Pump here: Advance has to process the posted button mask as well as the timer due
  // at 100.
  view.Advance(100);
  EXPECT_EQ(wizard.sheet.WizardButtons(), 0u);
  EXPECT_EQ(wizard.page(0).timerTicks.size(), 1u);
  view.Close();
  // The page object outlives its window, so a tick from a surviving timer would still show up in
  // timerTicks.
  view.Advance(1000);
  EXPECT_EQ(wizard.page(0).timerTicks.size(), 1u);
}

// The derived sheet of a wizard that confirms Cancel.
class ConfirmingSheet : public CPropertySheet {
 public:
  int confirmations = 0;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Other commands, and a Cancel the user confirms, go on to the base class, which ends the
    // sheet. Returning TRUE marks the command as handled, so a refused Cancel never gets there and
    // the sheet stays open.
    if (IsPushButtonClick(wParam, lParam, IDCANCEL)) {
      // Counted before the question, so refused attempts are included.
      ++confirmations;
      if (MessageBox("Really?", "Warning", MB_OKCANCEL) != IDOK) return TRUE;
    }
    return CPropertySheet::OnCommand(wParam, lParam);
  }
};

TEST(Sheet, CancelAndTheCloseRequestAreTheSamePushButtonClick) {
  HeadlessView view;
  RegisterTestDialogs(2);
  TestPage first(0), second(1);
  // TestWizard holds a plain CPropertySheet, so this test registers the templates and adds the
  // pages itself.
  ConfirmingSheet sheet;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  view.Open(sheet);

  // The box opens and is answered inside the Cancel call, so its answer has to be queued
  // beforehand.
  view.QueueAnswer(IDCANCEL);
  EXPECT_TRUE(view.Cancel());
  EXPECT_TRUE(view.IsOpen());
  EXPECT_EQ(view.Boxes().back().caption, "Warning");
  EXPECT_EQ(view.Boxes().back().answer, IDCANCEL);

  // The close request also works while the Cancel button is hidden.
  sheet.GetDlgItem(IDCANCEL)->ShowWindow(SW_HIDE);
  view.QueueAnswer(IDOK);
  view.RequestClose();
  // One confirmation from the refused Cancel and one from the accepted close request, which shows
  // that both went through OnCommand.
  EXPECT_EQ(sheet.confirmations, 2);
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(sheet.Result(), IDCANCEL);
  EXPECT_EQ(first.m_hWnd, nullptr);
}

TEST(Sheet, IsPushButtonClickWantsAClickedPushButtonWithTheId) {
  HeadlessView view;
  TestWizard wizard(1);
  view.Open(wizard.sheet);
  // Packs a command the way WM_COMMAND carries it: the control's id in the low word of wParam, the
  // notification code in the high word. On this view lParam is the address of the CWnd itself.
  auto clickOf = [](CWnd* control, WORD code = BN_CLICKED) {
    return std::make_pair(MAKEWPARAM(static_cast<WORD>(control->GetDlgCtrlID()), code),
                          reinterpret_cast<LPARAM>(control));
  };
  auto [w, l] = clickOf(wizard.sheet.GetDlgItem(IDCANCEL));
  EXPECT_TRUE(IsPushButtonClick(w, l, IDCANCEL));
  EXPECT_FALSE(IsPushButtonClick(w, l, IDHELP));
  // Without a control in lParam the id alone is not enough, as with a command that comes from a
  // menu.
  EXPECT_FALSE(IsPushButtonClick(w, 0, IDCANCEL));
  auto [w2, l2] = clickOf(wizard.sheet.GetDlgItem(IDCANCEL), CBN_SELCHANGE);
  EXPECT_FALSE(IsPushButtonClick(w2, l2, IDCANCEL));
  auto [w3, l3] = clickOf(wizard.page(0).GetDlgItem(kCheck));
  EXPECT_FALSE(IsPushButtonClick(w3, l3, kCheck));  // a check box is not a push button
  auto [w4, l4] = clickOf(wizard.page(0).GetDlgItem(kLabel));
  EXPECT_FALSE(IsPushButtonClick(w4, l4, kLabel));
}

TEST(Sheet, FinishEndsTheModalRunWithItsResult) {
  HeadlessView view;
  TestWizard wizard(2);
  wizard.page(1).onActivate = [](TestPage& page) { page.SetWizardButtons(PSWIZB_FINISH); };
  // DoModal returns only once the sheet has ended, so the presses must be handed over beforehand.
  // Page 1 asks for Finish when it is activated, hence Next comes first.
  view.SetModalDriver([](HeadlessView& v) {
    EXPECT_TRUE(v.Next());
    EXPECT_TRUE(v.Finish());
  });
  EXPECT_EQ(wizard.sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(wizard.sheet.m_hWnd, nullptr);
}

TEST(Sheet, HelpShowsOnlyWithTheHasHelpFlag) {
  HeadlessView view;
  TestWizard wizard(1);
  view.Open(wizard.sheet);
  EXPECT_FALSE(wizard.sheet.GetDlgItem(IDHELP)->IsWindowVisible());
  view.Close();
  // Changed while the sheet is closed; the second Open of the same object builds its buttons from
  // the new flags.
  wizard.sheet.m_psh.dwFlags |= PSH_HASHELP;
  view.Open(wizard.sheet);
  EXPECT_TRUE(wizard.sheet.GetDlgItem(IDHELP)->IsWindowVisible());
}

}  // namespace
}  // namespace hestora::ui::testing
