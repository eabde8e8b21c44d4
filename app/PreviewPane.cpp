#include "app/PreviewPane.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/GeneralRoutines.h"
#include "app/MyIniUtils.h"
#include "app/TiffReader.h"
#include "browser/WebHost.h"
#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "framework/ole/OleAuto.h"
#include "imaging/ImgView32.h"
#include "imaging/LowLevel.h"
#include "imaging/Resamplers.h"
#include "support/PBClipBoard.h"
#include "support/StrMan.h"
#include "support/SxMemo.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TPreviewPane, TComponent)

namespace {

const AnsiString kCannotLoad = "  kan bestand niet laden, niet zichtbaar in viewer";
const AnsiString kNotInViewer = "  niet zichtbaar in viewer";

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

TSbButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int width, const AnsiString& caption) {
  auto* b = new TSbButton(owner);
  b->SetParent(parent);
  b->SetBounds(left, 5, width, 25);
  b->SetCaption(AnsiToWide(caption));
  return b;
}

bool ValidRow(const TStrings* list, int row) { return list && row >= 0 && row < list->Count(); }

// The width and height a PNG or BMP file declares in its header, read
// before the picture is decoded; false for other files or a short header.
bool DeclaredSize(const AnsiString& path, const AnsiString& ext, int64_t& width, int64_t& height) {
  if (ext != ".png" && ext != ".bmp") return false;
  uint8_t head[32] = {};
  int64_t got = 0;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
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

}  // namespace


const char* const TPreviewPane::ScaleItems[17] = {
    "    20%", "    30%", "    40%", "    50%", "    60%", "    70%", "    80%", "    90%", "  100%",
    "  125%",  "  150%",  "  175%",  "  200%",  "  300%",  "  400%",  "  800%",  "1600%"};

TPreviewPane::TPreviewPane(TComponent* owner, TKelnorState& state, const TPreviewControls& controls)
    : TComponent(owner), S(state), C(controls) {
  if (!C.PreviewKind) C.PreviewKind = &FPreviewKind;
  if (!C.PreviewBrowserFile) C.PreviewBrowserFile = &FPreviewBrowserFile;
  if (!C.MaterialPreviewScale) C.MaterialPreviewScale = &FMaterialScale;
  if (!C.LinkedPreviewScale) C.LinkedPreviewScale = &FLinkedScale;
  if (!C.SelectedLinkedIndex) C.SelectedLinkedIndex = &FSelectedLinked;

  // Text panel: the memo over its bottom bar.
  SbPanel4 = MakeBar(this, C.PanelText);
  Memo = new TSxMemo(this);
  Memo->SetParent(C.PanelText);
  Memo->SetAlign(alClient);
  Memo->SetReadOnly(true);
  Memo->SetColor(clWhite);
  Memo->Font()->SetName("Verdana");
  Memo->SetScrollBars(ssVertical);

  // Image panel: the view over the zoom bar.
  SbPanel3 = MakeBar(this, C.PanelImage);
  BtnPlus = MakeButton(this, SbPanel3, 144, 62, "Zoom in");
  BtnMin = MakeButton(this, SbPanel3, 210, 62, "Zoom uit");
  BtnFit = MakeButton(this, SbPanel3, 318, 150, "afbeelding passend maken");
  BtnFit->SetVisible(false);
  Image = new TImgView32(this);
  Image->SetParent(C.PanelImage);
  Image->SetAlign(alClient);
  Image->Bitmap()->SetResampler(new TNearestResampler);
  Image->ApplyScale(1.0f);
  Image->SetScaleMode(smNormal);
  Image->ScrollBars()->ApplyVisibility(svHidden);
  Image->SetColor(clWhite);

  // Browser panel: the browser over an empty bar.
  SbPanel5 = MakeBar(this, C.PanelBrowser);
  WebBrowser = new TWebHost(this);
  WebBrowser->SetParent(C.PanelBrowser);
  WebBrowser->SetAlign(alClient);

  TimerPlus = new TTimer(this);
  TimerPlus->SetEnabled(false);
  TimerPlus->SetInterval(50);
  TimerPlus->SetOnTimer(TNotifyEvent(this, &TPreviewPane::TimerPlusTimer));
  TimerMin = new TTimer(this);
  TimerMin->SetEnabled(false);
  TimerMin->SetInterval(50);
  TimerMin->SetOnTimer(TNotifyEvent(this, &TPreviewPane::TimerMinTimer));

  BtnPlus->OnMouseDown = TMouseEvent(this, &TPreviewPane::BtnPlusMouseDown);
  BtnPlus->OnMouseUp = TMouseEvent(this, &TPreviewPane::BtnPlusMouseUp);
  BtnMin->OnMouseDown = TMouseEvent(this, &TPreviewPane::BtnMinMouseDown);
  BtnMin->OnMouseUp = TMouseEvent(this, &TPreviewPane::BtnMinMouseUp);
  BtnFit->OnClick = TNotifyEvent(this, &TPreviewPane::BtnFitClick);
  // The wheel: the general handler leaves the event unhandled, so the
  // direction handlers decide.
  Image->OnMouseWheel = TMouseWheelEvent([this](TObject* sender, TShiftState shift, int delta, POINT pos, bool& handled) {
    ImageMouseWheel(sender, shift, delta, pos, handled);
    if (handled) return;
    if (delta < 0)
      ImageMouseWheelDown(sender, shift, pos, handled);
    else if (delta > 0)
      ImageMouseWheelUp(sender, shift, pos, handled);
  });

  if (C.ScaleCombo) {
    TUniStrings* items = C.ScaleCombo->Items();
    items->LockUpdate();
    items->Clear();
    for (const char* item : ScaleItems) items->Add(AnsiToWide(item));
    items->UnlockUpdate();
    FComboSync = true;
    C.ScaleCombo->SetText(L"50%");
    FComboSync = false;
    C.ScaleCombo->OnChange = TNotifyEvent(this, &TPreviewPane::ScaleComboChange);
  }
  if (C.PanelImage) C.PanelImage->SetVisible(false);
  if (C.PanelBrowser) C.PanelBrowser->SetVisible(false);
}

