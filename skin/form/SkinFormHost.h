// What the pieces drawn in a skinned form's frame need of the form that owns
// them: its skins and state, the frame geometry, its timers, its commands and
// the events it fires for them. The skinned-form component is the one real
// host; the frame objects are written against this interface alone, so that
// they can be driven by a small stand-in host.
#pragma once

#include <windows.h>

#include "framework/base/Object.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskActiveSkinObject;
class TskSkinMenu;
class TskSkinHint;
class TskLayerManager;
class TskQuickButtonItems;

enum TskWindowState { wsNormalState, wsMinimizedState, wsMaximizedState };
enum TSwitchState { swsOn, swsOff };

using TMouseDownEvent =
    TEvent<void(const AnsiString& IDName, int X, int Y, const RECT& ObjectRect, TMouseButton Button)>;
using TskMouseUpEvent =
    TEvent<void(const AnsiString& IDName, int X, int Y, const RECT& ObjectRect, TMouseButton Button)>;
// The name of the framework's own mouse-move event is taken: this one carries the object.
using TskMouseMoveEvent = TEvent<void(const AnsiString& IDName, int X, int Y, const RECT& ObjectRect)>;
using TMouseEnterEvent = TEvent<void(const AnsiString& IDName)>;
using TMouseLeaveEvent = TEvent<void(const AnsiString& IDName)>;
using TPaintEvent = TEvent<void(const AnsiString& IDName, TCanvas* Canvas, const RECT& ObjectRect)>;
using TSwitchChangeStateEvent = TEvent<void(const AnsiString& IDName, TSwitchState State)>;
using TTrackBarChangeValueEvent = TEvent<void(const AnsiString& IDName, int Value)>;
using TFrameRegulatorChangeValueEvent = TEvent<void(const AnsiString& IDName, int Value)>;
using TskCaptionPaintEvent = TEvent<void(TCanvas* Cnvs, const RECT& R, bool AActive)>;

// Every operation has a plain default (nothing, false, none) so that a host
// overrides only what it has.
class TskFormHost {
 public:
  virtual ~TskFormHost() = default;

  // ---- Skins and state ----
  virtual TskSkinData* SkinData() const { return nullptr; }
  virtual TskSkinData* MenusSkinData() const { return nullptr; }
  virtual TCustomForm* OwnerForm() const { return nullptr; }
  virtual bool IsFormActive() { return true; }
  virtual bool SupportNCArea() const { return true; }
  virtual bool Skinned() const { return false; }
  // Layered borders in use, and whether their layer frame is a full border.
  virtual bool LayeredBordersActive() { return false; }
  virtual bool LayerFullBorderShown() { return false; }
  virtual TskWindowState SkinWindowState() const { return wsNormalState; }
  virtual bool RollUpState() const { return false; }
  virtual bool ShowIcon() const { return false; }
  virtual bool AlwaysMinimizeToTray() const { return false; }
  virtual bool DisableSystemMenu() const { return false; }
  virtual bool UseInactiveImageRendering() { return false; }
  virtual bool IsMDIChildMaximized() const { return false; }
  // The caption of the maximized skinned MDI child of this (main) form.
  virtual WideString MaximizedChildCaption() { return WideString(); }
  virtual TFont* DefCaptionFont() const { return nullptr; }
  virtual bool MainMenuMode() const { return false; }

  // ---- Geometry ----
  virtual RECT FrameClientRect() const { return RECT{}; }
  virtual RECT MainMenuRect() const { return RECT{}; }
  virtual int DefaultCaptionHeight() const { return 19; }
  // A rectangle in frame coordinates in screen coordinates.
  virtual RECT FrameToScreen(const RECT& r) { return r; }

  // ---- The other objects of the frame ----
  virtual int ObjectCount() const { return 0; }
  virtual TskActiveSkinObject* Object(int) const { return nullptr; }

  // ---- Timers and drawing ----
  virtual void StartMorphTimer() {}
  virtual void StartAnimationTimer() {}
  virtual bool AnimationTimerRunning() const { return false; }
  // Draws one object at once with a full redraw.
  virtual void RedrawObject(TskActiveSkinObject*) {}
  // Repaints the whole frame.
  virtual void RepaintFrame() {}
  // One of the two glow layers (0 or 1), or none.
  virtual TskLayerManager* ObjectGlowLayer(int) { return nullptr; }

  // ---- Commands ----
  virtual void TestActive(int, int, bool) {}
  virtual void CloseOwner() {}
  virtual void SetSkinWindowState(TskWindowState) {}
  virtual void RollUp(bool) {}
  virtual void MinimizeFormToTray() {}
  virtual TMenuItem* GetSystemMenuItems() { return nullptr; }
  virtual void PopupSystemMenuAt(int, int) {}
  virtual void StartDrag(int, int) {}
  virtual void StopDrag() {}
  virtual void MenuOpening() {}
  virtual TskSkinMenu* SkinMenu() const { return nullptr; }
  virtual void SetSkinMenuOpen(bool) {}
  // Sets keyboard menu mode and fires its enter event.
  virtual void EnterMainMenuModeFromItem() {}

  // ---- Icon ----
  virtual bool IconHasAlpha() { return false; }
  virtual SIZE GetSmallIconSize() { return SIZE{16, 16}; }
  virtual void DrawFormIcon(TCanvas*, int, int) {}

  // ---- Caption extras ----
  virtual TskQuickButtonItems* QuickButtonItems() const { return nullptr; }
  virtual TCustomImageList* QuickImages() const { return nullptr; }
  virtual bool ShowQuickHints() const { return false; }
  virtual TskSkinHint* ObjectSkinHint() const { return nullptr; }
  // Fires the caption-paint event when assigned; false when it is not.
  virtual bool DoCaptionPaint(TCanvas*, const RECT&, bool) { return false; }

  // ---- Events of the objects ----
  virtual void DoMouseDownEvent(const AnsiString&, int, int, const RECT&, TMouseButton) {}
  virtual void DoMouseUpEvent(const AnsiString&, int, int, const RECT&, TMouseButton) {}
  virtual void DoMouseMoveEvent(const AnsiString&, int, int, const RECT&) {}
  virtual void DoMouseEnterEvent(const AnsiString&) {}
  virtual void DoMouseLeaveEvent(const AnsiString&) {}
  virtual void DoPaintEvent(const AnsiString&, TCanvas*, const RECT&) {}
  virtual void DoSwitchChangeStateEvent(const AnsiString&, TSwitchState) {}
  virtual void DoTrackBarChangeValueEvent(const AnsiString&, int) {}
  virtual void DoFrameRegulatorChangeValueEvent(const AnsiString&, int) {}
};

}  // namespace kelnor
