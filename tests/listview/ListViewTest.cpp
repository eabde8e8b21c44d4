// The HTML list view: delimited-file loading, sorting, owner-drawn cells,
// moving items and the clipboard.
#include <gtest/gtest.h>

#include "../common/RealInput.h"
#include "../common/TempTree.h"
#include "../common/TestDib.h"
#include "ListViewFixture.h"
#include "framework/ui/Clipbrd.h"
#include "listview/HtmlListView.h"

using namespace kelnor;
using kelnor::test::TempTree;
using kelnor::test::TestDib;

namespace {

std::vector<std::string> Row(THtmlListView* lv, int i) {
  std::vector<std::string> r{lv->Items()->Item(i)->Caption()};
  for (int k = 0; k < lv->Items()->Item(i)->SubItems()->Count(); ++k) r.push_back(lv->Items()->Item(i)->SubItems()->Get(k));
  return r;
}

using Rows = std::vector<std::vector<std::string>>;

// Keys as the keyboard gives them, each pressed and released.
void TypeKeys(std::initializer_list<WORD> keys) {
  for (WORD k : keys) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = k;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  }
  kelnor::test::PumpInput();
}

// Rows "een" .. "vier" with "een!" .. "vier!" beside them, in a list whose
// rows the user may move and copy.
void AddFourMovableRows(THtmlListView* lv, int columnWidth) {
  lv->SetReArrangeItems(true);
  lv->SetClipboardEnable(true);
  lv->Columns()->Add()->SetWidth(columnWidth);
  lv->Columns()->Add()->SetWidth(columnWidth);
  for (const char* c : {"een", "twee", "drie", "vier"}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(c);
    it->SubItems()->Add(std::string(c) + "!");
  }
}

