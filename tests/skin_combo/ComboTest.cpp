// The skinned combo box without skin: areas, the drop-down list, events,
// mouse tracking, keys, wheel and type-ahead.
#include <string>
#include <vector>

#include "tests/skin_combo/ComboFixture.h"

using namespace kelnor;
using namespace kelnor::test;

TEST_F(ComboTest, ViewerBoxAreasAndDefaults) {
  auto* c = MakeViewerBox();
  EXPECT_EQ("combobox", c->SkinDataName());
  EXPECT_EQ(8, c->DropDownCount());
  EXPECT_TRUE(c->AutoComplete());
  EXPECT_TRUE(c->TabStop());
  EXPECT_EQ(nullptr, c->InnerEdit());
  EXPECT_TRUE(IsEqualRects(RECT{106, 2, 123, 19}, c->ButtonArea()));
  EXPECT_TRUE(IsEqualRects(RECT{2, 2, 105, 19}, c->ItemArea()));
  EXPECT_EQ("600x480", c->Text());
  // The areas follow the size.
  c->SetBounds(c->Left(), c->Top(), 72, 21);
  EXPECT_TRUE(IsEqualRects(RECT{53, 2, 70, 19}, c->ButtonArea()));
  EXPECT_TRUE(IsEqualRects(RECT{2, 2, 52, 19}, c->ItemArea()));
  c->SetDropDownCount(0);
  EXPECT_EQ(8, c->DropDownCount());
}

