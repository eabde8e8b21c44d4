#include "skinned_toolbar/SbPanels.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbCustomPanel, TSbCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TSbPanel, TSbCustomPanel)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomGroupBox, TSbCustomPanel)
KELNOR_IMPLEMENT_SIMPLE(TSbGroupBox, TSbCustomGroupBox)
KELNOR_IMPLEMENT_SIMPLE(TSbRadioGroupButton, TSbRadioButton)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomRadioGroup, TSbCustomGroupBox)
KELNOR_IMPLEMENT_SIMPLE(TSbRadioGroup, TSbCustomRadioGroup)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomProgressBar, TSbTextObject)
KELNOR_IMPLEMENT_SIMPLE(TSbProgressBar, TSbCustomProgressBar)
KELNOR_IMPLEMENT_SIMPLE(TSbTrackBar, TTrackBar)

namespace {
TColor BackColor(TControl* c) { return SbBackColor(c); }
}  // namespace

// ---- Panel -----------------------------------------------------------------

TSbCustomPanel::TSbCustomPanel(TComponent* owner) : TSbCustomControl(owner) {
  controlStyle_ |= csAcceptsControls;
  SetColor(clNone);
  SetParentColor(false);
  GetSkinManager()->RegisterControl(this);
}

TSbCustomPanel::~TSbCustomPanel() { GetSkinManager()->UnregisterControl(this); }

void TSbCustomPanel::SetBorders(bool v) {
  if (borders_ == v) return;
  borders_ = v;
  Realign();
  Invalidate();
}

void TSbCustomPanel::SetBorderType(TSbPanelBorder v) {
  if (borderType_ == v) return;
  borderType_ = v;
  Invalidate();
}

RECT TSbCustomPanel::FrameRect() { return ClientRect(); }

void TSbCustomPanel::AdjustClientRect(RECT& rect) {
  TSbCustomControl::AdjustClientRect(rect);
  if (borders_) InflateRect(&rect, -2, -2);
}

void TSbCustomPanel::DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, stage, paintDefault);
}

void TSbCustomPanel::DrawBackground(TCanvas* canvas, const RECT& r) {
  canvas->Brush()->SetColor(BackColor(this));
  canvas->FillRect(r);
  if (!borders_) return;
  RECT f = FrameRect();
  static const UINT edges[] = {BDR_RAISEDINNER, EDGE_RAISED, BDR_SUNKENOUTER, EDGE_SUNKEN,
                               EDGE_BUMP,       EDGE_ETCHED, BDR_SUNKENOUTER};
  if (borderType_ == pbrFramed)
    ::FrameRect(canvas->Handle(), &f, GetSysColorBrush(COLOR_BTNSHADOW));
  else
    DrawEdge(canvas->Handle(), &f, edges[borderType_], BF_RECT);
}

void TSbCustomPanel::Paint() {
  RECT r = ClientRect();
  bool def = true;
  DoDrawBackground(Canvas(), r, pstPrePaint, def);
  if (def) DrawBackground(Canvas(), r);
  DoDrawBackground(Canvas(), r, pstPostPaint, def);
}

TSbPanel::TSbPanel(TComponent* owner) : TSbCustomPanel(owner) {}

void TSbPanel::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Invalidate();
}

void TSbPanel::SetShowCaption(bool v) {
  if (showCaption_ == v) return;
  showCaption_ = v;
  Invalidate();
}

void TSbPanel::Paint() {
  TSbCustomPanel::Paint();
  const WideString caption = WideCaption();
  if (!showCaption_ || caption.empty()) return;
  RECT r = ClientRect();
  InflateRect(&r, -4, -2);
  Canvas()->SetFont(Font());
  HDC dc = SbTextDC(Canvas());
  SetBkMode(dc, TRANSPARENT);
  UINT fmt = DT_SINGLELINE | DT_VCENTER;
  fmt |= alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, fmt);
}

// ---- Group box -------------------------------------------------------------

TSbCustomGroupBox::TSbCustomGroupBox(TComponent* owner) : TSbCustomPanel(owner) {
  SetBounds(Left(), Top(), 185, 105);
}

RECT TSbCustomGroupBox::FrameRect() {
  RECT r = ClientRect();
  r.top += 7;
  return r;
}

void TSbCustomGroupBox::AdjustClientRect(RECT& rect) {
  TSbCustomPanel::AdjustClientRect(rect);
  rect.top += 14;
}

void TSbCustomGroupBox::CaptionChanged() {
  Realign();
  Invalidate();
}