RECT SubItemRect(THtmlListView* lv, int item, int column) {
  RECT r{};
  r.top = column;
  r.left = LVIR_LABEL;
  SendMessageA(lv->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  return r;
}

RECT ClientRectOf(HWND child, HWND parent) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

TEST_F(ListViewTest, DelimiterDetectionAndQuoting) {
  TempTree tree;
  struct Case {
    const char* name;
    std::string content;
    char delimiter;      // set before the load (0: detect)
    char chosen;         // Delimiter afterwards
    Rows rows;
  };
  const Case cases[] = {
      {"two commas per line", "a,b,c\r\nd,e,f\r\n", 0, ',', {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"commas differ, one semicolon each", "a,b,c;d\r\na,b,c,d;e\r\n", 0, ';', {{"a,b,c", "d"}, {"a,b,c,d", "e"}}},
      {"one line loads with a comma", "x,y;z\r\n", 0, 0, {{"x", "y;z"}}},
      {"quoted field holds the delimiter", "\"x,y\",z\r\n", ',', ',', {{"x,y", "z"}}},
      {"line ending with the delimiter", "a,b,\r\n", ',', ',', {{"a", "b"}}},
      {"empty quoted last field", "a,\"\"\r\n", ',', ',', {{"a", ""}}},
      {"doubled quote stays doubled", "\"a\"\"b\",c\r\n", ',', ',', {{"a\"\"b", "c"}}},
      {"quoted name with a tab", "\"een\tnaam\"\tStamboom\t1.0\r\n", '\t', '\t', {{"een\tnaam", "Stamboom", "1.0"}}},
      {"quote without partner is empty", "a,\"bc\r\n", ',', ',', {{"a", "bc"}}},
      {"unclosed quote in the middle", "a,\"b,c\r\n", ',', ',', {{"a", "", "c"}}},
      {"LF and CR line ends", "a;b\nc;d\re;f", ';', ';', {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* lv = MakeView();
    lv->SetDelimiter(c.delimiter);
    AnsiString path = tree.Write("f.txt", c.content);
    lv->LoadFromDelimitedFile(path);
    EXPECT_EQ(lv->Delimiter(), c.chosen);
    ASSERT_EQ(lv->Items()->Count(), static_cast<int>(c.rows.size()));
    for (int i = 0; i < lv->Items()->Count(); ++i) EXPECT_EQ(Row(lv, i), c.rows[static_cast<size_t>(i)]);
    delete lv;
  }
}

TEST_F(ListViewTest, LoadingAddsColumnsAppendsAndFailsCleanly) {
  TempTree tree;
  auto* lv = MakeView();
  lv->SetDelimiter('\t');
  AnsiString path = tree.Write("r.txt", "a\tb\tc\td\r\ne\tf\r\n");
  lv->LoadFromDelimitedFile(path);
  // Unquoted fields beyond the columns add empty-captioned ones as long as
  // fewer than field index + 2 exist.
  EXPECT_EQ(lv->Columns()->Count(), 2);
  EXPECT_EQ(lv->Columns()->Items(0)->Caption(), "");
  EXPECT_EQ(Row(lv, 1), (std::vector<std::string>{"e", "f"}));
  // A second load without clearing adds the rows again.
  lv->LoadFromDelimitedFile(path);
  EXPECT_EQ(lv->Items()->Count(), 4);
  // A missing file raises before anything changes.
  EXPECT_THROW(lv->LoadFromDelimitedFile(tree.Root() + "\\missing.txt"), EFOpenError);
  EXPECT_EQ(lv->Items()->Count(), 4);
  // With LoadHeader the first line names the columns and the view is cleared.
  lv->SetLoadHeader(true);
  lv->LoadFromDelimitedFile(tree.Write("h.txt", "naam\t\"soort\"\tmap\r\nx\ty\tz\r\n"));
  ASSERT_EQ(lv->Columns()->Count(), 3);
  EXPECT_EQ(lv->Columns()->Items(1)->Caption(), "soort");
  EXPECT_EQ(lv->Columns()->Items(2)->Caption(), "map");
  EXPECT_EQ(lv->Items()->Count(), 1);
  lv->Clear();
  EXPECT_EQ(lv->Columns()->Count(), 0);
  EXPECT_EQ(lv->Items()->Count(), 0);
  delete lv;
}

TEST_F(ListViewTest, SortComparisonTable) {
  struct Case {
    TSortStyle style;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {ssAlphabetic, "B", "a", -1},          {ssAlphabetic, "abc", "abc", 0},
      {ssAlphaCase, "a", "b", -1},           {ssAlphaNoCase, "abc", "ABD", -1},
      {ssAlphaNoCase, "b", "A", 1},          {ssAlphaNoCase, "abc", "ABC", 0},
      {ssAlphaNoCase, "ABC", "abc", 0},      {ssNumeric, "10", "9", 1},
      {ssNumeric, "2,5", "2,25", 1},         {ssNumeric, "", "0", 0},
      {ssNumeric, "{|40", "{|7", 1},         {ssNumeric, "abc", "5", 0},
      {ssFinancial, "1.000,5", "999", 1},    {ssShortDateEU, "31-12-99", "01-01-00", -1},
      {ssShortDateEU, "1-1-2014", "31-12-2013", 1},  {ssShortDateEU, "5/6/2020", "6/5/2020", 1},
      {ssShortDateUS, "5/6/2020", "6/5/2020", -1},   {ssShortDateUS, "12.1.2020", "1.12.2020", 1},
      {ssShortDateEU, "geen datum", "1-1-1900", -1}, {ssDate, "2-1-2020", "10-1-2020", -1},
      {ssDate, "31-12-2013", "1-1-2014", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " style " + std::to_string(c.style));
    EXPECT_EQ(THtmlListView::CompareTexts(c.style, c.a, c.b), c.expected);
    if (c.style == ssAlphaNoCase) {
      EXPECT_EQ(THtmlListView::CompareTexts(c.style, c.b, c.a), -c.expected);
    }
  }
}

TEST_F(ListViewTest, ColumnClicksSortWithStyleFallbackAndVeto) {
  auto* lv = MakeView();
  for (int i = 0; i < 2; ++i) lv->Columns()->Add();
  auto add = [&](const char* caption, const char* sub) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(caption);
    it->SubItems()->Add(sub);
  };
  add("c", "31-12-99");
  add("a", "x");
  add("b", "01-01-00");
  add("d", "y");
  TSortStyle style = ssShortDateEU;
  lv->OnGetFormat = TGetFormatEvent([&](TObject*, int, TSortStyle& s, AnsiString&, AnsiString&) { s = style; });
  lv->SetSortShow(true);
  auto captions = [&] {
    std::string s;
    for (int i = 0; i < lv->Items()->Count(); ++i) s += lv->Items()->Item(i)->Caption();
    return s;
  };
  auto click = [&](int col) {
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = lv->Handle();
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = col;
    lv->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  };
  // Texts that are no date count as 0 and come first, in caption order.
  click(1);
  EXPECT_EQ(captions(), "adcb");
  click(1);  // the same column again: descending
  EXPECT_EQ(lv->SortDirection(), sdDescending);
  EXPECT_EQ(captions(), "bcda");
  // Numbers: non-numbers compare equal, so the captions decide.
  style = ssNumeric;
  lv->SetSortDirection(sdAscending);
  lv->Sort(1);
  EXPECT_EQ(captions(), "abcd");
  // Texts equal but for case fall back to the caption both ways.
  style = ssAlphaNoCase;
  lv->Items()->Item(0)->SubItems()->Put(0, "Zelfde");
  lv->Items()->Item(3)->SubItems()->Put(0, "zelfde");
  lv->Items()->Item(1)->SubItems()->Put(0, "zelfde");
  lv->Items()->Item(2)->SubItems()->Put(0, "ZELFDE");
  lv->SetSortDirection(sdDescending);
  lv->Sort(1);
  EXPECT_EQ(captions(), "dcba");
  lv->SetSortDirection(sdAscending);
  lv->Sort(1);
  EXPECT_EQ(captions(), "abcd");
  // A handler that clears Enable leaves order and direction as they were
  // after the toggle, and the sort glyph unchanged.
  lv->OnSortStart = TSortStartEvent([](TObject*, int, bool& enable) { enable = false; });
  lv->Items()->Item(0)->SetCaption("z");
  click(0);
  EXPECT_EQ(captions(), "zbcd");
  EXPECT_EQ(lv->SortColumn(), 1);
  delete lv;
}

// After the user tracks a column edge, or a column's width changes, the
// header items get their formats, alignments and the sort glyph back, also
// when the header lost them meanwhile.
TEST_F(ListViewTest, HeaderFormatsComeBackAfterTrackingOrAWidthChange) {
  auto* lv = MakeView();
  for (int i = 0; i < 3; ++i) lv->Columns()->Add()->SetWidth(80);
  lv->Columns()->Items(1)->SetAlignment(taRightJustify);
  lv->Columns()->Items(2)->SetAlignment(taCenter);
  for (TBitmap* g : {lv->SortUpGlyph(), lv->SortDownGlyph()}) {
    g->SetWidth(8);
    g->SetHeight(8);
  }
  lv->SetSortShow(true);
  lv->HandleNeeded();
  lv->Sort(1);
  HWND header = lv->HeaderHandle();
  ASSERT_NE(header, nullptr);
  auto format = [&](int i) {
    HDITEMA hi{};
    hi.mask = HDI_FORMAT;
    SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
    return hi.fmt;
  };
  auto spoil = [&] {
    for (int i = 0; i < 3; ++i) {
      HDITEMA hi{};
      hi.mask = HDI_FORMAT;
      hi.fmt = HDF_STRING | HDF_LEFT;
      SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
    }
    ASSERT_EQ(format(1) & (HDF_JUSTIFYMASK | HDF_BITMAP), HDF_LEFT);
  };
  auto expectRefreshed = [&](const char* how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(format(0) & HDF_JUSTIFYMASK, HDF_LEFT);
    EXPECT_EQ(format(1) & HDF_JUSTIFYMASK, HDF_RIGHT);
    EXPECT_EQ(format(2) & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_TRUE(format(1) & HDF_BITMAP);
    EXPECT_FALSE(format(0) & HDF_BITMAP);
  };
  // A width change through the list.
  spoil();
  lv->Columns()->Items(0)->SetWidth(95);
  expectRefreshed("width change");
  // The end of the user's tracking.
  spoil();
  NMHEADERA nh{};
  nh.hdr.hwndFrom = header;
  nh.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
  nh.hdr.code = HDN_ENDTRACKA;
  nh.iItem = 0;
  SendMessageA(lv->Handle(), WM_NOTIFY, nh.hdr.idFrom, reinterpret_cast<LPARAM>(&nh));
  expectRefreshed("end of tracking");
  // With the owner-drawn header the items stay owner-drawn.
  lv->SetHeaderOwnerDraw(true);
  spoil();
  lv->Columns()->Items(2)->SetWidth(70);
  expectRefreshed("owner-drawn width change");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(format(i) & HDF_OWNERDRAW) << i;
  delete lv;
}

namespace {
// Reaches the window-making step directly, as a parent making its children does.
class TOpenListView : public THtmlListView {
 public:
  using THtmlListView::THtmlListView;
  using THtmlListView::CreateHandle;
};
}  // namespace

// The list's window is made only inside a parent's window; when loading
// ends the view remembers its cursor, measures its items again and sets the
// header items' formats and alignments.
TEST_F(ListViewTest, WindowOnlyInAParentsWindowAndLoadedAppliesTheHeader) {
  auto* other = new TForm(nullptr);
  auto* orphan = new TOpenListView(other);
  orphan->SetParent(other);
  orphan->CreateHandle();
  EXPECT_FALSE(orphan->HandleAllocated());
  EXPECT_FALSE(other->HandleAllocated());
  other->HandleNeeded();
  EXPECT_TRUE(orphan->HandleAllocated());
  delete other;

  auto* lv = MakeView();
  lv->SetOwnerDraw(true);
  for (int i = 0; i < 2; ++i) lv->Columns()->Add()->SetWidth(80);
  lv->Columns()->Items(1)->SetAlignment(taRightJustify);
  lv->Items()->Add()->SetCaption("a");
  lv->HandleNeeded();
  HWND header = lv->HeaderHandle();
  ASSERT_NE(header, nullptr);
  HDITEMA hi{};
  hi.mask = HDI_FORMAT;
  hi.fmt = HDF_STRING | HDF_LEFT;
  SendMessageA(header, HDM_SETITEMA, 1, reinterpret_cast<LPARAM>(&hi));
  lv->SetCursor(crHandPoint);
  // Counts the list's requests to measure its items.
  static int measured;
  measured = 0;
  TWndMethod saved = lv->WindowProc();
  lv->SetWindowProc(TWndMethod([saved](TMessage& m) {
    if (m.Msg == CN_MEASUREITEM) ++measured;
    saved(m);
  }));
  lv->SetLoading(true);
  static_cast<TComponent*>(lv)->Loaded();
  lv->SetWindowProc(saved);
  EXPECT_EQ(lv->NormalCursor(), crHandPoint);
  EXPECT_GT(measured, 0);
  hi = HDITEMA{};
  hi.mask = HDI_FORMAT;
  SendMessageA(header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(hi.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
  delete lv;
}

TEST_F(ListViewTest, SmallSettingsKeepTheirBounds) {
  auto* lv = MakeView();
  lv->SetItemHeight(0);
  lv->SetItemHeight(-3);
  EXPECT_EQ(lv->ItemHeight(), 13);
  lv->SetItemHeight(20);
  EXPECT_EQ(lv->ItemHeight(), 20);
  lv->DetailView()->SetHeight(-1);
  lv->DetailView()->SetColumn(-2);
  EXPECT_EQ(lv->DetailView()->Height(), 16);
  EXPECT_EQ(lv->DetailView()->Column(), 0);
  EXPECT_EQ(lv->Version(), "1.6.9.10");
  lv->SetVersion("2.0");
  EXPECT_EQ(lv->Version(), "1.6.9.10");
  EXPECT_EQ(lv->GetVersionNr(), 0x0106090Au);
  // A 20-pixel owner-drawn header gets a 20-pixel font and no theme.
  lv->Columns()->Add()->SetCaption("naam");
  lv->SetHeaderOwnerDraw(true);
  lv->SetHeaderHeight(20);
  EXPECT_EQ(lv->HeaderDrawFont()->Height(), 20);
  EXPECT_TRUE(lv->HeaderThemeOff());
  // Progress settings assign their colours and ShowValue, not the format.
  TProgressSettings other;
  other.SetColorFrom(clRed);
  other.SetShowValue(false);
  other.SetValueFormat("%d");
  lv->ProgressSettings()->Assign(&other);
  EXPECT_EQ(lv->ProgressSettings()->ColorFrom(), clRed);
  EXPECT_FALSE(lv->ProgressSettings()->ShowValue());
  EXPECT_EQ(lv->ProgressSettings()->ValueFormat(), "%d%%");
  delete lv;
}

TEST_F(ListViewTest, OwnerDrawnProgressAndMarkupCellsInADib) {
  auto* lv = MakeView();
  lv->SetOwnerDraw(true);
  lv->SetColor(clWhite);
  lv->Columns()->Add()->SetWidth(104);
  lv->Columns()->Add()->SetWidth(120);
  TListItem* it = lv->Items()->Add();
  it->SetCaption("{|50");
  it->SubItems()->Add("<B>vet</B> <FONT color=\"clred\">rood</FONT>");
  lv->ProgressSettings()->SetColorFrom(static_cast<TColor>(0x00FF00));  // green
  lv->ProgressSettings()->SetColorTo(static_cast<TColor>(0xFF0000));    // blue
  lv->ProgressSettings()->SetShowValue(false);
  lv->HandleNeeded();

  TestDib dib(224, 20);
  RECT white{0, 0, 224, 20};
  FillRect(dib.Dc(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_LISTVIEW;
  d.itemID = 0;
  d.hDC = dib.Dc();
  d.hwndItem = lv->Handle();
  d.rcItem = RECT{0, 0, 224, 20};
  lv->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  GdiFlush();
  SavePng(dib, "listview_cells.png");

  // The inner 100 pixels (2..102) split at 50: green then blue, framed grey.
  int green = 0, blue = 0;
  for (int x = 0; x < 104; ++x) {
    if (dib.At(x, 10) == RGB(0, 255, 0)) ++green;
    if (dib.At(x, 10) == RGB(0, 0, 255)) ++blue;
  }
  EXPECT_EQ(green, 50);
  EXPECT_EQ(blue, 50);
  EXPECT_EQ(dib.At(2, 10), RGB(0, 255, 0));
  EXPECT_EQ(dib.At(101, 10), RGB(0, 0, 255));
  EXPECT_EQ(dib.At(1, 10), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(dib.At(102, 10), RGB(0x80, 0x80, 0x80));
  // The markup cell shows red text after the bold word, none before it.
  int redRight = 0, redLeft = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 104; x < 224; ++x) {
      COLORREF c = dib.At(x, y);
      bool red = GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90;
      if (red) {
        if (x < 124)
          ++redLeft;
        else
          ++redRight;
      }
    }
  EXPECT_EQ(redLeft, 0);
  EXPECT_GT(redRight, 5);
  delete lv;
}

TEST_F(ListViewTest, MovingItemsAndTheClipboard) {
  ShowForm();
  auto* lv = MakeView();
  AddFourMovableRows(lv, 80);
  lv->SetMultiSelect(true);
  int from = -2, to = -2;
  lv->OnRearrange = TRearrangeEvent([&](TObject*, int f, int t) { from = f; to = t; });
  RECT r0 = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
  RECT r2 = lv->Items()->Item(2)->DisplayRect(LVIR_BOUNDS);
  int x = 20;
  lv->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (r0.top + r0.bottom) / 2));
  EXPECT_EQ(lv->DraggedItem(), 0);
  lv->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, (r2.top + r2.bottom) / 2));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(lv->Items()->Item(2)->Caption(), "een");
  EXPECT_EQ(lv->Items()->Item(2)->SubItems()->Get(0), "een!");
  EXPECT_TRUE(lv->Items()->Item(2)->Selected());
  // Released outside any item: to the end.
  lv->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (r0.top + r0.bottom) / 2));
  lv->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, lv->ClientHeight() - 2));
  EXPECT_EQ(to, -1);
  EXPECT_EQ(lv->Items()->Item(3)->Caption(), "twee");
  EXPECT_TRUE(lv->ScrollTimerRunning());

  // Ctrl+X: every item as tab-separated lines, then an empty list.
  BYTE keys[256];
  GetKeyboardState(keys);
  BYTE saved = keys[VK_CONTROL];
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  lv->Perform(WM_KEYDOWN, 'X', 0);
  keys[VK_CONTROL] = saved;
  SetKeyboardState(keys);
  EXPECT_EQ(Clipboard()->AsText(), "drie\tdrie!\r\neen\teen!\r\nvier\tvier!\r\ntwee\ttwee!\r\n");
  EXPECT_EQ(lv->Items()->Count(), 0);
  // Pasting makes one selected item per CR-ended line.
  lv->PasteFromClipboard();
  ASSERT_EQ(lv->Items()->Count(), 4);
  EXPECT_EQ(Row(lv, 3), (std::vector<std::string>{"twee", "twee!"}));
  EXPECT_EQ(lv->SelCount(), 4);
  delete lv;
}