TEST_F(ComboTest, ListOpensBelowWith125By144AndAboveNearTheBottom) {
  auto* c = MakeViewerBox();
  c->OpenList();
  ASSERT_TRUE(c->DroppedDown());
  TskPopupListBox* list = c->DropDownList();
  EXPECT_TRUE(IsWindowVisible(list->Handle()));
  const RECT r = ScreenRect(list);
  EXPECT_EQ(125, RectWidth(r));
  EXPECT_EQ(144, RectHeight(r));
  POINT below{0, c->Height()};
  ClientToScreen(c->Handle(), &below);
  EXPECT_EQ(below.x, r.left);
  EXPECT_EQ(below.y, r.top);
  // Seven rows of 20 in the inner list at (2, 2); no scroll bar.
  EXPECT_EQ(2, list->ListBox()->Left());
  EXPECT_EQ(2, list->ListBox()->Top());
  EXPECT_EQ(140, list->ListBox()->Height());
  EXPECT_EQ(nullptr, list->ListScrollBar());
  // The list is a popup that never takes the activation.
  EXPECT_TRUE(GetWindowLongA(list->Handle(), GWL_STYLE) & WS_POPUP);
  EXPECT_TRUE(GetWindowLongA(list->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(MA_NOACTIVATE, list->Perform(WM_MOUSEACTIVATE, 0, 0));
  c->CloseList(false);
  EXPECT_FALSE(IsWindowVisible(list->Handle()));

  // Within 144 pixels of the work area's bottom: above the box.
  RECT area{};
  GetMonitorWorkArea(c->Handle(), true, area);
  POINT origin{0, 0};
  ClientToScreen(form->Handle(), &origin);
  c->SetTop(area.bottom - origin.y - c->Height() - 100);
  c->OpenList();
  POINT top{0, 0};
  ClientToScreen(c->Handle(), &top);
  EXPECT_EQ(top.y - 144, ScreenRect(list).top);
  c->CloseList(false);

  // A set list width wins over the box's width; ten rows in seven get a bar.
  c->SetListBoxWidth(200);
  for (int i = 0; i < 3; ++i) c->Items()->Add("extra");
  c->SetDropDownCount(7);
  c->SetTop(20);
  c->OpenList();
  EXPECT_EQ(200, RectWidth(ScreenRect(list)));
  ASSERT_NE(nullptr, list->ListScrollBar());
  EXPECT_EQ(200 - 20, list->ListScrollBar()->Left());
  EXPECT_EQ(list->ListScrollBar()->Left(), list->ListBox()->Left() + list->ListBox()->Width());
  c->CloseList(false);
}

TEST_F(ComboTest, NoItemsNoList) {
  auto* c = new LoggingCombo(form);
  c->SetParent(form);
  c->OpenList();
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_TRUE(c->log.empty());
}

TEST_F(ComboTest, ItemIndexEventTable) {
  auto* c = MakeViewerBox();
  struct Case {
    int set;
    int index;
    const char* text;
    Log events;
  };
  const Case cases[] = {
      {2, 2, "720x600", {"OnChange", "OnClick", "Change"}},
      {2, 2, "720x600", {"OnClick", "Change"}},    // same text: no OnChange
      {7, 2, "720x600", {"OnClick", "Change"}},    // one past the last item: refused
      {-1, -1, "720x600", {"OnClick", "Change"}},  // cleared; the text stays
      {0, 0, "480x320", {"OnChange", "OnClick", "Change"}},
  };
  for (const Case& k : cases) {
    c->log.clear();
    c->SetItemIndex(k.set);
    EXPECT_EQ(k.index, c->ItemIndex()) << "set " << k.set;
    EXPECT_EQ(k.text, c->Text()) << "set " << k.set;
    EXPECT_EQ(k.events, c->log) << "set " << k.set;
  }
}

TEST_F(ComboTest, EscapeRestoresAndEnterAccepts) {
  auto* c = MakeViewerBox();
  c->OpenList();
  EXPECT_EQ((Log{"OnDropDown"}), c->log);
  // The pointer moves the list's selection; the box still shows the old item.
  c->ListMouseMove(nullptr, 0, 5, 4 * 20 + 5);
  EXPECT_EQ(4, c->DropDownList()->ItemIndex());
  EXPECT_EQ(1, c->SavedItemIndex());
  Key(c, VK_ESCAPE);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(1, c->ItemIndex());
  EXPECT_EQ("600x480", c->Text());
  EXPECT_EQ((Log{"OnDropDown"}), c->log);

  c->log.clear();
  c->OpenList();
  c->ListMouseMove(nullptr, 0, 5, 4 * 20 + 5);
  Key(c, VK_RETURN);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(4, c->ItemIndex());
  EXPECT_EQ("800x600", c->Text());
  EXPECT_EQ((Log{"OnDropDown", "OnChange", "OnClick", "Change", "OnCloseUp"}), c->log);
}

TEST_F(ComboTest, DragFromTheButtonIntoTheListChooses) {
  auto* c = MakeViewerBox();
  // A click on the button without moving into the list leaves it open.
  Move(c, 110, 10);
  ASSERT_TRUE(c->ButtonMouseIn());
  Press(c, 110, 10);
  EXPECT_TRUE(c->DroppedDown());
  EXPECT_TRUE(c->TrackingList());
  EXPECT_FALSE(c->ListEntered());
  Release(c, 110, 10);
  EXPECT_TRUE(c->DroppedDown());
  EXPECT_FALSE(c->TrackingList());
  // A second press on the button closes it.
  Press(c, 110, 10);
  Release(c, 110, 10);
  EXPECT_FALSE(c->DroppedDown());

  // Press, drag onto row 3, release there: row 3 is chosen.
  c->log.clear();
  Press(c, 110, 10);
  const POINT row3 = RowPoint(c, 3);
  Move(c, row3.x, row3.y, MK_LBUTTON);
  EXPECT_TRUE(c->ListEntered());
  EXPECT_EQ(3, c->DropDownList()->ItemIndex());
  EXPECT_EQ("600x480", c->Text());  // not yet chosen
  Release(c, row3.x, row3.y);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(3, c->ItemIndex());
  EXPECT_EQ("800x480", c->Text());
  EXPECT_EQ((Log{"OnDropDown", "OnChange", "OnClick", "Change", "OnCloseUp"}), c->log);

  // Released outside the list (over the box): closed, nothing chosen.
  c->log.clear();
  Press(c, 110, 10);
  const POINT row5 = RowPoint(c, 5);
  Move(c, row5.x, row5.y, MK_LBUTTON);
  Move(c, 50, 10, MK_LBUTTON);
  Release(c, 50, 10);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(3, c->ItemIndex());
  EXPECT_EQ((Log{"OnDropDown"}), c->log);
}

TEST_F(ComboTest, AClickInTheOpenListChoosesThroughTracking) {
  auto* c = MakeViewerBox();
  c->OpenList();
  TskListBox* inner = c->DropDownList()->ListBox();
  inner->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(10, 6 * 20 + 5));
  inner->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 6 * 20 + 5));
  EXPECT_TRUE(c->TrackingList());
  const POINT row6 = RowPoint(c, 6);
  Release(c, row6.x, row6.y);
  EXPECT_EQ(6, c->ItemIndex());
  EXPECT_EQ("1280x720", c->Text());
}

