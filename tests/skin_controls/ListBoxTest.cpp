// The skinned list box: scroll bars made and freed as the items and the
// size change, the caption bar and its buttons, selection, scrolling,
// forwarded events and the default and skinned looks.
#include <string>

#include "skin/controls/SkinListBox.h"
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using LB = TskSkinListBox;

void PressList(TControl* c, int x, int y) { c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void MoveList(TControl* c, int x, int y) { c->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
void ReleaseList(TControl* c, int x, int y) { c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
void Click(TControl* c, int x, int y) {
  PressList(c, x, y);
  ReleaseList(c, x, y);
}

void Fill(LB* l, int n, const char* prefix = "Item ") {
  for (int i = 0; i < n; ++i) l->Items()->Add(prefix + std::to_string(i));
}

RECT BoundsOf(TControl* c) { return c->BoundsRect(); }

// The synthetic skin with a list-box record over the nine-part panel: the
// rows from the three-part bar (maroon ends, olive middle), the selected
// row the lime piece, caption buttons in the top border.
SkinDescription ListSkinDescription() {
  SkinDescription d = TestSkinDescription();
  d.Control("listbox", "listbox",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"lefttoppoint", "10,10"}, {"righttoppoint", "50,10"},
             {"leftbottompoint", "10,30"}, {"rightbottompoint", "50,30"}, {"clientrect", "10,10,50,30"},
             {"itemrect", "0,40,60,60"}, {"activeitemrect", "60,40,80,60"}, {"itemleftoffset", "10"},
             {"itemrightoffset", "10"}, {"itemtextrect", "10,0,50,20"}, {"fontcolor", "16777215"},
             {"captionrect", "2,0,30,10"}, {"upbuttonrect", "51,0,59,10"}, {"activeupbuttonrect", "100,60,110,70"},
             {"downbuttonrect", "30,0,40,10"}, {"checkbuttonrect", "20,0,30,10"}});
  return d;
}

}  // namespace

TEST_F(SkinControlsTest, ListBoxDefaults) {
  auto* l = Make<LB>();
  EXPECT_EQ(120, l->Width());
  EXPECT_EQ(120, l->Height());
  EXPECT_EQ("listbox", l->SkinDataName());
  EXPECT_EQ(-1, l->ItemIndex());
  EXPECT_EQ(20, l->ItemHeight());
  EXPECT_EQ(nullptr, l->ListScrollBar());
  EXPECT_EQ(nullptr, l->ExtentScrollBar());
  EXPECT_EQ("Arial", l->Font()->Name());
  EXPECT_EQ(14, l->Font()->Height());
  EXPECT_TRUE(IsEqualRects(RECT{2, 2, 118, 118}, BoundsOf(l->InnerList())));
  // The platform's own bars take no room in the inner list.
  EXPECT_EQ(l->InnerList()->Width(), l->InnerList()->ClientWidth());
}

