/*
 * Lets the user choose a colour from a palette, a named list or a pixel on the screen, in a form
 * that a popup menu shows. A colour that is only looked at goes through ShowColor to the preview
 * button and its label; a chosen one goes through PickColor, which also stores it and posts the
 * close message to the open popup. hoverColor_ holds the preview to go back to while a button or
 * the eye dropper changes it for a time. The eye dropper is a drag run by the form itself: the
 * drag object marks it as active, the form captures the mouse, and a timer magnifies the screen
 * around the pointer. The list box keeps its colours in the object slots of its items and fills
 * itself only once it has a window.
 */
#include "skinned_toolbar/SbColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "framework/base/Guards.h"
#include "framework/base/Startup.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "unicode/UniSystem.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbColorListBox, TSbListBox)
KELNOR_IMPLEMENT(TSbColorPickerForm, TForm)
KELNOR_IMPLEMENT(TSbColorEditPopupMenu, TSbFormPopupMenu)

namespace {

// Made by the unit's start-up step and freed by its closing step; null outside that time, so users
// of ColorEditPopupMenu must expect null.
TSbColorEditPopupMenu* g_colorPopup = nullptr;

// Fill takes the first twenty names of the skin colour table as the standard colours and the rest
// as system colours, so a change to the start of that table needs a change here.
constexpr int kStandardColorCount = 20;
// Nearly black rather than black, so that imgPaletteMouseMove can tell the gaps between the cells
// from a colour by comparing the pixel. No cell may have this exact value.
constexpr TColor kPaletteBackground = 0x010101;
const wchar_t* const kTransparentColorText = L"Transparent Color";
const wchar_t* const kColorPickerText = L"Color Picker";
// The ampersand is doubled because a single one in a caption marks the access key.
const wchar_t* const kDragAndDropText = L"Drag && Drop";

// The pointer is the colour value itself, never an object to follow or free. Storing and searching
// must both use this conversion, or IndexOfObject would compare differently widened values.
TObject* ColorObject(TColor c) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(c)); }
TColor ObjectColor(TObject* o) { return static_cast<TColor>(reinterpret_cast<intptr_t>(o)); }

bool Has(TSbColorListBoxStyles styles, TSbColorListBoxStyle s) { return (styles & ColorListBit(s)) != 0; }

WideString Widen(const AnsiString& s) { return WideString(s.begin(), s.end()); }

// ---- Pictures made here: the palette, the button and tab images, the
// eye-dropper cursor ----

TColor HslColor(double hue, double saturation, double lightness) {
  // c is the spread between the strongest and weakest channel, h the sixth of the colour circle, x
  // the middle channel, and m lifts the three to the wanted lightness. Hue 120 with saturation 1
  // and lightness 0.5 gives c = 1, h = 2, x = 0 and m = 0, so the third case yields pure green (0,
  // 255, 0).
  const double c = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double h = std::fmod(hue, 360.0) / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) { r = c; g = x; }
  else if (h < 2) { r = x; g = c; }
  else if (h < 3) { g = c; b = x; }
  else if (h < 4) { g = x; b = c; }
  else if (h < 5) { r = x; b = c; }
  else { r = c; b = x; }
  const double m = lightness - c / 2;
  auto channel = [m](double v) { return std::clamp(static_cast<int>(std::lround((v + m) * 255)), 0, 255); };
  return static_cast<TColor>(RGB(channel(r), channel(g), channel(b)));
}

// Cells of 11 x 11 pixels on the background colour, one pixel apart:
// fifteen hues from light to dark, and a column of greys.
void MakePalette(TBitmap* bitmap) {
  // Each cell takes 12 pixels with its gap and one more closes the far edge, so the bitmap is 16 *
  // 12 + 1 = 193 wide and 11 * 12 + 1 = 133 high.
  constexpr int columns = 16, rows = 11, cell = 11;
  // With 24 bits the pixels read back later are exactly the colours drawn here, which the
  // comparison with the background colour needs.
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(columns * (cell + 1) + 1, rows * (cell + 1) + 1);
  TCanvas* c = bitmap->Canvas();
  FillRectColor(c, RECT{0, 0, bitmap->Width(), bitmap->Height()}, kPaletteBackground);
  for (int col = 0; col < columns; ++col)
    for (int row = 0; row < rows; ++row) {
      TColor color;
      if (col == columns - 1) {
        // Row 0 gives 255, row 5 gives 255 - 127 = 128 and row 10 gives 0, which the next step
        // turns into (0, 0, 2).
        const int v = 255 - row * 255 / (rows - 1);
        // Black is kept one step away from the background colour.
        color = static_cast<TColor>(RGB(v, v, std::max(v, 2)));
      } else {
        // Fifteen columns of 24 degrees go once round the circle, ending at 336, so red does not
        // appear twice. Lightness falls from 0.92 in row 0 to 0.08 in row 10 and so never reaches
        // plain white or black.
        color = HslColor(col * 24.0, 1.0, 0.92 - row * 0.084);
      }
      const int x = 1 + col * (cell + 1), y = 1 + row * (cell + 1);
      FillRectColor(c, RECT{x, y, x + cell, y + cell}, color);
    }
}

