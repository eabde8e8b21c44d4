// List view, page and tab controls, bars, up-down, rich edit and the file
// dialogs; and a gallery form with one of each control.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/ExtCtrls2.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/common/TestDib.h"
#include "tests/common/TestImages.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// Paints a window with its children into a DIB and reads pixels.
class TPixels : public kelnor::test::TestDib {
 public:
  // GDI may batch its drawing calls, so the flush after PaintTo makes sure the pixels have reached
  // the bitmap's memory before a test reads them.
  TPixels(TWinControl* c, int w, int h) : TestDib(w, h) {
    c->PaintTo(Dc(), 0, 0);
    GdiFlush();
  }
  // How many pixels of a row band have the colour.
  int Count(int y0, int y1, COLORREF c) const {
    // Scans the full width of rows y0 up to but not including y1, so a row rectangle's top and
    // bottom can be passed as they are.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < Width(); ++x) n += At(x, y) == c;
    return n;
  }
};

class ComCtrlsTest : public FormTest {
 protected:
  // Builds the list most tests start from: owned by and parented to the fixture's form, in report
  // style with three columns. Column 0 shows an item's caption, and columns 1 and 2 show its
  // sub-items 0 and 1. Tests that need several lists in a row delete theirs before making the next
  // one.
  TListView* ReportView() {
    auto* lv = new TListView(form);
    lv->SetParent(form);
    lv->SetBounds(0, 0, 400, 300);
    lv->SetViewStyle(vsReport);
    lv->SetRowSelect(true);
    lv->SetMultiSelect(true);
    for (const char* c : {"Bestandsnaam", "Datum", "Grootte"}) lv->Columns()->Add()->SetCaption(c);
    lv->Columns()->Items(2)->SetAlignment(taRightJustify);
    return lv;
  }
};

TEST_F(ComCtrlsTest, ListViewItemsColumnsSelectionAndSort) {
  TListView* lv = ReportView();
  // The width matters again further down: the hit test at 150 pixels from the row's left lies past
  // this 120-pixel column.
  lv->Columns()->Items(0)->SetWidth(120);
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), 120);
  HWND header = lv->HeaderHandle();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 3);
  lv->Items()->BeginUpdate();
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(name);
    it->SubItems()->Add("1-1-2020");
    // The last column's text is the name's first letter plus "00", so each row can be recognised
    // by it: row 1, "a.txt", must give "a00" below.
    it->SubItems()->Add(std::string(1, name[0]) + "00");
    // The data pointers refer to string literals, which live as long as the program, so nobody has
    // to free them.
    it->SetData(const_cast<char*>(name));
  }
  lv->Items()->EndUpdate();
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 3);
  char buf[64] = {};
  // LVM_GETITEMTEXT takes the row in wParam and the column, buffer and buffer size from this
  // struct, so no mask is needed.
  LVITEMA li{};
  li.iSubItem = 2;
  li.pszText = buf;
  li.cchTextMax = sizeof buf;
  SendMessageA(lv->Handle(), LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&li));
  EXPECT_STREQ(buf, "a00");

  // With rows 0 and 2 both selected, Selected() must answer with the first of them, while
  // SelCount() sees both.
  lv->Items()->Item(0)->SetSelected(true);
  lv->Items()->Item(2)->SetSelected(true);
  EXPECT_EQ(lv->SelCount(), 2);
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(0));
  lv->SelectAll();
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETSELECTEDCOUNT, 0, 0), 3);
  // Assigning one selected item replaces the whole selection: the count drops from 3 to 1 although
  // the list allows multiple selection.
  lv->SetSelected(lv->Items()->Item(1));
  EXPECT_EQ(lv->SelCount(), 1);
  EXPECT_EQ(lv->ItemIndex(), 1);

  // No OnCompare is assigned yet, so the order comes from the captions: c, a, b becomes a, b, c.
  // The item selected at index 1 was "a.txt", which ends up at index 0.
  lv->AlphaSort();
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), "a.txt");
  EXPECT_EQ(lv->Items()->Item(2)->Caption(), "c.txt");
  EXPECT_EQ(lv->Items()->Item(0)->Index(), 0);
  EXPECT_EQ(Found(lv->Selected(), "the selected item")->Caption(), "a.txt");  // the selection moved with the item
  // OnCompare decides the order: descending by caption.
  lv->OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& r) { r = b->Caption().compare(a->Caption()); };
  lv->AlphaSort();
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), "c.txt");
  // The point at left + 150 is over the second column, and it still finds row 1 because the list
  // selects full rows. The point at y = 290 lies below the three rows and finds nothing.
  RECT r = lv->Items()->Item(1)->DisplayRect();
  EXPECT_EQ(lv->GetItemAt(r.left + 150, (r.top + r.bottom) / 2), lv->Items()->Item(1));
  EXPECT_EQ(lv->GetItemAt(5, 290), nullptr);

  // Counts the items that really go: one from Delete(0) and two from Clear() make 3. Making a new
  // window in between must not report its rows as deleted, or the final count would be higher.
  std::vector<AnsiString> deleted;
  lv->OnDeletion = [&](TObject*, TListItem* it) { deleted.push_back(it->Caption()); };
  lv->Items()->Delete(0);
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 2);
  lv->SetReadOnly(true);  // new window: items stay
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 2);
  // The header belongs to the list's window, so its handle has to be fetched again after the
  // window was replaced.
  EXPECT_EQ(SendMessageA(header = lv->HeaderHandle(), HDM_GETITEMCOUNT, 0, 0), 3);
  lv->Items()->Clear();
  EXPECT_EQ(deleted.size(), 3u);
}

