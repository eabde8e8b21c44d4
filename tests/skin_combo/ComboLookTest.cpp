// The combo box's looks (default and from a synthetic skin, with
// screenshots), the edit style with completion, and the drop-down's fade-in.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/skin_combo/ComboFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The box and, when open, its list under it, in one picture.
std::unique_ptr<TestDib> PaintBoxAndList(TskSkinCustomComboBox* c) {
  TskPopupListBox* list = c->DropDownList();
  const bool open = c->DroppedDown();
  const int w = open ? std::max(c->Width(), list->Width()) : c->Width();
  const int h = c->Height() + (open ? list->Height() : 0);
  auto dib = std::make_unique<TestDib>(w, h);
  RECT all{0, 0, w, h};
  FillRect(dib->Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  c->PaintTo(dib->Dc(), 0, 0);
  if (open) {
    // Painted on its own, then copied under the box.
    TestDib part(list->Width(), list->Height());
    list->PaintTo(part.Dc(), 0, 0);
    GdiFlush();
    BitBlt(dib->Dc(), 0, c->Height(), list->Width(), list->Height(), part.Dc(), 0, 0, SRCCOPY);
  }
  GdiFlush();
  return dib;
}

int CountEdits(TWinControl* c) {
  int n = 0;
  for (int i = 0; i < c->ControlCount(); ++i)
    if (dynamic_cast<TskCustomEdit*>(c->Controls(i))) ++n;
  return n;
}

}  // namespace

TEST_F(ComboTest, DefaultLookPixelsAndScreenshots) {
  auto* c = MakeViewerBox();
  auto closed = PaintBoxAndList(c);
  // Shadow frame, face ring, window interior, button face and shadow frame, black arrow.
  EXPECT_EQ(Rgb(clBtnShadow), closed->At(0, 10));
  EXPECT_EQ(Rgb(clBtnFace), closed->At(1, 10));
  EXPECT_EQ(Rgb(clWindow), closed->At(100, 3));
  EXPECT_EQ(Rgb(clBtnShadow), closed->At(106, 10));
  EXPECT_EQ(Rgb(clBtnFace), closed->At(108, 4));
  EXPECT_EQ(RGB(0, 0, 0), closed->At(114, 11));
  SaveDib(*closed, "combo_default_closed.png");

  Move(c, 110, 10);
  Press(c, 110, 10);
  ASSERT_TRUE(c->DroppedDown());
  c->ListMouseMove(nullptr, 0, 5, 2 * 20 + 5);
  auto open = PaintBoxAndList(c);
  // Pressed button; the selected row in the highlight colour.
  EXPECT_EQ(RGB(133, 147, 181), open->At(108, 4));
  EXPECT_EQ(Rgb(clHighlight), open->At(118, 21 + 2 + 2 * 20 + 1));
  EXPECT_EQ(Rgb(clWindow), open->At(118, 21 + 2 + 4 * 20 + 1));
  SaveDib(*open, "combo_default_open.png");
  Release(c, 110, 10);
  c->CloseList(false);
}