void Line(TCanvas* c, int x1, int y1, int x2, int y2, TColor color) { DrawLineColor(c, x1, y1, x2, y2, color); }

// Five 16 x 16 images on a fuchsia (transparent) background: 0 the colour
// dialog, 1 no colour, 2 the palette tab, 3 the list tab, 4 the eye dropper.
void MakeImages(TImageList* images) {
  TBitmap strip;
  strip.SetPixelFormat(pf24bit);
  strip.SetSize(16 * 5, 16);
  TCanvas* c = strip.Canvas();
  FillRectColor(c, RECT{0, 0, 80, 16}, clFuchsia);
  // 0: four colour quarters in a frame.
  FillRectColor(c, RECT{2, 2, 8, 8}, clRed);
  FillRectColor(c, RECT{8, 2, 14, 8}, clLime);
  FillRectColor(c, RECT{2, 8, 8, 14}, clBlue);
  FillRectColor(c, RECT{8, 8, 14, 14}, clYellow);
  // Drawn after the quarters and with clNone as the fill, so that only the frame is added.
  FillRectColor(c, RECT{1, 1, 15, 15}, clNone, clGray);
  // 1: a white square struck through in red.
  FillRectColor(c, RECT{18, 2, 30, 14}, clWhite, clBlack);
  // Each step goes one pixel right and one up, from (19, 12) to (28, 3), and is two pixels wide so
  // that the line has no holes.
  for (int i = 0; i < 10; ++i) {
    FillRectColor(c, RECT{19 + i, 12 - i, 21 + i, 13 - i}, clRed);
  }
  // 2: a grid of nine colours.
  const TColor grid[9] = {clRed, clYellow, clLime, clAqua, clBlue, clFuchsia, clWhite, clGray, clBlack};
  for (int i = 0; i < 9; ++i) {
    // Cells are 4 pixels wide with a gap of 1, starting at 33, one pixel inside the third image.
    // Cell 5 is column 2 of row 1: x = 33 + 8 + 2 = 43 and y = 2 + 5 = 7.
    const int x = 33 + (i % 3) * 4 + (i % 3), y = 2 + (i / 3) * 5;
    FillRectColor(c, RECT{x, y, x + 4, y + 4}, grid[i], clGray);
  }
  // 3: three list lines with swatches.
  const TColor lines[3] = {clRed, clGreen, clBlue};
  for (int i = 0; i < 3; ++i) {
    const int y = 2 + i * 5;
    FillRectColor(c, RECT{49, y, 53, y + 4}, lines[i], clBlack);
    Line(c, 55, y + 2, 63, y + 2, clGray);
  }
  // 4: an eye dropper lying from the bottom left to the top right.
  for (int i = 0; i < 8; ++i) {
    FillRectColor(c, RECT{66 + i, 12 - i, 68 + i, 14 - i}, clBlack);
  }
  FillRectColor(c, RECT{67, 11, 68, 12}, clAqua);
  FillRectColor(c, RECT{74, 2, 79, 7}, clBlack);
  FillRectColor(c, RECT{75, 3, 78, 6}, clGray);
  // The size comes first because the list cuts the 80 pixel wide strip into images of its own
  // width, here five.
  images->SetSize(16, 16);
  images->AddMasked(&strip, clFuchsia);
}

void RegisterEyeDropperCursor() {
  // An empty cursor slot reads as the default cursor, so a difference means that the eye dropper
  // is already there. This makes repeated calls harmless: the unit's start-up and each new form
  // both come here.
  if (!Screen || Screen->Cursors(crSbEyeDropper) != Screen->Cursors(crDefault)) return;
  // A program without the resource keeps the default cursor there.
  if (HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), "CZEYEDROPPER"))
    Screen->SetCursors(crSbEyeDropper, cursor);
}

void SetEnabledNoEvents(TControl* c, bool v) {
  if (c->Enabled() != v) c->SetEnabled(v);
}

}  // namespace

// Turns a colour identifier into readable text: the table of fixed names is tried first, then "cl"
// is cut off and a space put before each later capital, so clActiveBorder becomes "Active Border".
WideString ColorListDisplayName(const AnsiString& name, bool prettyNames) {
  if (!prettyNames) return Widen(name);
  static const struct {
    const char* name;
    const wchar_t* text;
  } fixed[] = {
      {"clBtnFace", L"Button Face"},        {"clBtnHighlight", L"Button Highlight"},
      {"clBtnShadow", L"Button Shadow"},    {"clBtnText", L"Button Text"},
      {"clMedGray", L"Medium Gray"},        {"clInfoBk", L"Info Background"},
      {"cl3DDkShadow", L"3D Dark Shadow"},  {"cl3DLight", L"3D Light"},
  };
  // These names need their own text because the general rule would spoil or shorten them;
  // cl3DLight, for one, would come out as "3 D Light".
  for (const auto& f : fixed)
    if (name == f.name) return f.text;
  AnsiString s = name.rfind("cl", 0) == 0 ? name.substr(2) : name;
  WideString text;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && s[i] >= 'A' && s[i] <= 'Z') text += L' ';
    text += static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
  }
  return text;
}