// When the vertical bar appears and disappears without a skin.
TEST_F(SkinControlsTest, ListBoxVerticalBarComesAndGoesWithTheRows) {
  struct Case {
    const char* name;
    int items, rowCount, height;  // height 0: RowCount alone sets it
    bool bar;
  };
  const Case cases[] = {
      {"seven rows of seven items: the drop-down of the combo box", 7, 7, 0, false},
      {"ten items in seven rows", 10, 7, 0, true},
      {"five items, RowCount 5, in a list too low for them", 5, 5, 60, false},
      {"five items without RowCount in the same list", 5, 0, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* l = Make<LB>(10, 10, 100, 100);
    Fill(l, c.items);
    l->SetRowCount(c.rowCount);
    if (c.height) l->SetHeight(c.height);
    if (!c.height) {
      EXPECT_EQ(c.rowCount * 20 + 4, l->Height());
    }
    EXPECT_EQ(c.bar, l->ListScrollBar() != nullptr);
    if (c.bar) {
      TskSkinScrollBar* bar = l->ListScrollBar();
      EXPECT_EQ(sbVertical, bar->Kind());
      EXPECT_EQ(19, bar->Width());
      EXPECT_EQ(l->Width() - 20, bar->Left());
      EXPECT_EQ(bar->Left(), l->InnerList()->Left() + l->InnerList()->Width());
      EXPECT_EQ(c.items - 1, bar->Max());
    } else {
      EXPECT_EQ(l->Width() - 4, l->InnerList()->Width());
    }
    delete l;
  }
}

TEST_F(SkinControlsTest, ListBoxDropDownGeometry) {
  auto* l = Make<LB>(0, 0, 125, 100);
  Fill(l, 7);
  l->SetRowCount(7);
  EXPECT_EQ(144, l->Height());
  EXPECT_TRUE(IsEqualRects(RECT{2, 2, 123, 142}, BoundsOf(l->InnerList()))) << l->InnerList()->Left() << "," << l->InnerList()->Top() << "," << l->InnerList()->Width() << "," << l->InnerList()->Height();
  EXPECT_EQ(nullptr, l->ListScrollBar());
  // Items added later make the bar; removing them frees it again.
  Fill(l, 3, "More ");
  ASSERT_NE(nullptr, l->ListScrollBar());
  EXPECT_EQ(9, l->ListScrollBar()->Max());
  EXPECT_EQ(7, l->ListScrollBar()->PageSize());
  while (l->Items()->Count() > 7) l->Items()->Delete(l->Items()->Count() - 1);
  EXPECT_EQ(nullptr, l->ListScrollBar());
  EXPECT_EQ(121, l->InnerList()->Width());
}

TEST_F(SkinControlsTest, ListBoxExtentBarForWideItems) {
  auto* l = Make<LB>(0, 0, 120, 120);
  l->SetHorizontalExtent(true);
  Fill(l, 3);
  EXPECT_EQ(nullptr, l->ExtentScrollBar());
  l->Items()->Add("A rather long item that is much wider than the list");
  TskSkinScrollBar* extent = l->ExtentScrollBar();
  ASSERT_NE(nullptr, extent);
  EXPECT_EQ(sbHorizontal, extent->Kind());
  EXPECT_EQ(19, extent->Height());
  EXPECT_EQ(100, extent->Top());
  EXPECT_EQ(extent->Top(), l->InnerList()->Top() + l->InnerList()->Height());
  // Right scrolls the contents; the offset follows the bar.
  WORD key = VK_RIGHT;
  l->InnerList()->Perform(WM_KEYDOWN, key, 0);
  EXPECT_GT(extent->Position(), 0);
  EXPECT_EQ(extent->Position(), l->InnerList()->HorizontalOffset());
  l->Items()->Delete(3);
  EXPECT_EQ(nullptr, l->ExtentScrollBar());
  EXPECT_EQ(0, l->InnerList()->HorizontalOffset());
  EXPECT_EQ(116, l->InnerList()->Height());
}

TEST_F(SkinControlsTest, ListBoxCaptionButtonSizes) {
  struct Case {
    int captionHeight, width, height;
  };
  for (const Case& c : {Case{30, 17, 16}, Case{15, 12, 11}, Case{20, 17, 16}}) {
    SCOPED_TRACE(c.captionHeight);
    auto* l = Make<LB>(0, 0, 150, 120);
    l->SetCaptionMode(true);
    l->SetDefaultCaptionHeight(c.captionHeight);
    PaintControl(l);
    for (int i = 0; i < 3; ++i) {
      const RECT r = l->CaptionButton(i).R;
      EXPECT_EQ(c.width, RectWidth(r)) << i;
      EXPECT_EQ(c.height, RectHeight(r)) << i;
      EXPECT_EQ(2, r.top);
      EXPECT_EQ(148 - i * c.width, r.right);
    }
    // The list starts under the caption.
    EXPECT_EQ(c.captionHeight + 1, l->InnerList()->Top());
    delete l;
  }
}

TEST_F(SkinControlsTest, ListBoxCaptionButtonsStepTheSelection) {
  TSeamGuard guard;
  FakeClock clock(guard);
  auto* l = Make<LB>(0, 0, 150, 160);
  Fill(l, 5);
  l->SetCaptionMode(true);
  PaintControl(l);
  const RECT up = l->CaptionButton(0).R, down = l->CaptionButton(1).R, check = l->CaptionButton(2).R;
  const int ux = up.left + 3, dx = down.left + 3, cx = check.left + 3, y = 5;
  // The up button on item 0 does nothing; the down button steps.
  l->SetItemIndex(0);
  Click(l, ux, y);
  EXPECT_EQ(0, l->ItemIndex());
  Click(l, dx, y);
  EXPECT_EQ(1, l->ItemIndex());
  // Held down: the first tick (500 ms) only switches to 100 ms, then one step per tick.
  PressList(l, dx, y);
  EXPECT_EQ(2, l->RepeatDirection());
  for (int t = 0; t < 600; t += 10) {
    clock.now += 10;
    l->RepeatTimer()->Poll();
  }
  EXPECT_EQ(2, l->ItemIndex());
  for (int t = 0; t < 500; t += 10) {
    clock.now += 10;
    l->RepeatTimer()->Poll();
  }
  // The last item stops it.
  EXPECT_EQ(4, l->ItemIndex());
  ReleaseList(l, dx, y);
  EXPECT_EQ(4, l->ItemIndex());
  EXPECT_FALSE(l->RepeatTimer()->Active());
  EXPECT_EQ(0, l->RepeatDirection());
  // The check button clicks the list.
  int clicks = 0;
  l->OnListBoxClick = [&](TObject* sender) {
    EXPECT_EQ(l, sender);
    ++clicks;
  };
  Click(l, cx, y);
  EXPECT_EQ(1, clicks);
  // An assigned event replaces the built-in step, while the pointer stays on the button.
  int ups = 0;
  l->OnUpButtonClick = [&](TObject*) { ++ups; };
  PressList(l, ux, y);
  EXPECT_EQ(0, l->RepeatDirection());
  ReleaseList(l, ux, y);
  EXPECT_EQ(1, ups);
  EXPECT_EQ(4, l->ItemIndex());
  // Released away from it, the built-in step runs instead.
  PressList(l, ux, y);
  MoveList(l, 5, 100);
  ReleaseList(l, 5, 100);
  EXPECT_EQ(1, ups);
  EXPECT_EQ(3, l->ItemIndex());
}

TEST_F(SkinControlsTest, ListBoxHoverLightsOneButton) {
  auto* l = Make<LB>(0, 0, 150, 120);
  l->SetCaptionMode(true);
  PaintControl(l);
  const RECT down = l->CaptionButton(1).R;
  MoveList(l, down.left + 2, 5);
  EXPECT_EQ(1, l->ActiveButton());
  EXPECT_TRUE(l->CaptionButton(1).MouseIn);
  auto dib = PaintControl(l);
  EXPECT_EQ(Rgb(static_cast<TColor>(RGB(0, 0, 128))), dib->At(down.left, down.top));
  l->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(l->CaptionButton(1).MouseIn);
  // Without caption mode the buttons do nothing.
  l->SetCaptionMode(false);
  MoveList(l, down.left + 2, 5);
  EXPECT_FALSE(l->CaptionButton(1).MouseIn);
}

TEST_F(SkinControlsTest, ListBoxSelectionAndIndexOutsideTheItems) {
  auto* l = Make<LB>();
  Fill(l, 4);
  l->SetItemIndex(2);
  EXPECT_EQ(2, l->ItemIndex());
  l->SetItemIndex(4);
  EXPECT_EQ(2, l->ItemIndex());
  l->SetItemIndex(-1);
  EXPECT_EQ(-1, l->ItemIndex());
  // A click on a row selects it and is reported with the list box as sender.
  std::string log;
  l->OnListBoxMouseDown = [&](TObject* s, TMouseButton, TShiftState, int, int y) {
    log += (s == l ? "down " : "? ") + std::to_string(y) + ";";
  };
  l->OnListBoxClick = [&](TObject*) { log += "click;"; };
  TskListBox* inner = l->InnerList();
  inner->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 25));
  inner->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 25));
  EXPECT_EQ(1, l->ItemIndex());
  EXPECT_EQ("down 25;click;", log);
}

