// The wide combo box and list box: wide items in Unicode windows, the
// edit's autocomplete, the list-only type-ahead search on the clock seam,
// window re-creation, item moves, virtual rows and copying selections.
#include <gtest/gtest.h>

#include "framework/base/Seams.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/unicode/TestSupport.h"
#include "imaging/PngImage.h"
#include "unicode/UniStdCtrls.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

// Drives the wide combo box and list box through their real windows: the tests send character,
// list box and command messages to the handles, then read texts, indexes and objects back through
// the controls. A sent message is finished when the call returns, so results can be checked at
// once. Scoped guards stand around the tests that replace the clock, the Middle East answer or the
// wide platform functions. The drawing tests copy list pixels to a 24-bit bitmap and count dark
// ones, which needs the form shown and its paint messages handled first.
class WideComboTest : public FormTest {
 protected:
  TUniComboBox* Combo(TComboBoxStyle style, std::initializer_list<const wchar_t*> items) {
    auto* c = Make<TUniComboBox>();
    c->SetStyle(style);
    for (const wchar_t* s : items) c->Items()->Add(s);
    return c;
  }
  // Sent rather than posted, so the character is fully handled before the next line; the W call
  // carries one UTF-16 unit whole.
  static void Type(HWND wnd, wchar_t ch) { SendMessageW(wnd, WM_CHAR, ch, 1); }
};

}  // namespace

// Each character replaces the selected completion of the one before. For "apr": "a" gives "apple"
// with "pple" selected, "p" gives "apple" with "ple" selected, and "r" turns the text into
// "apricot" with "icot" selected. The typed "a" stays lower case although the item has "A".
TEST_F(WideComboTest, EditCompletesFromTheFirstMatchKeepingTypedCase) {
  struct Case {
    std::initializer_list<const wchar_t*> items;
    WideString typed;
    WideString text;
    int selStart;
  } cases[] = {
      {{L"Apple", L"Apricot", L"Banana"}, L"a", L"apple", 1},
      {{L"Apple", L"Apricot", L"Banana"}, L"ap", L"apple", 2},
      {{L"Apple", L"Apricot", L"Banana"}, L"apr", L"apricot", 3},
      {{L"\u0416\u0443\u043A", L"\u0416\u0430\u0431\u0430"}, L"\u0416\u0430", L"\u0416\u0430\u0431\u0430", 2},
      {{L"Apple"}, L"x", L"x", 1},
  };
  for (const auto& c : cases) {
    TUniComboBox* combo = Combo(csDropDown, c.items);
    HWND edit = combo->EditHandle();
    ASSERT_TRUE(edit && IsWindowUnicode(edit));
    for (wchar_t ch : c.typed) Type(edit, ch);
    EXPECT_EQ(Show(combo->WideText()), Show(c.text)) << Show(c.typed);
    EXPECT_EQ(combo->WideSelStart(), c.selStart) << Show(c.typed);
    // The completed tail is the selection: "apple" after "ap" has 5 - 2 = 3 characters selected.
    // Without a match, as for "x", it is 1 - 1 = 0.
    EXPECT_EQ(combo->WideSelLength(), static_cast<int>(c.text.size()) - c.selStart) << Show(c.typed);
    delete combo;
  }
}

TEST_F(WideComboTest, KeyPressHandlerCanStopOrChangeATypedCharacter) {
  TUniComboBox* combo = Combo(csDropDown, {L"Apple", L"Banana"});
  combo->OnKeyPress = [](TObject*, char& key) {
    // A key of 0 swallows the character. A replaced key takes part in completion as if typed, so
    // "z" becomes "b" and finds "Banana".
    if (key == 'q') key = 0;
    if (key == 'z') key = 'b';
  };
  Type(combo->EditHandle(), L'q');
  EXPECT_EQ(Show(combo->WideText()), "");
  Type(combo->EditHandle(), L'z');
  EXPECT_EQ(Show(combo->WideText()), "banana");
}