TPreviewPane::~TPreviewPane() = default;

bool TPreviewPane::ShowsPaths() const { return C.rgOutPut ? C.rgOutPut->ItemIndex() == 1 : S.ShowPaths; }

double* TPreviewPane::StoredScale() {
  const int tab = C.OutputTabControl ? C.OutputTabControl->ActiveTabIndex() : 0;
  if (tab == 0) return C.MaterialPreviewScale;
  if (tab == 1) return C.LinkedPreviewScale;
  return nullptr;
}

void TPreviewPane::SetComboPercent(int percent) {
  if (!C.ScaleCombo) return;
  FComboSync = true;
  C.ScaleCombo->SetText(AnsiToWide(IntToStr(percent) + "%"));
  FComboSync = false;
}

// ---- Showing a file ---------------------------------------------------------------------

AnsiString TPreviewPane::ImageInfoCaption(const AnsiString& path) {
  TBitmap32* bmp = Image->Bitmap();
  return " [" + FormatSizeText(path) + "] [ bxh " + IntToStr(bmp->Width()) + "x" + IntToStr(bmp->Height()) +
         " pixels] " + "[" + GlobalStringManager()->FormatDate("dd mmm yyyy", GetFileDateTime(path)) + "]";
}

float TPreviewPane::FitScale() {
  const int w = Image->Bitmap()->Width();
  const int h = Image->Bitmap()->Height();
  const float vw = float(Image->Width());
  const float vh = float(Image->Height());
  if (w < h) return vh / float(h);
  if (h < w) return vw / float(w);
  // A square picture fits by the shorter side of the view, as the view
  // itself does; an empty one keeps its natural size.
  if (w == 0) return 1.0f;
  return std::min(vw, vh) / float(w);
}

