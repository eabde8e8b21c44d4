#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "framework/ui/ActnList.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// Builds a popup menu owned by the form and records clicks into log.
class MenuChainTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    menu = new TskSkinPopupMenu(form);
    opener = new TRecordingControl(form, &log);
    opener->SetParent(form);
    opener->SetBounds(10, 10, 60, 20);
  }
  TMenuItem* Leaf(TMenuItem* parent, const AnsiString& caption, bool enabled = true) {
    TMenuItem* item = AddItem(parent, caption, enabled);
    item->OnClick = TNotifyEvent([this, caption](TObject*) {
      log.push_back("click " + caption);
      // The window that ran the click is hidden but not yet freed.
      pendingAtClick = Chain()->PendingReleaseCount();
    });
    return item;
  }
  TskSkinPopupWindow* Open(int x = 200, int y = 200) {
    RECT r{x, y, x + 60, y + 20};
    menu->PopupFromButton(opener, r, false);
    return Chain()->WindowCount() ? Chain()->Window(0) : nullptr;
  }
  // The menu closed, its close announced once to the opener and to the
  // menu's handler (closes counts its calls), its windows freed.
  void ExpectClosedOnce(int closes) {
    EXPECT_EQ(Chain()->WindowCount(), 0);
    EXPECT_FALSE(Chain()->Opened);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
    EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
  }
  TskSkinPopupMenu* menu = nullptr;
  TRecordingControl* opener = nullptr;
  std::vector<AnsiString> log;
  int pendingAtClick = -1;
};

TEST_F(MenuChainTest, ChoosingALeafClosesSendsCloseRunsTheClickThenAfterDispatch) {
  Leaf(menu->Items(), "One");
  Leaf(menu->Items(), "Two");
  int closes = 0;
  menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
  TskSkinPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Chain()->Opened);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(w->ActiveIndex, 0);  // the first enabled item is active on opening
  const POINT p = Centre(w, 1);
  w->MouseUpAt(mbLeft, p.x, p.y);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228", "click Two", "1229"}));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Chain()->Opened);
  EXPECT_EQ(Chain()->WindowCount(), 0);
  // Freed only after the handler that closed it had returned.
  EXPECT_EQ(pendingAtClick, 1);
  EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
}

TEST_F(MenuChainTest, EscapeClosesWithoutAClickAndWithoutAfterDispatch) {
  Leaf(menu->Items(), "One");
  TskSkinPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  w->KeyDown(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));
  EXPECT_EQ(Chain()->WindowCount(), 0);
  EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
}

TEST_F(MenuChainTest, EnterAndAcceleratorCarryOutTheItem) {
  Leaf(menu->Items(), "&One");
  Leaf(menu->Items(), "&Two");
  Open()->KeyDown(VK_RETURN);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228", "click &One", "1229"}));
  log.clear();
  Open()->KeyDown('T');
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228", "click &Two", "1229"}));
}

TEST_F(MenuChainTest, ASecondPopupClosesTheFirstChainFirst) {
  Leaf(menu->Items(), "One");
  int closes = 0;
  menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
  Open();
  Open();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));
  EXPECT_EQ(Chain()->WindowCount(), 1);
}

TEST_F(MenuChainTest, AnOpenerTheFormDoesNotOwnMayFreeItselfFromItsMenuTheSecondTime) {
  // Not owned by the form (as a control on an MDI child is not): only the
  // chain's own free notice tells it the control is gone.
  auto* stray = new TRecordingControl(nullptr, &log);
  stray->SetParent(form);
  int uses = 0;
  TMenuItem* item = AddItem(menu->Items(), "Free");
  item->OnClick = TNotifyEvent([&](TObject*) {
    log.push_back("click");
    if (++uses == 2) {
      delete stray;
      stray = nullptr;
    }
  });
  for (int round = 0; round < 2; ++round) {
    RECT r{200, 200, 260, 220};
    menu->PopupFromButton(stray, r, false);
    ASSERT_EQ(Chain()->WindowCount(), 1);
    Chain()->Window(0)->KeyDown(VK_RETURN);
  }
  EXPECT_EQ(stray, nullptr);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228", "click", "1229", "1228", "click"}));
  EXPECT_EQ(Chain()->ClosedControl, nullptr);
  EXPECT_EQ(Chain()->OpenerControl, nullptr);
}

// A menu that fades in runs the waiting messages before it shows. A
// release among them frees the form only once the popup is done: the chain,
// its window and the popup menu are still there when the fade goes on, and
// the form then goes with its menu.
TEST_F(MenuChainTest, AReleaseWaitingWhenAFadingMenuOpensFreesTheFormAfterwards) {
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendAnimation = true;
  Leaf(menu->Items(), "One");
  bool freed = false;
  form->OnDestroy = TNotifyEvent([&](TObject*) { freed = true; });
  form->Release();
  TskSkinPopupWindow* w = Open();
  EXPECT_FALSE(freed) << "freed while its menu opened";
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(w->ActiveIndex, 0);
  Application->ProcessMessages();
  EXPECT_TRUE(freed);
  form = nullptr;
  EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
}

// A waiting message that closes the menu, or opens it anew, while it fades
// in: the window it closed is not touched again, the menu's close is
// announced once, and what is open afterwards is what the message left.
TEST_F(MenuChainTest, AWaitingMessageThatClosesOrReopensAFadingMenuLeavesItsWindowAlone) {
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendAnimation = true;
  Leaf(menu->Items(), "One");
  const struct {
    const char* name;
    std::function<void()> call;
    int open;
    std::vector<AnsiString> log;
  } cases[] = {
      {"closed", [this] { Chain()->Hide(); }, 0, {"1228"}},
      {"reopened", [this] { Open(300, 300); }, 1, {"1228"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    int closes = 0;
    menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
    TPostedCall call(c.call);
    Open();
    EXPECT_TRUE(call.Ran());
    EXPECT_EQ(Chain()->WindowCount(), c.open);
    EXPECT_EQ(Chain()->Opened, c.open > 0);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), c.open);
    if (c.open) {
      EXPECT_EQ(Chain()->Window(0)->PopupPos.y, 320) << "the menu the message opened";
    }
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(closes, 1) << "the first menu's close";
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
    Chain()->Hide();
    EXPECT_EQ(closes, c.open ? 2 : 1);
  }
}

// A waiting message that frees menu items while a fading menu opens (a
// recent-files list rebuilt from a timer): the menu shows what is left and
// never reaches a freed item; with nothing left it stays closed.
TEST_F(MenuChainTest, AWaitingMessageThatFreesItemsOfAFadingMenuLeavesOnlyTheRest) {
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendAnimation = true;
  const struct {
    const char* name;
    std::vector<int> freed;  // indexes of the items the message frees
    std::vector<AnsiString> log;  // after Return on what is shown
  } cases[] = {
      {"the first of three", {0}, {"1228", "click Two", "1229"}},
      {"the last of three", {2}, {"1228", "click One", "1229"}},
      {"every item", {2, 1, 0}, {"1228"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu->Items()->Clear();
    std::vector<TMenuItem*> items{Leaf(menu->Items(), "One"), Leaf(menu->Items(), "Two"),
                                  Leaf(menu->Items(), "Three")};
    log.clear();
    TPostedCall call([&] {
      for (int i : c.freed) delete items[static_cast<size_t>(i)];
    });
    TskSkinPopupWindow* w = Open();
    EXPECT_TRUE(call.Ran());
    const int left = 3 - static_cast<int>(c.freed.size());
    if (left == 0) {
      EXPECT_EQ(w, nullptr);
      EXPECT_FALSE(Chain()->Opened);
      EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
    } else {
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->ItemCount(), left);
      for (int i = 0; i < left; ++i) EXPECT_EQ(w->Item(i)->MenuItem->Parent(), menu->Items()) << i;
      EXPECT_EQ(w->ActiveIndex, 0);
      w->KeyDown(VK_RETURN);
    }
    EXPECT_EQ(log, c.log);
    Chain()->Hide();
  }
}

// A waiting message that frees the item whose children a fading menu is
// about to list (a menu bar's heading rebuilt from a timer): the menu
// closes, once, and never reads the freed item; the heap-checked run shows
// a read after the free.
TEST_F(MenuChainTest, AWaitingMessageThatFreesTheParentItemOfAFadingMenuClosesIt) {
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendAnimation = true;
  const struct {
    const char* name;
    bool two;   // the menu lists two items' children (a form's menu merged with its child's)
    int freed;  // which of them the message frees
  } cases[] = {
      {"the listed item", false, 0},
      {"the first of two listed items", true, 0},
      {"the second of two listed items", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu->Items()->Clear();
    std::vector<TMenuItem*> parents{AddItem(menu->Items(), "Bestand"), AddItem(menu->Items(), "Venster")};
    for (TMenuItem* parent : parents)
      for (const char* caption : {"Een", "Twee", "Drie"}) Leaf(parent, caption);
    log.clear();
    int closes = 0;
    menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
    TPostedCall call([&] { delete parents[static_cast<size_t>(c.freed)]; });
    const RECT r{200, 200, 260, 220};
    // As the menu bar opens a heading's menu: the form's menu settings first.
    skinForm->MenuOpening();
    if (c.two)
      Chain()->Popup2(opener, skinForm->SkinData(), 0, r, parents[0], parents[1], false);
    else
      Chain()->Popup(opener, skinForm->SkinData(), 0, r, parents[0], false);
    EXPECT_TRUE(call.Ran());
    EXPECT_EQ(Chain()->WindowCount(), 0);
    EXPECT_FALSE(Chain()->Opened);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
    EXPECT_EQ(log, (std::vector<AnsiString>{"1228"})) << "the close, announced once";
    Application->ProcessMessages();
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
    EXPECT_EQ(log.size(), 1u);
  }
}

// A menu, or a submenu, whose items are all hidden opens no window: not
// an empty frame. The submenu's item then shows no open submenu either.
TEST_F(MenuChainTest, AMenuWhoseItemsAreAllHiddenOpensNoWindow) {
  for (bool fade : {false, true}) {
    SCOPED_TRACE(fade ? "fading" : "plain");
    skinForm->MenusAlphaBlend = fade;
    skinForm->MenusAlphaBlendAnimation = fade;
    menu->Items()->Clear();
    for (const char* caption : {"Een", "Twee"}) Leaf(menu->Items(), caption)->SetVisible(false);
    log.clear();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_FALSE(Chain()->Opened);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
    EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));

    menu->Items()->Clear();
    TMenuItem* more = AddItem(menu->Items(), "Meer");
    for (const char* caption : {"Een", "Twee"}) Leaf(more, caption)->SetVisible(false);
    Leaf(menu->Items(), "Drie");
    TskSkinPopupWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->ActiveIndex, 0);
    w->KeyDown(VK_RIGHT);
    w->KeyDown(VK_RETURN);
    EXPECT_EQ(Chain()->WindowCount(), 1);
    EXPECT_TRUE(Chain()->Opened);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 1);
    EXPECT_FALSE(w->Item(0)->SubmenuOpen);
    Application->ProcessMessages();
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
    // The menu still works: the next item is chosen.
    w->KeyDown(VK_DOWN);
    w->KeyDown(VK_RETURN);
    EXPECT_EQ(log.back(), "1229");
    EXPECT_FALSE(Chain()->Opened);
  }
}

TEST_F(MenuChainTest, WithoutASkinnedFormNothingShowsAndOnlyOnPopupFires) {
  delete skinForm;
  skinForm = nullptr;
  Leaf(menu->Items(), "One");
  int popups = 0;
  menu->OnPopup = TNotifyEvent([&](TObject*) { ++popups; });
  menu->Popup(100, 100);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->FindSkinForm(), nullptr);
  EXPECT_EQ(menu->PopupPoint().x, -1);
}

TEST_F(MenuChainTest, FormLookups) {
  EXPECT_EQ(FindSkinFormComponent(form), skinForm);
  EXPECT_EQ(FindSkinFormComponent(nullptr), nullptr);
  TForm other(nullptr);
  EXPECT_EQ(FindSkinFormComponent(&other), nullptr);
  // A menu owned by a control of the form finds the form's component too.
  auto* nested = new TskSkinPopupMenu(opener);
  EXPECT_EQ(nested->FindSkinForm(), skinForm);
  // Without a main form no MDI child is found.
  if (!Application->MainForm()) {
    EXPECT_EQ(FindMaximizedMDIChildSkinForm(), nullptr);
    EXPECT_EQ(FindActiveMDIChildSkinForm(), nullptr);
  }
}

TEST_F(MenuChainTest, SubmenuOpensAfterTheDelayAndMovingAwayCancelsIt) {
  Leaf(menu->Items(), "One");
  TMenuItem* more = AddItem(menu->Items(), "More");
  Leaf(more, "Deep");
  Leaf(menu->Items(), "Three");
  TskSkinPopupWindow* w = Open();
  POINT p = Centre(w, 1);
  w->MouseMoveAt(p.x, p.y);
  EXPECT_EQ(Chain()->PendingItem, w->Item(1));
  EXPECT_FALSE(Step(Chain()->SubmenuTimer, 499));
  EXPECT_EQ(Chain()->WindowCount(), 1);
  EXPECT_TRUE(Step(Chain()->SubmenuTimer, 1));
  ASSERT_EQ(Chain()->WindowCount(), 2);
  EXPECT_TRUE(w->Item(1)->SubmenuOpen);
  // The submenu's first item is level with its parent item.
  EXPECT_EQ(Chain()->Window(1)->PopupPos.y + Chain()->Window(1)->Item(0)->ObjectRect.top,
            w->PopupPos.y + w->Item(1)->ObjectRect.top);
  // Another item closes the submenu; resting on "More" again and leaving
  // before the delay opens nothing.
  p = Centre(w, 2);
  w->MouseMoveAt(p.x, p.y);
  EXPECT_EQ(Chain()->WindowCount(), 1);
  EXPECT_FALSE(w->Item(1)->SubmenuOpen);
  p = Centre(w, 1);
  w->MouseMoveAt(p.x, p.y);
  Step(Chain()->SubmenuTimer, 300);
  p = Centre(w, 0);
  w->MouseMoveAt(p.x, p.y);
  EXPECT_EQ(Chain()->PendingItem, nullptr);
  EXPECT_FALSE(Step(Chain()->SubmenuTimer, 500));
  EXPECT_EQ(Chain()->WindowCount(), 1);
}

TEST_F(MenuChainTest, ClickingASubmenuItemRunsItsClickAndOpensAtOnce) {
  TMenuItem* more = AddItem(menu->Items(), "More");
  more->OnClick = TNotifyEvent([this](TObject*) { log.push_back("click More"); });
  Leaf(more, "Deep");
  TskSkinPopupWindow* w = Open();
  const POINT p = Centre(w, 0);
  w->MouseUpAt(mbLeft, p.x, p.y);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click More"}));
  ASSERT_EQ(Chain()->WindowCount(), 2);
  // Choosing in the submenu closes both windows.
  TskSkinPopupWindow* sub = Chain()->Window(1);
  const POINT q = Centre(sub, 0);
  sub->MouseUpAt(mbLeft, q.x, q.y);
  EXPECT_EQ(log, (std::vector<AnsiString>{"click More", "1228", "click Deep", "1229"}));
  EXPECT_EQ(Chain()->WindowCount(), 0);
  EXPECT_EQ(pendingAtClick, 2);
}

TEST_F(MenuChainTest, LeftAndEscapeInASubmenuCloseOnlyThatLevel) {
  TMenuItem* more = AddItem(menu->Items(), "More");
  Leaf(more, "Deep");
  TskSkinPopupWindow* w = Open();
  w->KeyDown(VK_RIGHT);
  ASSERT_EQ(Chain()->WindowCount(), 2);
  Chain()->LastWindow()->KeyDown(VK_LEFT);
  EXPECT_EQ(Chain()->WindowCount(), 1);
  EXPECT_FALSE(w->Item(0)->SubmenuOpen);
  w->KeyDown(VK_LEFT);  // the first level stays open on Left
  EXPECT_EQ(Chain()->WindowCount(), 1);
  w->KeyDown(VK_RIGHT);
  Chain()->LastWindow()->KeyDown(VK_ESCAPE);
  EXPECT_EQ(Chain()->WindowCount(), 1);
  EXPECT_TRUE(log.empty());
}

// Keys move over enabled items that are not separators, wrapping at the ends.
TEST_F(MenuChainTest, KeysWrapAndSkipDisabledItemsAndSeparators) {
  struct Case {
    std::vector<std::pair<AnsiString, bool>> items;  // caption, enabled
    std::vector<WORD> keys;
    std::vector<int> active;  // after each key
  };
  const Case cases[] = {
      // Down wraps from the last item to the first enabled one; Up there
      // stays, as only a disabled item lies above it.
      {{{"Off", false}, {"A", true}, {"-", true}, {"B", true}, {"C", true}},
       {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP},
       {3, 4, 1, 1}},
      // Down on the last enabled item with only disabled ones after it stays.
      {{{"A", true}, {"B", true}, {"-", true}, {"Off", false}}, {VK_DOWN, VK_DOWN}, {1, 1}},
      // Up on the first item wraps to the last enabled one.
      {{{"A", true}, {"B", true}, {"C", true}, {"Off", false}}, {VK_UP, VK_UP}, {2, 1}},
  };
  for (const Case& c : cases) {
    menu->Items()->Clear();
    for (const auto& [caption, enabled] : c.items) Leaf(menu->Items(), caption, enabled);
    TskSkinPopupWindow* w = Open();
    ASSERT_NE(w, nullptr);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      w->KeyDown(c.keys[i]);
      EXPECT_EQ(w->ActiveIndex, c.active[i]) << "key " << i << " of case starting " << c.items[0].first;
      int highlighted = 0;
      for (int j = 0; j < w->ItemCount(); ++j) highlighted += w->Item(j)->Highlighted ? 1 : 0;
      EXPECT_EQ(highlighted, 1);
    }
    Chain()->Hide();
  }
}