// Squares of 2 x 2 pixels whose colour follows from the sum of row and column, counted from the
// corner of r. The last ones are cut at the edge: a width of 5 gives squares of 2, 2 and 1.
void DrawColorCheckerboard(TCanvas* canvas, const RECT& r) {
  for (int y = r.top, row = 0; y < r.bottom; y += 2, ++row)
    for (int x = r.left, col = 0; x < r.right; x += 2, ++col)
      FillRectColor(canvas, RECT{x, y, std::min<LONG>(x + 2, r.right), std::min<LONG>(y + 2, r.bottom)},
                    (row + col) % 2 == 0 ? clWhite : clSilver);
}

// Copies the screen around the pointer into r and returns the colour at the centre. zoomPercent is
// the size of the source as a share of r, so a smaller number magnifies more: 20 with r 200 wide
// reads 40 screen pixels and enlarges them five times. A negative value means 100, the natural
// size.
TColor SbMagnify(TCanvas* canvas, const RECT& r, bool crossHair, int zoomPercent) {
  if (zoomPercent < 0) zoomPercent = 100;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int sw = static_cast<int>(std::lround(w * zoomPercent / 100.0));
  const int sh = static_cast<int>(std::lround(h * zoomPercent / 100.0));
  POINT cursor{};
  GetCursorPos(&cursor);
  canvas->FillRect(r);
  HDC screen = GetDC(nullptr);
  HDC dc = canvas->Handle();
  // This mode repeats or drops whole pixels instead of mixing them, so the centre is a colour that
  // was really on the screen.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, r.left, r.top, w, h, screen, cursor.x - sw / 2, cursor.y - sh / 2, sw, sh, SRCCOPY);
  ReleaseDC(nullptr, screen);
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  // Read before the cross hair is drawn, since its lines run through this very pixel.
  const TColor result = canvas->Pixels(cx, cy);
  if (crossHair) {
    canvas->MoveTo(cx - w / 4, cy);
    canvas->LineTo(cx + w / 4, cy);
    canvas->MoveTo(cx, cy - h / 4);
    canvas->LineTo(cx, cy + h / 4);
  }
  return result;
}

// ---- Colour list box -------------------------------------------------------

TSbColorListBox::TSbColorListBox(TComponent* owner) : TSbListBox(owner) {}

TColor TSbColorListBox::Colors(int index) { return ObjectColor(Items()->Objects(index)); }

// Before the window exists the items are not filled, so the remembered colour answers; afterwards
// the selected line does, with clNone for no selection.
TColor TSbColorListBox::Selected() {
  if (!HandleAllocated()) return storedSelected_;
  const int index = ItemIndex();
  return index < 0 || index >= Items()->Count() ? clNone : Colors(index);
}

// Selects the line of this colour. A colour not in the list goes into the custom line if the style
// has one; otherwise the selection is cleared. The value is remembered either way, so that Fill
// can select it again after rebuilding the items.
void TSbColorListBox::SetSelected(TColor v) {
  if (HandleAllocated()) {
    const bool custom = Has(style_, clbsCustomColor);
    int index = Items()->IndexOfObject(ColorObject(v));
    if (index < 0 && custom && Items()->Count() > 0) {
      Items()->PutObject(0, ColorObject(v));
      index = 0;
    } else if (index == 0 && custom) {
      // A named line of the same colour is preferred to the custom line.
      for (int i = 1; i < Items()->Count(); ++i)
        if (Colors(i) == v) {
          index = i;
          break;
        }
    }
    // The index stays at 0 although the colour of the custom line may just have changed, so the
    // list is repainted instead.
    if (ItemIndex() == 0 && index == 0)
      Invalidate();
    else
      SetItemIndex(index);
  }
  storedSelected_ = v;
}

// The list is enabled only if at least one of the standard, system or custom groups is wanted. If
// the remembered colour has no line after filling, the first line is selected.
void TSbColorListBox::SetStyle(TSbColorListBoxStyles v) {
  style_ = v;
  SetEnabledNoEvents(this, Has(v, clbsStandardColors) || Has(v, clbsSystemColors) || Has(v, clbsCustomColor));
  Fill();
  if (HandleAllocated() && Items()->Count() > 0 && ItemIndex() < 0) SetItemIndex(0);
}