TEST_F(ComboTest, SkinnedLookFromASyntheticSkin) {
  ComboSkin skin;
  auto* c = MakeSkinnedBox(skin.data);
  ASSERT_NE(-1, c->SkinRecordIndex());
  // Width only: the button and the item area follow the width.
  EXPECT_EQ(20, c->Height());
  EXPECT_TRUE(IsEqualRects(RECT{81, 2, 98, 18}, c->ButtonArea()));
  EXPECT_TRUE(IsEqualRects(RECT{2, 2, 80, 18}, c->ItemArea()));
  auto normal = PaintBoxAndList(c);
  EXPECT_EQ(Rgb(clNavy), normal->At(0, 10));
  EXPECT_EQ(Rgb(clNavy), normal->At(99, 10));
  EXPECT_EQ(Rgb(clMaroon), normal->At(90, 10));
  EXPECT_EQ(Rgb(clTeal), normal->At(75, 4));
  SaveDib(*normal, "combo_skinned_closed.png");

  // Pointer inside: the active frame; over the button: the hot button.
  c->Perform(CM_MOUSEENTER, 0, 0);
  Move(c, 90, 10);
  auto hot = PaintBoxAndList(c);
  EXPECT_EQ(Rgb(clGreen), hot->At(0, 10));
  EXPECT_EQ(Rgb(clYellow), hot->At(90, 10));
  Press(c, 90, 10);
  ASSERT_TRUE(c->DroppedDown());
  auto open = PaintBoxAndList(c);
  EXPECT_EQ(Rgb(clLime), open->At(90, 10));
  SaveDib(*open, "combo_skinned_open.png");
  Release(c, 90, 10);
  c->CloseList(false);

  // Disabled, with the pointer still over the button: the disabled picture.
  c->SetEnabled(false);
  EXPECT_EQ(Rgb(clGray), PaintBoxAndList(c)->At(90, 10));
  c->SetEnabled(true);
  c->Perform(CM_MOUSELEAVE, 0, 0);

  // Free height: the frame is stretched and the button comes from the button record.
  c->SetUseSkinSize(false);
  c->SetBounds(20, 20, 100, 30);
  c->Repaint();
  EXPECT_EQ(30, c->Height());
  EXPECT_TRUE(IsEqualRects(RECT{81, 2, 98, 28}, c->ButtonArea()));
  auto fixed1 = PaintBoxAndList(c);
  EXPECT_EQ(Rgb(clFuchsia), fixed1->At(83, 4));
  EXPECT_EQ(Rgb(clNavy), fixed1->At(0, 28));
  // Every paint draws the same: the copied text rectangle is not grown twice.
  auto fixed2 = PaintBoxAndList(c);
  EXPECT_TRUE(std::equal(fixed1->Bits(), fixed1->Bits() + 100 * 30, fixed2->Bits()));
  SaveDib(*fixed2, "combo_skinned_free_height.png");
}

TEST_F(ComboTest, EditStyleSetTwiceKeepsOneEditAndFixedStyleFreesIt) {
  auto* c = MakeViewerBox();
  c->SetStyle(spcbEditStyle);
  TskCustomEdit* edit = c->InnerEdit();
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(L"600x480", edit->WideText());
  EXPECT_TRUE(edit->TabStop());
  EXPECT_FALSE(c->TabStop());
  c->SetStyle(spcbEditStyle);
  EXPECT_EQ(edit, c->InnerEdit());
  EXPECT_EQ(1, CountEdits(c));
  // The edit lies over the item area.
  EXPECT_EQ(c->ItemArea().left, edit->Left());
  EXPECT_EQ(RectWidth(c->ItemArea()), edit->Width());
  c->SetStyle(spcbFixedStyle);
  EXPECT_EQ(nullptr, c->InnerEdit());
  EXPECT_EQ(0, CountEdits(c));
}

