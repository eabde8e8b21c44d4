// The preview pane on the right of the first main tab: the file selected in
// the material list or in the linked-documents list is shown as a picture
// (zoomable image view; TIFF scans through libtiff), as text in a read-only
// memo, or in the web browser host (HTML, HTM, PDF); Word documents are
// handed to Word. A caption line under the pane names the file with its
// size, the picture's dimensions and its date.
//
// The main window keeps its panels, option controls and the window state
// that other features read (PreviewKind, PreviewBrowserFile, the two stored
// scales); it hands them to the pane, which creates the views inside the
// panels, a bottom bar in each panel, the zoom buttons and their timers.
#pragma once

#include "app/KelnorState.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"

namespace kelnor {

class TImgView32;
class TSxMemo;
class TWebHost;

// What the main window hands over. Pointers marked optional may be null;
// the pane then leaves that part alone.
struct TPreviewControls {
  TSbPanel* PanelImage = nullptr;
  TSbPanel* PanelBrowser = nullptr;
  TSbPanel* PanelText = nullptr;
  TSbRadioButton* rbBeeldVullend = nullptr;
  TSbRadioButton* rbPercentage = nullptr;
  TSbComboBox* ScaleCombo = nullptr;
  TSbLabel* NaamLabel = nullptr;
  TSbLabel* lbMateriaal = nullptr;
  TSbCheckBox* cbViewerActief = nullptr;
  TSbCheckBox* cbWordWrap = nullptr;
  TListBox* ListBoxDocs = nullptr;
  TListBox* ListBoxDocs2 = nullptr;
  TSbTabControl* OutputTabControl = nullptr;
  TSbRadioGroup* rgOutPut = nullptr;      // optional: the state's ShowPaths otherwise
  TSbButton* btnGoBigViewer = nullptr;    // optional: moves to the bottom bar shown
  TWebHost* WebBrowser2 = nullptr;      // optional: the big viewer's browser
  // Optional: viewer on and off changes these widths.
  TSbPanel* RightPanel = nullptr;
  TSbPanel* leftPanel = nullptr;
  TSbTabControl* TabControl = nullptr;
  // Window state (required).
  int* PreviewKind = nullptr;
  AnsiString* PreviewBrowserFile = nullptr;
  double* MaterialPreviewScale = nullptr;
  double* LinkedPreviewScale = nullptr;
  int* SelectedLinkedIndex = nullptr;
};

class TBitmap32;

// Loads a picture file (any registered format but TIFF) into target as the
// preview does, in bounded memory: a PNG or BMP whose header declares more
// than PreviewMaxPixels is refused before it is decoded; a JPEG is decoded
// at a half, a quarter or an eighth of its size when that brings it within
// the limit; whatever is still larger is refused before target is sized.
// Raises EPictureTooLarge (TiffReader.h) for a refused picture and the
// loader's own errors otherwise.
void LoadPreviewPicture(const AnsiString& path, TBitmap32* target);

class TPreviewPane : public TComponent {
  KELNOR_CLASS(TPreviewPane, TComponent)
 public:
  TPreviewPane(TComponent* owner, TKelnorState& state, const TPreviewControls& controls);
  ~TPreviewPane() override;

  // Previews the current row of the material list / of the linked list.
  void ShowImage();
  void ShowImageDocs();
  // 1 text, 2 image, 3 browser, 0 clear; any other value does nothing.
  void ShowPreviewPanel(int kind);
  // The text after the name in the caption line.
  AnsiString ImageInfoCaption(const AnsiString& path);
  // The nominal scale of fill mode for the picture in the view.
  float FitScale();
  void ApplyWordWrap();

  // Event handlers (the pane binds those of its own controls; the window
  // binds cbViewerActiefClick, cbWordWrapClick and rbBeeldVullendClick).
  void cbViewerActiefClick(TObject* sender);
  void cbWordWrapClick(TObject* sender);
  void rbBeeldVullendClick(TObject* sender);
  void ScaleComboChange(TObject* sender);
  void BtnPlusMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void BtnPlusMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void BtnMinMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void BtnMinMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void TimerPlusTimer(TObject* sender);
  void TimerMinTimer(TObject* sender);
  void BtnFitClick(TObject* sender);
  void ImageMouseWheel(TObject* sender, TShiftState shift, int wheelDelta, POINT mousePos, bool& handled);
  void ImageMouseWheelDown(TObject* sender, TShiftState shift, POINT mousePos, bool& handled);
  void ImageMouseWheelUp(TObject* sender, TShiftState shift, POINT mousePos, bool& handled);

  // What the pane creates.
  TImgView32* Image;
  TSxMemo* Memo;
  TWebHost* WebBrowser;
  TSbPanel *SbPanel3, *SbPanel4, *SbPanel5;  // bottom bars: image, text, browser
  TSbButton *BtnPlus, *BtnMin, *BtnFit;
  TTimer *TimerPlus, *TimerMin;

  // The combo's 17 percentages, padded as the list shows them.
  static const char* const ScaleItems[17];

 private:
  enum TListSide { lsMaterial, lsLinked };
  void Preview(TListSide side, const AnsiString& path, const AnsiString& shownName);
  void PictureSteps(TListSide side);
  void OpenInWord(const AnsiString& path);
  // The scale of the output tab shown (null on other tabs).
  double* StoredScale();
  void SetComboPercent(int percent);
  // A zoom step: the new scale from the view's, in single precision, clamped.
  void Zoom(float scale, bool scaleMode);
  bool ShowsPaths() const;

  TKelnorState& S;
  TPreviewControls C;
  bool FComboSync = false;  // the pane writes the combo text: no change handling
  // A browser page was opened since the last clear (the big viewer's
  // browser only ever opens the page the pane's browser opened).
  bool FBrowserUsed = false;
  // Stand-ins for state the window did not hand over.
  int FPreviewKind = 0;
  AnsiString FPreviewBrowserFile;
  double FMaterialScale = 0.5, FLinkedScale = 0.5;
  int FSelectedLinked = 0;
};

}  // namespace kelnor
