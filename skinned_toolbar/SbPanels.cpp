#include "skinned_toolbar/SbPanels.h"

#include <algorithm>

#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbSkinManager.h"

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
  itemIndex_ = v;
  updating_ = true;
  for (int i = 0; i < ButtonCount(); ++i) buttons_[static_cast<size_t>(i)]->SetChecked(i == v);
  updating_ = false;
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

void TSbCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  RECT r = ClientRect();
  AdjustClientRect(r);
  int perCol = (ButtonCount() + columns_ - 1) / columns_;
  int colW = std::max<int>(1, (r.right - r.left) / columns_);
  int rowH = std::max<int>(17, (r.bottom - r.top) / std::max(perCol, 1));
  for (int i = 0; i < ButtonCount(); ++i) {
    int col = i / perCol, row = i % perCol;
    buttons_[static_cast<size_t>(i)]->SetBounds(r.left + 4 + col * colW, r.top + row * rowH, colW - 6, 17);
  }
}

// ---- Progress bar ----------------------------------------------------------

TSbCustomProgressBar::TSbCustomProgressBar(TComponent* owner) : TSbTextObject(owner) {
  alignment_ = taCenter;
  autoSize_ = false;
  SetTabStop(false);
  SetBounds(Left(), Top(), 150, 17);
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
  DoProgressChange();
  Invalidate();
}

void TSbCustomProgressBar::SetCaptionType(TSbProgressCaption v) {
  if (captionType_ == v) return;
  captionType_ = v;
  Invalidate();
}

void TSbCustomProgressBar::DoProgressChange() {
  if (OnProgressChange) OnProgressChange(this, position_);
}

void TSbCustomProgressBar::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(BackColor(this));
  c->FillRect(r);
  DrawEdge(c->Handle(), &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  int range = max_ - min_;
  if (range > 0) {
    RECT bar = r;
    bar.right = bar.left + static_cast<int>(static_cast<long long>(r.right - r.left) * (position_ - min_) / range);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(bar);
  }
  WideString text;
  switch (captionType_) {
    case pctNone: break;
    case pctDefault: text = WideCaption(); break;
    case pctPercentage: text = AnsiToWide(IntToStr(range > 0 ? (position_ - min_) * 100 / range : 0)) + L"%"; break;
    case pctProgress: text = AnsiToWide(IntToStr(position_) + "/" + IntToStr(max_)); break;
  }
  if (!text.empty()) {
    c->SetFont(Font());
    HDC dc = SbTextDC(c);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

// ---- Track bar -------------------------------------------------------------

TSbTrackBar::TSbTrackBar(TComponent* owner) : TTrackBar(owner) { GetSkinManager()->RegisterControl(this); }

TSbTrackBar::~TSbTrackBar() { GetSkinManager()->UnregisterControl(this); }

}  // namespace kelnor