TEST_F(SkinControlsTest, ListBoxWheelScrollsOneLine) {
  auto* l = Make<LB>(0, 0, 120, 100);
  Fill(l, 20);
  ASSERT_NE(nullptr, l->ListScrollBar());
  EXPECT_EQ(0, l->TopIndex());
  l->InnerList()->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(1, l->TopIndex());
  EXPECT_EQ(1, l->ListScrollBar()->Position());
  l->InnerList()->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(0, l->TopIndex());
  // The skinned bar scrolls the list.
  l->ListScrollBar()->SetPosition(5);
  EXPECT_EQ(5, l->TopIndex());
}

TEST_F(SkinControlsTest, ListBoxForwardsKeysWithItselfAsSender) {
  auto* l = Make<LB>();
  Fill(l, 3);
  std::string log;
  l->OnListBoxKeyDown = [&](TObject* s, WORD& key, TShiftState) { log += (s == l ? "down " : "?") + std::to_string(key) + ";"; };
  l->OnListBoxKeyPress = [&](TObject* s, char& key) { log += (s == l ? "press " : "?") + std::string(1, key) + ";"; };
  l->OnListBoxKeyUp = [&](TObject* s, WORD& key, TShiftState) { log += (s == l ? "up " : "?") + std::to_string(key) + ";"; };
  l->InnerList()->Perform(WM_KEYDOWN, 'A', 0);
  l->InnerList()->Perform(WM_CHAR, 'a', 0);
  l->InnerList()->Perform(WM_KEYUP, 'A', 0);
  EXPECT_EQ("down 65;press a;up 65;", log);
}

