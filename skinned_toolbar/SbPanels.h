// Skinned panels, group boxes, radio groups, the progress bar and the
// track bar, painted in the plain look.
#pragma once

#include <vector>

#include "framework/ui/ComCtrls.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "unicode/UniStringList.h"

namespace kelnor {

enum TSbPanelBorder { pbrRaised, pbrDoubleRaised, pbrSunken, pbrDoubleSunken, pbrBumped, pbrEtched, pbrFramed };

class TSbCustomPanel : public TSbCustomControl {
  KELNOR_CLASS(TSbCustomPanel, TSbCustomControl)
 public:
  explicit TSbCustomPanel(TComponent* owner = nullptr);
  ~TSbCustomPanel() override;
  // The frame is drawn.
  bool Borders() const { return borders_; }
  void SetBorders(bool v);
  TSbPanelBorder BorderType() const { return borderType_; }
  void SetBorderType(TSbPanelBorder v);
  TSbDrawEvent OnDrawBackground;

 protected:
  void Paint() override;
  void AdjustClientRect(RECT& rect) override;
  virtual void DrawBackground(TCanvas* canvas, const RECT& r);
  void DoDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault);
  // Frame rectangle (the whole client area for panels).
  virtual RECT FrameRect();

  bool borders_ = true;
  TSbPanelBorder borderType_ = pbrEtched;
};

class TSbPanel : public TSbCustomPanel {
  KELNOR_CLASS(TSbPanel, TSbCustomPanel)
 public:
  explicit TSbPanel(TComponent* owner = nullptr);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool v);

 protected:
  void Paint() override;

 private:
  TAlignment alignment_ = taCenter;
  bool showCaption_ = false;
};

class TSbCustomGroupBox : public TSbCustomPanel {
  KELNOR_CLASS(TSbCustomGroupBox, TSbCustomPanel)
 public:
  explicit TSbCustomGroupBox(TComponent* owner = nullptr);

 protected:
  void Paint() override;
  void AdjustClientRect(RECT& rect) override;
  RECT FrameRect() override;
  void CaptionChanged() override;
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
  void ItemsChange(TObject* sender);
  void ButtonClick(TObject* sender);
  void UpdateButtons();
  void ArrangeButtons();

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

class TSbTrackBar : public TTrackBar {
  KELNOR_CLASS(TSbTrackBar, TTrackBar)
 public:
  explicit TSbTrackBar(TComponent* owner = nullptr);
  ~TSbTrackBar() override;
  TSbTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TSbTickMark v) { tickMarks_ = v; }

 private:
  TSbTickMark tickMarks_ = tmxBottomRight;
};

}  // namespace kelnor
