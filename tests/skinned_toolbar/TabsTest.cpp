// The tab row and the tab control: the active tab, autofit, closing,
// reordering, the sheets and how tabs look in the skins.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTabs.h"
#include "tests/common/Found.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "tests/skinned_toolbar/TabEdges.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A tab control that counts its active-tab events from the moment it is
// made, also while a form stream makes it.
int g_streamedTabChanges = 0;
class TCountingTabControl : public TSbTabControl {
  KELNOR_CLASS(TCountingTabControl, TSbTabControl)
 public:
  explicit TCountingTabControl(TComponent* owner = nullptr) : TSbTabControl(owner) {
    OnActiveTabChange = [](TObject*, int) { ++g_streamedTabChanges; };
  }
};
KELNOR_IMPLEMENT(TCountingTabControl, TSbTabControl)

class TabsTest : public FormTest {
 protected:
  void TearDown() override {
    if (DragObjectInProgress()) CancelDrag();
    FormTest::TearDown();
  }
  TSbTabControl* MakeTabs(int count, int width = 400) {
    auto* tc = Make<TSbTabControl>();
    tc->SetBounds(0, 0, width, 200);
    for (int i = 0; i < count; ++i) tc->Add(WideString(L"Tab ") + static_cast<wchar_t>(L'A' + i));
    return tc;
  }
  static TSbTabItem* Tab(TSbCustomTabSet* tc, int i) { return static_cast<TSbTabItem*>(tc->Items()->ChildAt(i)); }
  static TSbTabSheet* PageOf(TSbCustomTabControl* tc, TSbTabItem* tab) {
    return Found(tc->GetPage(tab), "the sheet of " + tab->Caption());
  }
  static RECT BoundsOf(TSbCustomTabSet* tc, TTBCustomItem* item) {
    TTBView* view = tc->TabToolbar()->View();
    view->ValidatePositions();
    return Found(view->Find(item), "the viewer of " + item->Caption())->Bounds;
  }
  static void Send(TWinControl* c, UINT msg, WPARAM w, POINT p) {
    SendMessageW(c->Handle(), msg, w, MAKELPARAM(p.x, p.y));
  }
  // The default skin, in the classic look or under themes (inside a
  // TSeamGuard of the test).
  static void DefaultLook(bool themes) {
    Seams().ThemesActive = [themes] { return themes; };
    GetSkinManager()->SelectSkin("Default");
    GetSkinManager()->BroadcastSkinChange();
  }
  // A flat panel of one colour on a sheet, easy to find on the screen.
  TPanel* ColouredPanel(TWinControl* parent, TColor color) {
    auto* p = new TPanel(form);
    p->SetBevelOuter(bvNone);
    p->SetColor(color);
    p->SetParent(parent);
    return p;
  }
};

TEST_F(TabsTest, TabsAreOneRadioGroupAndTheActiveIndexStaysOnTabs) {
  auto* tc = MakeTabs(4);
  EXPECT_EQ(Tab(tc, 0)->GroupIndex(), 7777);
  EXPECT_EQ(Tab(tc, 0)->DisplayMode(), nbdmImageAndText);
  EXPECT_EQ(Tab(tc, 0)->TabToolbar(), tc->TabToolbar());
  auto* spacer = new TSbRightAlignSpacerItem(form);
  tc->Items()->AppendChild(spacer);
  tc->SetActiveTabIndex(2);
  EXPECT_TRUE(Tab(tc, 2)->Checked());
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), Tab(tc, 2));

  tc->SetActiveTabIndex(4);  // the spacer: nothing changes
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  tc->SetActiveTabIndex(99);  // outside the items: no tab is active
  EXPECT_EQ(tc->ActiveTabIndex(), -1);
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Tab(tc, i)->Checked()) << i;
  for (int i = 0; i < tc->PagesCount(); ++i) EXPECT_FALSE(tc->Pages(i)->Visible()) << i;

  // A click asks before it changes the active tab.
  std::vector<std::pair<int, int>> asked;
  tc->OnActiveTabChanging = [&](TObject*, int from, int to, bool& allow) {
    asked.emplace_back(from, to);
    allow = to != 3;
  };
  // A refused change is a click all the same: the tab's OnClick fires.
  int clicks3 = 0;
  Tab(tc, 3)->OnClick = [&](TObject*) { ++clicks3; };
  Tab(tc, 1)->PerformClick();
  Tab(tc, 3)->PerformClick();
  EXPECT_EQ(tc->ActiveTabIndex(), 1);
  EXPECT_FALSE(Tab(tc, 3)->Checked());
  EXPECT_EQ(clicks3, 1);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 3}}));
}

TEST_F(TabsTest, AutofitSharesTheRowWidth) {
  auto* tc = MakeTabs(5, 504);
  ASSERT_EQ(tc->TabToolbar()->Width(), 504);
  tc->SetTabAutofit(true);
  for (int i = 0; i < 5; ++i) {
    const RECT r = BoundsOf(tc, Tab(tc, i));
    EXPECT_EQ(r.right - r.left, 100) << i;
  }
  tc->SetTabAutofitMaxSize(80);
  for (int i = 0; i < 5; ++i) {
    const RECT r = BoundsOf(tc, Tab(tc, i));
    EXPECT_EQ(r.right - r.left, 80) << i;
  }
  // A hidden tab leaves its share to the others.
  tc->SetTabAutofitMaxSize(200);
  PageOf(tc, Tab(tc, 4))->SetTabVisible(false);
  tc->TabToolbar()->AutofitTabs();
  const RECT r = BoundsOf(tc, Tab(tc, 0));
  EXPECT_EQ(r.right - r.left, 125);
}

// An autofit row with a right-aligned spacer and an item after it ends at
// its right edge, at widths where the tabs' shares divide evenly and not.
TEST_F(TabsTest, AutofitRowWithASpacerAndAnItemAfterItEndsAtTheRightEdge) {
  for (int width : {504, 517, 300}) {
    SCOPED_TRACE(width);
    auto* tc = MakeTabs(4, width);
    auto* spacer = new TSbRightAlignSpacerItem(form);
    tc->Items()->AppendChild(spacer);
    auto* button = new TSbItem(form);
    button->SetCaption(L"Knop");
    tc->Items()->AppendChild(button);
    tc->SetTabAutofit(true);
    TSbTabToolbar* row = tc->TabToolbar();
    const RECT last = BoundsOf(tc, button), first = BoundsOf(tc, Tab(tc, 0));
    EXPECT_GT(last.right - last.left, 0);
    EXPECT_EQ(last.right, row->ClientWidth()) << "the first tab begins at " << first.left;
    EXPECT_EQ(BoundsOf(tc, spacer).left, BoundsOf(tc, Tab(tc, 3)).right);
  }
}

TEST_F(TabsTest, TabMaxSizeLimitsMeasuredTabsUnlessAnchored) {
  // Wide enough for the anchored tab's whole caption in any face the
  // machine resolves the row's font to (343 pixels in DejaVu Sans).
  auto* tc = MakeTabs(2, 800);
  Tab(tc, 0)->SetCaption(L"Een heel lange tabtitel die veel breder is dan honderd punten");
  Tab(tc, 1)->SetCaption(Tab(tc, 0)->WideCaption());
  Tab(tc, 1)->SetAnchored(true);
  tc->SetTabMaxSize(100);
  RECT r0 = BoundsOf(tc, Tab(tc, 0)), r1 = BoundsOf(tc, Tab(tc, 1));
  EXPECT_EQ(r0.right - r0.left, 100);
  EXPECT_GT(r1.right - r1.left, 100);
}

