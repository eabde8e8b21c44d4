// A floating toolbar: its items lie inside the floating margins, its
// shortcuts keep working while its form is active, as a menu bar it still
// answers Alt+letter typed on its form, with keys given as the user gives
// them, and it follows its form's hiding and its owner's end.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

class TFloatingSubmenuItem : public TTBCustomItem {
 public:
  TFloatingSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

class FloatingToolbarTest : public FormTest {
 public:
  TTBDock* dock = nullptr;
  TTBToolbar* bar = nullptr;
  TEdit* edit = nullptr;
  int clicks = 0;
  void SetUp() override {
    FormTest::SetUp();
    form->SetBounds(100, 100, 420, 300);
    dock = Make<TTBDock>();
    edit = Make<TEdit>();
    edit->SetBounds(20, 120, 120, 24);
    bar = new TTBToolbar(form);
    bar->SetHideWhenInactive(false);
    bar->SetParent(dock);
    bar->SetFloatingOrigin(POINT{560, 140});
  }
  TTBCustomItem* AddItem(TTBCustomItem* parent, TTBCustomItem* item, const char* caption) {
    item->SetCaption(caption);
    item->OnClick = [this](TObject*) { ++clicks; };
    parent->AppendChild(item);
    return item;
  }
  // Floats the toolbar, then brings its form to the front with the edit
  // focused, where the user types.
  void FloatAndFocusTheForm() {
    bar->MakeFloating(true);
    ASSERT_TRUE(bar->Floating());
    test::ShowInFront(form);
    edit->SetFocus();
    test::PumpInput();
    ASSERT_EQ(GetActiveWindow(), form->Handle());
  }
};

TEST_F(FloatingToolbarTest, ItsItemsLieInsideTheFloatingMargins) {
  TTBCustomItem* item = AddItem(bar->Items(), new TTBCustomItem(nullptr), "Opslaan");
  const RECT docked = Found(bar->View()->Find(item), "the docked viewer")->Bounds;
  bar->MakeFloating(true);
  ASSERT_TRUE(bar->Floating());
  EXPECT_EQ(bar->View()->Direction, vdFloating);
  const RECT floating = Found(bar->View()->Find(item), "the floating viewer")->Bounds;
  // Four pixels left and right, two above and one below the row.
  EXPECT_EQ(floating.left, 4);
  EXPECT_EQ(floating.top, 2);
  EXPECT_EQ(floating.right - floating.left, docked.right - docked.left);
  EXPECT_EQ(bar->ClientWidth(), floating.right + 4);
  EXPECT_EQ(bar->ClientHeight(), floating.bottom + 1);
  // The widest wrap layout is the toolbar's floating size, margins and all.
  std::vector<POINT> sizes;
  bar->GetWrapSizes(sizes);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes[0].x, bar->ClientWidth());
  EXPECT_EQ(sizes[0].y, bar->ClientHeight());
  // On the screen the caption's ink starts after the left margin, which
  // shows the toolbar's face.
  test::ShowInFront(form);
  RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  test::TRootPicture shot("floating_toolbar_margins.png");
  ASSERT_TRUE(shot.Ok());
  const COLORREF face = ColorToRGB(clBtnFace), ink = ColorToRGB(clBtnText);
  int firstInk = -1;
  for (int x = 0; x < bar->ClientWidth() && firstInk < 0; ++x)
    for (int y = 0; y < bar->ClientHeight(); ++y)
      if (shot.At(bar, x, y) == ink) {
        firstInk = x;
        break;
      }
  EXPECT_GT(firstInk, floating.left) << "the caption is drawn inside its item";
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < bar->ClientHeight(); ++y)
      ASSERT_EQ(shot.At(bar, x, y), face) << x << "," << y;
  // Docked again, the row has no margins.
  bar->SetParent(dock);
  EXPECT_EQ(bar->View()->Direction, vdHorizontal);
  EXPECT_EQ(Found(bar->View()->Find(item), "the viewer docked again")->Bounds.left, 0);
}

TEST_F(FloatingToolbarTest, ItsShortCutsWorkWhileItsFormIsActive) {
  AddItem(bar->Items(), new TTBCustomItem(nullptr), "Vernieuwen")->SetShortCut(ShortCut(VK_F5, 0));
  bar->SetProcessShortCuts(true);
  FloatAndFocusTheForm();
  test::TapKey(VK_F5);
  EXPECT_TRUE(test::PumpUntil([&] { return clicks == 1; })) << "F5 typed on the form runs the floating item";
}

TEST_F(FloatingToolbarTest, AsAMenuBarItAnswersAltLetterTypedOnItsForm) {
  bar->SetMenuBar(true);
  TTBCustomItem* file = AddItem(bar->Items(), new TFloatingSubmenuItem, "&Bestand");
  AddItem(file, new TTBCustomItem(nullptr), "&Openen");
  clicks = 0;
  FloatAndFocusTheForm();
  Screen->SetActiveForm(form);
  // Alt+B opens the menu at its first line, Enter chooses it: all of it is
  // given before the messages are pumped, since the menu runs a loop.
  test::SendKey(VK_MENU, false);
  test::SendKey('B', false);
  test::SendKey('B', true);
  test::SendKey(VK_MENU, true);
  test::SendKey(VK_RETURN, false);
  test::SendKey(VK_RETURN, true);
  // The submenu item clicks itself when it opens; the chosen line is the
  // second click.
  EXPECT_TRUE(test::PumpUntil([&] { return clicks == 2; }));
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
}

// The thread's window hooks serve a toolbar while it floats, also when it
// floats a second time: its frame hides and shows with its form, and an
// owner that ends hands the frame to the application window.
TEST_F(FloatingToolbarTest, WhileFloatingItFollowsItsFormAndItsOwner) {
  auto frameVisible = [&] {
    return bar->FloatFrame() && bar->FloatFrame()->HandleAllocated() && IsWindowVisible(bar->FloatFrame()->Handle());
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "floated once" : "docked and floated again");
    FloatAndFocusTheForm();
    ASSERT_TRUE(test::PumpUntil(frameVisible));
    ShowWindow(form->Handle(), SW_HIDE);
    EXPECT_TRUE(test::PumpUntil([&] { return !frameVisible(); })) << "the frame stays while its form is hidden";
    ShowWindow(form->Handle(), SW_SHOW);
    EXPECT_TRUE(test::PumpUntil(frameVisible)) << "the frame does not come back with its form";
    bar->MakeFloating(false);
    ASSERT_FALSE(bar->Floating());
  }
  bar->MakeFloating(true);
  ASSERT_TRUE(bar->FloatFrame() && bar->FloatFrame()->HandleAllocated());
  HWND frame = bar->FloatFrame()->Handle();
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  SetWindowLongPtrA(frame, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  DestroyWindow(owner);
  EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrA(frame, GWLP_HWNDPARENT)), Application->Handle());
}

}  // namespace
