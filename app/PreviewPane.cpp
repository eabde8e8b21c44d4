#include "app/PreviewPane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/ControlBuilders.h"
#include "app/GeneralRoutines.h"
#include "app/MyIniFiles.h"
#include "app/MyIniUtils.h"
#include "app/PngReduced.h"
#include "app/PreviewWorker.h"
#include "app/TiffReader.h"
#include "browser/WebHost.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ole/OleAuto.h"
#include "imaging/ImgView32.h"
#include "imaging/LowLevel.h"
#include "imaging/Resamplers.h"
#include "support/PBClipBoard.h"
#include "support/StrMan.h"
#include "support/SxMemo.h"
#include "unicode/UniStdCtrls.h"


namespace kelnor {

KELNOR_IMPLEMENT(TPreviewPane, TComponent)

namespace {

const AnsiString kCannotLoad = "  kan bestand niet laden, niet zichtbaar in viewer";
// A picture the loader refused for a reason it tells in Dutch: the reason
// follows the generic line, so that the user knows what is wrong with it.
AnsiString CannotLoadBecause(const Exception& e) { return kCannotLoad + " - " + e.Message(); }
// A text that cannot be read: the caption names the file, as every other
// caption of a text does, and why where the reading tells it.
AnsiString CannotLoadText(const AnsiString& name, const AnsiString& reason = "") {
  return kCannotLoad + " - " + Trim(name) + (reason.empty() ? "" : ": " + reason);
}
bool IsTextFile(const AnsiString& path) { return LowerCase(ExtractFileExt(path)) == ".txt"; }
const AnsiString kNotInViewer = "  niet zichtbaar in viewer";
// After the name while the worker draws the picture.
const AnsiString kLoading = " [wordt geladen...]";
// How often the window looks at the worker while it draws.
constexpr unsigned kWorkerPollMs = 10;

constexpr float kZoomMax = 20.0f;
constexpr float kZoomMin = 0.2f;

// The bottom bar of a panel.
TSbPanel* MakeBar(TComponent* owner, TSbPanel* panel) {
  auto* bar = new TSbPanel(owner);
  bar->SetParent(panel);
  bar->SetHeight(34);
  bar->SetAlign(alBottom);
  bar->SetShowCaption(false);
  bar->SetBorders(false);
  return bar;
}

using build::Make;

TSbButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int width, const AnsiString& caption) {
  return Make<TSbButton>(owner, parent, left, 5, width, 25, caption);
}

bool ValidRow(const TStrings* list, int row) { return list && row >= 0 && row < list->Count(); }

// The width and height a PNG or BMP file declares in its header, or the
// image of an icon that the preview shows (the one chosen for the system's
// icon size) declares in its own header, read before the picture is
// decoded; false for other files or a short header.
bool DeclaredSize(const AnsiString& path, const AnsiString& ext, int64_t& width, int64_t& height) {
  if (ext != ".png" && ext != ".bmp" && ext != ".ico") return false;
  uint8_t head[32] = {};
  int64_t got = 0;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    if (ext == ".ico") return IconShownSize(&file, width, height);
    got = file.Read(head, sizeof head);
  } catch (...) {
    return false;  // the loader reports what is wrong with the file
  }
  auto be32 = [&](int at) { return int64_t(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
  auto le32 = [&](int at) { return int32_t(uint32_t(head[at]) | head[at + 1] << 8 | head[at + 2] << 16 | uint32_t(head[at + 3]) << 24); };
  auto le16 = [&](int at) { return int64_t(head[at]) | int64_t(head[at + 1]) << 8; };
  if (ext == ".png") {
    if (got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    width = be32(16);
    height = be32(20);
    return true;
  }
  if (got < 26 || head[0] != 'B' || head[1] != 'M') return false;
  if (le32(14) == 12) {  // the old core header: 16-bit sizes
    width = le16(18);
    height = le16(20);
  } else {
    width = le32(18);
    height = std::abs(int64_t(le32(22)));
  }
  return true;
}

void RefuseWhenTooLarge(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width * height > PreviewMaxPixels)
    throw EPictureTooLarge(PictureTooLargeText(width, height));
}

// What of a drawing its loading and its playback left out: the records
// and their kinds, the most frequent first (at most four named).
void NoteLeftOut(const TMetafile& metafile, TPreviewPictureInfo& info) {
  std::vector<std::pair<int64_t, std::string>> kinds;
  for (const auto& [kind, count] : metafile.LeftOutOnLoadKinds())
    kinds.emplace_back(count, MetafileKindName(kind, true));
  for (const auto& [kind, count] : metafile.LastPlay().skippedKinds)
    kinds.emplace_back(count, MetafileKindName(kind, false));
  std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  info.leftOut = metafile.LeftOutOnLoad() + metafile.LastPlay().skipped;
  info.leftOutKinds.clear();
  for (size_t i = 0; i < kinds.size() && i < 4; ++i) info.leftOutKinds += (i ? ", " : "") + kinds[i].second;
  if (kinds.size() > 4) info.leftOutKinds += ", ...";
}

}  // namespace


const char* const TPreviewPane::ScaleItems[17] = {
    "    20%", "    30%", "    40%", "    50%", "    60%", "    70%", "    80%", "    90%", "  100%",
    "  125%",  "  150%",  "  175%",  "  200%",  "  300%",  "  400%",  "  800%",  "1600%"};

TPreviewPane::TPreviewPane(TComponent* owner, TKelnorState& state, TWinControl* parent, const TPreviewLinks& links)
    : TComponent(owner), S(state), C(links) {
  // The options above the views.
  FrbBeeldVullend = Make<TSbRadioButton>(this, parent, 445, 14, 110, 18, "Beeldvullend");
  FrbPercentage = Make<TSbRadioButton>(this, parent, 445, 38, 90, 18, "Percentage:");
  FScaleCombo = Make<TSbComboBox>(this, parent, 538, 36, 70, 21);
  FbtnGoBigViewer = Make<TSbButton>(this, parent, 560, 10, 130, 25, "Ga naar grote viewer");
  FbtnGoBigViewer->SetHint(L"Ga naar grote viewer");
  FbtnGoBigViewer->SetShowHint(true);
  // The three view panels on one spot; the one shown is brought to front.
  FPanelImage = Make<TSbPanel>(this, parent, 435, 103, 280, 500);
  FPanelBrowser = Make<TSbPanel>(this, parent, 435, 103, 280, 500);
  FPanelText = Make<TSbPanel>(this, parent, 435, 103, 280, 500);
  for (TSbPanel* pn : {FPanelImage, FPanelBrowser, FPanelText}) {
    pn->SetBorderType(pbrSunken);
    pn->SetShowCaption(false);
  }
  FNaamLabel = Make<TSbLabel>(this, parent, 435, 610, 280, 14);
  // A long name and its picture caption are cut with an ellipsis at the end.
  // The label sized itself to its empty caption before it wrapped: it gets
  // its width back (a window that aligns it sets another).
  FNaamLabel->SetWrapping(twEndEllipsis);
  FNaamLabel->SetWidth(280);

  // Text panel: the memo over its bottom bar, which carries the word wrap.
  FSbPanel4 = MakeBar(this, FPanelText);
  FcbWordWrap = Make<TSbCheckBox>(this, FSbPanel4, 170, 8, 120, 18, " Regelafbreken");
  FMemo = new TPreviewMemo(this);
  FMemo->SetParent(FPanelText);
  FMemo->SetAlign(alClient);
  FMemo->SetReadOnly(true);
  FMemo->SetColor(clWhite);
  FMemo->Font()->SetName("Verdana");
  FMemo->SetScrollBars(ssVertical);

  // Image panel: the view over the zoom bar.
  FSbPanel3 = MakeBar(this, FPanelImage);
  FBtnPlus = MakeButton(this, FSbPanel3, 144, 62, "Zoom in");
  FBtnMin = MakeButton(this, FSbPanel3, 210, 62, "Zoom uit");
  FBtnFit = MakeButton(this, FSbPanel3, 318, 150, "afbeelding passend maken");
  FBtnFit->SetVisible(false);
  FImage = new TImgView32(this);
  FImage->SetParent(FPanelImage);
  FImage->SetAlign(alClient);
  FImage->Bitmap()->SetResampler(new TNearestResampler);
  FImage->ApplyScale(1.0f);
  FImage->SetScaleMode(smNormal);
  FImage->ScrollBars()->ApplyVisibility(svHidden);
  FImage->SetColor(clWhite);
  FImage->SetSizeGrip(sgNone);
  // A click on the picture takes the focus, so the wheel that follows
  // zooms the picture instead of scrolling the list that had the focus.
  FImage->SetTabStop(true);

  // Browser panel: the browser over an empty bar.
  FSbPanel5 = MakeBar(this, FPanelBrowser);
  FWebBrowser = new TWebHost(this);
  FWebBrowser->SetParent(FPanelBrowser);
  FWebBrowser->SetAlign(alClient);
  SetMainFormBrowserPrintOptions(FWebBrowser);
  FWebBrowser->Loaded();  // created in code: the run-time set-up runs here

  FTimerPlus = new TTimer(this);
  FTimerPlus->SetEnabled(false);
  FTimerPlus->SetInterval(50);
  FTimerPlus->SetOnTimer(TNotifyEvent(this, &TPreviewPane::TimerPlusTimer));
  FTimerMin = new TTimer(this);
  FTimerMin->SetEnabled(false);
  FTimerMin->SetInterval(50);
  FTimerMin->SetOnTimer(TNotifyEvent(this, &TPreviewPane::TimerMinTimer));
  FWorker = std::make_unique<TPreviewWorker>();
  FWorkerTimer = new TTimer(this);
  FWorkerTimer->SetEnabled(false);
  FWorkerTimer->SetInterval(kWorkerPollMs);
  FWorkerTimer->SetOnTimer(TNotifyEvent(this, &TPreviewPane::WorkerTimerTimer));

  FBtnPlus->OnMouseDown = TMouseEvent(this, &TPreviewPane::BtnPlusMouseDown);
  FBtnPlus->OnMouseUp = TMouseEvent(this, &TPreviewPane::BtnPlusMouseUp);
  FBtnMin->OnMouseDown = TMouseEvent(this, &TPreviewPane::BtnMinMouseDown);
  FBtnMin->OnMouseUp = TMouseEvent(this, &TPreviewPane::BtnMinMouseUp);
  FBtnFit->OnClick = TNotifyEvent(this, &TPreviewPane::BtnFitClick);
  // The wheel: the general handler leaves the event unhandled, so the
  // direction handlers decide.
  FImage->OnMouseWheel = TMouseWheelEvent([this](TObject* sender, TShiftState shift, int delta, POINT pos, bool& handled) {
    ImageMouseWheel(sender, shift, delta, pos, handled);
    if (handled) return;
    if (delta < 0)
      ImageMouseWheelDown(sender, shift, pos, handled);
    else if (delta > 0)
      ImageMouseWheelUp(sender, shift, pos, handled);
  });

  TUniStrings* items = FScaleCombo->Items();
  items->LockUpdate();
  items->Clear();
  for (const char* item : ScaleItems) items->Add(AnsiToWide(item));
  items->UnlockUpdate();
  FComboSync = true;
  FScaleCombo->SetText(L"50%");
  FComboSync = false;
  FScaleCombo->OnChange = TNotifyEvent(this, &TPreviewPane::ScaleComboChange);
  FcbWordWrap->OnClick = TNotifyEvent(this, &TPreviewPane::cbWordWrapClick);
  FrbBeeldVullend->OnClick = TNotifyEvent(this, &TPreviewPane::rbBeeldVullendClick);
  FrbPercentage->OnClick = TNotifyEvent(this, &TPreviewPane::rbBeeldVullendClick);
  if (C.cbViewerActief) C.cbViewerActief->OnClick = TNotifyEvent(this, &TPreviewPane::cbViewerActiefClick);
  // The text view is the one in front until a file is shown.
  ShowPreviewPanel(TPreviewKind::Text);
  FKind = TPreviewKind::None;
}

TPreviewPane::~TPreviewPane() {
  // The window's viewer box outlives the pane when another pane took it over.
  if (C.cbViewerActief && C.cbViewerActief->OnClick == TNotifyEvent(this, &TPreviewPane::cbViewerActiefClick))
    C.cbViewerActief->OnClick = nullptr;
}

int TPreviewPane::ChosenMaterialRow() const {
  // The current row counts only while it is selected: a Ctrl-click that
  // took it out of the selection, or a list whose selection went, leaves
  // it standing on a file the user did not choose.
  TListBox* box = C.ListBoxDocs;
  if (!box || !box->HandleAllocated()) return -1;
  const int current = box->ItemIndex();
  if (current >= 0 && current < box->Count() && box->Selected(current)) return current;
  if (box->SelCount() != 1) return -1;
  int row = -1;
  SendMessageA(box->Handle(), LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&row));
  return row;
}