TEST_F(TabsTest, DeletingTheActiveTabActivatesItsNeighbour) {
  auto* tc = MakeTabs(5);
  tc->SetActiveTabIndex(3);
  TSbTabSheet* sheet3 = tc->GetPage(Tab(tc, 3));
  TSbTabItem* before = Tab(tc, 2);
  delete Tab(tc, 3);
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), before);
  EXPECT_EQ(tc->PagesCount(), 4);
  EXPECT_EQ(form->FindComponent("SbTabSheet4"), nullptr);
  (void)sheet3;
  EXPECT_TRUE(PageOf(tc, before)->Visible());

  tc->SetActiveTabIndex(0);
  tc->HandleNeeded();
  TSbTabItem* second = Tab(tc, 1);
  // The second tab moves to the first place: its activation is announced
  // once the delete is done, with the index it has then.
  std::vector<int> reported;
  tc->OnActiveTabChange = [&](TObject*, int index) { reported.push_back(index); };
  delete Tab(tc, 0);
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), second);
  for (int i = 0; i < 200 && reported.empty(); ++i) Application->ProcessMessages();
  EXPECT_EQ(reported, std::vector<int>{0});
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
  EXPECT_TRUE(PageOf(tc, second)->Visible());
  tc->OnActiveTabChange = TSbTabChangeEvent();

  // A sheet freed frees its tab.
  delete tc->GetPage(second);
  EXPECT_EQ(tc->Items()->CountChildren(), 2);
  EXPECT_EQ(tc->PagesCount(), 2);
}

// The user closes the active first tab with its close button, and the tab
// is freed: the tab that takes its place is reported once, at index 0.
TEST_F(TabsTest, ClosingTheActiveFirstTabByMouseReportsIndexZero) {
  form->Show();
  auto* tc = MakeTabs(3);
  tc->SetTabCloseButton(tcbActive);
  tc->SetActiveTabIndex(0);
  Tab(tc, 0)->OnTabClosing = [](TObject*, bool&, bool& free) { free = true; };
  TSbTabItem* second = Tab(tc, 1);
  std::vector<int> reported;
  tc->OnActiveTabChange = [&](TObject*, int index) { reported.push_back(index); };
  Application->ProcessMessages();
  TSbTabToolbar* row = tc->TabToolbar();
  row->View()->ValidatePositions();
  auto* v0 = static_cast<TSbTabItemViewer*>(Found(row->View()->Find(Tab(tc, 0)), "the viewer of the first tab"));
  ASSERT_TRUE(v0->CloseButtonShown());
  const RECT b = v0->CloseButtonRect();
  const LPARAM at = MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  PostMessageW(row->Handle(), WM_MOUSEMOVE, 0, at);
  PostMessageW(row->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(row->Handle(), WM_LBUTTONUP, 0, at);
  for (int i = 0; i < 500 && reported.empty(); ++i) Application->ProcessMessages();
  Application->ProcessMessages();
  EXPECT_EQ(tc->Items()->CountChildren(), 2);
  EXPECT_EQ(reported, std::vector<int>{0});
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), second);
  EXPECT_TRUE(PageOf(tc, second)->Visible());
  tc->OnActiveTabChange = TSbTabChangeEvent();
}

TEST_F(TabsTest, SheetsTakeTheFirstFreeNameAndTheFirstTabIsActive) {
  auto* taken = new TComponent(form);
  taken->SetName("SbTabSheet2");
  auto* tc = Make<TSbTabControl>();
  std::vector<int> changes;
  tc->OnActiveTabChange = [&](TObject*, int i) { changes.push_back(i); };
  TSbTabItem* a = tc->Add(L"Een");
  TSbTabItem* b = tc->Add(L"Twee");
  EXPECT_EQ(PageOf(tc, a)->Name(), "SbTabSheet1");
  EXPECT_EQ(PageOf(tc, b)->Name(), "SbTabSheet3");
  EXPECT_EQ(PageOf(tc, b)->Owner(), form);
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
  EXPECT_EQ(changes, std::vector<int>{0});
  auto* other = Make<TSbTabControl>();
  // ShowSheet with a sheet of another control changes nothing.
  TSbTabItem* c = other->Add(L"Drie");
  tc->ShowSheet(other->GetPage(c));
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
}

TEST_F(TabsTest, TheStreamedActiveIndexTakesEffectAfterLoadingWithoutAnEvent) {
  auto* tc = MakeTabs(3);
  int changes = 0, asks = 0;
  tc->OnActiveTabChange = [&](TObject*, int) { ++changes; };
  tc->OnActiveTabChanging = [&](TObject*, int, int, bool&) { ++asks; };
  tc->SetLoading(true);
  tc->SetActiveTabIndex(2);
  EXPECT_EQ(tc->ActiveTabIndex(), 0);  // only remembered while reading
  tc->Loaded();
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_TRUE(Tab(tc, 2)->Checked());
  EXPECT_FALSE(Tab(tc, 0)->Checked());
  EXPECT_TRUE(PageOf(tc, Tab(tc, 2))->Visible());
  EXPECT_FALSE(PageOf(tc, Tab(tc, 0))->Visible());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(asks, 0);
  tc->SetActiveTabIndex(1);
  EXPECT_EQ(changes, 1);
}

TEST_F(TabsTest, ClosingTabs) {
  auto* tc = MakeTabs(4);
  tc->SetTabCloseButton(tcbActive);
  std::vector<TSbTabItem*> closed;
  for (int i = 0; i < 4; ++i) Tab(tc, i)->OnTabClose = [&](TObject* s) { closed.push_back(static_cast<TSbTabItem*>(s)); };
  TSbTabItem* tabs[4] = {Tab(tc, 0), Tab(tc, 1), Tab(tc, 2), Tab(tc, 3)};

  tc->SetActiveTabIndex(1);
  tabs[1]->CloseTab();  // the next visible tab takes over
  EXPECT_FALSE(tabs[1]->Visible());
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  tc->SetActiveTabIndex(3);
  tabs[3]->CloseTab();  // the last one: the previous visible tab
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_EQ(closed, (std::vector<TSbTabItem*>{tabs[1], tabs[3]}));

  tabs[2]->OnTabClosing = [](TObject*, bool& allow, bool&) { allow = false; };
  tabs[2]->CloseTab();
  EXPECT_TRUE(tabs[2]->Visible());
  tabs[2]->OnTabClosing = [](TObject*, bool&, bool& free) { free = true; };
  tabs[2]->CloseTab();
  EXPECT_EQ(tc->Items()->CountChildren(), 3);
  EXPECT_EQ(tc->PagesCount(), 3);
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), tabs[0]);

  // Only the active tab shows the close button; a release over it closes.
  tabs[1]->SetVisible(true);
  TSbTabToolbar* row = tc->TabToolbar();
  row->HandleNeeded();
  row->View()->ValidatePositions();
  auto* v0 = static_cast<TSbTabItemViewer*>(row->View()->Find(tabs[0]));
  auto* v1 = static_cast<TSbTabItemViewer*>(row->View()->Find(tabs[1]));
  ASSERT_NE(v0, nullptr);
  ASSERT_NE(v1, nullptr);
  EXPECT_TRUE(v0->CloseButtonShown());
  EXPECT_FALSE(v1->CloseButtonShown());
  const RECT b = v0->CloseButtonRect();
  const POINT p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  Send(row, WM_MOUSEMOVE, 0, p);
  EXPECT_EQ(v0->CloseButtonState, 2);
  Send(row, WM_LBUTTONDOWN, MK_LBUTTON, p);
  Send(row, WM_LBUTTONUP, 0, p);
  EXPECT_FALSE(tabs[0]->Visible());
  EXPECT_EQ(tc->TabToolbar()->ActiveTab(), tabs[1]);

  // A middle click closes the tab under the pointer when asked to.
  tc->SetTabCloseMiddleClick(true);
  row->View()->ValidatePositions();
  const RECT r1 = Found(row->View()->Find(tabs[1]), "the viewer of the second tab")->Bounds;
  Send(row, WM_MBUTTONUP, 0, POINT{r1.left + 3, r1.top + 3});
  EXPECT_FALSE(tabs[1]->Visible());
}