void TPreviewPane::ShowPreviewPanel(int kind) {
  if (kind == 0) {
    // Only a browser that opened a page has one to blank; waiting for the
    // blank page of a browser that shows nothing yet would stall every scan.
    if (FBrowserUsed) {
      if (C.WebBrowser2) C.WebBrowser2->ClearToBlank();
      WebBrowser->ClearToBlank();
      FBrowserUsed = false;
    }
    Image->AssignBitmap(nullptr);
    Memo->Lines()->Clear();
    return;
  }
  if (kind < 1 || kind > 3) return;
  TSbPanel* panels[3] = {C.PanelText, C.PanelImage, C.PanelBrowser};
  TSbPanel* bars[3] = {SbPanel4, SbPanel3, SbPanel5};
  if (C.btnGoBigViewer) {
    C.btnGoBigViewer->SetParent(bars[kind - 1]);
    C.btnGoBigViewer->SetBounds(10, 5, C.btnGoBigViewer->Width(), C.btnGoBigViewer->Height());
  }
  *C.PreviewKind = kind;
  for (int i = 0; i < 3; ++i)
    if (i != kind - 1 && panels[i]) panels[i]->SetVisible(false);
  if (TSbPanel* shown = panels[kind - 1]) {
    shown->SetVisible(true);
    shown->BringToFront();
  }
}

void TPreviewPane::OpenInWord(const AnsiString& path) {
  // Word is started (or found running) with the document and stays open:
  // the object is let go without quitting it.
  TAutoObject word = ConnectOleObject("Word.Application");
  word.Set("Visible", TOleVariant(true));
  word.GetObject("Documents").Call("Open", {TOleVariant(path)});
}

void TPreviewPane::PictureSteps(TListSide side) {
  ShowPreviewPanel(2);
  if (C.rbBeeldVullend && C.rbBeeldVullend->Checked()) {
    Image->SetScaleMode(smResize);
    const float s = FitScale();
    SetComboPercent(RoundHalfEven(double(s) * 100));
    Image->ApplyScale(s);
  } else if (C.rbPercentage && C.rbPercentage->Checked()) {
    Image->SetScaleMode(smScale);
    const double stored = side == lsMaterial ? *C.MaterialPreviewScale : *C.LinkedPreviewScale;
    Image->ApplyScale(float(stored));
    if (side == lsMaterial) SetComboPercent(RoundHalfEven(double(Image->Scale()) * 100));
  }
}

// The picture loader's result goes into the view's bitmap only once its
// size is known to be within the limit.
void LoadPreviewPicture(const AnsiString& path, TBitmap32* target) {
  const AnsiString ext = LowerCase(ExtractFileExt(path));
  int64_t width = 0, height = 0;
  if (DeclaredSize(path, ext, width, height)) RefuseWhenTooLarge(width, height);
  TPicture picture;
  picture.LoadFromFile(path);
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic())) {
    const TJPEGScale scales[] = {jsFullSize, jsHalf, jsQuarter, jsEighth};
    for (TJPEGScale scale : scales) {
      jpeg->SetScale(scale);
      if (int64_t(jpeg->Width()) * jpeg->Height() <= PreviewMaxPixels) break;
    }
  }
  RefuseWhenTooLarge(picture.Width(), picture.Height());
  target->Assign(&picture);
}

// The viewer chosen by the extension, for either list.
void TPreviewPane::Preview(TListSide side, const AnsiString& path, const AnsiString& shownName) {
  const AnsiString ext = LowerCase(ExtractFileExt(path));
  if (ext == ".txt") {
    ShowPreviewPanel(1);
    Memo->Lines()->LoadFromFile(path);
  } else if (ext == ".doc" || ext == ".docx") {
    ShowPreviewPanel(4);
    OpenInWord(path);
  } else if (ext == ".html" || ext == ".htm" || ext == ".pdf") {
    ShowPreviewPanel(3);
    *C.PreviewBrowserFile = path;
    FBrowserUsed = true;
    WebBrowser->NavigateTo(path);
  } else if (ext == ".tiff" || ext == ".tif") {
    if (side == lsLinked) {
      if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide(kNotInViewer));
      if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
      return;
    }
    std::unique_ptr<TBitmap> tiff(LoadTiffAsBitmap(path, PreviewMaxPixels));
    Image->Bitmap()->Assign(tiff.get());
    PictureSteps(side);
  } else {
    LoadPreviewPicture(path, Image->Bitmap());
    PictureSteps(side);
  }
  const AnsiString lead = side == lsMaterial ? "  " : " ";
  if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide(lead + shownName + ImageInfoCaption(path)));
}

