#include "support/RTFLabel.h"

#include <richedit.h>

#include <algorithm>

#include "framework/ui/Controls.h"

namespace kelnor {

KELNOR_IMPLEMENT(TpsvRTFLabel, TPaintBox)

namespace {

struct StreamSource {
  const AnsiString* text;
  size_t pos;
};

DWORD CALLBACK ReadFromText(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
  auto* src = reinterpret_cast<StreamSource*>(cookie);
  const size_t left = src->text->size() - src->pos;
  const size_t n = std::min(left, static_cast<size_t>(size));
  memcpy(buffer, src->text->data() + src->pos, n);
  src->pos += n;
  *read = static_cast<LONG>(n);
  return 0;
}

void LoadRichEditLibrary() {
  static HMODULE lib = LoadLibraryA("riched20.dll");
  (void)lib;
}

int ScreenPixelsPerInch(int index) {
  HDC dc = GetDC(nullptr);
  const int ppi = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}

}  // namespace

TpsvRTFLabel::TpsvRTFLabel(TComponent* owner) : TPaintBox(owner) {
  text_ = new TStringList;
  text_->OnChange = TNotifyEvent(this, &TpsvRTFLabel::TextChanged);
  timer_ = new TTimer(this);
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  timer_->SetOnTimer(TNotifyEvent(this, &TpsvRTFLabel::TimerTick));
  CreateEditor();
}

TpsvRTFLabel::~TpsvRTFLabel() {
  Destroying();
  timer_->SetEnabled(false);
  if (editor_) DestroyWindow(editor_);
  host_.reset();
  delete text_;
}

void TpsvRTFLabel::CreateEditor() {
  LoadRichEditLibrary();
  host_ = std::make_unique<TUtilityWindow>([](TMessage&) { return false; });
  // Invisible, no size, no border; it only lays out the text for drawing.
  editor_ = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | ES_MULTILINE, 0, 0, 0, 0, host_->Handle(), nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (editor_) SendMessageA(editor_, EM_SETTARGETDEVICE, 0, 1);
}

void TpsvRTFLabel::SetActive(bool v) {
  if (v == active_) return;
  active_ = v;
  timer_->SetEnabled(v);
  if (v) {
    needsRender_ = true;
    cycles_ = 0;
  } else {
    step_ = 0;
  }
  Invalidate();
}

void TpsvRTFLabel::SetText(TStrings* v) {
  if (v && v->Text() == text_->Text()) return;
  SetActive(false);
  if (v)
    text_->Assign(v);
  else
    text_->Clear();
}

void TpsvRTFLabel::TextChanged(TObject*) {
  needsRender_ = true;
  Invalidate();
}

int TpsvRTFLabel::Interval() const { return static_cast<int>(timer_->Interval()); }
void TpsvRTFLabel::SetInterval(int v) { timer_->SetInterval(static_cast<unsigned>(std::max(v, 0))); }

void TpsvRTFLabel::SetRepetitions(int v) {
  if (v == repetitions_) return;
  SetActive(false);
  repetitions_ = v;
}

void TpsvRTFLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  needsRender_ = true;
  Invalidate();
}

void TpsvRTFLabel::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  SetActive(false);
  wordWrap_ = v;
  // Line width 0 wraps at the page; 1 leaves the lines whole.
  if (editor_) SendMessageA(editor_, EM_SETTARGETDEVICE, 0, v ? 0 : 1);
  needsRender_ = true;
  Invalidate();
}

void TpsvRTFLabel::SetScrollPixels(int v) {
  if (v == scrollPixels_) return;
  SetActive(false);
  scrollPixels_ = v;
}

void TpsvRTFLabel::BoundsChanged() {
  TPaintBox::BoundsChanged();
  needsRender_ = true;
}

int TpsvRTFLabel::FormatRange(HDC dc, int width, int height, int first, bool draw) {
  FORMATRANGE fr{};
  fr.hdc = dc;
  fr.hdcTarget = dc;
  fr.rc = RECT{0, 0, MulDiv(width, 1440, ScreenPixelsPerInch(LOGPIXELSX)),
               MulDiv(height, 1440, ScreenPixelsPerInch(LOGPIXELSY))};
  fr.rcPage = fr.rc;
  fr.chrg.cpMin = first;
  fr.chrg.cpMax = -1;
  const int next = static_cast<int>(SendMessageA(editor_, EM_FORMATRANGE, draw ? TRUE : FALSE,
                                                 reinterpret_cast<LPARAM>(&fr)));
  // Lets go of what the editor keeps about the device.
  SendMessageA(editor_, EM_FORMATRANGE, FALSE, 0);
  return next;
}

