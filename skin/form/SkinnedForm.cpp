/*
 * Sets up and tears down the component that skins a form, and keeps its links to skins, menus,
 * hints and image lists that it does not own. The link setters go through Link, which registers
 * for the linked component's freeing; Notification later clears the matching fields and, where the
 * frame depended on them, runs the skin change or the menu rebuild. Quick button changes travel
 * from an item through its collection's Update to a repaint of the frame or of the layered border.
 * MenuOpening hands the form's menu settings to the popup chain, and free functions find the
 * component on a form or on an MDI child.
 */
#include "skin/form/SkinnedForm.h"

#include <algorithm>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinLayerBorder.h"
#include "skin/form/SkinObjects.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskSkinnedForm, TComponent)

TskSkinnedForm::TskSkinnedForm(TComponent* owner) : TComponent(owner) {
  // Only a form can be skinned. The owner is checked before anything is
  // made, so that a refused owner leaves nothing behind.
  if (owner && !dynamic_cast<TCustomForm*>(owner)) throw EInvalidCast("Invalid class typecast");
  defMenuItemFont_ = new TFont;
  defMenuItemFont_->SetName("Arial");
  defMenuItemFont_->SetHeight(14);
  defMenuItemFont_->SetStyle(TFontStyles{});
  skinMenu_ = new TskSkinMenu(this, dynamic_cast<TCustomForm*>(owner));
  quickButtons_ = new TskQuickButtonItems(this);
  layerBorder_ = new TskFormLayerBorder(this);
  for (TskLayerManager*& layer : objectGlowLayers_) layer = new TskLayerManager(nullptr);
  logoBitMap_ = new TBitmap;
  BuildTrayMenu();
  // Attaching comes last: from here on the owner's messages can reach the component, and by now
  // its helper objects exist.
  AttachToOwner();
}

TskSkinnedForm::~TskSkinnedForm() {
  *alive_ = false;
  // Marks the component as being destroyed before the links are undone, so that a Notification
  // arriving during the steps below does not start a skin change or a menu rebuild.
  Destroying();
  ReleaseTrayIcon();
  LeaveMDIMainForm();
  RemoveInActivePanel();
  DetachFromOwner();
  delete layerBorder_;
  // Pointers are nulled as their objects go because other methods test them: HideGlowLayers skips
  // a null layer, HasLogo a null bitmap, CloseAllMenus a null menu.
  layerBorder_ = nullptr;
  // The glow windows go with their layers.
  for (TskLayerManager*& layer : objectGlowLayers_) {
    delete layer;
    layer = nullptr;
  }
  delete logoBitMap_;
  logoBitMap_ = nullptr;
  delete skinMenu_;
  skinMenu_ = nullptr;
  delete quickButtons_;
  delete defMenuItemFont_;
}

TCustomForm* TskSkinnedForm::OwnerForm() const { return dynamic_cast<TCustomForm*>(Owner()); }

bool TskSkinnedForm::Links(TComponent* c) const {
  return c == skinData_ || c == menusSkinData_ || c == mainMenu_ || c == skinHint_ || c == systemMenu_ ||
         c == statusBar_ || c == quickImageList_;
}

// Points field at value and watches value for its freeing. One skin may
// serve as the form's and the menus' skin: dropping one link keeps the
// watch for the other.
template <class T>
void TskSkinnedForm::Link(T*& field, T* value) {
  // The field is overwritten before Links(old) is asked, otherwise it would still count as a user
  // of old. Example: skin A is both the form's and the menus' skin. Setting the menus' skin to B
  // finds A still in skinData_ and keeps the watch; setting the form's skin to B as well then
  // finds no link to A and ends it.
  T* old = field;
  field = value;
  if (value) value->FreeNotification(this);
  if (old && old != value && !Links(old)) old->RemoveFreeNotification(this);
}

void TskSkinnedForm::SetSkinData(TskSkinData* value) {
  if (skinData_ == value) return;
  Link(skinData_, value);
  // Taken from the skin before ChangeSkinData runs. A null skin or an MDI child owner leaves the
  // flag as it was.
  if (value && owner_ && owner_->FormStyle() != fsMDIChild) skinnableFrame_ = value->SkinnableForm();
  if (!(ComponentState() & csDesigning)) ChangeSkinData();
}