void TSbColorListBox::Fill() {
  // Without a window, or while properties are still loading, the work is only noted; CreateWnd and
  // Loaded call again.
  if (!HandleAllocated() || (ComponentState() & csLoading)) {
    fillPending_ = true;
    return;
  }
  fillPending_ = false;
  TUniStrings* items = Items();
  TWideStringsUpdateLock update(items);
  const bool custom = Has(style_, clbsCustomColor);
  const TColor customColor = custom && items->Count() > 0 ? Colors(0) : clBlack;
  const TColor selected = storedSelected_;
  items->Clear();
  const bool pretty = Has(style_, clbsPrettyNames);
  for (int i = 0; i < SkinColorNameCount(); ++i) {
    TColor color;
    const char* name = SkinColorNameAt(i, color);
    items->AddObject(ColorListDisplayName(name, pretty), ColorObject(color));
  }
  auto removeColor = [&](TColor c) {
    const int index = items->IndexOfObject(ColorObject(c));
    if (index >= 0) items->Delete(index);
  };
  if (!Has(style_, clbsIncludeNone)) removeColor(clNone);
  if (!Has(style_, clbsIncludeDefault)) removeColor(clDefault);
  // Both trims go by position: the first keeps the top twenty lines, the second removes them. The
  // custom line is therefore inserted only afterwards, as it would shift the count by one.
  if (!Has(style_, clbsSystemColors))
    while (items->Count() > kStandardColorCount) items->Delete(items->Count() - 1);
  if (!Has(style_, clbsStandardColors))
    for (int i = 0; i < kStandardColorCount && items->Count() > 0; ++i) items->Delete(0);
  if (custom) items->InsertObject(0, L"...", ColorObject(customColor));
  SetSelected(selected);
}

// Fill does nothing without a window, so each newly created window gets its items here.
void TSbColorListBox::CreateWnd() {
  TSbListBox::CreateWnd();
  Fill();
}

void TSbColorListBox::Loaded() {
  TSbListBox::Loaded();
  if (fillPending_) Fill();
}

bool TSbColorListBox::DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage) {
  const bool paintDefault = TSbListBox::DoDrawItem(canvas, r, index, state, stage);
  if (stage != pstPrePaint) return paintDefault;
  RECT swatch{r.left, r.top, r.left + 21, r.bottom};
  // r belongs to the caller, so moving its left edge makes the text start right of the swatch.
  // That happens even if the default painting has been turned off, in which case no swatch is
  // drawn.
  r.left += 22;
  if (!paintDefault) return paintDefault;
  // The frame below changes the brush; the guard gives the canvas its colours back for the text
  // that follows.
  TSbCanvasColorsGuard keep(canvas);
  InflateRect(&swatch, -1, -1);
  const TColor color = Colors(index);
  if (color == clNone && Has(style_, clbsNoneAsTransparent))
    DrawColorCheckerboard(canvas, swatch);
  else
    FillRectColor(canvas, swatch, static_cast<TColor>(ColorToRGB(color)));
  canvas->Brush()->SetColor((state & odSelected) ? clWhite : clBlack);
  canvas->FrameRect(swatch);
  return paintDefault;
}

void TSbColorListBox::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_RETURN && Has(style_, clbsCustomColor) && ItemIndex() == 0) {
    // Clearing the key keeps Enter from being handled again after the dialog closes.
    key = 0;
    EditCustomColor();
    return;
  }
  TSbListBox::KeyDown(key, shift);
}

void TSbColorListBox::DblClick() {
  if (Has(style_, clbsCustomColor) && ItemIndex() == 0) EditCustomColor();
  TSbListBox::DblClick();
}

void TSbColorListBox::EditCustomColor() {
  if (Items()->Count() == 0) return;
  TColorDialog dialog(nullptr);
  dialog.SetOptions(cdFullOpen);
  const TColor current = static_cast<TColor>(ColorToRGB(Colors(0)));
  dialog.SetColor(current);
  char text[32];
  // The dialog reads its custom colours as name and hexadecimal value; ColorA is the first box.
  // Red gives "ColorA=000000ff".
  std::snprintf(text, sizeof text, "ColorA=%.8x", static_cast<unsigned>(current));
  dialog.CustomColors()->Add(text);
  if (!dialog.Execute()) return;
  Items()->PutObject(0, ColorObject(dialog.Color()));
  Invalidate();
}

// ---- Picker form -----------------------------------------------------------