TEST_F(TabsTest, DraggingTheActiveTabWithTheMouseReordersIt) {
  auto* tc = MakeTabs(4);
  // A second row, which takes no tab of the first.
  auto* other = MakeTabs(3);
  other->SetBounds(0, 220, 400, 100);
  tc->SetTabDragReorder(true);
  other->SetTabDragReorder(true);
  std::vector<int> moves;
  tc->OnActiveTabReorder = [&](TObject*, int i) { moves.push_back(i); };
  TSbTabItem* a = Tab(tc, 0);
  TSbTabSheet* sheetA = tc->GetPage(a);
  TSbTabToolbar* row = tc->TabToolbar();
  ParkPointer();
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpUntil([&] { return Screen->ActiveForm() == form; });
  auto onRow = [&](TSbCustomTabSet* set, TTBCustomItem* item, int dx) {
    const RECT r = BoundsOf(set, item);
    return ScreenPointOf(set->TabToolbar(), dx < 0 ? r.right + dx : r.left + dx, (r.top + r.bottom) / 2);
  };

  // A press on the active tab is no drag until the pointer moves.
  MoveMouseTo(onRow(tc, a, 5));
  LeftDown();
  auto* drag = dynamic_cast<TSbTabItemDragObject*>(DragObjectInProgress());
  ASSERT_NE(nullptr, drag);
  EXPECT_EQ(row, drag->SourceToolbar());
  EXPECT_EQ(a, drag->DraggedItem());
  EXPECT_FALSE(DragActive());
  // Past the middle of the third tab: the tab moves there while dragged.
  MoveMouseTo(onRow(tc, Tab(tc, 2), -3));
  EXPECT_TRUE(DragActive());
  EXPECT_EQ(2, tc->Items()->IndexOfChild(a));
  EXPECT_EQ(Screen->Cursors(crDrag), GetCursor());
  // Over the other row nothing is taken.
  MoveMouseTo(onRow(other, Tab(other, 1), 5));
  EXPECT_EQ(Screen->Cursors(crNoDrop), GetCursor());
  EXPECT_EQ(3, other->Items()->CountChildren());
  // Back before the first tab's middle: the tab moves to the front again.
  MoveMouseTo(onRow(tc, Tab(tc, 0), 3));
  EXPECT_EQ(0, tc->Items()->IndexOfChild(a));
  MoveMouseTo(onRow(tc, Tab(tc, 2), -3));
  LeftUp();
  EXPECT_FALSE(DragObjectInProgress());
  EXPECT_EQ(tc->Items()->IndexOfChild(a), 2);
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_EQ((std::vector<int>{2, 0, 2}), moves);
  // The tab keeps its sheet and every other tab too.
  EXPECT_EQ(tc->PagesCount(), 4);
  EXPECT_EQ(tc->GetPage(a), sheetA);
  EXPECT_TRUE(sheetA->Visible());

  // A tab that is not active is clicked, not dragged.
  ClickAt(onRow(tc, Tab(tc, 0), 5));
  EXPECT_EQ(0, tc->ActiveTabIndex());
  EXPECT_FALSE(DragObjectInProgress());
  tc->SetActiveTabIndex(2);

  tc->OnActiveTabReordering = [](TObject*, int, int, bool& allow) { allow = false; };
  EXPECT_FALSE(row->ReorderActiveTab(0));
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  tc->OnActiveTabReordering = nullptr;
  auto* spacer = new TSbRightAlignSpacerItem(form);
  tc->Items()->InsertChild(3, spacer);
  EXPECT_FALSE(row->ReorderActiveTab(4));  // never past a right-align spacer
  EXPECT_TRUE(row->ReorderActiveTab(0));
  EXPECT_EQ(tc->Items()->ChildAt(0), a);
}

// A row too narrow for its tabs shows one run of them around the active
// tab; the others wait in the cache and come back in order.
TEST_F(TabsTest, TabsThatDoNotFitAreHiddenAndTheActiveTabIsScrolledIntoView) {
  auto* tc = MakeTabs(10, 300);
  TSbTabToolbar* row = tc->TabToolbar();
  auto shown = [&] {
    std::vector<int> v;
    for (int i = 0; i < 10; ++i)
      if (Tab(tc, i)->Visible()) v.push_back(i);
    return v;
  };
  auto expectOneRunThatFits = [&](const char* when) {
    const std::vector<int> v = shown();
    ASSERT_FALSE(v.empty()) << when;
    EXPECT_EQ(v.back() - v.front() + 1, static_cast<int>(v.size())) << when;
    EXPECT_LE(BoundsOf(tc, Tab(tc, v.back())).right, row->ClientWidth()) << when;
    EXPECT_EQ(row->HiddenItems()->Count(), 10 - static_cast<int>(v.size())) << when;
  };
  std::vector<int> v = shown();
  ASSERT_GE(v.size(), 2u);
  ASSERT_LT(v.size(), 10u);
  EXPECT_EQ(v.front(), 0);
  expectOneRunThatFits("made");

  int changes = 0;
  tc->OnActiveTabChange = [&](TObject*, int) { ++changes; };
  tc->SetActiveTabIndex(9);  // far right: scrolled into view
  EXPECT_TRUE(Tab(tc, 9)->Visible());
  EXPECT_FALSE(Tab(tc, 0)->Visible());
  EXPECT_EQ(shown().back(), 9);
  EXPECT_TRUE(PageOf(tc, Tab(tc, 9))->Visible());
  EXPECT_EQ(changes, 1);
  expectOneRunThatFits("far right");

  tc->SetActiveTabIndex(0);  // and back to the left end
  EXPECT_EQ(shown().front(), 0);
  expectOneRunThatFits("left end");

  // One step right shows the next tab and hides from the left.
  const int next = shown().back() + 1;
  row->ScrollTabs(true);
  EXPECT_TRUE(Tab(tc, next)->Visible());
  EXPECT_FALSE(Tab(tc, 0)->Visible());
  expectOneRunThatFits("scrolled right");
  row->ScrollTabs(false);
  EXPECT_TRUE(Tab(tc, 0)->Visible());
  expectOneRunThatFits("scrolled left");

  // A tab hidden on purpose stays hidden when the row widens; the rest
  // come back in their order.
  PageOf(tc, Tab(tc, 8))->SetTabVisible(false);
  tc->SetWidth(1500);
  row->RightAlignItems();
  v = shown();
  EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(row->HiddenItems()->Count(), 0);
  EXPECT_EQ(tc->ActiveTabIndex(), 0);

  // Narrow again: a tab freed while hidden for room leaves the cache; the
  // rest stay hidden until the form goes.
  tc->SetWidth(300);
  row->RightAlignItems();
  ASSERT_GT(row->HiddenItems()->Count(), 1);
  TTBCustomItem* hidden = row->HiddenItems()->Items(0)->Item;
  const int before = row->HiddenItems()->Count();
  delete hidden;
  EXPECT_EQ(row->HiddenItems()->Count(), before - 1);
  EXPECT_EQ(row->HiddenItems()->IndexOf(hidden), -1);
}

