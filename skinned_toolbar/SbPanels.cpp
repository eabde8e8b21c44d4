/*
 * Draws and runs the skinned panel, group box, radio group, progress bar and track bar in a plain,
 * skinned or platform-themed look, chosen by the skin manager's current kind. A panel renders its
 * background, border and caption into a cached bitmap while erasing, and later erases copy that
 * bitmap until InvalidateBackground makes it stale. Group boxes and radio groups reuse this path
 * and change only what is drawn or how the children are laid out. The progress bar draws in the
 * pre-paint stage of its base's item painting, the track bar in answer to the control's
 * custom-draw notification. Draw handlers may free a panel or track bar in the middle of a paint,
 * so both check for that before they touch their members again.
 */
#include "skinned_toolbar/SbPanels.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"

#include <commctrl.h>

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomPanel, TSbCustomControl)
KELNOR_IMPLEMENT(TSbPanel, TSbCustomPanel)
KELNOR_IMPLEMENT(TSbCustomGroupBox, TSbCustomPanel)
KELNOR_IMPLEMENT(TSbGroupBox, TSbCustomGroupBox)
KELNOR_IMPLEMENT(TSbRadioGroupButton, TSbRadioButton)
KELNOR_IMPLEMENT(TSbCustomRadioGroup, TSbCustomGroupBox)
KELNOR_IMPLEMENT(TSbRadioGroup, TSbCustomRadioGroup)
KELNOR_IMPLEMENT(TSbCustomProgressBar, TSbTextObject)
KELNOR_IMPLEMENT(TSbProgressBar, TSbCustomProgressBar)
KELNOR_IMPLEMENT(TSbTrackBar, TTrackBar)

namespace {

TSbSkinKind SkinKind() { return GetSkinManager()->GetSkinKind(); }

UINT AlignmentFlag(TAlignment a) {
  return a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT;
}

}  // namespace

// Asks a window to erase and repaint. With children but without notify one call covers the whole
// subtree. With both, each direct child window is handled on its own, because a panel that is
// merely invalidated would copy its old cache again.
void InvalidateControlBackground(TControl* control, bool children, bool notify) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w || w->TearingDown() || !w->HandleAllocated()) return;
  if (!(children && notify)) {
    RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | (children ? RDW_ALLCHILDREN : 0));
    return;
  }
  // RDW_ALLCHILDREN is left out here because the loop below deals with the children.
  RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  for (int i = 0; i < w->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!child || child->TearingDown() || !child->HandleAllocated()) continue;
    // Text objects are only repainted. Other child windows get a posted message with their size,
    // so they react when messages are next dispatched and not inside this call.
    if (dynamic_cast<TSbTextObject*>(child))
      RedrawWindow(child->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    else
      PostMessageW(child->Handle(), SbBackgroundChangedMessage, static_cast<WPARAM>(child->Width()),
                   static_cast<LPARAM>(child->Height()));
  }
}

// How much of the arguments counts depends on the skin kind: borderType matters only in the plain
// look, styleBackground only with a skin, and enabled only with platform themes.
void DrawPanelBorder(TCanvas* canvas, const RECT& r, bool enabled, TSbPanelBorder borderType,
                     bool styleBackground) {
  TSbCanvasColorsGuard colors(canvas);
  switch (SkinKind()) {
    case skkNone: {
      if (borderType == pbrFramed) {
        FillRectColor(canvas, r, clNone, clBtnFace);
        break;
      }
      // The table is indexed by the enum's value, so its order must follow TSbPanelBorder.
      // pbrFramed has left the switch above and never reaches the lookup.
      static const UINT edges[] = {BDR_RAISEDINNER, EDGE_RAISED, BDR_SUNKENOUTER, EDGE_SUNKEN, EDGE_BUMP, EDGE_ETCHED};
      RECT e = r;
      DrawEdge(canvas->Handle(), &e, edges[borderType], BF_RECT);
      break;
    }
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(canvas, r, skncPanel, sknsNormal, styleBackground, true);
      break;
    case skkThemes:
      PaintThemedComponent(canvas, r, skncPanel, enabled, false, false, false);
      break;
  }
}

// Draws an etched frame whose top line runs through the middle of the caption, with a gap where
// the text stands. In a box 185 wide at 0, 0, a caption of 40 x 16 takes x 8 to 48, or 137 to 177
// when reading right to left, and the frame starts at y 8. The canvas must already hold the
// caption's font, since the text is measured with it.
void DrawGroupBox(TCanvas* canvas, const RECT& r, const WideString& caption, bool styleBackground, bool enabled,
                  UINT flags) {
  RECT frame = r;
  RECT text{0, 0, 0, 0};
  HDC dc = SbTextDC(canvas);
  if (!caption.empty()) {
    text = RECT{0, 0, 1, 1};
    // DT_CALCRECT only measures: it resizes the rectangle to the text and draws nothing.
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, flags | DT_CALCRECT);
    const int w = text.right - text.left, h = text.bottom - text.top;
    const int left = (flags & DT_RTLREADING) ? r.right - r.left - w - 8 : 8;
    text = RECT{r.left + left, r.top, r.left + left + w, r.top + h};
    frame.top = r.top + h / 2;
  }
  // The caption's area is clipped out only while the frame is drawn. Without the restore the
  // caption itself would be clipped away below.
  const int saved = SaveDC(dc);
  if (!IsRectEmpty(&text)) ExcludeClipRect(dc, text.left, text.top, text.right, text.bottom);
  DrawPanelBorder(canvas, frame, enabled, pbrEtched, styleBackground);
  RestoreDC(dc, saved);
  if (caption.empty()) return;
  dc = SbTextDC(canvas);
  SetBkMode(dc, TRANSPARENT);
  canvas->Brush()->SetStyle(bsClear);
  switch (SkinKind()) {
    case skkNone: SetTextColor(dc, ColorToRGB(canvas->Font()->Color())); break;
    case skkSkin: {
      const TColor c = CurrentSkin()->GetTextColor(skncPanel, sknsNormal);
      SetTextColor(dc, ColorToRGB(c != clNone ? c : canvas->Font()->Color()));
      break;
    }
    case skkThemes: {
      // The font's colour goes in as the starting value and stands unless the theme call replaces
      // it.
      TColor c = canvas->Font()->Color();
      GetThemedTextColor(TSbThemedElement{L"button", 4, enabled ? 1 : 2}, c);
      SetTextColor(dc, ColorToRGB(c));
      break;
    }
  }
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, flags);
}

