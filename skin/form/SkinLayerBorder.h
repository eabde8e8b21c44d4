// The translucent outer border a skin can give a skinned form: up to four
// top-level layered windows (left, top, right, bottom) around the form,
// composed from the skin's layer-frame picture. They follow the form's
// moves, sizes, activity and alpha, size and move the form when dragged,
// and in "fullborder" mode carry the caption and its buttons in the top
// window.
#pragma once

#include <windows.h>

#include <memory>

#include "framework/ui/Forms.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"
#include "skin/data/skEffBmp.h"

namespace kelnor {

class TskSkinnedForm;
class TskFormLayerBorder;

// Zones under the mouse in a border window.
enum TskLayerHitCode {
  lhNone,
  lhLeft,
  lhTop,
  lhRight,
  lhBottom,
  lhTopLeft,
  lhTopRight,
  lhBottomLeft,
  lhBottomRight,
  lhCaption,
  lhObject
};

// Kinds of border windows.
enum TskLayerWindowKind { lwkLeft, lwkTop, lwkRight, lwkBottom };

// One window of a layered border. Its picture comes from its border; it
// takes the mouse for the framed form.
class TskFormLayerWindow : public TForm {
  KELNOR_CLASS(TskFormLayerWindow, TForm)
 public:
  TskFormLayerWindow(TskFormLayerBorder* border, TCustomForm* framedForm, int kind);

  // The framed form can be sized through the border now.
  bool CanSize();
  // The zone at (x, y) of this window; the zone rectangles are checked
  // against the screen cursor.
  int HitTest(int x, int y);

  int Kind() const { return kind_; }
  int HitCode() const { return hitCode_; }
  bool Dragging() const { return dragging_; }
  TCustomForm* FramedForm() const { return framedForm_; }
  TskFormLayerBorder* Border() const { return border_; }

  // The mouse as the window receives it (window coordinates); public so
  // that a drag can be driven step by step.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void LayerDblClick(int x, int y);
  // Lets go of the border and the framed form and goes away: at once, or,
  // inside one of its own handlers, once that handler is done.
  void Detach();

 protected:
  void CreateParams(TCreateParams& params) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate)
    KELNOR_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMMouseActivate(TMessage& m);
  void WMLButtonDblClk(TMessage& m);
  void WndProc(TMessage& m) override;
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  TskSkinnedForm* SkinForm() const;
  TskDataSkinLayerFrame* Frame() const;
  bool HitTestEnabled() const;
  bool FullBorder() const;
  // Lets the framed form and the windows repaint while the next mouse
  // move is ignored.
  void FollowStep();
  void SizeStep(int dx, int dy);
  void MoveStep(int dx, int dy);

  bool dragging_ = false;
  TCustomForm* framedForm_;
  TskFormLayerBorder* border_;
  POINT lastPoint_{0, 0};
  POINT currentPoint_{0, 0};
  int hitCode_ = lhNone;
  bool ignoreMove_ = false;
  int kind_;
  int busy_ = 0;
  bool detached_ = false;
  bool releasePosted_ = false;
};

class TskFormLayerBorder : public TComponent {
  KELNOR_CLASS(TskFormLayerBorder, TComponent)
 public:
  explicit TskFormLayerBorder(TskSkinnedForm* owner);
  ~TskFormLayerBorder() override;

  void AssignSkinData(TskSkinData* skinData, TCustomForm* framedForm);
  // Lets go of the skin and of everything made from it; the border hides.
  void ForgetSkinData();

  // The border's bounds (x, y, width, height as a rectangle's left, top,
  // right, bottom) for a form at (left, top) of size (width, height).
  RECT BorderBounds(int left, int top, int width, int height, bool rollUpHeight = true) const;
  void ShowForForm();
  void UpdateForForm();
  void UpdateForBounds(int left, int top, int width, int height);
  void Show(int x, int y, int width, int height);
  void Hide();
  void Update(int x, int y, int width, int height);
  void MoveToForm();
  void MoveTo(int left, int top);
  void UpdateAlpha();
  void Refresh();
  void SetAlphaFactor(int alpha, bool update);
  void SetBorderActive(bool active, bool refresh);
  void ShowAnimated();
  // (x, y) relative to the top window; (-1, -1) leaves every object.
  void TrackObjects(int x, int y);
  // The four window pictures for a border of this size; false when a paint
  // handler freed the form, and this border with it.
  bool ComposeParts(int width, int height);
  void LeaveTimerTick(TObject* sender = nullptr);