TEST_F(MenuChainTest, ManyItemsScrollOnTheMarkersOneItemPerTick) {
  for (int i = 0; i < 40; ++i) Leaf(menu->Items(), "Item " + IntToStr(i));
  RECT area;
  GetMonitorWorkArea(form->Handle(), true, area);
  // Items tall enough that forty never fit on the screen.
  skinForm->SetDefMenuItemHeight(RectHeight(area) / 20);
  TskSkinPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Scrolling);
  EXPECT_FALSE(w->ScrollByMaxItems);
  EXPECT_EQ(w->Height(), RectHeight(area));
  EXPECT_EQ(w->PopupPos.y, area.top);
  EXPECT_LT(w->VisibleCount, 40);
  EXPECT_EQ(w->Item(0)->ObjectRect.top, 3 + 10);  // below the upper marker
  EXPECT_FALSE(w->Item(39)->InView);
  const int visible = w->VisibleCount;
  // Resting on the lower marker scrolls one item per 100 ms tick.
  w->MouseMoveAt(w->Width() / 2, w->Height() - 6);
  EXPECT_EQ(w->ScrollMode, 2);
  EXPECT_FALSE(Step(w->ScrollTimer, 99));
  EXPECT_TRUE(Step(w->ScrollTimer, 1));
  EXPECT_EQ(w->ScrollIndex, 1);
  int ticks = 1;
  while (w->ScrollMode == 2 && ticks < 100) {
    Step(w->ScrollTimer, 100);
    ++ticks;
  }
  EXPECT_EQ(ticks, 40 - visible);
  EXPECT_EQ(w->ScrollMode, 0);
  EXPECT_TRUE(w->Item(39)->InView);
  EXPECT_FALSE(w->Item(0)->InView);
  // Down on the last item wraps to the top of the list.
  while (w->ActiveIndex != 39) w->KeyDown(VK_DOWN);
  w->KeyDown(VK_DOWN);
  EXPECT_EQ(w->ActiveIndex, 0);
  EXPECT_EQ(w->ScrollIndex, 0);
  EXPECT_TRUE(w->Item(0)->InView);
  // Up from the first wraps to the last, scrolled into view.
  w->KeyDown(VK_UP);
  EXPECT_EQ(w->ActiveIndex, 39);
  EXPECT_TRUE(w->Item(39)->InView);
  PaintChain(Chain(), "menu_scrolling.png");
}

TEST_F(MenuChainTest, MaxItemsInWindowShowsThatManyWithMarkers) {
  for (int i = 0; i < 8; ++i) Leaf(menu->Items(), "Item " + IntToStr(i));
  skinForm->SetMaxMenuItemsInWindow(5);
  TskSkinPopupWindow* w = Open();
  EXPECT_TRUE(w->Scrolling);
  EXPECT_TRUE(w->ScrollByMaxItems);
  EXPECT_EQ(w->VisibleCount, 5);
  EXPECT_EQ(w->Height(), 5 * 20 + 6 + 20);
  // Not moved to the top of the screen: opened below the button.
  EXPECT_EQ(w->PopupPos.y, 220);
}

TEST_F(MenuChainTest, PlacementNearTheScreenEdges) {
  Leaf(menu->Items(), "One");
  TMenuItem* more = AddItem(menu->Items(), "More");
  Leaf(more, "Deep");
  RECT area;
  GetMonitorWorkArea(form->Handle(), true, area);
  // A button near the bottom: the menu opens above it.
  TskSkinPopupWindow* w = Open(300, area.bottom - 25);
  EXPECT_EQ(w->PopupPos.y + w->Height(), area.bottom - 25);
  // Near the right edge: the menu keeps on the screen and its submenu opens to the left.
  w = Open(area.right - 30, 200);
  EXPECT_EQ(w->PopupPos.x + w->Width(), area.right);
  w->KeyDown(VK_DOWN);
  w->KeyDown(VK_RIGHT);
  ASSERT_EQ(Chain()->WindowCount(), 2);
  TskSkinPopupWindow* sub = Chain()->Window(1);
  EXPECT_LT(sub->PopupPos.x, w->PopupPos.x);
  EXPECT_EQ(sub->PopupPos.x + sub->Width() + 1, w->PopupPos.x + w->Item(1)->ObjectRect.left);
}

