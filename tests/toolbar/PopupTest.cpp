// Popup menus: where a popup goes on the monitor (a table over the pure
// placement), menu loops driven by posted keys and mouse messages, the
// deferred click, and a screenshot of an open popup with its submenu in
// build/tests/toolbar/popup_menu.png.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// Fills item trees with captions and click counters and works their menus without a user. A test
// first puts key and mouse messages in the thread's queue, then starts a popup or toolbar loop,
// which reads them and returns the chosen item, or null when it was cancelled. The chosen item's
// click is held back until later, so messages are processed once more before clicks are counted.
// Messages that a loop may leave unread are removed, or they could reach the next one. Placement
// is tested apart from all this, as plain arithmetic on rectangles.
class TPopupSubmenuItem : public TTBCustomItem {
 public:
  TPopupSubmenuItem() : TTBCustomItem(nullptr) { itemStyle_ |= isfSubmenu; }
};

// The item keeps a copy of the clicks pointer, so the counter must live until the last deferred
// click has run; without a counter OnClick stays empty. AppendChild hands the item to parent, and
// callers do not delete it.
TTBCustomItem* PopupItem(TTBCustomItem* parent, const char* caption, int* clicks = nullptr) {
  auto* i = new TTBCustomItem(nullptr);
  i->SetCaption(caption);
  if (clicks) i->OnClick = [clicks](TObject*) { ++*clicks; };
  parent->AppendChild(i);
  return i;
}

TTBCustomItem* Submenu(TTBCustomItem* parent, const char* caption) {
  auto* i = new TPopupSubmenuItem;
  i->SetCaption(caption);
  parent->AppendChild(i);
  return i;
}

// Posting to no window puts the messages in this thread's own queue, where the menu loop finds
// them in order. The release carries 0xC0000001: a repeat count of one plus the two top bits,
// which mark a key that was down and is now going up.
void PostKey(WORD key) {
  PostMessageA(nullptr, WM_KEYDOWN, key, 1);
  PostMessageA(nullptr, WM_KEYUP, key, 0xC0000001);
}

// ---- Placement ----

struct PlaceCase {
  const char* what;
  RECT anchor;
  SIZE size;
  bool parent, vertical, submenu, preferLeft;
  // 0 puts the popup's left edge at the point, 1 its right edge and 2 its centre.
  int alignment;
  POINT expected;
  bool opensLeft;
  // Bits for the direction in which the popup unfolds: 1 left, 2 right, 4 down, 8 up. A popup at a
  // corner combines two, as in 4 | 2.
  unsigned char slide;
};

TEST(PopupPlacement, Table) {
  const RECT M{0, 0, 1000, 800};
  // Submenus overlap their line by 3 pixels: anchored at 100 to 300, one starts at x 300 - 3 = 297
  // and y 100 - 3 = 97, and a left-opening one at 700 - 200 + 3 = 503. Near the bottom, 600 + 300
  // passes 800, so the submenu ends 3 below its line instead: 620 + 3 - 300 = 323. A bar popup 700
  // high fits neither below nor above, so it is pushed up to 800 - 700 = 100 and moves beside its
  // anchor, to x 150.
  const PlaceCase cases[] = {
      {"at a point, room enough", {100, 100, 100, 100}, {200, 300}, false, false, false, false, 0, {100, 100}, false, 4 | 2},
      {"at a point, right aligned", {500, 100, 500, 100}, {200, 300}, false, false, false, false, 1, {300, 100}, false, 4 | 1},
      {"at a point, centred", {500, 100, 500, 100}, {200, 300}, false, false, false, false, 2, {400, 100}, false, 4},
      {"right aligned near the left edge flips to the right", {50, 100, 50, 100}, {200, 300}, false, false, false, false, 1, {50, 100}, false, 4 | 2},
      {"left aligned past the right edge flips to the left", {900, 100, 900, 100}, {200, 300}, false, false, false, false, 0, {700, 100}, false, 4 | 1},
      {"at a point near the bottom goes above it", {100, 700, 100, 700}, {200, 300}, false, false, false, false, 0, {100, 400}, false, 8 | 2},
      {"menu bar item: below the anchor", {100, 0, 150, 20}, {200, 300}, true, false, false, false, 0, {100, 20}, false, 4},
      {"near the bottom with room above opens above", {100, 600, 150, 620}, {200, 300}, true, false, false, false, 0, {100, 300}, false, 8},
      {"near the bottom without room above is pushed up", {100, 200, 150, 220}, {200, 700}, true, false, false, false, 0, {150, 100}, false, 2},
      {"submenu, room on the right", {100, 100, 300, 120}, {200, 300}, true, false, true, false, 0, {297, 97}, false, 2},
      {"submenu near the right edge opens left", {700, 100, 900, 120}, {200, 300}, true, false, true, false, 0, {503, 97}, true, 1},
      {"a left-opening chain keeps opening left", {500, 100, 700, 120}, {200, 300}, true, false, true, true, 0, {303, 97}, true, 1},
      {"left-opening without room on the left turns right", {50, 100, 250, 120}, {200, 300}, true, false, true, true, 0, {247, 97}, false, 2},
      {"submenu near the bottom opens above its line", {100, 600, 300, 620}, {200, 300}, true, false, true, false, 0, {297, 323}, false, 2},
      {"from a vertical toolbar: to its left", {500, 100, 520, 120}, {200, 300}, true, true, false, false, 0, {300, 100}, false, 1},
      {"from a vertical toolbar at the left edge: to its right", {0, 100, 20, 120}, {200, 300}, true, true, false, false, 0, {20, 100}, false, 2},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTBPopupPlacementInput in;
    in.Anchor = c.anchor;
    in.Monitor = M;
    in.Size = c.size;
    in.HasParentView = c.parent;
    in.ParentVertical = c.vertical;
    in.AsSubmenu = c.submenu;
    in.PreferLeft = c.preferLeft;
    in.Alignment = c.alignment;
    in.Point = POINT{c.anchor.left, c.anchor.top};
    const TTBPopupPlacement p = CalcPopupPlacement(in);
    EXPECT_EQ(p.Pos.x, c.expected.x);
    EXPECT_EQ(p.Pos.y, c.expected.y);
    EXPECT_EQ(p.OpensLeft, c.opensLeft);
    EXPECT_EQ(p.SlideFrom, c.slide);
  }
}