TSbColorPickerForm::TSbColorPickerForm(TComponent* owner) : TForm(owner) {
  // The unit registers the cursor at start-up; a picker made before that
  // (or without it) still gets its eye dropper.
  RegisterEyeDropperCursor();
  SetClientSize(213, 193);
  Constraints()->SetMinWidth(217);
  Constraints()->SetMinHeight(211);
  SetBorderIcons(0);

  ImageList1 = new TImageList(this);
  MakeImages(ImageList1);

  SbPanel1 = new TSbPanel(this);
  SbPanel1->SetParent(this);
  SbPanel1->SetAlign(alTop);
  SbPanel1->SetHeight(26);
  SbPanel1->SetBorders(false);
  SbPanel1->OnDrawBackground = TSbDrawEvent(this, &TSbColorPickerForm::SbPanel1DrawBackground);

  btnColor = new TSbButton(this);
  btnColor->SetParent(SbPanel1);
  btnColor->SetBounds(2, 2, 50, 22);
  btnColor->SetTabStop(false);
  btnColor->OnDraw = TSbDrawEvent(this, &TSbColorPickerForm::btnColorDraw);

  btnLabel = new TSbLabel(this);
  btnLabel->SetParent(SbPanel1);
  btnLabel->SetBounds(58, 6, 100, 15);

  btnColorDialog = new TSbSpeedButton(this);
  btnColorDialog->SetParent(SbPanel1);
  // Placed for the starting client width of 213: the button ends at 191 + 20 = 211, two pixels
  // from the edge, and the right anchor keeps that distance when the form is resized.
  btnColorDialog->SetBounds(213 - 22, 3, 20, 20);
  btnColorDialog->SetAnchors(akTop | akRight);
  btnColorDialog->SetImages(ImageList1);
  btnColorDialog->SetImageIndex(0);
  btnColorDialog->SetFlat(true);
  btnColorDialog->OnClick = TNotifyEvent(this, &TSbColorPickerForm::btnColorDialogClick);
  btnColorDialog->OnDraw = TSbDrawEvent(this, &TSbColorPickerForm::btnColorDialogDraw);
  btnColorDialog->OnMouseEnter = TNotifyEvent(this, &TSbColorPickerForm::btnColorDialogMouseEnter);
  btnColorDialog->OnMouseLeave = TNotifyEvent(this, &TSbColorPickerForm::btnColorDialogMouseLeave);

  btnColorNone = new TSbSpeedButton(this);
  btnColorNone->SetParent(SbPanel1);
  btnColorNone->SetBounds(213 - 44, 3, 20, 20);
  btnColorNone->SetAnchors(akTop | akRight);
  btnColorNone->SetImages(ImageList1);
  btnColorNone->SetImageIndex(1);
  btnColorNone->SetFlat(true);
  btnColorNone->OnClick = TNotifyEvent(this, &TSbColorPickerForm::btnColorNoneClick);
  btnColorNone->OnDraw = TSbDrawEvent(this, &TSbColorPickerForm::btnColorDialogDraw);
  btnColorNone->OnMouseEnter = TNotifyEvent(this, &TSbColorPickerForm::btnColorNoneMouseEnter);
  btnColorNone->OnMouseLeave = TNotifyEvent(this, &TSbColorPickerForm::btnColorNoneMouseLeave);

  SbTabControl1 = new TSbTabControl(this);
  SbTabControl1->SetParent(this);
  SbTabControl1->SetAlign(alClient);
  SbTabControl1->SetImages(ImageList1);
  // The order of the pages is fixed: LayoutSheets knows the palette as tab 0 and the eye dropper
  // as tab 2. Their pictures are images 2 to 4.
  for (int i = 0; i < 3; ++i) SbTabControl1->Add(WideString())->SetImageIndex(2 + i);
  TSbTabSheet* paletteSheet = SbTabControl1->Pages(0);
  TSbTabSheet* listSheet = SbTabControl1->Pages(1);
  TSbTabSheet* pickerSheet = SbTabControl1->Pages(2);

  imgPalette = new TImage(this);
  imgPalette->SetParent(paletteSheet);
  MakePalette(imgPalette->Picture()->Bitmap());
  imgPalette->SetAutoSize(true);
  imgPalette->SetCursor(crHandPoint);
  imgPalette->OnMouseDown = TMouseEvent(this, &TSbColorPickerForm::imgPaletteMouseDown);
  imgPalette->OnMouseMove = TMouseMoveEvent(this, &TSbColorPickerForm::imgPaletteMouseMove);

  SbColorListBox1 = new TSbColorListBox(this);
  SbColorListBox1->SetParent(listSheet);
  SbColorListBox1->SetAlign(alClient);
  SbColorListBox1->SetStyle(ColorListBit(clbsSystemColors) | ColorListBit(clbsIncludeNone) |
                            ColorListBit(clbsIncludeDefault) | ColorListBit(clbsPrettyNames) |
                            ColorListBit(clbsNoneAsTransparent));
  // As long as the list has no window this is only remembered, and takes effect when the window is
  // created and filled.
  SbColorListBox1->SetSelected(clActiveBorder);
  SbColorListBox1->OnClick = TNotifyEvent(this, &TSbColorPickerForm::SbColorListBox1Click);

  btnColorPicker = new TSbButton(this);
  btnColorPicker->SetParent(pickerSheet);
  btnColorPicker->SetBounds(8, 8, 120, 25);
  btnColorPicker->OnMouseDown = TMouseEvent(this, &TSbColorPickerForm::btnColorPickerMouseDown);

  imgColorPicker = new TImage(this);
  imgColorPicker->SetParent(pickerSheet);
  imgColorPicker->SetAlign(alClient);
  // Fills the same sheet as the drag button; Timer1Timer shows one or the other.
  imgColorPicker->SetVisible(false);

  Timer1 = new TTimer(this);
  Timer1->SetInterval(25);
  Timer1->SetEnabled(false);
  Timer1->SetOnTimer(TNotifyEvent(this, &TSbColorPickerForm::Timer1Timer));

  ColorDialog1 = new TColorDialog(this);
  ColorDialog1->SetOptions(cdFullOpen);

  // Chosen before the handler is attached, so that LayoutSheets does not run in the middle of
  // construction.
  SbTabControl1->SetActiveTabIndex(0);
  SbTabControl1->OnActiveTabChange = TSbTabChangeEvent(this, &TSbColorPickerForm::SbTabControl1ActiveTabChange);
  OnShow = TNotifyEvent(this, &TSbColorPickerForm::FormShow);
  OnResize = TNotifyEvent(this, &TSbColorPickerForm::FormResize);
  // Called by hand and last, because it uses the controls created above.
  FormCreate(this);
}

