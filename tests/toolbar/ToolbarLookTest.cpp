// A plain toolbar's items as their viewers measure and paint them, judged on
// the display: a drop-down arrow, an embossed disabled caption, captions
// turned in a side dock, and the raised edge under the real mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"
#include "tests/common/Found.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/ShownMenu.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class TLookDropItem : public TTBCustomItem {
 public:
  TLookDropItem() : TTBCustomItem(nullptr) {
    itemStyle_ |= isfSubmenu;
    SetOptions(tboDropdownArrow);
  }
};

TTBCustomItem* LookItem(TTBToolbar* bar, TTBCustomItem* item, const char* caption) {
  item->SetCaption(caption);
  bar->Items()->AppendChild(item);
  return item;
}

// How many pixels of a system colour lie inside r (client coordinates of c).
int CountLook(TRootPicture& shot, TControl* c, const RECT& r, int sysColor) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += shot.At(c, x, y) == GetSysColor(sysColor);
  return n;
}

// The box around the pixels of a system colour inside r.
RECT InkLook(TRootPicture& shot, TControl* c, const RECT& r, int sysColor) {
  RECT box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (shot.At(c, x, y) == GetSysColor(sysColor)) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

class ToolbarLookTest : public FormTest {};

RECT BoundsIn(TTBToolbar* bar, TTBCustomItem* item) {
  bar->View()->ValidatePositions();
  return Found(bar->View()->Find(item), "the viewer of " + item->Caption())->Bounds;
}

}  // namespace

// Captions in scripts the code page lacks, across a top dock and turned
// down a side dock: every caption shows letters, none the question mark of
// the reference item that holds one, and the Polish name is not its
// best-fit Latin form.
TEST_F(ToolbarLookTest, CaptionsInEveryScriptShowInLettersAcrossAndDown) {
  const std::vector<std::wstring> captions = {
      L"?", L"L\u00F3dz", L"\u0395\u03BB\u03AD\u03BD\u03B7", L"\u05E8\u05D1\u05E7\u05D4",
      L"\u0641\u0627\u0637\u0645\u0629", L"\u738B\u79C0\u82F1", L"\uAE40\uBBFC\uC900",
      L"\u0E2A\u0E21\u0E0A\u0E32\u0E22", L"\u0141\u00F3d\u017A"};
  form->SetBounds(30, 30, 700, 600);
  auto* top = Make<TTBDock>();
  auto* left = Make<TTBDock>();
  left->SetPosition(dpLeft);
  auto* across = new TTBToolbar(form);
  across->SetParent(top);
  auto* down = new TTBToolbar(form);
  down->SetParent(left);
  std::vector<TTBCustomItem*> acrossItems, downItems;
  for (const std::wstring& caption : captions) {
    for (auto [bar, items] : {std::pair{across, &acrossItems}, std::pair{down, &downItems}}) {
      auto* item = new TTBCustomItem(nullptr);
      item->SetCaption(WideString(caption));
      bar->Items()->AppendChild(item);
      items->push_back(item);
    }
  }
  ShowInFront(form);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  TRootPicture shot("toolbar_look_scripts.png");
  ASSERT_TRUE(shot.Ok());
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "down the side" : "across the top");
    TTBToolbar* bar = turned ? down : across;
    const std::vector<TTBCustomItem*>& items = turned ? downItems : acrossItems;
    // Each item's ink, turned back so that its caption runs across.
    auto inkOf = [&](TTBCustomItem* item) {
      const RECT r = BoundsIn(bar, item);
      const POINT tl = bar->ClientToScreen(POINT{r.left, r.top});
      const RECT screen{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
      TInkRect ink = InkRectOf([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, screen, 96);
      if (!turned) return ink;
      // Text turned 270 degrees runs downwards with its top to the right.
      TInkRect across;
      across.w = ink.h;
      across.h = ink.w;
      for (int y = 0; y < across.h; ++y)
        for (int x = 0; x < across.w; ++x) across.ink.push_back(ink.At(ink.w - 1 - y, x));
      return across;
    };
    const TInkRect question = FirstGlyphOf(inkOf(items[0]));
    ASSERT_GE(question.w, 2) << "the question mark shows";
    const TInkRect narrowed = inkOf(items[1]);
    for (size_t i = 2; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      const TInkRect row = inkOf(items[i]);
      EXPECT_GT(row.InkCount(), 15) << "the caption shows";
      EXPECT_EQ(GlyphCount(row, question), 0) << "the caption shows question marks (toolbar_look_scripts.png)";
      if (i + 1 == items.size()) {
        EXPECT_NE(row.ink, narrowed.ink) << "the Polish caption shows its best-fit Latin form";
      }
    }
  }
}

