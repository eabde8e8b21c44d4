// Skinned panels, group boxes, radio groups, the progress bar and the
// track bar, painted in the plain look.
#pragma once

#include <vector>

#include "framework/ui/ComCtrls.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "unicode/UniStringList.h"

namespace kelnor {

enum TSbPanelBorder { pbrRaised, pbrDoubleRaised, pbrSunken, pbrDoubleSunken, pbrBumped, pbrEtched, pbrFramed };

// Posted to a container's window children after its background changed
// (wParam and lParam the child's width and height); answered 1.
constexpr UINT SbBackgroundChangedMessage = 0xBD05;

// Repaints a container after its background changed. With children and
// notify both set, text objects on it repaint at once and every other
// window child is posted the background-changed message.
void InvalidateControlBackground(TControl* control, bool children, bool notify);
// The frame of a panel in the current look: a Windows edge (classic), the
// skin's Panel element (body only with styleBackground), or the themed
// group-box frame.
void DrawPanelBorder(TCanvas* canvas, const RECT& r, bool enabled, TSbPanelBorder borderType,
                     bool styleBackground);
// An etched frame whose top runs through the middle of the caption, which
// sits 8 pixels in from the left (from the right when flags read right to
// left).
void DrawGroupBox(TCanvas* canvas, const RECT& r, const WideString& caption, bool styleBackground, bool enabled,
                  UINT flags);

// A framed container whose background (fill, frame and caption) is drawn
// into a cached bitmap and copied on every erase, so the controls on it
// find their background in one copy.
class TSbCustomPanel : public TSbCustomControl {
  KELNOR_CLASS(TSbCustomPanel, TSbCustomControl)
 public:
  explicit TSbCustomPanel(TComponent* owner = nullptr);
  ~TSbCustomPanel() override;
  // The frame is drawn and the children keep 2 pixels from the edges.
  bool Borders() const { return borders_; }
  void SetBorders(bool v);
  TSbPanelBorder BorderType() const { return borderType_; }
  void SetBorderType(TSbPanelBorder v);
  // Under a skin, the skin's panel body fills the background.
  bool StyleBackground() const { return styleBackground_; }
  void SetStyleBackground(bool v);
  // The cached background (drawn afresh when its width differs from the
  // client width).
  TBitmap* BackgroundCache() const { return cache_; }
  // Forces the background to be drawn again and repaints; with children,
  // the controls on the panel repaint too.
  virtual void InvalidateBackground(bool children);
  TSbDrawEvent OnDrawBackground;

 protected:
  void CreateParams(TCreateParams& params) override;
  void AdjustClientRect(RECT& rect) override;
  void CaptionChanged() override;
  virtual void DrawBackground(TCanvas* canvas, const RECT& r);
  virtual void DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_WINDOWPOSCHANGED, WMWindowPosChanged)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(SbBackgroundChangedMessage, CMBackgroundChanged)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void WMEraseBkgnd(TMessage& m);
  void WMWindowPosChanged(TMessage& m);
  void CMColorChanged(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMBackgroundChanged(TMessage& m);
  void SkinChanged(TMessage& m);

  bool borders_ = true;
  TSbPanelBorder borderType_ = pbrEtched;
  bool styleBackground_ = false;
  TBitmap* cache_;
};

class TSbPanel : public TSbCustomPanel {
  KELNOR_CLASS(TSbPanel, TSbCustomPanel)
 public:
  explicit TSbPanel(TComponent* owner = nullptr);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool v);
  // Without StyleBackground, the frame is an edit frame that lights up
  // under a skin while the pointer is over the panel or a control on it has
  // the focus.
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v);
  // The hover look is on.
  bool PointerInside() const { return pointerInside_; }
  // The focused control is one of the panel's own children.
  bool FocusInside() const { return focusInside_; }

 protected:
  void DrawBackground(TCanvas* canvas, const RECT& r) override;
  void SetHover(bool v);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_FOCUSCHANGED, CMFocusChanged))
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMFocusChanged(TMessage& m);

 private:
  TAlignment alignment_ = taCenter;
  bool showCaption_ = false;
  bool hotTrack_ = false;
  bool pointerInside_ = false;
  bool focusInside_ = false;
};

class TSbCustomGroupBox : public TSbCustomPanel {
  KELNOR_CLASS(TSbCustomGroupBox, TSbCustomPanel)
 public:
  explicit TSbCustomGroupBox(TComponent* owner = nullptr);

 protected:
  void AdjustClientRect(RECT& rect) override;
  void DrawBackground(TCanvas* canvas, const RECT& r) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged))
  void CMDialogChar(TMessage& m);
  void CMFontChanged(TMessage& m);

 private:
  // The height of "0" in the font, measured once per font: the caption
  // line the children keep clear of.
  int CaptionLineHeight();
  int captionLineHeight_ = -1;
};

class TSbGroupBox : public TSbCustomGroupBox {
  KELNOR_CLASS(TSbGroupBox, TSbCustomGroupBox)
 public:
  using TSbCustomGroupBox::TSbCustomGroupBox;
};

class TSbRadioGroupButton : public TSbRadioButton {
  KELNOR_CLASS(TSbRadioGroupButton, TSbRadioButton)
 public:
  using TSbRadioButton::TSbRadioButton;
};