TEST_F(ComboTest, AutoScrollStepsOnTheClockAndStopsAtTheLastItem) {
  TSeamGuard seams;
  FakeClock clock(seams);
  auto* c = MakeViewerBox();
  for (int i = 0; i < 5; ++i) c->Items()->Add("extra " + IntToStr(i));
  c->SetDropDownCount(5);
  Move(c, 110, 10);
  Press(c, 110, 10);
  ASSERT_NE(nullptr, c->DropDownList()->ListScrollBar());
  const POINT row0 = RowPoint(c, 0);
  Move(c, row0.x, row0.y, MK_LBUTTON);
  // Below the list: scrolling down every 25 ms.
  const int below = row0.y + c->DropDownList()->ListBox()->Height() + 10;
  Move(c, row0.x, below, MK_LBUTTON);
  EXPECT_EQ(2, c->AutoScrollDirection());
  EXPECT_TRUE(c->AutoScrollTimer()->Active());
  EXPECT_EQ(25u, c->AutoScrollTimer()->Interval());
  for (int i = 0; i < 30; ++i) {
    clock.now += 25;
    c->AutoScrollTimer()->Poll();
  }
  EXPECT_EQ(11, c->DropDownList()->ItemIndex());
  EXPECT_EQ("600x480", c->Text());  // only the list's selection moved
  // The bar follows the rows as they scroll, before any paint.
  EXPECT_EQ(11 - 5 + 1, c->DropDownList()->ListBox()->TopIndex());
  EXPECT_EQ(11 - 5 + 1, c->DropDownList()->ListScrollBar()->Position());
  // Closing the list while the pointer is below it stops the scrolling.
  Key(c, VK_ESCAPE);
  EXPECT_FALSE(c->AutoScrollTimer()->Active());
  EXPECT_EQ(0, c->AutoScrollDirection());
  EXPECT_EQ(1, c->ItemIndex());
}

TEST_F(ComboTest, KeysAndWheel) {
  auto* c = MakeViewerBox();
  // The arrows belong to the control.
  EXPECT_EQ(1, c->Perform(CM_WANTSPECIALKEY, VK_DOWN, 0));
  Key(c, VK_DOWN);
  EXPECT_EQ("720x600", c->Text());
  // With the list open, Down still changes the chosen item at once ...
  c->OpenList();
  Key(c, VK_DOWN);
  EXPECT_EQ(3, c->ItemIndex());
  EXPECT_EQ("800x480", c->Text());
  // ... but the wheel moves only the list's selection.
  Wheel(c, -120);
  EXPECT_EQ(4, c->DropDownList()->ItemIndex());
  EXPECT_EQ("800x480", c->Text());
  // Alt+Down with the list open does nothing; Alt+Up closes it.
  AltKey(c, VK_DOWN);
  EXPECT_TRUE(c->DroppedDown());
  AltKey(c, VK_UP);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(3, c->ItemIndex());
  // Closed: Alt+Up does nothing, Alt+Down opens; the wheel changes the item.
  AltKey(c, VK_UP);
  EXPECT_FALSE(c->DroppedDown());
  Wheel(c, 120);
  EXPECT_EQ("720x600", c->Text());
  AltKey(c, VK_DOWN);
  EXPECT_TRUE(c->DroppedDown());
  c->CloseList(false);
  // The first item stays the first on Up; the last stays the last on Down.
  c->SetItemIndex(0);
  Key(c, VK_UP);
  EXPECT_EQ(0, c->ItemIndex());
  c->SetItemIndex(6);
  Key(c, VK_DOWN);
  EXPECT_EQ(6, c->ItemIndex());
}