TEST_F(WideComboTest, ListOnlySearchStartsAgainAfterAPause) {
  TSeamGuard guard;
  DWORD now = 100000;
  // The clock reads the local variable by reference, so time moves only when a step adds to it.
  Seams().TickCount = [&] { return now; };
  TUniComboBox* combo = Combo(csDropDownList, {L"Apple", L"Apricot", L"Banana", L"\u0416\u0443\u043A"});
  struct Step {
    // Milliseconds added before the character is sent. The clock runs 100000, 101300, 101400,
    // 101500, 103500: the 100 ms gaps extend the search text, the 1300 and 2000 ms gaps start a
    // new one.
    DWORD after;
    wchar_t ch;
    int index;
  } steps[] = {
      {0, L'b', 2},          // Banana
      {1300, L'a', 0},       // 1.3 s later: a new search for "a"
      {100, L'p', 0},        // "ap"
      {100, L'r', 1},        // "apr": Apricot
      {2000, L'\u0416', 3},  // a character above 255
  };
  for (const auto& s : steps) {
    now += s.after;
    // A list-only combo has no edit, so the characters go to the combo's own window.
    Type(combo->Handle(), s.ch);
    EXPECT_EQ(combo->ItemIndex(), s.index) << static_cast<int>(s.ch);
  }
}

TEST_F(WideComboTest, ClearingItemsKeepsTheText) {
  TUniComboBox* combo = Combo(csDropDown, {L"a", L"b"});
  WideControlSetText(combo, L"\u03A9mega");
  // Windows' own reset of a combo box empties its edit along with the list, so the text has to be
  // carried across the clearing.
  combo->Items()->Clear();
  EXPECT_EQ(combo->Items()->Count(), 0);
  EXPECT_EQ(Show(combo->WideText()), Show(L"\u03A9mega"));
}

TEST_F(WideComboTest, NewWindowKeepsItemsSelectionAndText) {
  TObject marker;
  TUniComboBox* combo = Combo(csDropDown, {L"\u0395\u03BD\u03B1", L"\u0414\u0432\u0430", L"Zo\u00EB"});
  combo->Items()->PutObject(1, &marker);
  combo->SetItemIndex(1);
  // The added "!" makes the text differ from item 1; restoring the index alone would bring back
  // the item's text and lose it.
  WideControlSetText(combo, L"\u0414\u0432\u0430!");
  combo->RecreateWnd();
  ASSERT_TRUE(IsWindowUnicode(combo->Handle()));
  ASSERT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(Show(combo->Items()->Get(0)), Show(L"\u0395\u03BD\u03B1"));
  EXPECT_EQ(combo->Items()->GetObject(1), &marker);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(Show(combo->WideText()), Show(L"\u0414\u0432\u0430!"));
  EXPECT_TRUE(IsWindowUnicode(combo->EditHandle()));
}

TEST_F(WideComboTest, SelectionChangeShowsTheWideItem) {
  TUniComboBox* combo = Combo(csDropDown, {L"\u0416\u0443\u043A"});
  int clicks = 0;
  combo->OnClick = [&](TObject*) { ++clicks; };
  // CB_SETCURSEL sends no notification by itself, so the CBN_SELCHANGE a user's choice would cause
  // is sent to the parent by hand.
  SendMessageW(combo->Handle(), CB_SETCURSEL, 0, 0);
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo->Handle()));
  EXPECT_EQ(Show(combo->WideText()), Show(L"\u0416\u0443\u043A"));
  EXPECT_EQ(clicks, 1);
}

TEST_F(WideComboTest, ListBoxItemsMovesAndANewWindow) {
  TObject a, b;
  auto* list = Make<TUniListBox>();
  list->Items()->AddObject(L"\u0391", &a);
  list->Items()->AddObject(L"\u0392", &b);
  list->Items()->Add(L"\u0393");
  list->SetItemIndex(0);
  // The selection follows the moved item; objects go with their texts.
  list->Items()->Exchange(0, 2);
  // Rows 0 and 2 changed places, giving Gamma, Beta, Alpha; the selected Alpha, with its object,
  // is now at 2.
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(list->Items()->GetObject(2), &a);
  // Windows has no message that replaces a list box string, so a new text must not cost the row
  // its object or shift the selection.
  list->Items()->Put(1, L"\u0392\u0392");
  EXPECT_EQ(list->Items()->GetObject(1), &b);
  EXPECT_EQ(list->ItemIndex(), 2);
  list->RecreateWnd();
  ASSERT_EQ(list->Items()->Count(), 3);
  EXPECT_EQ(Show(list->Items()->Get(0)), Show(L"\u0393"));
  EXPECT_EQ(Show(list->Items()->Get(1)), Show(L"\u0392\u0392"));
  EXPECT_EQ(list->Items()->GetObject(2), &a);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_THROW(list->Items()->Get(7), EStringListError);
}