int TPreviewPane::LinkedRow() const {
  if (C.LinkedRow) return C.LinkedRow();
  return C.ListBoxDocs2 ? C.ListBoxDocs2->ItemIndex() : -1;
}

bool TPreviewPane::ShowsPaths() const { return C.rgOutPut ? C.rgOutPut->ItemIndex() == 1 : S.ShowPaths; }

double* TPreviewPane::StoredScale() {
  const TOutputTab tab = C.OutputTabControl ? OutputTabAt(C.OutputTabControl->ActiveTabIndex()) : TOutputTab::Files;
  if (tab == TOutputTab::Files) return &FMaterialScale;
  if (tab == TOutputTab::Linked) return &FLinkedScale;
  return nullptr;
}

void TPreviewPane::SetComboPercent(int percent) {
  if (!FScaleCombo) return;
  FComboSync = true;
  FScaleCombo->SetText(IntToStr(percent) + "%");
  FComboSync = false;
}

// ---- Showing a file ---------------------------------------------------------------------

AnsiString TPreviewPane::ImageInfoCaption(const AnsiString& path) {
  return ImageInfoCaption(path, FImage->Bitmap()->Width(), FImage->Bitmap()->Height());
}

AnsiString TPreviewPane::ImageInfoCaption(const AnsiString& path, int64_t width, int64_t height) {
  return " [" + FormatSizeText(path) + "] [ bxh " + std::to_string(width) + "x" + std::to_string(height) + " pixels] " +
         "[" + GlobalStringManager()->FormatDate("dd mmm yyyy", GetFileDateTime(path)) + "]";
}

