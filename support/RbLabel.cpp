/*
 * Draws a caption into an enlarged bitmap and averages it down, which smooths the edges of the
 * letters. SamplingFactor turns the quality into the enlargement n, and Paint scales the sizes,
 * offsets and spacing by it. The settings live in a TTLabelProp that the label owns and that
 * points back to it, so a setter there invalidates the label and the next paint reads the new
 * value.
 */
#include "support/RbLabel.h"

#include <vector>

#include "framework/graphics/Graphics.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTLabelProp, TPersistent)
KELNOR_IMPLEMENT(TRbLabel, TCustomLabel)

int SamplingFactor(TSamplingQuality q) {
  switch (q) {
    case sqBest: return 9;
    case sqHigh: return 5;
    case sqMedium: return 3;
    case sqLow: return 2;
    default: return 1;
  }
}

// ---- Properties -----------------------------------------------------------------

void TTLabelProp::Repaint() {
  // A settings object made without a label just stores its values.
  if (label_) label_->Invalidate();
}

void TTLabelProp::SetQuality(TSamplingQuality v) { quality_ = v; Repaint(); }
void TTLabelProp::SetCharSpace(int v) { charSpace_ = v; Repaint(); }
void TTLabelProp::SetShadow(bool v) { shadow_ = v; Repaint(); }
void TTLabelProp::SetShadowXpos(int v) { shadowXpos_ = v; Repaint(); }
void TTLabelProp::SetShadowYpos(int v) { shadowYpos_ = v; Repaint(); }
void TTLabelProp::SetShadowColor(TColor v) { shadowColor_ = v; Repaint(); }

void TTLabelProp::Assign(TPersistent* source) {
  // label_ is left out of the copy, so the target goes on repainting its own label.
  if (auto* s = dynamic_cast<TTLabelProp*>(source)) {
    quality_ = s->quality_;
    charSpace_ = s->charSpace_;
    shadow_ = s->shadow_;
    shadowXpos_ = s->shadowXpos_;
    shadowYpos_ = s->shadowYpos_;
    shadowColor_ = s->shadowColor_;
    Repaint();
    return;
  }
  TPersistent::Assign(source);
}

// ---- Label ----------------------------------------------------------------------

TRbLabel::TRbLabel(TComponent* owner) : TCustomLabel(owner), labelProp_(new TTLabelProp(this)) {
  SetAutoSize(false);
  Font()->SetName("Arial");
  Font()->SetSize(10);
}

TRbLabel::~TRbLabel() {
  Destroying();
  delete labelProp_;
}

void TRbLabel::SetLabelProp(TTLabelProp* p) {
  if (!p || p == labelProp_) return;
  delete labelProp_;
  labelProp_ = p;
  // The back pointer makes later changes to p repaint this label. The label now deletes p, so no
  // other label may hold it.
  labelProp_->label_ = this;
  Invalidate();
}

void TRbLabel::Paint() {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  const int n = SamplingFactor(labelProp_->Quality());
  TBitmap work;
  work.SetPixelFormat(pf24bit);
  work.SetSize(w * n, h * n);
  TCanvas* wc = work.Canvas();
  wc->Font()->Assign(Font());
  // Size 10 at n = 3 gives 29, one below the exact multiple.
  wc->Font()->SetSize(n * Font()->Size() - 1);
  wc->Brush()->SetColor(Color());
  wc->Brush()->SetStyle(bsSolid);
  const RECT all{0, 0, w * n, h * n};
  wc->FillRect(all);
  if (Transparent() && Parent() && Parent()->HandleAllocated()) {
    // What the parent shows under the label, enlarged to the work picture.
    HWND ph = Parent()->Handle();
    HDC pdc = GetDC(ph);
    StretchBlt(wc->Handle(), 0, 0, w * n, h * n, pdc, Left(), Top(), w, h, SRCCOPY);
    ReleaseDC(ph, pdc);
  }
  wc->Brush()->SetStyle(bsClear);
  HDC dc = wc->Handle();
  SetBkMode(dc, TRANSPARENT);
  // Set before the text is measured, so the extent includes the spacing. A CharSpace of 2 at n = 3
  // adds 6 work pixels per character; zero or less adds none.
  SetTextCharacterExtra(dc, labelProp_->CharSpace() > 0 ? n * labelProp_->CharSpace() : 0);
  const AnsiString text = Caption();
  SIZE ext = wc->TextExtent(text);
  // The wider label repaints itself; this paint still fills the old size.
  if (AutoSize() && ext.cx > n * w) SetWidth(ext.cx / n);
  int x = 0, y = 0;
  switch (Alignment()) {
    case taRightJustify: x = w * n - ext.cx + 1; break;
    // With w = 50, n = 3 and a text 90 wide, x is (150 - 90) / 2 = 30, or 10 label pixels. A text
    // that is too wide gets a negative x and is cut at both ends.
    case taCenter: x = (w * n - ext.cx) / 2; break;
    default: break;
  }
  switch (Layout()) {
    case tlCenter: y = (h * n - ext.cy) / 2; break;
    case tlBottom: y = h * n - ext.cy; break;
    default: break;
  }
  if (labelProp_->Shadow()) {
    wc->Font()->SetColor(labelProp_->ShadowColor());
    wc->TextOut(x + n * labelProp_->ShadowXpos(), y + n * labelProp_->ShadowYpos(), text);
  }
  wc->Font()->SetColor(Font()->Color());
  wc->TextOut(x, y, text);
  // GDI may still hold batched drawing; the flush completes it before the pixels are read
  // directly.
  GdiFlush();

  // Each result pixel is the average of its n × n block.
  TBitmap result;
  result.SetPixelFormat(pf24bit);
  result.SetSize(w, h);
  const int nn = n * n;
  std::vector<int> sum(static_cast<size_t>(w) * 3);
  for (int ry = 0; ry < h; ++ry) {
    std::fill(sum.begin(), sum.end(), 0);
    for (int sy = 0; sy < n; ++sy) {
      const auto* src = static_cast<const unsigned char*>(work.ScanLine(ry * n + sy));
      for (int rx = 0; rx < w; ++rx)
        for (int sx = 0; sx < n; ++sx) {
          // Three bytes per pixel, as pf24bit sets. For n = 3, rx = 2 and sx = 1 this is work
          // pixel 7, at byte 21.
          const unsigned char* p = src + (rx * n + sx) * 3;
          sum[rx * 3] += p[0];
          sum[rx * 3 + 1] += p[1];
          sum[rx * 3 + 2] += p[2];
        }
    }
    auto* dst = static_cast<unsigned char*>(result.ScanLine(ry));
    for (int i = 0; i < w * 3; ++i) dst[i] = static_cast<unsigned char>(sum[i] / nn);
  }
  Canvas()->Draw(0, 0, &result);
}

}  // namespace kelnor