// ---- Panel -----------------------------------------------------------------

TSbCustomPanel::TSbCustomPanel(TComponent* owner) : TSbCustomControl(owner), cache_(new TBitmap) {
  controlStyle_ |= csAcceptsControls;
  // clNone means see-through: WMEraseBkgnd then starts from the parent's background instead of a
  // solid fill.
  SetColor(clNone);
  SetParentColor(false);
  cache_->SetPixelFormat(pf24bit);
  GetSkinManager()->RegisterControl(this);
}

TSbCustomPanel::~TSbCustomPanel() {
  // Unregistering comes first, so that the manager no longer holds a panel that is being taken
  // apart.
  GetSkinManager()->UnregisterControl(this);
  // An erase from here on draws nothing, so the cache can go before the
  // window.
  Destroying();
  delete cache_;
  cache_ = nullptr;
}

void TSbCustomPanel::CreateParams(TCreateParams& params) {
  TSbCustomControl::CreateParams(params);
  // Keeps the panel's full-size blit from painting over its child windows.
  params.Style |= WS_CLIPCHILDREN;
  // The class styles that repaint a window on every resize are dropped outside the designer, as
  // WMWindowPosChanged already invalidates after a size or position change.
  if (!(ComponentState() & csDesigning)) params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TSbCustomPanel::SetBorders(bool v) {
  if (borders_ == v) return;
  borders_ = v;
  // The border takes 2 pixels from each side in AdjustClientRect, so aligned children must be
  // placed again.
  Realign();
  InvalidateBackground(true);
}

void TSbCustomPanel::SetBorderType(TSbPanelBorder v) {
  if (borderType_ == v) return;
  borderType_ = v;
  InvalidateBackground(true);
}

void TSbCustomPanel::SetStyleBackground(bool v) {
  if (styleBackground_ == v) return;
  styleBackground_ = v;
  InvalidateBackground(true);
}

// Makes the cache stale by shrinking it to a width of 1: the next WMEraseBkgnd finds that its size
// differs from the client area and renders it anew. A setter that changes anything drawn into the
// cache must end up here, since a plain Invalidate would only copy the old picture.
void TSbCustomPanel::InvalidateBackground(bool children) {
  if (cache_ && cache_->Width() != 1) cache_->SetSize(1, std::max(1, cache_->Height()));
  InvalidateControlBackground(this, children, true);
}

void TSbCustomPanel::AdjustClientRect(RECT& rect) {
  TSbCustomControl::AdjustClientRect(rect);
  if (borders_) InflateRect(&rect, -2, -2);
}

void TSbCustomPanel::CaptionChanged() {
  Realign();
  InvalidateBackground(false);
}

void TSbCustomPanel::DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawBackground && !TearingDown()) OnDrawBackground(this, canvas, r, stage, paintDefault);
}

void TSbCustomPanel::DrawBackground(TCanvas* canvas, const RECT& r) {
  DrawPanelBorder(canvas, r, Enabled(), borderType_, styleBackground_);
}