void TSbCustomGroupBox::Paint() {
  TSbCustomPanel::Paint();
  const WideString caption = WideCaption();
  if (caption.empty()) return;
  Canvas()->SetFont(Font());
  HDC dc = SbTextDC(Canvas());
  RECT tr{8, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tr, DT_CALCRECT | DT_SINGLELINE);
  tr.left -= 2;
  tr.right += 2;
  Canvas()->Brush()->SetColor(BackColor(this));
  Canvas()->FillRect(tr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  tr.left += 2;
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &tr, DT_SINGLELINE);
}

// ---- Radio group -----------------------------------------------------------

TSbCustomRadioGroup::TSbCustomRadioGroup(TComponent* owner) : TSbCustomGroupBox(owner), items_(new TUniStringList) {
  controlStyle_ &= ~csAcceptsControls;
  items_->OnChange = TNotifyEvent(this, &TSbCustomRadioGroup::ItemsChange);
}

TSbCustomRadioGroup::~TSbCustomRadioGroup() {
  Destroying();
  items_->OnChange = nullptr;
  for (TSbRadioGroupButton* b : buttons_) delete b;
  buttons_.clear();
  delete items_;
}

void TSbCustomRadioGroup::SetItemIndex(int v) {
  if (!IsLoading()) v = std::clamp(v, -1, items_->Count() - 1);
  if (v == itemIndex_) return;
  if (IsLoading()) {
    itemIndex_ = v;
    return;
  }
  if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
  itemIndex_ = v;
  // Checking the button clicks it, which fires the group's OnClick.
  if (v >= 0 && v < ButtonCount()) buttons_[static_cast<size_t>(v)]->SetChecked(true);
}

void TSbCustomRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (columns_ == v) return;
  columns_ = v;
  ArrangeButtons();
}

void TSbCustomRadioGroup::Loaded() {
  TSbCustomGroupBox::Loaded();
  SetItemIndex(itemIndex_);
}

void TSbCustomRadioGroup::ItemsChange(TObject*) {
  if (!IsLoading() && itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

void TSbCustomRadioGroup::ButtonClick(TObject* sender) {
  if (updating_) return;
  for (int i = 0; i < ButtonCount(); ++i)
    if (buttons_[static_cast<size_t>(i)] == sender) {
      itemIndex_ = i;
      Click();
      return;
    }
}

void TSbCustomRadioGroup::UpdateButtons() {
  while (ButtonCount() > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (ButtonCount() < items_->Count()) {
    auto* b = new TSbRadioGroupButton(nullptr);
    b->SetAutoSize(false);
    b->OnClick = TNotifyEvent(this, &TSbCustomRadioGroup::ButtonClick);
    b->SetParent(this);
    buttons_.push_back(b);
  }
  updating_ = true;
  for (int i = 0; i < ButtonCount(); ++i) {
    buttons_[static_cast<size_t>(i)]->SetCaption(items_->Get(i));
    buttons_[static_cast<size_t>(i)]->SetChecked(i == itemIndex_);
  }
  updating_ = false;
  ArrangeButtons();
}

void TSbCustomRadioGroup::Resize() {
  TSbCustomGroupBox::Resize();
  ArrangeButtons();
}

// Rows first: the buttons fill a column before the next one starts, below
// the caption line.
void TSbCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty() || IsLoading()) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int count = ButtonCount();
  const int rows = (count + columns_ - 1) / columns_;
  const int columnWidth = (Width() - 10) / columns_;
  const int freeHeight = Height() - tm.tmHeight - 5;
  const int rowHeight = freeHeight / rows;
  const int topOffset = (freeHeight % rows) / 2 + tm.tmHeight + 1;
  for (int i = 0; i < count; ++i) {
    TSbRadioGroupButton* b = buttons_[static_cast<size_t>(i)];
    b->SetBounds((i / rows) * columnWidth + 8, (i % rows) * rowHeight + topOffset, columnWidth, rowHeight);
    b->SetVisible(true);
  }
}

// ---- Progress bar ----------------------------------------------------------

TSbCustomProgressBar::TSbCustomProgressBar(TComponent* owner) : TSbTextObject(owner) {
  alignment_ = taCenter;
  autoSize_ = false;
  captionGlow_ = gldAll;
  SetTabStop(false);
  SetBounds(Left(), Top(), 150, 17);
  Font()->SetStyle(Font()->Style() | fsBold);
}

void TSbCustomProgressBar::SetMin(int v) {
  if (min_ == v) return;
  min_ = v;
  Invalidate();
}

void TSbCustomProgressBar::SetMax(int v) {
  if (max_ == v) return;
  max_ = v;
  Invalidate();
}

void TSbCustomProgressBar::SetPosition(int v) {
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (position_ == v) return;
  position_ = v;
  Invalidate();
  DoProgressChange();
}

void TSbCustomProgressBar::SetSmooth(bool v) {
  if (smooth_ == v) return;
  smooth_ = v;
  Invalidate();
}

void TSbCustomProgressBar::SetVertical(bool v) {
  if (vertical_ == v) return;
  vertical_ = v;
  SetCaptionRotated(v);
  if (Height() < Width()) SetBounds(Left(), Top(), Height(), Width());
}

void TSbCustomProgressBar::SetCaptionType(TSbProgressCaption v) {
  if (captionType_ == v) return;
  captionType_ = v;
  if (v != pctDefault) SetCaption(WideString());
  Invalidate();
}

void TSbCustomProgressBar::DoProgressChange() {
  if (OnProgressChange && !TearingDown()) OnProgressChange(this, position_);
}

void TSbCustomProgressBar::CaptionChanged() {
  // The caption painting sets is drawn in the same pass.
  if (!settingCaption_) TSbTextObject::CaptionChanged();
}

void TSbCustomProgressBar::AdjustFont(TFont* font) { AdjustFontColor(font, skncProgressBar); }

bool TSbCustomProgressBar::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  const bool paintDefault = TSbTextObject::DoDrawItem(canvas, r, stage);
  if (!paintDefault || stage != pstPrePaint) return paintDefault;
  const int percent = DrawProgressBar(canvas, r, vertical_, position_, max_, min_, smooth_);
  WideString text;
  switch (captionType_) {
    case pctNone: break;
    case pctPercentage: text = AnsiToWide(IntToStr(percent)) + L"%"; break;
    case pctProgress: text = AnsiToWide(IntToStr(position_)); break;
    case pctDefault: text = WideCaption(); break;
  }
  if (text != WideCaption()) {
    settingCaption_ = true;
    auto done = ScopeExit([&] { settingCaption_ = false; });
    SetCaption(text);
  }
  return paintDefault;
}