AnsiString TPreviewPane::InfoCaption(const AnsiString& path) {
  // A text has no picture size: the view still holds the last picture's.
  if (!IsTextFile(path)) return ImageInfoCaption(path);
  return " [" + FormatSizeText(path) + "] [" + GlobalStringManager()->FormatDate("dd mmm yyyy", GetFileDateTime(path)) +
         "]";
}

float TPreviewPane::FitScale() {
  const int w = FImage->Bitmap()->Width();
  const int h = FImage->Bitmap()->Height();
  const float vw = float(FImage->Width());
  const float vh = float(FImage->Height());
  if (w < h) return vh / float(h);
  if (h < w) return vw / float(w);
  // A square picture fits by the shorter side of the view, as the view
  // itself does; an empty one keeps its natural size.
  if (w == 0) return 1.0f;
  return std::min(vw, vh) / float(w);
}

void TPreviewPane::ShowPreviewPanel(TPreviewKind kind) {
  if (kind == TPreviewKind::None) {
    // Only a browser that opened a page has one to blank; waiting for the
    // blank page of a browser that shows nothing yet would stall every scan.
    // The big viewer's browser is hidden: it blanks while the pane's
    // browser is waited for, so two browsers cost no more than one wait.
    if (FBrowserUsed) {
      if (C.WebBrowser2) C.WebBrowser2->NavigateTo("about:blank");
      FWebBrowser->ClearToBlank();
      FBrowserUsed = false;
    }
    FImage->AssignBitmap(nullptr);
    FMemo->Lines()->Clear();
    return;
  }
  if (kind != TPreviewKind::Text && kind != TPreviewKind::Image && kind != TPreviewKind::Browser) return;
  // The panels and their bars by kind, text first.
  TSbPanel* panels[3] = {FPanelText, FPanelImage, FPanelBrowser};
  TSbPanel* bars[3] = {FSbPanel4, FSbPanel3, FSbPanel5};
  const int shownAt = static_cast<int>(kind) - static_cast<int>(TPreviewKind::Text);
  if (FbtnGoBigViewer) {
    FbtnGoBigViewer->SetParent(bars[shownAt]);
    FbtnGoBigViewer->SetBounds(10, 5, FbtnGoBigViewer->Width(), FbtnGoBigViewer->Height());
  }
  FKind = kind;
  for (int i = 0; i < 3; ++i)
    if (i != shownAt && panels[i]) panels[i]->SetVisible(false);
  if (TSbPanel* shown = panels[shownAt]) {
    shown->SetVisible(true);
    shown->BringToFront();
  }
}