TEST(PopupPlacement, AMenuBarPopupAvoidsCoveringTheBarWhenItCanGoAbove) {
  // The drop-down would cover both other buttons of a bar at the bottom
  // of the screen; above the anchor it covers none.
  TTBPopupPlacementInput in;
  in.Monitor = RECT{0, 0, 1000, 800};
  in.Anchor = RECT{100, 500, 150, 520};
  in.Size = SIZE{200, 100};
  in.HasParentView = true;
  // Below the anchor the popup would span x 100 to 300 and y 520 to 620, over the two buttons at y
  // 540. That fits on the monitor, so it is the covered buttons that send it up, to 500 - 100 =
  // 400.
  in.ParentViewers = {RECT{100, 500, 150, 520}, RECT{150, 540, 200, 560}, RECT{200, 540, 250, 560}};
  const TTBPopupPlacement p = CalcPopupPlacement(in);
  EXPECT_EQ(p.Pos.y, 400);
}

// ---- Menu loops ----

class PopupLoopTest : public UiTest {
 public:
  TTBRootItem root;
  int openClicks = 0, closeClicks = 0, extraClicks = 0;
  TTBCustomItem *open, *close, *more, *extra;
  void SetUp() override {
    UiTest::SetUp();
    // Messages left by an earlier test are handled now, so the loop under test reads just what the
    // test posts.
    Application->ProcessMessages();
    open = PopupItem(&root, "&Openen", &openClicks);
    close = PopupItem(&root, "&Sluiten", &closeClicks);
    more = Submenu(&root, "&Meer");
    extra = PopupItem(more, "&Extra", &extraClicks);
    PopupItem(more, "Nog iets");
    // The mouse is parked in a corner, away from the popups, so that it does not select a line.
    SetCursorPos(2, 2);
  }
};

TEST_F(PopupLoopTest, KeysChooseAnItemWhoseClickRunsAfterTheLoop) {
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  // The first argument starts the menu with its first line selected, so one Down reaches the
  // second line, close.
  TTBCustomItem* chosen = root.PopupModal(true, false, POINT{300, 200}, 0, false);
  EXPECT_EQ(chosen, close);
  EXPECT_EQ(closeClicks, 0) << "the click waits until the menu has gone";
  Application->ProcessMessages();
  EXPECT_EQ(closeClicks, 1);
  EXPECT_EQ(openClicks, 0);
}