TEST_F(ListViewTest, ColumnWidthsAreSavedToTheIniFileOnDestroy) {
  TempTree tree;
  AnsiString ini = tree.Root() + "\\cols.ini";
  auto* lv = MakeView();
  lv->Columns()->Add()->SetWidth(70);
  lv->Columns()->Add()->SetWidth(40);
  lv->ColumnSize()->SetSave(true);
  lv->ColumnSize()->SetKey(ini);
  lv->ColumnSize()->SetSection("lijst");
  delete lv;
  char buf[64];
  GetPrivateProfileStringA("lijst", "col0", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "70");
  GetPrivateProfileStringA("lijst", "col1", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "40");
}

// The cell editor, reached with the mouse and keys: a click picks the cell,
// Right moves to the next one, F2 edits it, and the editor stays on that
// cell while the list would grow it to the text being typed; Enter stores
// the text into the cell and gives the caption back.
TEST_F(ListViewTest, CellEditorStaysOnItsCellWhileTyping) {
  auto* lv = MakeView();
  lv->SetSubItemEdit(true);
  lv->SetRowSelect(true);  // a click in any cell selects its row
  lv->SetReadOnly(false);
  lv->Columns()->Add()->SetWidth(90);
  lv->Columns()->Add()->SetWidth(60);
  lv->Columns()->Add()->SetWidth(70);
  for (const char* c : {"een", "twee", "drie"}) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(c);
    it->SubItems()->Add("a");
    it->SubItems()->Add("b");
  }
  AnsiString edited;
  lv->OnEdited = TLVEditedEvent([&](TObject*, TListItem*, AnsiString& s) { edited = s; });
  kelnor::test::ShowInFront(form);
  RECT cell = SubItemRect(lv, 1, 1);
  kelnor::test::ClickAt(kelnor::test::ScreenPointOf(lv, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return lv->Selected() && lv->Selected()->Index() == 1; }));
  EXPECT_EQ(lv->CurrentSubItem(), 1);
  TypeKeys({VK_RIGHT});
  EXPECT_EQ(lv->CurrentSubItem(), 2);
  TypeKeys({VK_F2});
  HWND edit = nullptr;
  ASSERT_TRUE(kelnor::test::PumpUntil([&] {
    edit = reinterpret_cast<HWND>(SendMessageA(lv->Handle(), LVM_GETEDITCONTROL, 0, 0));
    return edit && IsWindowVisible(edit);
  }));
  RECT want = SubItemRect(lv, 1, 2);
  auto onCell = [&] {
    RECT r = ClientRectOf(edit, lv->Handle());
    return r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom;
  };
  EXPECT_TRUE(onCell());
  char text[64] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "b");
  // Far more text than the cell holds: the list asks for a wider editor.
  TypeKeys({VK_END, 'X', 'Y', 'Z', 'X', 'Y', 'Z', 'X', 'Y', 'Z', 'X', 'Y', 'Z', 'X', 'Y', 'Z', 'X', 'Y', 'Z'});
  ASSERT_TRUE(kelnor::test::PumpUntil([&] {
    GetWindowTextA(edit, text, sizeof text);
    return std::string(text).size() == 19;
  }));
  EXPECT_TRUE(onCell());
  // Moved by anyone, it goes back onto its cell.
  SetWindowPos(edit, nullptr, 3, 4, 300, 40, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(onCell());
  TypeKeys({VK_RETURN});
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return !IsWindow(edit); }));
  EXPECT_EQ(edited, "bxyzxyzxyzxyzxyzxyz");
  EXPECT_EQ(Row(lv, 1), (std::vector<std::string>{"twee", "a", "bxyzxyzxyzxyzxyzxyz"}));
  kelnor::test::ParkPointer();
  delete lv;
}