// Renders the panel into the cache if it is stale and then copies it to the DC. The result is 1 on
// every path, so the system does not fill the background itself, even where nothing was drawn.
void TSbCustomPanel::WMEraseBkgnd(TMessage& m) {
  m.Result = 1;
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // A double-buffered panel draws only for an erase whose LParam repeats the DC of WParam. Any
  // other erase is answered as done without drawing.
  if (DoubleBuffered() && m.WParam != static_cast<WPARAM>(m.LParam)) return;
  if (TearingDown() || !cache_ || !dc) return;
  const RECT client = ClientRect();
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  // With a handler set the cache is rendered at every erase, because what the handler draws may
  // change without the panel knowing.
  if (cache_->Width() != w || cache_->Height() != h || OnDrawBackground) {
    cache_->SetSize(w, h);
    TCanvas* c = cache_->Canvas();
    const RECT whole{0, 0, w, h};
    // The parent's and this panel's draw handlers may free the panel:
    // nothing of it is read then.
    const TFreedWatch self{this};
    // A panel with a colour, or one without a parent, fills itself; otherwise the parent's
    // background is drawn into the cache, so the copied picture looks transparent.
    if (Color() != clNone || !Parent()) {
      FillRectColor(c, whole, Color() == clNone ? clBtnFace : Color());
    } else if (!DrawParentBackground(this, c->Handle(), whole)) {
      return;
    }
    c->SetFont(Font());
    bool paintDefault = true;
    DoDrawBackground(c, whole, pstPrePaint, paintDefault);
    if (self.Freed()) return;
    if (paintDefault) {
      RECT area = whole;
      // Without borders the same drawing is done 3 pixels larger on each side, so that the frame
      // falls outside the bitmap and is cut off. A panel of 100 x 50 is drawn as -3, -3 to 103,
      // 53.
      if (!borders_) InflateRect(&area, 3, 3);
      DrawBackground(c, area);
    }
    // Reset because the pre-paint handler may have cleared it. The post-paint answer is not used.
    paintDefault = true;
    DoDrawBackground(c, whole, pstPostPaint, paintDefault);
    if (self.Freed()) return;
  }
  BitBlt(dc, 0, 0, w, h, cache_->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TSbCustomPanel::WMWindowPosChanged(TMessage& m) {
  const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
  // True unless both flags are set, so a move alone counts too: a see-through panel shows a
  // different piece of its parent after it. The base class handles the message before the
  // background is invalidated.
  const bool changed = pos && (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE);
  TSbCustomControl::WMWindowPosChanged(m);
  if (changed) InvalidateBackground(true);
}

void TSbCustomPanel::CMColorChanged(TMessage& m) {
  TSbCustomControl::CMColorChanged(m);
  InvalidateBackground(false);
}

void TSbCustomPanel::CMFontChanged(TMessage& m) {
  TSbCustomControl::CMFontChanged(m);
  InvalidateBackground(false);
}

// The background behind the panel has changed, so its cache is dropped and its child windows are
// told in turn. This carries the change down through nested panels one level at a time.
void TSbCustomPanel::CMBackgroundChanged(TMessage& m) {
  InvalidateBackground(true);
  m.Result = 1;
}

void TSbCustomPanel::SkinChanged(TMessage&) { InvalidateBackground(true); }

TSbPanel::TSbPanel(TComponent* owner) : TSbCustomPanel(owner) {}

void TSbPanel::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  InvalidateBackground(false);
}

void TSbPanel::SetShowCaption(bool v) {
  if (showCaption_ == v) return;
  showCaption_ = v;
  InvalidateBackground(false);
}

void TSbPanel::SetHotTrack(bool v) {
  if (hotTrack_ == v) return;
  hotTrack_ = v;
  InvalidateBackground(false);
}

// Hot tracking shows only while styleBackground_ is off: the panel then takes the frame of an edit
// field in place of its border. The caption is drawn into the cache as well, which is why the
// setters for alignment, caption and hot tracking all invalidate the background.
void TSbPanel::DrawBackground(TCanvas* canvas, const RECT& r) {
  if (styleBackground_ || !hotTrack_) {
    TSbCustomPanel::DrawBackground(canvas, r);
  } else if (SkinKind() == skkNone) {
    RECT e = r;
    DrawEdge(canvas->Handle(), &e, EDGE_SUNKEN, BF_RECT);
  } else {
    PaintSkinnedEditFrame(canvas, r, true, true, true, pointerInside_);
  }
  const WideString caption = WideCaption();
  if (!showCaption_ || caption.empty()) return;
  RECT t = r;
  InflateRect(&t, -2, -2);
  canvas->Brush()->SetStyle(bsClear);
  canvas->SetFont(Font());
  DrawTextWithEffect(canvas, caption, t,
                     DrawTextBiDiModeFlags(DT_SINGLELINE | DT_EXPANDTABS | AlignmentFlag(alignment_)), gldNone, clNone,
                     sbtoLevel);
}

// pointerInside_ is the hot look itself and not just the pointer's place, since focus turns it on
// as well. It changes only under a skin, the one kind for which this class re-renders the panel on
// hover.
void TSbPanel::SetHover(bool v) {
  if (SkinKind() != skkSkin || pointerInside_ == v) return;
  pointerInside_ = v;
  InvalidateBackground(false);
}

void TSbPanel::CMMouseEnter(TMessage& m) {
  TSbCustomPanel::CMMouseEnter(m);
  if (hotTrack_ && !pointerInside_) SetHover(true);
}

void TSbPanel::CMMouseLeave(TMessage& m) {
  TSbCustomPanel::CMMouseLeave(m);
  // While a child has the focus the panel stays hot after the pointer has left.
  if (hotTrack_ && !focusInside_) SetHover(false);
}

void TSbPanel::CMFocusChanged(TMessage& m) {
  if (!hotTrack_) return;
  auto* focused = reinterpret_cast<TControl*>(m.LParam);
  // Only a direct child counts. Focus in a control nested deeper, or on the panel itself, leaves
  // this false.
  focusInside_ = focused && focused->Parent() == this;
  if (focusInside_ != pointerInside_) SetHover(focusInside_);
}

// ---- Group box -------------------------------------------------------------

TSbCustomGroupBox::TSbCustomGroupBox(TComponent* owner) : TSbCustomPanel(owner) {
  SetBounds(Left(), Top(), 185, 105);
}

void TSbCustomGroupBox::AdjustClientRect(RECT& rect) {
  TSbCustomPanel::AdjustClientRect(rect);
  // Children start below the caption line, which is reserved even when the caption is empty.
  rect.top += CaptionLineHeight();
}

// Measures the height of a line in the box's font once and keeps it; -1 means not measured yet. It
// uses the screen's DC, so it does not need the box's own window to exist during early alignment.
int TSbCustomGroupBox::CaptionLineHeight() {
  if (captionLineHeight_ < 0) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE zero{0, 0};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    captionLineHeight_ = zero.cy;
  }
  return captionLineHeight_;
}