// The captions of the items, from the object and from the window's rows.
std::vector<std::string> Captions(TListView* lv) {
  std::vector<std::string> v;
  for (int i = 0; i < lv->Items()->Count(); ++i) v.push_back(lv->Items()->Item(i)->Caption());
  return v;
}

// Reads column 0 of each row back from the native control, so a test notices when the window's
// order differs from the order of the item objects. The buffer holds 63 characters and a
// terminator; longer captions would come back cut off.
std::vector<std::string> WindowCaptions(TListView* lv) {
  std::vector<std::string> v;
  int n = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[64] = {};
    LVITEMA li{};
    li.pszText = buf;
    li.cchTextMax = sizeof buf;
    SendMessageA(lv->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&li));
    v.push_back(buf);
  }
  return v;
}

TEST_F(ComCtrlsTest, ListViewKeepsItsItemsInTheOrderOfItsSortType) {
  // Captions go in by the order of added and must come out in the order of expected, whichever way
  // the list is filled.
  struct Case {
    const char* what;
    TSortType type;
    std::vector<std::string> added, expected;
  };
  // The text order is not a byte order: by bytes "Appel" (A is 0x41) would come before "aardbei"
  // (a is 0x61), and the bytes E9 and D6, é and Ö in the Western code page, would land after all
  // plain letters. Digits are compared one by one, so "foto10.jpg" precedes "foto2.jpg" because 1
  // is less than 2.
  const Case cases[] = {
      {"case does not count", stText, {"banaan", "Appel", "citroen", "aardbei"}, {"aardbei", "Appel", "banaan", "citroen"}},
      {"digits are text", stText, {"foto10.jpg", "foto2.jpg", "foto1.jpg"}, {"foto1.jpg", "foto10.jpg", "foto2.jpg"}},
      {"accents sort with their letter", stBoth, {"ijs", "\xE9\xE9n", "ezel", "idee", "eerst"},
       {"\xE9\xE9n", "eerst", "ezel", "idee", "ijs"}},
      {"umlaut", stText, {"op", "oma", "\xD6l"}, {"\xD6l", "oma", "op"}},
      {"no sort keeps the order of adding", stNone, {"c", "a", "b"}, {"c", "a", "b"}},
      {"data sort without OnCompare waits for a data change", stData, {"c", "a", "b"}, {"c", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sorted as each item gets its caption...
    TListView* lv = ReportView();
    // With the sort type set first, an item is added with an empty caption and has to move to its
    // place when the caption arrives.
    lv->SetSortType(c.type);
    for (const std::string& s : c.added) lv->Items()->Add()->SetCaption(s);
    EXPECT_EQ(Captions(lv), c.expected);
    EXPECT_EQ(WindowCaptions(lv), c.expected);
    delete lv;
    // ...and at once when the sort type is set on a filled list, or at the
    // end of an update, before and after the window exists.
    for (bool filledInUpdate : {false, true}) {
      // This list has no parent while it is filled, so the items exist before there is a window.
      // The two rounds differ in whether the sort type is set before the parent, or after it and
      // inside an update.
      lv = new TListView(form);
      for (const std::string& s : c.added) lv->Items()->Add()->SetCaption(s);
      if (filledInUpdate) {
        lv->SetParent(form);
        // The guard lives until the end of this branch, so the update has ended by the time the
        // captions are read below.
        TUpdateGuard update(lv->Items());
        lv->SetSortType(c.type);
        // Adds a second copy of the captions with "2" behind them while the update is open, so the
        // sort at its end has both old and new items to order.
        for (const std::string& s : c.added) lv->Items()->Add()->SetCaption(s + "2");
      } else {
        lv->SetSortType(c.type);
        lv->SetParent(form);
      }
      std::vector<std::string> expected;
      // In a sorted list a copy comes right behind its original: "foto1.jpg", "foto1.jpg2",
      // "foto10.jpg" and so on. This holds because no caption in a case is the beginning of
      // another one in that case.
      for (const std::string& s : c.expected) {
        expected.push_back(s);
        if (filledInUpdate && c.type != stNone && c.type != stData) expected.push_back(s + "2");
      }
      // Without an effective sort the copies stay behind all the originals, in the order of
      // adding: c, a, b, c2, a2, b2.
      if (filledInUpdate && (c.type == stNone || c.type == stData))
        for (const std::string& s : c.added) expected.push_back(s + "2");
      EXPECT_EQ(Captions(lv), expected);
      EXPECT_EQ(WindowCaptions(lv), expected);
      delete lv;
    }
  }
}

TEST_F(ComCtrlsTest, SortedListViewMovesAnItemWhoseKeyChanges) {
  TListView* lv = ReportView();
  lv->SetSortType(stText);
  for (const char* s : {"b", "d", "f"}) lv->Items()->Add()->SetCaption(s);
  // The pointer is kept to show that a re-sort moves the same item object: after the rename it is
  // still the selected one, now with index 0 instead of 1.
  TListItem* d = lv->Items()->Item(1);
  d->SetSelected(true);
  d->SetCaption("a");  // renamed: moves to the front, keeping its selection
  EXPECT_EQ(WindowCaptions(lv), (std::vector<std::string>{"a", "b", "f"}));
  EXPECT_EQ(lv->Selected(), d);
  EXPECT_EQ(d->Index(), 0);
  // An item added with its caption takes its place at once.
  auto* e = new TListItem(lv->Items());
  e->SetCaption("c");
  lv->Items()->AddItem(e);
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"a", "b", "c", "f"}));

  // Sorting by data: OnCompare decides, a data change re-sorts, a caption
  // change does not.
  lv->OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& r) {
    r = static_cast<int>(reinterpret_cast<intptr_t>(a->Data()) - reinterpret_cast<intptr_t>(b->Data()));
  };
  // The data is set while the list still sorts by text, so the loop over the indexes does not have
  // items moving under it. Items a, b, c, f get 10, 9, 8, 7.
  for (int i = 0; i < lv->Items()->Count(); ++i)
    lv->Items()->Item(i)->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(10 - i)));
  // Ascending data turns the order round: f (7), c (8), b (9), a (10).
  lv->SetSortType(stData);
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"f", "c", "b", "a"}));
  // Item f goes from 7 to 20 and so from first to last place.
  lv->Items()->Item(0)->SetData(reinterpret_cast<void*>(intptr_t{20}));
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"c", "b", "a", "f"}));
  // The first item is now c. By caption "z" would belong at the end, but with sorting by data it
  // stays in front.
  lv->Items()->Item(0)->SetCaption("z");
  EXPECT_EQ(WindowCaptions(lv), (std::vector<std::string>{"z", "b", "a", "f"}));
}

TEST_F(ComCtrlsTest, ListViewHotTrackingAndFlatScrollBarsReachTheWindow) {
  struct Case {
    bool hotTrack, flat;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.hotTrack) + std::to_string(c.flat));
    TListView* lv = ReportView();
    // Grid lines, together with the row select from ReportView, are extra style bits that must
    // survive when the two settings under test are switched.
    lv->SetGridLines(true);
    lv->SetHotTrack(c.hotTrack);
    lv->SetFlatScrollBars(c.flat);
    // Asks for Handle() on each call instead of keeping it, because the list gets a new window
    // halfway through the test.
    auto ex = [lv] { return static_cast<DWORD>(SendMessageA(lv->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); };
    auto check = [&](bool hot, bool flat) {
      DWORD e = ex();
      EXPECT_EQ((e & LVS_EX_TRACKSELECT) != 0, hot);
      EXPECT_EQ((e & LVS_EX_FLATSB) != 0, flat);
      EXPECT_TRUE(e & LVS_EX_FULLROWSELECT);  // the other settings stay
      EXPECT_TRUE(e & LVS_EX_GRIDLINES);
    };
    check(c.hotTrack, c.flat);
    lv->SetReadOnly(true);  // a new window takes them over
    check(c.hotTrack, c.flat);
    // Flipping both settings on the live window covers switching off as well as on over the four
    // cases.
    lv->SetHotTrack(!c.hotTrack);
    lv->SetFlatScrollBars(!c.flat);
    check(!c.hotTrack, !c.flat);
    delete lv;
  }
}

TEST_F(ComCtrlsTest, VirtualListViewAsksOnlyForShownRows) {
  TListView* lv = ReportView();
  lv->SetOwnerData(true);
  std::set<int> asked;
  // The handler records which rows were asked for and fills the item on demand. It appends the
  // sub-items, so it counts on receiving an item that has none yet.
  lv->OnData = [&](TObject*, TListItem* item) {
    asked.insert(item->Index());
    item->SetCaption("bestand" + std::to_string(item->Index()));
    item->SubItems()->Add("datum");
    item->SubItems()->Add(std::to_string(item->Index() * 10));
  };
  lv->Items()->SetCount(100000);
  EXPECT_EQ(SendMessageA(lv->Handle(), LVM_GETITEMCOUNT, 0, 0), 100000);
  // A virtual list holds a row count and no stored items, so adding one is an error.
  EXPECT_THROW(lv->Items()->Add(), EListError);
  { TPixels px(lv, 400, 300); }
  // The set must have something in it before its last element is read. A list 300 pixels high
  // shows fewer than 40 rows, so both the number of rows asked for and the highest index must stay
  // below that, out of 100000.
  ASSERT_FALSE(asked.empty());
  EXPECT_LT(asked.size(), 40u);
  EXPECT_LT(*asked.rbegin(), 40);
  // A row far outside the painted part gets its text through OnData when it is read: sub-item 1 of
  // row 99999 is 99999 * 10 = 999990.
  lv->Items()->Item(99999)->SetSelected(true);
  EXPECT_EQ(lv->ItemIndex(), 99999);
  EXPECT_EQ(Found(lv->Selected(), "the selected item")->Caption(), "bestand99999");
  EXPECT_EQ(lv->Selected()->SubItems()->Get(1), "999990");
  lv->Items()->SetCount(0);
  EXPECT_EQ(lv->Items()->Count(), 0);
}

