// The colour list box (its lines by style, names, selection and custom
// line) and the colour popup: a fresh picker form under a button, picks
// from the list, the no-colour button and the eye dropper, and a
// screenshot of the open picker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "skinned_toolbar/SbColorPicker.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/skinned_toolbar/PaintedPicture.h"
#include "tests/skinned_toolbar/TabEdges.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

constexpr TSbColorListBoxStyles Bit(TSbColorListBoxStyle s) { return ColorListBit(s); }

class ColorListTest : public FormTest {
 protected:
  TSbColorListBox* MakeList(TSbColorListBoxStyles style) {
    auto* list = Make<TSbColorListBox>();
    list->SetBounds(10, 10, 200, 300);
    list->HandleNeeded();
    list->SetStyle(style);
    return list;
  }
  static std::string Line(TSbColorListBox* list, int i) {
    const WideString w = list->Items()->Get(i);
    return std::string(w.begin(), w.end());
  }
};

TEST_F(ColorListTest, LineCountsFollowTheStyle) {
  const struct {
    TSbColorListBoxStyles style;
    int lines;
    bool enabled;
  } cases[] = {
      {0, 0, false},
      {Bit(clbsIncludeNone), 0, false},
      {Bit(clbsIncludeNone) | Bit(clbsIncludeDefault) | Bit(clbsPrettyNames), 0, false},
      {Bit(clbsStandardColors), 20, true},
      // Standard colours only: clNone and clDefault go with the system lines.
      {Bit(clbsStandardColors) | Bit(clbsIncludeNone), 20, true},
      {Bit(clbsSystemColors), 30, true},
      {Bit(clbsSystemColors) | Bit(clbsIncludeNone), 31, true},
      {Bit(clbsSystemColors) | Bit(clbsIncludeNone) | Bit(clbsIncludeDefault), 32, true},
      {Bit(clbsStandardColors) | Bit(clbsSystemColors) | Bit(clbsNoneAsTransparent), 50, true},
      {Bit(clbsStandardColors) | Bit(clbsSystemColors) | Bit(clbsIncludeNone) | Bit(clbsIncludeDefault), 52, true},
      {Bit(clbsCustomColor), 1, true},
      {Bit(clbsStandardColors) | Bit(clbsCustomColor), 21, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    TSbColorListBox* list = MakeList(c.style);
    EXPECT_EQ(list->ColorCount(), c.lines);
    EXPECT_EQ(list->Enabled(), c.enabled);
    // A list with lines selects its first one when nothing held the colour.
    if (c.lines > 0) {
      EXPECT_GE(list->ItemIndex(), 0);
    }
    delete list;
  }
}

TEST_F(ColorListTest, NamesPlainAndPretty) {
  TSbColorListBox* plain = MakeList(Bit(clbsStandardColors) | Bit(clbsSystemColors));
  EXPECT_EQ(Line(plain, 0), "clBlack");
  EXPECT_EQ(plain->Colors(0), clBlack);
  EXPECT_EQ(Line(plain, 19), "clMedGray");
  EXPECT_EQ(plain->Colors(19), static_cast<TColor>(0xA4A0A0));
  EXPECT_EQ(Line(plain, 20), "clActiveBorder");
  EXPECT_EQ(plain->Colors(20), clActiveBorder);
  EXPECT_EQ(Line(plain, 49), "clWindowText");

  TSbColorListBox* pretty = MakeList(Bit(clbsSystemColors) | Bit(clbsPrettyNames) | Bit(clbsIncludeNone));
  std::vector<std::string> lines;
  for (int i = 0; i < pretty->ColorCount(); ++i) lines.push_back(Line(pretty, i));
  auto has = [&](const char* s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
  EXPECT_EQ(lines.front(), "Active Border");
  for (const char* s : {"Button Face", "Button Highlight", "Button Shadow", "Button Text", "Info Background",
                        "3D Dark Shadow", "3D Light", "Gradient Inactive Caption", "None", "Window Text"})
    EXPECT_TRUE(has(s)) << s;

  const struct {
    const char* name;
    const wchar_t* text;
  } names[] = {{"clActiveBorder", L"Active Border"}, {"clBtnFace", L"Button Face"},
               {"clMedGray", L"Medium Gray"},       {"clMoneyGreen", L"Money Green"},
               {"cl3DDkShadow", L"3D Dark Shadow"}, {"clHotLight", L"Hot Light"}};
  for (const auto& n : names) {
    EXPECT_EQ(ColorListDisplayName(n.name, true), n.text);
    EXPECT_EQ(ColorListDisplayName(n.name, false), WideString(n.name, n.name + strlen(n.name)));
  }
}

TEST_F(ColorListTest, SelectedFindsTheLineOrTheCustomLine) {
  TSbColorListBox* list = MakeList(Bit(clbsStandardColors) | Bit(clbsSystemColors));
  list->SetSelected(clBtnFace);
  EXPECT_EQ(list->Colors(list->ItemIndex()), clBtnFace);
  EXPECT_EQ(list->Selected(), clBtnFace);
  // A colour the list does not hold selects nothing.
  list->SetSelected(static_cast<TColor>(0x123456));
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Selected(), clNone);

  TSbColorListBox* custom = MakeList(Bit(clbsStandardColors) | Bit(clbsCustomColor));
  EXPECT_EQ(Line(custom, 0), "...");
  custom->SetSelected(static_cast<TColor>(0x123456));
  EXPECT_EQ(custom->ItemIndex(), 0);
  EXPECT_EQ(custom->Colors(0), static_cast<TColor>(0x123456));
  EXPECT_EQ(custom->Selected(), static_cast<TColor>(0x123456));
  // The custom line holding a named colour: the named line is preferred.
  custom->SetSelected(clRed);
  custom->SetSelected(clSilver);
  EXPECT_EQ(custom->Colors(custom->ItemIndex()), clSilver);
  EXPECT_GT(custom->ItemIndex(), 0);
  // A refill keeps the custom colour and the last colour written.
  custom->SetStyle(Bit(clbsStandardColors) | Bit(clbsCustomColor) | Bit(clbsPrettyNames));
  EXPECT_EQ(Line(custom, custom->ItemIndex()), "Silver");
  EXPECT_EQ(custom->Colors(0), static_cast<TColor>(0x123456));
}

TEST_F(ColorListTest, WithoutWindowTheStoredValueAnswersAndTheFillWaits) {
  auto* list = new TSbColorListBox(form);
  list->SetSelected(clTeal);
  list->SetStyle(Bit(clbsStandardColors));
  EXPECT_TRUE(list->FillPending());
  EXPECT_EQ(list->Selected(), clTeal);
  list->SetParent(form);
  list->HandleNeeded();
  EXPECT_FALSE(list->FillPending());
  EXPECT_EQ(list->ColorCount(), 20);
  EXPECT_EQ(list->Selected(), clTeal);
}

TEST_F(ColorListTest, CustomLineTakesTheColourChosenInTheDialog) {
  TSbColorListBox* list = MakeList(Bit(clbsStandardColors) | Bit(clbsCustomColor));
  list->SetSelected(static_cast<TColor>(0x00336699));
  TSeamGuard guard;
  int asked = 0;
  COLORREF preset = 0, firstCustom = 0;
  unsigned flags = 0;
  bool confirm = true;
  Seams().ColorDialog = [&](HWND, COLORREF& color, COLORREF* customColors, unsigned f) {
    ++asked;
    preset = color;
    firstCustom = customColors[0];
    flags = f;
    color = RGB(10, 20, 30);
    return confirm;
  };
  list->SetItemIndex(0);
  WORD key = VK_RETURN;
  list->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(preset, static_cast<COLORREF>(0x00336699));
  EXPECT_EQ(firstCustom, static_cast<COLORREF>(0x00336699));
  EXPECT_TRUE(flags & CC_FULLOPEN);
  EXPECT_EQ(list->Colors(0), static_cast<TColor>(RGB(10, 20, 30)));
  // Cancelled: the custom line keeps its colour. A double click asks too.
  confirm = false;
  list->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 3));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(list->Colors(0), static_cast<TColor>(RGB(10, 20, 30)));
  // On another line Enter asks nothing.
  list->SetItemIndex(3);
  list->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(asked, 2);
}

