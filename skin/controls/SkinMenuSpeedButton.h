// The skinned speed button with a drop-down: a 15-pixel strip at its right
// or bottom edge with a menu marker, and a skinned popup menu or an images
// menu that opens when the button (or, as a split button, only the strip)
// is pressed.
#pragma once

#include "skin/controls/SkinCtrls.h"

namespace kelnor {

// The skinned menus live in a later part of the engine, which fills this
// hook in. Until then no menu opens and the button acts as a plain one.
class TskButtonMenusHook {
 public:
  virtual ~TskButtonMenusHook() = default;
  // Opens a skinned popup menu below the screen rectangle r with button as its opener.
  virtual void PopupSkinMenu(TComponent* menu, TControl* button, const RECT& r) = 0;
  // Opens an images menu at r; onClose runs when it closes.
  virtual void PopupImagesMenu(TComponent* menu, TControl* button, const RECT& r, const TNotifyEvent& onClose) = 0;
  // Makes button the images menu's owner and onChange its change
  // notification; with attach false, takes back the owner, onClose and
  // onChange where they are still the button's.
  virtual void AttachImagesMenu(TComponent*, TControl*, const TNotifyEvent&, const TNotifyEvent&, bool) {}
};
TskButtonMenusHook* ButtonMenusHook();
void SetButtonMenusHook(TskButtonMenusHook* hook);

enum TskTrackPosition { sptpRight, sptpBottom };

class TskSkinMenuSpeedButton : public TskSkinSpeedButton {
  KELNOR_CLASS(TskSkinMenuSpeedButton, TskSkinSpeedButton)
 public:
  static constexpr int kTrackSize = 15;
  // The message a skinned menu sends its opener when it has closed.
  static constexpr UINT kMenuClosedMessage = 1228;

  explicit TskSkinMenuSpeedButton(TComponent* owner = nullptr);
  ~TskSkinMenuSpeedButton() override;

  TComponent* SkinPopupMenu() const { return skinPopupMenu_; }
  void SetSkinPopupMenu(TComponent* value);
  bool TrackButtonMode() const { return trackButtonMode_; }
  void SetTrackButtonMode(bool value);
  TskTrackPosition TrackPosition() const { return trackPosition_; }
  void SetTrackPosition(TskTrackPosition value);
  bool NewStyle() const { return newStyle_; }
  void SetNewStyle(bool value);
  bool TrackMenuShown() const { return trackMenuShown_; }
  // Assigning it also makes the button's repaint the menu's change notification.
  void SetSkinImagesMenu(TComponent* value);
  // Set by the tabs bar: an arrow of ArrowKind (1 left, 2 right, 3 up,
  // 4 down) in place of the menu marker.
  bool ArrowMode = false;
  int ArrowKind = 4;
  // The record's strip picture position ("menubutton" records).
  const RECT& TrackButtonRect() const { return trackButtonRect_; }
  void GetSkinData() override;
  void DrawButtonFace(TBitmap* picture, const RECT& source, bool isDown, bool isMouseIn) override;
  TNotifyEvent OnShowTrackMenu;
  TNotifyEvent OnHideTrackMenu;

  // The strip in control coordinates.
  RECT TrackRect() const;
  // What a closed menu reports back.
  void HideTrackMenu(TObject* sender = nullptr);
  void CreateControlDefaultImage(TBitmap* bitmap) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;
  // The new style takes "resizebutton" when the skin has no "resizetoolbutton".
  int FindSkinRecord() const override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(kMenuClosedMessage, WMCloseSkinMenu)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMCloseSkinMenu(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  void OpenMenus();
  // The faces composed from button records in pieces: body and strip.
  void DrawTrackFace(TBitmap* picture, TskDataSkinButtonControl* body, TskDataSkinButtonControl* strip,
                     bool stretched);
  void DrawStripGlyph(TCanvas* canvas, const RECT& strip, TColor captionColor, bool newStyleFace);
  void PaintFlatMenuContent();
  void RepaintFromMenu(TObject*) { Repaint(); }
  RECT trackButtonRect_{};
  TComponent* skinPopupMenu_ = nullptr;
  bool trackButtonMode_ = false;
  TskTrackPosition trackPosition_ = sptpRight;
  bool newStyle_ = false;
  bool trackMenuShown_ = false;
};

}  // namespace kelnor
