// The skinned form between an MDI main form and its skinned children: the
// messages that keep a maximized child, the main menu bar's MDI buttons and
// merged menu, the window menu and the tabs bar in step, and the
// procedure that takes over the MDI client window's background and size.
#include <windows.h>

#include <commctrl.h>

#include "skin/controls/SkinComboBox.h"
#include "framework/base/FreedWatch.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinMDITabsBar.h"
#include "skin/form/SkinMainMenuBar.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

// Windows finds a subclass by procedure and id together, so hooking and unhooking must pass the
// same pair.
constexpr UINT_PTR kClientSubclassId = 0x6B4D4449;  // one hook per client window
// Marks the window menu items made for children: form Child1 gets the item Child1_DSFCHILDITEM.
// The searches below rely on this ending to tell them from the menu's own items.
constexpr const char* kWindowItemSuffix = "_DSFCHILDITEM";

TCustomForm* MainForm() { return Application ? Application->MainForm() : nullptr; }

// Null without an application, a main form or a skin component on it, so callers test the result.
TskSkinnedForm* MainSkinForm() {
  TCustomForm* main = MainForm();
  return main ? FindSkinFormComponent(main) : nullptr;
}

// SendMessage returns after the main form has dealt with the message, so whatever its handler
// reads must be set before the call.
void SendToMain(UINT msg) {
  TCustomForm* main = MainForm();
  if (main && !main->TearingDown() && main->HandleAllocated()) SendMessageA(main->Handle(), msg, 0, 0);
}

}  // namespace

WideString TskSkinnedForm::MaximizedChildCaption() {
  TskSkinnedForm* child = FindMaximizedMDIChildSkinForm();
  return child && child->OwnerForm() ? child->OwnerForm()->WideCaption() : WideString();
}

// Starts with the whole client area and lets each visible aligned control push its side inwards.
// In 800 by 600, a top bar ending at 30 and a status bar starting at 580 leave 0, 30, 800, 580.
// Taking the maximum or minimum makes stacked bars work in whatever order they come.
RECT TskSkinnedForm::MDIClientArea() {
  TCustomForm* main = MainForm();
  if (!main) return RECT{};
  RECT r{0, 0, main->ClientWidth(), main->ClientHeight()};
  for (int i = 0; i < main->ControlCount(); ++i) {
    TControl* c = main->Controls(i);
    if (!c->Visible()) continue;
    switch (c->Align()) {
      case alLeft: r.left = SkinIntMax(r.left, c->Left() + c->Width()); break;
      case alTop: r.top = SkinIntMax(r.top, c->Top() + c->Height()); break;
      case alRight: r.right = SkinIntMin(r.right, c->Left()); break;
      case alBottom: r.bottom = SkinIntMin(r.bottom, c->Top()); break;
      default: break;
    }
  }
  return r;
}

// Gives each minimized skinned child its place again after the room has changed; the size stays as
// it is. Children without a skin component are passed over.
void TskSkinnedForm::PlaceMinimizedChildren() {
  TCustomForm* main = MainForm();
  if (!main) return;
  for (int i = 0; i < main->MDIChildCount(); ++i) {
    TCustomForm* child = main->MDIChildren(i);
    TskSkinnedForm* s = FindSkinFormComponent(child);
    if (!s || s->SkinWindowState() != wsMinimizedState) continue;
    const POINT p = s->FindMinimizedPosition();
    child->SetBounds(p.x, p.y, child->Width(), child->Height());
  }
}

void TskSkinnedForm::LeaveMDIMainForm() {
  if (!owner_ || owner_->FormStyle() != fsMDIChild || windowState_ != wsMaximizedState) return;
  // The state changes before the message goes out, because the main form answers by looking for a
  // child that is still maximized.
  windowState_ = wsNormalState;
  SendToMain(WM_MDICHILDRESTORED);
}

// ---- Window menu -------------------------------------------------------------------------

void TskSkinnedForm::AddWindowMenuItem() {
  TCustomForm* main = MainForm();
  if (!owner_ || !main || !FindSkinFormComponent(main) || !main->WindowMenu()) return;
  auto* item = new TMenuItem(this);
  // The name is the only link between form and item: renaming, checking, removing and clicking all
  // go by it.
  item->SetName(owner_->Name() + kWindowItemSuffix);
  item->SetCaption(owner_->WideCaption());
  item->OnClick = TNotifyEvent(this, &TskSkinnedForm::WindowMenuItemClick);
  main->WindowMenu()->Add(item);
}