void TPreviewPane::OpenInWord(const AnsiString& path) {
  // Word is started (or found running) with the document and stays open:
  // the object is let go without quitting it.
  TAutoObject word = ConnectOleObject("Word.Application");
  word.Set("Visible", TOleVariant(true));
  word.GetObject("Documents").Call("Open", {TOleVariant(WidePathOf(path))});
}

void TPreviewPane::PictureSteps(TListSide side) {
  ShowPreviewPanel(TPreviewKind::Image);
  if (FrbBeeldVullend && FrbBeeldVullend->Checked()) {
    FImage->SetScaleMode(smResize);
    const float s = FitScale();
    // The percentage of the picture's own size (the bitmap may be reduced).
    SetComboPercent(RoundHalfEven(double(s) * FReduced * 100));
    FImage->ApplyScale(s);
  } else if (FrbPercentage && FrbPercentage->Checked()) {
    FImage->SetScaleMode(smScale);
    const double stored = side == lsMaterial ? FMaterialScale : FLinkedScale;
    FImage->ApplyScale(float(stored));
    if (side == lsMaterial) SetComboPercent(RoundHalfEven(double(FImage->Scale()) * 100));
  }
}

void SetMainFormBrowserPrintOptions(TWebHost* browser) {
  TPrintOptions* print = browser->PrintOptions();
  TMargins* margins = print->Margins();
  margins->Left = margins->Right = margins->Top = margins->Bottom = 19.05;
  print->Header = "&w&bpagina &p van &P";
  print->Footer = "&u&b&d";
  print->HTMLHeader()->SetText("<HTML></HTML>");
  print->Orientation = poPortrait;
}