  TskSkinnedForm* OwnerSkinForm() const { return ownerSkinForm_; }
  TCustomForm* FramedForm() const { return framedForm_; }
  TskSkinData* SkinData() const { return skinData_; }
  // The skin's layer frame, or null when the skin has none.
  TskDataSkinLayerFrame* LayerFrame() const { return layerFrame_; }
  bool FullBorder() const { return layerFrame_ && layerFrame_->FullBorder; }
  bool Shown() const { return shown_; }
  bool BlurAvailable() const { return blurAvailable_; }
  bool LayerActive() const { return layerActive_; }
  int ActiveAlpha() const { return activeAlpha_; }
  int InactiveAlpha() const { return inactiveAlpha_; }
  int CurrentAlpha() const { return layerActive_ ? activeAlpha_ : inactiveAlpha_; }
  TskClockTimer* LeaveTimer() const { return leaveTimer_; }
  TskBitmap* ActiveLayerPicture() const { return activeLayerPicture_; }
  TskBitmap* InactiveLayerPicture() const { return inactiveLayerPicture_; }
  // The window pictures by kind (lwkLeft .. lwkBottom), or null.
  TskBitmap* Part(int kind) const { return parts_[kind]; }
  TskFormLayerWindow* Window(int kind) const { return windows_[kind]; }
  int BorderWidth() const { return borderWidth_; }
  int BorderHeight() const { return borderHeight_; }
  // Mouse zones: the sides (left, top, right, bottom) and the corners
  // (top-left, top-right, bottom-left, bottom-right).
  int ZoneLeft() const { return zone_.left; }
  int ZoneTop() const { return zone_.top; }
  int ZoneRight() const { return zone_.right; }
  int ZoneBottom() const { return zone_.bottom; }
  SIZE CornerZone(int corner) const { return corners_[corner]; }
  // The blur regions: corners 0..3 (top-left, top-right, bottom-left,
  // bottom-right), then sides by window kind at 4 + kind.
  HRGN BlurRegion(int index) const { return blurRegions_[index]; }

  int LayerOldActiveObject = -1;
  int LayerActiveObject = -1;
  int LayerPressedObject = -1;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TskBitmap* SourcePicture() const;
  // The framed form's left, top, width and height.
  RECT FormBounds() const;
  void FreeParts();
  void FreeWindows();
  void DeleteBlurRegions(int from);
  void MakeCornerBlurRegions();
  void MakeSideBlurRegions();
  void ArrangeCaptionObjects(int g);
  // Puts a window's picture on it with alpha (and its blur region).
  void UpdateWindow(int kind, int alpha);
  void PlaceWindows(int x, int y, int width, int height, bool show);

  TskSkinnedForm* ownerSkinForm_;
  bool blurAvailable_ = false;
  TskClockTimer* leaveTimer_ = nullptr;
  TCustomForm* framedForm_ = nullptr;
  bool shown_ = false;
  TskSkinData* skinData_ = nullptr;
  TskDataSkinLayerFrame* layerFrame_ = nullptr;
  TskBitmap* activeLayerPicture_ = nullptr;
  TskBitmap* inactiveLayerPicture_ = nullptr;
  TskBitmap* parts_[4] = {};
  TskFormLayerWindow* windows_[4] = {};
  int borderWidth_ = 0, borderHeight_ = 0;
  RECT zone_{};
  SIZE corners_[4] = {};
  HRGN blurRegions_[8] = {};
  bool layerActive_ = true;
  int activeAlpha_ = 255, inactiveAlpha_ = 255;
  // False once the border is freed (a run of pending messages may free it).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelnor
