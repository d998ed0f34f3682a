// Controls, data exchange, message boxes and fonts on the headless view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/transcript.h"

#include "tests/platform/ui/wizard_fixture.h"

namespace hestora::ui::testing {
namespace {

// Drives the control classes as both the program and a user would, with a two-page wizard opened
// on the headless view. The fixture opens the sheet before each test, so page 0 has its window and
// page 1 does not yet. Tests change controls through the page's objects and act as the user
// through the view's Click, Select, Next and Back. The free-standing tests after it need no open
// sheet, or open their own, and cover message boxes, fonts, the shell and the wait cursor.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { view.Open(wizard.sheet); }
  CComboBox& List() { return *static_cast<CComboBox*>(wizard.page(0).GetDlgItem(kList)); }
  CProgressCtrl& Progress() { return *static_cast<CProgressCtrl*>(wizard.page(0).GetDlgItem(kProgress)); }
  HeadlessView view;
  TestWizard wizard{2};
};

TEST_F(ControlsTest, PageWindowComesFromItsTemplate) {
  TestPage& page = wizard.page(0);
  EXPECT_EQ(page.GetDlgItem(kLabel)->GetWindowText(), "");  // DDX put the empty member there
  EXPECT_EQ(page.GetDlgItem(kButton)->GetWindowText(), "Refresh");
  EXPECT_NE(dynamic_cast<CComboBox*>(page.GetDlgItem(kList)), nullptr);
  EXPECT_EQ(page.GetDlgItem(IDC_STATIC)->GetWindowText(), "A label nobody addresses");
  EXPECT_EQ(page.Caption(), "Page 0");
  // A page gets its window when it is first shown, so code that touches a page's controls before
  // that has none to work on.
  EXPECT_EQ(wizard.page(1).m_hWnd, nullptr);  // not shown yet
  EXPECT_EQ(page.GetParent(), &wizard.sheet);
}

TEST_F(ControlsTest, DataExchangeRoundTripAndActivationRule) {
  TestPage& page = wizard.page(0);
  page.m_strLabel = "One device found.";
  page.m_bChecked = true;
  // FALSE copies the members into the controls; leaving the page, further down, copies the other
  // way.
  ASSERT_TRUE(page.UpdateData(FALSE));
  EXPECT_EQ(page.GetDlgItem(kLabel)->GetWindowText(), "One device found.");
  EXPECT_EQ(static_cast<CButton*>(page.GetDlgItem(kCheck))->GetCheck(), BST_CHECKED);

  // The user clears the box; leaving the page saves the controls into the members.
  ASSERT_TRUE(view.Click(kCheck));
  // This text is set in the control alone. The member still holds the old text until Next saves
  // the page.
  page.GetDlgItem(kLabel)->SetWindowText("typed");
  ASSERT_TRUE(view.Next());
  EXPECT_FALSE(page.m_bChecked);
  EXPECT_EQ(page.m_strLabel, "typed");

  // Coming back shows the members again.
  page.m_strLabel = "changed meanwhile";
  // The member was changed while the page was left, so the text can come only from a fresh load on
  // activation, not from what the control still held.
  ASSERT_TRUE(view.Back());
  EXPECT_EQ(page.GetDlgItem(kLabel)->GetWindowText(), "changed meanwhile");
}

TEST_F(ControlsTest, BoundMemberActsOnTheSameControl) {
  TestPage& page = wizard.page(0);
  // m_list and List() are two objects for one control: an item added through the member has to be
  // counted by the other.
  page.m_list.AddString("abc");
  EXPECT_EQ(List().GetCount(), 1);
  page.m_progress.SetPos(40);
  EXPECT_EQ(Progress().GetPos(), 40);
  view.Close();
  // The page object outlives its window. A bound member must let go of the handle then, so that
  // later calls report an error instead of reaching a dead window.
  EXPECT_EQ(page.m_list.m_hWnd, nullptr);
  EXPECT_EQ(page.m_list.GetCount(), CB_ERR);  // the window is gone
}

TEST_F(ControlsTest, ClickRunsTheMappedHandler) {
  EXPECT_TRUE(view.Click(kButton));
  EXPECT_EQ(wizard.page(0).clicks, 1);
  wizard.page(0).GetDlgItem(kButton)->EnableWindow(FALSE);
  // A disabled button refuses the click and the handler does not run, which the unchanged count
  // confirms.
  EXPECT_FALSE(view.Click(kButton));
  EXPECT_EQ(wizard.page(0).clicks, 1);
}

TEST_F(ControlsTest, SortedListAndSelectStringSemantics) {
  CComboBox& list = List();
  // The items go in unsorted and in mixed case. The order expected below ignores case: "Beta2"
  // stands after "beta" and before "gamma", not among the capitals.
  for (const char* item : {"beta", "Alpha", "gamma", "alpha2", "Beta2"}) list.AddString(item);
  std::vector<std::string> items;
  for (int i = 0; i < list.GetCount(); ++i) {
    std::string text;
    list.GetLBText(i, text);
    items.push_back(text);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "alpha2", "beta", "Beta2", "gamma"}));

  struct Case {
    int startAfter;
    const char* prefix;
    int found;
  };
  const Case cases[] = {
      {-1, "ALPHA", 0},  // from the start, case-insensitive
      {0, "alpha", 1},   // after item 0
      {1, "alpha", 0},   // wraps round
      {0, "Alpha", 1},   // the item after startAfter comes first, the start item last
      {4, "g", 4},       // startAfter itself is tried last
      {-1, "delta", CB_ERR}, {2, "b", 3}, {99, "alpha", 0},  // out of range searches from the start
  };
  for (const Case& c : cases) {
    // The selection is put back to item 2 before each search, so that a failed search can be seen
    // to leave it alone. A search starts at the item after startAfter and wraps: {2, "b"} begins
    // at item 3 and finds "Beta2", although "beta" at 2 matches as well.
    list.SetCurSel(2);
    EXPECT_EQ(list.SelectString(c.startAfter, c.prefix), c.found) << c.startAfter << " " << c.prefix;
    EXPECT_EQ(list.GetCurSel(), c.found == CB_ERR ? 2 : c.found) << c.prefix;
  }
  // Unlike a failed search, an index past the end clears the selection: the list holds five items,
  // 0 to 4.
  EXPECT_EQ(list.SetCurSel(9), CB_ERR);
  EXPECT_EQ(list.GetCurSel(), CB_ERR);
  // A failed read must leave the caller's string untouched, hence a starting value that would show
  // a change.
  std::string text = "kept";
  EXPECT_EQ(list.GetLBText(9, text), CB_ERR);
  EXPECT_EQ(text, "kept");
  list.ResetContent();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.SelectString(-1, ""), CB_ERR);
}

