/*
 * Checks how the sheet reacts to Cancel, to closing and to Help on its pages. Each test activates
 * a page, pumps the view, clears old boxes and queues the answer before it triggers the request.
 * It then reads the recorded boxes and whether the wizard is still open.
 */
#include "wizard/sheet/HestoraSheet.h"

#include <gtest/gtest.h>

#include "tests/wizard/WizardEnvironment.h"

namespace hestora::wizard {
namespace {

using namespace ui;

// Compared character for character with the box text, so its spelling has to match what the
// program shows.
const char* const kWarning =
    "If your device is already in FirmwareUprgade-Mode, it will not work again untill you actually upgrade "
    "its firmware.";

class CancelTest : public tests::WizardTest {};

TEST_F(CancelTest, DeclinedConfirmationKeepsThePageOnEveryPage) {
  RunWizard("", [](HeadlessView& view) {
    for (int index = 0; index < 6; ++index) {
      ASSERT_TRUE(view.Sheet()->SetActivePage(index));
      view.Pump();
      if (!view.Control(IDCANCEL)->IsWindowVisible()) continue;  // the completion page hides it
      view.ClearBoxes();
      // The answer is queued before Cancel is pressed, since the box asks for it during that call.
      view.QueueAnswer(IDCANCEL);
      // True here means that the press was accepted, not that the wizard closed.
      EXPECT_TRUE(view.Cancel()) << index;
      ASSERT_EQ(view.Boxes().size(), 1u) << index;
      EXPECT_EQ(view.Boxes()[0].caption, "Warning");
      EXPECT_EQ(view.Boxes()[0].text, kWarning);
      // The mask leaves only the button set, so an icon flag does not affect the comparison.
      EXPECT_EQ(view.Boxes()[0].type & MB_TYPEMASK, MB_OKCANCEL);
      EXPECT_TRUE(view.IsOpen()) << index;
      EXPECT_EQ(view.Sheet()->GetActiveIndex(), index);
    }
  });
}

TEST_F(CancelTest, ConfirmedCancelEndsTheWizard) {
  RunWizard("", [](HeadlessView& view) {
    ASSERT_TRUE(view.Next());
    view.ClearBoxes();
    view.QueueAnswer(IDOK);
    EXPECT_TRUE(view.Cancel());
    EXPECT_EQ(view.Boxes().size(), 1u);
    EXPECT_FALSE(view.IsOpen());
    EXPECT_EQ(view.Sheet()->Result(), IDCANCEL);
  });
}

TEST_F(CancelTest, AutomaticModeAsksEverywhereButOnTheDownloadPage) {
  // With "/a" there is no welcome page, so 0 to 3 run from device status to firmware download; the
  // completion page at 4 is left out.
  for (int index = 0; index < 4; ++index) {
    RunWizard("/a", [index](HeadlessView& view) {
      ASSERT_TRUE(view.Sheet()->SetActivePage(index));
      view.Pump();
      view.ClearBoxes();
      view.QueueAnswer(IDCANCEL);
      view.RequestClose();
      if (index == CHestoraSheet::kAutoModeDownloadIndex) {
        EXPECT_TRUE(view.Boxes().empty());
        EXPECT_FALSE(view.IsOpen());
      } else {
        ASSERT_EQ(view.Boxes().size(), 1u) << index;
        EXPECT_EQ(view.Boxes()[0].caption, "Warning");
        EXPECT_TRUE(view.IsOpen()) << index;
      }
    });
  }
}

TEST_F(CancelTest, HelpIsNeverVisible) {
  for (const char* commandLine : {"", "/a"}) {
    RunWizard(commandLine, [commandLine](HeadlessView& view) {
      for (int index = 0; index < view.Sheet()->GetPageCount(); ++index) {
        ASSERT_TRUE(view.Sheet()->SetActivePage(index));
        view.Pump();
        CWnd* help = view.Control(IDHELP);
        // A Help button that does not exist counts the same as a hidden one.
        EXPECT_TRUE(help == nullptr || !help->IsWindowVisible()) << commandLine << " page " << index;
        EXPECT_FALSE(view.Press(IDHELP));
      }
    });
  }
}

}  // namespace
}  // namespace hestora::wizard