// The active tab and the pane below (or above) it look as one: the pane's
// edge is not drawn under the active tab, in every look, also after the
// row scrolled a far tab into view.
TEST_F(TabsTest, TheActiveTabMergesWithThePane) {
  form->SetBounds(0, 0, 600, 300);
  auto* top = Make<TSbTabControl>();
  top->SetBounds(8, 8, 270, 120);
  for (const wchar_t* c : {L"Ongekoppeld", L"Gekoppeld", L"Ontbrekend", L"Voorbeeld", L"Zoeken", L"Info", L"Back-up"})
    top->Add(c);
  top->SetActiveTabIndex(5);
  auto* bottom = Make<TSbTabControl>();
  bottom->SetBounds(300, 8, 270, 120);
  bottom->SetTabPosition(ttpBottom);
  for (const wchar_t* c : {L"Bestanden", L"Gekoppeld", L"Info"}) bottom->Add(c);
  bottom->SetActiveTabIndex(1);
  auto* plain = Make<TSbTabSet>();  // no sheets: the tab set paints its own pane
  plain->SetBounds(8, 150, 270, 80);
  for (const wchar_t* c : {L"Een", L"Twee", L"Drie"}) {
    auto* tab = new TSbTabItem(form);
    tab->SetCaption(c);
    plain->Items()->AppendChild(tab);
  }
  plain->SetActiveTabIndex(1);
  form->Show();
  ASSERT_FALSE(Tab(top, 0)->Visible()) << "the far tab was scrolled into view";
  ASSERT_TRUE(Tab(top, 5)->Visible());

  auto paint = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    auto bitmap = std::make_unique<TBitmap>();
    PaintInto(form, *bitmap);
    SaveAsPng(*bitmap, AnsiString("tabs_merged_") + file + ".png");
    return bitmap;
  };
  paint("Default", "Themes");
  paint("Leopard", "Leopard");
  {
    TSeamGuard guard;
    Seams().ThemesActive = [] { return false; };
    GetSkinManager()->BroadcastSkinChange();
    auto bitmap = paint("Default", "Classic");
    // The classic pane's top edge is clWindow except under the active tab,
    // where the tab's face runs on into the pane.
    struct Case {
      TSbCustomTabSet* set;
      int active, other;
    } cases[] = {{top, 5, 4}, {bottom, 1, 2}, {plain, 1, 0}};
    for (const Case& c : cases) {
      const RECT pane = c.set->PaneRect();
      const int edge = c.set->TabPosition() == ttpTop ? pane.top : pane.bottom - 1;
      auto at = [&](int tab) {
        const RECT r = BoundsOf(c.set, c.set->Items()->ChildAt(tab));
        const int x = c.set->Left() + c.set->TabToolbar()->Left() + (r.left + r.right) / 2;
        return ColorToRGB(bitmap->Canvas()->Pixels(x, c.set->Top() + edge));
      };
      if (c.set->TabPosition() == ttpTop) {
        EXPECT_EQ(at(c.other), ColorToRGB(clWindow)) << c.set->Name();
      }
      EXPECT_EQ(at(c.active), ColorToRGB(clBtnFace)) << c.set->Name();
    }
  }
  GetSkinManager()->SelectSkin("Default");
  form->Hide();
}