TEST_F(PopupLoopTest, EscapeCancelsAndNothingRuns) {
  PostKey(VK_DOWN);
  PostKey(VK_ESCAPE);
  EXPECT_EQ(root.PopupAtPoint(300, 200), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(openClicks + closeClicks + extraClicks, 0);
}

TEST_F(PopupLoopTest, ASubmenuOpensByKeyAndAnAcceleratorChoosesInIt) {
  PostKey(VK_END);    // "&Meer"
  PostKey(VK_RIGHT);  // opens it with its first line selected
  // No line of the outer menu has the accelerator E, so this letter can only be matched in the
  // submenu.
  PostMessageA(nullptr, WM_CHAR, 'e', 1);
  TTBCustomItem* chosen = root.PopupAtPoint(300, 200);
  EXPECT_EQ(chosen, extra);
  Application->ProcessMessages();
  EXPECT_EQ(extraClicks, 1);
}

// The loop reads the letters it matches with accelerators whole: "\u0141"
// chooses "&\u0141ukasz", not "&Lodewijk" of its best-fit "L".
TEST_F(PopupLoopTest, ALetterOutsideTheCodePageChoosesItsOwnAccelerator) {
  TTBRootItem letters;
  int lodewijk = 0, lukasz = 0;
  PopupItem(&letters, "&Lodewijk", &lodewijk);
  TTBCustomItem* polish = PopupItem(&letters, "", &lukasz);
  polish->SetCaption(WideString(L"&\u0141ukasz"));
  // The wide PostMessageW is needed: the narrow version would take the character through the code
  // page.
  PostMessageW(nullptr, WM_CHAR, 0x0141, 1);
  EXPECT_EQ(letters.PopupAtPoint(300, 200), polish);
  Application->ProcessMessages();
  EXPECT_EQ(lukasz, 1);
  EXPECT_EQ(lodewijk, 0);
}

TEST_F(PopupLoopTest, ReturnClickedItemOnlyDoesNotClick) {
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  EXPECT_EQ(root.PopupModal(true, false, POINT{300, 200}, 0, true), close);
  Application->ProcessMessages();
  EXPECT_EQ(closeClicks, 0);
}

TEST_F(PopupLoopTest, TheFirstRightButtonReleaseOutsideIsIgnored) {
  // Opened by a right click: releasing the button outside the menu keeps
  // it open, so the keys that follow still choose.
  PostMessageA(nullptr, WM_RBUTTONUP, 0, 0);
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  // Opened with PopupAtPoint the menu starts without a selection, so Down goes to the first line,
  // open.
  EXPECT_EQ(root.PopupAtPoint(300, 200, true), open);
  // A second release outside closes it.
  PostMessageA(nullptr, WM_RBUTTONUP, 0, 0);
  PostMessageA(nullptr, WM_RBUTTONUP, 0, 0);
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  EXPECT_EQ(root.PopupAtPoint(300, 200, true), nullptr);
  MSG m;
  // The loop ended at the second release and left the keys unread; they are taken out of the queue
  // here so that no later loop acts on them.
  while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
  Application->ProcessMessages();
}

TEST_F(PopupLoopTest, APressOutsideEndsTheLoopAndReachesTheWindowBelow) {
  TForm form(nullptr);
  form.SetBounds(20, 20, 200, 150);
  form.Show();
  Application->ProcessMessages();
  PostMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  EXPECT_EQ(root.PopupAtPoint(400, 300), nullptr);
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, form.Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
      << "the press stays queued for the window under it";
  form.Hide();
}

TEST_F(PopupLoopTest, ThePopupGoesAwayWithTheLoop) {
  PostKey(VK_ESCAPE);
  root.PopupAtPoint(300, 200);
  HWND w = FindWindowA(nullptr, nullptr);
  for (; w; w = GetWindow(w, GW_HWNDNEXT))
    EXPECT_FALSE(dynamic_cast<TTBPopupWindow*>(TWinControl::FindControl(w)) && IsWindowVisible(w));
  EXPECT_EQ(GetCapture(), nullptr);
}

// A line whose viewer keeps Down for itself and records every key it was offered.
class TDownKeepingViewer : public TTBItemViewer {
 public:
  using TTBItemViewer::TTBItemViewer;
  // Static because the view creates the viewer itself; the record outlives each viewer, so the
  // test clears it before each run.
  static inline std::string offered;
  // Setting key to 0 marks it as consumed and keeps the view from acting on it; other keys pass
  // through unchanged after being noted.
  void HandleKeyDown(WORD& key, TShiftState) override {
    offered += std::to_string(key) + " ";
    if (key == VK_DOWN) key = 0;
  }
};

class TDownKeepingItem : public TTBCustomItem {
 public:
  TDownKeepingItem() : TTBCustomItem(nullptr) {}
  TTBItemViewerClass ViewerClass(TTBView*) override {
    return [](TTBView* view, TTBCustomItem* item, int level) -> TTBItemViewer* {
      return new TDownKeepingViewer(view, item, level);
    };
  }
};

TEST_F(PopupLoopTest, TheSelectedViewerSeesAKeyFirstAndKeepsWhatItConsumes) {
  TTBRootItem menu;
  int keeperClicks = 0, nextClicks = 0;
  auto* keeper = new TDownKeepingItem;
  keeper->SetCaption("&Houder");
  keeper->OnClick = [&](TObject*) { ++keeperClicks; };
  menu.AppendChild(keeper);
  PopupItem(&menu, "&Volgende", &nextClicks);
  TDownKeepingViewer::offered.clear();
  // Down stays with the first line's viewer, so Return chooses that line; End
  // is left to the view and moves on, where Return is no longer the keeper's.
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  EXPECT_EQ(menu.PopupModal(true, false, POINT{300, 200}, 0, false), keeper);
  // VK_DOWN is 40 and VK_RETURN 13, so the record reads 40 13 with a space after each.
  EXPECT_EQ(TDownKeepingViewer::offered, std::to_string(VK_DOWN) + " " + std::to_string(VK_RETURN) + " ");
  TDownKeepingViewer::offered.clear();
  PostKey(VK_END);
  PostKey(VK_RETURN);
  EXPECT_NE(menu.PopupModal(true, false, POINT{300, 200}, 0, false), keeper);
  EXPECT_EQ(TDownKeepingViewer::offered, std::to_string(VK_END) + " ") << "the other line's viewer keeps nothing";
  Application->ProcessMessages();
  EXPECT_EQ(keeperClicks, 1);
  EXPECT_EQ(nextClicks, 1);
}

// ---- Toolbar loops ----

class ToolbarLoopTest : public FormTest {};

TEST_F(ToolbarLoopTest, ActivatingAButtonClicksItAfterTheLoop) {
  auto* bar = Make<TTBToolbar>();
  int clicks = 0;
  auto* a = PopupItem(bar->Items(), "&Alpha", &clicks);
  form->Show();
  Application->ProcessMessages();
  // tbmlActivate acts on the current selection without a key, so the button must be selected
  // before the loop starts.
  bar->View()->SelectViewer(bar->View()->Find(a));
  EXPECT_EQ(RunMenuLoop(bar->View(), tbmlActivate), a);
  EXPECT_EQ(bar->View()->SelectedViewer(), nullptr) << "the selection goes with the loop";
  EXPECT_FALSE(bar->View()->StateFlags & vsfModal);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ToolbarLoopTest, DownOpensTheDropDownAndReturnChoosesInIt) {
  auto* bar = Make<TTBToolbar>();
  bar->SetMenuBar(true);
  PopupItem(bar->Items(), "&Bestand");
  auto* view = Submenu(bar->Items(), "&Beeld");
  int clicks = 0;
  auto* big = PopupItem(view, "&Groot", &clicks);
  form->Show();
  Application->ProcessMessages();
  bar->View()->SelectViewer(bar->View()->Find(view));
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  EXPECT_EQ(RunMenuLoop(bar->View(), 0), big);
  EXPECT_EQ(bar->View()->SubmenuView(), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ToolbarLoopTest, AKeyThatOpensTheSelectionsSubmenuClosesOneLeftOpenWithoutASelection) {
  auto* bar = Make<TTBToolbar>();
  auto* menu = Submenu(bar->Items(), "&Beeld");
  PopupItem(menu, "&Groot");
  form->Show();
  Application->ProcessMessages();
  struct Case {
    TTBViewDirection direction;
    WORD key;
  };
  // The keys run across the bar's direction: Left and Right for a vertical bar, Up and Down for a
  // horizontal one.
  const Case cases[] = {{vdVertical, VK_RIGHT}, {vdVertical, VK_LEFT}, {vdHorizontal, VK_DOWN}, {vdHorizontal, VK_UP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TTBView* view = bar->View();
    view->SelectViewer(view->Find(menu));
    view->OpenSubmenuOfSelection(false);
    ASSERT_NE(view->SubmenuView(), nullptr);
    view->SelectViewer(nullptr);  // outside a loop the submenu stays open
    ASSERT_NE(view->SubmenuView(), nullptr);
    const TTBViewDirection laidOut = view->Direction;
    // The direction is switched only while the key is handled and then put back, so the bar keeps
    // the layout it was shown with.
    view->Direction = c.direction;
    WORD key = c.key;
    view->HandleKey(key, 0);
    view->Direction = laidOut;
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view->SubmenuView(), nullptr) << "no selection, so no submenu may stay open";
    // Closes the submenu even if the check above failed, so that the next case starts without one.
    view->CloseSubmenus();
  }
}

TEST_F(ToolbarLoopTest, AClickOnAnEmptyPartOfTheBarEndsTheLoopWithoutAction) {
  auto* bar = Make<TTBToolbar>();
  bar->SetBounds(0, 0, 400, 24);
  int clicks = 0;
  auto* a = PopupItem(bar->Items(), "&Alpha", &clicks);
  form->Show();
  Application->ProcessMessages();
  bar->View()->SelectViewer(bar->View()->Find(a));
  POINT empty{350, 10};
  ClientToScreen(bar->Handle(), &empty);
  SetCursorPos(empty.x, empty.y);
  PostMessageA(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(350, 10));
  EXPECT_EQ(RunMenuLoop(bar->View(), 0), nullptr);
  MSG m;
  // Moving the cursor can queue mouse messages too; what the loop did not read is dropped before
  // the clicks are counted.
  while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {}
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 0);
}

// ---- The popup menu component ----

TEST_F(PopupLoopTest, APopupMenuFiresOnPopupAndRunsTheChosenItem) {
  TTBPopupMenu menu(nullptr);
  int popups = 0, clicks = 0;
  menu.OnPopup = [&](TObject* sender) {
    EXPECT_EQ(sender, &menu);
    ++popups;
  };
  PopupItem(menu.Items(), "&Knippen", &clicks);
  PostKey(VK_DOWN);
  PostKey(VK_RETURN);
  // Popup returns after its loop has ended, so OnPopup has been counted by then, but the click has
  // not run yet.
  menu.Popup(250, 250);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu.PopupPoint().x, 250);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

// ---- Looks ----

TEST_F(PopupLoopTest, ScreenshotOfAnOpenPopupWithASubmenu) {
  SetCursorPos(2, 2);
  PopupItem(more, "&Derde regel");
  // ShowPopup only opens the window and runs no loop, so the test selects and opens lines itself
  // and has to delete the window at the end.
  TTBPopupWindow* wnd = root.ShowPopup(nullptr, nullptr, false, false, false, POINT{60, 40}, 0);
  ASSERT_NE(wnd, nullptr);
  TTBView* view = wnd->View();
  view->SelectViewer(view->Find(more));
  view->OpenSubmenuOfSelection(true);
  ASSERT_NE(view->SubmenuWindow(), nullptr);
  auto* sub = static_cast<TTBPopupWindow*>(view->SubmenuWindow());
  Application->ProcessMessages();
  RepaintNow(wnd->Handle());
  RepaintNow(sub->Handle());

  RECT a, b, all;
  GetWindowRect(wnd->Handle(), &a);
  GetWindowRect(sub->Handle(), &b);
  const RECT opening = Found(view->Find(more), "the line that opens the submenu")->Bounds;
  // Bounds count from inside the popup's 3-pixel border, so the line's right edge on the screen is
  // a.left + 3 + opening.right; the submenu starts 3 pixels before that. With a.left 60 and a
  // right edge of 120 it starts at 180.
  EXPECT_EQ(b.left, a.left + 3 + opening.right - 3) << "the submenu starts at its line's right";
  EXPECT_EQ(b.top, a.top + opening.top) << "its first line is level with the opening line";
  UnionRect(&all, &a, &b);
  InflateRect(&all, 10, 10);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(all.right - all.left, all.bottom - all.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.Canvas()->Handle(), 0, 0, all.right - all.left, all.bottom - all.top, screen, all.left, all.top,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  TPNGObject png;
  png.Assign(&shot);
  png.SaveToFile("popup_menu.png");
  // The selected line of the popup is highlighted.
  TTBItemViewer* line = view->Find(more);
  ASSERT_NE(line, nullptr);
  POINT in{line->Bounds.left + 10, (line->Bounds.top + line->Bounds.bottom) / 2};
  ClientToScreen(wnd->Handle(), &in);
  // The bitmap starts at the corner of all, which includes the 10-pixel margin, so screen
  // positions are shifted by that corner.
  EXPECT_EQ(ColorToRGB(shot.Canvas()->Pixels(in.x - all.left, in.y - all.top)),
            static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHT)));
  // Freeing the popup takes its open submenu with it: neither window stays.
  const HWND popupWnd = wnd->Handle(), subWnd = sub->Handle();
  delete wnd;
  // The handles were copied before the delete, since wnd and sub may not be used after it.
  for (HWND h : {popupWnd, subWnd}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(TWinControl::FindControl(h), nullptr);
  }
}

}  // namespace