// ---- The colour popup -------------------------------------------------------

class ColorPopupTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The picker shows the colour under the pointer as soon as the pointer
    // moves over its palette: wherever an earlier test or program left the
    // pointer, it must not lie where the popup opens.
    kelnor::test::ParkPointer();
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    button = Make<TSbButton>();
    button->SetBounds(20, 20, 80, 25);
    menu = new TSbColorEditPopupMenu(form);
    menu->OnClosePopup = [this](TObject*, bool selected) {
      closes.push_back(selected);
      if (picker) picked = picker->PickedColor();
    };
    menu->OnPopup = [this](TObject*) { picker = dynamic_cast<TSbColorPickerForm*>(menu->PopupForm()); };
    button->SetDropDownMenu(menu);
  }
  TSbColorPickerForm* Open() {
    picker = nullptr;
    button->Click();
    Application->ProcessMessages();
    return picker;
  }
  TSbButton* button = nullptr;
  TSbColorEditPopupMenu* menu = nullptr;
  TSbColorPickerForm* picker = nullptr;
  std::vector<bool> closes;
  TColor picked = clDefault;
};

TEST_F(ColorPopupTest, EachPopupShowsAFreshPickerAndAPickClosesItSelected) {
  TSbColorPickerForm* first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(menu->BorderStyle(), pbsSizeableRightBottom);
  EXPECT_TRUE(menu->Wrapper()->SizeGrip()->Visible());
  // The picker's least size, 217 x 211, is that of its own window, frame
  // and caption included: a picker on its own is never made smaller.
  TSbColorPickerForm floating(nullptr);
  floating.SetBounds(0, 0, 100, 100);
  EXPECT_EQ(floating.Width(), 217);
  EXPECT_EQ(floating.Height(), 211);
  floating.SetClientSize(213, 193);
  const int frameW = floating.Width() - floating.ClientWidth(), frameH = floating.Height() - floating.ClientHeight();
  // In the popup it has no frame and is whole: its 213 x 193 fill the
  // popup inside its 2-pixel frame, above the size grip.
  TSbWrapperPopupForm* popup = menu->Wrapper();
  const int grip = popup->SizeGrip()->Height();
  auto whole = [&] {
    RECT inside;
    GetClientRect(popup->Handle(), &inside);
    MapWindowPoints(popup->Handle(), nullptr, reinterpret_cast<POINT*>(&inside), 2);
    inside.bottom -= grip;
    RECT shown;
    GetWindowRect(first->Handle(), &shown);
    return EqualRect(&inside, &shown) != 0;
  };
  EXPECT_EQ(first->ClientWidth(), 213);
  EXPECT_EQ(first->ClientHeight(), 193);
  EXPECT_EQ(popup->Width(), 213 + 4);
  EXPECT_EQ(popup->Height(), 193 + 4 + grip);
  EXPECT_TRUE(whole());
  // The popup is never made smaller than the picker's least size less the
  // frame the picker left behind, and the picker stays whole in it.
  const int shownWidth = popup->Width(), shownHeight = popup->Height();
  popup->SetBounds(popup->Left(), popup->Top(), 100, 100);
  EXPECT_EQ(popup->Width(), 217 - frameW + 4);
  EXPECT_EQ(popup->Height(), 211 - frameH + 4 + grip);
  EXPECT_TRUE(whole());
  popup->SetBounds(popup->Left(), popup->Top(), shownWidth, shownHeight);
  EXPECT_TRUE(whole());
  EXPECT_EQ(first->CurrentColor(), clNone);
  EXPECT_EQ(first->btnLabel->WideCaption(), L"Transparent Color");
  EXPECT_EQ(first->btnColorPicker->WideCaption(), L"Drag && Drop");
  EXPECT_EQ(first->SbColorListBox1->Selected(), clActiveBorder);
  EXPECT_EQ(first->SbColorListBox1->ColorCount(), 32);
  // The palette shows the eye-dropper cursor: the program's own resource.
  EXPECT_EQ(first->imgPalette->Cursor(), crSbEyeDropper);
  EXPECT_NE(Screen->Cursors(crSbEyeDropper), Screen->Cursors(crDefault));
  EXPECT_EQ(Screen->Cursors(crSbEyeDropper), LoadCursorA(GetModuleHandleA(nullptr), "CZEYEDROPPER"));

  // A click in the colour list picks its colour and closes the popup.
  first->SbColorListBox1->SetSelected(clBtnFace);
  first->SbColorListBox1->Click();
  EXPECT_EQ(first->CurrentColor(), clBtnFace);
  Application->ProcessMessages();
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(picked, clBtnFace);
  EXPECT_FALSE(menu->Wrapper()->Visible());
  EXPECT_EQ(menu->PopupForm(), nullptr);

  TSbColorPickerForm* second = Open();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->CurrentColor(), clNone);
  // The no-colour button's preview, then its pick.
  second->ShowColor(clRed);
  EXPECT_EQ(second->btnLabel->WideCaption(), L"#FF0000");
  second->btnColorNoneMouseEnter(second->btnColorNone);
  EXPECT_EQ(second->CurrentColor(), clNone);
  second->btnColorNoneMouseLeave(second->btnColorNone);
  EXPECT_EQ(second->CurrentColor(), clRed);
  second->btnColorDialogMouseEnter(second->btnColorDialog);
  EXPECT_EQ(second->btnLabel->WideCaption(), L"Color Picker");
  second->btnColorDialogMouseLeave(second->btnColorDialog);
  EXPECT_EQ(second->btnLabel->WideCaption(), L"#FF0000");
  second->btnColorDialogClick(second->btnColorDialog);
  EXPECT_TRUE(menu->Wrapper()->Visible());
  second->btnColorNoneClick(second->btnColorNone);
  Application->ProcessMessages();
  EXPECT_EQ(closes, (std::vector<bool>{true, true}));
  EXPECT_EQ(picked, clNone);
}