// A sheet's controls start right at its edge next to the row, and the
// pane's edge there stays in sight on the screen even under a control
// placed at the very top (or bottom) of the sheet.
TEST_F(TabsTest, ThePaneEdgeNextToTheRowStaysInSightAboveTheSheet) {
  TSeamGuard guard;
  DefaultLook(false);
  auto* top = MakeTabs(3, 300);
  top->SetBounds(8, 8, 300, 150);
  auto* bottom = MakeTabs(3, 300);
  bottom->SetBounds(8, 170, 300, 150);
  bottom->SetTabPosition(ttpBottom);
  struct Placed {
    TSbTabControl* tc;
    TPanel* aligned;  // along the sheet's edge next to the row
    TPanel* free;     // placed by hand against that edge
  };
  std::vector<Placed> placed;
  for (TSbTabControl* tc : {top, bottom}) {
    TSbTabSheet* sheet = PageOf(tc, Tab(tc, 1));
    const bool atTop = tc->TabPosition() == ttpTop;
    TPanel* aligned = ColouredPanel(sheet, clLime);
    aligned->SetHeight(20);
    aligned->SetAlign(atTop ? alTop : alBottom);
    placed.push_back({tc, aligned, ColouredPanel(sheet, clRed)});
  }
  ParkPointer();
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpUntil([&] { return Screen->ActiveForm() == form; });
  // The user brings the sheets up by clicking their tabs.
  for (const Placed& p : placed) {
    const RECT r = BoundsOf(p.tc, Tab(p.tc, 1));
    ClickAt(ScreenPointOf(p.tc->TabToolbar(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_EQ(p.tc->ActiveTabIndex(), 1) << p.tc->Name();
    const int h = p.free->Parent()->ClientHeight();
    p.free->SetBounds(180, p.tc->TabPosition() == ttpTop ? 0 : h - 30, 60, 30);
    p.free->BringToFront();
  }
  Application->ProcessMessages();
  TRootPicture shot("tabs_pane_edge_root.png");
  ASSERT_TRUE(shot.Ok());
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.tc->TabPosition() == ttpTop ? "tabs on top" : "tabs below");
    TSbTabSheet* sheet = PageOf(p.tc, Tab(p.tc, 1));
    const bool atTop = p.tc->TabPosition() == ttpTop;
    // In the sheet: no room kept next to the row, 2 pixels on the left.
    EXPECT_EQ(p.aligned->Left(), 2);
    EXPECT_EQ(atTop ? p.aligned->Top() : sheet->ClientHeight() - p.aligned->Top() - p.aligned->Height(), 0);
    // On the screen: the pane's outer edge line (clWindow in the classic
    // look) runs on above (below) both panels, which follow right after
    // the pane's 2-pixel edge.
    const RECT pane = p.tc->PaneRect();
    const int edge = atTop ? pane.top : pane.bottom - 1;
    const int inside = atTop ? pane.top + TSbCustomTabSet::PaneEdge : pane.bottom - 1 - TSbCustomTabSet::PaneEdge;
    const RECT active = p.tc->ActiveTabRect();
    ASSERT_FALSE(IsRectEmpty(&active));
    for (TPanel* panel : {p.aligned, p.free}) {
      // Right of the tabs, where the edge is not the active tab's.
      const int x = p.tc->ScreenToClient(ScreenPointOf(panel, panel->Width() - 10, 0)).x;
      ASSERT_GE(x, active.right + 4);
      EXPECT_EQ(shot.At(p.tc, x, edge), ColorToRGB(clWindow)) << panel->Color();
      EXPECT_EQ(shot.At(p.tc, x, inside), ColorToRGB(panel->Color()));
    }
    // Under the active tab its face runs on over the edge.
    EXPECT_EQ(shot.At(p.tc, (active.left + active.right) / 2, edge), ColorToRGB(clBtnFace));
  }
  form->Hide();
}

// Under themes the active tab is 2 pixels wider on each side that has a
// neighbour, and those pixels lie over the neighbours, where the active
// tab itself cannot paint: the neighbours draw its edge again, so the
// screen shows the whole selected tab as the theme draws it, above a pane
// and (mirrored) below one.
TEST_F(TabsTest, TheActiveThemedTabShowsWholeOverItsNeighbours) {
  TSeamGuard guard;
  DefaultLook(true);
  auto* top = MakeTabs(3, 300);
  top->SetBounds(8, 8, 300, 110);
  auto* bottom = MakeTabs(3, 300);
  bottom->SetBounds(8, 130, 300, 110);
  bottom->SetTabPosition(ttpBottom);
  for (TSbTabControl* tc : {top, bottom}) tc->SetActiveTabIndex(1);
  // The first tab active: drawn as the theme's leftmost tab, over its one
  // neighbour and 2 pixels to the left of its place, left edge line and
  // all.
  auto* leftmost = MakeTabs(3, 300);
  leftmost->SetBounds(8, 252, 300, 100);
  leftmost->SetActiveTabIndex(1);
  ShowInFront(form);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  Application->ProcessMessages();
  // The user brings the first tab up by clicking it.
  const RECT r0 = BoundsOf(leftmost, Tab(leftmost, 0));
  ClickAt(ScreenPointOf(leftmost->TabToolbar(), (r0.left + r0.right) / 2, (r0.top + r0.bottom) / 2));
  ASSERT_EQ(leftmost->ActiveTabIndex(), 0);
  ParkPointer();
  Application->ProcessMessages();
  ASSERT_EQ(GetSkinManager()->GetSkinKind(), skkThemes);
  TRootPicture shot("tabs_themed_edges.png");
  ASSERT_TRUE(shot.Ok());
  for (TSbTabControl* tc : {top, bottom}) {
    SCOPED_TRACE(tc->TabPosition() == ttpTop ? "tabs on top" : "tabs below");
    const RECT prev = BoundsOf(tc, Tab(tc, 0)), active = BoundsOf(tc, Tab(tc, 1)), next = BoundsOf(tc, Tab(tc, 2));
    ASSERT_EQ(prev.right, active.left);
    ASSERT_EQ(next.left, active.right);
    const TTabEdgeCheck check = CheckActiveTabEdges(shot, tc);
    EXPECT_EQ(check.Strips, 2);
    EXPECT_GE(check.Compared, 2 * (active.bottom - active.top)) << "the theme's selected tab covers the strips";
    EXPECT_EQ(check.Wrong, 0) << check.FirstWrong;
  }
  const TTabEdgeCheck check = CheckActiveTabEdges(shot, leftmost);
  EXPECT_EQ(check.Strips, 2);
  EXPECT_GT(check.Compared, 0);
  EXPECT_EQ(check.Wrong, 0) << check.FirstWrong;
  form->Hide();
}

// A new skin reaches the sheets of a tab control on a plain form: they
// show the new pane on the screen and align their children to the room the
// new look leaves them (4 pixels on the far sides under themes, 2 else).
TEST_F(TabsTest, ASkinChangeRepaintsTheSheetsAndRealignsTheirChildren) {
  TSeamGuard guard;
  DefaultLook(true);
  auto* tc = MakeTabs(2, 300);
  tc->SetBounds(8, 8, 300, 160);
  TSbTabSheet* sheet = PageOf(tc, Tab(tc, 0));
  TPanel* filler = ColouredPanel(sheet, clLime);
  filler->SetHeight(40);
  filler->SetAlign(alTop);
  ParkPointer();
  form->Show();
  Application->ProcessMessages();
  ASSERT_EQ(GetSkinManager()->GetSkinKind(), skkThemes);
  EXPECT_EQ(filler->Width(), sheet->ClientWidth() - 2 - 4);
  // Below the filler the sheet shows its pane.
  const int x = sheet->ClientWidth() / 2, y = 60;
  const COLORREF leopardPane = RGB(0xDD, 0xE4, 0xEA);
  {
    TRootPicture before("tabs_skin_change_before.png");
    ASSERT_TRUE(before.Ok());
    ASSERT_NE(before.At(sheet, x, y), leopardPane);
  }
  GetSkinManager()->SelectSkin("Leopard");
  Application->ProcessMessages();
  EXPECT_EQ(filler->Width(), sheet->ClientWidth() - 2 - 2);
  TRootPicture after("tabs_skin_change_after.png");
  ASSERT_TRUE(after.Ok());
  EXPECT_EQ(after.At(sheet, x, y), leopardPane);
  GetSkinManager()->SelectSkin("Default");
  form->Hide();
}

// The tabs take the tab control's colour: in the classic look the pane is
// filled with it and the active tab, drawn in it, runs on into the pane
// without a seam.
TEST_F(TabsTest, TheTabsTakeTheTabControlsColour) {
  TSeamGuard guard;
  DefaultLook(false);
  auto* tc = MakeTabs(3, 300);
  tc->SetBounds(8, 8, 300, 150);
  const TColor tint = static_cast<TColor>(RGB(0xC0, 0xE0, 0xFF));
  tc->SetColor(tint);
  EXPECT_EQ(tc->TabToolbar()->TabColor(), tint);
  ParkPointer();
  form->Show();
  Application->ProcessMessages();
  TRootPicture shot("tabs_colour_root.png");
  ASSERT_TRUE(shot.Ok());
  const RECT pane = tc->PaneRect(), active = tc->ActiveTabRect();
  ASSERT_FALSE(IsRectEmpty(&active));
  const int x = (active.left + active.right) / 2;
  EXPECT_EQ(shot.At(tc, x, pane.top), static_cast<COLORREF>(tint));
  EXPECT_EQ(shot.At(tc, x, pane.top + 20), static_cast<COLORREF>(tint));
  form->Hide();
}

TEST_F(TabsTest, TheEmptySheetIsInFrontWhileNoTabIsActive) {
  auto* tc = Make<TSbTabControl>();
  TSbTabSheet* empty = tc->EmptySheet();
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Visible());
  EXPECT_EQ(empty->Item(), nullptr);
  EXPECT_EQ(tc->PagesCount(), 0);
  EXPECT_FALSE(empty->ControlStyle() & csAcceptsControls);
  // Without a tab the sheet has no caption, image or tab to show.
  empty->SetCaption(WideString(L"Leeg"));
  EXPECT_EQ(empty->WideCaption(), L"");
  EXPECT_EQ(empty->ImageIndex(), -1);
  EXPECT_FALSE(empty->TabVisible());

  TSbTabItem* a = tc->Add(L"Een");
  TSbTabItem* b = tc->Add(L"Twee");
  EXPECT_FALSE(empty->Visible());
  EXPECT_TRUE(PageOf(tc, a)->Visible());
  tc->SetActiveTabIndex(-1);
  EXPECT_TRUE(empty->Visible());
  EXPECT_FALSE(PageOf(tc, a)->Visible());
  tc->ShowSheet(tc->GetPage(b));
  EXPECT_FALSE(empty->Visible());
  delete b;
  delete a;  // the last tab gone: the bare pane again
  EXPECT_EQ(tc->ActiveTabIndex(), -1);
  EXPECT_TRUE(empty->Visible());
}

// The posted re-activation applies the active tab again, with its event;
// the background-changed message is answered.
TEST_F(TabsTest, TheControlMessagesOfATabSet) {
  auto* tc = MakeTabs(3);
  tc->SetActiveTabIndex(1);
  std::vector<int> changes;
  tc->OnActiveTabChange = [&](TObject*, int i) { changes.push_back(i); };
  PageOf(tc, Tab(tc, 1))->SetVisible(false);
  SendMessageW(tc->Handle(), ReactivateTabMessage, 0, 0);
  EXPECT_EQ(changes, std::vector<int>{1});
  EXPECT_EQ(tc->ActiveTabIndex(), 1);
  EXPECT_TRUE(PageOf(tc, Tab(tc, 1))->Visible());
  tc->SetActiveTabIndex(-1);
  changes.clear();
  SendMessageW(tc->Handle(), ReactivateTabMessage, 0, 0);  // no active tab: nothing
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(SendMessageW(tc->Handle(), TabSetBackgroundChangedMessage, 0, 0), 1);
}

