// How toolbars give way: the chevron that hides what does not fit, wrapping
// into more lines, the smallest length a toolbar accepts, controls that
// become items when put on a toolbar, and the MDI menu key. A screenshot of
// a shrunk toolbar with its chevron popup open goes to
// build/tests/toolbar/toolbar_chevron.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

TTBCustomItem* AddShrinkItem(TTBCustomToolbar* bar, const char* caption) {
  auto* item = new TTBCustomItem(nullptr);
  item->SetCaption(caption);
  bar->Items()->AppendChild(item);
  return item;
}

int WidthOf(TTBItemViewer* v) { return v->Bounds.right - v->Bounds.left; }

// A toolbar with a docked frame around its items, as a drag handle and
// borders make one.
class TFramedToolbar : public TTBToolbar {
 public:
  using TTBToolbar::TTBToolbar;
  POINT GetDockedNCSize() override { return Docked() ? POINT{10, 4} : POINT{0, 0}; }
};

// A toolbar as the designer or the form reader sees it.
class TStagedToolbar : public TTBToolbar {
 public:
  using TTBToolbar::TTBToolbar;
  void Design() { IncludeState(csDesigning); }
};

class ShrinkTest : public FormTest {
 public:
  ShrinkTest() : FormTest(600, 300) {}
  TTBDock* dock = nullptr;
  void SetUp() override {
    FormTest::SetUp();
    dock = Make<TTBDock>();
    dock->SetHeight(60);
    form->Show();
    Application->ProcessMessages();
  }
  template <class T = TTBToolbar>
  T* DockedBar(int items) {
    auto* bar = new T(form);
    bar->SetParent(dock);
    for (int i = 0; i < items; ++i) AddShrinkItem(bar, ("Knop " + std::to_string(i + 1)).c_str());
    bar->Arrange();
    return bar;
  }
  static int Overflowed(TTBCustomToolbar* bar) {
    int n = 0;
    for (int i = 0; i < bar->View()->ViewerCount(); ++i) n += bar->View()->ViewerAt(i)->Overflowed ? 1 : 0;
    return n;
  }
  static TTBItemViewer* ViewerOf(TTBCustomToolbar* bar, TTBCustomItem* item, const std::string& what) {
    return Found(bar->View()->Find(item), "the viewer of " + what);
  }
  static bool ChevronShown(TTBCustomToolbar* bar) { return ViewerOf(bar, bar->ChevronItem(), "the chevron")->Placed; }
};

TEST_F(ShrinkTest, ANewToolbarHasTheSizeOfAnEmptyRow) {
  TTBToolbar lone(nullptr);
  EXPECT_EQ(lone.Width(), 23);
  EXPECT_EQ(lone.Height(), 22);
  // Docked, the empty row is 22 pixels inside and its row 4 pixels thicker
  // for the docked frame.
  TTBToolbar* empty = DockedBar(0);
  EXPECT_EQ(empty->ClientHeight(), 22);
  EXPECT_EQ(empty->Height(), 22 + 4);
  EXPECT_EQ(empty->GetBaseSize().x, 23);
  EXPECT_EQ(empty->ChevronItem()->Caption(), "More Buttons");
  EXPECT_EQ(empty->ChevronHint(), "More Buttons|");
  empty->SetChevronHint("Meer && meer|Verborgen knoppen");
  EXPECT_EQ(empty->ChevronItem()->Caption(), "Meer &&&& meer");
}

TEST_F(ShrinkTest, ChevronLimitFollowsTheShrunkLengthInTheCurrentDock) {
  auto* bar = DockedBar<TFramedToolbar>(3);
  auto* other = Make<TTBDock>();
  EXPECT_EQ(bar->ShrunkLength(), 0);
  EXPECT_EQ(bar->ChevronLimitFor(dock, vdHorizontal), 0) << "not shrunk: no chevron";
  // A dock shorter than the toolbar shrinks it.
  form->SetClientWidth(bar->GetBaseSize().x + bar->NonClientWidth() - 20);
  Application->ProcessMessages();
  const int shrunk = bar->ShrunkLength();
  ASSERT_GT(shrunk, 0);
  struct Case {
    TTBShrinkMode mode;
    TTBDock* dock;
    TTBViewDirection dir;
    int limit;
  } cases[] = {
      {tbsmChevron, dock, vdHorizontal, shrunk - 10},  // less the frame's width
      {tbsmChevron, dock, vdVertical, shrunk - 4},     // or its height
      {tbsmChevron, other, vdHorizontal, 0},           // another dock
      {tbsmWrap, dock, vdHorizontal, 0},
      {tbsmNone, dock, vdHorizontal, 0},
  };
  for (const Case& c : cases) {
    bar->SetShrinkMode(c.mode);
    EXPECT_EQ(bar->ChevronLimitFor(c.dock, c.dir), c.limit) << c.mode << " " << c.dir;
  }
}