TEST_F(SkinControlsTest, ListBoxTabStops) {
  struct Case {
    const char* entry;
    int stop;
  };
  for (const Case& c : {Case{"40", 40}, Case{"40a", 0}, Case{"", 0}, Case{"007", 7}, Case{"-5", 0}, Case{" 5", 0},
                        Case{"99999999999", 2147483647}}) {
    EXPECT_EQ(c.stop, ParseTabStop(c.entry)) << c.entry;
  }
}

TEST_F(SkinControlsTest, ListBoxDefaultLook) {
  form->SetColor(clSilver);
  auto* l = Make<LB>(0, 0, 160, 130);
  l->SetCaptionMode(true);
  l->SetCaption("Bestanden");
  Fill(l, 8);
  l->SetItemIndex(1);
  auto* tabbed = Make<LB>(170, 0, 160, 130);
  TStringList stops;
  stops.Add("60");
  tabbed->SetTabWidths(&stops);
  tabbed->Items()->Add("naam\twaarde");
  tabbed->Items()->Add("foto.jpg\t12 kB");
  tabbed->SetItemIndex(0);
  auto dib = PaintControl(l);
  SaveDib(*dib, "listbox_default.png");
  TestDib whole(340, 140);
  form->PaintTo(whole.Dc(), 0, 0);
  GdiFlush();
  SaveDib(whole, "listbox_form_default.png");
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(0, 0));            // the frame
  EXPECT_EQ(Rgb(clBtnShadow), dib->At(50, 19));          // the caption line
  const int rowY = l->InnerList()->Top() + 20 + 10;      // the selected second row
  EXPECT_EQ(Rgb(clHighlight), dib->At(l->InnerList()->Left() + 100, rowY));
  EXPECT_EQ(Rgb(clWindow), dib->At(l->InnerList()->Left() + 100, l->InnerList()->Top() + 10));
  ASSERT_NE(nullptr, l->ListScrollBar());
}