// This setter and the four below change the link and its watch, and repaint nothing themselves.
void TskSkinnedForm::SetMenusSkinData(TskSkinData* value) { Link(menusSkinData_, value); }
void TskSkinnedForm::SetSkinHint(TskSkinHint* value) { Link(skinHint_, value); }
void TskSkinnedForm::SetSystemMenu(TPopupMenu* value) { Link(systemMenu_, value); }
void TskSkinnedForm::SetStatusBar(TskSkinStatusBar* value) { Link(statusBar_, value); }
void TskSkinnedForm::SetQuickImageList(TCustomImageList* value) { Link(quickImageList_, value); }

void TskSkinnedForm::CaptionFontChanged(TObject*) {
  if (!(ComponentState() & (csDesigning | csLoading)) && !skinned_) RedrawFrame();
}

void TskSkinnedForm::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // The tests are separate rather than an else chain, because one component may sit in several
  // links, such as a skin serving both form and menus.
  if (component == skinData_) {
    // Cleared before ChangeSkinData, which must not find the skin that is being freed.
    skinData_ = nullptr;
    // The frame's objects and geometry come from the skin that goes: the
    // skin change runs as for an emptied skin, and the default frame shows.
    skinned_ = false;
    if (!IsDestroying() && !(ComponentState() & csDesigning) && owner_ && !owner_->IsDestroying())
      ChangeSkinData();
  }
  if (component == menusSkinData_) menusSkinData_ = nullptr;
  if (component == systemMenu_) systemMenu_ = nullptr;
  if (component == mainMenu_) {
    mainMenu_ = nullptr;
    // The frame's items point into the menu that goes.
    if (!IsDestroying()) RebuildMainMenuItems(true);
  }
  // A heading of the menu drawn in the frame freed without a rebuild: its
  // item shows nothing and takes no input until the menu is rebuilt.
  for (TskActiveSkinObject* o : objects_)
    if (auto* m = dynamic_cast<TskSkinMainMenuItem*>(o); m && m->MenuItem == component) {
      m->MenuItem = nullptr;
      m->ObjectEnabled = m->SavedEnabled = false;
      m->Highlighted = m->MouseOver = m->MenuOpen = false;
    }
  if (component == skinHint_) skinHint_ = nullptr;
  if (component == quickImageList_) quickImageList_ = nullptr;
  if (component == statusBar_) statusBar_ = nullptr;
  if (component == trayIcon_) trayIcon_ = nullptr;
  ForgetAreaControl(component);
}

void TskSkinnedForm::SetMainMenu(TMainMenu* value) {
  if (mainMenu_ == value) return;
  Link(mainMenu_, value);
  // With no usable skin, or at design time, the new menu is just stored and no items are built
  // here.
  if (NonEmptySkin() && !(ComponentState() & csDesigning)) RebuildMainMenuItems(true);
}

TskLayerManager* TskSkinnedForm::ObjectGlowLayer(int index) {
  return index >= 0 && index < 2 ? objectGlowLayers_[index] : nullptr;
}

void TskSkinnedForm::HideGlowLayers() {
  for (TskLayerManager* layer : objectGlowLayers_)
    if (layer && layer->Shown()) layer->Hide();
}

void TskSkinnedForm::SetLogoBitMap(TBitmap* value) {
  logoBitMap_->Assign(value);
  if (!(ComponentState() & (csDesigning | csLoading)) && owner_ && owner_->HandleAllocated())
    InvalidateRect(owner_->Handle(), nullptr, TRUE);
}

bool TskSkinnedForm::HasLogo() const { return logoBitMap_ && !logoBitMap_->Empty(); }

void TskSkinnedForm::DrawLogo(TCanvas* canvas) {
  if (!canvas || !HasLogo() || !owner_) return;
  // Centres the picture, but never starts left of or above the client area. In a client 300 wide,
  // a logo of 100 gives x = 100; a logo of 400 would give -50 and is drawn from 0, so its right
  // part is cut off.
  const int x = std::max((owner_->ClientWidth() - logoBitMap_->Width()) / 2, 0);
  const int y = std::max((owner_->ClientHeight() - logoBitMap_->Height()) / 2, 0);
  // LogoBitMapTransparent is a plain field without a setter, so it is applied at each drawing; a
  // change shows with the next paint.
  logoBitMap_->SetTransparent(LogoBitMapTransparent);
  canvas->Draw(x, y, logoBitMap_);
}