TEST_F(ShrinkTest, AShrunkToolbarHidesItsLastItemsBehindTheChevron) {
  TTBToolbar* bar = DockedBar(6);
  EXPECT_FALSE(ChevronShown(bar));
  EXPECT_EQ(Overflowed(bar), 0);
  const int full = bar->GetBaseSize().x;
  const int one = WidthOf(ViewerOf(bar, bar->Items()->ChildAt(0), "the first item"));

  // Room for about three items and the chevron.
  form->SetClientWidth(3 * one + 12 + bar->NonClientWidth());
  Application->ProcessMessages();
  ASSERT_GT(bar->ShrunkLength(), 0);
  EXPECT_EQ(bar->View()->ChevronLimit, bar->ShrunkLength() - bar->NonClientWidth());
  EXPECT_TRUE(ChevronShown(bar));
  EXPECT_TRUE(bar->ChevronItem()->Enabled());
  const int hidden = Overflowed(bar);
  EXPECT_GE(hidden, 3);
  TTBItemViewer* chevron = bar->View()->Find(bar->ChevronItem());
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->Bounds.left, (6 - hidden) * one);
  EXPECT_EQ(WidthOf(chevron), 12);
  EXPECT_LE(chevron->Bounds.right, bar->View()->ChevronLimit);
  EXPECT_EQ(bar->GetBaseSize().x, full) << "the natural size stays that of every item";

  // A new item hides too; room for all shows every item again.
  AddShrinkItem(bar, "Nieuw");
  Application->ProcessMessages();
  EXPECT_EQ(Overflowed(bar), hidden + 1);
  form->SetClientWidth(full + bar->NonClientWidth() + 200);
  Application->ProcessMessages();
  EXPECT_EQ(bar->ShrunkLength(), 0);
  EXPECT_FALSE(ChevronShown(bar));
  EXPECT_EQ(Overflowed(bar), 0);
}

TEST_F(ShrinkTest, MinimumExtentIsTheTopPriorityItemAndTheChevron) {
  TTBToolbar* bar = DockedBar(0);
  TTBCustomItem* wide = AddShrinkItem(bar, "Een brede knop");
  TTBCustomItem* narrow = AddShrinkItem(bar, "X");
  bar->Arrange();
  const int wideW = WidthOf(ViewerOf(bar, wide, "the wide item")), narrowW = WidthOf(ViewerOf(bar, narrow, "the narrow item"));
  ASSERT_GT(wideW, narrowW);
  // New items enter at the top of the priority order...
  int minimum = 0;
  bar->QueryMinimumExtent(minimum);
  EXPECT_EQ(minimum, narrowW + bar->NonClientWidth() + 12);
  // ...or at its bottom.
  TTBToolbar* low = DockedBar(0);
  low->SetChevronPriorityForNewItems(tbcpLowest);
  AddShrinkItem(low, "Een brede knop");
  AddShrinkItem(low, "X");
  low->Arrange();
  minimum = 0;
  low->QueryMinimumExtent(minimum);
  EXPECT_EQ(minimum, wideW + low->NonClientWidth() + 12);
  // The frame counts too.
  auto* framed = DockedBar<TFramedToolbar>(0);
  AddShrinkItem(framed, "X");
  framed->Arrange();
  minimum = 0;
  framed->QueryMinimumExtent(minimum);
  EXPECT_EQ(minimum, narrowW + 10 + 12);
  // Without items only the frame and the chevron remain.
  minimum = 0;
  auto* empty = DockedBar<TFramedToolbar>(0);
  empty->QueryMinimumExtent(minimum);
  EXPECT_EQ(minimum, 10 + 12);
}