// A list's changes are transcribed item by item, so that filling a long list
// writes one line per item, not the whole list again each time.
TEST_F(ControlsTest, ListChangesAreTranscribedItemByItem) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The transcript lives in its own block so that it is gone before the file is read back. The
    // test opened the file and closes it itself.
    Transcript transcript(file);
    List().AddString("b");
    // Inserting at 0 moves "b" to index 1, which is the item that the next call deletes.
    List().InsertString(0, "a");
    List().DeleteString(1);
    List().ResetContent();
  }
  std::rewind(file);
  std::vector<std::string> lines;
  char line[512];
  // Each line has to fit in the buffer. A longer one would come in pieces and fail to parse.
  while (std::fgets(line, sizeof line, file)) {
    nlohmann::json e = nlohmann::json::parse(line);
    EXPECT_EQ(e["page"], 0);
    EXPECT_EQ(e["id"], kList);
    // The page and id were just checked, and "t" is not compared, so all three are dropped to
    // leave the event itself. The library keeps an object's keys in alphabetical order, which
    // makes dump() comparable with a fixed text.
    e.erase("t");
    e.erase("page");
    e.erase("id");
    lines.push_back(e.dump());
  }
  std::fclose(file);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event":"item-added","index":0,"item":"b"})",
                       R"({"event":"item-added","index":0,"item":"a"})",
                       R"({"event":"item-deleted","index":1})",
                       R"({"event":"items","items":[]})",
                   }));
}

TEST_F(ControlsTest, UserSelectionNotifiesThePage) {
  int changes = 0;
  wizard.page(0).OnSelChange(kList, [&] { ++changes; });
  List().AddString("one");
  List().AddString("two");
  // A selection set by program stays silent; otherwise a handler that sets the selection itself
  // would be called again from within.
  List().SetCurSel(0);  // by program: no notification
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(view.Select(kList, "two"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(List().GetCurSel(), 1);
  // Selecting an item that is not in the list fails, as a script step for it would.
  EXPECT_FALSE(view.Select(kList, "three"));
}

TEST_F(ControlsTest, ProgressStepItStartsOverAfterPassingTheMaximum) {
  CProgressCtrl& bar = Progress();
  int lower = -1, upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  // The range is 0 to 100, so the step is 100 / 5 = 20.
  bar.SetStep((upper - lower) / 5);
  bar.SetPos(0);
  std::vector<int> positions;
  for (int i = 0; i < 6; ++i) {
    bar.StepIt();
    positions.push_back(bar.GetPos());
  }
  // Reaching the maximum exactly is allowed. The sixth step would give 120, past the maximum, so
  // the bar starts over at 0.
  EXPECT_EQ(positions, (std::vector<int>{20, 40, 60, 80, 100, 0}));
  // SetPos returns the position before the call, here the 0 left by the last step, and not the new
  // one.
  EXPECT_EQ(bar.SetPos(250), 0);
  EXPECT_EQ(bar.GetPos(), 100);  // positions stay in the range
  bar.SetRange(10, 20);
  bar.SetStep(4);
  bar.SetPos(18);
  // StepIt also returns the old position. 18 + 4 = 22 passes 20, so the bar goes to the lower
  // limit 10, and the excess of 2 is not carried over.
  EXPECT_EQ(bar.StepIt(), 18);
  EXPECT_EQ(bar.GetPos(), 10);
}

TEST_F(ControlsTest, DataExchangeWithAMissingControlNamesIt) {
  CDataExchange dx(&wizard.page(0), FALSE);
  std::string value;
  try {
    DDX_Text(&dx, 4242, value);
    // FAIL throws nothing here, so the catch below sees only what DDX_Text throws.
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("4242"), std::string::npos);
  }
}

TEST(MessageBoxes, AnswersComeFromTheQueueThenTheHandlerThenTheDefault) {
  HeadlessView view;
  CWinApp app("hestora");
  // One queued answer serves one box. The second box finds the queue empty and, with no handler
  // set yet, gets the default for its buttons, which is Yes for MB_YESNO.
  view.QueueAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "first", "Warning", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "second", "Warning", MB_YESNO), IDYES);
  // The handler decides on the third box and hands the rest to DefaultAnswer, so one handler can
  // single out a box without knowing the others.
  view.SetBoxHandler([](const MessageBoxRecord& box) { return box.text == "third" ? IDNO : DefaultAnswer(box.type); });
  EXPECT_EQ(MessageBox(nullptr, "third", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(AfxMessageBox("fourth"), IDOK);
  EXPECT_EQ(AfxMessageBox("fifth", MB_ICONERROR), IDOK);

  const auto& boxes = view.Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[2].caption, "Error");  // no caption given
  // AfxMessageBox takes its caption from the application's name, and without a type it shows an OK
  // button and the exclamation icon.
  EXPECT_EQ(boxes[3].caption, "hestora");
  EXPECT_EQ(IconName(boxes[3].type), "exclamation");
  EXPECT_EQ(ButtonsName(boxes[3].type), "OK");
  EXPECT_EQ(IconName(boxes[4].type), "error");
  EXPECT_EQ(boxes[0].answer, IDCANCEL);
}