namespace {

// The window-menu item naming child, or null.
TMenuItem* FindWindowItem(TMenuItem* windowMenu, const AnsiString& childName) {
  // A null menu is accepted, so callers can pass the main form's window menu untested.
  if (!windowMenu) return nullptr;
  for (int i = 0; i < windowMenu->Count(); ++i) {
    TMenuItem* item = windowMenu->Items(i);
    // Whole names are compared, so Child1 does not find the item of Child10.
    if (item->Name() == childName + kWindowItemSuffix) return item;
  }
  return nullptr;
}

}  // namespace

void TskSkinnedForm::RenameWindowMenuItem() {
  TCustomForm* main = MainForm();
  if (!owner_ || !main) return;
  if (TMenuItem* item = FindWindowItem(main->WindowMenu(), owner_->Name())) item->SetCaption(owner_->WideCaption());
}

// Ticks the active child's item and clears those of the other children. With no active child all
// of these items are cleared, and items without the suffix keep their state.
void TskSkinnedForm::CheckWindowMenuItems() {
  TCustomForm* main = MainForm();
  if (!main || !main->WindowMenu()) return;
  TCustomForm* active = main->ActiveMDIChild();
  TMenuItem* menu = main->WindowMenu();
  for (int i = 0; i < menu->Count(); ++i) {
    TMenuItem* item = menu->Items(i);
    const AnsiString& name = item->Name();
    const size_t at = name.find(kWindowItemSuffix);
    if (at == AnsiString::npos) continue;
    // The part before the suffix is the form's name: Child1_DSFCHILDITEM is compared as Child1.
    item->SetChecked(active && name.substr(0, at) == active->Name());
  }
}

void TskSkinnedForm::RemoveWindowMenuItem() {
  TCustomForm* main = MainForm();
  if (!owner_ || !main) return;
  if (TMenuItem* item = FindWindowItem(main->WindowMenu(), owner_->Name())) delete item;
  // With the last child gone, an item that no child took away (its child
  // renamed or freed unseen) goes too.
  TMenuItem* menu = main->WindowMenu();
  // While children remain, a marked item may still belong to one of them, so the search below
  // waits until the count is 0.
  if (!menu || main->MDIChildCount() > 0) return;
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Name().find(kWindowItemSuffix) != AnsiString::npos) {
      delete menu->Items(i);
      return;
    }
}

void TskSkinnedForm::WindowMenuItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TCustomForm* main = MainForm();
  if (!item || !main) return;
  AnsiString name = item->Name();
  const size_t at = name.find(kWindowItemSuffix);
  // Cuts the item's name back to the form's name, the reverse of what AddWindowMenuItem did.
  if (at != AnsiString::npos) name = name.substr(0, at);
  for (int i = main->MDIChildCount() - 1; i >= 0; --i) {
    TCustomForm* child = main->MDIChildren(i);
    if (!child || child->Name() != name) continue;
    TskSkinnedForm* s = FindSkinFormComponent(child);
    // A minimized child gets its normal state back first, so that Show brings up the form and not
    // its minimized window.
    if (s && s->SkinWindowState() == wsMinimizedState) s->SetSkinWindowState(wsNormalState);
    child->Show();
  }
}

// ---- Tabs bar and main menu bar of the main form -----------------------------------------------

void TskSkinnedForm::AddToTabsBar() {
  // Starts as true, so without a handler the child gets its tab.
  bool accept = true;
  // The handler may free this component, so owner_ may be read only after the watch has been
  // asked.
  const TFreedWatch self{this};
  if (OnAcceptToMDITabsBar) OnAcceptToMDITabsBar(accept);
  if (self.Freed()) return;
  TskSkinnedForm* main = MainSkinForm();
  if (accept && main && main->MDITabsBar()) main->MDITabsBar()->AddTab(owner_);
}

void TskSkinnedForm::RedrawTab() {
  TskSkinnedForm* main = MainSkinForm();
  TskSkinMDITabsBar* bar = main ? main->MDITabsBar() : nullptr;
  // A bar without a window has nothing on screen to redraw.
  if (!bar || !bar->HandleAllocated()) return;
  if (TskMDITab* tab = bar->FindTab(owner_)) bar->RedrawTab(tab);
}

void TskSkinnedForm::RemoveFromTabsBar() {
  TskSkinnedForm* main = MainSkinForm();
  if (main && main->MDITabsBar()) main->MDITabsBar()->RemoveTab(owner_);
}

void TskSkinnedForm::RefreshTabsBar() {
  TskSkinnedForm* main = MainSkinForm();
  if (main && main->MDITabsBar()) main->MDITabsBar()->CheckActiveTab();
}