int DrawProgressBar(TCanvas* canvas, const RECT& r, bool vertical, int position, int max, int min, bool smooth) {
  const long long range = static_cast<long long>(max) - min;
  const int percent = range > 0 ? static_cast<int>((static_cast<long long>(position) - min) * 100 / range) : 0;
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  RECT fill = inner;
  if (range > 0) {
    const long long done = static_cast<long long>(position) - min;
    if (vertical)
      fill.top = fill.bottom - static_cast<int>((inner.bottom - inner.top) * done / range);
    else
      fill.right = fill.left + static_cast<int>((inner.right - inner.left) * done / range);
  } else {
    fill = RECT{0, 0, 0, 0};
  }
  TSbCanvasColorsGuard colors(canvas);
  switch (GetSkinManager()->GetSkinKind()) {
    case skkSkin: {
      CurrentSkin()->PaintComponentBackground(canvas, r, skncProgressBar, sknsNormal, true, true, vertical);
      if (!IsRectEmpty(&fill)) {
        TBitmap copy;
        copy.SetPixelFormat(pf24bit);
        copy.SetSize(r.right - r.left, r.bottom - r.top);
        const RECT whole{0, 0, r.right - r.left, r.bottom - r.top};
        CurrentSkin()->PaintComponentBackground(copy.Canvas(), whole, skncProgressBar, sknsHotTrack, true, true,
                                                vertical);
        BitBlt(canvas->Handle(), fill.left, fill.top, fill.right - fill.left, fill.bottom - fill.top,
               copy.Canvas()->Handle(), fill.left - r.left, fill.top - r.top, SRCCOPY);
      }
      break;
    }
    case skkThemes:
      PaintThemedComponent(canvas, r, skncProgressBar, true, false, false, false);
      if (!IsRectEmpty(&fill)) FillRectColor(canvas, fill, clHighlight);
      break;
    case skkNone: {
      RECT edge = r;
      DrawEdge(canvas->Handle(), &edge, BDR_SUNKENOUTER, BF_RECT);
      if (IsRectEmpty(&fill)) break;
      if (smooth) {
        FillRectColor(canvas, fill, clHighlight);
        break;
      }
      // Chunks of 10 pixels, two of them left in the face colour.
      FillRectColor(canvas, fill, clBtnFace);
      if (vertical) {
        for (int y = fill.bottom; y > fill.top; y -= 10)
          FillRectColor(canvas, RECT{fill.left, std::max<int>(fill.top, y - 8), fill.right, y}, clHighlight);
      } else {
        for (int x = fill.left; x < fill.right; x += 10)
          FillRectColor(canvas, RECT{x, fill.top, std::min<int>(fill.right, x + 8), fill.bottom}, clHighlight);
      }
      break;
    }
  }
  return percent;
}

// ---- Track bar -------------------------------------------------------------

TSbTrackBar::TSbTrackBar(TComponent* owner) : TTrackBar(owner) { GetSkinManager()->RegisterControl(this); }

TSbTrackBar::~TSbTrackBar() { GetSkinManager()->UnregisterControl(this); }

}  // namespace kelnor