// The picture loader's result goes into the view's bitmap only once its
// size is known to be within the limit.
void LoadPreviewPicture(const AnsiString& path, TBitmap32* target, TColor32 ground, int wantWidth, int wantHeight,
                        TPreviewPictureInfo* info) {
  TPreviewPictureInfo own;
  TPreviewPictureInfo& said = info ? *info : own;
  said = TPreviewPictureInfo();
  const AnsiString ext = LowerCase(ExtractFileExt(path));
  if (ext == ".tif" || ext == ".tiff") {
    TPictureSize size;
    std::unique_ptr<TBitmap> tiff(LoadTiffAsBitmap(path, PreviewMaxPixels, wantWidth, wantHeight, &size));
    target->Assign(tiff.get());
    said.width = size.width;
    said.height = size.height;
    return;
  }
  int64_t width = 0, height = 0;
  bool interlaced = false;
  if (ext == ".png" && PngDeclaredSize(path, width, height, interlaced)) {
    // A PNG is read row by row and reduced as it decodes where the pane
    // shows it smaller, or where it is beyond the limit: the full picture
    // is never held. Only an interlaced one (its rows come in passes over
    // the whole picture) must be held whole, and stays within the limit.
    // Beyond the pixels a TIFF may have decoded it is refused as before.
    uint32_t factor = PreviewReduction(width, height, wantWidth, wantHeight);
    while (factor <= 64 && (width / factor) * (height / factor) > PreviewMaxPixels) factor *= 2;
    if (factor > 64 || width / factor == 0 || height / factor == 0 || width * height > TiffMaxDecodedPixels ||
        (interlaced && width * height > PreviewMaxPixels))
      throw EPictureTooLarge(PictureTooLargeText(width, height));
    if (factor > 1 && !interlaced) {
      LoadPngReduced(path, factor, target, ground);
      said.width = width;
      said.height = height;
      return;
    }
  } else if (DeclaredSize(path, ext, width, height)) {
    RefuseWhenTooLarge(width, height);
  }
  TPicture picture;
  picture.LoadFromFile(path);
  said.width = picture.Width();
  said.height = picture.Height();
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic())) {
    // A progressive JPEG keeps the coefficients of its whole picture while
    // it decodes, at any scale: what the codec would refuse to hold is
    // refused here, for that reason, before the view is sized for it.
    jpeg->SetScale(jsFullSize);
    const int64_t fullWidth = jpeg->Width(), fullHeight = jpeg->Height();
    said.width = fullWidth;
    said.height = fullHeight;
    // The codec decodes at a half, a quarter or an eighth of the size
    // where the pane shows the picture that small (or the limit asks it).
    const uint32_t wanted = PreviewReduction(fullWidth, fullHeight, wantWidth, wantHeight);
    const TJPEGScale scales[] = {jsFullSize, jsHalf, jsQuarter, jsEighth};
    for (int i = 0; i < 4; ++i) {
      jpeg->SetScale(scales[i]);
      if ((1u << (i + 1)) <= wanted && i < 3) continue;
      if (int64_t(jpeg->Width()) * jpeg->Height() <= PreviewMaxPixels) break;
    }
    // Beyond the limit even at an eighth the pixels are the reason, named
    // by the picture's own size; within it, the codec's memory may be.
    if (int64_t(jpeg->Width()) * jpeg->Height() > PreviewMaxPixels)
      throw EPictureTooLarge(PictureTooLargeText(fullWidth, fullHeight));
    if (jpeg->CoefficientBytes() > JpegMaxCoefficientBytes)
      throw EPictureTooLarge(
          PictureTooLargeText(fullWidth, fullHeight, jpeg->CoefficientBytes(), JpegMaxCoefficientBytes));
    // Nor is a picture beyond the limit decoded when its file cannot hold
    // its blocks: at any scale the decoder passes over all of them, for
    // seconds, to show filler. (One within the limit shows what it holds,
    // the rest grey, as ever.)
    if (fullWidth * fullHeight > PreviewMaxPixels && !jpeg->DataHoldsBlocks())
      throw EInvalidGraphic("JPEG image ends before its picture data");
  }
  TGraphic* graphic = picture.Graphic();
  auto* metafile = dynamic_cast<TMetafile*>(graphic);
  // A drawing is played at the size it is shown, fitted into the wanted
  // size (never larger than its own): the system draws every line at
  // least a pixel wide there, where a larger picture reduced afterwards
  // would lose the thin ones.
  int drawWidth = picture.Width(), drawHeight = picture.Height();
  if (metafile && wantWidth > 0 && wantHeight > 0 && drawWidth > 0 && drawHeight > 0) {
    const double scale = std::min({1.0, double(wantWidth) / drawWidth, double(wantHeight) / drawHeight});
    drawWidth = std::max(1, int(std::lround(drawWidth * scale)));
    drawHeight = std::max(1, int(std::lround(drawHeight * scale)));
  }
  RefuseWhenTooLarge(drawWidth, drawHeight);
  if (metafile) {
    metafile->SetWidth(drawWidth);
    metafile->SetHeight(drawHeight);
    target->Assign(&picture);
    NoteLeftOut(*metafile, said);
    return;
  }
  // A picture with transparent parts of its own (a PNG with alpha or a
  // transparent colour) stands on the view's ground, as an icon does; the
  // bitmap's plain assignment would draw it on black. Bitmaps and icons
  // keep their own ways of carrying transparency.
  const bool ownTransparency =
      graphic && graphic->Transparent() && !dynamic_cast<TBitmap*>(graphic) && !dynamic_cast<TIcon*>(graphic);
  if (!ownTransparency) {
    target->Assign(&picture);
    return;
  }
  target->BeginUpdate();
  auto changed = ScopeExit([&] {
    target->EndUpdate();
    target->Changed();
  });
  target->SetDimensions(graphic->Width(), graphic->Height());
  if (target->Empty()) return;
  std::fill(target->Bits(), target->Bits() + int64_t(target->Width()) * target->Height(), ground | 0xFF000000);
  TCanvas canvas;
  canvas.SetHandle(target->DC());
  auto letGo = ScopeExit([&] {
    canvas.SetHandle(nullptr);
    GdiFlush();
  });
  graphic->Draw(&canvas, RECT{0, 0, target->Width(), target->Height()});
  GdiFlush();
  target->ResetAlpha();
}

AnsiString LeftOutCaption(const TPreviewPictureInfo& info) {
  if (info.leftOut <= 0) return "";
  return "[" + std::to_string(info.leftOut) + (info.leftOut == 1 ? " onderdeel" : " onderdelen") + " niet getekend (" +
         info.leftOutKinds + "), tekening mogelijk onvolledig] ";
}

// The viewer chosen by the extension, for either list.
void TPreviewPane::Preview(TListSide side, const AnsiString& path, const AnsiString& shownName) {
  const AnsiString ext = LowerCase(ExtractFileExt(path));
  // Of a text cut short the caption says so first: a long name and the
  // file's size and date would push a note at the end past the ellipsis.
  // A text cut by the size limit says no more (the size follows in the
  // caption); one cut where the edit control's layout would take too long
  // says that this is why.
  AnsiString shownPart;
  if (ext == ".txt") {
    ShowPreviewPanel(TPreviewKind::Text);
    switch (LoadPreviewText(path, FMemo)) {
      case TTextCut::None: break;
      case TTextCut::Size: shownPart = "[alleen het begin getoond] "; break;
      case TTextCut::Layout: shownPart = "[alleen het begin getoond, alles tonen zou te lang duren] "; break;
    }
  } else if (ext == ".doc" || ext == ".docx") {
    ShowPreviewPanel(TPreviewKind::Word);
    OpenInWord(path);
  } else if (ext == ".html" || ext == ".htm" || ext == ".pdf") {
    ShowPreviewPanel(TPreviewKind::Browser);
    FBrowserFile = path;
    FBrowserUsed = true;
    FWebBrowser->NavigateTo(path);
  } else if (ext == ".tiff" || ext == ".tif") {
    if (side == lsLinked) {
      // The caption says the file is not shown, so no other file's picture
      // stays in view under it.
      if (FImage) FImage->AssignBitmap(nullptr);
      if (FNaamLabel) FNaamLabel->SetCaption(kNotInViewer);
      if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
      return;
    }
    DrawPicture(side, path, shownName);
    return;
  } else {
    DrawPicture(side, path, shownName);
    return;
  }
  const AnsiString lead = side == lsMaterial ? "  " : " ";
  if (FNaamLabel) FNaamLabel->SetCaption(WidePathOf(lead + shownPart + shownName + InfoCaption(path)));
}

