// The list view's tiled wallpaper, the hint while the thumb is dragged and
// the link cursor the program carries.
#include <gtest/gtest.h>

#include "../common/TestDib.h"
#include "ListViewFixture.h"
#include "framework/base/SysUtils.h"
#include "listview/HtmlListView.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

const COLORREF kLeft = RGB(200, 40, 40), kRight = RGB(40, 40, 200), kBottom = RGB(40, 160, 40);

// A 10 x 6 tile: left half red, right half blue, its last row green, so
// that both the horizontal and the vertical phase of the tiling show.
void MakeTile(TBitmap* b) {
  b->SetSize(10, 6);
  TCanvas* c = b->Canvas();
  RECT l{0, 0, 5, 5}, r{5, 0, 10, 5}, g{0, 5, 10, 6};
  auto fill = [&](RECT rc, COLORREF col) {
    HBRUSH br = CreateSolidBrush(col);
    FillRect(c->Handle(), &rc, br);
    DeleteObject(br);
  };
  fill(l, kLeft);
  fill(r, kRight);
  fill(g, kBottom);
}

COLORREF TileAt(int x, int y) { return y % 6 == 5 ? kBottom : x % 10 < 5 ? kLeft : kRight; }

}  // namespace

TEST_F(ListViewTest, WallpaperIsTiledUnderUnselectedCells) {
  auto* lv = MakeView();
  lv->SetOwnerDraw(true);
  lv->SetColor(clWhite);
  lv->Columns()->Add()->SetWidth(120);
  lv->Columns()->Add()->SetWidth(120);
  for (const char* t : {"een", "twee"}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(t);
    it->SubItems()->Add("<B>vet</B>");
  }
  lv->HandleNeeded();
  // Without a wallpaper the list's own text sits on the control colour.
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETTEXTBKCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 255, 255)));
  MakeTile(lv->Wallpaper());
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETTEXTBKCOLOR, 0, 0), static_cast<LRESULT>(CLR_NONE));

  // The erase tiles from the client origin whatever part is asked for.
  TestDib dib(240, 40);
  lv->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dib.Dc()), 0);
  GdiFlush();
  int wrong = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 240; ++x)
      if (dib.At(x, y) != TileAt(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
  TestDib part(30, 30);
  EXPECT_TRUE(lv->PaintWallpaper(part.Dc(), RECT{7, 4, 23, 19}));
  GdiFlush();
  EXPECT_EQ(part.At(7, 4), TileAt(7, 4));
  EXPECT_EQ(part.At(22, 11), TileAt(22, 11));
  EXPECT_EQ(part.At(12, 18), TileAt(12, 18));

  // Item 0 unselected keeps the wallpaper between its letters; item 1
  // selected is filled with the selection colour.
  lv->SetSelectionColor(static_cast<TColor>(RGB(250, 230, 0)));
  lv->SetHideSelection(false);
  auto draw = [&](int index, UINT state) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTVIEW;
    d.itemID = static_cast<UINT>(index);
    d.itemState = state;
    d.hDC = dib.Dc();
    d.hwndItem = lv->Handle();
    d.rcItem = RECT{0, index * 20, 240, index * 20 + 20};
    lv->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  };
  lv->Items()->Item(1)->SetSelected(true);
  draw(0, 0);
  draw(1, ODS_SELECTED);
  GdiFlush();
  SavePng(dib, "listview_wallpaper.png");
  int tile = 0, yellow = 0;
  for (int x = 60; x < 118; ++x) {  // right of the short caption
    if (dib.At(x, 10) == TileAt(x, 10)) ++tile;
    if (dib.At(x, 30) == RGB(250, 230, 0)) ++yellow;
  }
  EXPECT_EQ(tile, 58);
  EXPECT_EQ(yellow, 58);

  // An empty wallpaper paints nothing and gives the colour back.
  lv->Wallpaper()->SetSize(0, 0);
  EXPECT_FALSE(lv->PaintWallpaper(part.Dc(), RECT{0, 0, 30, 30}));
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETTEXTBKCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 255, 255)));
  delete lv;
}