TEST(Screen, MessageFontAndPixelsPerInchComeFromTheView) {
  HeadlessView view;
  view.SetLogPixelsY(120);
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 120);
  NONCLIENTMETRICS metrics;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  LOGFONT font = metrics.lfMessageFont;
  font.lfWeight = FW_BOLD;
  // The height for 12 points at 120 pixels per inch is 120 * 12 / 72 = 20. The multiplication has
  // to come first, as 12 / 72 in integers is 0. The minus sign asks for the character height
  // rather than the cell height.
  font.lfHeight = -(CPaintDC(nullptr).GetDeviceCaps(LOGPIXELSY) * 12 / 72);
  SetFaceName(font, "Verdana Bold");
  CFont title;
  ASSERT_TRUE(title.CreateFontIndirect(&font));

  TestWizard wizard(1);
  view.Open(wizard.sheet);
  CWnd* label = wizard.page(0).GetDlgItem(kLabel);
  label->SetFont(&title, FALSE);
  // The label has to keep its own description of the font: its height, weight and face are read
  // after the font object is deleted.
  title.DeleteObject();
  ASSERT_NE(label->GetFontInfo(), nullptr);
  EXPECT_EQ(label->GetFontInfo()->lfHeight, -20);
  EXPECT_EQ(label->GetFontInfo()->lfWeight, 700);
  EXPECT_STREQ(label->GetFontInfo()->lfFaceName, "Verdana Bold");
}

TEST(Shell, OpenAndFolderBrowserAreAnsweredByTheTest) {
  HeadlessView view;
  // By the Windows convention a result above 32 means success and a smaller one is an error code;
  // 2 is a file that was not found.
  EXPECT_EQ(ShellExecute(nullptr, "open", "/no/such/readme.htm", nullptr, nullptr, SW_SHOWNORMAL), 2);
  EXPECT_GT(ShellExecute(nullptr, "open", "/", nullptr, nullptr, SW_SHOWNORMAL), 32);
  // From here on the handler's result is passed through as it is, whether or not the path exists.
  view.SetShellHandler([](const std::string&) { return INT_PTR{5}; });
  EXPECT_EQ(ShellExecute(nullptr, "open", "/x.htm", nullptr, nullptr, SW_SHOWNORMAL), 5);
  EXPECT_EQ(view.OpenedFiles().back(), "/x.htm");
  EXPECT_LE(ShellExecute(nullptr, "print", "/x.htm", nullptr, nullptr, SW_SHOWNORMAL), 32);

  BROWSEINFO info;
  info.lpszTitle = "Select Folder:";
  info.ulFlags = BIF_STATUSTEXT;
  view.QueueFolder(std::string("/tmp/images"));
  EXPECT_EQ(SHBrowseForFolder(&info), std::optional<std::string>("/tmp/images"));
  // The queued folder was used up by the first call. An empty result is what a user who cancels
  // the browser gives.
  EXPECT_EQ(SHBrowseForFolder(&info), std::nullopt);
}

TEST(WaitCursor, NestsAndShowsWhileAnyIsAlive) {
  HeadlessView view;
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      EXPECT_TRUE(view.WaitCursorShown());
    }
    // The end of the inner cursor must not take away the one still wanted by the outer block, so
    // the view has to count them or keep an equivalent.
    EXPECT_TRUE(view.WaitCursorShown());
  }
  EXPECT_FALSE(view.WaitCursorShown());
}

}  // namespace
}  // namespace hestora::ui::testing