TEST_F(ComCtrlsTest, CustomDrawColoursRows) {
  TListView* lv = ReportView();
  lv->SetOwnerData(true);
  lv->OnData = [](TObject*, TListItem* item) { item->SetCaption("rij"); };
  lv->Items()->SetCount(4);
  // A handler colours a row by changing the canvas brush before the row is drawn; leaving the
  // brush alone keeps the normal background.
  lv->OnCustomDrawItem = [](TCustomListView* s, TListItem* item, TCustomDrawState, bool&) {
    if (item->Index() == 1) s->Canvas()->Brush()->SetColor(clRed);
  };
  // Sub-item numbers here count columns, with the caption as 0, so 1 is the second column and the
  // lime cell lies to the right of the row's caption.
  lv->OnCustomDrawSubItem = [](TCustomListView* s, TListItem* item, int sub, TCustomDrawState, bool&) {
    if (item->Index() == 2 && sub == 1) s->Canvas()->Brush()->SetColor(clLime);
  };
  RECT r1 = lv->Items()->Item(1)->DisplayRect();
  RECT r2 = lv->Items()->Item(2)->DisplayRect();
  // Client coordinates of the list view; PaintTo paints the client area.
  TPixels px(lv, 400, 300);
  // The counts are lower bounds, since text and borders take some of the pixels. The zero for red
  // in row 2 shows that the brush set for row 1 does not carry over to the next row.
  EXPECT_GT(px.Count(r1.top, r1.bottom, RGB(255, 0, 0)), 100);
  EXPECT_EQ(px.Count(r2.top, r2.bottom, RGB(255, 0, 0)), 0);
  EXPECT_GT(px.Count(r2.top, r2.bottom, RGB(0, 255, 0)), 20);
}

