/*
 * Checks how a drop-down list is filled from the files of a folder, on real files below the test's
 * program folder. The fixture registers a dialog holding just a sorted list and opens it in a
 * sheet on the headless view; the tests then create files, call FillComboFromFolder and read back
 * the items, the selection and the message boxes. The placeholder replacement used for such
 * messages is tested on plain strings without the fixture.
 */
#include "wizard/catalogue/FillComboFromFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/ui/resources.h"
#include "wizard/resources/Resources.h"
#include "wizard/resources/resource.h"
#include "tests/wizard/WizardEnvironment.h"

namespace hestora::wizard {
namespace {

using namespace ui;

constexpr UINT kListDialog = 9001;
constexpr int kList = 1;

// A page with nothing but a sorted drop-down list.
class CListPage : public CPropertyPage {
 public:
  CListPage() : CPropertyPage(kListDialog) {}
};

class FillComboTest : public tests::WizardTest {
 protected:
  // The resources supply the message text and the dialog template must be known before the sheet
  // opens, as the combo box is fetched from the opened page.
  void SetUp() override {
    WizardTest::SetUp();
    RegisterWizardResources();
    RegisterDialog({kListDialog,
                    "List",
                    100,
                    100,
                    "MS Shell Dlg",
                    8,
                    {{kList, ControlKind::DropDownList, 0, 0, 100, 60, "", CBS_SORT, true, 0}}});
    sheet_.AddPage(&page_);
    view_.Open(sheet_);
    combo_ = static_cast<CComboBox*>(page_.GetDlgItem(kList));
    ASSERT_NE(combo_, nullptr);
  }
  void TearDown() override { view_.Close(); }

  void Touch(const std::string& relative) { tests::WriteFile(tests::ProgramFolder() + "/" + relative, "x"); }

  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < combo_->GetCount(); ++i) {
      std::string text;
      combo_->GetLBText(i, text);
      items.push_back(text);
    }
    return items;
  }

  // Declared before the sheet, which holds a pointer to it, so the sheet is destroyed first.
  CListPage page_;
  CPropertySheet sheet_;
  CComboBox* combo_ = nullptr;
};

TEST_F(FillComboTest, ListsMatchingFilesWithoutTheirLastExtension) {
  for (const char* name : {"fw/b.bin", "fw/image.v2.bin", "fw/a.bin", "fw/a.htm", "fw/sub.bin/c.bin", "top.bin"})
    Touch(name);
  // For "fw" the folder sub.bin is left out although its name fits the mask, and c.bin below it is
  // not searched for. An empty folder name means the program folder itself, and an absolute path
  // is taken as it is.
  const struct {
    std::string folder;
    std::vector<std::string> items;
  } cases[] = {
      {"fw", {"a", "b", "image.v2"}},
      {"", {"top"}},
      {tests::ProgramFolder() + "/fw/sub.bin", {"c"}},
  };
  for (const auto& c : cases) {
    combo_->ResetContent();
    FillComboFromFolder(*combo_, c.folder, "*.bin", "", IDS_NO_FIRMWARE_FILES);
    EXPECT_EQ(Items(), c.items) << c.folder;
  }
  EXPECT_TRUE(view_.Boxes().empty());
}

// The folder is passed as a relative name, but the message must show the full path that was
// searched.
TEST_F(FillComboTest, NoMatchShowsTheSearchedPatternAndLeavesTheList) {
  Touch("empty/readme.htm");
  combo_->AddString("kept");
  FillComboFromFolder(*combo_, "empty", "*.bin", "kept", IDS_NO_FIRMWARE_FILES);
  EXPECT_EQ(Items(), std::vector<std::string>{"kept"});
  ASSERT_EQ(view_.Boxes().size(), 1u);
  const MessageBoxRecord& box = view_.Boxes()[0];
  const std::string mask = (std::filesystem::path(tests::ProgramFolder()) / "empty" / "*.bin").string();
  EXPECT_EQ(box.text, "No firmware files match mask \"" + mask + "\"");
  EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(box.type & MB_TYPEMASK, MB_OK);
  EXPECT_EQ(box.caption, AfxGetApp()->m_pszAppName);
}

TEST_F(FillComboTest, SelectionIsAPrefixTriedFromTheSecondItem) {
  for (const char* name : {"fw/abc.bin", "fw/ABD.bin", "fw/b.bin"}) Touch(name);
  // The sorted list is abc, ABD, b. The search ignores case and starts after item 0, so "ab" finds
  // ABD first; "abc" fits only item 0, reached by wrapping round. An empty selection selects
  // nothing.
  const struct {
    std::string selection;
    int selected;
  } cases[] = {{"ab", 1}, {"B", 2}, {"abc", 0}, {"zzz", CB_ERR}, {"", CB_ERR}};
  for (const auto& c : cases) {
    combo_->ResetContent();
    FillComboFromFolder(*combo_, "fw", "*.bin", c.selection, IDS_NO_FIRMWARE_FILES);
    EXPECT_EQ(combo_->GetCurSel(), c.selected) << c.selection;
  }
}

// The inserted text is not read as a format, so percent signs in a path survive, and a second
// placeholder stays as it is.
TEST(InsertIntoMessage, ReplacesTheFirstPlaceholderAsPlainText) {
  EXPECT_EQ(InsertIntoMessage("No firmware files match mask \"%s\"", "/fw/%s%n%d*.bin"),
            "No firmware files match mask \"/fw/%s%n%d*.bin\"");
  EXPECT_EQ(InsertIntoMessage("no placeholder", "x"), "no placeholder");
  EXPECT_EQ(InsertIntoMessage("%s and %s", "x"), "x and %s");
}

}  // namespace
}  // namespace hestora::wizard