TEST_F(ShrinkTest, OnAFormAFixedWidthIsTheChevronLimit) {
  auto* bar = Make<TTBToolbar>();
  bar->SetAlign(alNone);
  bar->SetAnchors(akLeft | akTop);
  bar->SetAutoResize(false);
  for (int i = 0; i < 6; ++i) AddShrinkItem(bar, "Knop");
  bar->SetBounds(10, 100, 100, 22);
  bar->Arrange();
  EXPECT_EQ(bar->Width(), 100);
  EXPECT_EQ(bar->View()->ChevronLimit, 100);
  EXPECT_TRUE(ChevronShown(bar));
  EXPECT_GT(Overflowed(bar), 0);
  for (int i = 0; i < bar->View()->ViewerCount(); ++i) {
    TTBItemViewer* v = bar->View()->ViewerAt(i);
    if (v->Placed) {
      EXPECT_LE(v->Bounds.right, 100);
    }
  }

  // Resized to its content it has no limit.
  bar->SetAutoResize(true);
  EXPECT_EQ(bar->View()->ChevronLimit, 0);
  EXPECT_FALSE(ChevronShown(bar));
  EXPECT_EQ(bar->Width(), bar->GetBaseSize().x);

  // Stretched between its anchors it keeps its width; wrapping makes a
  // second line instead of a chevron.
  bar->SetAnchors(akLeft | akTop | akRight);
  bar->SetWidth(100);
  bar->SetShrinkMode(tbsmWrap);
  EXPECT_EQ(bar->View()->WrapLimit, 100);
  EXPECT_FALSE(ChevronShown(bar));
  EXPECT_EQ(Overflowed(bar), 0);
  EXPECT_EQ(bar->Width(), 100);
  EXPECT_GE(bar->Height(), 40);
}