TSbColorPickerForm::~TSbColorPickerForm() {
  // Goes first, while the window and the child controls that the end of a drag touches still
  // exist.
  FormDestroy(this);
  Destroying();
}

void TSbColorPickerForm::FormCreate(TObject*) {
  btnColorPicker->SetCaption(WideString(kDragAndDropText));
  SbTabControl1->SetDoubleBuffered(true);
  // Replaces the hand cursor set in the constructor.
  imgPalette->SetCursor(crSbEyeDropper);
  ShowColor(clNone);
}

void TSbColorPickerForm::FormDestroy(TObject*) {
  // ReleaseCapture sends WM_CAPTURECHANGED at once, and WndProc may then end the drag and free the
  // object. The field is therefore read afresh below; if it is null by then, the delete does
  // nothing.
  if (dragObject_ && HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
  if (Screen && dragObject_) Screen->SetCursor(crDefault);
  delete dragObject_;
  dragObject_ = nullptr;
}

void TSbColorPickerForm::FormResize(TObject*) { LayoutSheets(); }

void TSbColorPickerForm::CMShowingChanged(TMessage& m) {
  TForm::CMShowingChanged(m);
  // A form embedded in a parent is prepared from here each time it becomes visible.
  if (Parent() && Showing() && !TearingDown()) FormShow(this);
}

// Each showing starts with the preview on clNone; pickedColor_ keeps the last choice.
void TSbColorPickerForm::FormShow(TObject*) {
  if (GetSkinManager()->GetSkinKind() != skkSkin) SbTabControl1->SetColor(clBtnFace);
  ShowColor(clNone);
  LayoutSheets();
}

// The palette is centred but never starts left of or above the sheet: 205 pixels for its 193 give
// a left edge of 6. On the eye-dropper tab the bitmap is emptied, so that the picture of an
// earlier drag does not appear; Timer1Timer gives it its size again.
void TSbColorPickerForm::LayoutSheets() {
  const int tab = SbTabControl1->ActiveTabIndex();
  if (tab == 0) {
    TControl* sheet = imgPalette->Parent();
    imgPalette->SetBounds(std::max(0, (sheet->Width() - imgPalette->Width()) / 2),
                          std::max(0, (sheet->Height() - imgPalette->Height()) / 2), imgPalette->Width(),
                          imgPalette->Height());
  } else if (tab == 2) {
    TBitmap* b = imgColorPicker->Picture()->Bitmap();
    b->SetSize(0, 0);
    imgColorPicker->Invalidate();
  }
}

// Changes the preview only; the colour is carried as the caption glow colour of the button, and
// pickedColor_ is left alone.
void TSbColorPickerForm::ShowColor(TColor c) {
  btnColor->SetCaptionGlowColor(c);
  btnColor->Invalidate();
  btnLabel->SetCaption(c == clNone ? WideString(kTransparentColorText) : Widen(ColorToHTML(c)));
}

// The colour is stored before the popup is told to close. The message is posted, not sent, so the
// mouse or click handler that led here can finish before the popup acts on it. With no popup open
// the choice is just stored.
void TSbColorPickerForm::PickColor(TColor c) {
  ShowColor(c);
  pickedColor_ = c;
  if (TSbFormPopupMenu* open = OpenFormPopupMenu())
    if (open->Wrapper() && open->Wrapper()->HandleAllocated())
      PostMessageA(open->Wrapper()->Handle(), SbClosePopupMessage, 1, 1);
}

void TSbColorPickerForm::btnColorDraw(TObject*, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                                      bool& PaintDefault) {
  if (PaintStage != pstPrePaint) return;
  PaintDefault = false;
  RECT r = ARect;
  InflateRect(&r, -3, -3);
  const TColor c = CurrentColor();
  if (c == clNone)
    DrawColorCheckerboard(ACanvas, r);
  else
    FillRectColor(ACanvas, r, c);
  DrawTwoRingBorder(ACanvas, r, 0, clBtnShadow, clBtnHighlight, clNone, clNone, 0);
}

void TSbColorPickerForm::btnColorDialogClick(TObject*) {}

void TSbColorPickerForm::btnColorDialogDraw(TObject* Sender, TCanvas* ACanvas, const RECT& ARect,
                                            TSbPaintStage PaintStage, bool& PaintDefault) {
  if (PaintStage != pstPrePaint) return;
  PaintDefault = false;
  // Both small buttons use this handler, so the state comes from the sender. Nothing is painted
  // here unless the pointer is over the button.
  auto* button = dynamic_cast<TSbTextObject*>(Sender);
  if (!button || !button->PointerInside()) return;
  const bool pushed = button->Pushed();
  switch (GetSkinManager()->GetSkinKind()) {
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(ACanvas, ARect, skncToolbarItem, pushed ? sknsPushed : sknsHotTrack,
                                              true, true);
      break;
    case skkThemes:
      PaintThemedComponent(ACanvas, ARect, skncToolbarItem, true, pushed, !pushed, false);
      break;
    default:
      PaintSkinnedButtonFrame(ACanvas, ARect, true, false, false, false, !pushed, pushed);
      break;
  }
}

void TSbColorPickerForm::btnColorDialogMouseEnter(TObject*) {
  // Remembers the preview, which the label text replaces until the pointer leaves.
  hoverColor_ = CurrentColor();
  btnLabel->SetCaption(WideString(kColorPickerText));
}

void TSbColorPickerForm::btnColorDialogMouseLeave(TObject*) { ShowColor(hoverColor_); }

void TSbColorPickerForm::btnColorNoneClick(TObject*) { PickColor(clNone); }

void TSbColorPickerForm::btnColorNoneMouseEnter(TObject*) {
  // Must come before ShowColor, which overwrites the current preview.
  hoverColor_ = CurrentColor();
  ShowColor(clNone);
}

void TSbColorPickerForm::btnColorNoneMouseLeave(TObject*) { ShowColor(hoverColor_); }

void TSbColorPickerForm::imgPaletteMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  // Takes the previewed colour, not the pixel under the pointer, so a click on a gap picks the
  // cell last passed over.
  PickColor(CurrentColor());
}