TEST_F(TabsTest, ASheetShownAgainGivesTheFocusBackToItsControl) {
  auto* tc = MakeTabs(3);
  TSbTabSheet* s0 = PageOf(tc, Tab(tc, 0));
  TSbTabSheet* s1 = PageOf(tc, Tab(tc, 1));
  auto edit = [&](TSbTabSheet* sheet, int top) {
    auto* e = new TEdit(form);
    e->SetParent(sheet);
    e->SetBounds(10, top, 100, 21);
    return e;
  };
  TEdit* first = edit(s0, 10);
  TEdit* second = edit(s0, 40);
  TEdit* other = edit(s1, 10);
  form->Show();
  Application->ProcessMessages();
  second->SetFocus();
  ASSERT_TRUE(second->Focused());

  tc->SetActiveTabIndex(1);  // a sheet never focused: its first control
  EXPECT_EQ(s0->FocusedControl(), second);
  EXPECT_TRUE(other->Focused());
  tc->SetActiveTabIndex(0);
  EXPECT_TRUE(second->Focused());
  EXPECT_FALSE(first->Focused());
  EXPECT_EQ(s0->FocusedControl(), nullptr);

  // A remembered control that is freed is forgotten.
  tc->SetActiveTabIndex(2);
  EXPECT_EQ(s0->FocusedControl(), second);
  delete second;
  EXPECT_EQ(s0->FocusedControl(), nullptr);
  TEdit* third = edit(PageOf(tc, Tab(tc, 2)), 10);
  third->SetFocus();
  tc->SetActiveTabIndex(0);  // nothing remembered: the sheet's first control
  EXPECT_TRUE(first->Focused());
  // A focus outside the tab control stays where it is.
  auto* outside = new TEdit(form);
  outside->SetParent(form);
  outside->SetBounds(0, 250, 100, 21);
  outside->SetFocus();
  tc->SetActiveTabIndex(1);
  EXPECT_TRUE(outside->Focused());
  form->Hide();
}

// Written with its form and read back, a tab control has its tabs, sheets,
// settings, active tab and the tabs hidden for room again; reading it fires
// no active-tab event.
TEST_F(TabsTest, AFormStreamKeepsTheActiveTabAndTheHiddenTabs) {
  for (TClass c : {TCountingTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  form->SetName("Hoofd");
  auto* tc = new TCountingTabControl(form);
  tc->SetParent(form);
  tc->SetName("Tabs");
  tc->SetBounds(0, 0, 300, 200);
  tc->SetTabCloseButton(tcbActive);
  for (int i = 0; i < 8; ++i) {
    TSbTabItem* tab = tc->Add(WideString(L"Tabblad ") + static_cast<wchar_t>(L'A' + i));
    tab->SetName(AnsiString("Tab") + static_cast<char>('A' + i));
  }
  tc->SetActiveTabIndex(6);
  TSbTabToolbar* row = tc->TabToolbar();
  std::vector<AnsiString> hidden;
  for (int i = 0; i < row->HiddenItems()->Count(); ++i) hidden.push_back(row->HiddenItems()->Items(i)->Name());
  ASSERT_GE(hidden.size(), 2u);
  ASSERT_FALSE(Tab(tc, 0)->Visible());

  TMemoryStream ms;
  WriteComponentToStream(&ms, form);
  {
    TMemoryStream text;
    ms.SetPosition(0);
    ObjectBinaryToText(&ms, &text);
    const std::string t(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
    EXPECT_NE(t.find("HiddenItems"), std::string::npos);
    EXPECT_NE(t.find("TabItem = "), std::string::npos);
    EXPECT_NE(t.find("ActiveTabIndex = 6"), std::string::npos);
  }
  ms.SetPosition(0);
  auto copy = std::make_unique<TForm>(nullptr);
  g_streamedTabChanges = 0;
  ReadComponentFromStream(&ms, copy.get());
  EXPECT_EQ(g_streamedTabChanges, 0);
  auto* back = dynamic_cast<TCountingTabControl*>(copy->FindComponent("Tabs"));
  ASSERT_NE(back, nullptr);
  back->SetParent(copy.get());
  EXPECT_EQ(back->ActiveTabIndex(), 6);
  EXPECT_EQ(back->TabCloseButton(), tcbActive);
  ASSERT_EQ(back->Items()->CountChildren(), 8);
  ASSERT_EQ(back->PagesCount(), 8);
  for (int i = 0; i < 8; ++i) {
    TSbTabSheet* sheet = back->GetPage(Tab(back, i));
    ASSERT_NE(sheet, nullptr) << i;
    EXPECT_EQ(sheet->Name(), PageOf(tc, Tab(tc, i))->Name()) << i;
    EXPECT_EQ(sheet->WideCaption(), Tab(tc, i)->WideCaption()) << i;
    EXPECT_EQ(sheet->Visible(), i == 6) << i;
    EXPECT_EQ(Tab(back, i)->Visible(), Tab(tc, i)->Visible()) << i;
  }
  EXPECT_TRUE(Tab(back, 6)->Checked());
  EXPECT_FALSE(back->EmptySheet()->Visible());
  TSbTabToolbar* backRow = back->TabToolbar();
  ASSERT_EQ(backRow->HiddenItems()->Count(), static_cast<int>(hidden.size()));
  for (size_t i = 0; i < hidden.size(); ++i) {
    TSbItemCache* e = backRow->HiddenItems()->Items(static_cast<int>(i));
    EXPECT_EQ(e->Name(), hidden[i]) << i;
    EXPECT_EQ(e->Item, copy->FindComponent(hidden[i])) << i;
  }

  // The hidden tabs come back in order; the handler now hears the change.
  back->SetActiveTabIndex(0);
  EXPECT_EQ(g_streamedTabChanges, 1);
  EXPECT_TRUE(Tab(back, 0)->Visible());
  EXPECT_TRUE(Tab(back, 1)->Visible());
  EXPECT_TRUE(PageOf(back, Tab(back, 0))->Visible());
}

// A sheet read for a tab of another row: that tab cannot join this row.
TEST_F(TabsTest, ATabThatHasASheetCannotBeInsertedAgain) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  const std::string text =
      "object Vorm: TForm\n"
      "  object Tabs: TSbTabControl\n"
      "    object TabA: TSbTabItem\n"
      "      Caption = 'Een'\n"
      "    end\n"
      "    object SheetA: TSbTabSheet\n"
      "      TabItem = 'TabA'\n"
      "    end\n"
      "    object SheetB: TSbTabSheet\n"
      "      TabItem = 'TabB'\n"
      "    end\n"
      "  end\n"
      "  object Other: TSbTabControl\n"
      "    object TabB: TSbTabItem\n"
      "      Caption = 'Twee'\n"
      "    end\n"
      "  end\n"
      "end\n";
  TMemoryStream in, bin;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  ReadComponentFromStream(&bin, form);
  auto* tabs = static_cast<TSbTabControl*>(form->FindComponent("Tabs"));
  auto* other = static_cast<TSbTabControl*>(form->FindComponent("Other"));
  auto* tabB = static_cast<TSbTabItem*>(form->FindComponent("TabB"));
  ASSERT_TRUE(tabs && other && tabB);
  EXPECT_EQ(tabs->PagesCount(), 2);
  EXPECT_EQ(tabs->GetPage(tabB), form->FindComponent("SheetB"));
  EXPECT_EQ(tabs->ActiveTabIndex(), -1);
  other->Items()->RemoveChild(tabB);
  try {
    tabs->Items()->AppendChild(tabB);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TabSheet Already Exists");
  }
  EXPECT_EQ(tabs->PagesCount(), 2);
}

namespace {

// A form whose tab control holds the tab TabA and its sheet SheetA, open
// for more of the control and of the form.
const std::string kTabsWithSheetA =
    "object Vorm: TForm\n"
    "  object Tabs: TSbTabControl\n"
    "    object TabA: TSbTabItem\n"
    "      Caption = 'Een'\n"
    "    end\n"
    "    object SheetA: TSbTabSheet\n"
    "      TabItem = 'TabA'\n"
    "    end\n";

void ReadFormText(const std::string& text, TComponent* root) {
  TMemoryStream in, bin;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  ReadComponentFromStream(&bin, root);
}

}  // namespace

// A form stream that fails after a tab and its sheet were read: freeing the
// sheet takes its tab with it, and the read's undo frees each only once
// (with the failure inside the sheet and after it); the read error reaches
// the caller and the form is left as it was.
TEST_F(TabsTest, AFailedReadFreesATabAndItsSheetOnce) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  const std::string start =
      "object Vorm: TForm\n"
      "  object Tabs: TSbTabControl\n"
      "    object TabA: TSbTabItem\n"
      "      Caption = 'Een'\n"
      "    end\n"
      "    object SheetA: TSbTabSheet\n"
      "      TabItem = 'TabA'\n";
  const std::string inside = start + "      object Binnen: TOnbekendDing\n      end\n    end\n  end\nend\n";
  const std::string after = start + "    end\n    object TabB: TSbTabItem\n      Bestaatniet = 1\n    end\n  end\nend\n";
  const int owned = form->ComponentCount();
  for (const std::string& text : {inside, after}) {
    EXPECT_ANY_THROW(ReadFormText(text, form));
    EXPECT_EQ(form->ComponentCount(), owned);
    EXPECT_EQ(form->FindComponent("Tabs"), nullptr);
    EXPECT_EQ(form->FindComponent("TabA"), nullptr);
  }
  // The same form reads a sound stream afterwards.
  ReadFormText(start + "    end\n  end\nend\n", form);
  auto* tabs = static_cast<TSbTabControl*>(form->FindComponent("Tabs"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->PagesCount(), 1);
}

// A sheet without a tab (its tab is not in the stream) is written with its
// form and reads back, still on its tab control and still without a tab.
TEST_F(TabsTest, ASheetWithoutATabSurvivesARoundTrip) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  form->SetName("Vorm");
  ReadFormText(kTabsWithSheetA +
      "    object Los: TSbTabSheet\n"
      "      TabItem = 'Weg'\n"
      "    end\n"
      "  end\n"
      "end\n",
      form);
  auto* tabs = static_cast<TSbTabControl*>(form->FindComponent("Tabs"));
  auto* loose = static_cast<TSbTabSheet*>(form->FindComponent("Los"));
  ASSERT_TRUE(tabs && loose);
  ASSERT_EQ(loose->Parent(), tabs);
  EXPECT_EQ(loose->Item(), nullptr);
  EXPECT_EQ(tabs->PagesCount(), 1);
  TMemoryStream ms;
  WriteComponentToStream(&ms, form);
  for (int round = 0; round < 2; ++round) {
    auto copy = std::make_unique<TForm>(nullptr);
    ms.SetPosition(0);
    ReadComponentFromStream(&ms, copy.get());
    auto* back = dynamic_cast<TSbTabControl*>(copy->FindComponent("Tabs"));
    auto* backLoose = dynamic_cast<TSbTabSheet*>(copy->FindComponent("Los"));
    ASSERT_TRUE(back && backLoose) << round;
    EXPECT_EQ(backLoose->Parent(), back);
    EXPECT_EQ(backLoose->Item(), nullptr);
    EXPECT_EQ(back->PagesCount(), 1);
    EXPECT_NE(copy->FindComponent("SheetA"), nullptr);
    // Written again, the copy gives the same stream.
    TMemoryStream again;
    WriteComponentToStream(&again, copy.get());
    EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), size_t(again.Size())),
              std::string(static_cast<const char*>(ms.Memory()), size_t(ms.Size())));
  }
}