// The wrap limit is the dock's inner length: its bound lines take a pixel
// each along the row; without a dock the toolbar's own limit holds.
TEST_F(ShrinkTest, TheWrapLimitLeavesOutTheDocksBoundLines) {
  dock->SetWidth(600);
  TTBToolbar* bar = DockedBar(0);
  bar->SetMenuBar(true);
  Application->ProcessMessages();
  struct Case {
    TTBDockBoundLines lines;
    int taken;
  } cases[] = {{0, 0}, {blLeft, 1}, {blLeft | blRight, 2}, {blTop | blBottom, 0}, {blTop | blLeft | blRight, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    dock->SetBoundLines(c.lines);
    Application->ProcessMessages();
    EXPECT_EQ(bar->WrapLimitFor(dock), dock->Width() - c.taken - bar->NonClientWidth());
    bar->Arrange();
    EXPECT_EQ(bar->View()->WrapLimit, dock->Width() - c.taken - bar->NonClientWidth());
  }
  dock->SetBoundLines(0);
  bar->SetFloatRightX(120);
  EXPECT_EQ(bar->WrapLimitFor(nullptr), 120);
}

TEST_F(ShrinkTest, AMenuBarWrapsToTheDocksLength) {
  dock->SetWidth(600);
  TTBToolbar* bar = DockedBar(0);
  bar->SetMenuBar(true);
  EXPECT_EQ(bar->ShrinkMode(), tbsmWrap);
  EXPECT_TRUE(bar->FullSize());
  EXPECT_FALSE(bar->CloseButton());
  EXPECT_TRUE(bar->ProcessShortCuts());
  Application->ProcessMessages();
  EXPECT_EQ(bar->Width(), dock->ClientWidth()) << "a menu bar spans its dock";
  EXPECT_EQ(bar->WrapLimitFor(dock), dock->Width() - bar->NonClientWidth());
  form->SetWidth(150);
  Application->ProcessMessages();
  for (int i = 0; i < 8; ++i) AddShrinkItem(bar, "Menu");
  bar->Arrange();
  EXPECT_EQ(bar->View()->WrapLimit, dock->Width() - bar->NonClientWidth());
  int lines = 1, lastTop = -1;
  for (int i = 0; i < bar->View()->ViewerCount(); ++i) {
    TTBItemViewer* v = bar->View()->ViewerAt(i);
    if (!v->Placed) continue;
    EXPECT_LE(v->Bounds.right, dock->Width());
    if (lastTop >= 0 && v->Bounds.top > lastTop) ++lines;
    lastTop = v->Bounds.top;
  }
  EXPECT_GT(lines, 1);
  EXPECT_FALSE(ChevronShown(bar));
}

TEST_F(ShrinkTest, ANewFontLaysTheItemsOutAgain) {
  TTBToolbar* bar = DockedBar(3);
  // The items are drawn in the toolbar's own font, not in the menu font.
  bar->SetSystemFont(false);
  Application->ProcessMessages();
  const int before = bar->Width();
  const int itemBefore = WidthOf(bar->View()->ViewerAt(0));
  bar->Font()->SetSize(bar->Font()->Size() * 2);
  Application->ProcessMessages();
  EXPECT_GT(WidthOf(bar->View()->ViewerAt(0)), itemBefore);
  EXPECT_GT(bar->Width(), before);
  EXPECT_GT(bar->ClientHeight(), 22);
}

TEST_F(ShrinkTest, ControlsPutOnAToolbarBecomeItems) {
  TTBToolbar* bar = DockedBar(2);
  auto* edit = new TEdit(form);
  edit->SetParent(bar);
  TTBControlItem* item = bar->FindControlItem(edit);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(bar->Items()->ChildAt(2), item) << "at the end of the items";
  EXPECT_EQ(item->Owner(), form);
  // The layout places the control in the row.
  bar->View()->ValidatePositions();
  EXPECT_EQ(edit->Left(), ViewerOf(bar, item, "the edit's item")->Bounds.left);

  // A control that already has its item gets no second one.
  auto* combo = new TComboBox(form);
  TTBControlItem* first = bar->CreateControlItem(0, combo);
  combo->SetParent(bar);
  EXPECT_EQ(bar->FindControlItem(combo), first);
  EXPECT_EQ(bar->Items()->CountChildren(), 4);

  // Taking the control away frees its item, not the control.
  edit->SetParent(form);
  EXPECT_EQ(bar->FindControlItem(edit), nullptr);
  EXPECT_EQ(bar->Items()->CountChildren(), 3);
  EXPECT_EQ(edit->Parent(), form);
  combo->SetParent(form);
}

TEST_F(ShrinkTest, TabSkipsControlsHiddenBehindTheChevron) {
  auto* bar = Make<TTBToolbar>();
  bar->SetAlign(alNone);
  bar->SetAnchors(akLeft | akTop);
  bar->SetAutoResize(false);
  // Controls put on later hide first.
  bar->SetChevronPriorityForNewItems(tbcpLowest);
  auto* first = new TEdit(form);
  first->SetWidth(60);
  first->SetParent(bar);
  // The second one is a panel with an edit inside: both are out of reach
  // while the panel is hidden.
  auto* panel = new TPanel(form);
  panel->SetBounds(0, 0, 80, 22);
  panel->SetParent(bar);
  auto* inner = new TEdit(form);
  inner->SetBounds(2, 2, 40, 18);
  inner->SetParent(panel);
  auto* after = new TEdit(form);
  after->SetBounds(10, 160, 60, 22);
  after->SetParent(form);
  bar->SetBounds(10, 100, 100, 26);
  bar->Arrange();
  ASSERT_TRUE(ViewerOf(bar, bar->FindControlItem(panel), "the panel")->Overflowed);
  ASSERT_FALSE(ViewerOf(bar, bar->FindControlItem(first), "the first edit")->Overflowed);

  auto listed = [&](TWinControl* c) {
    std::vector<TWinControl*> list;
    form->GetTabOrderList(list);
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  EXPECT_TRUE(listed(first));
  EXPECT_FALSE(listed(panel));
  EXPECT_FALSE(listed(inner));
  EXPECT_TRUE(listed(after));
  EXPECT_EQ(form->FindNextControl(first, true, true, false), after) << "Tab goes past the hidden controls";

  // With room for them they are in reach again.
  bar->SetWidth(300);
  bar->Arrange();
  ASSERT_FALSE(ViewerOf(bar, bar->FindControlItem(panel), "the panel")->Overflowed);
  EXPECT_TRUE(listed(panel));
  EXPECT_TRUE(listed(inner));
}

TEST_F(ShrinkTest, ControlsDroppedInTheDesignerGetTheFirstFreeNames) {
  auto* bar = DockedBar<TStagedToolbar>(0);
  bar->Design();
  auto* taken = new TEdit(form);
  taken->SetName("TBControlItem2");
  std::vector<AnsiString> names;
  for (int i = 0; i < 3; ++i) {
    auto* e = new TEdit(form);
    e->SetParent(bar);
    names.push_back(Found(bar->FindControlItem(e), "the item of a dropped edit")->Name());
  }
  EXPECT_EQ(names, (std::vector<AnsiString>{"TBControlItem1", "TBControlItem3", "TBControlItem4"}));
}

TEST_F(ShrinkTest, ControlsReadWithTheToolbarGetItemsWhenItIsLoaded) {
  auto* bar = DockedBar(0);
  bar->SetLoading(true);
  auto* a = new TEdit(form);
  a->SetParent(bar);
  auto* b = new TEdit(form);
  b->SetParent(bar);
  EXPECT_EQ(bar->FindControlItem(a), nullptr) << "no items while loading";
  TTBControlItem* read = bar->CreateControlItem(0, b);
  static_cast<TComponent*>(bar)->Loaded();
  ASSERT_NE(bar->FindControlItem(a), nullptr);
  EXPECT_EQ(bar->Items()->ChildAt(1), bar->FindControlItem(a));
  EXPECT_EQ(bar->FindControlItem(b), read);
  EXPECT_EQ(bar->Items()->CountChildren(), 2);
}

TEST_F(ShrinkTest, MenuKeyOfAnMDIChildGoesToTheMainForm) {
  auto* frame = new TForm(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetBounds(10, 10, 400, 300);
  TCustomForm* savedMain = Application->MainForm();
  Application->SetMainForm(frame);
  auto restore = [&] {
    Application->SetMainForm(savedMain);
    delete frame;
  };
  frame->Show();
  auto* bar = new TTBToolbar(frame);
  bar->SetParent(frame);
  bar->SetMenuBar(true);
  auto* child = new TForm(frame);
  child->SetFormStyle(fsMDIChild);
  child->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(frame->ClientHandle());

  // On the MDI client any key, in a child only the minus, is redirected.
  struct Case {
    HWND target;
    WPARAM key;
    bool redirected;
  } cases[] = {
      {frame->ClientHandle(), 'b', true},
      {child->Handle(), '-', true},
      {child->Handle(), 'b', false},
  };
  for (const Case& c : cases) {
    PostMessageA(c.target, WM_SYSCHAR, c.key, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, c.redirected ? frame->Handle() : c.target) << static_cast<char>(c.key);
  }
  // Without a menu bar nothing is redirected.
  bar->SetMenuBar(false);
  PostMessageA(frame->ClientHandle(), WM_SYSCHAR, 'b', 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, frame->ClientHandle());
  restore();
}

TEST_F(ShrinkTest, ScreenshotOfAShrunkToolbarWithItsChevronPopup) {
  SetCursorPos(2, 2);
  form->SetBounds(30, 30, 260, 200);
  form->SetColor(clAppWorkSpace);
  dock->SetVisible(false);
  auto* bar = Make<TTBToolbar>();
  // Items added later hide first, so the row keeps its first items.
  bar->SetChevronPriorityForNewItems(tbcpLowest);
  const char* names[] = {"Nieuw", "Openen", "Opslaan", "Knippen", "Plakken", "Zoeken"};
  for (const char* n : names) AddShrinkItem(bar, n);
  bar->Items()->InsertChild(3, new TTBSeparatorItem(nullptr));
  Application->ProcessMessages();
  ASSERT_TRUE(ChevronShown(bar)) << "the form is narrower than the items";

  TTBItemViewer* chevron = bar->View()->Find(bar->ChevronItem());
  ASSERT_NE(chevron, nullptr);
  bar->View()->SelectViewer(chevron);
  bar->View()->OpenSubmenuOfSelection(false);
  ASSERT_NE(bar->View()->SubmenuWindow(), nullptr);
  auto* popup = static_cast<TTBPopupWindow*>(bar->View()->SubmenuWindow());
  // The popup lists the hidden items only.
  TTBView* pv = popup->View();
  int shown = 0;
  for (int i = 0; i < pv->ViewerCount(); ++i)
    if (pv->ViewerAt(i)->Placed && !(pv->ViewerAt(i)->Item()->ItemStyle() & isfSeparator)) ++shown;
  EXPECT_EQ(shown, Overflowed(bar));
  Application->ProcessMessages();
  bar->Repaint();
  RepaintNow(popup->Handle());

  RECT a, b, all;
  GetWindowRect(form->Handle(), &a);
  GetWindowRect(popup->Handle(), &b);
  UnionRect(&all, &a, &b);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(all.right - all.left, all.bottom - all.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, all.right - all.left, all.bottom - all.top, screen, all.left, all.top,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  TPNGObject png;
  png.Assign(&shot);
  png.SaveToFile("toolbar_chevron.png");
  bar->View()->CloseSubmenus();
}

}  // namespace