TEST_F(WideComboTest, VirtualListAsksItsWideDataEvent) {
  auto* list = Make<TUniListBox>();
  list->SetStyle(lbVirtual);
  list->SetCount(3);
  list->OnData = [](TWinControl*, int index, WideString& data) { data = L"\u0416" + std::to_wstring(index); };
  wchar_t buf[32] = {};
  // The length leaves out the terminating null: the letter and the digit 2 make 2.
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTEXTLEN, 2, 0), 2);
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_EQ(Show(buf), Show(L"\u04162"));
  EXPECT_EQ(Show(list->Items()->Get(1)), Show(L"\u04161"));
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  // Without the wide event the ANSI one answers.
  list->OnData = nullptr;
  // The wide list box has its own OnData, which hides the base class's event of that name; the
  // qualified name reaches the ANSI one.
  list->TCustomListBox::OnData = [](TWinControl*, int, AnsiString& data) { data = "ansi"; };
  EXPECT_EQ(Show(list->Items()->Get(0)), "ansi");
}

TEST_F(WideComboTest, CopySelectionCopiesEverySelectedItemWithItsObject) {
  TObject o0, o2;
  auto* from = Make<TUniListBox>();
  from->SetMultiSelect(true);
  from->Items()->AddObject(L"\u0430", &o0);
  from->Items()->Add(L"\u0431");
  from->Items()->AddObject(L"\u0432", &o2);
  from->SetSelected(0, true);
  from->SetSelected(2, true);
  auto* to = Make<TUniListBox>();
  from->CopySelection(to);
  // Rows 0 and 2 arrive as 0 and 1, in their old order; the unselected middle row is left out.
  ASSERT_EQ(to->Items()->Count(), 2);
  EXPECT_EQ(Show(to->Items()->Get(1)), Show(L"\u0432"));
  EXPECT_EQ(to->Items()->GetObject(0), &o0);
  EXPECT_EQ(to->Items()->GetObject(1), &o2);
  // A plain list box gets the narrowed text.
  auto* plain = Make<TListBox>();
  WideListControlAddItem(plain, L"Zo\u00EB", nullptr);
  EXPECT_EQ(plain->Items()->Get(0), WideToAnsi(L"Zo\u00EB"));
}

TEST_F(WideComboTest, ListBoxMoveKeepsObjects) {
  TObject o;
  auto* list = Make<TUniListBox>();
  for (const wchar_t* s : {L"\u0430", L"\u0431", L"\u0432"}) list->Items()->Add(s);
  list->Items()->PutObject(0, &o);
  list->Items()->Move(0, 2);
  EXPECT_EQ(Show(list->Items()->Get(2)), Show(L"\u0430"));
  EXPECT_EQ(list->Items()->GetObject(2), &o);
  // Tells a move from an exchange: moving row 0 to 2 shifts the others up, while an exchange would
  // leave the third letter here.
  EXPECT_EQ(Show(list->Items()->Get(0)), Show(L"\u0431"));
}

TEST_F(WideComboTest, UniqueOnlyCompletionWaitsForOneMatch) {
  class TUniqueCombo : public TUniComboBox {
   public:
    using TUniComboBox::TUniComboBox;
    bool AutoCompleteUniqueOnly() override { return true; }
  };
  auto* combo = new TUniqueCombo(form);
  combo->SetParent(form);
  for (const wchar_t* s : {L"Apple", L"Apricot"}) combo->Items()->Add(s);
  Type(combo->EditHandle(), L'a');
  EXPECT_EQ(Show(combo->WideText()), "a");  // two items begin with "a"
  // "ap" still fits both items; only the second "p" leaves Apple as the single match and lets the
  // completion in.
  Type(combo->EditHandle(), L'p');
  Type(combo->EditHandle(), L'p');
  EXPECT_EQ(Show(combo->WideText()), "apple");
}

TEST_F(WideComboTest, WithoutTheWideFunctionsItemsAreAnsi) {
  AnsiPlatformScope ansi;
  auto* combo = Make<TUniComboBox>();
  combo->Items()->Add(L"Zo\u00EB");
  combo->Items()->Add(L"\u0416uk");
  EXPECT_FALSE(IsWindowUnicode(combo->Handle()));
  EXPECT_EQ(Show(combo->Items()->Get(0)), Show(L"Zo\u00EB"));
  EXPECT_EQ(Show(combo->Items()->Get(1)), "?uk");
  EXPECT_EQ(combo->Items()->IndexOf(L"zo\u00EB"), 0);
  // Deleted while the ANSI scope still holds, so its ANSI window is gone before the setting ends.
  delete combo;
}