void TskSkinnedForm::RebuildMainBarForMDI() {
  TskSkinnedForm* main = MainSkinForm();
  TskSkinMainMenuBar* bar = main ? main->MainMenuBar() : nullptr;
  if (!bar) return;
  // A child that brings a menu of its own is merged as soon as it is
  // active, not only once a merged menu is already shown.
  if (!bar->MergedMenu() && !bar->MergedMDIMenu()) return;
  bar->RebuildItems();
  bar->Repaint();
}

// ---- The MDI client window --------------------------------------------------------------------

namespace {

// Runs for each message of the client window. The data value is the component that set the hook,
// so the hook must be gone before that component is. Exceptions are caught here because they must
// not pass through Windows' own calls.
LRESULT CALLBACK MDIClientSubclass(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* form = reinterpret_cast<TskSkinnedForm*>(data);
  try {
    switch (msg) {
      case WM_SIZE: {
        // The client window handles its new size first, so that the children are placed afterwards
        // and not moved again by the default handling.
        const LRESULT r = DefSubclassProc(wnd, msg, wp, lp);
        TCustomForm* main = form->OwnerForm();
        // Each child gets WM_MDICHILDMOVE, on which a maximized skinned child fits itself to the
        // new area in HandleMDIMessage.
        for (int i = 0; main && i < main->MDIChildCount(); ++i)
          if (main->MDIChildren(i)->HandleAllocated())
            SendMessageA(main->MDIChildren(i)->Handle(), WM_MDICHILDMOVE, 0, 0);
        form->PlaceMinimizedChildren();
        // A stretched background changes with the size; a tiled one does not.
        TskSkinData* d = form->SkinData() && !form->SkinData()->EmptySkin ? form->SkinData() : nullptr;
        // So does a centred logo.
        if (form->HasLogo()) {
          RedrawWindow(wnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
        } else if (form->Skinned() && d) {
          // The same range test as in WM_ERASEBKGND picks the stretch flag: an index outside the
          // skin's pictures means the frame picture is the background, and then StretchEffect
          // counts instead of MDIBgStretchEffect.
          const int index = d->FormInfo->MDIBgPictureIndex;
          const bool picture = index >= 0 && index < d->ActivePictures->Count();
          if ((!picture && d->FormInfo->StretchEffect) || (picture && d->FormInfo->MDIBgStretchEffect))
            RedrawWindow(wnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
        }
        return r;
      }
      // Answering 0 with the rectangle untouched makes the whole window client area, so no edge is
      // left for WM_NCPAINT to draw.
      case WM_NCCALCSIZE:
      case WM_NCPAINT: return 0;
      // A result of 1 lets the change of activation go on while the default drawing is left out.
      case WM_NCACTIVATE: return 1;
      // Fills the background from one of three sources: the default painting without a skin, the
      // skin's MDI picture, or the client part of the frame picture. The result 1 tells Windows
      // that the background is done.
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(wnd, &r);
        const auto dc = reinterpret_cast<HDC>(wp);
        TskSkinData* d = form->SkinData() && !form->SkinData()->EmptySkin ? form->SkinData() : nullptr;
        TCanvas c;
        c.SetHandle(dc);
        const int index = d ? d->FormInfo->MDIBgPictureIndex : -1;
        if (!form->Skinned() || !d) {
          // The device context belongs to whoever sent the message, so the canvas lets go of it
          // before it is destroyed.
          c.SetHandle(nullptr);
          form->PaintDefaultMDIClient(dc);
          return 1;
        } else if (index >= 0 && index < d->ActivePictures->Count()) {
          form->PaintMDIBackground(dc, r);
        } else {
          // The client area of the frame picture, as the form's background.
          const RECT source = d->FormInfo->ClientRect;
          const int w = RectWidth(source), h = RectHeight(source);
          // Without a picture or with an empty client rectangle there is nothing to cut out, and
          // the plain workspace colour is used.
          if (w <= 0 || h <= 0 || !d->Picture) {
            c.Brush()->SetColor(clAppWorkSpace);
            c.FillRect(r);
          } else {
            // The client part is copied out so that only it is repeated or stretched, without the
            // frame around it. A ClientRect of 10, 30, 210, 130 gives a bitmap of 200 by 100.
            TBitmap part;
            part.SetPixelFormat(pf24bit);
            part.SetSize(w, h);
            part.Canvas()->CopyRect(RECT{0, 0, w, h}, d->Picture->Canvas(), source);
            DrawSkinBackground(&c, &part, r, d->FormInfo->StretchEffect, d->FormInfo->StretchType,
                               form->FrameWidth(), form->FrameHeight());
          }
        }
        // Drawn last so that the logo lies on top of either skinned background.
        form->DrawLogo(&c);
        c.SetHandle(nullptr);
        return 1;
      }
      default: break;
    }
  } catch (...) {
    if (Application) Application->HandleException(form);
    return 0;
  }
  return DefSubclassProc(wnd, msg, wp, lp);
}

}  // namespace

// Can be called on every show: a client window that is already hooked is left alone, and forms
// that are not MDI main forms are ignored.
void TskSkinnedForm::HookMDIClient() {
  if (!owner_ || owner_->FormStyle() != fsMDIForm || !owner_->ClientHandle()) return;
  // A client window made anew since it was hooked is hooked again.
  if (mdiClientHooked_ && mdiClient_ != owner_->ClientHandle()) UnhookMDIClient();
  if (mdiClientHooked_) return;
  mdiClient_ = owner_->ClientHandle();
  if (!SetWindowSubclass(mdiClient_, &MDIClientSubclass, kClientSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return;
  // Set only after the hook succeeded, so that UnhookMDIClient never takes away a hook that was
  // not made and a later show tries again.
  mdiClientHooked_ = true;
  // The client's edge goes: the skinned frame is its only border.
  SetWindowPos(mdiClient_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TskSkinnedForm::UnhookMDIClient() {
  if (!mdiClientHooked_) return;
  // The client window may be destroyed before its form lets go of it, and then there is no hook
  // left to remove.
  if (IsWindow(mdiClient_)) RemoveWindowSubclass(mdiClient_, &MDIClientSubclass, kClientSubclassId);
  mdiClientHooked_ = false;
  mdiClient_ = nullptr;
}

// ---- Messages -----------------------------------------------------------------------------

bool TskSkinnedForm::HandleMDIMessage(TMessage& m) {
  // True means the message is finished, false leaves it to the caller. A case that calls passOn
  // must therefore return true, or the message would be handled twice.
  const TFormStyle style = owner_->FormStyle();
  if (style != fsMDIChild && style != fsMDIForm) return false;
  const bool child = style == fsMDIChild;
  if (!child && IsMenuCloseMessage(m.Msg) && owner_->Visible()) {
    // With no menu of its own open, the main form closes its active
    // child's menus; and the drop-downs of its skinned combo boxes close.
    if (!skinMenu_->Opened && !skinMenuOpen_ && !mainMenuMode_)
      if (TskSkinnedForm* active = FindActiveMDIChildSkinForm())
        if (active->SkinMenu()->Opened || active->SkinMenuOpen()) active->CloseAllMenus();
    if (!owner_->ComponentState())
      for (int i = 0; i < owner_->ComponentCount(); ++i)
        if (auto* combo = dynamic_cast<TskSkinCustomComboBox*>(owner_->Components(i));
            combo && combo->Visible() && combo->Enabled() && combo->HandleAllocated())
          SendMessageA(combo->Handle(), CM_CANCELMODE, 0, 0);
  }
  // The skinned form's own handling, then the MDI steps.
  auto passOn = [&] { PassMessage(m); };
  switch (m.Msg) {
    case WM_DESTROY:
      // The main form only gives up its client window here; the rest of its destruction takes the
      // usual way.
      if (!child) {
        UnhookMDIClient();
        return false;
      }
      // A closing child counts as restored before the main form is told, so that it does not keep
      // the main form in its maximized state. The tabs are checked after passOn, when the child
      // has dealt with the message.
      windowState_ = wsNormalState;
      SendToMain(WM_MDICHILDRESTORED);
      RebuildMainBarForMDI();
      passOn();
      RefreshTabsBar();
      return true;
    case WM_SHOWWINDOW:
      // Without a skinnable frame a main form still gets its client window hooked, but a child
      // gets neither menu item nor tab.
      if (!skinnableFrame_) {
        if (!child && m.WParam) HookMDIClient();
        return false;
      }
      if (m.WParam) {
        DropMDICaptionBeforeVista();
        if (!child) {
          HookMDIClient();
        } else {
          AddWindowMenuItem();
          AddToTabsBar();
        }
      } else if (child) {
        // The reverse of the show branch: the window menu and the tabs bar list a child only while
        // it is shown.
        RemoveWindowMenuItem();
        RemoveFromTabsBar();
      }
      passOn();
      return true;
    case WM_SETTEXT:
      // Passed on first, so that the new caption is already in place when the menu item and the
      // tab read it.
      passOn();
      if (child && skinnableFrame_) {
        RenameWindowMenuItem();
        RedrawTab();
      }
      return true;
    case WM_MOUSEACTIVATE:
      // The main form already has this child as its active one while formActive_ says otherwise;
      // the flag and the caption are brought into step on the click. The message itself goes on as
      // usual.
      if (child && skinnableFrame_ && !formActive_ && MainForm() && MainForm()->ActiveMDIChild() == owner_) {
        formActive_ = true;
        UpdateCaptionActivity(windowState_ != wsMaximizedState);
      }
      return false;
    case WM_ACTIVATE:
      if (child && skinnableFrame_ && windowState_ == wsMaximizedState) {
        // A maximized child shows no frame: only its caption objects follow.
        CallOwnerProc(m);
        UpdateCaptionActivity(false);
        return true;
      }
      passOn();
      if (!child && skinnableFrame_ && mainMenuBar_ && mainMenuBar_->MergedMenu()) {
        mainMenuBar_->RebuildItems();
        mainMenuBar_->Repaint();
      }
      return true;
    case WM_NCACTIVATE:
      // The child's own activity is brought up to date first, since the main frame, menu bar, tabs
      // and window menu below are then redrawn from it.
      passOn();
      if (child && skinnableFrame_) {
        if (windowState_ == wsMaximizedState)
          if (TskSkinnedForm* main = MainSkinForm()) main->RedrawFrame();
        RebuildMainBarForMDI();
        RefreshTabsBar();
        CheckWindowMenuItems();
      }
      return true;
    case WM_SIZE:
      if (!child || windowState_ != wsMaximizedState) return false;
      passOn();
      // The frame's window region would cut a maximized child to its old size.
      if (windowRegion_ && owner_->HandleAllocated()) {
        // A null region lets the whole window show. Windows owns a region once it has been set on
        // a window, so the field is only cleared and the region not deleted.
        SetWindowRgn(owner_->Handle(), nullptr, TRUE);
        windowRegion_ = nullptr;
      }
      return true;
    case WM_NCCALCSIZE:
      // A maximized child has no frame: it fills the client area and its
      // caption buttons are on the main form's menu bar.
      if (child && skinnableFrame_ && windowState_ == wsMaximizedState) {
        // The proposed rectangle is left as it came, and with a result of 0 it becomes the client
        // area: the child has no frame at all.
        m.Result = 0;
        return true;
      }
      return false;
    case WM_NCPAINT:
      if (child && skinnableFrame_ && windowState_ == wsMaximizedState) {
        m.Result = 0;
        return true;
      }
      return false;
    case WM_AFTERCHANGESKINDATA:
      // Only a change of this form's own skin counts. The last test keeps a null WParam from
      // matching a form without skin data.
      if (!child && reinterpret_cast<TskSkinData*>(m.WParam) == skinData_ && skinData_) {
        for (int i = 0; i < owner_->MDIChildCount(); ++i)
          if (owner_->MDIChildren(i)->HandleAllocated())
            SendMessageA(owner_->MDIChildren(i)->Handle(), WM_MDICHILDMOVE, 0, 0);
        PlaceMinimizedChildren();
      }
      return false;
    case WM_MDICHILDMOVE:
      if (child && windowState_ == wsMaximizedState) {
        const RECT a = MDIClientArea();
        // A child's position counts from the client window's corner, so only the size of the area
        // is used: 0, 30, 800, 580 becomes 800 by 550 at 0, 0.
        owner_->SetBounds(0, 0, RectWidth(a), RectHeight(a));
      }
      return false;
    case WM_MDICHILDMAXIMIZED:
      // Meant for the main form; a child that receives it lets it pass.
      if (child) return false;
      mdiChildMaximized_ = true;
      RedrawFrame();
      if (mainMenuBar_) mainMenuBar_->ShowMDIButtons();
      return false;
    case WM_MDICHILDRESTORED:
      if (child) return false;
      // Another child may still be maximized, and then the flag has to stay set.
      if (!FindMaximizedMDIChildSkinForm()) mdiChildMaximized_ = false;
      RedrawFrame();
      if (mainMenuBar_) mainMenuBar_->UpdateMDIButtons();
      return false;
    default: return false;
  }
}

// Takes the caption style off MDI forms on systems older than Windows Vista. Without a window, or
// with another form style, nothing happens.
void TskSkinnedForm::DropMDICaptionBeforeVista() {
  if (IsWindowsVistaOrLater() || !owner_ || !owner_->HandleAllocated()) return;
  if (owner_->FormStyle() != fsMDIForm && owner_->FormStyle() != fsMDIChild) return;
  const HWND h = owner_->Handle();
  const LONG style = GetWindowLong(h, GWL_STYLE);
  // WS_CAPTION is made of two style bits; the test passes if either is set, and both are cleared.
  if (style & WS_CAPTION) SetWindowLong(h, GWL_STYLE, style & ~WS_CAPTION);
}

}  // namespace kelnor
