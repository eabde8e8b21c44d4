// The skinned editors: owner-drawn combo and list items painted into DIBs
// in two skins, item heights and drop-down width, the combo's re-creation
// after a font change, the edit's hot frame, the edit and spin buttons, and
// every editor repainting after a change of skin.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/ui/ExtCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "tests/common/TestDib.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

class EditorsTest : public FormTest {
 protected:
  void TearDown() override {
    GetSkinManager()->SelectSkin("Default");
    FormTest::TearDown();
  }
};

void FillDib(TestDib& dib, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  RECT r{0, 0, dib.Width(), dib.Height()};
  FillRect(dib.Dc(), &r, b);
  DeleteObject(b);
}

// Draws one item of an owner-drawn control into the DIB, as the window would.
void DrawItemInto(TWinControl* c, TestDib& dib, int index, UINT itemState) {
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_LISTBOX;
  d.itemID = static_cast<UINT>(index);
  d.itemAction = ODA_DRAWENTIRE;
  d.itemState = itemState;
  d.hwndItem = c->Handle();
  d.hDC = dib.Dc();
  d.rcItem = RECT{0, 0, dib.Width(), dib.Height()};
  c->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
  GdiFlush();
}

// The columns holding a pixel other than the background, first and last.
std::pair<int, int> InkColumns(const TestDib& dib, COLORREF background) {
  int first = -1, last = -1;
  for (int x = 0; x < dib.Width(); ++x)
    for (int y = 0; y < dib.Height(); ++y)
      if (dib.At(x, y) != background) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST_F(EditorsTest, ComboAndListItemsAreDrawnByTheControlInTheSkin) {
  auto* combo = Make<TSbComboBox>();
  combo->Items()->Add(L"Alfa");
  combo->Items()->Add(L"Bravo \x4E2D");
  auto* list = Make<TSbListBox>();
  list->Items()->Add(L"Alfa");
  list->Items()->Add(L"Bravo");
  const COLORREF window = ColorToRGB(clWindow);
  for (const char* skin : {"Default", "Leopard"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    for (TWinControl* c : std::vector<TWinControl*>{combo, list}) {
      SCOPED_TRACE(c->ClassName());
      const int textLeft = c == combo ? 2 : 3;
      // An unselected item: the window colour with the text from its left
      // margin on.
      TestDib plain(120, 18);
      DrawItemInto(c, plain, 0, 0);
      EXPECT_EQ(plain.At(110, 1), window);
      const auto ink = InkColumns(plain, window);
      EXPECT_GE(ink.first, textLeft);
      EXPECT_LT(ink.second, 60);
      // A selected item has a background of its own.
      TestDib selected(120, 18);
      DrawItemInto(c, selected, 0, ODS_SELECTED);
      EXPECT_NE(selected.At(110, 9), window);
      if (GetSkinManager()->GetSkinKind() == skkNone) {
        EXPECT_EQ(selected.At(110, 9), ColorToRGB(clHighlight));
      }
      // An index past the items only fills with the control's colour.
      TestDib past(120, 18);
      FillDib(past, RGB(255, 0, 255));
      DrawItemInto(c, past, 7, ODS_SELECTED);
      EXPECT_EQ(InkColumns(past, window).first, -1);
    }
  }
}

TEST_F(EditorsTest, DrawingEventsTakeOverTheirLayer) {
  auto* combo = Make<TSbComboBox>();
  combo->Items()->Add(L"Alfa");
  auto* list = Make<TSbListBox>();
  list->Items()->Add(L"Alfa");
  const COLORREF window = ColorToRGB(clWindow), marker = RGB(255, 0, 255);
  struct Seen {
    std::vector<TSbPaintStage> text, background;
  };
  auto wire = [](auto* c, Seen& seen, bool ownText, bool ownBackground) {
    c->OnDrawItem = [&seen, ownText](TObject*, TCanvas*, RECT&, int index, TOwnerDrawState, TSbPaintStage stage,
                                     bool& paintDefault) {
      EXPECT_EQ(index, 0);
      seen.text.push_back(stage);
      if (ownText && stage == pstPrePaint) paintDefault = false;
    };
    c->OnDrawItemBackground = [&seen, ownBackground](TObject*, TCanvas*, RECT&, int, TOwnerDrawState,
                                                     TSbPaintStage stage, bool& paintDefault) {
      seen.background.push_back(stage);
      if (ownBackground && stage == pstPrePaint) paintDefault = false;
    };
  };
  Seen seens[2], agains[2];
  int k = 0;
  for (TWinControl* c : std::vector<TWinControl*>{combo, list}) {
    SCOPED_TRACE(c->ClassName());
    Seen& seen = seens[k];
    Seen& again = agains[k];
    ++k;
    if (c == combo)
      wire(combo, seen, true, false);
    else
      wire(list, seen, true, false);
    // The text layer taken over: the background alone.
    TestDib noText(100, 18);
    DrawItemInto(c, noText, 0, 0);
    EXPECT_EQ(InkColumns(noText, window).first, -1);
    EXPECT_EQ(seen.text, (std::vector<TSbPaintStage>{pstPrePaint, pstPostPaint}));
    EXPECT_EQ(seen.background, (std::vector<TSbPaintStage>{pstPrePaint, pstPostPaint}));
    // The background layer taken over: what was there stays behind the text.
    if (c == combo)
      wire(combo, again, false, true);
    else
      wire(list, again, false, true);
    TestDib noBackground(100, 18);
    FillDib(noBackground, marker);
    DrawItemInto(c, noBackground, 0, ODS_SELECTED);
    EXPECT_EQ(noBackground.At(90, 9), marker);
    EXPECT_GE(InkColumns(noBackground, marker).first, 0);
  }
}

TEST_F(EditorsTest, ListBoxTabsExpandOnlyWithATabWidth) {
  auto* list = Make<TSbListBox>();
  list->Items()->Add(L"a\tb");
  const COLORREF window = ColorToRGB(clWindow);
  TestDib without(200, 18);
  DrawItemInto(list, without, 0, 0);
  const int plainEnd = InkColumns(without, window).second;
  list->SetTabWidth(40);  // stops every 12 characters
  TestDib with(200, 18);
  DrawItemInto(list, with, 0, 0);
  const int tabbedEnd = InkColumns(with, window).second;
  EXPECT_GT(tabbedEnd, plainEnd + 20);
}

TEST_F(EditorsTest, ComboItemsAreAsHighAsTheFontAndFollowANewFont) {
  auto* combo = Make<TSbComboBox>();
  combo->Items()->Add(L"een \x4E2D");
  combo->Items()->Add(L"twee");
  combo->SetItemIndex(1);
  combo->HandleNeeded();
  const LONG_PTR style = GetWindowLongPtrW(combo->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
  EXPECT_TRUE(style & CBS_HASSTRINGS);
  // What the edit part measures, and the list items' height in the window.
  auto heights = [&] {
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_COMBOBOX;
    mi.itemID = static_cast<UINT>(-1);
    combo->Perform(CN_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    return std::make_pair(static_cast<int>(mi.itemHeight),
                          static_cast<int>(SendMessageW(combo->Handle(), CB_GETITEMHEIGHT, 0, 0)));
  };
  const int h = GetControlFontHeight(combo, combo->Font());
  EXPECT_EQ(combo->ItemHeight(), h);
  EXPECT_EQ(heights(), std::make_pair(h + 2, h));
  EXPECT_EQ(combo->Items()->Get(0), L"een \x4E2D");

  // A bigger font: a new window, posted, with the items and choice kept.
  const HWND before = combo->Handle();
  combo->Font()->SetSize(20);
  Application->ProcessMessages();
  EXPECT_NE(combo->Handle(), before);
  const int big = GetControlFontHeight(combo, combo->Font());
  EXPECT_GT(big, h);
  EXPECT_EQ(heights(), std::make_pair(big + 2, big));
  EXPECT_EQ(combo->Items()->Count(), 2);
  EXPECT_EQ(combo->Items()->Get(0), L"een \x4E2D");
  EXPECT_EQ(combo->ItemIndex(), 1);

  // A height of its own once the font no longer decides.
  combo->SetAutoItemHeight(false);
  combo->SetItemHeight(30);
  combo->HandleNeeded();
  EXPECT_EQ(combo->ItemHeight(), 30);
  EXPECT_EQ(heights().second, 30);
  combo->SetItemHeight(0);  // not positive: ignored
  EXPECT_EQ(combo->ItemHeight(), 30);
}

TEST_F(EditorsTest, AutoDropDownWidthOpensTheListAsWideAsTheWidestItem) {
  auto* combo = Make<TSbComboBox>();
  combo->SetWidth(60);
  const WideString wide = L"Een heel erg lange keuze in de lijst";
  combo->Items()->Add(L"kort");
  combo->Items()->Add(wide);
  combo->HandleNeeded();
  const auto dropped = [&] { return static_cast<int>(SendMessageW(combo->Handle(), CB_GETDROPPEDWIDTH, 0, 0)); };
  EXPECT_LT(dropped(), 100);
  combo->SetAutoDropDownWidth(true);
  const int expected = GetControlTextSize(combo, combo->Font(), wide).cx + GetSystemMetrics(SM_CXVSCROLL) + 8;
  EXPECT_EQ(dropped(), expected);
  // Measured again in a new window.
  combo->RecreateWnd();
  combo->HandleNeeded();
  EXPECT_EQ(dropped(), expected);

  // Items that fit leave the list as wide as the control.
  auto* narrow = Make<TSbComboBox>();
  narrow->SetWidth(200);
  narrow->Items()->Add(L"kort");
  narrow->SetAutoDropDownWidth(true);
  narrow->HandleNeeded();
  EXPECT_LE(static_cast<int>(SendMessageW(narrow->Handle(), CB_GETDROPPEDWIDTH, 0, 0)), 200);
}

TEST_F(EditorsTest, ComboTracksThePointerOverItsButton) {
  auto* combo = Make<TSbComboBox>();
  combo->SetStyle(csDropDownList);
  combo->SetBounds(10, 10, 120, 21);
  combo->HandleNeeded();
  const int strip = combo->ButtonWidth();
  EXPECT_EQ(strip, GetSystemMetrics(SM_CXHSCROLL));
  combo->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(combo->ClientWidth() - strip / 2, 5));
  EXPECT_TRUE(combo->PointerOnButton());
  combo->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(combo->PointerOnButton());
  // Entering starts the hover poll once; a child's crossing does nothing.
  combo->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(combo->PointerInside());
  ASSERT_NE(combo->HoverTimer(), nullptr);
  EXPECT_EQ(combo->HoverTimer()->Interval(), 125u);
  TTimer* timer = combo->HoverTimer();
  combo->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(combo->HoverTimer(), timer);
  // A simple combo has no button.
  auto* simple = Make<TSbComboBox>();
  simple->SetStyle(csSimple);
  EXPECT_EQ(simple->ButtonWidth(), 0);
}

TEST_F(EditorsTest, EditFrameIsHotWithThePointerOrTheFocus) {
  form->Show();
  auto* edit = Make<TSbEdit>();
  edit->SetBounds(8, 8, 150, 21);
  auto* other = Make<TSbEdit>();
  other->SetBounds(8, 40, 150, 21);
  EXPECT_FALSE(edit->IsHot());
  edit->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(edit->PointerInside());
  EXPECT_TRUE(edit->IsHot());
  edit->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(edit->IsHot());
  // A crossing of a child passing through changes nothing.
  edit->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(other));
  EXPECT_FALSE(edit->PointerInside());

  edit->SetFocus();
  EXPECT_TRUE(edit->IsHot());
  other->SetFocus();
  EXPECT_FALSE(edit->IsHot());
  EXPECT_TRUE(other->IsHot());
  other->SetHotTrack(false);
  EXPECT_FALSE(other->IsHot());

  // Disabling un-hots the edit and its buttons follow it.
  auto* be = Make<TSbButtonEdit>();
  be->Perform(CM_MOUSEENTER, 0, 0);
  be->SetEnabled(false);
  EXPECT_FALSE(be->PointerInside());
  EXPECT_FALSE(be->EditButton()->Enabled());
  be->SetEnabled(true);
  EXPECT_TRUE(be->EditButton()->Enabled());
  form->Hide();
}

TEST_F(EditorsTest, EditButtonsAreNamedInTheirOwnerAndFocusTheEdit) {
  form->Show();
  auto* be = Make<TSbButtonEdit>();
  EXPECT_EQ(be->EditButton()->Name(), "SubEditButton0");
  EXPECT_EQ(be->EditButton()->Caption(), "...");
  EXPECT_EQ(be->AddEditButton(false, 16)->Name(), "SubEditButton1");
  // A new name gives the button its caption back and leaves the text alone.
  be->SetText(WideString(L"C:\\Materiaal"));
  be->EditButton()->SetCaption(WideString(L"x"));
  be->SetName("edMap");
  EXPECT_EQ(be->EditButton()->Caption(), "...");
  EXPECT_EQ(be->WideText(), L"C:\\Materiaal");
  auto* spin = Make<TSbSpinEdit>();
  ASSERT_NE(spin->SpinButton(), nullptr);
  EXPECT_EQ(spin->SpinButton()->Name(), "SubEditButton0");
  EXPECT_EQ(spin->SpinButton()->Parent(), spin);
  EXPECT_EQ(spin->SpinButton()->Width(), 14);
  EXPECT_EQ(spin->SpinButton()->Align(), alRight);
  EXPECT_TRUE(spin->SpinButton()->Repeating());
  spin->HandleNeeded();
  const LRESULT margins = SendMessageW(spin->Handle(), EM_GETMARGINS, 0, 0);
  EXPECT_EQ(HIWORD(margins), 16);

  // The spin button's halves step the value.
  spin->SpinOptions()->SetMinValue(15);
  spin->SpinOptions()->SetMaxValue(1000);
  spin->SetValue(20);
  spin->SpinButton()->OnUpClick(spin->SpinButton());
  EXPECT_EQ(spin->Value(), 21);
  spin->SpinButton()->OnDownClick(spin->SpinButton());
  spin->SpinButton()->OnDownClick(spin->SpinButton());
  EXPECT_EQ(spin->Value(), 19);
  EXPECT_EQ(spin->WideText(), L"19");

  // A click on an edit's button gives the edit the focus first.
  int clicks = 0;
  be->EditButton()->OnClick = [&](TObject*) {
    EXPECT_TRUE(be->Focused());
    ++clicks;
  };
  spin->SetFocus();
  be->EditButton()->Click();
  EXPECT_EQ(clicks, 1);
  form->Hide();
}

// The buttons painted on their own into a DIB.
TEST_F(EditorsTest, DropButtonAndSpinButtonPaintTheirArrows) {
  auto* edit = Make<TSbEdit>();
  edit->SetBounds(0, 0, 120, 21);
  TSbEditButton* drop = edit->AddEditButton(true, 19);
  auto* spin = Make<TSbSpinEdit>();
  spin->SetBounds(0, 30, 60, 40);
  TSbSpinButton* sb = spin->SpinButton();
  edit->HandleNeeded();
  spin->HandleNeeded();

  // Over white, as over an empty edit (a themed drop part may be only its
  // glyph).
  auto paint = [](TWinControl* c) {
    auto dib = std::make_unique<TestDib>(c->Width(), c->Height());
    FillDib(*dib, RGB(255, 255, 255));
    c->PaintTo(dib->Dc(), 0, 0);
    GdiFlush();
    return dib;
  };
  // For each row of a band that holds any, the span of the pixels much
  // darker than the row's background (its pixel next to the left edge),
  // away from the edges a frame may darken: an arrow's rows.
  auto arrowRows = [](const TestDib& dib, int top, int bottom) {
    auto lum = [](COLORREF p) { return GetRValue(p) + GetGValue(p) + GetBValue(p); };
    std::vector<int> rows;
    for (int y = top + 2; y < bottom - 2; ++y) {
      const int background = lum(dib.At(3, y));
      int first = -1, last = -1;
      for (int x = 3; x < dib.Width() - 3; ++x)
        if (lum(dib.At(x, y)) < background - 120) {
          if (first < 0) first = x;
          last = x;
        }
      if (first >= 0) rows.push_back(last - first + 1);
    }
    return rows;
  };
  std::vector<std::vector<uint32_t>> looks;
  for (const char* skin : {"Default", "Leopard"}) {
    SCOPED_TRACE(skin);
    GetSkinManager()->SelectSkin(skin);
    const auto d = paint(drop);
    // A drop arrow: rows widening upwards, narrowest at the bottom.
    const auto rows = arrowRows(*d, 0, d->Height());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_GT(rows.front(), rows.back());
    const auto s = paint(sb);
    const int half = sb->Height() / 2;
    const auto up = arrowRows(*s, 0, half);
    const auto down = arrowRows(*s, half, s->Height());
    ASSERT_GE(up.size(), 2u);
    ASSERT_GE(down.size(), 2u);
    EXPECT_LT(up.front(), up.back());      // points up
    EXPECT_GT(down.front(), down.back());  // points down
    looks.emplace_back(s->Bits(), s->Bits() + s->Width() * s->Height());
  }
  EXPECT_NE(looks[0], looks[1]);
}

// Every editor asks for a repaint when the skin changes.
TEST_F(EditorsTest, EveryEditorRepaintsAfterSelectSkin) {
  form->Show();
  auto* spin = Make<TSbSpinEdit>();
  std::vector<TWinControl*> editors = {Make<TSbEdit>(), Make<TSbButtonEdit>(), spin, Make<TSbComboBox>(),
                                       Make<TSbListBox>(), Make<TsbHstcbo>()};
  int y = 0;
  for (TWinControl* c : editors) {
    c->SetBounds(0, y, 150, c == editors[4] ? 60 : 21);
    y += c->Height() + 4;
  }
  auto* listbox = static_cast<TSbListBox*>(editors[4]);
  listbox->Items()->Add(L"een");
  for (const char* skin : {"Leopard", "Office 2007 Blue", "Default"}) {
    SCOPED_TRACE(skin);
    for (TWinControl* c : editors) {
      c->Repaint();
      RedrawWindow(c->Handle(), nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN | RDW_NOFRAME);
      ASSERT_FALSE(GetUpdateRect(c->Handle(), nullptr, FALSE));
    }
    RedrawWindow(spin->SpinButton()->Handle(), nullptr, nullptr, RDW_VALIDATE);
    GetSkinManager()->SelectSkin(skin);
    for (TWinControl* c : editors) {
      SCOPED_TRACE(c->ClassName());
      EXPECT_TRUE(GetUpdateRect(c->Handle(), nullptr, FALSE));
    }
    EXPECT_TRUE(GetUpdateRect(spin->SpinButton()->Handle(), nullptr, FALSE));
  }
  form->Hide();
}

}  // namespace
