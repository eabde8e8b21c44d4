// The program's controls over a system control (edits, memos, combo and
// list boxes, list views, the page control, the track bar) each on a form
// of their own, showing a material folder's path outside the code page:
// each window is a Unicode one, holds the path with its own letters (read
// back with the wide calls) and shows it on the display (wide_controls_*.png)
// without the code page's question marks; letters typed into an edit or a
// memo arrive whole.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/PathListView.h"
#include "framework/base/Files.h"
#include "framework/ui/StdCtrls.h"
#include "listview/HtmlListView.h"
#include "skin/controls/SkinListBox.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbPanels.h"
#include "support/EditAlign.h"
#include "support/PageControlEx.h"
#include "support/SxMemo.h"
#include "support/kwdMemo.h"
#include "tests/app_mainform/MainFormFixture.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"

namespace kelnor_test {
namespace {

using namespace kelnor;
using namespace kelnor::test;

const WideString kWidePath = L"C:\\Tavrine demo\\\u0141\u00F3d\u017A \u0396\u03C9\u03AE";

WideString WindowTextOf(HWND w) {
  wchar_t text[512] = {};
  GetWindowTextW(w, text, 512);
  return text;
}

WideString ComboItemOf(HWND w, int index) {
  wchar_t text[512] = {};
  if (SendMessageW(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= 512) return L"(too long)";
  SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

WideString ListItemOf(HWND w, int index) {
  wchar_t text[512] = {};
  if (SendMessageW(w, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) >= 512) return L"(too long)";
  SendMessageW(w, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

WideString ListViewItemOf(HWND w, int index) {
  wchar_t text[512] = {};
  LVITEMW it{};
  it.pszText = text;
  it.cchTextMax = 512;
  SendMessageW(w, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  return text;
}

WideString TabOf(HWND w, int index) {
  wchar_t text[512] = {};
  TCITEMW it{};
  it.mask = TCIF_TEXT;
  it.pszText = text;
  it.cchTextMax = 512;
  SendMessageW(w, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  return text;
}

RECT ScreenRectOf(HWND w, RECT r) {
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class WideControlsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(30, 30, 760, 560);
  }
  void TearDown() override {
    form.reset();
    MainFormTest::TearDown();
  }
  template <class T>
  T* Place(int left, int top, int width, int height) {
    auto* c = new T(form.get());
    c->SetParent(form.get());
    c->SetBounds(left, top, width, height);
    return c;
  }
  std::unique_ptr<TForm> form;
};

// Every control shows the path: its window is Unicode and of the control's
// own class, the path reads back whole through the wide call, and the
// edit, the memo, the combo box, the list view and the tab show it on the
// display in letters, neither as "?" nor as the code page's "Lódz ???".
TEST_F(WideControlsTest, EveryControlOverASystemControlShowsAPathWithItsOwnLetters) {
  auto* edit = Place<TEditAlign>(10, 10, 360, 24);
  auto* sbEdit = Place<TSbEdit>(380, 10, 360, 24);
  auto* memo = Place<TSxMemo>(10, 44, 360, 40);
  auto* kwdMemo = Place<TkwdMemo>(380, 44, 360, 40);
  auto* combo = Place<TSbComboBox>(10, 94, 360, 24);
  auto* history = Place<TsbHstcbo>(380, 94, 360, 24);
  auto* skinList = Place<TskSkinListBox>(10, 130, 360, 60);
  auto* list = Place<TListBox>(380, 130, 360, 60);
  auto* paths = Place<TPathListView>(10, 200, 360, 80);
  auto* html = Place<THtmlListView>(380, 200, 360, 80);
  auto* pages = Place<TPageControlEx>(10, 290, 360, 120);
  auto* track = Place<TSbTrackBar>(380, 290, 360, 40);
  auto* sheet = new TTabSheet(form.get());
  sheet->SetPageControl(pages);
  paths->SetViewStyle(vsReport);
  paths->SetShowColumnHeaders(false);
  paths->Columns()->Add()->SetWidth(340);
  TListItem* row = paths->Items()->Add();
  combo->Items()->Add(L"");
  history->Items()->Add(L"");
  skinList->WideItems()->Add(L"");
  list->Items()->Add(PathTextOf(L"x"));
  html->Columns()->Add()->SetWidth(340);
  html->Items()->Add()->SetCaption(AnsiString("x"));
  // Shows text in each control that shows text.
  const auto show = [&](const WideString& text) {
    edit->SetText(text);
    sbEdit->SetText(text);
    memo->SetText(text);
    kwdMemo->SetText(text);
    combo->Items()->Put(0, text);
    combo->SetItemIndex(0);
    history->Items()->Put(0, text);
    history->SetItemIndex(0);
    skinList->WideItems()->Put(0, text);
    row->SetCaption(PathTextOf(text));
    sheet->SetCaption(text);
  };
  ShowInFront(form.get());
  show(kWidePath);
  track->SetFocus();

  // Each window: a Unicode one, of the control's own class.
  for (TWinControl* c : std::vector<TWinControl*>{edit, sbEdit, memo, kwdMemo, combo, history, skinList->InnerList(),
                                                  list, paths, html, pages, track}) {
    SCOPED_TRACE(c->ClassName().c_str());
    EXPECT_TRUE(IsWindowUnicode(c->Handle()));
    char cls[256] = {};
    GetClassNameA(c->Handle(), cls, sizeof cls);
    const AnsiString own = "Kelnor" + c->ClassName();
    EXPECT_TRUE(own == cls || own + ".UnicodeClass" == cls) << cls;
  }
  // The path, read back with the wide calls.
  EXPECT_EQ(WideToUtf8(WindowTextOf(edit->Handle())), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(WindowTextOf(sbEdit->Handle())), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(WindowTextOf(memo->Handle())), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(WindowTextOf(kwdMemo->Handle())), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(ComboItemOf(combo->Handle(), 0)), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(WindowTextOf(combo->Handle())), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(ComboItemOf(history->Handle(), 0)), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(ListItemOf(skinList->InnerList()->Handle(), 0)), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(ListViewItemOf(paths->Handle(), 0)), WideToUtf8(kWidePath));
  EXPECT_EQ(WideToUtf8(TabOf(pages->Handle(), 0)), WideToUtf8(kWidePath));
  // The framework's list view and list box keep ANSI items, handed to the
  // window in wide form.
  EXPECT_EQ(WideToUtf8(ListViewItemOf(html->Handle(), 0)), "x");
  EXPECT_EQ(WideToUtf8(ListItemOf(list->Handle(), 0)), "x");

  // On the display: the rows of the edit, the memo, the combo box, the
  // list view's row and the tab, first with "?" alone (the glyph to look
  // for), then with the code page's form of the path, then with the path.
  const auto rows = [&] {
    std::vector<RECT> r;
    for (TWinControl* c : std::vector<TWinControl*>{edit, memo, combo}) {
      RECT client{};
      GetClientRect(c->Handle(), &client);
      client.bottom = std::min<LONG>(client.bottom, 22);
      client.right -= 24;  // the combo box's button; the others' empty end
      r.push_back(ScreenRectOf(c->Handle(), client));
    }
    RECT item{};
    item.left = LVIR_LABEL;
    SendMessageW(paths->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    r.push_back(ScreenRectOf(paths->Handle(), item));
    RECT tab{};
    SendMessageW(pages->Handle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    InflateRect(&tab, -2, -2);
    r.push_back(ScreenRectOf(pages->Handle(), tab));
    return r;
  };
  const auto inkOf = [&](const char* file) {
    WaitForScreenToSettle();
    TRootPicture shot(file);
    std::vector<TInkRect> ink;
    for (const RECT& r : rows())
      ink.push_back(InkRectOf([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, r, 96));
    return ink;
  };
  show(L"?");
  const std::vector<TInkRect> question = inkOf("wide_controls_question.png");
  show(AnsiToWide(WideToAnsi(kWidePath)));
  const std::vector<TInkRect> narrowed = inkOf("wide_controls_narrowed.png");
  show(kWidePath);
  const std::vector<TInkRect> own = inkOf("wide_controls_path.png");
  const char* names[] = {"edit", "memo", "combo box", "list view", "tab"};
  for (size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const TInkRect glyph = FirstGlyphOf(question[i]);
    ASSERT_GE(glyph.w, 2) << "the question mark shows (see wide_controls_question.png)";
    EXPECT_GT(own[i].InkCount(), 150) << "the path shows (see wide_controls_path.png)";
    EXPECT_EQ(GlyphCount(own[i], glyph), 0) << "the path shows question marks (see wide_controls_path.png)";
    EXPECT_NE(own[i].ink, narrowed[i].ink) << "the path shows the code page's letters (see wide_controls_path.png)";
  }
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
}

// Letters typed into the framework's edit, memo and combo box reach the
// window whole, letters outside the code page among them; the key
// handlers see each in the code page and what a handler changes is changed
// ("x" becomes "y").
TEST_F(WideControlsTest, LettersTypedIntoAnEditAMemoOrAComboArriveWhole) {
  auto* edit = Place<TEditAlign>(10, 10, 360, 24);
  auto* memo = Place<TSxMemo>(10, 44, 360, 60);
  auto* combo = Place<TComboBox>(10, 114, 360, 24);
  combo->Items()->Add("Lodewijk");
  std::string seen;
  const std::vector<TWinControl*> controls{edit, memo, combo};
  for (TWinControl* c : controls)
    c->OnKeyPress = [&](TObject*, char& key) {
      seen += key;
      if (key == 'x') key = 'y';
    };
  ShowInFront(form.get());
  const WideString typed = L"x\u0141\u00F3d\u017A \u0396\u03C9\u03AE";
  const WideString want = L"y\u0141\u00F3d\u017A \u0396\u03C9\u03AE";
  for (TWinControl* c : controls) {
    SCOPED_TRACE(c->ClassName().c_str());
    seen.clear();
    const HWND w = c->Handle();
    FocusWindow(w);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == w || IsChild(w, GetFocus()); }));
    TypeWide(typed);
    EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(w).size() >= typed.size(); }));
    EXPECT_EQ(WideToUtf8(WindowTextOf(w)), WideToUtf8(want));
    EXPECT_EQ(seen, WideToAnsi(typed));
  }
  // Typed from the start, the first letter is no best-fit "L" that the
  // combo completes to "Lodewijk".
  combo->SetText(WideString());
  FocusWindow(combo->Handle());
  TypeWide(L"\u0141\u00F3d\u017A");
  EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(combo->Handle()).size() >= 4; }));
  EXPECT_EQ(WideToUtf8(WindowTextOf(combo->Handle())), WideToUtf8(L"\u0141\u00F3d\u017A"));
  EXPECT_TRUE(Messages.empty()) << Messages.front().Text;
}

}  // namespace
}  // namespace kelnor_test