void TPreviewPane::ShowImage() {
  if (S.StartingUp || !C.ListBoxDocs) return;
  if (C.ListBoxDocs->SelCount() >= 2) {
    Image->AssignBitmap(nullptr);
    return;
  }
  *C.PreviewKind = 0;
  const int row = C.ListBoxDocs->ItemIndex();
  // No current row names no file.
  if (!ValidRow(S.ShownNameList.get(), row) || !ValidRow(S.ShownPathList.get(), row)) return;
  const AnsiString name = S.ShownNameList->Get(row);
  const AnsiString path = S.ShownPathList->Get(row);
  TPBClipBoard::GetClipboard()->SetAsText(Trim(ShowsPaths() ? path : name));
  if (C.cbViewerActief && !C.cbViewerActief->Checked()) {
    if (C.lbMateriaal) {
      AnsiString info;
      try {
        info = ImageInfoCaption(path);
      } catch (...) {
        // A file that went away has no size or date to show.
      }
      C.lbMateriaal->SetCaption(AnsiToWide("  " + name + info));
    }
    return;
  }
  try {
    const bool fill = C.rbBeeldVullend && C.rbBeeldVullend->Checked();
    Image->ScrollBars()->ApplyVisibility(fill ? svHidden : svAuto);
    if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
    Preview(lsMaterial, path, name);
  } catch (const EPictureTooLarge& e) {
    if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide("  " + e.Message()));
  } catch (...) {
    if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide(kCannotLoad));
  }
}

void TPreviewPane::ShowImageDocs() {
  if (S.StartingUp || !C.ListBoxDocs2) return;
  if (C.ListBoxDocs2->SelCount() >= 2) {
    Image->AssignBitmap(nullptr);
    return;
  }
  *C.PreviewKind = 0;
  if (C.cbViewerActief && !C.cbViewerActief->Checked()) return;
  const int row = *C.SelectedLinkedIndex;
  if (!ValidRow(S.LinkedNameList.get(), row) || !ValidRow(S.LinkedPathList.get(), row)) return;
  const AnsiString name = S.LinkedNameList->Get(row);
  const AnsiString path = S.LinkedPathList->Get(row);
  try {
    const bool fill = C.rbBeeldVullend && C.rbBeeldVullend->Checked();
    Image->ScrollBars()->ApplyVisibility(fill ? svHidden : svAuto);
    Preview(lsLinked, path, name);
  } catch (const EPictureTooLarge& e) {
    if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide(" " + e.Message()));
    if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
  } catch (...) {
    if (C.NaamLabel) C.NaamLabel->SetCaption(AnsiToWide(kCannotLoad));
    if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
  }
}

void TPreviewPane::ApplyWordWrap() {
  const bool wrap = C.cbWordWrap && C.cbWordWrap->Checked();
  Memo->SetWordWrap(wrap);
  Memo->SetScrollBars(wrap ? ssVertical : ssBoth);
}

// ---- Options -----------------------------------------------------------------------------

