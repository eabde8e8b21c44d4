// More of the extra controls: panels, bevels, images, paint boxes, radio
// groups, splitters and scroll boxes.
#pragma once

#include <vector>

#include "framework/ui/StdCtrls.h"

namespace kelnor {

// Edge of a panel: bvNone takes no room, while the other values each take the bevel width on every
// side.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;

// Draws a 3-D frame and moves rect inside it.
void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width);

// A container with up to two bevels, a border between them and an optional caption. The widths
// feed both the painting and the area left for aligned children, so they change together through
// Changed.
class TCustomPanel : public TCustomControl {
  KELNOR_CLASS(TCustomPanel, TCustomControl)
 public:
  explicit TCustomPanel(TComponent* owner = nullptr);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut v);
  int BevelWidth() const { return bevelWidth_; }
  // Values below 1 are ignored.
  void SetBevelWidth(int v);
  int BorderWidth() const { return borderWidth_; }
  // Negative values are ignored; 0 means no gap between the bevels.
  void SetBorderWidth(int v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  // Recreates the window, so a window handle kept from before is no longer valid.
  void SetBorderStyle(TBorderStyle v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool v);

 protected:
  void CreateParams(TCreateParams& params) override;
  void AdjustClientRect(RECT& rect) override;
  void Paint() override;
  void Changed();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage& m);

 private:
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  // Pixels between the outer and the inner bevel, filled with the panel's colour.
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TAlignment alignment_ = taCenter;
  bool showCaption_ = true;
};

class TPanel : public TCustomPanel {
  KELNOR_CLASS(TPanel, TCustomPanel)
 public:
  using TCustomPanel::TCustomPanel;
};

// bsBox and bsFrame outline the whole control, the line shapes draw along one side only, and
// bsSpacer paints nothing but still takes up its room.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// Decides which of the shadow and highlight colours comes first; bsLowered starts with the shadow.
enum TBevelStyle { bsLowered, bsRaised };

// A purely decorative line or frame, painted straight from its shape, style and current size.
class TBevel : public TGraphicControl {
  KELNOR_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(TComponent* owner = nullptr);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle v);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// Shows a picture that it owns. DestRect combines stretch, proportional and centre into one
// rectangle, and Paint draws the graphic into it.
class TImage : public TGraphicControl {
  KELNOR_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner = nullptr);
  ~TImage() override;
  TPicture* Picture() const { return picture_; }
  // Assigns into the existing picture, so the pointer from Picture() stays the same and p remains
  // the caller's. A null p is handed on to Assign.
  void SetPicture(TPicture* p) { picture_->Assign(p); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Where the picture is drawn, in client coordinates.
  RECT DestRect();
  // Raised after each change of the picture, once the size and repaint have been dealt with.
  TNotifyEvent OnProgress;

 protected:
  void Paint() override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void PictureChanged(TObject* sender);

 private:
  // Created in the constructor and deleted in the destructor; never null in between.
  TPicture* picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
};

// Leaves its drawing entirely to OnPaint; without a handler it paints nothing.
class TPaintBox : public TGraphicControl {
  KELNOR_CLASS(TPaintBox, TGraphicControl)
 public:
  explicit TPaintBox(TComponent* owner = nullptr);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

// A group box that keeps one radio button per item. The string list is the source: editing it
// triggers ItemsChanged, which corrects the index and rebuilds the buttons, while clicks travel
// back through ButtonClick to the index.
class TCustomRadioGroup : public TCustomGroupBox {
  KELNOR_CLASS(TCustomRadioGroup, TCustomGroupBox)
 public:
  explicit TCustomRadioGroup(TComponent* owner = nullptr);
  ~TCustomRadioGroup() override;
  TStrings* Items() const { return items_; }
  void SetItems(TStrings* s) { items_->Assign(s); }
  int ItemIndex() const { return itemIndex_; }
  // Values outside the items select nothing (-1).
  void SetItemIndex(int v);
  int Columns() const { return columns_; }
  // Clamped to 1 to 16.
  void SetColumns(int v);
  // The radio button of item i.
  TRadioButton* Buttons(int i) const { return buttons_.at(static_cast<size_t>(i)); }
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }

 protected:
  void Resize() override;
  void ItemsChanged(TObject* sender);
  void ButtonClick(TObject* sender);
  void UpdateButtons();
  void ArrangeButtons();

 private:
  TStringList* items_;
  // Owned here and parallel to items_: button i belongs to item i. The pointers become invalid
  // when the list shrinks.
  std::vector<TRadioButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  // True while the code itself changes check marks, so that ButtonClick ignores the resulting
  // clicks.
  bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
  KELNOR_CLASS(TRadioGroup, TCustomRadioGroup)
 public:
  using TCustomRadioGroup::TCustomRadioGroup;
};

using TCanResizeEvent = TEvent<void(TObject* Sender, int& NewSize, bool& Accept)>;

// A thin bar that resizes the control next to it while dragged. It has to share that control's
// alignment, since the neighbour is searched by side; with any alignment other than the four sides
// no drag starts.
class TSplitter : public TGraphicControl {
  KELNOR_CLASS(TSplitter, TGraphicControl)
 public:
  explicit TSplitter(TComponent* owner = nullptr);
  int MinSize() const { return minSize_; }
  void SetMinSize(int v) { minSize_ = v; }
  bool Beveled() const { return beveled_; }
  void SetBeveled(bool v);
  // Control the splitter resizes (the one it is aligned against); null when none.
  TControl* FindControl();
  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // Set only during a drag; looked up anew at each mouse press.
  TControl* control_ = nullptr;
  POINT downPos_{};
  int startSize_ = 0;
  // Smallest size a drag proposes to OnCanResize, in pixels.
  int minSize_ = 30;
  bool beveled_ = false;
  bool dragging_ = false;
};

// A container whose children may lie outside its client area, reached
// through scroll bars.
class TScrollBox : public TWinControl {
  KELNOR_CLASS(TScrollBox, TWinControl)
 public:
  explicit TScrollBox(TComponent* owner = nullptr);
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  int HorzPosition() const { return pos_.x; }
  int VertPosition() const { return pos_.y; }
  // Takes the position as given; the scroll bar handling clamps it beforehand.
  void ScrollTo(int x, int y);
  // Scrolls so that the control is fully visible.
  void ScrollInView(TControl* c);
  // Recomputes range and page from the children, and scrolls back if the position no longer fits.
  // Does nothing without a window.
  void UpdateScrollBars();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void AlignControls(TControl* control, RECT& rect) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_HSCROLL, WMHScroll)
    KELNOR_MESSAGE(WM_VSCROLL, WMVScroll)
    KELNOR_MESSAGE(WM_SIZE, WMSize))
  void WMHScroll(TMessage& m);
  void WMVScroll(TMessage& m);
  void WMSize(TMessage& m);

 private:
  void ScrollMessage(TMessage& m, int bar);
  bool autoScroll_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  // Scrolled distance in pixels. It is already contained in the Left and Top of unaligned
  // children, so the two must change together, as ScrollTo does.
  POINT pos_{0, 0};
  // Extent of the visible unaligned children, measured from the unscrolled origin; zero while
  // autoScroll_ is off.
  SIZE range_{0, 0};
  bool updatingBars_ = false;
};

}  // namespace kelnor
