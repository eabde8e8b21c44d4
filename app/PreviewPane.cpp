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
#include "app/TextEncoding.h"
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
const AnsiString kNotInViewer = "  niet zichtbaar in viewer";
// After the name while the worker draws the picture.
const AnsiString kLoading = " [wordt geladen...]";
// Why the worker was ended before it drew the picture.
const AnsiString kTookTooLong = "het tekenen duurde te lang";
const AnsiString kTooMuchMemory = "vraagt te veel geheugen";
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

TPreviewMemo::TPreviewMemo(TComponent* owner) : TSxMemo(owner) {}

void TPreviewMemo::CreateWindowHandle(const TCreateParams& params) { WideEditCreateWindowHandle(this, params); }

namespace {

// True for the characters that shape nothing of their own (the zero-width
// joiners and spaces, the direction marks and embeddings, the word joiner
// and the byte-order mark): they lie between a mark and what follows it
// without parting them.
bool IsFormatCharacter(wchar_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         c == 0xFEFF || c == 0x061C;
}

// True when the shown text so far may end in a combining mark, format
// characters after it left aside: when it ends in a character from U+0300
// on, where every mark lies (the system's character types miss many marks
// of the later scripts, and know none beyond the first 65,536 characters),
// but for the blocks that hold none: the ideographs, the Hangul syllables
// and the replacement mark the preview shows for control characters.
bool MayEndInMark(const WideString& text) {
  size_t i = text.size();
  while (i > 0 && IsFormatCharacter(text[i - 1])) --i;
  if (i == 0) return false;
  const wchar_t c = text[i - 1];
  return c >= 0x0300 && c != 0xFFFD && !(c >= 0x4E00 && c <= 0x9FFF) && !(c >= 0xAC00 && c <= 0xD7A3);
}

// The shown text of the decoded characters: each CR LF, lone CR and lone
// LF a CR LF (the edit control breaks lines at CR LF only), each NUL a
// blank (the window's text would end at it), and each other control
// character but the tab the replacement mark: the edit control gives each
// run of them a layout of its own, which took it seconds for a text strewn
// with them. A tab right after a combining mark (or a character of a block
// that holds marks) gets a zero-width space before it: under Wine the edit
// control's wrapped layout of a mark followed by a tab (pointed Hebrew,
// "בָ" and a tab, six in a line) writes outside its blocks of the heap, and
// the program ends later where nothing can catch it; with the zero-width
// space between them no mark stands before a tab, and nothing shows of it.
void AppendShown(WideString& text, const wchar_t* chars, size_t count, bool& pendingCR) {
  for (size_t i = 0; i < count; ++i) {
    const wchar_t c = chars[i];
    if (c == L'\t' && MayEndInMark(text)) text += L'\u200B';
    if (pendingCR) {
      pendingCR = false;
      if (c == L'\n') continue;
    }
    if (c == L'\r' || c == L'\n') {
      text += L"\r\n";
      pendingCR = c == L'\r';
    } else if (c == L'\0') {
      text += L' ';
    } else if ((c < 0x20 && c != L'\t') || (c >= 0x7F && c < 0xA0)) {
      text += L'\uFFFD';
    } else {
      text += c;
    }
  }
}

// The scripts the edit control shapes or reorders (Hebrew, Arabic and
// their kin, the Indic scripts and Sinhala, Thai, Lao, Tibetan, Myanmar,
// Khmer, Mongolian, Arabic presentation forms): a change to or from one
// of them starts a run of the shaper.
bool IsShapedScript(wchar_t c) {
  return (c >= 0x0590 && c <= 0x109F) || (c >= 0x1780 && c <= 0x18AF) || (c >= 0xA800 && c <= 0xABFF) ||
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// What a letter costs the edit control by its script, in the units of
// PreviewLayoutBudget, as fitted together with the other prices to the
// times of the whole benchmark's corpus (bench_text_preview): Latin,
// Cyrillic, Greek, Hebrew, Georgian, Armenian 700; Arabic 850; Hangul
// 1,000; CJK 1,800; the Indic scripts of the north 2,100; those of the
// south, Sinhala and Ethiopic 2,150; Thai 550; Khmer 1,200; Tibetan 1,850;
// Lao and Myanmar 2,900 (their fonts come from the system's fallback,
// cluster by cluster).
uint64_t LetterPrice(wchar_t c) {
  if (c < 0x0600) return 700;
  if (c <= 0x08FF || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return 850;
  if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF)) return 1000;
  if (c <= 0x0B7F) return 2100;
  if (c <= 0x0DFF || (c >= 0x1200 && c <= 0x139F)) return 2150;
  if (c <= 0x0E7F) return 550;
  if (c >= 0x1780 && c <= 0x17FF) return 1200;
  if (c >= 0x0F00 && c <= 0x0FFF) return 1850;
  if (c <= 0x0EFF || (c >= 0x1000 && c <= 0x109F)) return 2900;
  if (IsShapedScript(c)) return 2100;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return 1800;
  return 700;
}

// A character after which the edit control may wrap a line though no blank
// follows: the zero-width space between Khmer or Thai words, Tibetan's
// tsheg and its kin, hyphens.
bool BreaksAfter(wchar_t c) {
  return c == 0x200B || c == 0x0F0B || c == 0x0F0C || c == 0x2010 || c == 0x2012 || c == 0x2013 || c == L'-' ||
         c == 0x1361;
}

// The script of a letter, coarsely: Latin with its extensions and IPA,
// Greek with its accented letters, Cyrillic, Armenian, Hebrew, Arabic with
// its supplements, each Indic block, Thai, Lao, Tibetan, Myanmar,
// Georgian, Hangul with its letters, Ethiopic, Khmer, CJK with its
// symbols, kana and full widths; the rest by its block of 256.
unsigned ScriptGroupOf(wchar_t c) {
  if (c < 0x0370 || (c >= 0x1E00 && c <= 0x1EFF)) return 0;
  if (c < 0x0400 || (c >= 0x1F00 && c <= 0x1FFF)) return 0x370;
  if (c < 0x0530) return 0x400;
  if (c < 0x0590) return 0x530;
  if (c < 0x0600) return 0x590;
  if (c < 0x0900 || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return 0x600;
  if (c < 0x0E00) return c & ~0x7Fu;
  if (c < 0x1000) return c < 0x0F00 ? c & ~0x7Fu : 0xF00;
  if (c < 0x10A0) return 0x1000;
  if (c < 0x1100) return 0x10A0;
  if (c < 0x1200 || (c >= 0xAC00 && c <= 0xD7AF)) return 0xAC00;
  if (c < 0x13A0) return 0x1200;
  if (c >= 0x1780 && c <= 0x17FF) return 0x1780;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return 1;
  return 0x10000 + (c >> 8);
}

// A combining mark of no script of its own (accents, marks over and under
// any letter): the edit control's wrap of a long word grows with the cube
// of its length where its letters carry such marks.
bool IsGenericMark(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Whether the preview memo's face (Verdana, as the machine's fonts derive
// it) has a glyph for c. A character no face of the machine has is looked
// for through the whole font fallback each time it comes and then drawn
// as a box: mojibake of UTF-16 read a byte off is full of such symbols
// (U+3004, U+3304, U+3300 among ideographs) and took twice the time of the
// same text with ideographs in their place.
bool FaceHas(wchar_t c) {
  static const std::vector<bool> has = [] {
    std::vector<bool> map(0x10000, false);
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Verdana");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    const DWORD size = font ? GetFontUnicodeRanges(dc, nullptr) : 0;
    if (size >= sizeof(GLYPHSET)) {
      std::vector<unsigned char> buffer(size);
      auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
      if (GetFontUnicodeRanges(dc, set) == size)
        for (DWORD r = 0; r < set->cRanges; ++r)
          for (unsigned k = 0; k < set->ranges[r].cGlyphs && set->ranges[r].wcLow + k < 0x10000u; ++k)
            map[set->ranges[r].wcLow + k] = true;
    } else {
      // Without the face's map nothing is priced as missing.
      map.assign(0x10000, true);
    }
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return map;
  }();
  return has[c];
}

}  // namespace

// The price of each character in the units of PreviewLayoutBudget, by what
// the edit control took to lay out and paint whole texts of the
// benchmark's corpus wrapped (processor time under Wine). The prices are
// fitted together, by least squares over every text of the corpus (the
// whole texts and the timed beginnings of the slow ones), so that a unit
// costs each text about the same time: 250 to 330 units a microsecond for
// most texts on the loaded machine they were measured on, 180 to 380 for
// all (bench_text_preview prints the figure beside each text):
// - every character 700, a letter by its script (LetterPrice: up to 2,900
//   for Lao and Myanmar), the replacement mark (which the memo's font
//   lacks) 2,950;
// - each line's length times twice that length (one more character adds
//   four times the length so far; the replacement mark eight times);
// - each character of a word (a run without a blank or a character after
//   which a line may wrap, such as the zero-width space or the tsheg)
//   beyond its 200th, seven times its place (a word too long for a line is
//   wrapped letter by letter: a line of paths without blanks);
// - each change, between blanks, from letters to ASCII digits or
//   punctuation and back, 1,350 (it lays each such run out on its own; the
//   replacement mark's runs cost no more than its own price); each change
//   of script 160, and 16,000 where one side is a shaped script, CJK,
//   Hangul or a block of no script named in ScriptGroupOf (a run of the
//   shaper or of a font of the system's fallback: a word-by-word mix of
//   scripts cost a second);
// - a tab 5,000 for each tab of its line so far, up to sixty (the edit
//   control measures the line's tabs anew for each: a row of a
//   tab-separated export of ten columns costs as much as 300 letters, a
//   line of 100 tabs a tenth of a second);
// - a combining mark of no script of its own (an accent) in a word longer
//   than 320 characters 825 times its place in the word and a quarter of
//   the square of that place (the wrap of such a word grows faster than
//   its square: 1,000 letters and accents took 0.85 s, 2,700 seven to nine
//   seconds); the marks of a script's own (Thai's, Khmer's) cost no more
//   in long words than their letters do.
uint64_t PreviewLayoutCost(const WideString& text, size_t* budgetEnd) {
  std::vector<WORD> types(text.size());
  if (!text.empty())
    GetStringTypeW(CT_CTYPE3, text.data(), static_cast<int>(text.size()), types.data());
  // 0 blanks and line ends, 1 letters and the rest, 2 ASCII digits and
  // punctuation, 3 the replacement mark.
  auto kindOf = [](wchar_t c) {
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') return 0;
    if (c == L'\uFFFD') return 3;
    if (c > L' ' && c < 0x7F && !((c | 0x20) >= L'a' && (c | 0x20) <= L'z')) return 2;
    return 1;
  };
  constexpr unsigned kNoScript = ~0u;
  constexpr uint64_t kNoGlyphPrice = 25000;
  uint64_t spent = 0;
  size_t lineStart = 0, wordStart = 0;
  uint64_t tabs = 0;
  int kindBefore = 0;
  unsigned scriptBefore = kNoScript;
  bool heavyBefore = false;
  if (budgetEnd) *budgetEnd = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      lineStart = wordStart = i + 1;
      tabs = 0;
      kindBefore = 0;
      scriptBefore = kNoScript;
      continue;
    }
    const uint64_t column = i - lineStart;
    const int kind = kindOf(c);
    const bool mark = (types[i] & C3_NONSPACING) != 0 && c >= 0x0300;
    spent += (kind == 1 ? LetterPrice(c) : 700) + 4 * column;
    if (kind == 3) spent += 2250 + 4 * column;
    if (kind != 0 && kindBefore != 0 && kind != kindBefore && kind != 3 && kindBefore != 3) spent += 1350;
    kindBefore = kind;
    if (kind == 0 || BreaksAfter(c)) wordStart = i + 1;
    const uint64_t place = i - wordStart;
    // (Not the scripts written without blanks, which it wraps between
    // clusters as a matter of course.)
    const bool unspaced = (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
    if (kind != 0 && place > 200 && !unspaced) spent += 7 * place;
    if (c == L'\t') spent += 5000 * std::min<uint64_t>(++tabs, 60);
    // (Only among the ideographs' blocks: the letters of other scripts come
    // through the system's font links, which the face's map does not show,
    // at no such price.)
    if (kind == 1 && ScriptGroupOf(c) == 1 && !FaceHas(c)) spent += kNoGlyphPrice;
    if (mark) {
      if (place > 320 && IsGenericMark(c)) spent += place * 825 + place * place / 4;
    } else if (kind == 1 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0xDC00 && c <= 0xDFFF)) {
      const unsigned script = ScriptGroupOf(c);
      // Shaped scripts, CJK and Hangul come from a shaper's run or a font
      // of the system's fallback of their own; so do the letters of the
      // blocks of no script named here (a text of random blocks, UTF-16
      // read a byte off, was priced at half its time).
      const bool heavy = IsShapedScript(c) || script == 1 || script == 0xAC00 ||
                         (script >= 0x10000 && !(c >= 0xD800 && c <= 0xDBFF));
      if (scriptBefore != kNoScript && script != scriptBefore) spent += heavy || heavyBefore ? 16000 : 160;
      scriptBefore = script;
      heavyBefore = heavy;
    }
    if (budgetEnd && spent > PreviewLayoutBudget) {
      // Not between a surrogate pair's halves, nor between CR and LF.
      size_t end = i;
      if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
      if (end > 0 && text[end - 1] == L'\r') --end;
      *budgetEnd = end;
      return spent;
    }
  }
  return spent;
}

