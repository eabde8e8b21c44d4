// The preview pane on the right of the first main tab: the file selected in
// the material list or in the linked-documents list is shown as a picture
// (zoomable image view; TIFF scans through libtiff), as text in a read-only
// memo, or in the web browser host (HTML, HTM, PDF); Word documents are
// handed to Word. A caption line under the pane names the file with its
// size, the picture's dimensions and its date.
//
// The pane is a component owned by the main window. It builds its controls
// on the parent it is given (the fill and percentage choice, the scale
// combo, the big-viewer button, the three view panels with their bottom
// bars, the caption line), keeps the state the window reads (the kind
// shown, the browser's file, the two stored scales) and offers both through
// typed accessors. What it only reads or captions belongs to the window and
// comes in TPreviewLinks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/KelnorState.h"
#include "app/TextPreview.h"
#include "app/TiffReader.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/LowLevel.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"
#include "support/SxMemo.h"

namespace kelnor {

class TImgView32;
class TPreviewWorker;
struct TDrawResult;
using TPreviewDrawResult = TDrawResult;

class TWebHost;

// The window's controls the pane reads or captions. Pointers marked
// optional may be null; the pane then leaves that part alone.
struct TPreviewLinks {
  TSbLabel* lbMateriaal = nullptr;        // the caption line under the lists
  TSbCheckBox* cbViewerActief = nullptr;
  TListBox* ListBoxDocs = nullptr;
  TListBox* ListBoxDocs2 = nullptr;
  TSbTabControl* OutputTabControl = nullptr;
  TSbRadioGroup* rgOutPut = nullptr;      // optional: the state's ShowPaths otherwise
  TWebHost* WebBrowser2 = nullptr;        // optional: the big viewer's browser
  // Optional: viewer on and off changes these widths. RightPanel holds the
  // views and the caption line; SetLeftWidth gives the column of the lists
  // left of it its new width (the window lays the tab out again).
  TSbPanel* RightPanel = nullptr;
  std::function<void(int width)> SetLeftWidth;
  TSbTabControl* TabControl = nullptr;
  // The current row of the linked list (the window keeps it apart from the
  // list's own item index); empty: the list's item index.
  std::function<int()> LinkedRow;
};

class TBitmap32;

// Gives a browser of the main window the print settings the window keeps
// with both of its browsers (margins of 19.05 mm, the page header and
// footer); nothing prints from them, the settings are only kept.
void SetMainFormBrowserPrintOptions(TWebHost* browser);

// What the preview's loader tells of a picture besides its pixels.
struct TPreviewPictureInfo {
  // The picture's own size (upright), before any reduction while it decoded.
  int64_t width = 0, height = 0;
  // Of a drawing: the records left out of its playback, and their kinds
  // (a few names, the most frequent first).
  int64_t leftOut = 0;
  AnsiString leftOutKinds;
};

// Loads a picture file (any registered format, TIFF too) into target as
// the preview does, in bounded memory. With a wanted size (wantWidth x
// wantHeight, the size it is shown at, fitted) a picture is decoded
// reduced where it is shown smaller: a TIFF or PNG by the largest power of
// two that leaves it no smaller than shown (PreviewReduction), decoding
// each piece once and never holding the full-size picture; a JPEG at a
// half, a quarter or an eighth of its size by the codec's own scaling; a
// drawing is played at the size it is shown. Without one, pictures keep
// their size within the limit. A TIFF or PNG beyond PreviewMaxPixels is
// reduced by the power of two that brings it within (an interlaced PNG,
// whose rows come in passes over the whole picture, is refused instead);
// a BMP whose header declares more, or an icon whose image the preview
// shows (the one chosen for the system's icon size) does, is refused
// before it is decoded; a JPEG is decoded at a half, a quarter or an
// eighth of its size when that brings it within the limit, and one whose
// coefficients the codec would not hold (JpegMaxCoefficientBytes) is
// refused with that reason, one beyond the limit whose data cannot hold
// its blocks as a file it cannot load; whatever is still larger is refused
// before target is sized. A picture with transparent parts of its own
// (PNG) shows them as ground (the view's colour). Raises EPictureTooLarge
// (TiffReader.h) for a refused picture and the loader's own errors
// otherwise. info (optional) receives the picture's own size and what of a
// drawing was left out.
void LoadPreviewPicture(const AnsiString& path, TBitmap32* target, TColor32 ground = 0xFFFFFFFF, int wantWidth = 0,
                        int wantHeight = 0, TPreviewPictureInfo* info = nullptr);
// The caption's note on a drawing whose playback left records out (empty
// when none was): how many, of which kinds, and that it may be incomplete.
AnsiString LeftOutCaption(const TPreviewPictureInfo& info);

class TIniFile;

class TPreviewPane : public TComponent {
  KELNOR_CLASS(TPreviewPane, TComponent)
 public:
  // Builds the pane's controls on parent (owned by the pane).
  TPreviewPane(TComponent* owner, TKelnorState& state, TWinControl* parent, const TPreviewLinks& links);
  ~TPreviewPane() override;

