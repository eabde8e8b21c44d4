// Radio groups (layout of buttons, index clamping, clicks) and the progress
// bar's position and caption.
#include <gtest/gtest.h>

#include "skinned_toolbar/SbPanels.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class PanelsTest : public FormTest {};

TEST_F(PanelsTest, RadioGroupIndexIsClampedAndClicksTheGroup) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 200, 120);
  for (const wchar_t* s : {L"een", L"twee", L"drie", L"vier", L"vijf"}) g->Items()->Add(s);
  int clicks = 0;
  g->OnClick = [&](TObject*) { ++clicks; };
  struct Step {
    int set, index, clicks;
  };
  for (const Step& s : {Step{1, 1, 1}, Step{7, 4, 2}, Step{4, 4, 2}, Step{-5, -1, 2}, Step{2, 2, 3}}) {
    SCOPED_TRACE(s.set);
    g->SetItemIndex(s.set);
    EXPECT_EQ(g->ItemIndex(), s.index);
    EXPECT_EQ(clicks, s.clicks);
    for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_EQ(g->Buttons(i)->Checked(), i == s.index) << i;
  }
  // A user's click on a button.
  g->Buttons(3)->Click();
  EXPECT_EQ(g->ItemIndex(), 3);
  EXPECT_EQ(clicks, 4);
  // Clearing the items lowers the index and frees the buttons.
  g->Items()->Clear();
  EXPECT_EQ(g->ItemIndex(), -1);
  EXPECT_EQ(g->ButtonCount(), 0);
}

TEST_F(PanelsTest, RadioGroupColumnsAreClampedAndFilledDownFirst) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 210, 100);
  for (const wchar_t* s : {L"een", L"twee", L"drie", L"vier", L"vijf"}) g->Items()->Add(s);
  g->SetColumns(0);
  EXPECT_EQ(g->Columns(), 1);
  g->SetColumns(20);
  EXPECT_EQ(g->Columns(), 16);
  g->SetColumns(2);
  // Three rows: items 0-2 in the first column, 3-4 in the second.
  EXPECT_EQ(g->Buttons(0)->Left(), g->Buttons(2)->Left());
  EXPECT_EQ(g->Buttons(3)->Left(), g->Buttons(4)->Left());
  EXPECT_GT(g->Buttons(3)->Left(), g->Buttons(0)->Left());
  EXPECT_EQ(g->Buttons(3)->Top(), g->Buttons(0)->Top());
  EXPECT_LT(g->Buttons(0)->Top(), g->Buttons(1)->Top());
  EXPECT_LT(g->Buttons(1)->Top(), g->Buttons(2)->Top());
}

TEST_F(PanelsTest, RadioGroupButtonsFollowTheGroupsEnabledState) {
  auto* g = Make<TSbRadioGroup>();
  g->SetBounds(0, 0, 200, 120);
  g->SetEnabled(false);
  for (const wchar_t* s : {L"een", L"twee"}) g->Items()->Add(s);
  for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_FALSE(g->Buttons(i)->Enabled()) << i;
  g->SetEnabled(true);
  for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_TRUE(g->Buttons(i)->Enabled()) << i;
  // The buttons are the group's own: no tab stops but the checked one, no
  // hints of their parent.
  g->SetItemIndex(1);
  EXPECT_FALSE(g->Buttons(0)->TabStop());
  EXPECT_FALSE(g->Buttons(0)->ParentShowHint());
}

TEST_F(PanelsTest, ProgressBarPositionAndCaption) {
  auto* p = Make<TSbProgressBar>();
  TBitmap bitmap;
  bitmap.SetSize(p->Width(), p->Height());
  // The caption is made as the bar is painted.
  auto paint = [&] { p->PaintTo(bitmap.Canvas()->Handle(), 0, 0); };
  int changes = 0, last = -1;
  p->OnProgressChange = [&](TObject*, int position) {
    ++changes;
    last = position;
  };
  p->SetMin(50);
  p->SetMax(150);
  p->SetPosition(100);
  paint();
  EXPECT_EQ(p->WideCaption(), L"50%");
  p->SetPosition(200);
  EXPECT_EQ(p->Position(), 150);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(last, 150);
  p->SetCaptionType(pctProgress);
  paint();
  EXPECT_EQ(p->WideCaption(), L"150");
  p->SetCaptionType(pctDefault);
  p->SetCaption(WideString(L"Bezig \x4E2D"));
  paint();
  EXPECT_EQ(p->WideCaption(), L"Bezig \x4E2D");
  p->SetCaptionType(pctNone);
  paint();
  EXPECT_EQ(p->WideCaption(), L"");
  EXPECT_FALSE(p->CanFocus());
}

}  // namespace
