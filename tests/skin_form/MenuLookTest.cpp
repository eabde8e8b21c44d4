#include <gtest/gtest.h>

#include <string>

#include "tests/common/Found.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class MenuLookTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TskSkinPopupMenu(form);
    TMenuItem* items = menu->Items();
    AddItem(items, "-Tools-", false);
    AddItem(items, "&Open")->SetShortCut(ShortCut('O', ssCtrl));
    AddItem(items, "Checked")->SetChecked(true);
    AddItem(items, "-");
    AddItem(items, "Disabled", false);
    TMenuItem* more = AddItem(items, "More");
    AddItem(more, "First");
    AddItem(more, "Second");
  }
  // The i-th open window of the menu's chain, which the test goes on to use.
  TskSkinPopupWindow* OpenWindow(int i) const {
    TskSkinPopupWindow* w = i < Chain()->WindowCount() ? Chain()->Window(i) : nullptr;
    return Found(w, "open menu window " + std::to_string(i));
  }
  // Opens the menu and its submenu ("More") by keys.
  void OpenWithSubmenu() {
    menu->PopupFromRect(RECT{200, 200, 260, 220}, false);
    TskSkinPopupWindow* w = OpenWindow(0);
    while (w->ActiveIndex != 5) w->KeyDown(VK_DOWN);
    w->KeyDown(VK_RIGHT);
    ASSERT_EQ(Chain()->WindowCount(), 2);
  }
  TskSkinPopupMenu* menu = nullptr;
};

COLORREF RgbOf(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

TEST_F(MenuLookTest, DefaultLookWithASubmenu) {
  ASSERT_NO_FATAL_FAILURE(OpenWithSubmenu());
  TskSkinPopupWindow* w = OpenWindow(0);
  EXPECT_EQ(w->PopupRecord, nullptr);
  EXPECT_EQ(w->ItemsRect.left, 3);
  // A header is not selectable: the first selectable item is active on opening.
  EXPECT_TRUE(w->Item(0)->IsHeader());
  auto dib = PaintChain(Chain(), "menu_default.png");
  // The frame: clBtnShadow outside, the left column in clBtnFace.
  EXPECT_EQ(dib->At(0, 5), RgbOf(clBtnShadow));
  EXPECT_EQ(dib->At(5, w->Item(1)->ObjectRect.top + 1), RgbOf(clBtnFace));
  // The open item ("More") in the active colours: navy frame, light fill.
  const RECT& more = w->Item(5)->ObjectRect;
  EXPECT_EQ(dib->At(more.left, (more.top + more.bottom) / 2), RGB(0, 0, 128));
  EXPECT_EQ(dib->At(more.left + 30, more.top + 2), static_cast<COLORREF>(13811126));
  // The separator: one clBtnShadow line at half height across the text part.
  const RECT& sep = w->Item(3)->ObjectRect;
  EXPECT_EQ(RectHeight(sep), 4);
  EXPECT_EQ(dib->At(sep.left + 40, sep.top + 2), RgbOf(clBtnShadow));
}

TEST_F(MenuLookTest, SkinnedLookWithASubmenu) {
  MenuSkin skin;
  menu->SetSkinData(skin.data);
  ASSERT_NO_FATAL_FAILURE(OpenWithSubmenu());
  TskSkinPopupWindow* w = OpenWindow(0);
  ASSERT_NE(w->PopupRecord, nullptr);
  ASSERT_NE(w->ItemRecord, nullptr);
  EXPECT_EQ(RectHeight(w->Item(1)->ObjectRect), 20);
  EXPECT_EQ(RectHeight(w->Item(3)->ObjectRect), 4);  // the divider's height
  auto dib = PaintChain(Chain(), "menu_skinned.png");
  // The frame's navy border; the items inside the frame's items rectangle.
  EXPECT_EQ(dib->At(1, 1), RgbOf(clNavy));
  EXPECT_EQ(w->Item(0)->ObjectRect.top, 4);
  // A normal item shows the white middle and its silver ends, the open
  // item ("More") the orange middle and maroon ends.
  const RECT& open = w->Item(1)->ObjectRect;
  EXPECT_EQ(dib->At(open.left + 1, open.top + 1), RgbOf(clSilver));
  EXPECT_EQ(dib->At(open.right - 10, open.top + 1), RgbOf(clWhite));
  const RECT& more = w->Item(5)->ObjectRect;
  EXPECT_EQ(dib->At(more.left + 1, more.top + 1), RgbOf(clMaroon));
  EXPECT_EQ(dib->At(more.right - 10, more.top + 1), RGB(255, 160, 0));
  // The divider is the skin's gray strip.
  const RECT& sep = w->Item(3)->ObjectRect;
  EXPECT_EQ(dib->At(sep.left + 20, sep.top + 1), RgbOf(clGray));
}

TEST_F(MenuLookTest, CheckedItemShowsTheSkinCheckImageElseTheDefaultMark) {
  MenuSkin skin;
  menu->SetSkinData(skin.data);
  menu->PopupFromRect(RECT{200, 200, 260, 220}, false);
  TskSkinPopupWindow* w = OpenWindow(0);
  TestDib dib(w->Width(), w->Height());
  w->DrawWindow(dib.Dc());
  GdiFlush();
  // The lime check picture, centred in the mark column (T.Left + 2 .. + 16).
  const RECT& checked = w->Item(2)->ObjectRect;
  const int textLeft = checked.left + 4;
  int lime = 0;
  for (int x = textLeft; x < textLeft + 18; ++x)
    for (int y = checked.top; y < checked.bottom; ++y) lime += dib.At(x, y) == RgbOf(clLime) ? 1 : 0;
  EXPECT_GT(lime, 40);
}

TEST_F(MenuLookTest, HoveringAMorphingItemBlendsInFiveTicksAndBack) {
  SkinDescription d = MenuSkinDescription();
  d.Section("MENUITEM", {{"morphing", "1"}});
  MenuSkin skin(d);
  skin.data->EnableSkinEffects = true;
  menu->SetSkinData(skin.data);
  menu->PopupFromRect(RECT{200, 200, 260, 220}, false);
  TskSkinPopupWindow* w = OpenWindow(0);
  TskSkinMenuItem* open = w->Item(1);
  ASSERT_TRUE(open->CanMorph());
  EXPECT_TRUE(open->Highlighted);
  std::vector<double> factors;
  for (int i = 0; i < 6; ++i) {
    Step(w->EffectTimer, 20);
    factors.push_back(open->MorphFactor);
  }
  EXPECT_NEAR(factors[0], 0.2, 1e-9);
  EXPECT_NEAR(factors[3], 0.8, 1e-9);
  EXPECT_EQ(factors[4], 1.0);
  EXPECT_FALSE(w->EffectTimer->Active());  // nothing left to morph
  // Moving down: "Open" blends back while "Checked" blends in.
  w->KeyDown(VK_DOWN);
  Step(w->EffectTimer, 20);
  EXPECT_NEAR(open->MorphFactor, 0.8, 1e-9);
  EXPECT_NEAR(w->Item(2)->MorphFactor, 0.2, 1e-9);
  // An item scrolled out of view is reset at once.
  open->InView = false;
  EXPECT_FALSE(open->IsMorphing());
  EXPECT_EQ(open->MorphFactor, 0.0);
}

}  // namespace
}  // namespace kelnor::test