void TPreviewPane::DrawPicture(TListSide side, const AnsiString& path, const AnsiString& shownName) {
  // The picture shown before goes at once: under the loading caption no
  // other file's picture stays in view.
  FImage->AssignBitmap(nullptr);
  ShowPreviewPanel(TPreviewKind::Image);
  FSharpening = false;
  FSharpest = false;
  FShownPath.clear();
  FReduced = 1.0;
  FPendingSide = side;
  FPendingPath = path;
  FPendingName = shownName;
  const AnsiString lead = side == lsMaterial ? "  " : " ";
  if (FNaamLabel) FNaamLabel->SetCaption(WidePathOf(lead + shownName + kLoading));
  // Fitted, the picture is wanted at the view's size: a large one decodes
  // reduced, a drawing plays at that size. At a percentage it keeps its own.
  const bool fill = FrbBeeldVullend && FrbBeeldVullend->Checked();
  FWorker->Draw(path, fill ? FImage->Width() : 0, fill ? FImage->Height() : 0, Color32(FImage->Color()));
  FWorkerTimer->SetEnabled(true);
}

bool TPreviewPane::PicturePending() const { return FWorker->Busy(); }

void TPreviewPane::DropPendingPicture() {
  FWorker->Cancel();
  FSharpening = false;
  FWorkerTimer->SetEnabled(false);
}

void TPreviewPane::WorkerTimerTimer(TObject*) {
  TPreviewDrawResult result;
  if (!FWorker->Busy())
    FWorkerTimer->SetEnabled(false);
  else if (FWorker->Poll(result, FImage->Bitmap()))
    PictureArrived(result);
}

void TPreviewPane::PictureArrived(const TPreviewDrawResult& result) {
  FWorkerTimer->SetEnabled(false);
  if (FSharpening) {
    FSharpening = false;
    // A picture the worker cannot draw larger (it failed, or the loader's
    // bound holds it at this size) is not asked for again.
    if (result.Status != TPreviewDrawStatus::Shown || FPictureWidth <= 0) {
      FSharpest = true;
      return;
    }
    // The same picture with more pixels: the user's scale stays.
    const float scale = ShownScale();
    const int shownWidth = FImage->Bitmap()->Width();
    const double before = FReduced;
    FReduced = shownWidth > 0 ? double(shownWidth) / double(FPictureWidth) : 1.0;
    if (FReduced <= before) FSharpest = true;
    ApplyShownScale(scale);
    SharpenFor(scale);
    return;
  }
  const TListSide side = FPendingSide;
  const AnsiString lead = side == lsMaterial ? "  " : " ";
  switch (result.Status) {
    case TPreviewDrawStatus::Shown:
      try {
        const int shownWidth = FImage->Bitmap()->Width();
        FReduced = result.PictureWidth > 0 && shownWidth > 0 ? double(shownWidth) / double(result.PictureWidth) : 1.0;
        FShownPath = FPendingPath;
        FPictureWidth = result.PictureWidth;
        FPictureHeight = result.PictureHeight;
        PictureSteps(side);
        TPreviewPictureInfo info;
        info.leftOut = result.LeftOut;
        info.leftOutKinds = result.LeftOutKinds;
        const AnsiString caption = result.PictureWidth > 0
                                       ? ImageInfoCaption(FPendingPath, result.PictureWidth, result.PictureHeight)
                                       : ImageInfoCaption(FPendingPath);
        if (FNaamLabel) FNaamLabel->SetCaption(WidePathOf(lead + LeftOutCaption(info) + FPendingName + caption));
      } catch (...) {
        ShowNotShown(side, kCannotLoad);  // the file went away meanwhile
      }
      break;
    case TPreviewDrawStatus::TooLarge: ShowNotShown(side, lead + result.Message); break;
    case TPreviewDrawStatus::Refused: ShowNotShown(side, kCannotLoad + " - " + result.Message); break;
    case TPreviewDrawStatus::TimedOut:
    case TPreviewDrawStatus::OutOfMemory:
      ShowNotShown(side, kCannotLoad + " - " + DrawWorkerEndedBecause(result.Status));
      break;
    case TPreviewDrawStatus::Failed:
    case TPreviewDrawStatus::Crashed: ShowNotShown(side, kCannotLoad); break;
  }
}

