// The colour list box (the named colours with swatches) and the colour
// popup: a form popup menu that shows a fresh picker form each time, with
// a palette, the colour list, an eye dropper with a magnifier, a no-colour
// button, and the current colour as a swatch and as text.
#pragma once

#include "framework/ui/Dialogs.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbFormPopup.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"

namespace kelnor {

// The eye-dropper cursor.
constexpr int crSbEyeDropper = 103;

enum TSbColorListBoxStyle {
  clbsStandardColors,
  clbsSystemColors,
  clbsIncludeNone,
  clbsIncludeDefault,
  clbsCustomColor,
  clbsPrettyNames,
  clbsNoneAsTransparent
};
// A set of styles: bit n stands for style n.
using TSbColorListBoxStyles = unsigned;
constexpr TSbColorListBoxStyles ColorListBit(TSbColorListBoxStyle s) { return 1u << s; }

// The text a colour name shows as: the name itself, or with pretty names
// a few fixed texts and otherwise the name without "cl" and with a space
// before each inner capital.
WideString ColorListDisplayName(const AnsiString& name, bool prettyNames);
// The 2 x 2 checkerboard of "no colour": white and silver squares.
void DrawColorCheckerboard(TCanvas* canvas, const RECT& r);
// Fills r with a stretched copy of the screen around the cursor
// (round(width x zoom / 100) by round(height x zoom / 100) pixels; zoom
// 100 when negative), optionally with a cross-hair, and answers the
// canvas pixel at the centre.
TColor SbMagnify(TCanvas* canvas, const RECT& r, bool crossHair, int zoomPercent);

class TSbColorListBox : public TSbListBox {
  KELNOR_CLASS(TSbColorListBox, TSbListBox)
 public:
  explicit TSbColorListBox(TComponent* owner = nullptr);
  // Without a window the stored value; with one, the selected line's
  // colour (clNone when no line is selected).
  TColor Selected();
  void SetSelected(TColor v);
  // The colour list's styles (the list box's own drawing style stays
  // owner-drawn).
  TSbColorListBoxStyles Style() const { return style_; }
  void SetStyle(TSbColorListBoxStyles v);
  int ColorCount() { return Items()->Count(); }
  TColor Colors(int index);
  // The lines wait for the window (and for the end of loading).
  bool FillPending() const { return fillPending_; }

 protected:
  void CreateWnd() override;
  void Loaded() override;
  bool DoDrawItem(TCanvas* canvas, RECT& r, int index, TOwnerDrawState state, TSbPaintStage stage) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void DblClick() override;
  // Lets the user choose the custom line's colour in the colour dialog.
  void EditCustomColor();

 private:
  void Fill();
  TColor storedSelected_ = clBlack;
  TSbColorListBoxStyles style_ =
      ColorListBit(clbsStandardColors) | ColorListBit(clbsSystemColors) | ColorListBit(clbsNoneAsTransparent);
  bool fillPending_ = false;
};

// The drag object of the eye dropper: its cursor is always the dropper,
// its target the window under the pointer where the drag ended.
class TSbColorPickerDragObject : public TObject {
 public:
  explicit TSbColorPickerDragObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_; }
  TCursor GetDragCursor(bool, int, int) const { return crSbEyeDropper; }
  HWND DragTarget() const { return dragTarget_; }
  void SetDragTarget(HWND w) { dragTarget_ = w; }

 private:
  TControl* control_;
  HWND dragTarget_ = nullptr;
};

class TSbColorPickerForm : public TForm {
  KELNOR_CLASS(TSbColorPickerForm, TForm)
 public:
  explicit TSbColorPickerForm(TComponent* owner = nullptr);
  ~TSbColorPickerForm() override;

  TSbPanel* SbPanel1;
  TSbButton* btnColor;
  TSbLabel* btnLabel;
  TSbSpeedButton* btnColorNone;
  TSbSpeedButton* btnColorDialog;
  TSbTabControl* SbTabControl1;
  TImage* imgPalette;
  TSbColorListBox* SbColorListBox1;
  TSbButton* btnColorPicker;
  TImage* imgColorPicker;
  TTimer* Timer1;
  TColorDialog* ColorDialog1;
  TImageList* ImageList1;

  // The colour shown now (btnColor's glow colour).
  TColor CurrentColor() const { return btnColor->CaptionGlowColor(); }
  // The last colour picked (clNone before the first pick).
  TColor PickedColor() const { return pickedColor_; }
  TSbColorPickerDragObject* DragObject() const { return dragObject_; }
  void ShowColor(TColor c);
  // Shows and keeps the colour and closes the open form popup menu with
  // Selected set.
  void PickColor(TColor c);
  // Lays out the sheet of the active tab.
  void LayoutSheets();

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormShow(TObject* Sender);
  void btnColorDraw(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                    bool& PaintDefault);
  void btnColorDialogClick(TObject* Sender);
  void btnColorDialogDraw(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                          bool& PaintDefault);
  void btnColorDialogMouseEnter(TObject* Sender);
  void btnColorDialogMouseLeave(TObject* Sender);
  void btnColorNoneClick(TObject* Sender);
  void btnColorNoneMouseEnter(TObject* Sender);
  void btnColorNoneMouseLeave(TObject* Sender);
  void btnColorPickerStartDrag(TObject* Sender, TSbColorPickerDragObject*& DragObject);
  void btnColorPickerEndDrag(TObject* Sender, HWND Target, int X, int Y);
  void imgPaletteMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void imgPaletteMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void SbTabControl1ActiveTabChange(TObject* Sender, int TabIndex);
  void SbColorListBox1Click(TObject* Sender);
  void SbPanel1DrawBackground(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, TSbPaintStage PaintStage,
                              bool& PaintDefault);
  void Timer1Timer(TObject* Sender);

 protected:
  void WndProc(TMessage& m) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged))
  // A picker hosted in a popup shows as a child: it runs FormShow then.
  void CMShowingChanged(TMessage& m);

 private:
  void btnColorPickerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void EndEyeDropperDrag(bool cancelled);
  bool PointerInClientArea();
  TColor pickedColor_ = clNone;
  TColor hoverColor_ = clNone;
  TSbColorPickerDragObject* dragObject_ = nullptr;
};

// A form popup menu that shows a fresh picker form at each popup.
class TSbColorEditPopupMenu : public TSbFormPopupMenu {
  KELNOR_CLASS(TSbColorEditPopupMenu, TSbFormPopupMenu)
 public:
  explicit TSbColorEditPopupMenu(TComponent* owner = nullptr);

 protected:
  TClass DoGetPopupFormClass() override;
};

// The process's colour popup menu (made at start-up, freed at the end).
TSbColorEditPopupMenu* ColorEditPopupMenu();
// The eye-dropper cursor and the colour popup menu of the process.
void RegisterColorPickerUnit();

}  // namespace kelnor