void TPreviewPane::cbViewerActiefClick(TObject*) {
  if (S.StartingUp || !C.cbViewerActief) return;
  const int tabWidth = C.TabControl ? C.TabControl->Width() : 0;
  if (C.cbViewerActief->Checked()) {
    if (C.RightPanel) {
      const int width = IniReadInteger("options", "lastwidthRP", 60, S.SettingsFilePath);
      C.RightPanel->SetWidth(width);
      if (C.leftPanel && C.TabControl) C.leftPanel->SetWidth(tabWidth - (width + 9));
    }
  } else {
    if (C.RightPanel) {
      IniWriteInteger("options", "lastwidthRP", C.RightPanel->Width(), S.SettingsFilePath);
      if (C.leftPanel && C.TabControl) C.leftPanel->SetWidth(tabWidth - 10);
    }
    if (C.TabControl) {
      const int tab = C.TabControl->ActiveTabIndex();
      if (tab >= 1 && tab <= 3) C.TabControl->SetActiveTabIndex(0);
    }
  }
  if (C.lbMateriaal) C.lbMateriaal->SetCaption(L"");
  if (C.NaamLabel) C.NaamLabel->SetCaption(L"");
}

void TPreviewPane::cbWordWrapClick(TObject*) { ApplyWordWrap(); }

void TPreviewPane::rbBeeldVullendClick(TObject*) {
  const int tab = C.OutputTabControl ? C.OutputTabControl->ActiveTabIndex() : 0;
  if (tab == 0)
    ShowImage();
  else if (tab == 1)
    ShowImageDocs();
}

// ---- Zoom ----------------------------------------------------------------------------------

void TPreviewPane::ScaleComboChange(TObject*) {
  if (FComboSync || !C.ScaleCombo) return;
  Image->SetScaleMode(smScale);
  AnsiString text;
  for (char c : WideToAnsi(C.ScaleCombo->Text()))
    if (c != '%' && c != ' ') text += c;
  if (text.empty()) return;
  int n = -1;
  if (!TryStrToInt(text, n)) n = -1;
  if (n >= 1 && n <= 2000)
    Image->ApplyScale(float(n) / 100.0f);
  else
    n = RoundHalfEven(double(Image->Scale()) * 100);
  SetComboPercent(n);
  FComboSync = true;
  C.ScaleCombo->SetSelStart(static_cast<int>(IntToStr(n).size()));
  C.ScaleCombo->SetSelLength(0);
  FComboSync = false;
  if (double* stored = StoredScale()) *stored = Image->Scale();
}

void TPreviewPane::Zoom(float scale, bool scaleMode) {
  if (scaleMode) Image->SetScaleMode(smScale);
  scale = std::min(kZoomMax, std::max(kZoomMin, scale));
  Image->ApplyScale(scale);
  if (double* stored = StoredScale()) *stored = Image->Scale();
  SetComboPercent(RoundHalfEven(double(Image->Scale()) * 100));
}

void TPreviewPane::BtnPlusMouseDown(TObject*, TMouseButton, TShiftState, int, int) { TimerPlus->SetEnabled(true); }
void TPreviewPane::BtnPlusMouseUp(TObject*, TMouseButton, TShiftState, int, int) { TimerPlus->SetEnabled(false); }
void TPreviewPane::BtnMinMouseDown(TObject*, TMouseButton, TShiftState, int, int) { TimerMin->SetEnabled(true); }
void TPreviewPane::BtnMinMouseUp(TObject*, TMouseButton, TShiftState, int, int) { TimerMin->SetEnabled(false); }

void TPreviewPane::TimerPlusTimer(TObject*) { Zoom(float(Image->Scale() + 0.02f), true); }
void TPreviewPane::TimerMinTimer(TObject*) { Zoom(float(Image->Scale() - 0.02f), true); }

void TPreviewPane::BtnFitClick(TObject*) { Image->SetScaleMode(smResize); }

void TPreviewPane::ImageMouseWheel(TObject*, TShiftState, int, POINT, bool&) {}

void TPreviewPane::ImageMouseWheelDown(TObject*, TShiftState, POINT, bool&) {
  if (C.rbPercentage && C.rbPercentage->Checked()) Zoom(float(Image->Scale() * 1.1f), false);
}

void TPreviewPane::ImageMouseWheelUp(TObject*, TShiftState, POINT, bool&) {
  if (C.rbPercentage && C.rbPercentage->Checked()) Zoom(float(Image->Scale() / 1.1f), false);
}

}  // namespace kelnor