void TSbColorPickerForm::imgPaletteMouseMove(TObject*, TShiftState, int X, int Y) {
  TBitmap* b = imgPalette->Picture()->Bitmap();
  // The image can report positions outside its bitmap, where there is no pixel to read.
  if (X < 0 || Y < 0 || X >= b->Width() || Y >= b->Height()) return;
  const TColor pixel = b->Canvas()->Pixels(X, Y);
  if (pixel != kPaletteBackground) ShowColor(pixel);
}

void TSbColorPickerForm::SbTabControl1ActiveTabChange(TObject*, int) { LayoutSheets(); }

void TSbColorPickerForm::SbColorListBox1Click(TObject*) { PickColor(SbColorListBox1->Selected()); }

// The top panel looks like a docked toolbar.
void TSbColorPickerForm::SbPanel1DrawBackground(TObject*, TCanvas* ACanvas, const RECT& ARect,
                                                TSbPaintStage PaintStage, bool& PaintDefault) {
  if (PaintStage != pstPrePaint) return;
  PaintDefault = false;
  switch (GetSkinManager()->GetSkinKind()) {
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(ACanvas, ARect, skncDock, sknsNormal, true, false);
      CurrentSkin()->PaintComponentBackground(ACanvas, ARect, skncToolbar, sknsNormal, true, false);
      break;
    case skkThemes:
      FillRectColor(ACanvas, ARect, clBtnFace);
      PaintThemedComponent(ACanvas, ARect, skncToolbar, true, false, false, false);
      break;
    default:
      FillRectColor(ACanvas, ARect, clBtnFace);
      break;
  }
}

// Compares positions only: a foreign window lying over the form still counts as inside. Without a
// window the answer is false.
bool TSbColorPickerForm::PointerInClientArea() {
  if (!HandleAllocated()) return false;
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  RECT client;
  GetClientRect(Handle(), &client);
  return PtInRect(&client, p) != 0;
}

// Starts the eye dropper. The drag object has to exist before the form takes the capture, because
// WndProc treats mouse messages as part of a drag only while dragObject_ is set. A second press
// during a drag is ignored.
void TSbColorPickerForm::btnColorPickerMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft || dragObject_) return;
  TSbColorPickerDragObject* drag = nullptr;
  btnColorPickerStartDrag(Sender, drag);
  if (!dragObject_) return;
  // The form follows the pointer until the button is let go.
  if (HandleAllocated()) SetCapture(Handle());
  if (Screen) Screen->SetCursor(dragObject_->GetDragCursor(true, 0, 0));
}