void TpsvRTFLabel::Render() {
  const int w = Width(), h = Height();
  // Nothing to draw into: the paint shows the background alone.
  if (w <= 0 || h <= 0 || !editor_) return;

  background_ = std::make_unique<TBitmap>();
  background_->SetPixelFormat(pf24bit);
  background_->SetSize(w, h);
  PaintParentGround(background_->Canvas());

  const AnsiString source = text_->Text();
  StreamSource src{&source, 0};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&src), 0, &ReadFromText};
  SendMessageA(editor_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  GETTEXTLENGTHEX gtl{GTL_NUMCHARS | GTL_PRECISE, CP_ACP};
  const int length = static_cast<int>(SendMessageA(editor_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));

  scroll_ = std::make_unique<TBitmap>();
  scroll_->SetSize(w, h);
  int pages = 0;
  bool laidOut = true;
  for (int first = 0; first < length;) {
    const int next = FormatRange(scroll_->Canvas()->Handle(), w, h, first, true);
    if (next <= first) {
      // An editor that lays out nothing at all into a device context (some
      // platform versions lack it) leaves the drawing to the plain text.
      laidOut = first > 0;
      break;
    }
    ++pages;
    first = next;
  }
  AnsiString plain;
  if (!laidOut) {
    plain.resize(static_cast<size_t>(GetWindowTextLengthA(editor_)) + 1);
    plain.resize(static_cast<size_t>(GetWindowTextA(editor_, plain.data(), static_cast<int>(plain.size()))));
    RECT r{0, 0, w, 0};
    TCanvas* sc = scroll_->Canvas();
    sc->Font()->Assign(Font());
    sc->DrawText(plain, r, PlainTextFlags() | DT_CALCRECT);
    pages = (r.bottom + h - 1) / h;
  }
  // At least two pages, so the text can rise fully into view and out
  // again, and an empty text still gives a picture to draw with.
  scroll_->SetSize(w, std::max(pages, 2) * h);
  TCanvas* sc = scroll_->Canvas();
  sc->Brush()->SetStyle(bsSolid);
  sc->Brush()->SetColor(clWhite);
  sc->FillRect(RECT{0, 0, w, scroll_->Height()});
  if (length > 0 && laidOut) {
    FormatRange(sc->Handle(), w, scroll_->Height(), 0, true);
  } else if (!plain.empty()) {
    RECT r{0, 0, w, scroll_->Height()};
    sc->Brush()->SetStyle(bsClear);
    sc->DrawText(plain, r, PlainTextFlags());
  }
  needsRender_ = false;
}

// The ground under the label as its parent paints it, asked of the parent
// itself: what the screen shows there may still be another page (a tab
// switch whose new page is not on the screen yet), and a copy of that would
// stay under the text until the next rendering.
void TpsvRTFLabel::PaintParentGround(TCanvas* canvas) {
  const int w = Width(), h = Height();
  HDC dc = canvas->Handle();
  TWinControl* parent = Parent();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(parent ? parent->Color() : Color());
  canvas->FillRect(RECT{0, 0, w, h});
  if (!parent || !parent->HandleAllocated()) return;
  auto paintShifted = [&](TControl* c, UINT message, int dx, int dy, int cw, int ch) {
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, dx, dy, nullptr);
    IntersectClipRect(dc, 0, 0, cw, ch);
    c->Perform(message, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
  };
  paintShifted(parent, WM_ERASEBKGND, -Left(), -Top(), parent->ClientWidth(), parent->ClientHeight());
  // The windowless controls placed before the label lie under it.
  const RECT self = BoundsRect();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this) break;
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    RECT bounds = c->BoundsRect(), common;
    if (!IntersectRect(&common, &bounds, &self)) continue;
    paintShifted(c, WM_PAINT, c->Left() - Left(), c->Top() - Top(), c->Width(), c->Height());
  }
  GdiFlush();
}

UINT TpsvRTFLabel::PlainTextFlags() const {
  return DT_NOPREFIX | DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0);
}

void TpsvRTFLabel::RenderIfNeeded() {
  if (needsRender_) Render();
}

void TpsvRTFLabel::Paint() {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  RenderIfNeeded();
  TBitmap result;
  result.SetPixelFormat(pf24bit);
  result.SetSize(w, h);
  TCanvas* rc = result.Canvas();
  if (transparent_ && background_) {
    BitBlt(rc->Handle(), 0, 0, w, h, background_->Canvas()->Handle(), 0, 0, SRCCOPY);
  } else {
    rc->Brush()->SetStyle(bsSolid);
    rc->Brush()->SetColor(Color());
    rc->FillRect(RECT{0, 0, w, h});
  }
  if (scroll_) {
    HDC sdc = scroll_->Canvas()->Handle();
    const int offset = step_ * scrollPixels_;
    // White leaves the background, the text darkens it.
    if (active_)
      BitBlt(rc->Handle(), 0, h - offset, w, scroll_->Height(), sdc, 0, 0, SRCAND);
    else
      BitBlt(rc->Handle(), 0, 0, w, std::min(h, scroll_->Height() - offset), sdc, 0, offset, SRCAND);
  }
  Canvas()->Draw(0, 0, &result);
}

void TpsvRTFLabel::TimerTick(TObject*) {
  if (TearingDown() || text_->Count() == 0) return;
  RenderIfNeeded();
  ++step_;
  const int height = scroll_ ? scroll_->Height() : 0;
  if (step_ * scrollPixels_ >= height) {
    step_ = 0;
    if (repetitions_ > 0 && ++cycles_ >= repetitions_) SetActive(false);
  }
  Repaint();
}

}  // namespace kelnor