void TSbCustomGroupBox::CMFontChanged(TMessage& m) {
  // Dropped before the Realign below, which asks for the height through AdjustClientRect and would
  // otherwise get the old font's value.
  captionLineHeight_ = -1;
  TSbCustomPanel::CMFontChanged(m);
  Realign();
}

void TSbCustomGroupBox::DrawBackground(TCanvas* canvas, const RECT& r) {
  canvas->SetFont(Font());
  DrawGroupBox(canvas, r, WideCaption(), styleBackground_, true, DT_SINGLELINE | DrawTextBiDiModeFlagsReadingOnly());
}

void TSbCustomGroupBox::CMDialogChar(TMessage& m) {
  if (!SbIsAccel(m.WParam, WideCaption()) || !CanFocus()) {
    TSbCustomPanel::CMDialogKey(m);
    return;
  }
  // The caption's accelerator sends the focus to the first control in the box's tab order. The
  // character counts as handled even if there is no such control.
  if (TWinControl* first = FindNextControl(nullptr, true, true, false)) first->SetFocus();
  m.Result = 1;
}

// ---- Radio group -----------------------------------------------------------

TSbCustomRadioGroup::TSbCustomRadioGroup(TComponent* owner) : TSbCustomGroupBox(owner), items_(new TUniStringList) {
  // The group's children are the buttons it makes itself, so it does not take other controls as a
  // container would.
  controlStyle_ &= ~csAcceptsControls;
  items_->OnChange = TNotifyEvent(this, &TSbCustomRadioGroup::ItemsChange);
}

TSbCustomRadioGroup::~TSbCustomRadioGroup() {
  Destroying();
  // The list must not report changes any more, as ItemsChange would rebuild buttons on a group
  // that is going away.
  items_->OnChange = nullptr;
  // The buttons are made without an owner, so the group has to delete them itself.
  for (TSbRadioGroupButton* b : buttons_) delete b;
  buttons_.clear();
  delete items_;
}

// Outside loading the index is clamped to -1 up to the last item: 7 with three items becomes 2,
// and an empty list gives -1. While loading the value is stored as it comes, since the items may
// not have been read yet, and Loaded passes it through here again.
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
  // The lower bound also keeps ArrangeButtons from dividing by zero.
  v = std::clamp(v, 1, 16);
  if (columns_ == v) return;
  columns_ = v;
  ArrangeButtons();
}

void TSbCustomRadioGroup::Loaded() {
  TSbCustomGroupBox::Loaded();
  // Clamps a loaded index against the items now known: 5 with three items becomes 2. An index
  // already in range returns early and fires nothing.
  SetItemIndex(itemIndex_);
}

