// A window that hosts one ActiveX control in place: the control is created
// by its class id when the window gets its handle, fills the window's client
// area and is closed before the window goes. A control that cannot be made
// or activated leaves an empty window: callers ask Control() before use.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "framework/ui/Controls.h"

namespace kelnor {

class TOleContainerSite;

class TOleContainer : public TWinControl {
  KELNOR_CLASS(TOleContainer, TWinControl)
 public:
  TOleContainer(TComponent* owner, const CLSID& classId);
  ~TOleContainer() override;

  // The hosted control, or null when it could not be made. No new reference.
  IOleObject* Control() const { return object_; }
  // Asks the hosted control for an interface (a new reference, or null).
  void* QueryControl(REFIID iid) const;
  // The client site offered to the control while it exists (no new reference).
  IOleClientSite* ClientSite() const;

  // Interfaces the control may ask of its site beyond the container's own
  // (host options, menus, services): answer a new reference and S_OK, or
  // E_NOINTERFACE. Called by the site for every interface it does not know.
  virtual HRESULT QuerySiteInterface(REFIID iid, void** out);

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void Resize() override;

 private:
  friend class TOleContainerSite;
  void CreateControl();
  void CloseControl();
  RECT ClientArea() const;

  CLSID classId_;
  bool oleStarted_ = false;
  IOleObject* object_ = nullptr;
  TOleContainerSite* site_ = nullptr;
};

}  // namespace kelnor
