/*
 * Drives the welcome and completion pages through a headless view and checks the title font, the
 * buttons and the restart check box. Each test hands RunWizard a command line and a callback that
 * acts on the open sheet. The completion tests first jump to the last page with ShowCompletePage,
 * then press buttons and read back what the sheet offers. Settings made on view_, such as the
 * message font, come before RunWizard, so they are in place when the pages appear.
 */
#include <gtest/gtest.h>

#include "wizard/pages/PageComplete.h"
#include "wizard/pages/PageWelcome.h"
#include "wizard/resources/resource.h"
#include "tests/wizard/WizardEnvironment.h"

namespace hestora::wizard {
namespace {

using namespace ui;

class WelcomePageTest : public tests::WizardTest {};

// The title takes character set, quality and italic from the message font, but sets its own face,
// weight and height. The height is 12 * dpi / 72 with the fraction cut off: 120 dpi gives 20, and
// 100 dpi gives 16.67, expected as 16 and not rounded to 17.
TEST_F(WelcomePageTest, TitleFontIsTwelvePointBoldVerdanaOnTheMessageFont) {
  LOGFONT message;
  SetFaceName(message, "Sans");
  message.lfHeight = -11;
  message.lfCharSet = 1;
  message.lfQuality = 5;
  message.lfItalic = 1;
  view_.SetMessageFont(message);
  for (const auto& [dpi, height] :
       {std::pair{96, -16}, std::pair{120, -20}, std::pair{144, -24}, std::pair{100, -16}}) {
    view_.SetLogPixelsY(dpi);
    const CPageWelcome* welcome = nullptr;
    RunWizard("", [&, dpi = dpi, height = height](HeadlessView& view) {
      welcome = dynamic_cast<CPageWelcome*>(view.Sheet()->GetActivePage());
      ASSERT_NE(welcome, nullptr);
      const LOGFONT* title = view.Control(IDC_TITLE)->GetFontInfo();
      ASSERT_NE(title, nullptr) << dpi;
      EXPECT_EQ(title->lfHeight, height) << dpi;
      EXPECT_EQ(title->lfWeight, 700);
      EXPECT_STREQ(title->lfFaceName, "Verdana Bold");
      EXPECT_EQ(title->lfCharSet, 1);
      EXPECT_EQ(title->lfQuality, 5);
      EXPECT_EQ(title->lfItalic, 1);
      // The title keeps the font across later paints.
      view.Sheet()->GetActivePage()->Invalidate();
      view.Pump();
      EXPECT_EQ(view.Control(IDC_TITLE)->GetFontInfo()->lfHeight, height);
      EXPECT_EQ(view.Control(IDC_WELCOME_INTRO)->GetWindowText(),
                "This wizard helps you to load the firmware upgrade onto your Talvio device.");
      EXPECT_EQ(view.Control(IDC_WELCOME_CONTINUE)->GetWindowText(), "To continue, click Next.");
    });
  }
}

TEST_F(WelcomePageTest, FontLivesWithThePageWindow) {
  RunWizard("", [](HeadlessView& view) {
    auto* welcome = dynamic_cast<CPageWelcome*>(view.Sheet()->GetActivePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_NE(welcome->TitleFont(), nullptr);
    // Closing destroys the window but not the page object, which is why the page can still be
    // asked for its font afterwards.
    view.Close();
    EXPECT_EQ(welcome->TitleFont(), nullptr);
  });
}

class CompletePageTest : public tests::WizardTest {
 protected:
  static constexpr int kCompleteIndexNormal = 5;

  // Makes the completion page active as the download page would.
  static CPageComplete* ShowCompletePage(HeadlessView& view) {
    // The completion page is added last in both modes, so the page count finds it without a fixed
    // index: 5 normally, 4 with "/a". The result is null if another page is active, so callers
    // assert on it before going on.
    CPropertySheet* sheet = view.Sheet();
    EXPECT_TRUE(sheet->SetActivePage(sheet->GetPageCount() - 1));
    view.Pump();
    return dynamic_cast<CPageComplete*>(sheet->GetActivePage());
  }
};

TEST_F(CompletePageTest, OffersFinishWithoutBackOrCancel) {
  RunWizard("", [](HeadlessView& view) {
    ASSERT_NE(ShowCompletePage(view), nullptr);
    EXPECT_EQ(view.Sheet()->WizardButtons(), PSWIZB_FINISH);
    EXPECT_FALSE(view.Control(IDCANCEL)->IsWindowVisible());
    EXPECT_FALSE(view.Back());
    EXPECT_EQ(view.Control(IDC_COMPLETED)->GetWindowText(),
              "The firmware upgrade of your device is successfuly completed.");
    EXPECT_EQ(view.Control(IDC_START_AGAIN)->GetWindowText(), "Start wizard again to upgrade another device");
    // Boxes raised on the way here are dropped, so the check below sees only what Finish itself
    // raises.
    view.ClearBoxes();
    EXPECT_TRUE(view.Finish());
    EXPECT_TRUE(view.Boxes().empty());
    EXPECT_FALSE(view.IsOpen());
    // ExitStatusOf turns this result into exit status 0 in normal mode.
    EXPECT_EQ(view.Sheet()->Result(), ID_WIZFINISH);
  });
}

TEST_F(CompletePageTest, CheckBoxSwitchesBetweenFinishAndNext) {
  RunWizard("", [](HeadlessView& view) {
    ASSERT_NE(ShowCompletePage(view), nullptr);
    ASSERT_TRUE(view.SetCheck(IDC_START_AGAIN, true));
    EXPECT_EQ(view.Sheet()->WizardButtons(), PSWIZB_NEXT);
    ASSERT_TRUE(view.SetCheck(IDC_START_AGAIN, false));
    EXPECT_EQ(view.Sheet()->WizardButtons(), PSWIZB_FINISH);
  });
}

TEST_F(CompletePageTest, SecondPassStartsAtTheSecondPageWithCancelBack) {
  // Index 1 is a different page in each mode, because the welcome page is added only without "/a".
  // The second pass therefore skips the welcome page in normal mode and the status page in
  // automatic mode.
  const struct {
    const char* commandLine;
    const char* caption;  // the page the second pass starts on
  } cases[] = {{"", "Device status"}, {"/a", "Device Connection Page"}};
  for (const auto& c : cases) {
    RunWizard(c.commandLine, [&c](HeadlessView& view) {
      CPageComplete* complete = ShowCompletePage(view);
      ASSERT_NE(complete, nullptr);
      ASSERT_TRUE(view.SetCheck(IDC_START_AGAIN, true));
      ASSERT_TRUE(view.Next());
      EXPECT_EQ(view.Sheet()->GetActiveIndex(), 1) << c.commandLine;
      EXPECT_EQ(view.Sheet()->GetActivePage()->Caption(), c.caption);
      // The completion page hid Cancel, so leaving it has to bring the button back.
      EXPECT_TRUE(view.Control(IDCANCEL)->IsWindowVisible()) << c.commandLine;

      // The next time round the check box is still set and Next is offered.
      ASSERT_EQ(ShowCompletePage(view), complete);
      EXPECT_TRUE(complete->StartAgain());
      // The page's flag and the control's own state are checked separately, since one could be
      // reset without the other.
      EXPECT_EQ(static_cast<CButton*>(view.Control(IDC_START_AGAIN))->GetCheck(), BST_CHECKED);
      EXPECT_EQ(view.Sheet()->WizardButtons(), PSWIZB_NEXT);
      EXPECT_FALSE(view.Control(IDCANCEL)->IsWindowVisible());
    });
  }
}

}  // namespace
}  // namespace hestora::wizard