TEST_F(ToolbarLookTest, ItemsAreMeasuredAndPaintedByTheirViewersInTopAndSideDocks) {
  form->SetBounds(30, 30, 460, 320);
  auto* top = Make<TTBDock>();
  auto* left = Make<TTBDock>();
  left->SetPosition(dpLeft);
  auto* bar = new TTBToolbar(form);
  bar->SetParent(top);
  TTBCustomItem* open = LookItem(bar, new TTBCustomItem(nullptr), "Openen");
  TTBCustomItem* off = LookItem(bar, new TTBCustomItem(nullptr), "Wissen");
  off->SetEnabled(false);
  TTBCustomItem* drop = LookItem(bar, new TLookDropItem, "Openen");
  auto* side = new TTBToolbar(form);
  side->SetParent(left);
  LookItem(side, new TTBCustomItem(nullptr), "Links");
  TTBCustomItem* down = LookItem(side, new TTBCustomItem(nullptr), "Omlaag");
  ShowInFront(form);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);

  // Measured by the viewers: the drop-down arrow adds 8 pixels along the
  // row; in the side dock the caption runs down, so the item is taller than
  // wide.
  const RECT plainR = BoundsIn(bar, open), dropR = BoundsIn(bar, drop), offR = BoundsIn(bar, off);
  EXPECT_EQ(dropR.right - dropR.left, plainR.right - plainR.left + 8);
  const RECT downR = BoundsIn(side, down);
  EXPECT_GT(downR.bottom - downR.top, 2 * (downR.right - downR.left));

  {
    TRootPicture shot("toolbar_look_viewers.png");
    ASSERT_TRUE(shot.Ok());
    // The triangle right of the caption, in the button text colour.
    const RECT arrow{dropR.right - 8, dropR.top, dropR.right - 3, dropR.bottom};
    EXPECT_GE(CountLook(shot, bar, arrow, COLOR_BTNTEXT), 5);
    // The disabled caption embossed: a highlight copy under a shadow one.
    EXPECT_GT(CountLook(shot, bar, offR, COLOR_BTNHIGHLIGHT), 10);
    EXPECT_GT(CountLook(shot, bar, offR, COLOR_BTNSHADOW), 10);
    EXPECT_EQ(CountLook(shot, bar, offR, COLOR_BTNTEXT), 0);
    // The side dock's caption is turned: its ink is taller than wide.
    const RECT ink = InkLook(shot, side, downR, COLOR_BTNTEXT);
    ASSERT_LT(ink.left, ink.right) << "no caption drawn";
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  }

  // The real mouse over a button: its raised edge, highlight at the top left
  // and shadow at the bottom right.
  MoveMouseTo(ScreenPointOf(bar, (plainR.left + plainR.right) / 2, (plainR.top + plainR.bottom) / 2));
  ASSERT_TRUE(PumpUntil([&] { return bar->View()->SelectedViewer() == bar->View()->Find(open); }));
  bar->Update();
  {
    TRootPicture shot("toolbar_look_hot.png");
    ASSERT_TRUE(shot.Ok());
    const int midY = (plainR.top + plainR.bottom) / 2, midX = (plainR.left + plainR.right) / 2;
    EXPECT_EQ(shot.At(bar, plainR.left, midY), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.At(bar, midX, plainR.top), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.At(bar, plainR.right - 1, midY), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(shot.At(bar, midX, plainR.bottom - 1), GetSysColor(COLOR_BTNSHADOW));
    // The disabled button does not light up.
    EXPECT_NE(shot.At(bar, offR.left, (offR.top + offR.bottom) / 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  }
  ParkPointer();
  form->Hide();
}

namespace {

// A user who looks at the menu a click opened: the menu's own loop runs the
// thread's timers, so a thread timer waits for the menu window, lets it
// settle on the screen, reads the screen and its place, and then presses
// Escape until the loop is over.
class TMenuLook {
 public:
  explicit TMenuLook(const char* file) {
    file_ = file;
    taken_ = false;
    popupRect_ = RECT{};
    colour_ = clNone;
    seen_ = 0;
    ticks_ = 0;
    loopOver_ = false;
    id_ = SetTimer(nullptr, 0, 50, &TMenuLook::Tick);
  }
  ~TMenuLook() { KillTimer(nullptr, id_); }
  static bool Taken() { return taken_; }
  static RECT PopupRect() { return popupRect_; }
  static TColor PopupColour() { return colour_; }
  static void LoopOver() { loopOver_ = true; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    static bool busy = false;
    if (busy) return;
    busy = true;
    auto done = ScopeExit([] { busy = false; });
    ++ticks_;
    if (!taken_ && ticks_ < 400) {
      TTBPopupWindow* popup = kelnor::test::ShownPopupWindow();
      // Six ticks after it shows, past the menu's fade.
      if (!popup || ++seen_ < 6) return;
      RedrawWindow(popup->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
      GetWindowRect(popup->Handle(), &popupRect_);
      colour_ = popup->Color();
      taken_ = SaveRootWindowPng(file_, false);
      return;
    }
    // Given, not pumped: the keys are the menu loop's to take.
    if (!loopOver_ && ticks_ % 10 == 0) {
      SendKey(VK_ESCAPE, false);
      SendKey(VK_ESCAPE, true);
    }
  }
  static inline const char* file_ = nullptr;
  static inline bool taken_ = false;
  static inline RECT popupRect_{};
  static inline TColor colour_ = clNone;
  static inline int seen_ = 0;
  static inline int ticks_ = 0;
  static inline bool loopOver_ = false;
  UINT_PTR id_ = 0;
};

}  // namespace

// With flat menus a menu window's frame is one shadow line and, inside it,
// two lines in the window's own colour, so its items sit on one colour up
// to the shadow line: the face colour in a chevron's popup, the menu colour
// in a drop-down menu. Both are opened by the user's click.
TEST_F(ToolbarLookTest, AFlatMenuFrameRunsOnInThePopupsOwnColour) {
  if (!AreFlatMenusEnabled()) GTEST_SKIP() << "flat menus are off";
  ASSERT_NE(GetSysColor(COLOR_MENU), GetSysColor(COLOR_BTNFACE)) << "the two colours could not be told apart";
  form->SetBounds(30, 30, 600, 260);
  auto* dock = Make<TTBDock>();
  auto* bar = new TTBToolbar(form);
  bar->SetParent(dock);
  // Items added later hide first: the drop-down item stays on the row.
  bar->SetChevronPriorityForNewItems(tbcpLowest);
  TTBCustomItem* drop = LookItem(bar, new TLookDropItem, "Bestand");
  for (const char* c : {"Openen", "Opslaan"}) {
    auto* line = new TTBCustomItem(nullptr);
    line->SetCaption(c);
    drop->AppendChild(line);
  }
  for (const char* c : {"Knippen", "Kopieren", "Plakken", "Zoeken", "Vervangen"})
    LookItem(bar, new TTBCustomItem(nullptr), c);
  ShowInFront(form);
  // Room for the first items and the chevron only.
  form->SetClientWidth(BoundsIn(bar, bar->Items()->ChildAt(2)).right + 12 + bar->NonClientWidth());
  Application->ProcessMessages();
  const RECT chevron = BoundsIn(bar, bar->ChevronItem());
  ASSERT_TRUE(Found(bar->View()->Find(bar->ChevronItem()), "the chevron's viewer")->Placed);

  struct Case {
    const char* what;
    RECT opener;
    TColor colour;
    const char* file;
  } cases[] = {{"the chevron's popup", chevron, clBtnFace, "toolbar_look_chevron_popup.png"},
               {"a drop-down menu", BoundsIn(bar, drop), clMenu, "toolbar_look_drop_down.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TMenuLook look(c.file);
      ClickAt(ScreenPointOf(bar, (c.opener.left + c.opener.right) / 2, (c.opener.top + c.opener.bottom) / 2));
      TMenuLook::LoopOver();
      ASSERT_TRUE(PumpUntil([] { return kelnor::test::ShownPopupWindow() == nullptr; }));
      ASSERT_TRUE(TMenuLook::Taken());
    }
    EXPECT_EQ(TMenuLook::PopupColour(), c.colour);
    // The picture the user's look took while the menu was open.
    TPNGObject shot;
    shot.LoadFromFile(c.file);
    auto at = [&](int x, int y) { return static_cast<COLORREF>(shot.ReadPixel(x, y)); };
    const RECT r = TMenuLook::PopupRect();
    ASSERT_FALSE(IsRectEmpty(&r));
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), own = ColorToRGB(c.colour);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    for (int line = 0; line < 3; ++line) {
      SCOPED_TRACE("line " + std::to_string(line));
      const COLORREF want = line == 0 ? shadow : own;
      EXPECT_EQ(at(midX, r.top + line), want);
      EXPECT_EQ(at(midX, r.bottom - 1 - line), want);
      EXPECT_EQ(at(r.left + line, midY), want);
      EXPECT_EQ(at(r.right - 1 - line, midY), want);
    }
  }
  ParkPointer();
  form->Hide();
}