void TPreviewPane::ShowNotShown(TListSide side, const AnsiString& caption) {
  ForgetShownFile();
  FKind = TPreviewKind::None;
  // (A file's name in it is a path text.)
  if (FNaamLabel) FNaamLabel->SetCaption(WidePathOf(caption));
  if (side == lsLinked && C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
}

void TPreviewPane::ForgetShownFile() {
  // Under a caption that says the file cannot be shown, no other file's
  // picture or text stays in view.
  FImage->AssignBitmap(nullptr);
  FMemo->Lines()->Clear();
}

void TPreviewPane::ShowImage() {
  if (S.StartingUp || !C.ListBoxDocs) return;
  DropPendingPicture();
  if (C.ListBoxDocs->SelCount() >= 2) {
    FImage->AssignBitmap(nullptr);
    return;
  }
  FKind = TPreviewKind::None;
  const int row = ChosenMaterialRow();
  if (!ValidRow(S.ShownNameList.get(), row) || !ValidRow(S.ShownPathList.get(), row)) {
    // No file is chosen (after a delete, or a list that no longer holds
    // it): the caption names none and no other file stays in view under
    // it.
    FImage->AssignBitmap(nullptr);
    if (FNaamLabel) FNaamLabel->SetCaption(L"");
    if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
    return;
  }
  const AnsiString name = S.ShownNameList->Get(row);
  const AnsiString path = S.ShownPathList->Get(row);
  PutTextOnClipboard(Trim(ShowsPaths() ? path : name));
  if (C.cbViewerActief && !C.cbViewerActief->Checked()) {
    if (C.lbMateriaal) {
      AnsiString info;
      try {
        info = InfoCaption(path);
      } catch (...) {
        // A file that went away has no size or date to show.
      }
      C.lbMateriaal->SetCaption(WidePathOf("  " + name + info));
    }
    return;
  }
  try {
    const bool fill = FrbBeeldVullend && FrbBeeldVullend->Checked();
    FImage->ScrollBars()->ApplyVisibility(fill ? svHidden : svAuto);
    if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
    Preview(lsMaterial, path, name);
  } catch (const EPictureTooLarge& e) {
    ShowNotShown(lsMaterial, "  " + e.Message());
  } catch (const EGraphicRefused& e) {
    ShowNotShown(lsMaterial, CannotLoadBecause(e));
  } catch (const ETextUnreadable& e) {
    ShowNotShown(lsMaterial, CannotLoadText(name, e.Message()));
  } catch (...) {
    ShowNotShown(lsMaterial, IsTextFile(path) ? CannotLoadText(name) : kCannotLoad);
  }
}

void TPreviewPane::ShowImageDocs() {
  if (S.StartingUp || !C.ListBoxDocs2) return;
  DropPendingPicture();
  if (C.ListBoxDocs2->SelCount() >= 2) {
    FImage->AssignBitmap(nullptr);
    return;
  }
  FKind = TPreviewKind::None;
  if (C.cbViewerActief && !C.cbViewerActief->Checked()) return;
  const int row = LinkedRow();
  if (!ValidRow(S.LinkedNameList.get(), row) || !ValidRow(S.LinkedPathList.get(), row)) return;
  const AnsiString name = S.LinkedNameList->Get(row);
  const AnsiString path = S.LinkedPathList->Get(row);
  try {
    const bool fill = FrbBeeldVullend && FrbBeeldVullend->Checked();
    FImage->ScrollBars()->ApplyVisibility(fill ? svHidden : svAuto);
    Preview(lsLinked, path, name);
  } catch (const EPictureTooLarge& e) {
    ShowNotShown(lsLinked, " " + e.Message());
  } catch (const EGraphicRefused& e) {
    ShowNotShown(lsLinked, CannotLoadBecause(e));
  } catch (const ETextUnreadable& e) {
    ShowNotShown(lsLinked, CannotLoadText(name, e.Message()));
  } catch (...) {
    ShowNotShown(lsLinked, IsTextFile(path) ? CannotLoadText(name) : kCannotLoad);
  }
}

void TPreviewPane::ApplyWordWrap() {
  const bool wrap = FcbWordWrap && FcbWordWrap->Checked();
  FMemo->SetWordWrap(wrap);
  FMemo->SetScrollBars(wrap ? ssVertical : ssBoth);
}

// ---- Settings ----------------------------------------------------------------------------

void TPreviewPane::LoadViewSettings(TIniFile& ini) {
  FImage->SetScaleMode(smScale);
  FImage->ApplyScale(0.5f);
  FcbWordWrap->SetChecked(ini.ReadBool("options", "cbWordWrap", true));
  ApplyWordWrap();
}

void TPreviewPane::SaveViewSettings(TIniFile& ini) const {
  ini.WriteBool("options", "cbWordWrap", FcbWordWrap->Checked());
}

void TPreviewPane::LoadScaleSettings(TIniFile& ini) {
  FrbBeeldVullend->SetChecked(ini.ReadBool("options", "rbBeeldVullend", true));
  FrbPercentage->SetChecked(ini.ReadBool("options", "rbPercentage", false));
  FMaterialScale = ini.ReadFloat("options", "iScaleMat", 0.5);
  FLinkedScale = ini.ReadFloat("options", "iScaleDoc", 0.5);
}

void TPreviewPane::SaveScaleSettings(TIniFile& ini) const {
  ini.WriteBool("options", "rbBeeldVullend", FrbBeeldVullend->Checked());
  ini.WriteBool("options", "rbPercentage", FrbPercentage->Checked());
  ini.WriteFloat("options", "iScaleMat", FMaterialScale);
  ini.WriteFloat("options", "iScaleDoc", FLinkedScale);
}

// ---- Options -----------------------------------------------------------------------------

void TPreviewPane::cbViewerActiefClick(TObject*) {
  if (S.StartingUp || !C.cbViewerActief) return;
  const int tabWidth = C.TabControl ? C.TabControl->Width() : 0;
  if (C.cbViewerActief->Checked()) {
    if (C.RightPanel) {
      const int width = IniReadInteger("options", "lastwidthRP", 60, S.SettingsFilePath);
      C.RightPanel->SetWidth(width);
      C.RightPanel->SetVisible(true);
      if (C.SetLeftWidth && C.TabControl) C.SetLeftWidth(tabWidth - (width + 9));
    }
  } else {
    if (C.RightPanel) {
      IniWriteInteger("options", "lastwidthRP", C.RightPanel->Width(), S.SettingsFilePath);
      // The lists take the whole tab; the views behind them stay as they are.
      C.RightPanel->SetVisible(false);
      if (C.SetLeftWidth && C.TabControl) C.SetLeftWidth(tabWidth - 10);
    }
    if (C.TabControl) {
      // The tabs that need the viewer give way to the lists.
      const TMainTab tab = MainTabAt(C.TabControl->ActiveTabIndex());
      if (tab == TMainTab::Markers || tab == TMainTab::BigViewer || tab == TMainTab::Backup)
        C.TabControl->SetActiveTabIndex(IndexOf(TMainTab::Lists));
    }
  }
  if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
  if (FNaamLabel) FNaamLabel->SetCaption(L"");
}

void TPreviewPane::cbWordWrapClick(TObject*) { ApplyWordWrap(); }

void TPreviewPane::rbBeeldVullendClick(TObject*) {
  const TOutputTab tab = C.OutputTabControl ? OutputTabAt(C.OutputTabControl->ActiveTabIndex()) : TOutputTab::Files;
  if (tab == TOutputTab::Files)
    ShowImage();
  else if (tab == TOutputTab::Linked)
    ShowImageDocs();
}

// ---- Zoom ----------------------------------------------------------------------------------

void TPreviewPane::ScaleComboChange(TObject*) {
  if (FComboSync || !FScaleCombo) return;
  FImage->SetScaleMode(smScale);
  AnsiString text;
  for (char c : FScaleCombo->Text())
    if (c != '%' && c != ' ') text += c;
  if (text.empty()) return;
  int n = -1;
  if (!TryStrToInt(text, n)) n = -1;
  if (n >= 1 && n <= 2000)
    ApplyShownScale(float(n) / 100.0f);
  else
    n = RoundHalfEven(double(ShownScale()) * 100);
  SetComboPercent(n);
  FComboSync = true;
  FScaleCombo->SetSelStart(static_cast<int>(IntToStr(n).size()));
  FScaleCombo->SetSelLength(0);
  FComboSync = false;
  if (double* stored = StoredScale()) *stored = ShownScale();
  SharpenFor(ShownScale());
}

void TPreviewPane::Zoom(float scale, bool scaleMode) {
  if (scaleMode) FImage->SetScaleMode(smScale);
  scale = std::min(kZoomMax, std::max(kZoomMin, scale));
  ApplyShownScale(scale);
  if (double* stored = StoredScale()) *stored = ShownScale();
  SetComboPercent(RoundHalfEven(double(ShownScale()) * 100));
  SharpenFor(ShownScale());
}

double TPreviewPane::Reduction() const { return FImage->Bitmap()->Empty() ? 1.0 : FReduced; }

float TPreviewPane::ShownScale() const {
  const double reduced = Reduction();
  return reduced == 1.0 ? FImage->Scale() : float(double(FImage->Scale()) * reduced);
}

void TPreviewPane::ApplyShownScale(float scale) {
  const double reduced = Reduction();
  FImage->ApplyScale(reduced == 1.0 ? scale : float(double(scale) / reduced));
}

void TPreviewPane::SharpenFor(float scale) {
  if (FSharpening || FSharpest || FWorker->Busy() || FReduced >= 1.0 || FShownPath.empty() || FPictureWidth <= 0 ||
      FPictureHeight <= 0 || FKind != TPreviewKind::Image || FImage->Bitmap()->Empty())
    return;
  if (double(scale) <= FReduced * 1.0001) return;  // the bitmap holds the pixels shown
  // Below 100 % the size shown (the loader reduces by no more than that);
  // from 100 % the picture's own size, bounded as a percentage view's.
  int width = 0, height = 0;
  if (scale < 1.0f) {
    width = int(std::min<double>(std::ceil(double(FPictureWidth) * scale), INT32_MAX));
    height = int(std::min<double>(std::ceil(double(FPictureHeight) * scale), INT32_MAX));
  }
  FSharpening = true;
  FSharpest = width == 0;  // its own size, as far as the loader's bound allows: the most there is
  FWorker->Draw(FShownPath, width, height, Color32(FImage->Color()));
  FWorkerTimer->SetEnabled(true);
}

void TPreviewPane::BtnPlusMouseDown(TObject*, TMouseButton, TShiftState, int, int) { FTimerPlus->SetEnabled(true); }
void TPreviewPane::BtnPlusMouseUp(TObject*, TMouseButton, TShiftState, int, int) { FTimerPlus->SetEnabled(false); }
void TPreviewPane::BtnMinMouseDown(TObject*, TMouseButton, TShiftState, int, int) { FTimerMin->SetEnabled(true); }
void TPreviewPane::BtnMinMouseUp(TObject*, TMouseButton, TShiftState, int, int) { FTimerMin->SetEnabled(false); }

void TPreviewPane::TimerPlusTimer(TObject*) { Zoom(float(ShownScale() + 0.02f), true); }
void TPreviewPane::TimerMinTimer(TObject*) { Zoom(float(ShownScale() - 0.02f), true); }

void TPreviewPane::BtnFitClick(TObject*) { FImage->SetScaleMode(smResize); }

void TPreviewPane::ImageMouseWheel(TObject*, TShiftState, int, POINT, bool&) {}

void TPreviewPane::ImageMouseWheelDown(TObject*, TShiftState, POINT, bool&) {
  if (FrbPercentage && FrbPercentage->Checked()) Zoom(float(ShownScale() * 1.1f), false);
}

void TPreviewPane::ImageMouseWheelUp(TObject*, TShiftState, POINT, bool&) {
  if (FrbPercentage && FrbPercentage->Checked()) Zoom(float(ShownScale() / 1.1f), false);
}

}  // namespace kelnor