namespace {

}  // namespace

WideString ReadPreviewText(const AnsiString& path, int64_t maxBytes, bool& cut) {
  // Only the part that is shown is read, and the few bytes after it that
  // finish a character the limit cuts: they still tell the encoding.
  std::string bytes;
  cut = false;
  size_t kept = 0;
  {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    const int64_t keep = maxBytes > 0 ? std::min(size, maxBytes) : size;
    cut = keep < size;
    const int64_t take = cut ? std::min(size, keep + 3) : keep;
    kept = static_cast<size_t>(keep);
    bytes.resize(static_cast<size_t>(take));
    if (!bytes.empty()) file.ReadBuffer(bytes.data(), take);
  }
  // The encoding by the byte-order mark or by the shape of the bytes.
  const TTextJudgement judgement = JudgeTextEncoding(bytes, kept, cut);
  WideString decoded = DecodeJudgedText(bytes, judgement);
  // The bytes are let go before the shown text is built, so the text is
  // never held more than twice (decoded and shown) besides the window's own.
  std::string().swap(bytes);
  WideString text;
  text.reserve(decoded.size() + decoded.size() / 16);
  bool pendingCR = false;
  AppendShown(text, decoded.data(), decoded.size(), pendingCR);
  return text;
}

TTextCut LoadPreviewText(const AnsiString& path, TCustomMemo* memo, int64_t maxBytes) {
  bool cutBySize = false;
  WideString text = ReadPreviewText(path, maxBytes, cutBySize);
  size_t end = text.size();
  PreviewLayoutCost(text, &end);
  const bool cutByLayout = end < text.size();
  if (cutByLayout) text.resize(end);
  memo->SetText(text);
  return cutByLayout ? TTextCut::Layout : cutBySize ? TTextCut::Size : TTextCut::None;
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
  TPreviewPictureInfo info;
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
  const AnsiString caption = info.width > 0 ? ImageInfoCaption(path, info.width, info.height) : ImageInfoCaption(path);
  if (FNaamLabel) FNaamLabel->SetCaption(WidePathOf(lead + shownPart + shownName + caption));
}