// A click on an item's check box reports the new state once: in a list the
// platform draws after the platform's own toggle, in an owner-drawn list
// within 14 pixels of the left edge; a click on the text reports nothing.
TEST_F(ListViewTest, CheckBoxClicksReportTheNewStateOnce) {
  for (bool ownerDrawn : {false, true}) {
    SCOPED_TRACE(ownerDrawn ? "owner-drawn" : "drawn by the platform");
    auto* lv = MakeView();
    lv->SetOwnerDraw(ownerDrawn);
    lv->SetCheckboxes(true);
    lv->Columns()->Add()->SetWidth(150);
    for (const char* c : {"een", "twee"}) lv->Items()->Add()->SetCaption(c);
    std::vector<std::pair<int, bool>> reports;
    lv->OnCheckboxClick = TCheckboxClickEvent([&](TObject*, int item, bool state) { reports.emplace_back(item, state); });
    kelnor::test::ShowInFront(form);
    RECT r1 = lv->Items()->Item(1)->DisplayRect(LVIR_BOUNDS);
    const int midY = (r1.top + r1.bottom) / 2;
    // The box: where the list's own hit test finds the state icon, or the
    // owner-drawn list's 14 pixels.
    int boxX = r1.left + 5;
    if (!ownerDrawn) {
      for (int x = r1.left; x < r1.left + 40; ++x) {
        LVHITTESTINFO hi{};
        hi.pt = POINT{x, midY};
        SendMessageA(lv->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
        if (hi.flags & LVHT_ONITEMSTATEICON) {
          boxX = x + 3;
          break;
        }
      }
    }
    kelnor::test::ClickAt(kelnor::test::ScreenPointOf(lv, boxX, midY));
    ASSERT_TRUE(kelnor::test::PumpUntil([&] { return !reports.empty(); }));
    kelnor::test::PumpInput();
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_TRUE(lv->ItemChecked(1));
    Sleep(GetDoubleClickTime() + 100);  // a second click, not a double click
    kelnor::test::ClickAt(kelnor::test::ScreenPointOf(lv, boxX, midY));
    ASSERT_TRUE(kelnor::test::PumpUntil([&] { return reports.size() >= 2; }));
    kelnor::test::PumpInput();
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    EXPECT_FALSE(lv->ItemChecked(1));
    // On the caption's text: no check change, no report.
    Sleep(GetDoubleClickTime() + 100);
    kelnor::test::ClickAt(kelnor::test::ScreenPointOf(lv, r1.left + 80, midY));
    kelnor::test::PumpInput();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_FALSE(lv->ItemChecked(1));
    kelnor::test::ParkPointer();
    delete lv;
  }
}

// The user drags a row onto another with the mouse and copies the moved
// row with Ctrl+C from the keyboard.
TEST_F(ListViewTest, DraggingARowAndCopyingItWithTheUsersInput) {
  auto* lv = MakeView();
  AddFourMovableRows(lv, 120);
  lv->SetRowSelect(true);
  int from = -2, to = -2;
  lv->OnRearrange = TRearrangeEvent([&](TObject*, int f, int t) { from = f; to = t; });
  kelnor::test::ShowInFront(form);
  RECT r0 = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
  RECT r2 = lv->Items()->Item(2)->DisplayRect(LVIR_BOUNDS);
  kelnor::test::MoveMouseTo(kelnor::test::ScreenPointOf(lv, 30, (r0.top + r0.bottom) / 2));
  kelnor::test::LeftDown();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return lv->DraggedItem() == 0; }));
  kelnor::test::MoveMouseTo(kelnor::test::ScreenPointOf(lv, 30, (r0.top + r2.bottom) / 2));
  kelnor::test::MoveMouseTo(kelnor::test::ScreenPointOf(lv, 30, (r2.top + r2.bottom) / 2));
  kelnor::test::LeftUp();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return to != -2; }));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(Row(lv, 2), (std::vector<std::string>{"een", "een!"}));
  EXPECT_EQ(lv->DraggedItem(), -1);
  ASSERT_NE(lv->Selected(), nullptr);
  EXPECT_EQ(lv->Selected()->Index(), 2);
  // The press that started the drag gave the list the keyboard, as any
  // press on it does.
  EXPECT_TRUE(lv->Focused());

  Clipboard()->SetAsText("");
  kelnor::test::SendKey(VK_CONTROL, false);
  kelnor::test::TapKey('C');
  kelnor::test::SendKey(VK_CONTROL, true);
  kelnor::test::PumpInput();
  EXPECT_EQ(Clipboard()->AsText(), "een\teen!\r\n");
  EXPECT_EQ(lv->Items()->Count(), 4);

  // Dragged out of the list and released there: the move is dropped, and
  // the list lets go of the mouse.
  to = -2;
  Sleep(GetDoubleClickTime() + 100);  // a new press, not the second of a double click
  kelnor::test::MoveMouseTo(kelnor::test::ScreenPointOf(lv, 30, (r0.top + r0.bottom) / 2));
  kelnor::test::LeftDown();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return lv->DraggedItem() == 0; }));
  kelnor::test::MoveMouseTo(kelnor::test::ScreenPointOf(lv, lv->Width() + 60, lv->Height() + 30));
  kelnor::test::LeftUp();
  kelnor::test::PumpInput();
  EXPECT_EQ(to, -2);
  EXPECT_EQ(lv->DraggedItem(), -1);
  EXPECT_EQ(Row(lv, 0), (std::vector<std::string>{"twee", "twee!"}));
  EXPECT_EQ(GetCapture(), nullptr);
  kelnor::test::ParkPointer();
  delete lv;
}
