/*
 * Checks which property changes on a quick button make the skinned form redraw its frame, and what
 * Assign carries from one button to another, using items added to the fixture's form.
 */
#include <gtest/gtest.h>

#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

TEST_F(SkinFormTest, QuickButtonsRedrawTheFrameOnVisibleButNotOnHint) {
  TskQuickButtonItem* item = skinForm->QuickButtons()->Add();
  EXPECT_EQ(item->ImageIndex(), -1);
  EXPECT_TRUE(item->Enabled());
  EXPECT_TRUE(item->Visible());
  EXPECT_EQ(skinForm->QuickButtons()->GetOwner(), skinForm);
  // Read after Add, so redraws caused by creating the item stay out of the differences below.
  const int before = skinForm->FrameRedrawCount();
  item->Hint = L"Snelknop";
  EXPECT_EQ(skinForm->FrameRedrawCount(), before);
  item->SetVisible(false);
  EXPECT_EQ(skinForm->FrameRedrawCount(), before + 1);
  // Both values differ from the defaults checked above, so these two changes bring the total from
  // before + 1 to before + 3.
  item->SetImageIndex(2);
  item->SetEnabled(false);
  EXPECT_EQ(skinForm->FrameRedrawCount(), before + 3);
}

TEST_F(SkinFormTest, AssigningAQuickButtonKeepsTheTargetsOnClick) {
  TskQuickButtonItem* a = skinForm->QuickButtons()->Add();
  a->SetImageIndex(4);
  a->Hint = L"A";
  a->SetEnabled(false);
  // Does nothing, so if Assign copied this handler over b's, clicks would stay 0 at the end.
  a->OnClick = TNotifyEvent([](TObject*) {});
  TskQuickButtonItem* b = skinForm->QuickButtons()->Add();
  int clicks = 0;
  b->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  b->Assign(a);
  EXPECT_EQ(b->ImageIndex(), 4);
  EXPECT_EQ(b->Hint, L"A");
  EXPECT_FALSE(b->Enabled());
  EXPECT_TRUE(b->Visible());
  b->OnClick(b);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kelnor::test