  // ---- Controls (typed accessors)
  TSbPanel* PanelImage() const { return FPanelImage; }
  TSbPanel* PanelBrowser() const { return FPanelBrowser; }
  TSbPanel* PanelText() const { return FPanelText; }
  TSbRadioButton* rbBeeldVullend() const { return FrbBeeldVullend; }
  TSbRadioButton* rbPercentage() const { return FrbPercentage; }
  TSbComboBox* ScaleCombo() const { return FScaleCombo; }
  TSbButton* btnGoBigViewer() const { return FbtnGoBigViewer; }
  // Word wrap of the text view, on the text panel's bar.
  TSbCheckBox* cbWordWrap() const { return FcbWordWrap; }
  TSbLabel* NaamLabel() const { return FNaamLabel; }
  TImgView32* Image() const { return FImage; }
  TPreviewMemo* Memo() const { return FMemo; }
  TWebHost* WebBrowser() const { return FWebBrowser; }
  // The bottom bars of the image, text and browser panels.
  TSbPanel* SbPanel3() const { return FSbPanel3; }
  TSbPanel* SbPanel4() const { return FSbPanel4; }
  TSbPanel* SbPanel5() const { return FSbPanel5; }
  TSbButton* BtnPlus() const { return FBtnPlus; }
  TSbButton* BtnMin() const { return FBtnMin; }
  TSbButton* BtnFit() const { return FBtnFit; }
  TTimer* TimerPlus() const { return FTimerPlus; }
  TTimer* TimerMin() const { return FTimerMin; }
  // Looks after the picture being drawn while one is (see PicturePending).
  TTimer* WorkerTimer() const { return FWorkerTimer; }

  // ---- State
  // The view that shows the current file; the main tab change moves it.
  TPreviewKind Kind() const { return FKind; }
  void SetKind(TPreviewKind kind) { FKind = kind; }
  // The file the browser view opened last (the big viewer opens it again).
  const AnsiString& BrowserFile() const { return FBrowserFile; }
  // The percentage scales kept for the material and the linked list.
  double MaterialScale() const { return FMaterialScale; }
  void SetMaterialScale(double v) { FMaterialScale = v; }
  double LinkedScale() const { return FLinkedScale; }
  void SetLinkedScale(double v) { FLinkedScale = v; }

  // Previews the current row of the material list / of the linked list.
  // A picture is drawn by the preview's worker process (PreviewWorker.h):
  // until it comes, the caption says it is loading and the window's loop
  // goes on; the worker timer shows it, or says why it is not shown.
  void ShowImage();
  void ShowImageDocs();
  // Shows the panel of a text, image or browser view; None empties the
  // views and keeps the kind; Word (and any other value) does nothing.
  void ShowPreviewPanel(TPreviewKind kind);
  // A picture is being drawn for the view: it shows (or its refusal does)
  // once the window's loop has run the worker timer after it came.
  bool PicturePending() const;
  // The process that draws the pictures (its limits, for tests).
  TPreviewWorker& Worker() { return *FWorker; }
  // The text after the name in the caption line: the file's size, the
  // dimensions of the picture the view holds and its date.
  AnsiString ImageInfoCaption(const AnsiString& path);
  // The same for the file shown: a text's without a picture size.
  AnsiString InfoCaption(const AnsiString& path);
  // The nominal scale of fill mode for the picture in the view.
  float FitScale();
  void ApplyWordWrap();

  // ---- Settings, in the main window's settings file. The pane's keys lie
  // between the window's own in one section, so the window calls each pair
  // at the place of those keys: the view's start (the picture at half size,
  // the word wrap) and the fill mode with the kept scales.
  void LoadViewSettings(TIniFile& ini);
  void SaveViewSettings(TIniFile& ini) const;
  void LoadScaleSettings(TIniFile& ini);
  void SaveScaleSettings(TIniFile& ini) const;