TEST_F(SkinControlsTest, ListBoxSkinnedLook) {
  LoadedSkin skin(ListSkinDescription());
  form->SetColor(clSilver);
  auto* l = Make<LB>(0, 0, 160, 130);
  Fill(l, 8);
  l->SetCaptionMode(true);
  l->SetCaption("Skin");
  l->SetSkinData(skin.data);
  l->SetItemIndex(1);
  ASSERT_EQ(20, l->ItemHeight());  // from "itemrect"
  // The list area is the client rectangle grown with the control; the bar sits at its right.
  EXPECT_TRUE(IsEqualRects(RECT{10, 10, 150, 120}, l->ListArea()));
  ASSERT_NE(nullptr, l->ListScrollBar());
  EXPECT_EQ(150, l->ListScrollBar()->Left() + l->ListScrollBar()->Width());
  EXPECT_EQ(l->ListScrollBar()->Left(), l->InnerList()->Left() + l->InnerList()->Width());
  auto dib = PaintControl(l);
  // A caption button right of the corner follows the right edge; the others stay.
  EXPECT_TRUE(IsEqualRects(RECT{151, 0, 159, 10}, l->CaptionButton(0).R));
  EXPECT_TRUE(IsEqualRects(RECT{30, 0, 40, 10}, l->CaptionButton(1).R));
  SaveDib(*dib, "listbox_skinned.png");
  const int x0 = l->InnerList()->Left(), y0 = l->InnerList()->Top();
  EXPECT_EQ(Rgb(clBlue), dib->At(2, 60));                // the frame
  EXPECT_EQ(Rgb(clMaroon), dib->At(x0 + 2, y0 + 10));    // row 0: left end of the bar
  EXPECT_EQ(Rgb(clOlive), dib->At(x0 + 60, y0 + 3));     // row 0: its middle
  EXPECT_EQ(Rgb(clLime), dib->At(x0 + 60, y0 + 23));     // row 1: selected
  // Rows below the last item show the client picture.
  l->Items()->Clear();
  auto empty = PaintControl(l);
  EXPECT_EQ(Rgb(clYellow), empty->At(x0 + 20, y0 + 50));
  EXPECT_EQ(nullptr, l->ListScrollBar());
}

TEST_F(SkinControlsTest, ListBoxColumnsScrollAcross) {
  auto* l = Make<LB>(0, 0, 160, 100);
  l->SetColumns(2);
  Fill(l, 30);
  TskSkinScrollBar* bar = l->ListScrollBar();
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(sbHorizontal, bar->Kind());
  EXPECT_TRUE(IsEqualRects(RECT{1, 80, 159, 99}, bar->BoundsRect()));
  EXPECT_EQ(bar->Top(), l->InnerList()->Top() + l->InnerList()->Height());
  EXPECT_EQ(2, bar->PageSize());
  // Back to one column: a vertical bar instead.
  l->SetColumns(0);
  ASSERT_NE(nullptr, l->ListScrollBar());
  EXPECT_EQ(sbVertical, l->ListScrollBar()->Kind());
}

TEST_F(SkinControlsTest, ListBoxBothBarsShareTheCorner) {
  auto* l = Make<LB>(0, 0, 120, 120);
  l->SetHorizontalExtent(true);
  l->Items()->Add("A rather long item that is much wider than the list");
  ASSERT_NE(nullptr, l->ExtentScrollBar());
  EXPECT_FALSE(l->ExtentScrollBar()->Both());
  Fill(l, 10);
  ASSERT_NE(nullptr, l->ListScrollBar());
  TskSkinScrollBar* extent = l->ExtentScrollBar();
  ASSERT_NE(nullptr, extent);
  EXPECT_TRUE(extent->Both());
  EXPECT_EQ(19, extent->BothMarkerWidth());
  // The vertical bar ends above the extent bar; the list ends at both.
  TskSkinScrollBar* bar = l->ListScrollBar();
  EXPECT_EQ(extent->Top() + 1, bar->Top() + bar->Height());
  EXPECT_EQ(bar->Left(), l->InnerList()->Left() + l->InnerList()->Width());
  EXPECT_EQ(extent->Top(), l->InnerList()->Top() + l->InnerList()->Height());
  // Sorting rebuilds the list and its bars.
  l->SetSorted(true);
  EXPECT_EQ("A rather long item that is much wider than the list", l->Items()->Strings(0));
  ASSERT_NE(nullptr, l->ListScrollBar());
  auto dib = PaintControl(l);
  SaveDib(*dib, "listbox_both_bars.png");
  // Rows that fit again take the list bar away, and the corner with it: the
  // extent bar's right button is back at the right end.
  l->SetHeight(12 * 20 + 4 + 19);
  EXPECT_EQ(nullptr, l->ListScrollBar());
  ASSERT_EQ(extent, l->ExtentScrollBar());
  EXPECT_FALSE(extent->Both());
  auto alone = PaintControl(extent);
  EXPECT_EQ(Rgb(clBtnShadow), alone->At(extent->Width() - 2, 10));
}
