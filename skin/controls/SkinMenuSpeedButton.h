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

  TComponent* SkinPopupMenu() const { return skinPopupMenu_; }
  void SetSkinPopupMenu(TComponent* value);
  bool TrackButtonMode() const { return trackButtonMode_; }
  void SetTrackButtonMode(bool value);
  TskTrackPosition TrackPosition() const { return trackPosition_; }
  void SetTrackPosition(TskTrackPosition value);
  bool NewStyle() const { return newStyle_; }
  void SetNewStyle(bool value);
  bool TrackMenuShown() const { return trackMenuShown_; }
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
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(kMenuClosedMessage, WMCloseSkinMenu))
  void WMCloseSkinMenu(TMessage& m);

 private:
  void OpenMenus();
  TComponent* skinPopupMenu_ = nullptr;
  bool trackButtonMode_ = false;
  TskTrackPosition trackPosition_ = sptpRight;
  bool newStyle_ = false;
  bool trackMenuShown_ = false;
};

}  // namespace kelnor