HWND TskSkinnedForm::FirstStayOnTopWindow() {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    // HandleAllocated is tested before Handle is read, so the result is a window that already
    // exists. The search follows the order of Screen's form list.
    if (f->FormStyle() == fsStayOnTop && f->Visible() && f->HandleAllocated()) return f->Handle();
  }
  return nullptr;
}

void TskSkinnedForm::RedrawFrame() {
  // Counts the calls, including those that find no window to redraw.
  ++frameRedraws_;
  TCustomForm* form = OwnerForm();
  // RDW_FRAME works only together with RDW_INVALIDATE. Without RDW_UPDATENOW the painting waits
  // for the window's next paint messages, so several calls in a row can merge into one repaint.
  if (form && form->HandleAllocated())
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// ---- Quick buttons ----------------------------------------------------------------------

KELNOR_IMPLEMENT(TskQuickButtonItem, TCollectionItem)

void TskQuickButtonItem::Assign(TPersistent* source) {
  if (auto* item = dynamic_cast<TskQuickButtonItem*>(source)) {
    // The fields are written directly instead of through the setters, so the collection is told
    // once and not after every field.
    imageIndex_ = item->imageIndex_;
    Hint = item->Hint;
    enabled_ = item->enabled_;
    visible_ = item->visible_;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

void TskQuickButtonItem::SetImageIndex(int value) {
  imageIndex_ = value;
  Changed(false);
}

void TskQuickButtonItem::SetEnabled(bool value) {
  enabled_ = value;
  Changed(false);
}

void TskQuickButtonItem::SetVisible(bool value) {
  visible_ = value;
  Changed(false);
}

KELNOR_IMPLEMENT(TskQuickButtonItems, TCollection)

TskQuickButtonItems::TskQuickButtonItems(TskSkinnedForm* form)
    : TCollection(TskQuickButtonItem::StaticClass(),
                  [](TCollection* c) -> TCollectionItem* { return new TskQuickButtonItem(c); }),
      form_(form) {}

TPersistent* TskQuickButtonItems::GetOwner() { return form_; }

void TskQuickButtonItems::Update(TCollectionItem*) {
  // The item passed in is ignored, since the caption is repainted as a whole. While the form is
  // loading or being designed, nothing is repainted.
  if (!form_ || (form_->ComponentState() & (csDesigning | csLoading))) return;
  // A full layered border carries the caption with the buttons.
  if (form_->LayerFullBorderShown())
    form_->LayerBorder()->UpdateForForm();
  else
    form_->RedrawFrame();
}

void TskSkinnedForm::CloseAllMenus() {
  if (skinMenu_ && skinMenu_->Opened) skinMenu_->Hide();
  // Runs even when the popup chain is closed, because the frame has menu state of its own to
  // reset.
  CloseMenuObjects();
}

void TskSkinnedForm::MenuOpening() {
  NoteMenuOpening();
  TskSkinMenu* m = skinMenu_;
  m->UseSkinFont = UseSkinFontInMenu;
  m->DefMenuItemHeight = defMenuItemHeight_;
  // Assign copies the font's settings, so the chain keeps its own font object and later changes to
  // the form's font reach it at the next opening.
  m->DefMenuItemFont->Assign(defMenuItemFont_);
  m->AlphaBlend = MenusAlphaBlend;
  m->AlphaBlendValue = MenusAlphaBlendValue;
  m->AlphaBlendAnimation = MenusAlphaBlendAnimation;
  m->MaxMenuItemsInWindow = maxMenuItemsInWindow_;
}

TskSkinnedForm* FindSkinFormComponent(TComponent* form) {
  if (!form) return nullptr;
  // Looks only at components the form owns directly, not at those owned by its components.
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TskSkinnedForm*>(form->Components(i))) return f;
  return nullptr;
}

TskSkinnedForm* FindMaximizedMDIChildSkinForm() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  for (int i = 0; i < main->MDIChildCount(); ++i) {
    TskSkinnedForm* f = FindSkinFormComponent(main->MDIChildren(i));
    // Asks the component's own state, not the window's. Children without a skinned form are passed
    // over.
    if (f && f->WindowState() == wsMaximizedState) return f;
  }
  return nullptr;
}

TskSkinnedForm* FindActiveMDIChildSkinForm() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  TCustomForm* child = main->ActiveMDIChild();
  return child ? FindSkinFormComponent(child) : nullptr;
}

}  // namespace kelnor