void TSbCustomRadioGroup::ItemsChange(TObject*) {
  // When the list gets shorter the choice moves to the new last item, or to -1 when the list is
  // empty. No OnClick follows, as UpdateButtons sets the checks silently.
  if (!IsLoading() && itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

void TSbCustomRadioGroup::ButtonClick(TObject* sender) {
  // Checks set by UpdateButtons can arrive here as clicks. They are dropped so that rebuilding the
  // buttons does not look like a choice by the user.
  if (updating_) return;
  for (int i = 0; i < ButtonCount(); ++i)
    if (buttons_[static_cast<size_t>(i)] == sender) {
      itemIndex_ = i;
      Click();
      return;
    }
}

// Brings the buttons in line with the items by removing or adding at the end, so existing buttons
// are kept and only get new captions and checks. New buttons stay hidden until ArrangeButtons has
// given them a place.
void TSbCustomRadioGroup::UpdateButtons() {
  while (ButtonCount() > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (ButtonCount() < items_->Count()) {
    auto* b = new TSbRadioGroupButton(nullptr);
    b->SetAutoSize(false);
    b->SetVisible(false);
    b->SetEnabled(Enabled());
    b->SetParentShowHint(false);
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

void TSbCustomRadioGroup::CMEnabledChanged(TMessage& m) {
  TSbCustomGroupBox::CMEnabledChanged(m);
  for (TSbRadioGroupButton* b : buttons_) b->SetEnabled(Enabled());
}

void TSbCustomRadioGroup::DoEnter() {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TSbCustomGroupBox::DoEnter();
  if (self.Freed()) return;
  // Focus that enters the group is passed on to the chosen button. With no choice, or a button
  // that cannot take the focus, it stays where it is.
  if (itemIndex_ >= 0 && itemIndex_ < ButtonCount() && buttons_[static_cast<size_t>(itemIndex_)]->CanFocus())
    buttons_[static_cast<size_t>(itemIndex_)]->SetFocus();
}

void TSbCustomRadioGroup::Resize() {
  TSbCustomGroupBox::Resize();
  ArrangeButtons();
}

// Rows first: the buttons fill a column before the next one starts, below
// the caption line.
void TSbCustomRadioGroup::ArrangeButtons() {
  // With no buttons the row count below would be 0 and the height would be divided by it.
  if (buttons_.empty() || IsLoading()) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int count = ButtonCount();
  // Rounds up: 7 buttons in 3 columns need 3 rows, and the columns hold 3, 3 and 1.
  const int rows = (count + columns_ - 1) / columns_;
  const int columnWidth = (Width() - 10) / columns_;
  const int freeHeight = Height() - tm.tmHeight - 5;
  const int rowHeight = freeHeight / rows;
  // Pixels left over by the division are split above and below. With a height of 107, a 16-pixel
  // font and 3 rows, 86 pixels are free, each row gets 28, and the 2 left over move the first row
  // from 17 to 18.
  const int topOffset = (freeHeight % rows) / 2 + tm.tmHeight + 1;
  for (int i = 0; i < count; ++i) {
    TSbRadioGroupButton* b = buttons_[static_cast<size_t>(i)];
    b->SetBiDiMode(BiDiMode());
    int x = (i / rows) * columnWidth + 8;
    // Mirrors the column for right-to-left layouts: in a client width of 185 with columns of 58,
    // the first column moves from 8 to 119.
    if (b->UseRightToLeftAlignment()) x = ClientWidth() - x - columnWidth;
    b->SetBounds(x, (i % rows) * rowHeight + topOffset, columnWidth, rowHeight);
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
  // The bounds are sorted first because std::clamp needs the lower one first, and SetMin and
  // SetMax accept values in any order. They do not adjust the position either; DrawProgressBar
  // clamps it again for drawing.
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
  // In the other modes the caption is just a buffer that DoDrawItem fills at the next paint, so a
  // text set by the caller is lost when pctDefault is left.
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

// The bar is drawn in the pre-paint stage, after the base class has let its handlers decide, and
// the caption painted later in the same pass goes on top of it. If the default painting is
// refused, neither the bar nor the caption text is updated.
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
  // The text is set only when it differs, and the flag keeps CaptionChanged from reaching the base
  // class, which could otherwise ask for another paint from within this one. The scope guard
  // clears the flag even if SetCaption throws.
  if (text != WideCaption()) {
    settingCaption_ = true;
    auto done = ScopeExit([&] { settingCaption_ = false; });
    SetCaption(text);
  }
  return paintDefault;
}

namespace {

// (position - min) x 100 / (max - min), rounded to the nearest whole
// percent, halves to the even one.
int RoundedPercentage(long long done, long long range) {
  long long q = done * 100 / range;
  // Compares twice the remainder with the range to avoid fractions. 1 of 8 is 12.5 and stays at
  // the even 12; 3 of 8 is 37.5 and goes up to 38. The caller guarantees a range above 0 and a
  // positive done.
  const long long twice = 2 * (done * 100 % range);
  if (twice > range || (twice == range && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

// Chunks tiled along the fill, from its left edge rightwards or from its
// bottom upwards, clipped so that the bar's last 2 pixels stay free.
void TileProgressChunks(TCanvas* canvas, const RECT& bar, const RECT& fill, bool vertical, int length,
                        const std::function<void(const RECT&)>& drawChunk) {
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  if (vertical) {
    // The clip reaches to the end of the bar and not of the fill, so the last chunk is shown
    // whole. A horizontal fill from 2 to 27 with chunks of 10 draws pieces at 2, 12 and 22, the
    // last reaching 32.
    IntersectClipRect(dc, fill.left, bar.top + 2, fill.right, fill.bottom);
    for (int y = fill.bottom; y > fill.top; y -= length) drawChunk(RECT{fill.left, y - length, fill.right, y});
  } else {
    IntersectClipRect(dc, fill.left, fill.top, bar.right - 2, fill.bottom);
    for (int x = fill.left; x < fill.right; x += length) drawChunk(RECT{x, fill.top, x + length, fill.bottom});
  }
  RestoreDC(dc, saved);
}

}  // namespace

// Draws the bar with its filled part and returns the rounded percentage, which the caller may show
// as text. An empty or reversed range, or a position at the minimum, gives 0 and no fill.
int DrawProgressBar(TCanvas* canvas, const RECT& r, bool vertical, int position, int max, int min, bool smooth) {
  const TSbSkinKind kind = GetSkinManager()->GetSkinKind();
  if (min <= max) position = std::clamp(position, min, max);
  int percent = 0;
  RECT fill{0, 0, 0, 0};
  if (min < max && min < position) {
    fill = r;
    // Keeps the fill clear of the frame: 2 pixels all round in the plain look, and with themes
    // before NT 6, 4 along the bar and 3 across it. The other looks fill the whole rectangle.
    if (kind == skkNone)
      InflateRect(&fill, -2, -2);
    else if (kind == skkThemes && !IsNT6OrLater())
      InflateRect(&fill, vertical ? -3 : -4, vertical ? -4 : -3);
    // Widened before subtracting, since a minimum of -2000000000 and a position of 2000000000 lie
    // further apart than an int can hold.
    percent = RoundedPercentage(static_cast<long long>(position) - min, static_cast<long long>(max) - min);
    // The fill's length comes from the rounded percentage, so it moves in steps of one percent. In
    // a plain bar 150 wide the inside runs from 2 to 148, and 50 percent ends at 75. A vertical
    // bar grows from the bottom.
    if (vertical)
      fill.top = fill.bottom - (fill.bottom - fill.top) * percent / 100;
    else
      fill.right = fill.left + (fill.right - fill.left) * percent / 100;
  }
  TSbCanvasColorsGuard colors(canvas);
  switch (kind) {
    case skkSkin: {
      CurrentSkin()->PaintComponentBackground(canvas, r, skncProgressBar, sknsNormal, true, true, vertical);
      if (!IsRectEmpty(&fill)) {
        // The filled look is painted at the full size of the bar and only the filled part is
        // copied from it. A gradient thus spans the whole bar instead of being squeezed into the
        // fill.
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
    case skkThemes: {
      // The platform's progress bar parts: bar 1 and 2, chunk 3 and 4, fill
      // 5 and 6 (horizontal, vertical).
      PaintThemedElement(canvas, r, TSbThemedElement{L"progress", vertical ? 2 : 1, 0});
      if (IsRectEmpty(&fill)) break;
      if (IsNT6OrLater()) {
        PaintThemedElement(canvas, fill, TSbThemedElement{L"progress", vertical ? 6 : 5, 1});
        break;
      }
      TileProgressChunks(canvas, r, fill, vertical, 8, [&](const RECT& chunk) {
        PaintThemedElement(canvas, chunk, TSbThemedElement{L"progress", vertical ? 4 : 3, 0});
      });
      break;
    }
    case skkNone: {
      RECT edge = r;
      DrawEdge(canvas->Handle(), &edge, BDR_SUNKENOUTER, BF_RECT);
      if (IsRectEmpty(&fill)) break;
      if (smooth) {
        FillRectColor(canvas, fill, clHighlight);
        break;
      }
      // Chunks of 10 pixels, the last 2 of each (the top 2 of a vertical
      // one) in the face colour.
      TileProgressChunks(canvas, r, fill, vertical, 10, [&](const RECT& chunk) {
        FillRectColor(canvas, chunk, clBtnFace);
        RECT lit = chunk;
        if (vertical)
          lit.top += 2;
        else
          lit.right -= 2;
        FillRectColor(canvas, lit, clHighlight);
      });
      break;
    }
  }
  return percent;
}

// ---- Track bar -------------------------------------------------------------

TSbTrackBar::TSbTrackBar(TComponent* owner) : TTrackBar(owner), canvas_(new TCanvas) {
  GetSkinManager()->RegisterControl(this);
}

TSbTrackBar::~TSbTrackBar() {
  GetSkinManager()->UnregisterControl(this);
  delete canvas_;
}

void TSbTrackBar::SetTickMarks(TSbTickMark v) {
  if (tickMarks_ == v) return;
  tickMarks_ = v;
  // Indexed by TSbTickMark, so the order must follow that enum. Centre dots have no counterpart on
  // the platform and use tmBoth.
  static const TTickMark platform[] = {tmBottomRight, tmTopLeft, tmBoth, tmBoth};
  // Both sides and the centre dots share the platform's setting: the
  // window is made again for the new look all the same.
  if (TTrackBar::TickMarks() == platform[v])
    RecreateWnd();
  else
    TTrackBar::SetTickMarks(platform[v]);
}

void TSbTrackBar::CreateWnd() {
  TTrackBar::CreateWnd();
  // Remembered from the real window, because DrawChannel has to draw the selection range itself
  // and needs to know whether the control has one.
  selRangeEnabled_ = (GetWindowLongW(Handle(), GWL_STYLE) & TBS_ENABLESELRANGE) != 0;
}

namespace {

bool IsVerticalBar(TTrackBar* t) { return t->Orientation() == trVertical; }

RECT ChannelRectOf(TTrackBar* t) {
  RECT r{};
  SendMessageW(t->Handle(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The control answers a vertical channel lying on its side.
  if (IsVerticalBar(t) && r.right - r.left > r.bottom - r.top) r = RECT{r.top, r.left, r.bottom, r.right};
  return r;
}

RECT ThumbRectOf(TTrackBar* t) {
  RECT r{};
  SendMessageW(t->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

}  // namespace

// Gives the pixel along the bar for each unit of the range, whatever the tick frequency. The ends
// lie half a thumb inside the channel, where the thumb's middle can reach: a channel from 8 to 192
// and a thumb 10 wide give 13 to 186, and with a range of 10 the middle tick is at 100. A range of
// 0 or 1 still gives two ticks, which keeps the divisor above 0.
std::vector<int> TSbTrackBar::TickPositions() {
  std::vector<int> out;
  if (!HandleAllocated()) return out;
  const bool vertical = IsVerticalBar(this);
  const RECT channel = ChannelRectOf(this), thumb = ThumbRectOf(this);
  const int half = (vertical ? thumb.bottom - thumb.top : thumb.right - thumb.left) / 2;
  const int first = (vertical ? channel.top : channel.left) + half;
  const int last = (vertical ? channel.bottom : channel.right) - half - 1;
  const int range = Max() - Min();
  const int count = range > 1 ? range + 1 : 2;
  for (int i = 0; i < count; ++i) out.push_back(first + MulDiv(last - first, i, count - 1));
  return out;
}

bool TSbTrackBar::ThumbHot() {
  if (!HandleAllocated()) return false;
  const bool captured = GetCapture() == Handle();
  // In the plain and skinned looks only a captured mouse, as during a drag, makes the thumb hot.
  // With themes a focused bar is hot unless the mouse is captured, and an unfocused one is hot
  // while the pointer is over the thumb.
  if (GetSkinManager()->GetSkinKind() != skkThemes) return captured;
  if (Focused()) return !captured;
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  const RECT thumb = ThumbRectOf(this);
  return PtInRect(&thumb, p) != 0;
}

void TSbTrackBar::DoDrawChannel(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawChannel && !TearingDown()) OnDrawChannel(this, canvas, r, stage, paintDefault);
}

void TSbTrackBar::DoDrawChannelTicks(TCanvas* canvas, int x, int y, bool& paintDefault) {
  if (OnDrawChannelTicks && !TearingDown()) OnDrawChannelTicks(this, canvas, x, y, paintDefault);
}

void TSbTrackBar::DoDrawThumb(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawThumb && !TearingDown()) OnDrawThumb(this, canvas, r, stage, paintDefault);
}

void TSbTrackBar::DrawTicks(TCanvas* canvas) {
  if (TickStyle() == tsNone) return;
  const std::vector<int> ticks = TickPositions();
  if (ticks.empty()) return;
  const bool vertical = IsVerticalBar(this);
  const RECT thumb = ThumbRectOf(this), channel = ChannelRectOf(this);
  TColor pen = clBlack;
  switch (GetSkinManager()->GetSkinKind()) {
    case skkNone: break;
    case skkSkin:
      pen = CurrentSkin()->GetTextColor(skncTrackBar, sknsNormal);
      if (pen == clNone) pen = clBtnShadow;
      break;
    case skkThemes: pen = clBtnShadow; break;
  }
  // Across the bar: below (right of) the thumb pointing away, above (left
  // of) it pointing the other way, or dots on the channel's middle.
  const int after = (vertical ? thumb.right : thumb.bottom) + 1;
  const int before = (vertical ? thumb.left : thumb.top) - 2;
  const int middle = vertical ? (channel.left + channel.right) / 2 : (channel.top + channel.bottom) / 2;
  const bool down = tickMarks_ == tmxBottomRight || tickMarks_ == tmxBoth;
  const bool up = tickMarks_ == tmxTopLeft || tickMarks_ == tmxBoth;
  // A frequency of 0 would divide by zero in the test below.
  const int frequency = std::max(1, Frequency());
  auto line = [&](int along, int from, int length) {
    if (vertical)
      DrawLineColor(canvas, from, along, from + length, along, pen);
    else
      DrawLineColor(canvas, along, from, along, from + length, pen);
  };
  const int last = static_cast<int>(ticks.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    const bool end = i == 0 || i == last;
    // The two end ticks are drawn at any frequency: with a range of 10 and a frequency of 4, ticks
    // stand at 0, 4, 8 and 10. Styles other than tsAuto draw a tick for every unit.
    if (!end && TickStyle() == tsAuto && i % frequency != 0) continue;
    const int along = ticks[static_cast<size_t>(i)];
    // The handler is called once per tick, even with ticks on both sides. It then gets the point
    // on the lower or right side, and refusing the default drops both lines.
    const int across = tickMarks_ == tmxCenter ? middle : down ? after : before;
    bool paintDefault = true;
    DoDrawChannelTicks(canvas, vertical ? across : along, vertical ? along : across, paintDefault);
    if (!paintDefault) continue;
    const int length = tickMarks_ == tmxCenter ? 1 : end ? 4 : 3;
    if (tickMarks_ == tmxCenter) {
      line(along, middle, 1);
      continue;
    }
    if (down) line(along, after, length);
    // Starts early enough to end at before, so the upper ticks grow away from the thumb: with
    // before at 10 and a length of 3 the line starts at 8.
    if (up) line(along, before - length + 1, length);
  }
}

void TSbTrackBar::DrawChannel(TCanvas* canvas, const RECT& r) {
  const TSbSkinKind kind = GetSkinManager()->GetSkinKind();
  const bool vertical = IsVerticalBar(this);
  switch (kind) {
    case skkNone: {
      DrawTwoRingBorder(canvas, r, 0, clBtnShadow, clBtnHighlight, cl3DDkShadow, clBtnFace);
      RECT inner = r;
      InflateRect(&inner, -2, -2);
      FillRectColor(canvas, inner, clWindow);
      break;
    }
    case skkSkin: CurrentSkin()->PaintComponentBackground(canvas, r, skncTrackBar, sknsNormal, true, true); break;
    case skkThemes: PaintThemedElement(canvas, r, TSbThemedElement{L"trackbar", vertical ? 2 : 1, 1}); break;
  }
  // Past this point Max is above Min, which the division for the scale relies on.
  if (!selRangeEnabled_ || Max() <= Min() || SelStart() >= SelEnd()) return;
  RECT sel = r;
  const int inset = kind == skkSkin ? 2 : 1;
  InflateRect(&sel, -inset, -inset);
  // Pixels per unit, kept as a fraction so that rounding happens once per end. With 180 pixels for
  // a range of 0 to 10, a selection from 2 to 5 runs from 36 to 90 past the origin.
  const double scale = (vertical ? sel.bottom - sel.top : sel.right - sel.left) / double(Max() - Min());
  const int origin = vertical ? sel.top : sel.left;
  const int from = origin + static_cast<int>(std::lround((SelStart() - Min()) * scale));
  const int to = origin + static_cast<int>(std::lround((SelEnd() - Min()) * scale));
  if (vertical) {
    sel.top = from;
    sel.bottom = to;
  } else {
    sel.left = from;
    sel.right = to;
  }
  if (kind == skkSkin)
    CurrentSkin()->PaintComponentBackground(canvas, sel, skncTrackBar, sknsHotTrack, true, true);
  else
    FillRectColor(canvas, sel, clHighlight);
}

void TSbTrackBar::DrawThumb(TCanvas* canvas, const RECT& r) {
  const bool hot = ThumbHot();
  switch (GetSkinManager()->GetSkinKind()) {
    case skkNone: {
      FillRectColor(canvas, r, clBtnFace);
      RECT f = r;
      DrawFrameControl(canvas->Handle(), &f, DFC_BUTTON, DFCS_BUTTONPUSH);
      break;
    }
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(canvas, r, skncTrackBarButton, hot ? sknsPushed : sknsNormal, true,
                                              true);
      break;
    case skkThemes: {
      const bool vertical = IsVerticalBar(this);
      // The plain thumb serves ticks on both sides and centre dots. With ticks on one side only,
      // the part that points towards them replaces it.
      int part = vertical ? 6 : 3;
      if (tickMarks_ == tmxBottomRight) part = vertical ? 8 : 4;
      if (tickMarks_ == tmxTopLeft) part = vertical ? 7 : 5;
      PaintThemedElement(canvas, r, TSbThemedElement{L"trackbar", part, hot ? 2 : 1});
      break;
    }
  }
}

// Paints the whole bar in a fixed order: parent background, focus rectangle, ticks, channel,
// thumb. Centre dots are the exception and come after the channel, which would otherwise cover
// them.
void TSbTrackBar::PaintAll(HDC dc) {
  const RECT client = ClientRect();
  // The parent's background first: its draw handlers may free this bar,
  // which then draws nothing.
  if (!DrawParentBackground(this, dc, client)) return;
  // The channel's and the thumb's draw handlers may free the bar, and its
  // canvas with it: the paint ends then, leaving the canvas alone.
  const TFreedWatch self{this};
  TCanvas* const canvas = canvas_;
  canvas->SetHandle(dc);
  auto release = ScopeExit([&] {
    if (!self.Freed()) canvas->SetHandle(nullptr);
  });
  // Declared after the release guard, so it is undone first, while the canvas still has its DC.
  TSbCanvasColorsGuard colors(canvas);
  auto gone = [&] {
    // The canvas died with the bar, so the colour guard must not restore anything into it when it
    // goes out of scope.
    if (self.Freed()) colors.Forget();
    return self.Freed();
  };
  const bool vertical = IsVerticalBar(this);
  if (Focused()) DrawFocusRectBW(canvas_, client);
  if (tickMarks_ != tmxCenter) DrawTicks(canvas_);
  {
    // The channel never paints over the focus rectangle's ends.
    const int saved = SaveDC(dc);
    RECT clip = client;
    if (Focused()) {
      if (vertical)
        InflateRect(&clip, 0, -1);
      else
        InflateRect(&clip, -1, 0);
    }
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    const RECT channel = ChannelRectOf(this);
    // Works on the DC alone, so the clip is also undone on the early returns after the bar has
    // been freed.
    auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
    bool paintDefault = true;
    DoDrawChannel(canvas_, channel, pstPrePaint, paintDefault);
    if (gone()) return;
    if (paintDefault) DrawChannel(canvas_, channel);
    paintDefault = true;
    DoDrawChannel(canvas_, channel, pstPostPaint, paintDefault);
    if (gone()) return;
    if (tickMarks_ == tmxCenter) DrawTicks(canvas_);
  }
  if (!SliderVisible()) return;
  const RECT thumb = ThumbRectOf(this);
  bool paintDefault = true;
  DoDrawThumb(canvas_, thumb, pstPrePaint, paintDefault);
  if (gone()) return;
  if (paintDefault) DrawThumb(canvas_, thumb);
  paintDefault = true;
  DoDrawThumb(canvas_, thumb, pstPostPaint, paintDefault);
  // Nothing is left to skip, but the call still makes the colour guard forget a canvas that the
  // last handler may have freed.
  gone();
}

// The whole control is drawn when the control starts painting, so the
// look does not depend on the order in which the control asks for its
// parts.
void TSbTrackBar::CNNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  m.Result = 0;
  if (!header || header->code != static_cast<UINT>(NM_CUSTOMDRAW)) return;
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(m.LParam);
  if (draw->dwDrawStage == CDDS_PREPAINT) {
    PaintAll(draw->hdc);
    // Tells the control to draw nothing of its own, which would cover what PaintAll has just
    // drawn.
    m.Result = CDRF_SKIPDEFAULT;
  } else {
    m.Result = CDRF_SKIPDEFAULT;
  }
}

void TSbTrackBar::WMEraseBkgnd(TMessage& m) {
  if (GetSkinManager()->GetSkinKind() == skkNone) {
    TTrackBar::WMEraseBkgnd(m);
    return;
  }
  // PaintAll begins with the parent's background over the whole client area, so a separate erase
  // would only flicker.
  m.Result = 1;
}

// Sends the size message with the unchanged client size, so that the control itself works out its
// parts again and redraws. Without a window there is nothing to refresh.
void TSbTrackBar::Refresh() {
  if (HandleAllocated()) SendMessageW(Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(), ClientHeight()));
}

void TSbTrackBar::CMBackgroundChanged(TMessage& m) {
  Refresh();
  m.Result = 1;
}

void TSbTrackBar::SkinChanged(TMessage&) { Refresh(); }

}  // namespace kelnor