TEST_F(ListViewTest, ScrollHintShowsTheTopCaptionWhileTheThumbIsDragged) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "ScrollHint on" : "ScrollHint off");
    auto* lv = MakeView();
    lv->SetScrollHint(enabled);
    lv->Columns()->Add()->SetWidth(200);
    for (int i = 0; i < 60; ++i) lv->Items()->Add()->SetCaption("regel " + IntToStr(i));
    ShowForm();
    for (int i = 0; i < 7; ++i) lv->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    SetCursorPos(120, 140);
    lv->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 0);
    THintWindow* hint = lv->ScrollHintWindow();
    ASSERT_NE(hint, nullptr);
    if (!enabled) {
      EXPECT_FALSE(hint->HandleAllocated() && IsWindowVisible(hint->Handle()));
      delete lv;
      continue;
    }
    int top = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETTOPINDEX, 0, 0));
    EXPECT_GT(top, 0);
    ASSERT_TRUE(hint->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(hint->Handle()));
    EXPECT_EQ(hint->Caption(), "regel " + IntToStr(top));
    RECT wr;
    GetWindowRect(hint->Handle(), &wr);
    EXPECT_EQ(wr.left, 130);  // 10 pixels right of the mouse
    EXPECT_EQ(wr.top, 140);
    // The end of the drag hides it.
    lv->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
    lv->Perform(WM_VSCROLL, SB_ENDSCROLL, 0);
    EXPECT_FALSE(hint->HandleAllocated() && IsWindowVisible(hint->Handle()));
    delete lv;
  }
}

TEST_F(ListViewTest, LinkCursorIsTheProgramsOwnHand) {
  HCURSOR own = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(THtmlListView::crURLCursor));
  ASSERT_NE(own, nullptr);
  auto* lv = MakeView();
  HCURSOR used = Screen->Cursors(THtmlListView::crURLCursor);
  ASSERT_NE(used, nullptr);
  // The hot spot is the finger tip of the drawn hand.
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(used, &info));
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 0u);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);

  TestDib dib(32, 32);
  RECT all{0, 0, 32, 32};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dib.Dc(), &all, grey);
  DeleteObject(grey);
  DrawIconEx(dib.Dc(), 0, 0, used, 32, 32, 0, nullptr, DI_NORMAL);
  GdiFlush();
  SavePng(dib, "listview_hand_cursor.png");
  EXPECT_EQ(dib.At(5, 0), RGB(0, 0, 0));          // outline at the tip
  EXPECT_EQ(dib.At(5, 3), RGB(255, 255, 255));    // inside the finger
  EXPECT_EQ(dib.At(8, 14), RGB(255, 255, 255));   // the palm
  EXPECT_EQ(dib.At(25, 25), RGB(128, 128, 128));  // transparent around it
  delete lv;
}

TEST_F(ListViewTest, CellHintsPassThroughTheInfoTipHandler) {
  auto* lv = MakeView();
  lv->SetAutoHint(true);
  for (int i = 0; i < 2; ++i) lv->Columns()->Add()->SetWidth(150);
  TListItem* it = lv->Items()->Add();
  it->SetCaption("  akte.jpg  ");
  it->SubItems()->Add("1901");
  ShowForm();
  RECT ir{};
  ir.left = LVIR_BOUNDS;
  SendMessageA(lv->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&ir));
  auto hintAt = [&](int x, LRESULT& result) {
    THintInfo hi;
    hi.CursorPos = POINT{x, (ir.top + ir.bottom) / 2};
    result = lv->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hi));
    return hi.HintStr;
  };
  LRESULT shown = -1;
  // Without a handler the cell's own text, trimmed.
  EXPECT_EQ(hintAt(20, shown), "akte.jpg");
  EXPECT_EQ(shown, 0);

  std::vector<TListItem*> asked;
  lv->OnInfoTip = TLVInfoTipEvent([&](TObject*, TListItem* item, AnsiString& tip) {
    asked.push_back(item);
    if (tip == "1901") tip.clear();  // the year column gets no hint
    else tip = "Bestand: " + tip;
  });
  EXPECT_EQ(hintAt(20, shown), "Bestand: akte.jpg");
  EXPECT_EQ(shown, 0);
  hintAt(170, shown);
  EXPECT_EQ(shown, 1);  // emptied by the handler: no hint
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], it);
  // Below the last row there is no item to ask about.
  THintInfo below;
  below.CursorPos = POINT{20, 250};
  EXPECT_EQ(lv->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&below)), 1);
  EXPECT_EQ(asked.size(), 2u);
  delete lv;
}