TEST_F(ComboTest, PageStepsDiffer) {
  auto* c = new TskSkinComboBox(form);
  c->SetParent(form);
  for (int i = 0; i < 10; ++i) c->Items()->Add("item " + IntToStr(i));
  c->SetDropDownCount(3);
  struct Case {
    int from;
    WORD key;
    int to;
  };
  // A page back moves DropDownCount + 1 items, a page on DropDownCount - 1.
  for (const Case& k : {Case{7, VK_PRIOR, 3}, Case{3, VK_NEXT, 5}, Case{2, VK_PRIOR, 0}, Case{8, VK_NEXT, 9}}) {
    c->SetItemIndex(k.from);
    Key(c, k.key);
    EXPECT_EQ(k.to, c->ItemIndex()) << k.from << " " << k.key;
  }
}

TEST_F(ComboTest, TypeAheadOnTheClock) {
  TSeamGuard seams;
  FakeClock clock(seams);
  auto* c = MakeViewerBox();
  struct Step {
    int wait;  // ms since the previous key
    char key;
    const char* text;
  };
  // With AutoComplete: keys within 500 ms make one search text.
  const Step autoSteps[] = {
      {1000, '1', "1024x768"},
      {100, '2', "1280x720"},  // "12"
      {600, '2', "1280x720"},  // "2": no item starts with it
      {600, '8', "800x480"},
      {600, '8', "800x600"},   // a lone "8" searches on from the current item
  };
  c->SetItemIndex(1);
  for (size_t i = 0; i < std::size(autoSteps); ++i) {
    const Step& s = autoSteps[i];
    clock.now += s.wait;
    Type(c, s.key);
    EXPECT_EQ(s.text, c->Text()) << "step " << i;
  }
  // Without it, each key is a search of its own.
  c->SetAutoComplete(false);
  c->SetItemIndex(1);
  const char* eights[] = {"800x480", "800x600", "800x480"};
  for (const char* expected : eights) {
    clock.now += 10;
    Type(c, '8');
    EXPECT_EQ(expected, c->Text());
  }
  // No match changes nothing.
  Type(c, 'x');
  EXPECT_EQ("800x480", c->Text());
}

TEST_F(ComboTest, ListCaptionBarAndItsCheckButtonAccept) {
  auto* c = MakeViewerBox();
  c->SetListBoxCaptionMode(true);
  c->SetListBoxCaption("Formaat");
  c->OpenList();
  TskPopupListBox* list = c->DropDownList();
  // Seven rows, the frame and the caption bar of 20.
  EXPECT_EQ(144 + 20, RectHeight(ScreenRect(list)));
  EXPECT_EQ(21, list->ListBox()->Top());
  c->ListMouseMove(nullptr, 0, 5, 5 * 20 + 5);
  const RECT check = list->CheckButtonRect();
  ASSERT_FALSE(IsNullRect(check));
  list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(check.left + 2, check.top + 2));
  list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(check.left + 2, check.top + 2));
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ("1024x768", c->Text());
  EXPECT_EQ((Log{"OnDropDown", "OnChange", "OnClick", "Change", "OnCloseUp"}), c->log);
}

TEST_F(ComboTest, ListCaptionButtonsRepeatOnTheClock) {
  TSeamGuard seams;
  FakeClock clock(seams);
  auto* c = MakeViewerBox();
  c->SetListBoxCaptionMode(true);
  c->OpenList();
  TskPopupListBox* list = c->DropDownList();
  const RECT down = list->CaptionButton(1).R;
  ASSERT_FALSE(IsNullRect(down));
  list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.left + 3, down.top + 3));
  EXPECT_EQ(2, list->RepeatDirection());
  // Held: the first tick (500 ms) only starts the 100 ms steps.
  for (int t = 0; t < 800; t += 10) {
    clock.now += 10;
    list->RepeatTimer()->Poll();
    if (t + 10 == 500) {
      EXPECT_EQ(1, list->ItemIndex());
    }
  }
  EXPECT_EQ(4, list->ItemIndex());
  EXPECT_EQ("600x480", c->Text());  // only the list's selection moves
  // The release steps once more and stops the repeat.
  list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(down.left + 3, down.top + 3));
  EXPECT_EQ(5, list->ItemIndex());
  EXPECT_FALSE(list->RepeatTimer()->Active());
  EXPECT_TRUE(c->DroppedDown());
  c->log.clear();
  Key(c, VK_RETURN);
  EXPECT_EQ("1024x768", c->Text());
  EXPECT_EQ((Log{"OnChange", "OnClick", "Change", "OnCloseUp"}), c->log);
}