TEST_F(ComboTest, EditStyleTakesTheFocusAndUpSelectsThePreviousItem) {
  form->Show();
  auto* c = MakeViewerBox();
  c->SetFocus();
  ASSERT_TRUE(c->Focused());
  c->SetStyle(spcbEditStyle);
  TskCustomEdit* edit = c->InnerEdit();
  ASSERT_NE(nullptr, edit);
  EXPECT_TRUE(edit->Focused());
  c->log.clear();
  SendMessageA(edit->Handle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(0, c->ItemIndex());
  EXPECT_EQ(L"480x320", edit->WideText());
  EXPECT_EQ(7, edit->SelLength());
  EXPECT_EQ((Log{"OnChange", "OnClick"}), c->log);
  form->Hide();
}

TEST_F(ComboTest, EditCompletesSixHundredToTwelveEighty) {
  TSeamGuard seams;
  FakeClock clock(seams);
  auto* c = MakeViewerBox();
  c->SetStyle(spcbEditStyle);
  TskCustomEdit* edit = c->InnerEdit();
  ASSERT_NE(nullptr, edit);
  edit->SelectAll();
  auto typeKey = [&](char ch) {
    SendMessageA(edit->Handle(), WM_KEYDOWN, static_cast<WPARAM>(ch), 0);
    SendMessageA(edit->Handle(), WM_CHAR, static_cast<WPARAM>(ch), 0);
    SendMessageA(edit->Handle(), WM_KEYUP, static_cast<WPARAM>(ch), 0);
  };
  clock.now += 1000;
  typeKey('1');
  EXPECT_EQ(L"1280x720", edit->WideText());
  EXPECT_EQ(1, edit->SelStart());
  EXPECT_EQ(7, edit->SelLength());
  EXPECT_EQ(6, c->ItemIndex());
  // "12" after more than 200 ms: completed from the first item.
  clock.now += 300;
  typeKey('2');
  EXPECT_EQ(L"1280x720", edit->WideText());
  EXPECT_EQ(2, edit->SelStart());
  EXPECT_EQ(6, edit->SelLength());

  // Within 200 ms the edit keeps what was typed; the list's selection still follows.
  c->SetItemIndex(1);
  edit->SelectAll();
  clock.now += 300;
  typeKey('1');
  clock.now += 100;
  typeKey('2');
  EXPECT_EQ(L"12", edit->WideText());
  EXPECT_EQ(6, c->DropDownList()->ItemIndex());
  EXPECT_EQ("12", c->Text());
}

// The rows are wide, and so is the edit: a name typed in letters the code
// page lacks finds its row and completes from it.
TEST_F(ComboTest, EditCompletesANameOutsideTheCodePage) {
  TSeamGuard seams;
  FakeClock clock(seams);
  auto* c = MakeViewerBox();
  c->WideItems()->Clear();
  for (const wchar_t* name : {L"Lemmer", L"\u0141\u00F3d\u017A", L"\u0396\u03C9\u03AE"}) c->WideItems()->Add(name);
  c->SetStyle(spcbEditStyle);
  TskCustomEdit* edit = c->InnerEdit();
  ASSERT_NE(nullptr, edit);
  const struct {
    wchar_t typed;
    WPARAM key;  // the key a Greek, Polish or Dutch keyboard gives it on
    int row;
    const wchar_t* shown;
  } cases[] = {{L'\u0396', 'Z', 2, L"\u0396\u03C9\u03AE"},
               {L'\u0141', 'L', 1, L"\u0141\u00F3d\u017A"},
               {L'L', 'L', 0, L"Lemmer"}};
  for (const auto& k : cases) {
    edit->SelectAll();
    clock.now += 1000;
    SendMessageW(edit->Handle(), WM_KEYDOWN, k.key, 0);
    SendMessageW(edit->Handle(), WM_CHAR, k.typed, 0);
    SendMessageW(edit->Handle(), WM_KEYUP, k.key, 0);
    EXPECT_EQ(k.shown, edit->WideText()) << k.row;
    EXPECT_EQ(k.row, c->ItemIndex());
    EXPECT_EQ(1, edit->SelStart());
    EXPECT_EQ(static_cast<int>(wcslen(k.shown)) - 1, edit->SelLength());
  }
}

namespace {

// The form runs a test's action when it gets WM_APP: a message that arrives
// while the drop-down pumps messages during its fade-in.
class FormAction {
 public:
  FormAction(TForm* form, std::function<void()> action) : form_(form), action_(std::move(action)) {
    old_ = form->WindowProc();
    form->SetWindowProc(TWndMethod([this](TMessage& m) {
      if (m.Msg == WM_APP) {
        action_();
        return;
      }
      old_(m);
    }));
  }
  ~FormAction() { form_->SetWindowProc(old_); }

 private:
  TForm* form_;
  std::function<void()> action_;
  TWndMethod old_;
};

}  // namespace

TEST_F(ComboTest, FadeInStopsWhenTheListIsHidden) {
  TSeamGuard seams;
  DWORD now = 1000;
  int reads = 0, readsAtClose = -1;
  HWND formWnd = form->Handle();
  Seams().TickCount = [&] {
    if (++reads == 6) PostMessageA(formWnd, WM_APP, 0, 0);
    return now += 6;
  };
  auto* c = MakeViewerBox();
  c->SetListBoxAlphaBlend(true);
  c->SetListBoxAlphaBlendAnimation(true);
  FormAction close(form, [&] {
    readsAtClose = reads;
    c->CloseList(false);
  });
  c->OpenList();
  ASSERT_NE(-1, readsAtClose);
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(reads, readsAtClose);  // no further step after the list was hidden
  BYTE alpha = 255;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(c->DropDownList()->Handle(), nullptr, &alpha, &flags));
  EXPECT_LT(alpha, 200);
  EXPECT_TRUE(c->DropDownList()->LayeredApplied);

  // Without interruption the fade reaches the set value.
  readsAtClose = -1;
  reads = 100;
  c->OpenList();
  ASSERT_TRUE(GetLayeredWindowAttributes(c->DropDownList()->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(200, alpha);
  EXPECT_TRUE(c->DroppedDown());
  c->CloseList(false);
}

TEST_F(ComboTest, FadeInStopsWhenTheControlIsDestroyed) {
  TSeamGuard seams;
  DWORD now = 1000;
  int reads = 0, readsAtDelete = -1;
  HWND formWnd = form->Handle();
  Seams().TickCount = [&] {
    if (++reads == 6) PostMessageA(formWnd, WM_APP, 0, 0);
    return now += 6;
  };
  TskSkinCustomComboBox* c = MakeViewerBox();
  c->SetListBoxAlphaBlend(true);
  c->SetListBoxAlphaBlendAnimation(true);
  FormAction destroy(form, [&] {
    readsAtDelete = reads;
    delete c;
  });
  c->OpenList();
  ASSERT_NE(-1, readsAtDelete);
  EXPECT_EQ(reads, readsAtDelete);
  EXPECT_EQ(0, form->ControlCount());
}

namespace {

// How many pixels of r (dib coordinates) have exactly the colour of c.
int CountColour(const TestDib& dib, const RECT& r, TColor c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (dib.At(x, y) == Rgb(c)) ++n;
  return n;
}

}  // namespace

TEST_F(ComboTest, SkinnedDropDownDrawsItsRowsFromTheListRecord) {
  ComboSkin skin;
  auto* c = MakeSkinnedBox(skin.data);
  TskPopupListBox* list = c->DropDownList();
  // The combo box hands its skin and the record's list name on to its list.
  EXPECT_EQ("droplist", list->SkinDataName());
  EXPECT_EQ(skin.data, list->SkinData());
  ASSERT_NE(-1, list->SkinRecordIndex());
  EXPECT_EQ(16, list->ItemHeight());  // from the list record's "itemrect"

  c->OpenList();
  // Seven rows of 16 in the frame's client area, 2 pixels in on every side.
  EXPECT_EQ(7 * 16 + 4, list->Height());
  EXPECT_EQ(2, list->ListBox()->Left());
  EXPECT_EQ(2, list->ListBox()->Top());
  c->ListMouseMove(nullptr, 0, 5, 3 * 16 + 5);
  ASSERT_EQ(3, list->ItemIndex());
  auto open = PaintBoxAndList(c);
  SaveDib(*open, "combo_skinned_list_open.png");
  const int x0 = list->ListBox()->Left(), y0 = c->Height() + list->ListBox()->Top();
  const int w = list->ListBox()->Width();
  EXPECT_EQ(Rgb(clNavy), open->At(0, y0 + 40));                            // the list's frame
  EXPECT_EQ(Rgb(clOlive), open->At(x0 + 1, y0 + 8));                       // row 0: left end
  EXPECT_EQ(Rgb(kRowColor), open->At(x0 + w - 10, y0 + 8));                // its middle
  EXPECT_EQ(Rgb(clOlive), open->At(x0 + w - 2, y0 + 8));                   // its right end
  EXPECT_EQ(Rgb(kSelectedRowColor), open->At(x0 + w - 10, y0 + 3 * 16 + 8));  // row 3: selected
  EXPECT_EQ(Rgb(kRowColor), open->At(x0 + w - 10, y0 + 6 * 16 + 8));      // the last row
  // Texts in the record's colours: white on the rows, yellow on the selected one.
  const RECT text0{x0 + 4, y0, x0 + 56, y0 + 16};
  const RECT text3{x0 + 4, y0 + 48, x0 + 56, y0 + 64};
  EXPECT_GT(CountColour(*open, text0, clWhite), 10);
  EXPECT_GT(CountColour(*open, text3, clYellow), 10);
  EXPECT_EQ(0, CountColour(*open, text0, clYellow));
  c->CloseList(false);
  EXPECT_EQ(1, c->ItemIndex());
}

TEST_F(ComboTest, DropDownShowsAnExtentBarForAWideItem) {
  auto* c = MakeViewerBox();
  c->SetHorizontalExtent(true);
  c->Items()->Add("3840x2160 (ultra high definition)");
  c->OpenList();
  TskPopupListBox* list = c->DropDownList();
  TskSkinScrollBar* extent = list->ExtentScrollBar();
  ASSERT_NE(nullptr, extent);
  EXPECT_EQ(nullptr, list->ListScrollBar());
  // Eight rows, the frame and the bar, which lies along the bottom under the rows.
  EXPECT_EQ(8 * 20 + 4 + 19, list->Height());
  EXPECT_EQ(sbHorizontal, extent->Kind());
  EXPECT_EQ(19, extent->Height());
  EXPECT_EQ(list->Height() - 20, extent->Top());
  EXPECT_EQ(list->Width() - 2, extent->Width());
  EXPECT_LE(list->ListBox()->Top() + list->ListBox()->Height(), extent->Top());
  EXPECT_GE(list->ListBox()->Height(), 8 * 20);
  // The bar is part of the list: the mouse taken by it leaves the list open.
  c->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(extent)));
  EXPECT_TRUE(c->DroppedDown());

  auto atStart = PaintBoxAndList(c);
  SaveDib(*atStart, "combo_default_extent.png");
  const int barTop = c->Height() + extent->Top();
  const int barLeft = extent->Left();
  EXPECT_EQ(Rgb(clBtnShadow), atStart->At(barLeft + 1, barTop + 10));  // the left button's frame
  EXPECT_EQ(Rgb(clBtnFace), atStart->At(barLeft + 3, barTop + 3));     // its face
  EXPECT_EQ(Rgb(clBtnShadow), atStart->At(barLeft + extent->Width() - 2, barTop + 10));  // the right one
  // Rows fill the list down to the bar.
  EXPECT_EQ(Rgb(clWindow), atStart->At(100, barTop - 2));

  // Scrolled to its end, the item contents move left by the bar's position.
  const RECT wideRow{2, c->Height() + 2 + 7 * 20, 60, c->Height() + 2 + 8 * 20};
  const int inkBefore = CountColour(*atStart, wideRow, clWindowText);
  extent->SetPosition(extent->Max());
  EXPECT_GT(list->ListBox()->HorizontalOffset(), 0);
  EXPECT_EQ(extent->Position(), list->ListBox()->HorizontalOffset());
  auto atEnd = PaintBoxAndList(c);
  EXPECT_NE(inkBefore, CountColour(*atEnd, wideRow, clWindowText));
  c->CloseList(false);

  // Without the wide item the bar goes and the offset returns to 0.
  c->Items()->Delete(7);
  EXPECT_EQ(nullptr, list->ExtentScrollBar());
  EXPECT_EQ(0, list->ListBox()->HorizontalOffset());
}