TEST_F(MenuChainTest, WindowsAskNotToBeActivated) {
  Leaf(menu->Items(), "One");
  TskSkinPopupWindow* w = Open();
  const LONG style = GetWindowLongA(w->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CHILD);
  EXPECT_TRUE(GetWindowLongA(w->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongA(w->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(SendMessageA(w->Handle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  EXPECT_TRUE(IsMenuCloseMessage(WM_LBUTTONDOWN));
  EXPECT_FALSE(IsMenuCloseMessage(WM_MOUSEMOVE));
}

// A menu that does not open (no items, only hidden ones, no skinned form,
// an edit's menu without a skin) says so at once: its opener hears the
// close (a menu button comes up) and its own close handler runs, once;
// the next menu's close runs that menu's handler only.
TEST_F(MenuChainTest, AMenuThatDoesNotOpenReportsItsCloseAtOnce) {
  const struct {
    const char* name;
    std::function<void()> fill;
    bool fromEdit;
  } cases[] = {
      {"no items", [] {}, false},
      {"only hidden items", [this] { Leaf(menu->Items(), "Verborgen")->SetVisible(false); }, false},
      {"an edit's menu without a skin", [this] { Leaf(menu->Items(), "Knippen"); }, true},
  };
  auto* other = new TskSkinPopupMenu(form);
  Leaf(other->Items(), "Ander");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu->Items()->Clear();
    c.fill();
    log.clear();
    int closes = 0, otherCloses = 0;
    menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
    other->OnMenuClose = TNotifyEvent([&](TObject*) { ++otherCloses; });
    if (c.fromEdit)
      menu->PopupFromEdit(opener, 200, 200);
    else
      menu->PopupFromButton(opener, RECT{200, 200, 260, 220}, false);
    EXPECT_EQ(Chain()->WindowCount(), 0);
    EXPECT_FALSE(Chain()->Opened);
    EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));
    EXPECT_EQ(closes, 1);
    // The next menu closes with its own handler, not the empty one's.
    other->PopupFromButton(opener, RECT{200, 200, 260, 220}, false);
    ASSERT_EQ(Chain()->WindowCount(), 1);
    Chain()->Window(0)->KeyDown(VK_ESCAPE);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(otherCloses, 1);
  }
  // Without a skinned form nothing opens, and the close is reported all the same.
  delete skinForm;
  skinForm = nullptr;
  menu->Items()->Clear();
  Leaf(menu->Items(), "Een");
  log.clear();
  int closes = 0;
  menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
  menu->PopupFromButton(opener, RECT{200, 200, 260, 220}, false);
  EXPECT_EQ(log, (std::vector<AnsiString>{"1228"}));
  EXPECT_EQ(closes, 1);
}

// The messages that would close an open menu (see IsMenuCloseMessage) as
// they reach the form or one of its controls, sent or posted, while the
// witness lives: a menu that closed before the test's click names the
// message that closed it.
class CloseWitness {
 public:
  explicit CloseWitness(HWND form) {
    form_ = form;
    seen_.clear();
    sent_ = SetWindowsHookExW(WH_CALLWNDPROC, Sent, nullptr, GetCurrentThreadId());
    posted_ = SetWindowsHookExW(WH_GETMESSAGE, Posted, nullptr, GetCurrentThreadId());
  }
  ~CloseWitness() {
    UnhookWindowsHookEx(sent_);
    UnhookWindowsHookEx(posted_);
  }
  CloseWitness(const CloseWitness&) = delete;
  CloseWitness& operator=(const CloseWitness&) = delete;
  void Clear() { seen_.clear(); }
  std::string Seen() const { return seen_; }

 private:
  static void Note(HWND w, UINT msg, const char* how) {
    if (!IsMenuCloseMessage(msg) || (w != form_ && GetAncestor(w, GA_ROOT) != form_)) return;
    char line[64];
    snprintf(line, sizeof line, "%s 0x%04x to %s; ", how, msg, w == form_ ? "the form" : "a control");
    seen_ += line;
  }
  static LRESULT CALLBACK Sent(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
      const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
      Note(m->hwnd, m->message, "sent");
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static LRESULT CALLBACK Posted(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && wp == PM_REMOVE) {
      const auto* m = reinterpret_cast<const MSG*>(lp);
      Note(m->hwnd, m->message, "posted");
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static inline HWND form_ = nullptr;
  static inline std::string seen_;
  HHOOK sent_ = nullptr, posted_ = nullptr;
};

// The clock seam standing still while it lives: no timer of the menus
// runs out meanwhile.
class StillClock {
 public:
  StillClock() : ticks_(Seams().TickCount) {
    const DWORD now = ticks_ ? ticks_() : ::GetTickCount();
    Seams().TickCount = [now] { return now; };
  }
  ~StillClock() { Seams().TickCount = ticks_; }
  StillClock(const StillClock&) = delete;
  StillClock& operator=(const StillClock&) = delete;

 private:
  std::function<DWORD()> ticks_;
};

// A submenu's item whose click handler rebuilds the menu (a recent-files
// list refreshed when it opens): the items freed are never read again.
// Freeing what an open window lists closes the menu; rebuilding only the
// submenu's own children opens it with the new ones. Driven by the mouse
// through the message loop; the heap-checked run shows a read after a free.
TEST_F(MenuChainTest, AHandlerThatRebuildsTheMenuLeavesNothingReadAfterTheFree) {
  ShowInFront(form);
  const struct {
    const char* name;
    bool whole;  // the whole menu rebuilt, else the submenu's children
  } cases[] = {{"the whole menu", true}, {"the submenu's children", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    menu->Items()->Clear();
    TMenuItem* recent = AddItem(menu->Items(), "Recent");
    Leaf(recent, "oud.txt");
    Leaf(menu->Items(), "Sluiten");
    recent->OnClick = TNotifyEvent([this, &recent, whole = c.whole](TObject*) {
      // This handler goes with the item it clears: nothing of it is read
      // after that but what is on the stack.
      const bool all = whole;
      auto* self = this;
      TMenuItem* parent = recent;
      self->log.push_back("click Recent");
      if (all) {
        self->menu->Items()->Clear();
        self->Leaf(AddItem(self->menu->Items(), "Recent"), "nieuw.txt");
      } else {
        parent->Clear();
        self->Leaf(parent, "nieuw.txt");
      }
    });
    // The form's activation has come and gone (it would close the menu).
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
    // A loaded machine may still hand the form an activation (or another
    // message that closes menus, see IsMenuCloseMessage) after that, which
    // closes the open menu as it should, before or under the press. Such a
    // try is void only when the witness saw that message reach the form;
    // the menu is then opened again (some times at most). A menu that
    // closed with nothing reaching the form closed by itself or by the
    // click: that is judged.
    CloseWitness witness(form->Handle());
    std::string closedBy;
    for (int attempt = 0; attempt < 12; ++attempt) {
      PumpInput();
      log.clear();
      witness.Clear();
      // The pointer resting on "Recent" starts the submenu's delay; on a
      // busy machine the press can come after it ran out, with the submenu
      // open on the old children, and the handler's rebuild then closes it
      // (freeing what an open window lists). The clock stands still from
      // the opening to the press, so the press meets the menu as a user's
      // quick click does.
      const StillClock still;
      TskSkinPopupWindow* w = Open();
      ASSERT_NE(w, nullptr);
      const POINT p = Centre(w, 0), at{w->PopupPos.x + p.x, w->PopupPos.y + p.y};
      const HWND menuWindow = w->Handle();
      // The press goes to the menu once the menu lies there, not to the form
      // it covers.
      ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(at) == menuWindow || !log.empty(); }));
      if (log.empty()) {
        ClickAt(at);
        ASSERT_TRUE(PumpUntil([&] { return !log.empty(); }));
      }
      if (log != std::vector<AnsiString>{"1228"} || witness.Seen().empty()) break;
      closedBy += "try " + std::to_string(attempt + 1) + ": " + witness.Seen() + "\n";
    }
    SCOPED_TRACE("menus closed without the click: " + closedBy);
    if (c.whole) {
      EXPECT_EQ(log, (std::vector<AnsiString>{"click Recent", "1228"}));
      EXPECT_EQ(Chain()->WindowCount(), 0);
      EXPECT_FALSE(Chain()->Opened);
    } else {
      EXPECT_EQ(log, (std::vector<AnsiString>{"click Recent"}));
      ASSERT_EQ(Chain()->WindowCount(), 2);
      ASSERT_EQ(Chain()->Window(1)->ItemCount(), 1);
      EXPECT_EQ(Chain()->Window(1)->Item(0)->MenuItem->Caption(), "nieuw.txt");
      Chain()->Window(1)->KeyDown(VK_RETURN);
      EXPECT_EQ(log, (std::vector<AnsiString>{"click Recent", "1228", "click nieuw.txt", "1229"}));
    }
    Application->ProcessMessages();
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinPopupWindow"), 0);
    ParkPointer();
  }
}

// An item's action brought up to date as its submenu opens may change the
// submenu: an item it frees is not listed, before or after its own update.
TEST_F(MenuChainTest, AnActionUpdateThatFreesItemsAsTheSubmenuOpensLeavesOnlyTheRest) {
  for (int victim : {0, 2}) {  // an item updated before the one that frees it, and one after
    SCOPED_TRACE(victim);
    menu->Items()->Clear();
    TMenuItem* more = AddItem(menu->Items(), "Meer");
    std::vector<TMenuItem*> children{Leaf(more, "Een"), Leaf(more, "Twee"), Leaf(more, "Drie")};
    auto* action = new TAction(form);
    action->SetCaption("Twee");
    bool freed = false;
    action->OnUpdate = TNotifyEvent([&](TObject*) {
      if (freed) return;
      freed = true;
      delete children[static_cast<size_t>(victim)];
    });
    children[1]->SetAction(action);
    TskSkinPopupWindow* w = Open();
    ASSERT_NE(w, nullptr);
    w->KeyDown(VK_RIGHT);
    EXPECT_TRUE(freed);
    ASSERT_EQ(Chain()->WindowCount(), 2);
    TskSkinPopupWindow* sub = Chain()->Window(1);
    ASSERT_EQ(sub->ItemCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sub->Item(i)->MenuItem->Parent(), more) << i;
    Chain()->Hide();
    delete action;
  }
}

// A message posted while a menu fades in frees its skin or loads another
// skin into it: the menu had taken nothing of the skin yet, and closes
// before the skin changes; its close is announced once.
TEST_F(MenuChainTest, AWaitingMessageThatFreesOrReloadsTheSkinOfAFadingMenuClosesIt) {
  skinForm->MenusAlphaBlend = true;
  skinForm->MenusAlphaBlendAnimation = true;
  Leaf(menu->Items(), "Een");
  Leaf(menu->Items(), "Twee");
  MenuSkin other;
  for (bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reloaded" : "freed");
    auto skin = std::make_unique<MenuSkin>();
    menu->SetSkinData(skin->data);
    log.clear();
    int closes = 0;
    menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
    TPostedCall call([&] {
      if (reload)
        skin->data->LoadPackedSkin(other.Store());
      else
        skin.reset();
    });
    Open();
    EXPECT_TRUE(call.Ran());
    Application->ProcessMessages();
    ExpectClosedOnce(closes);
    // The menu opens again with what is there now.
    menu->OnMenuClose = TNotifyEvent();
    TskSkinPopupWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PopupRecord != nullptr, reload);
    Chain()->Hide();
    menu->SetSkinData(nullptr);
  }
}

// While a menu (and a submenu) is open, a posted message frees an item it
// lists or the submenu's parent, frees its skin, or loads another skin
// into it: the menu closes at once, announced once, and nothing paints
// from what went (the heap-checked run shows a read after a free).
TEST_F(MenuChainTest, WhileAMenuIsOpenAPostedMessageThatFreesItsItemsOrSkinClosesIt) {
  MenuSkin other;
  const char* cases[] = {"a listed item", "the submenu's parent", "the skin", "another skin"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    auto skin = std::make_unique<MenuSkin>();
    menu->SetSkinData(skin->data);
    menu->Items()->Clear();
    TMenuItem* more = AddItem(menu->Items(), "Meer");
    TMenuItem* deep = Leaf(more, "Diep");
    Leaf(menu->Items(), "Twee");
    log.clear();
    int closes = 0;
    menu->OnMenuClose = TNotifyEvent([&](TObject*) { ++closes; });
    TskSkinPopupWindow* w = Open();
    ASSERT_NE(w, nullptr);
    w->KeyDown(VK_RIGHT);
    ASSERT_EQ(Chain()->WindowCount(), 2);
    const AnsiString what = name;
    TPostedCall call([&] {
      if (what == "a listed item")
        delete deep;
      else if (what == "the submenu's parent")
        delete more;
      else if (what == "the skin")
        skin.reset();
      else
        skin->data->LoadPackedSkin(other.Store());
    });
    Application->ProcessMessages();
    EXPECT_TRUE(call.Ran());
    ExpectClosedOnce(closes);
    // The form repaints with the menu gone.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    menu->SetSkinData(nullptr);
  }
}

}  // namespace
}  // namespace kelnor::test