  // Event handlers, bound by the pane (also to the window's viewer check box).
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
  void WorkerTimerTimer(TObject* sender);
  void BtnFitClick(TObject* sender);
  void ImageMouseWheel(TObject* sender, TShiftState shift, int wheelDelta, POINT mousePos, bool& handled);
  void ImageMouseWheelDown(TObject* sender, TShiftState shift, POINT mousePos, bool& handled);
  void ImageMouseWheelUp(TObject* sender, TShiftState shift, POINT mousePos, bool& handled);

  // The combo's 17 percentages, padded as the list shows them.
  static const char* const ScaleItems[17];

 private:
  enum TListSide { lsMaterial, lsLinked };
  void Preview(TListSide side, const AnsiString& path, const AnsiString& shownName);
  void PictureSteps(TListSide side);
  // Asks the worker for the picture of path (fitted: at the view's size, so
  // that a large one decodes reduced and a drawing plays at that size);
  // PictureArrived shows it.
  void DrawPicture(TListSide side, const AnsiString& path, const AnsiString& shownName);
  void PictureArrived(const TPreviewDrawResult& result);
  // Drops the picture being drawn (another file was chosen, or none).
  void DropPendingPicture();
  // The caption and the emptied views of a file that cannot be shown.
  void ShowNotShown(TListSide side, const AnsiString& caption);
  AnsiString ImageInfoCaption(const AnsiString& path, int64_t width, int64_t height);
  void OpenInWord(const AnsiString& path);
  // Empties the picture and the text view after a file failed to show.
  void ForgetShownFile();
  // The scale kept for the output tab shown (null on other tabs).
  double* StoredScale();
  int LinkedRow() const;
  // The one material row the user chose, -1 when none is.
  int ChosenMaterialRow() const;
  void SetComboPercent(int percent);
  // A zoom step: the new scale from the view's, in single precision, clamped.
  void Zoom(float scale, bool scaleMode);
  // The view's scale as the user reads it: of the picture's own size (the
  // bitmap the view scales may hold it reduced), and setting it.
  float ShownScale() const;
  void ApplyShownScale(float scale);
  // The shown bitmap's width to the picture's own (1 for an empty view).
  double Reduction() const;
  // Asks the worker again for the picture shown, at the size scale shows
  // it (its own pixels from 100 %), when the bitmap holds fewer pixels
  // than that: a picture loaded reduced to the fitted view is zoomed in on
  // sharp, not enlarged. The view keeps the reduced bitmap meanwhile, and
  // also when the worker cannot draw the larger one.
  void SharpenFor(float scale);
  bool ShowsPaths() const;

  TKelnorState& S;
  TPreviewLinks C;
  TSbPanel *FPanelImage, *FPanelBrowser, *FPanelText;
  TSbRadioButton *FrbBeeldVullend, *FrbPercentage;
  TSbComboBox* FScaleCombo;
  TSbButton* FbtnGoBigViewer;
  TSbCheckBox* FcbWordWrap;
  TSbLabel* FNaamLabel;
  TImgView32* FImage;
  TPreviewMemo* FMemo;
  TWebHost* FWebBrowser;
  TSbPanel *FSbPanel3, *FSbPanel4, *FSbPanel5;
  TSbButton *FBtnPlus, *FBtnMin, *FBtnFit;
  TTimer *FTimerPlus, *FTimerMin;
  TTimer* FWorkerTimer;
  std::unique_ptr<TPreviewWorker> FWorker;
  // The picture asked of the worker: for which list, its file and its name.
  TListSide FPendingSide = lsMaterial;
  AnsiString FPendingPath, FPendingName;
  bool FComboSync = false;  // the pane writes the combo text: no change handling
  // A browser page was opened since the last clear (the big viewer's
  // browser only ever opens the page the pane's browser opened).
  bool FBrowserUsed = false;
  TPreviewKind FKind = TPreviewKind::None;
  AnsiString FBrowserFile;
  double FMaterialScale = 0.5, FLinkedScale = 0.5;
  // The shown bitmap's width to the picture's own (below 1 where it was
  // reduced while it decoded).
  double FReduced = 1.0;
  // The picture in the view: its file and its own size.
  AnsiString FShownPath;
  int64_t FPictureWidth = 0, FPictureHeight = 0;
  // The worker draws the picture in the view again, larger; it gave the
  // most it can.
  bool FSharpening = false;
  bool FSharpest = false;
};

}  // namespace kelnor