TEST_F(ComCtrlsTest, SubItemImagesStayWithTheirSubItems) {
  TListView* lv = ReportView();
  TListItem* it = lv->Items()->Add();
  it->SubItems()->Add("a");
  it->SubItems()->Add("b");
  // The first argument counts sub-items from 0 and not columns, and the second is the image
  // number. Setting is limited to existing sub-items: with two of them, 2 and -1 both throw.
  it->SetSubItemImages(0, 1);
  it->SetSubItemImages(1, 2);
  EXPECT_THROW(it->SetSubItemImages(2, 0), EListError);
  EXPECT_THROW(it->SetSubItemImages(-1, 0), EListError);
  // Reads one place past the last sub-item on purpose: unlike setting, reading there gives -1, the
  // value for no image.
  auto images = [&] {
    std::vector<int> r;
    for (int i = 0; i < it->SubItems()->Count() + 1; ++i) r.push_back(it->SubItemImages(i));
    return r;
  };
  EXPECT_EQ(images(), (std::vector<int>{1, 2, -1}));
  // The new sub-item comes without an image and pushes the others up, from 1, 2 to -1, 1, 2.
  it->SubItems()->Insert(0, "nieuw");
  EXPECT_EQ(images(), (std::vector<int>{-1, 1, 2, -1}));
  // Deleting the new sub-item gives 1, 2 again, and the exchange makes it 2, 1. The move below
  // puts 1 back in front, together with its text "a".
  it->SubItems()->Delete(0);
  it->SubItems()->Exchange(0, 1);
  EXPECT_EQ(images(), (std::vector<int>{2, 1, -1}));
  it->SubItems()->Move(1, 0);
  EXPECT_EQ(images(), (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(it->SubItems()->Get(0), "a");
  it->SubItems()->Add("c");
  EXPECT_EQ(images(), (std::vector<int>{1, 2, -1, -1}));
  // Clearing must forget the images as well, or the next "a" would get image 1 back.
  it->SubItems()->Clear();
  it->SubItems()->Add("a");
  EXPECT_EQ(images(), (std::vector<int>{-1, -1}));
  it->SetIndent(-3);
  EXPECT_EQ(it->Indent(), 0);
}

// A list the platform draws: sub-item images in their columns and the
// first column shifted by one image width per indent level.
TEST_F(ComCtrlsTest, ListViewShowsSubItemImagesAndIndent) {
  TImageList images(16, 16, nullptr);
  kelnor::test::FillImages(images);
  TListView* lv = ReportView();
  lv->SetRowSelect(false);
  lv->SetSmallImages(&images);
  // Equal widths put the columns at 0 to 80, 80 to 160 and 160 to 240 pixels, the ranges searched
  // below.
  for (int i = 0; i < 3; ++i) lv->Columns()->Items(i)->SetWidth(80);
  for (int indent : {0, 2}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption("rij");
    it->SetImageIndex(0);
    it->SetIndent(indent);
    it->SubItems()->Add("x");
    it->SubItems()->Add("y");
    it->SetSubItemImages(0, 1);
    it->SetSubItemImages(1, 2);
  }
  // Asks the window and not the item object: row 1 is the second item, added with indent 2. For a
  // sub-item the column goes in iSubItem, and column 2 holds sub-item 1 with image 2.
  LVITEMA li{};
  li.mask = LVIF_IMAGE | LVIF_INDENT;
  li.iItem = 1;
  SendMessageA(lv->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
  EXPECT_EQ(li.iIndent, 2);
  EXPECT_EQ(li.iImage, 0);
  li.mask = LVIF_IMAGE;
  li.iSubItem = 2;
  SendMessageA(lv->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
  EXPECT_EQ(li.iImage, 2);

  TPixels px(lv, 400, 300);
  // The left-most pixel of colour c in columns x0..x1 of item index's row.
  auto leftOf = [&](int index, int x0, int x1, COLORREF c) {
    RECT r = lv->Items()->Item(index)->DisplayRect();
    // Columns are the outer loop, so the first hit is the left-most one whatever its height. A
    // miss gives -1, which fails the lower bounds below.
    for (int x = x0; x < x1; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if (px.At(x, y) == c) return x;
    return -1;
  };
  for (int index : {0, 1}) {
    int green = leftOf(index, 80, 160, RGB(0, 128, 0));
    int blue = leftOf(index, 160, 240, RGB(0, 0, 255));
    EXPECT_GE(green, 80) << "row " << index;
    EXPECT_GE(blue, 160) << "row " << index;
  }
  int red0 = leftOf(0, 0, 80, RGB(255, 0, 0)), red1 = leftOf(1, 0, 80, RGB(255, 0, 0));
  ASSERT_GE(red0, 0);
  // Two indent levels of one 16-pixel image width each shift the second row's red image by 32
  // pixels. The check for red0 before this keeps two misses from being compared with each other.
  EXPECT_EQ(red1, red0 + 32);
}

TEST_F(ComCtrlsTest, PageControlHidesTabsButKeepsPages) {
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetBounds(0, 0, 300, 200);
  auto* taken = new TTabSheet(form);
  taken->SetCaption("taken");
  taken->SetPageControl(pc);
  auto* backup = new TTabSheet(form);
  backup->SetCaption("backup");
  backup->SetPageControl(pc);
  EXPECT_EQ(pc->PageCount(), 2);
  // The first sheet becomes the active page by itself, without a call to select it.
  EXPECT_EQ(pc->ActivePage(), taken);
  EXPECT_EQ(SendMessageA(pc->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  // Hiding a tab takes it out of the window's tab control but leaves the page in the list, so a
  // page can be active with no tabs at all.
  taken->SetTabVisible(false);
  backup->SetTabVisible(false);
  EXPECT_EQ(SendMessageA(pc->Handle(), TCM_GETITEMCOUNT, 0, 0), 0);
  pc->SetActivePageIndex(1);
  EXPECT_TRUE(backup->Visible());
  EXPECT_FALSE(taken->Visible());
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  // Page and tab numbers differ from here on: backup is page 1, but as the one visible tab it has
  // tab index 0.
  backup->SetTabVisible(true);
  EXPECT_EQ(backup->TabIndex(), 0);
  EXPECT_EQ(SendMessageA(pc->Handle(), TCM_GETCURSEL, 0, 0), 0);
  // The sheet fills the page area inside the tab control.
  EXPECT_GT(backup->Top(), 0);
  EXPECT_LT(backup->Width(), 300);

  // A user's tab change asks OnChanging and then fires OnChange.
  taken->SetTabVisible(true);
  bool allow = false;
  int changes = 0;
  pc->OnChanging = [&](TObject*, bool& a) { a = allow; };
  pc->OnChange = [&](TObject*) { ++changes; };
  // OnChanging refuses this attempt, so the page stays and OnChange must not fire. The accepted
  // attempt below accounts for the one change counted.
  pc->SelectNextPage(true);
  EXPECT_EQ(pc->ActivePage(), backup);
  allow = true;
  pc->SelectNextPage(true);
  EXPECT_EQ(pc->ActivePage(), taken);
  EXPECT_EQ(changes, 1);
  delete backup;
  EXPECT_EQ(pc->PageCount(), 1);

  auto* tc = new TTabControl(form);
  tc->SetParent(form);
  tc->Tabs()->Add("Bestanden");
  tc->Tabs()->Add("Informatie");
  tc->SetTabIndex(1);
  EXPECT_EQ(SendMessageA(tc->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(tc->TabIndex(), 1);
}

TEST_F(ComCtrlsTest, BarsUpDownAndStatusBar) {
  auto* pb = new TProgressBar(form);
  pb->SetParent(form);
  pb->SetMax(50);
  pb->SetPosition(20);
  // Steps by the size the bar starts with, 10, so 20 becomes 30.
  pb->StepIt();
  EXPECT_EQ(SendMessageA(pb->Handle(), PBM_GETPOS, 0, 0), 30);
  pb->SetSmooth(true);  // new window keeps the position
  EXPECT_EQ(pb->Position(), 30);

  auto* tb = new TTrackBar(form);
  tb->SetParent(form);
  int changes = 0;
  tb->OnChange = [&](TObject*) { ++changes; };
  tb->SetPosition(7);
  EXPECT_EQ(SendMessageA(tb->Handle(), TBM_GETPOS, 0, 0), 7);
  // Setting the position from code reports exactly one change too.
  EXPECT_EQ(changes, 1);

  auto* ed = new TEdit(form);
  ed->SetParent(form);
  auto* ud = new TUpDown(form);
  ud->SetParent(form);
  ud->SetMax(10);
  // With the edit linked first, setting the position also writes the number into it.
  ud->SetAssociate(ed);
  ud->SetPosition(4);
  EXPECT_EQ(ed->Text(), "4");
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud->Handle(), UDM_GETBUDDY, 0, 0)), ed->Handle());
  // While OnChanging says no, the arrow key must leave the position at 4; once it is allowed the
  // same key gives 5, in the edit as well.
  bool allow = false;
  ud->OnChanging = [&](TObject*, bool& a) { a = allow; };
  std::vector<TUDBtnType> clicks;
  ud->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };
  // Up-downs react to the arrow keys through their notifications.
  SendMessageA(ud->Handle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(ud->Position(), 4);
  allow = true;
  SendMessageA(ud->Handle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(ud->Position(), 5);
  EXPECT_EQ(ed->Text(), "5");

  auto* sb = new TStatusBar(form);
  sb->SetParent(form);
  sb->Panels()->Add()->SetWidth(100);
  sb->Panels()->Add()->SetText("klaar");
  EXPECT_EQ(SendMessageA(sb->Handle(), SB_GETPARTS, 0, 0), 2);
  // SB_GETTEXT is told the part number but no buffer size, so the buffer has to be large enough
  // for the panel's text.
  char buf[64] = {};
  SendMessageA(sb->Handle(), SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "klaar");
  sb->SetSimplePanel(true);
  sb->SetSimpleText("ogenblik");
  EXPECT_TRUE(SendMessageA(sb->Handle(), SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(sb->Top() + sb->Height(), form->ClientHeight());  // aligned at the bottom
}

TEST_F(ComCtrlsTest, RichEditLoadsRtf) {
  auto* re = new TRichEdit(form);
  re->SetParent(form);
  re->SetVisible(false);
  // The bold group covers one word, and \par ends the first line, so the text comes back as two
  // lines without the markup. Reading RTF() afterwards must still show the bold mark.
  re->SetRTF("{\\rtf1\\ansi {\\b Vet} en gewoon\\par tweede regel}");
  EXPECT_EQ(re->Lines()->Get(0), "Vet en gewoon");
  EXPECT_EQ(re->Lines()->Get(1), "tweede regel");
  EXPECT_NE(re->RTF().find("\\b"), std::string::npos);
}

TEST_F(ComCtrlsTest, FileDialogsGoThroughTheSeam) {
  TSeamGuard guard;
  std::vector<TDialogRequest> asked;
  Seams().FileDialog = [&](TDialogRequest& r) {
    // The request is copied before the answer is filled in, so the checks below see what the
    // dialog object passed on and not what this handler put there.
    asked.push_back(r);
    // Returning false plays a cancelled dialog.
    if (r.Kind == TDialogRequest::dkSave) return false;
    // Answer as the real dialog would: the hook data is in place.
    auto* ofn = static_cast<OPENFILENAMEA*>(r.Native);
    EXPECT_TRUE(ofn->Flags & OFN_ENABLEHOOK);
    EXPECT_TRUE(ofn->Flags & OFN_EXPLORER);
    // The native filter is a list of strings separated by zero characters. Making a std::string
    // stops at the first zero, so this compares the first part of "Backup|*.tvx|Zip|*.zip".
    EXPECT_EQ(std::string(ofn->lpstrFilter), "Backup");
    r.FileName = "C:\\data\\a.tvx";
    r.Files = {"C:\\data\\a.tvx", "C:\\data\\b.zip"};
    // Filter numbers count from 1, so 2 stands for the Zip pair.
    r.FilterIndex = 2;
    return true;
  };
  TOpenDialog open(nullptr);
  open.SetTitle("Open een backup");
  open.SetFilter("Backup|*.tvx|Zip|*.zip");
  open.SetInitialDir("C:\\data");
  open.SetOptions(open.Options() | ofAllowMultiSelect | ofFileMustExist);
  ASSERT_TRUE(open.Execute());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Kind, TDialogRequest::dkOpen);
  EXPECT_EQ(asked[0].Title, "Open een backup");
  EXPECT_EQ(asked[0].InitialDir, "C:\\data");
  EXPECT_TRUE(asked[0].Options & OFN_ALLOWMULTISELECT);
  EXPECT_EQ(open.FileName(), "C:\\data\\a.tvx");
  EXPECT_EQ(open.Files()->Count(), 2);
  EXPECT_EQ(open.FilterIndex(), 2);

  TSaveDialog save(nullptr);
  save.SetFileName("lijst.txt");
  save.SetDefaultExt("txt");
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(asked[1].Kind, TDialogRequest::dkSave);
  EXPECT_EQ(asked[1].FileName, "lijst.txt");
  EXPECT_EQ(save.FileName(), "lijst.txt");  // a cancel changes nothing
  EXPECT_EQ(save.Files()->Count(), 0);
}

TEST_F(ComCtrlsTest, RealOpenDialogRunsTheHookEvents) {
  TOpenDialog open(nullptr);
  std::vector<std::string> events;
  // Runs while the real dialog is open and cancels it, because Execute() would otherwise wait for
  // a user. The command is posted and not sent, so this handler returns before the dialog starts
  // to close.
  open.OnShow = [&](TObject*) {
    events.push_back("show");
    EXPECT_NE(open.Handle(), nullptr);
    PostMessageA(open.DialogHandle(), WM_COMMAND, IDCANCEL, 0);
  };
  open.OnClose = [&](TObject*) { events.push_back("close"); };
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
  // The handle is valid between the two events and is cleared once the dialog has gone.
  EXPECT_EQ(open.Handle(), nullptr);
}

// One of each control on a form; with KELNOR_GALLERY set it is shown for a
// few seconds so that a screenshot can be taken.
TEST_F(ComCtrlsTest, Gallery) {
  TForm* f = form;
  f->SetCaption("Galerij");
  f->SetBounds(20, 20, 760, 520);
  int y = 8;
  // Takes y by reference, so changing y starts a new row for the controls placed after it. Most
  // controls get their texts and items before this call gives them a parent, so those settings
  // have to reach the window made later.
  auto place = [&](TControl* c, int x, int w, int h) {
    c->SetParent(f);
    c->SetBounds(x, y, w, h);
  };
  auto* label = new TLabel(f);
  label->SetCaption("Een label met &sneltoets");
  place(label, 8, 200, 17);
  auto* edit = new TEdit(f);
  edit->SetText("Een edit");
  place(edit, 220, 150, 21);
  auto* button = new TButton(f);
  button->SetCaption("OK");
  button->SetDefault(true);
  place(button, 380, 75, 25);
  auto* check = new TCheckBox(f);
  check->SetCaption("Woordterugloop");
  check->SetChecked(true);
  place(check, 470, 130, 17);
  auto* radio = new TRadioButton(f);
  radio->SetCaption("Keuze");
  radio->SetChecked(true);
  place(radio, 610, 100, 17);
  y = 40;
  auto* memo = new TMemo(f);
  memo->Lines()->Add("Regel een");
  memo->Lines()->Add("Regel twee");
  memo->SetScrollBars(ssVertical);
  place(memo, 8, 180, 80);
  auto* combo = new TComboBox(f);
  combo->Items()->Add("Leopard");
  combo->Items()->Add("Tiger");
  combo->SetItemIndex(0);
  place(combo, 200, 150, 21);
  auto* list = new TListBox(f);
  for (int i = 0; i < 10; ++i) list->Items()->Add("Bestand " + std::to_string(i));
  list->SetItemIndex(2);
  place(list, 360, 120, 80);
  auto* rg = new TRadioGroup(f);
  rg->SetCaption("Selecteer");
  rg->Items()->Add("Alles");
  rg->Items()->Add("Gekoppeld");
  rg->SetItemIndex(0);
  place(rg, 490, 130, 80);
  auto* gb = new TGroupBox(f);
  gb->SetCaption("Groep");
  place(gb, 630, 100, 80);
  y = 130;
  auto* panel = new TPanel(f);
  panel->SetCaption("Paneel");
  panel->SetBevelInner(bvLowered);
  place(panel, 8, 180, 40);
  auto* bevel = new TBevel(f);
  place(bevel, 200, 60, 40);
  auto* image = new TImage(f);
  TBitmap* bm = image->Picture()->Bitmap();
  // The bitmap needs a size before its canvas has anything to fill.
  bm->SetSize(40, 40);
  bm->Canvas()->Brush()->SetColor(clTeal);
  bm->Canvas()->FillRect(RECT{0, 0, 40, 40});
  place(image, 270, 40, 40);
  auto* paint = new TPaintBox(f);
  paint->OnPaint = [paint](TObject*) {
    paint->Canvas()->Brush()->SetColor(clYellow);
    paint->Canvas()->Ellipse(0, 0, 40, 40);
  };
  place(paint, 320, 40, 40);
  auto* pb = new TProgressBar(f);
  pb->SetPosition(60);
  place(pb, 370, 150, 18);
  auto* tb = new TTrackBar(f);
  tb->SetPosition(3);
  place(tb, 530, 150, 40);
  y = 180;
  auto* lv = new TListView(f);
  lv->SetViewStyle(vsReport);
  lv->SetGridLines(true);
  lv->SetRowSelect(true);
  lv->Columns()->Add()->SetCaption("Naam");
  lv->Columns()->Add()->SetCaption("Grootte");
  for (int i = 0; i < 5; ++i) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption("foto" + std::to_string(i) + ".jpg");
    it->SubItems()->Add(std::to_string(1000 * i));
  }
  lv->OnCustomDrawItem = [](TCustomListView* s, TListItem* item, TCustomDrawState, bool&) {
    if (item->Index() == 1) s->Canvas()->Brush()->SetColor(clInfoBk);
  };
  place(lv, 8, 300, 150);
  auto* pc = new TPageControl(f);
  place(pc, 320, 300, 150);
  // The sheets are owned by the form but sit inside the page control, so they do not add to the
  // form's own control count below.
  for (const char* cap : {"taken", "backup"}) {
    auto* sheet = new TTabSheet(f);
    sheet->SetCaption(cap);
    sheet->SetPageControl(pc);
  }
  auto* sb = new TStatusBar(f);
  sb->SetParent(f);
  sb->Panels()->Add()->SetText("Klaar");
  sb->Panels()->Items(0)->SetWidth(200);
  sb->Panels()->Add()->SetText("Kelnor");
  // Five controls in the first row, five in the second, six in the third, and the list view, page
  // control and status bar make 19.
  EXPECT_EQ(f->ControlCount(), 19);
  // An unset or empty variable skips the display, so a normal run does not wait. Otherwise
  // messages are handled for about six seconds to keep the window painted, with short sleeps
  // between the rounds.
  if (const char* show = std::getenv("KELNOR_GALLERY"); show && *show) {
    f->Show();
    DWORD end = ::GetTickCount() + 6000;
    while (::GetTickCount() < end) {
      Application->ProcessMessages();
      Sleep(20);
    }
    f->Hide();
  }
}

}  // namespace

namespace {

// Counts what the list asked of a pane after the pane had begun to go.
int g_rowsAskedOfAGonePane = 0;

// A pane that owns a virtual list whose rows and colours come from the
// pane's own data, freed in the pane's destructor before the list goes (as
// the program's panes free theirs): nothing may ask the pane for rows or
// drawing from then on, though its handlers stay assigned.
class TRowsPane : public TComponent {
 public:
  // The rows are made before the list, and the row count is set last, because from then on the
  // list may call the handlers and they read rows_. The list is owned by the pane but shown in the
  // given parent.
  TRowsPane(TComponent* owner, TWinControl* parent) : TComponent(owner), rows_(new std::vector<std::string>) {
    for (int i = 0; i < 50; ++i) rows_->push_back("rij " + std::to_string(i));
    list = new TListView(this);
    list->SetParent(parent);
    list->SetBounds(0, 0, 300, 200);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetWidth(200);
    list->SetOwnerData(true);
    list->OnData = TLVDataEvent(this, &TRowsPane::Data);
    list->OnCustomDraw = TLVCustomDrawEvent(this, &TRowsPane::Draw);
    list->OnCustomDrawItem = TLVCustomDrawItemEvent(this, &TRowsPane::DrawItem);
    list->Items()->SetCount(static_cast<int>(rows_->size()));
  }
  // Destroying() has to come first: it marks the pane, and through it the list, as going. The list
  // itself still exists while the rows are deleted and goes later, with the components the pane
  // owns, so a call to Data or DrawItem in that gap would reach a null rows_.
  ~TRowsPane() override {
    Destroying();
    delete rows_;
    rows_ = nullptr;
  }
  TListView* list;

 private:
  // Called at the start of each handler, before rows_ is touched, so a late call is counted first.
  void Note() {
    if (IsDestroying()) ++g_rowsAskedOfAGonePane;
  }
  void Data(TObject*, TListItem* item) {
    Note();
    item->SetCaption((*rows_)[static_cast<size_t>(item->Index())]);
  }
  void Draw(TCustomListView*, const RECT&, bool&) { Note(); }
  void DrawItem(TCustomListView*, TListItem* item, TCustomDrawState, bool&) {
    Note();
    // No row text is empty here, so the caption is left alone. The lookup makes drawing depend on
    // the pane's rows, as a real handler would.
    if ((*rows_)[static_cast<size_t>(item->Index())].empty()) item->SetCaption("?");
  }
  std::vector<std::string>* rows_;
};

}  // namespace

TEST_F(ComCtrlsTest, AListBeingTornDownAsksItsOwnerForNoRowsNorDrawing) {
  // The counter is global, so it is reset to keep an earlier run in the same process from showing
  // up here.
  g_rowsAskedOfAGonePane = 0;
  auto* pane = new TRowsPane(form, form);
  TListView* lv = pane->list;
  { TPixels px(lv, 300, 200); }
  EXPECT_EQ(lv->Items()->Item(3)->Caption(), "rij 3");
  lv->Items()->Item(4)->SetSelected(true);
  EXPECT_EQ(g_rowsAskedOfAGonePane, 0);

  // From the moment the pane begins to go, the list answers by itself:
  // painting, reading a row and a change of selection reach no handler.
  pane->Destroying();
  EXPECT_TRUE(lv->TearingDown());
  { TPixels px(lv, 300, 200); }
  // The index is still valid, but with the handler cut off the row has no text, where row 3 gave
  // "rij 3" before.
  EXPECT_EQ(lv->Items()->Item(7)->Caption(), "");
  lv->Items()->Item(5)->SetSelected(true);
  // And the pane goes with its list's window shown and focused.
  form->Show();
  lv->SetFocus();
  // Leaves a repaint waiting, so that the list is deleted with focus and with work still to do.
  InvalidateRect(lv->Handle(), nullptr, TRUE);
  delete pane;
  // Handles messages left over after the delete, which could otherwise reach a handler after the
  // count is checked.
  Application->ProcessMessages();
  EXPECT_EQ(g_rowsAskedOfAGonePane, 0);
}