class TSbCustomRadioGroup : public TSbCustomGroupBox {
  KELNOR_CLASS(TSbCustomRadioGroup, TSbCustomGroupBox)
 public:
  explicit TSbCustomRadioGroup(TComponent* owner = nullptr);
  ~TSbCustomRadioGroup() override;
  TUniStrings* Items() const { return items_; }
  void SetItems(TWideStrings* v) { items_->Assign(v); }
  // Writing clamps to -1 .. count - 1 outside form loading.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TSbRadioGroupButton* Buttons(int i) const { return buttons_.at(static_cast<size_t>(i)); }

 protected:
  void Resize() override;
  void Loaded() override;
  // Focusing the group focuses the button of ItemIndex.
  void DoEnter() override;
  void ItemsChange(TObject* sender);
  void ButtonClick(TObject* sender);
  void UpdateButtons();
  void ArrangeButtons();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged))
  // The buttons follow the group's enabled state.
  void CMEnabledChanged(TMessage& m);

 private:
  TUniStringList* items_;
  std::vector<TSbRadioGroupButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

class TSbRadioGroup : public TSbCustomRadioGroup {
  KELNOR_CLASS(TSbRadioGroup, TSbCustomRadioGroup)
 public:
  using TSbCustomRadioGroup::TSbCustomRadioGroup;
};

enum TSbProgressCaption { pctNone, pctDefault, pctPercentage, pctProgress };
using TSbProgressBarChangeEvent = TEvent<void(TObject* Sender, int NewPosition)>;

// A bar filled from Min to Position, with a caption that shows the
// percentage, the position or the program's own text.
class TSbCustomProgressBar : public TSbTextObject {
  KELNOR_CLASS(TSbCustomProgressBar, TSbTextObject)
 public:
  explicit TSbCustomProgressBar(TComponent* owner = nullptr);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  // Clamped to Min .. Max.
  int Position() const { return position_; }
  void SetPosition(int v);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  // The caption turns with the bar; a bar lower than wide stands up.
  bool Vertical() const { return vertical_; }
  void SetVertical(bool v);
  // Any type but pctDefault empties the caption, which painting then fills.
  TSbProgressCaption CaptionType() const { return captionType_; }
  void SetCaptionType(TSbProgressCaption v);
  bool CanFocus() override { return false; }
  TSbProgressBarChangeEvent OnProgressChange;

 protected:
  void AdjustFont(TFont* font) override;
  bool DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) override;
  RECT GetTextMargins() override { return RECT{8, 2, 8, 2}; }
  void CaptionChanged() override;
  virtual void DoProgressChange();

 private:
  int min_ = 0, max_ = 100, position_ = 0;
  bool smooth_ = false, vertical_ = false;
  bool settingCaption_ = false;
  TSbProgressCaption captionType_ = pctPercentage;
};

// Draws the bar of a progress bar and answers the filled percentage.
int DrawProgressBar(TCanvas* canvas, const RECT& r, bool vertical, int position, int max, int min, bool smooth);

class TSbProgressBar : public TSbCustomProgressBar {
  KELNOR_CLASS(TSbProgressBar, TSbCustomProgressBar)
 public:
  using TSbCustomProgressBar::TSbCustomProgressBar;
};

enum TSbTickMark { tmxBottomRight, tmxTopLeft, tmxBoth, tmxCenter };
using TSbDrawPosEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, int X, int Y, bool& PaintDefault)>;

// The platform track bar drawn by the program in the current look: the
// parent's background, the channel with its selection, the ticks (also as
// dots along the channel's middle) and the thumb.
class TSbTrackBar : public TTrackBar {
  KELNOR_CLASS(TSbTrackBar, TTrackBar)
 public:
  explicit TSbTrackBar(TComponent* owner = nullptr);
  ~TSbTrackBar() override;
  TSbTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TSbTickMark v);
  // The ticks as drawn: the position along the bar of each tick in order
  // (end ticks included, pixels in client coordinates).
  std::vector<int> TickPositions();
  // The thumb is painted hot.
  bool ThumbHot();
  TSbDrawEvent OnDrawChannel;
  TSbDrawPosEvent OnDrawChannelTicks;
  TSbDrawEvent OnDrawThumb;

 protected:
  void CreateWnd() override;
  virtual void DoDrawChannel(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  virtual void DoDrawChannelTicks(TCanvas* canvas, int x, int y, bool& paintDefault);
  virtual void DoDrawThumb(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  virtual void DrawTicks(TCanvas* canvas);
  void DrawChannel(TCanvas* canvas, const RECT& r);
  void DrawThumb(TCanvas* canvas, const RECT& r);
  // The whole control, in the order background, focus, ticks, channel,
  // centre ticks, thumb.
  void PaintAll(HDC dc);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(SbBackgroundChangedMessage, CMBackgroundChanged)
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void CNNotify(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CMBackgroundChanged(TMessage& m);
  void SkinChanged(TMessage& m);
  // Makes the window paint again through its own size message.
  void Refresh();

 private:
  TSbTickMark tickMarks_ = tmxBottomRight;
  bool selRangeEnabled_ = false;
  TCanvas* canvas_;
};

}  // namespace kelnor
