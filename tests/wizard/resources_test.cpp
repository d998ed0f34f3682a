/*
 * Checks the registered resource tables by id: strings, bitmaps and dialog templates, including
 * the layout of each dialog's controls.
 */
#include "wizard/resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/ui/resources.h"

namespace hestora::wizard {
namespace {

using namespace ui;

TEST(Resources, EveryStringDialogAndBitmapIsRegistered) {
  // Registration comes first because the lookups below search what it registers.
  RegisterWizardResources();
  for (UINT id = 103; id <= 118; ++id) EXPECT_TRUE(FindString(id).has_value()) << id;
  EXPECT_EQ(LoadResourceString(109), "No firmware files match mask \"%s\"");
  // The position counts from zero and pins the wording before the quoted name: a character added
  // or lost there moves it off 147.
  EXPECT_EQ(LoadResourceString(116).find("\"TI DFU class driver\""), 147u);
  const std::string steps = LoadResourceString(103);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), '\n'), 6);

  const struct {
    UINT id;
    int width, height;
  } bitmaps[] = {{130, 164, 314}, {131, 49, 49}, {136, 314, 164}};
  for (const auto& b : bitmaps) {
    const HBITMAP bitmap = FindBitmap(b.id);
    ASSERT_NE(bitmap, nullptr) << b.id;
    EXPECT_EQ(bitmap->width, b.width);
    EXPECT_EQ(bitmap->height, b.height);
    ASSERT_GT(bitmap->data.size(), 8u);
    EXPECT_EQ(std::memcmp(bitmap->data.data(), "\x89PNG", 4), 0) << b.id;
  }

  for (UINT id : {107u, 109u, 110u, 111u, 112u, 137u}) {
    const DialogTemplate* dialog = FindDialog(id);
    ASSERT_NE(dialog, nullptr) << id;
    std::set<int> ids;
    for (const auto& control : dialog->controls) {
      // Static controls share this one id, so they are left out of the duplicate and width checks.
      if (control.id == IDC_STATIC) continue;
      // A set refuses a value it already holds, so second turns false on a repeated id.
      EXPECT_TRUE(ids.insert(control.id).second) << "dialog " << id << " repeats control " << control.id;
      EXPECT_LE(control.x + control.cx, dialog->cx) << "dialog " << id << " control " << control.id;
    }
  }
  const DialogTemplate* connect = FindDialog(109);
  // The check goes by position, so the picture must stay the second control of the template; 136
  // is the 314 by 164 bitmap checked above.
  EXPECT_EQ(connect->controls[1].bitmapId, 136u);
}

}  // namespace
}  // namespace hestora::wizard