void TSbColorPickerForm::btnColorPickerStartDrag(TObject*, TSbColorPickerDragObject*& DragObject) {
  // The preview from before the drag, put back when the drag ends without a choice.
  hoverColor_ = CurrentColor();
  Timer1->SetEnabled(true);
  delete dragObject_;
  dragObject_ = new TSbColorPickerDragObject(btnColorPicker);
  DragObject = dragObject_;
}

void TSbColorPickerForm::EndEyeDropperDrag(bool cancelled) {
  TSbColorPickerDragObject* drag = dragObject_;
  if (!drag) return;
  POINT p;
  GetCursorPos(&p);
  drag->SetDragTarget(cancelled ? nullptr : WindowFromPoint(p));
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
  if (Screen) Screen->SetCursor(crDefault);
  btnColorPickerEndDrag(btnColorPicker, drag->DragTarget(), p.x, p.y);
}

void TSbColorPickerForm::btnColorPickerEndDrag(TObject*, HWND Target, int, int) {
  Timer1->SetEnabled(false);
  imgColorPicker->SetVisible(false);
  btnColorPicker->SetVisible(true);
  // A null target stands for a cancelled drag, and a release over the form itself is no choice
  // either. Otherwise the preview is picked, which is the colour of the last timer tick; the
  // screen is not read again.
  if (!Target || PointerInClientArea())
    ShowColor(hoverColor_);
  else
    PickColor(CurrentColor());
  TSbColorPickerDragObject* drag = dragObject_;
  dragObject_ = nullptr;
  delete drag;
}

void TSbColorPickerForm::Timer1Timer(TObject*) {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  // Nothing is magnified while the main window is minimised.
  if (main && main->HandleAllocated() && IsIconic(main->Handle())) return;
  if (dragObject_ && !PointerInClientArea()) {
    if (!imgColorPicker->Visible()) {
      btnColorPicker->SetVisible(false);
      imgColorPicker->SetVisible(true);
      SbTabControl1->Invalidate();
    }
    TBitmap* b = imgColorPicker->Picture()->Bitmap();
    const int w = std::max(imgColorPicker->Width(), 1), h = std::max(imgColorPicker->Height(), 1);
    // Sets the size on the first tick, after LayoutSheets has emptied the bitmap, and again after
    // a resize. The lower limit of 1 above avoids an empty bitmap.
    if (b->Width() != w || b->Height() != h) {
      b->SetPixelFormat(pf24bit);
      b->SetSize(w, h);
    }
    const TColor c = SbMagnify(b->Canvas(), RECT{0, 0, w, h}, true, 20);
    imgColorPicker->Invalidate();
    ShowColor(c);
  } else {
    imgColorPicker->SetVisible(false);
    btnColorPicker->SetVisible(true);
  }
}

void TSbColorPickerForm::WndProc(TMessage& m) {
  if (dragObject_) {
    switch (m.Msg) {
      case WM_MOUSEMOVE:
        // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor is set on each
        // move.
        if (Screen) ::SetCursor(Screen->Cursors(crSbEyeDropper));
        m.Result = 0;
        return;
      case WM_LBUTTONUP:
        EndEyeDropperDrag(false);
        m.Result = 0;
        return;
      case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(m.LParam) != (HandleAllocated() ? Handle() : nullptr)) EndEyeDropperDrag(true);
        break;
      default:
        break;
    }
  }
  TForm::WndProc(m);
}

// ---- Colour popup menu -----------------------------------------------------

TSbColorEditPopupMenu::TSbColorEditPopupMenu(TComponent* owner) : TSbFormPopupMenu(owner) {
  SetBorderStyle(pbsSizeableRightBottom);
}

// The picker form is the default; a handler may put another class in its place, but is not asked
// while the menu is being destroyed.
TClass TSbColorEditPopupMenu::DoGetPopupFormClass() {
  TClass cls = TSbColorPickerForm::StaticClass();
  if (OnGetPopupFormClass && !TearingDown()) OnGetPopupFormClass(this, cls);
  return cls;
}

TSbColorEditPopupMenu* ColorEditPopupMenu() { return g_colorPopup; }

// The popup has no owner, so the closing step has to free it; FreeAndNil also makes
// ColorEditPopupMenu return null from then on. The test for an existing popup lets the start-up
// step run twice without making a second one.
void RegisterColorPickerUnit() {
  RegisterUnit(
      "SbColorPicker", urApplication + 31,
      [] {
        RegisterEyeDropperCursor();
        if (!g_colorPopup) g_colorPopup = new TSbColorEditPopupMenu(nullptr);
      },
      [] { FreeAndNil(g_colorPopup); });
}

}  // namespace kelnor