void TPreviewPane::DrawPicture(TListSide side, const AnsiString& path, const AnsiString& shownName) {
  // The picture shown before goes at once: under the loading caption no
  // other file's picture stays in view.
  FImage->AssignBitmap(nullptr);
  ShowPreviewPanel(TPreviewKind::Image);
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
  const TListSide side = FPendingSide;
  const AnsiString lead = side == lsMaterial ? "  " : " ";
  switch (result.Status) {
    case TPreviewDrawStatus::Shown:
      try {
        const int shownWidth = FImage->Bitmap()->Width();
        FReduced = result.PictureWidth > 0 && shownWidth > 0 ? double(shownWidth) / double(result.PictureWidth) : 1.0;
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
    case TPreviewDrawStatus::TimedOut: ShowNotShown(side, kCannotLoad + " - " + kTookTooLong); break;
    case TPreviewDrawStatus::OutOfMemory: ShowNotShown(side, kCannotLoad + " - " + kTooMuchMemory); break;
    case TPreviewDrawStatus::Failed:
    case TPreviewDrawStatus::Crashed: ShowNotShown(side, kCannotLoad); break;
  }
}

void TPreviewPane::ShowNotShown(TListSide side, const AnsiString& caption) {
  ForgetShownFile();
  FKind = TPreviewKind::None;
  if (FNaamLabel) FNaamLabel->SetCaption(caption);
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
        info = ImageInfoCaption(path);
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
  } catch (...) {
    ShowNotShown(lsMaterial, kCannotLoad);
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
  } catch (...) {
    ShowNotShown(lsLinked, kCannotLoad);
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
    FImage->ApplyScale(float(n) / 100.0f);
  else
    n = RoundHalfEven(double(FImage->Scale()) * 100);
  SetComboPercent(n);
  FComboSync = true;
  FScaleCombo->SetSelStart(static_cast<int>(IntToStr(n).size()));
  FScaleCombo->SetSelLength(0);
  FComboSync = false;
  if (double* stored = StoredScale()) *stored = FImage->Scale();
}

void TPreviewPane::Zoom(float scale, bool scaleMode) {
  if (scaleMode) FImage->SetScaleMode(smScale);
  scale = std::min(kZoomMax, std::max(kZoomMin, scale));
  FImage->ApplyScale(scale);
  if (double* stored = StoredScale()) *stored = FImage->Scale();
  SetComboPercent(RoundHalfEven(double(FImage->Scale()) * 100));
}

void TPreviewPane::BtnPlusMouseDown(TObject*, TMouseButton, TShiftState, int, int) { FTimerPlus->SetEnabled(true); }
void TPreviewPane::BtnPlusMouseUp(TObject*, TMouseButton, TShiftState, int, int) { FTimerPlus->SetEnabled(false); }
void TPreviewPane::BtnMinMouseDown(TObject*, TMouseButton, TShiftState, int, int) { FTimerMin->SetEnabled(true); }
void TPreviewPane::BtnMinMouseUp(TObject*, TMouseButton, TShiftState, int, int) { FTimerMin->SetEnabled(false); }

void TPreviewPane::TimerPlusTimer(TObject*) { Zoom(float(FImage->Scale() + 0.02f), true); }
void TPreviewPane::TimerMinTimer(TObject*) { Zoom(float(FImage->Scale() - 0.02f), true); }

void TPreviewPane::BtnFitClick(TObject*) { FImage->SetScaleMode(smResize); }

void TPreviewPane::ImageMouseWheel(TObject*, TShiftState, int, POINT, bool&) {}

void TPreviewPane::ImageMouseWheelDown(TObject*, TShiftState, POINT, bool&) {
  if (FrbPercentage && FrbPercentage->Checked()) Zoom(float(FImage->Scale() * 1.1f), false);
}

void TPreviewPane::ImageMouseWheelUp(TObject*, TShiftState, POINT, bool&) {
  if (FrbPercentage && FrbPercentage->Checked()) Zoom(float(FImage->Scale() / 1.1f), false);
}

}  // namespace kelnor