// Taking the skin away (or giving an empty one) takes it from the drop-down
// list too: its rows, height and frame return to the default look.
TEST_F(ComboTest, DropDownLeavesTheSkinWithTheComboBox) {
  ComboSkin skin;
  TskSkinData empty(nullptr);
  struct Case {
    const char* what;
    TskSkinData* next;
  } cases[] = {{"none", nullptr}, {"an empty skin", &empty}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto* c = MakeSkinnedBox(skin.data);
    TskPopupListBox* list = c->DropDownList();
    ASSERT_EQ(16, list->ItemHeight());

    c->SetSkinData(k.next);
    EXPECT_EQ(k.next, list->SkinData());
    EXPECT_EQ("", list->SkinDataName());
    EXPECT_EQ(20, list->ItemHeight());  // the default row height again
    c->OpenList();
    EXPECT_EQ(-1, list->SkinRecordIndex());
    EXPECT_EQ(7 * 20 + 4, list->Height());
    auto open = PaintBoxAndList(c);
    const int y0 = c->Height() + list->ListBox()->Top();
    EXPECT_EQ(Rgb(clBtnShadow), open->At(0, y0 + 40));                // the default frame, not the navy one
    EXPECT_EQ(0, CountColour(*open, RECT{0, y0, list->Width(), y0 + 7 * 20}, kRowColor));
    c->CloseList(false);

    // The skin given back dresses the list again.
    c->SetSkinData(skin.data);
    EXPECT_EQ("droplist", list->SkinDataName());
    EXPECT_EQ(16, list->ItemHeight());
    delete c;
  }
}