// A sheet outside any tab control (on the form or on a panel) is written
// with the form like its other components and reads back onto the form:
// the form read back holds the same components, and writing it again
// gives the same stream.
TEST_F(TabsTest, ASheetWithoutItsTabControlSurvivesARoundTrip) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass(),
                   TPanel::StaticClass()})
    RegisterClass(c);
  form->SetName("Vorm");
  ReadFormText(kTabsWithSheetA +
      "  end\n"
      "  object OpVorm: TSbTabSheet\n"
      "  end\n"
      "  object Paneel: TPanel\n"
      "  end\n"
      "end\n",
      form);
  auto* onForm = dynamic_cast<TSbTabSheet*>(form->FindComponent("OpVorm"));
  auto* panel = dynamic_cast<TPanel*>(form->FindComponent("Paneel"));
  ASSERT_TRUE(onForm && panel);
  EXPECT_EQ(onForm->Parent(), form);
  auto* onPanel = new TSbTabSheet(form);
  onPanel->SetName("OpPaneel");
  onPanel->SetParent(panel);
  auto names = [](TComponent* root) {
    std::vector<std::string> n;
    for (int i = 0; i < root->ComponentCount(); ++i)
      n.push_back(std::string(root->Components(i)->ClassName()) + " " + root->Components(i)->Name());
    std::sort(n.begin(), n.end());
    return n;
  };
  TMemoryStream ms;
  WriteComponentToStream(&ms, form);
  auto copy = std::make_unique<TForm>(nullptr);
  ms.SetPosition(0);
  ReadComponentFromStream(&ms, copy.get());
  EXPECT_EQ(names(copy.get()), names(form));
  for (const char* name : {"OpVorm", "OpPaneel"}) {
    auto* sheet = dynamic_cast<TSbTabSheet*>(copy->FindComponent(name));
    ASSERT_NE(sheet, nullptr) << name;
    EXPECT_EQ(sheet->Parent(), copy.get()) << name;
    EXPECT_EQ(sheet->Item(), nullptr) << name;
  }
  auto* back = dynamic_cast<TSbTabControl*>(copy->FindComponent("Tabs"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->PagesCount(), 1);
  TMemoryStream again, third;
  WriteComponentToStream(&again, copy.get());
  auto copy2 = std::make_unique<TForm>(nullptr);
  again.SetPosition(0);
  ReadComponentFromStream(&again, copy2.get());
  WriteComponentToStream(&third, copy2.get());
  EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), size_t(again.Size())),
            std::string(static_cast<const char*>(third.Memory()), size_t(third.Size())));
  EXPECT_EQ(names(copy2.get()), names(form));
}