TEST_F(WideComboTest, VirtualRowsAreDrawnWide) {
  form->Show();
  auto* list = Make<TUniListBox>();
  list->SetBounds(0, 0, 220, 90);
  list->SetStyle(lbVirtual);
  list->SetCount(4);
  list->OnData = [](TWinControl*, int index, WideString& data) {
    static const wchar_t* rows[] = {L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", L"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430",
                                    L"Zo\u00EB", L"\u20AC 5"};
    data = rows[index];
  };
  // Selecting row 1 keeps the highlight off row 0, whose pixels are counted as dark on white.
  list->SetItemIndex(1);
  Application->ProcessMessages();
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(list->Width(), list->Height());
  HDC screen = GetDC(list->Handle());
  BitBlt(bitmap.Canvas()->Handle(), 0, 0, list->Width(), list->Height(), screen, 0, 0, SRCCOPY);
  ReleaseDC(list->Handle(), screen);
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("wide_virtual_list.png");
  // Dark text pixels on the white first row.
  int ink = 0;
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 100; ++x) ink += GetRValue(ColorToRGB(bitmap.Canvas()->Pixels(x, y))) < 128;
  EXPECT_GT(ink, 20);
  form->Hide();
}

namespace {

// The columns of the first row, as shown on the screen, that hold dark text
// pixels: the leftmost and the rightmost (-1 when there are none).
std::pair<int, int> FirstRowInk(TUniListBox* list, const char* file) {
  // The copy is taken from the screen, not from the list's own device context, so the origin must
  // be in screen coordinates and the list must be visible.
  POINT origin = list->ClientToScreen(POINT{0, 0});
  const int w = list->ClientWidth(), h = list->ItemHeight();
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap.Canvas()->Handle(), 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
  // GDI may batch calls; the flush completes the copy before pixels are read.
  GdiFlush();
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile(file);
  int left = -1, right = -1;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      if (GetRValue(ColorToRGB(bitmap.Canvas()->Pixels(x, y))) < 128) {
        // Columns are scanned from left to right, so the first hit is the leftmost and the last
        // one written is the rightmost.
        if (left < 0) left = x;
        right = x;
      }
  return {left, right};
}

}  // namespace

TEST_F(WideComboTest, OwnerDrawnRowsFollowTheReadingOrder) {
  TSeamGuard seams;
  Seams().MiddleEast = [] { return true; };
  form->Show();
  auto* list = Make<TUniListBox>();
  list->SetBounds(10, 10, 240, 80);
  list->SetStyle(lbOwnerDrawFixed);
  list->Items()->Add(L"\u0416\u0443\u043A Zo\u00EB");
  list->Items()->Add(L"tweede");
  struct Case {
    TBiDiMode mode;
    // Whether the text is expected at the right edge. The no-align mode reads right to left but
    // keeps its rows on the left.
    bool right;
    const char* file;
  } cases[] = {{bdLeftToRight, false, "wide_list_ltr.png"},
               {bdRightToLeft, true, "wide_list_rtl.png"},
               {bdRightToLeftNoAlign, false, "wide_list_rtl_noalign.png"}};
  for (const Case& c : cases) {
    list->SetBiDiMode(c.mode);
    list->HandleNeeded();
    list->Invalidate();
    ASSERT_EQ(list->Items()->Count(), 2) << c.file;
    for (int i = 0; i < 20; ++i) {
      list->Update();
      Application->ProcessMessages();
    }
    auto [left, right] = FirstRowInk(list, c.file);
    const int w = list->ClientWidth();
    // Without this check an empty row would pass the left-aligned case, since -1 is below both of
    // its limits.
    ASSERT_GE(left, 0) << c.file;
    if (c.right) {
      // Text ends 2 pixels in from the right edge and starts well past the middle.
      EXPECT_GT(left, w / 2) << c.file;
      // The limit leaves some slack for glyph shapes: in a client width of 236 the last dark
      // column must be at 228 or later.
      EXPECT_GE(right, w - 8) << c.file;
    } else {
      EXPECT_LE(left, 6) << c.file;
      EXPECT_LT(right, w / 2) << c.file;
    }
  }
  form->Hide();
}