TEST_F(ColorPopupTest, PaletteShowsThePixelUnderThePointerExceptTheBackground) {
  TSbColorPickerForm* p = Open();
  ASSERT_NE(p, nullptr);
  TBitmap* palette = p->imgPalette->Picture()->Bitmap();
  ASSERT_GT(palette->Width(), 100);
  // The corner is background: nothing changes.
  p->imgPaletteMouseMove(p->imgPalette, 0, 0, 0);
  EXPECT_EQ(p->CurrentColor(), clNone);
  p->imgPaletteMouseMove(p->imgPalette, 0, 5, 5);
  const TColor shown = p->CurrentColor();
  EXPECT_NE(shown, clNone);
  EXPECT_EQ(shown, palette->Canvas()->Pixels(5, 5));
  p->imgPaletteMouseDown(p->imgPalette, mbLeft, 0, 5, 5);
  Application->ProcessMessages();
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(picked, shown);
}

TEST_F(ColorPopupTest, EyeDropperReleasedOverThePickerKeepsTheColour) {
  TSbColorPickerForm* p = Open();
  ASSERT_NE(p, nullptr);
  p->SbTabControl1->SetActiveTabIndex(2);
  p->ShowColor(clGreen);
  RECT r;
  GetWindowRect(p->Handle(), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  TSbColorPickerDragObject* drag = nullptr;
  p->btnColorPickerStartDrag(p->btnColorPicker, drag);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(p->DragObject(), drag);
  EXPECT_EQ(drag->GetDragCursor(true, 0, 0), crSbEyeDropper);
  EXPECT_TRUE(p->Timer1->Enabled());
  // Over the picker the magnifier stays hidden.
  p->Timer1Timer(p->Timer1);
  EXPECT_FALSE(p->imgColorPicker->Visible());
  p->btnColorPickerEndDrag(p->btnColorPicker, p->Handle(), 0, 0);
  EXPECT_FALSE(p->Timer1->Enabled());
  EXPECT_EQ(p->DragObject(), nullptr);
  EXPECT_EQ(p->CurrentColor(), clGreen);
  Application->ProcessMessages();
  EXPECT_TRUE(closes.empty());

  // Dragged out over the form below: the magnifier shows the screen there
  // (the pixel under the pointer in its centre), and the release picks it.
  const POINT over = form->ClientToScreen(POINT{300, 200});
  SetCursorPos(over.x, over.y);
  HDC screen = GetDC(nullptr);
  const TColor onScreen = static_cast<TColor>(GetPixel(screen, over.x, over.y));
  ReleaseDC(nullptr, screen);
  p->btnColorPickerStartDrag(p->btnColorPicker, drag);
  p->Timer1Timer(p->Timer1);
  EXPECT_TRUE(p->imgColorPicker->Visible());
  EXPECT_FALSE(p->btnColorPicker->Visible());
  const TColor under = p->CurrentColor();
  EXPECT_EQ(under, onScreen);
  EXPECT_EQ(p->imgColorPicker->Picture()->Bitmap()->Width(), p->imgColorPicker->Width());
  p->btnColorPickerEndDrag(p->btnColorPicker, form->Handle(), over.x, over.y);
  EXPECT_FALSE(p->imgColorPicker->Visible());
  Application->ProcessMessages();
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(picked, under);
}

TEST_F(ColorPopupTest, EyeDropperDragRunsFromThePressToTheRelease) {
  TSbColorPickerForm* p = Open();
  ASSERT_NE(p, nullptr);
  p->SbTabControl1->SetActiveTabIndex(2);
  p->ShowColor(clGreen);
  RECT r;
  GetWindowRect(p->Handle(), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // A press on the button starts the drag: the form follows the pointer
  // with the eye-dropper cursor.
  p->btnColorPicker->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_NE(p->DragObject(), nullptr);
  EXPECT_EQ(GetCapture(), p->Handle());
  EXPECT_EQ(Screen->Cursor(), crSbEyeDropper);
  EXPECT_TRUE(p->Timer1->Enabled());
  // Let go over the picker: no pick.
  p->Perform(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(p->DragObject(), nullptr);
  EXPECT_NE(GetCapture(), p->Handle());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_FALSE(p->Timer1->Enabled());
  EXPECT_EQ(p->CurrentColor(), clGreen);
  // A drag that loses the capture ends without a pick too.
  p->btnColorPicker->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_NE(p->DragObject(), nullptr);
  ReleaseCapture();
  EXPECT_EQ(p->DragObject(), nullptr);
  Application->ProcessMessages();
  EXPECT_TRUE(closes.empty());
  menu->Wrapper()->RollUp(false, false);
}

TEST_F(ColorPopupTest, ScreenshotsOfTheOpenPicker) {
  for (const char* skin : {"Default", "Leopard"}) {
    GetSkinManager()->SelectSkin(skin);
    TSbColorPickerForm* p = Open();
    ASSERT_NE(p, nullptr);
    for (int tab = 0; tab < 3; tab += 1) {
      p->SbTabControl1->SetActiveTabIndex(tab);
      p->ShowColor(static_cast<TColor>(0x0040A0E0));
      RedrawWindow(menu->Wrapper()->Handle(), nullptr, nullptr,
                   RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Application->ProcessMessages();
      RECT r;
      GetWindowRect(menu->Wrapper()->Handle(), &r);
      TBitmap shot;
      shot.SetPixelFormat(pf24bit);
      shot.SetSize(r.right - r.left, r.bottom - r.top);
      HDC screen = GetDC(nullptr);
      BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, r.left, r.top, SRCCOPY);
      ReleaseDC(nullptr, screen);
      SaveAsPng(shot, AnsiString("color_picker_") + skin + "_" + std::to_string(tab) + ".png");
      // Under themes the active tab shows whole on the screen, as the first
      // tab its left edge too.
      if (GetSkinManager()->GetSkinKind() == skkThemes && tab != 1) {
        kelnor::test::TRootPicture root(("color_picker_tabs_" + std::to_string(tab) + ".png").c_str());
        ASSERT_TRUE(root.Ok());
        const kelnor::test::TTabEdgeCheck check = kelnor::test::CheckActiveTabEdges(root, p->SbTabControl1);
        EXPECT_EQ(check.Strips, tab == 0 ? 2 : 1);
        EXPECT_GT(check.Compared, 0);
        EXPECT_EQ(check.Wrong, 0) << check.FirstWrong;
      }
      // The swatch shows the current colour.
      const POINT swatch = p->btnColor->ClientToScreen(POINT{25, 11});
      EXPECT_EQ(shot.Canvas()->Pixels(swatch.x - r.left, swatch.y - r.top), static_cast<TColor>(0x0040A0E0));
    }
    menu->Wrapper()->RollUp(false, false);
  }
  GetSkinManager()->SelectSkin("Default");
  // The eye-dropper cursor, on white.
  TBitmap cursor;
  cursor.SetPixelFormat(pf24bit);
  cursor.SetSize(32, 32);
  cursor.Canvas()->Brush()->SetColor(clWhite);
  cursor.Canvas()->FillRect(RECT{0, 0, 32, 32});
  DrawIconEx(cursor.Canvas()->Handle(), 0, 0, Screen->Cursors(crSbEyeDropper), 32, 32, 0, nullptr, DI_NORMAL);
  SaveAsPng(cursor, "color_picker_eye_dropper.png");
}

}  // namespace