// Sheets naming a tab of another tab control's row (one sheet on each
// control naming the same tab, and a sheet whose tab is only on the other
// row), written and read again, then freed in every order: a tab keeps one
// sheet, freeing the tab leaves the other row's sheet without it, and
// nothing is freed twice (the heap entry runs this under Wine's checks).
TEST_F(TabsTest, ASheetForAnotherRowsTabIsFreedOnce) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  form->SetName("Vorm");
  const std::string text = kTabsWithSheetA +
                           "    object SheetB: TSbTabSheet\n"
                           "      TabItem = 'TabB'\n"
                           "    end\n"
                           "  end\n"
                           "  object Other: TSbTabControl\n"
                           "    object TabB: TSbTabItem\n"
                           "      Caption = 'Twee'\n"
                           "    end\n"
                           "    object SheetC: TSbTabSheet\n"
                           "      TabItem = 'TabB'\n"
                           "    end\n"
                           "    object TabC: TSbTabItem\n"
                           "      Caption = 'Drie'\n"
                           "    end\n"
                           "  end\n"
                           "  object Third: TSbTabControl\n"
                           "    object SheetD: TSbTabSheet\n"
                           "      TabItem = 'TabC'\n"
                           "    end\n"
                           "  end\n"
                           "end\n";
  ReadFormText(text, form);
  TMemoryStream ms;
  WriteComponentToStream(&ms, form);
  // How many sheets, on any control, hold each tab.
  auto sheetsOf = [](TComponent* root, const char* tab) {
    int n = 0;
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (auto* s = dynamic_cast<TSbTabSheet*>(root->Components(i)); s && s->Item() && s->Item()->Name() == tab) ++n;
    return n;
  };
  EXPECT_EQ(sheetsOf(form, "TabB"), 1);
  EXPECT_EQ(sheetsOf(form, "TabC"), 1);
  const char* frees[][3] = {{"TabB", "SheetB", "SheetC"}, {"SheetB", "SheetC", "TabB"}, {"SheetC", "TabB", "SheetB"},
                            {"Other", "TabB", "SheetB"},  {"Tabs", "TabB", "Other"},   {"TabC", "SheetD", "Third"},
                            {"Third", "TabC", "SheetD"},  {"SheetD", "Other", "TabC"}, {"", "", ""}};
  for (auto& order : frees) {
    auto copy = std::make_unique<TForm>(nullptr);
    ms.SetPosition(0);
    ReadComponentFromStream(&ms, copy.get());
    EXPECT_EQ(sheetsOf(copy.get(), "TabB"), 1) << order[0];
    EXPECT_EQ(sheetsOf(copy.get(), "TabC"), 1) << order[0];
    for (const char* name : order)
      if (*name) delete copy->FindComponent(name);
    // What is left still writes and reads back.
    TMemoryStream again;
    WriteComponentToStream(&again, copy.get());
    auto back = std::make_unique<TForm>(nullptr);
    again.SetPosition(0);
    ReadComponentFromStream(&again, back.get());
    EXPECT_EQ(back->ComponentCount(), copy->ComponentCount()) << order[0];
  }
}

// A tab placed where no tab row is (on the form, on a sheet) is a fault of
// the stream: the reader's own error names it, and the form is left as it
// was.
TEST_F(TabsTest, AFailedReadNamesATabPlacedOutsideATabRow) {
  for (TClass c : {TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass()})
    RegisterClass(c);
  const int owned = form->ComponentCount();
  struct Case {
    std::string text, container;
  } cases[] = {{"object Vorm: TForm\n  object TabA: TSbTabItem\n    Caption = 'Een'\n  end\nend\n", "TForm"},
               {"object Vorm: TForm\n  object Tabs: TSbTabControl\n    object TabA: TSbTabItem\n    end\n"
                "    object SheetA: TSbTabSheet\n      TabItem = 'TabA'\n      object TabB: TSbTabItem\n"
                "      end\n    end\n  end\nend\n",
                "TSbTabSheet"}};
  for (const Case& c : cases) {
    try {
      ReadFormText(c.text, form);
      ADD_FAILURE() << "no error for " << c.container;
    } catch (const EReadError& e) {
      const std::string message = e.Message();
      EXPECT_EQ(message.rfind("Toolbar item cannot be inserted into container of type " + c.container + " at position ", 0),
                0u)
          << message;
    }
    EXPECT_EQ(form->ComponentCount(), owned) << c.container;
    EXPECT_EQ(form->FindComponent("TabA"), nullptr) << c.container;
  }
}

// Each tab shows its image: a row of icon-only tabs is not blank.
TEST_F(TabsTest, TabsDrawTheirImagesInEverySkin) {
  form->SetBounds(0, 0, 640, 300);
  TImageList images(form);
  images.SetSize(16, 16);
  for (TColor c : {clRed, clLime, clBlue}) {
    TBitmap glyph;
    glyph.SetSize(16, 16);
    glyph.Canvas()->Brush()->SetColor(c);
    RECT all{0, 0, 16, 16};
    glyph.Canvas()->FillRect(all);
    images.Add(&glyph, nullptr);
  }
  auto* top = Make<TSbTabControl>();
  top->SetBounds(8, 8, 300, 120);
  top->SetImages(&images);
  const wchar_t* captions[] = {L"Palet", L"Lijst", L"Kiezer"};
  for (int i = 0; i < 3; ++i) top->Add(captions[i])->SetImageIndex(i);
  top->SetActiveTabIndex(1);
  auto* icons = Make<TSbTabControl>();
  icons->SetBounds(320, 8, 300, 120);
  icons->SetImages(&images);
  for (int i = 0; i < 3; ++i) icons->Add(WideString())->SetImageIndex(i);
  icons->SetTabCloseButton(tcbActive);
  auto* bottom = Make<TSbTabControl>();
  bottom->SetBounds(8, 140, 300, 120);
  bottom->SetTabPosition(ttpBottom);
  for (const wchar_t* c : {L"Bestanden", L"Gekoppeld", L"Info"}) bottom->Add(c);
  bottom->SetActiveTabIndex(2);
  form->Show();

  auto paint = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    TBitmap bitmap;
    PaintInto(form, bitmap);
    SaveAsPng(bitmap, AnsiString("tabs_") + file + ".png");
    // Every icon-only tab shows its colour.
    for (int i = 0; i < 3; ++i) {
      const RECT r = BoundsOf(icons, Tab(icons, i));
      const TColor want = i == 0 ? clRed : i == 1 ? clLime : clBlue;
      bool found = false;
      for (int y = r.top; y < r.bottom && !found; ++y)
        for (int x = r.left; x < r.right && !found; ++x)
          found = ColorToRGB(bitmap.Canvas()->Pixels(320 + x, 8 + y)) == ColorToRGB(want);
      EXPECT_TRUE(found) << file << " tab " << i;
    }
    return bitmap.Canvas()->Pixels(8, 8 + top->PaneRect().top + 20);
  };
  paint("Default", "Default");
  paint("Leopard", "Leopard");
  paint("Office 2007 Blue", "Office_2007_Blue");
  {
    TSeamGuard guard;
    Seams().ThemesActive = [] { return false; };
    GetSkinManager()->BroadcastSkinChange();
    // The classic pane's frame: clWindow on its left edge.
    EXPECT_EQ(ColorToRGB(paint("Default", "Classic")), ColorToRGB(clWindow));
  }
  GetSkinManager()->SelectSkin("Default");
  form->Hide();
}

// While the row updates the tab set does not redraw; it repaints once at the
// end, and an update never leaves a tab set hidden or shows a hidden one.
TEST_F(TabsTest, TheTabSetPausesRedrawingWhileItsRowUpdates) {
  auto* tc = MakeTabs(3);
  form->Show();
  Application->ProcessMessages();
  TSbToolbarView* view = tc->TabToolbar()->SbView();
  ASSERT_NE(dynamic_cast<TSbTabToolbarView*>(view), nullptr);
  auto drawing = [&] { return (GetWindowLongW(tc->Handle(), GWL_STYLE) & WS_VISIBLE) != 0; };
  view->BeginUpdate();
  EXPECT_FALSE(drawing());
  view->BeginUpdate();
  view->EndUpdate();
  EXPECT_FALSE(drawing()) << "an inner update ends";
  view->EndUpdate();
  EXPECT_TRUE(drawing());
  RECT dirty{};
  EXPECT_TRUE(GetUpdateRect(tc->Handle(), &dirty, FALSE)) << "repainted at the end";
  Application->ProcessMessages();

  // Hidden before or during the update: it stays hidden, and shows again
  // when the program shows it.
  for (const bool hideDuring : {false, true}) {
    SCOPED_TRACE(hideDuring ? "hidden during the update" : "hidden before");
    if (!hideDuring) tc->SetVisible(false);
    view->BeginUpdate();
    if (hideDuring) tc->SetVisible(false);
    view->EndUpdate();
    EXPECT_FALSE(IsWindowVisible(tc->Handle()));
    tc->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(tc->Handle()));
  }
  // The form hidden during the update: the tab set shows again with it.
  view->BeginUpdate();
  form->Hide();
  view->EndUpdate();
  form->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(tc->Handle()));
  form->Hide();
}

}  // namespace
