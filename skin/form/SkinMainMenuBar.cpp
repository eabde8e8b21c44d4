#include "skin/form/SkinMainMenuBar.h"

#include <algorithm>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "framework/base/Seams.h"
#include "framework/ui/ShortCut.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

struct TskBarRetiredState {
  int depth = 0;
  std::vector<TskMenuBarObject*> objects;
};

KELNOR_IMPLEMENT(TskMenuBarObject, TObject)
KELNOR_IMPLEMENT(TskSkinMainMenuBarButton, TskMenuBarObject)
KELNOR_IMPLEMENT(TskSkinMainMenuBarItem, TskMenuBarObject)
KELNOR_IMPLEMENT(TskSkinMainMenuBar, TskSkinControl)

namespace {

TBitmap* ObjectPicture(TskSkinData* d, int index) {
  if (!d || index < 0 || index >= d->ActivePictures->Count()) return nullptr;
  return d->ActivePicture(index);
}

std::unique_ptr<TBitmap> Picture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  return b;
}

// The caption's size as the menu draws it (the '&' not counted).
SIZE CaptionSize(TCanvas* canvas, const WideString& text) {
  RECT r{0, 0, 0, 0};
  DrawWideText(canvas, text, r, DT_CALCRECT | DT_SINGLELINE);
  return SIZE{RectWidth(r), RectHeight(r)};
}

void DrawCaptionText(TCanvas* canvas, const WideString& text, RECT r) {
  DrawWideText(canvas, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// ---- Base object --------------------------------------------------------------------------

TskMenuBarObject::TskMenuBarObject(TskSkinMainMenuBar* bar, TskDataSkinObject* record) : MenuBar(bar) {
  if (!record) return;
  IDName = record->RecordName;
  NormalRect = record->SkinRect;
  ActiveRect = record->ActiveSkinRect;
  PressedRect = ActiveRect;
  ObjectRect = NormalRect;
  ItemPicture = ObjectPicture(bar->SkinData(), record->ActivePictureIndex);
  MorphEnabled = record->Morphing;
  MorphEffect = record->MorphKind;
}

bool TskMenuBarObject::CanMorph() const {
  TskSkinData* d = MenuBar->SkinData();
  return MorphEnabled && d && d->EnableSkinEffects;
}

void TskMenuBarObject::StartMorph() {
  if (CanMorph()) {
    if (!MenuBar->MorphTimer()->Active()) MenuBar->MorphTimer()->Start(25);
  } else {
    MenuBar->RedrawItem(this);
  }
}

bool TskMenuBarObject::IsMorphing() {
  if (Pressed && !IsNullRect(PressedRect)) return false;
  return (Highlighted && MorphFactor < 1) || (!Highlighted && MorphFactor > 0);
}

void TskMenuBarObject::SetMorphFactor(double value) { MorphFactor = std::clamp(value, 0.0, 1.0); }

void TskMenuBarObject::MorphStep() {
  SetMorphFactor(MorphFactor + (Highlighted ? 0.2 : -0.2));
  MenuBar->RedrawItem(this);
}

void TskMenuBarObject::MouseEnter() {
  MouseOver = Highlighted = true;
  StartMorph();
}

void TskMenuBarObject::MouseLeave() {
  MouseOver = Highlighted = false;
  StartMorph();
}

void TskMenuBarObject::DrawMorphed(TCanvas* canvas, TBitmap* normal, TBitmap* active) {
  if (normal->Width() > 0 && normal->Height() > 0) MorphSkinBitmaps(normal, active, MorphFactor, MorphEffect);
  canvas->Draw(ObjectRect.left, ObjectRect.top, normal);
}

// ---- MDI buttons ---------------------------------------------------------------------------

TskSkinMainMenuBarButton::TskSkinMainMenuBarButton(TskSkinMainMenuBar* bar, TskDataSkinMainMenuBarButton* record,
                                                   int command)
    : TskMenuBarObject(bar, record), HasRecord(record != nullptr), Command(command) {
  if (record) {
    PressedRect = record->DownRect;
    Command = record->Command;
  }
}

void TskSkinMainMenuBarButton::Redraw() { MenuBar->RedrawItem(this); }

void TskSkinMainMenuBarButton::DrawDefault(TCanvas* canvas) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  if (w <= 0 || h <= 0) return;
  auto b = Picture(w, h);
  TCanvas* c = b->Canvas();
  const RECT all{0, 0, w, h};
  if (MouseOver) {
    c->Brush()->SetColor(clNavy);
    c->FillRect(all);
    c->Brush()->SetColor(Pressed ? TColor(0x00B59385) : TColor(0x00D2BDB6));
    c->FillRect(RECT{1, 1, w - 1, h - 1});
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(all);
  }
  const TColor color = ObjectEnabled ? clBtnText : clBtnShadow;
  int x = w / 2 - 5, y = h / 2 - 4;
  if (Pressed) {
    x = w / 2 - 4;
    y = h / 2 - 3;
    if (!MouseOver) {
      --x;
      --y;
    }
  }
  switch (Command) {
    case 0: DrawCloseGlyph(c, x, y, color); break;
    case 1: DrawRestoreGlyph(c, x, y, color); break;
    case 2: DrawMinimizeGlyph(c, x, y, color); break;
    case 3: DrawSysMenuGlyph(c, x, y, color); break;
    default: break;
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
}

void TskSkinMainMenuBarButton::Draw(TCanvas* canvas) {
  if (!HasRecord || !ItemPicture) {
    DrawDefault(canvas);
    return;
  }
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  if (Pressed && MouseOver && !IsNullRect(PressedRect)) {
    CopyPictureRect(canvas, ObjectRect, ItemPicture, PressedRect);
    return;
  }
  const bool morphing = (Highlighted && MorphFactor != 1) || (!Highlighted && MorphFactor != 0);
  if (CanMorph() && morphing && !IsNullRect(ActiveRect)) {
    auto n = Picture(w, h), a = Picture(w, h);
    CopyPictureRect(n->Canvas(), RECT{0, 0, w, h}, ItemPicture, NormalRect);
    CopyPictureRect(a->Canvas(), RECT{0, 0, w, h}, ItemPicture, ActiveRect);
    DrawMorphed(canvas, n.get(), a.get());
    return;
  }
  CopyPictureRect(canvas, ObjectRect, ItemPicture,
                  Highlighted && !IsNullRect(ActiveRect) ? ActiveRect : NormalRect);
}

void TskSkinMainMenuBarButton::MouseEnter() {
  if (Command == 3 && Pressed) {
    MouseOver = Highlighted = true;
  } else if (Pressed && CanMorph()) {
    MouseOver = Highlighted = true;
    Redraw();
  } else {
    TskMenuBarObject::MouseEnter();
  }
}

void TskSkinMainMenuBarButton::MouseLeave() {
  if (Command == 3 && Pressed) {
    if (CanMorph()) MorphFactor = 1;
    Highlighted = MouseOver = false;
  } else if (Pressed && CanMorph()) {
    Highlighted = MouseOver = false;
    Redraw();
  } else {
    TskMenuBarObject::MouseLeave();
  }
}

void TskSkinMainMenuBarButton::MouseDown(int, int, TMouseButton button) {
  if (!ObjectEnabled || button != mbLeft || Pressed) return;
  Pressed = true;
  if (CanMorph() && !IsNullRect(PressedRect)) MorphFactor = 1;
  Redraw();
  if (Command == 3) DoCommand();
}

void TskSkinMainMenuBarButton::MouseUp(int, int, TMouseButton button) {
  if (!ObjectEnabled || button != mbLeft) return;
  if (Command != 3) {
    Pressed = false;
    Redraw();
    if (CanMorph()) StartMorph();
  }
  if (Highlighted && Command != 3) DoCommand();
}

void TskSkinMainMenuBarButton::DblClick() {
  if (Command != 3) return;
  TskSkinnedForm* child = FindMaximizedMDIChildSkinForm();
  if (!child) return;
  if (TskSkinnedForm* f = MenuBar->SkinnedForm()) {
    if (f->SkinMenu() && f->SkinMenu()->Opened) f->SkinMenu()->Hide();
    f->CloseAllMenus();
  }
  if (child->OwnerForm()) child->OwnerForm()->Close();
}

void TskSkinMainMenuBarButton::DoCommand() {
  TskSkinnedForm* child = FindMaximizedMDIChildSkinForm();
  if (!child) return;
  switch (Command) {
    case 0:
      if (child->OwnerForm()) child->OwnerForm()->Close();
      break;
    case 1: child->SetSkinWindowState(wsNormalState); break;
    case 2: child->SetSkinWindowState(wsMinimizedState); break;
    case 3: {
      TskSkinnedForm* f = MenuBar->SkinnedForm();
      if (!f || !f->SkinMenu()) return;
      MenuBar->Repaint();
      const RECT r = MenuBar->BarToScreen(ObjectRect);
      TMenuItem* items = child->GetSystemMenuItems();
      f->MenuOpening();
      TskSkinData* data = f->MenusSkinData() ? f->MenusSkinData() : f->SkinData();
      f->SkinMenu()->Popup(MenuBar, data, 0, r, items, MenuBar->PopupToUp);
      break;
    }
    default: break;
  }
}

// ---- Items -------------------------------------------------------------------------------

TskSkinMainMenuBarItem::TskSkinMainMenuBarItem(TskSkinMainMenuBar* bar, TskDataSkinMainMenuBarItem* record,
                                               TMenuItem* menuItem)
    : TskMenuBarObject(bar, record), HasRecord(record != nullptr), MenuItem(menuItem) {
  if (menuItem) {
    IDName = menuItem->Name();
    ObjectEnabled = menuItem->Enabled();
  }
  SavedEnabled = ObjectEnabled;
  if (record) {
    ItemFontName = record->FontName;
    ItemFontHeight = record->FontHeight;
    ItemFontStyle = record->FontStyle;
    ItemFontColor = record->FontColor;
    ItemActiveFontColor = record->ActiveFontColor;
    PressedFontColor = record->DownFontColor;
    DisabledFontColor = record->UnenabledFontColor;
    TextArea = record->TextRect;
    ItemPressedRect = record->DownRect;
    ItemLeftOffset = record->ItemLeftOffset;
    ItemRightOffset = record->ItemRightOffset;
    StretchMiddle = record->StretchEffect;
    AnimationRect = record->AnimateSkinRect;
    AnimationFrameCount = record->FrameCount;
    AnimationInterval = record->AnimateInterval;
    ReverseAnimation = record->InactiveAnimation;
  }
  if (IsNullRect(ItemPressedRect)) ItemPressedRect = IsNullRect(ActiveRect) ? NormalRect : ActiveRect;
  if (IsNullRect(ActiveRect)) MorphEnabled = false;
}

void TskSkinMainMenuBarItem::Redraw() { MenuBar->RedrawItem(this); }

bool TskSkinMainMenuBarItem::AnimationAvailable() const {
  TskSkinData* d = MenuBar->SkinData();
  return !IsNullRect(AnimationRect) && AnimationFrameCount > 0 && d && !d->EmptySkin && d->EnableSkinEffects;
}

void TskSkinMainMenuBarItem::StartMorph() {
  if (AnimationAvailable()) {
    TskClockTimer* t = MenuBar->AnimationTimer();
    const unsigned interval = AnimationInterval > 0 ? static_cast<unsigned>(AnimationInterval) : 25u;
    if (!t->Active() || t->Interval() != interval) t->Start(interval);
    return;
  }
  TskMenuBarObject::StartMorph();
}

RECT TskSkinMainMenuBarItem::AnimationFrameRect(int n) const {
  const int count = SkinIntMax(AnimationFrameCount, 1);
  if (RectHeight(AnimationRect) > RectHeight(NormalRect)) {
    const int fh = RectHeight(AnimationRect) / count;
    return RECT{AnimationRect.left, AnimationRect.top + (n - 1) * fh, AnimationRect.right,
                AnimationRect.top + n * fh};
  }
  const int fw = RectWidth(AnimationRect) / count;
  return RECT{AnimationRect.left + (n - 1) * fw, AnimationRect.top, AnimationRect.left + n * fw,
              AnimationRect.bottom};
}

void TskSkinMainMenuBarItem::SetItemFont(TCanvas* canvas) {
  TFont* f = canvas->Font();
  if (HasRecord && MenuBar->UseSkinFont) {
    f->SetName(ItemFontName);
    f->SetStyle(ItemFontStyle);
    f->SetHeight(ItemFontHeight);
  } else {
    f->Assign(MenuBar->DefItemFont());
  }
  f->SetCharset(MenuBar->ItemCharset());
}

namespace {

// The left edge of an item: the right edge of the nearest item before it,
// or the items area's left for the first.
int ItemLeft(TskSkinMainMenuBar* bar, TskMenuBarObject* self) {
  int left = 0;
  for (int i = 0; i < bar->ObjectCount(); ++i) {
    TskMenuBarObject* o = bar->Object(i);
    if (o == self) break;
    if (dynamic_cast<TskSkinMainMenuBarItem*>(o)) left = o->ObjectRect.right;
  }
  return left == 0 ? bar->ItemsArea().left : left;
}

}  // namespace

RECT TskSkinMainMenuBarItem::ItemRectDefault() {
  TBitmap measure;
  MakeMeasuringBitmap(measure);
  measure.Canvas()->Font()->Assign(MenuBar->DefItemFont());
  measure.Canvas()->Font()->SetCharset(MenuBar->ItemCharset());
  const SIZE s = MenuItem ? CaptionSize(measure.Canvas(), MenuItem->WideCaption()) : SIZE{0, 0};
  const RECT area = MenuBar->ItemsArea();
  const int left = ItemLeft(MenuBar, this);
  return RECT{left, area.top, left + s.cx + 12, area.bottom};
}

RECT TskSkinMainMenuBarItem::ItemRectSkin() {
  TBitmap measure;
  MakeMeasuringBitmap(measure);
  SetItemFont(measure.Canvas());
  const SIZE s = MenuItem ? CaptionSize(measure.Canvas(), MenuItem->WideCaption()) : SIZE{0, 0};
  const RECT area = MenuBar->ItemsArea();
  const int left = ItemLeft(MenuBar, this);
  return RECT{left, area.top, left + RectWidth(NormalRect) - RectWidth(TextArea) + s.cx + 2,
              area.top + RectHeight(NormalRect)};
}

bool TskSkinMainMenuBarItem::CheckFit() {
  const RECT area = MenuBar->ItemsArea();
  const int limit = MenuBar->ScrollMenu ? area.right - 5 : area.right;
  if (ObjectRect.right > limit) {
    MenuBar->SetOverflow();
    if (Fits) {
      SavedEnabled = ObjectEnabled;
      ObjectEnabled = false;
      Fits = false;
    }
    return false;
  }
  if (!Fits) {
    Fits = true;
    ObjectEnabled = SavedEnabled;
  }
  return true;
}

void TskSkinMainMenuBarItem::DrawCaption(TCanvas* c, const RECT& r, bool highlighted) {
  if (!MenuItem) return;
  if (MenuItem->OnDrawItem)
    MenuItem->OnDrawItem(this, c, r, highlighted);
  else
    DrawCaptionText(c, MenuItem->WideCaption(), r);
}

void TskSkinMainMenuBarItem::DrawDefault(TCanvas* canvas) {
  ObjectRect = ItemRectDefault();
  if (!CheckFit()) return;
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  if (w <= 0 || h <= 0) return;
  auto b = Picture(w, h);
  TCanvas* c = b->Canvas();
  const RECT all{0, 0, w, h};
  if (Pressed || MouseOver) {
    c->Brush()->SetColor(clNavy);
    c->FillRect(all);
    c->Brush()->SetColor(Pressed ? TColor(0x00B59385) : TColor(0x00D2BDB6));
    c->FillRect(RECT{1, 1, w - 1, h - 1});
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(all);
  }
  c->Font()->Assign(MenuBar->DefItemFont());
  c->Font()->SetCharset(MenuBar->ItemCharset());
  c->Brush()->SetStyle(bsClear);
  RECT r = all;
  if (Pressed) OffsetRect(&r, 1, 1);
  DrawCaption(c, r, Highlighted);
  canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
}

void TskSkinMainMenuBarItem::MakeItemImage(TBitmap* b, const RECT& source, bool highlighted) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  if (w <= 0 || h <= 0 || !ItemPicture) return;
  TCanvas* c = b->Canvas();
  if (MenuBar->ItemTransparent() && IsEqualRects(source, NormalRect)) {
    c->CopyRect(RECT{0, 0, w, h}, MenuBar->Canvas(), ObjectRect);
  } else {
    ComposeHorzSkinImage(ItemLeftOffset, ItemRightOffset, b, ItemPicture, source, w, h,
                         highlighted && StretchMiddle);
  }
  c->Brush()->SetStyle(bsClear);
  SetItemFont(c);
  TColor color = MenuItem && MenuItem->Enabled() ? ItemFontColor : DisabledFontColor;
  if (highlighted) color = ItemActiveFontColor;
  if (Pressed) color = PressedFontColor;
  c->Font()->SetColor(color);
  const WideString text = MenuItem ? MenuItem->WideCaption() : WideString();
  const SIZE s = CaptionSize(c, text);
  const RECT r{TextArea.left, TextArea.top, TextArea.left + s.cx + 2, TextArea.top + RectHeight(TextArea)};
  DrawCaption(c, r, highlighted);
}

void TskSkinMainMenuBarItem::DrawSkin(TCanvas* canvas) {
  if (IsNullRect(NormalRect) || IsNullRect(TextArea)) return;
  ObjectRect = ItemRectSkin();
  if (!CheckFit()) return;
  TBitmap b;
  if (Pressed) {
    MakeItemImage(&b, ItemPressedRect, true);
  } else if (AnimationAvailable() && AnimFrame > 0 && AnimFrame <= AnimationFrameCount) {
    MakeItemImage(&b, AnimationFrameRect(AnimFrame), Highlighted);
  } else if (CanMorph() && ((Highlighted && MorphFactor != 1) || (!Highlighted && MorphFactor != 0))) {
    MakeItemImage(&b, NormalRect, false);
    TBitmap a;
    MakeItemImage(&a, ActiveRect, true);
    DrawMorphed(canvas, &b, &a);
    return;
  } else if (Highlighted && !IsNullRect(ActiveRect)) {
    MakeItemImage(&b, ActiveRect, true);
  } else {
    MakeItemImage(&b, NormalRect, Highlighted);
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, &b);
}

void TskSkinMainMenuBarItem::Draw(TCanvas* canvas) {
  if (HasRecord)
    DrawSkin(canvas);
  else
    DrawDefault(canvas);
}

bool TskSkinMainMenuBarItem::CloseOtherItem() {
  for (TskSkinMainMenuBarItem* i : MenuBar->Items())
    if (i != this && i->Pressed) {
      i->SetPressed(false);
      return true;
    }
  return false;
}

// Each call out (a caller's handler, a menu's close, an item's drawing)
// may rebuild or free the bar: the item is then retired, kept until the
// bar's outermost scope ends, and goes no further.
void TskSkinMainMenuBarItem::MouseEnter() {
  if (Retired) return;
  TskSkinMainMenuBar::TObjectsScope scope(MenuBar);
  if (CloseOtherItem()) {
    if (Retired) return;
    // Moving along the bar with a menu open moves the open menu.
    Highlighted = MouseOver = true;
    if (CanMorph()) MorphFactor = 1;
    SetPressed(true);
    return;
  }
  if (Retired) return;
  for (TskSkinMainMenuBarItem* i : MenuBar->Items())
    if (i != this && i->Highlighted) {
      i->MouseLeave();
      break;
    }
  if (Retired) return;
  MouseOver = Highlighted = true;
  StartMorph();
  if (Retired) return;
  if (MenuBar->OnItemMouseEnter) {
    const TskItemEnterEvent call = MenuBar->OnItemMouseEnter;
    call(MenuItem);
    if (Retired) return;
  }
  if (MenuItem && MenuBar->WideHint() != MenuItem->WideHint()) MenuBar->SetHint(MenuItem->WideHint());
}

void TskSkinMainMenuBarItem::MouseLeave() {
  if (Retired) return;
  TskSkinMainMenuBar::TObjectsScope scope(MenuBar);
  Highlighted = MouseOver = false;
  if (AnimationAvailable() && !ReverseAnimation) {
    AnimFrame = 0;
    Redraw();
    if (Retired) return;
  }
  if (CanMorph() && Pressed) MorphFactor = 0;
  StartMorph();
  if (Retired) return;
  if (MenuBar->OnItemMouseLeave) {
    const TskItemLeaveEvent call = MenuBar->OnItemMouseLeave;
    call(MenuItem);
  }
}

void TskSkinMainMenuBarItem::SetPressed(bool value) {
  if (Retired) return;
  TskSkinMainMenuBar::TObjectsScope scope(MenuBar);
  Pressed = value;
  if (value) {
    Redraw();
    if (Retired) return;
    // Only the event here: the mode itself starts once the menu has been
    // registered as opening, which installs the key hook first.
    TskSkinnedForm* f = MenuBar->SkinnedForm();
    if (f && !f->MainMenuMode() && f->OnMainMenuEnter) {
      const TNotifyEvent call = f->OnMainMenuEnter;
      call(MenuBar);
      if (Retired) return;
    }
    ShowItemMenu();
    return;
  }
  Highlighted = false;
  if (AnimationAvailable()) {
    if (ReverseAnimation) {
      AnimFrame = AnimationFrameCount + 1;
      StartMorph();
    } else {
      AnimFrame = 0;
      Redraw();
    }
  } else if (CanMorph()) {
    MorphFactor = 1;
    StartMorph();
  } else {
    Redraw();
  }
}

void TskSkinMainMenuBarItem::ShowItemMenu() {
  TskSkinnedForm* f = MenuBar->SkinnedForm();
  if (!f || !MenuItem || !f->SkinMenu()) return;
  const RECT r = MenuBar->BarToScreen(ObjectRect);
  f->MenuOpening();
  f->SetMainMenuModeFlag(true);
  f->SkinMenu()->Popup(MenuBar, MenuBar->SkinData(), 0, r, MenuItem, MenuBar->PopupToUp);
}

void TskSkinMainMenuBarItem::MouseDown(int, int, TMouseButton button) {
  if (Retired) return;
  TskSkinMainMenuBar::TObjectsScope scope(MenuBar);
  TskSkinnedForm* f = MenuBar->SkinnedForm();
  if (!ObjectEnabled || !f || button != mbLeft) return;
  if (MenuBar->OnMainMenuItemClick) {
    const TMainMenuItemClick call = MenuBar->OnMainMenuItemClick;
    const AnsiString name = IDName;
    call(name);
    // The bar follows its skinned form: read again, it is null once freed.
    if (Retired || !(f = MenuBar->SkinnedForm())) return;
  }
  if (MenuItem && MenuItem->Count() > 0) {
    MenuBar->menuMode_ = true;
    SetPressed(true);
    return;
  }
  if (f->MainMenuMode()) {
    f->ExitMainMenuMode();
    if (Retired || !(f = MenuBar->SkinnedForm())) return;
  }
  f->SetSkinMenuOpen(false);
  if (CanMorph())
    StartMorph();
  else
    Redraw();
  if (Retired || !MenuItem) return;
  // The command goes through the menu's dispatch, as a click on the
  // platform's menu bar would.
  TMenu* menu = MenuItem->GetParentMenu();
  if (menu && MenuItem->Command() != 0)
    menu->DispatchCommand(static_cast<WORD>(MenuItem->Command()));
  else
    MenuItem->Click();
}

// ---- The bar -----------------------------------------------------------------------------

TskSkinMainMenuBar::TskSkinMainMenuBar(TComponent* owner)
    : TskSkinControl(owner), retired_(std::make_shared<TskBarRetiredState>()) {
  SetSkinDataName("mainmenubar");
  defItemFont_ = new TFont;
  defItemFont_->SetName("Arial");
  defItemFont_->SetStyle(TFontStyles{});
  defItemFont_->SetHeight(14);
  defItemFont_->SetColor(clBtnText);
  hoverTimer_ = new TskClockTimer(this);
  hoverTimer_->OnTick = TNotifyEvent(this, &TskSkinMainMenuBar::HoverTimerTick);
  morphTimer_ = new TskClockTimer(this);
  morphTimer_->OnTick = TNotifyEvent(this, &TskSkinMainMenuBar::MorphTimerTick);
  animationTimer_ = new TskClockTimer(this);
  animationTimer_->OnTick = TNotifyEvent(this, &TskSkinMainMenuBar::AnimationTimerTick);
  SetHeight(22);
  SetAlign(alTop);
}

TskSkinMainMenuBar::~TskSkinMainMenuBar() {
  Destroying();
  SetMergedSource(nullptr);
  if (skinnedForm_) {
    if (skinnedForm_->MainMenuBar() == this) skinnedForm_->SetMainMenuBarLink(nullptr);
    skinnedForm_->RemoveFreeNotification(this);
  }
  ClearObjects();
  delete defItemFont_;
}

void TskSkinMainMenuBar::Notification(TComponent* component, TOperation operation) {
  const bool skinGone = operation == opRemove && component != nullptr && component == SkinData();
  TskSkinControl::Notification(component, operation);
  if (operation != opRemove) return;
  // Items and pictures of a freed skin are dropped at once.
  if (skinGone && !TearingDown()) ChangeSkinData();
  if (component == mainMenu_) {
    mainMenu_ = nullptr;
    ClearObjects();
  }
  if (component == mergedSource_) {
    mergedSource_ = nullptr;
    if (!TearingDown()) {
      RebuildItemsWithout(static_cast<TMainMenu*>(component));
      if (HandleAllocated()) Invalidate();
    }
  }
  if (component == skinnedForm_) skinnedForm_ = nullptr;
  // A heading's menu item freed: its bar item, in the list or waiting to
  // be freed, shows nothing and takes no input until the bar is rebuilt.
  bool heading = false;
  for (auto* list : {&barItems_, &retired_->objects})
    for (TskMenuBarObject* o : *list)
      if (auto* item = dynamic_cast<TskSkinMainMenuBarItem*>(o); item && item->MenuItem == component) {
        item->MenuItem = nullptr;
        item->ObjectEnabled = item->SavedEnabled = false;
        item->Highlighted = item->MouseOver = item->Pressed = false;
        heading = true;
      }
  if (heading && !TearingDown() && HandleAllocated()) Invalidate();
}

void TskSkinMainMenuBar::SkinDataChanged(TskSkinData* data) {
  // The items were let go with the old skin: built again from the new one.
  if (data && data == SkinData() && !TearingDown() && !Designing()) ChangeSkinData();
}

void TskSkinMainMenuBar::SetMainMenu(TMainMenu* value) {
  if (mainMenu_ == value) return;
  if (mainMenu_) mainMenu_->RemoveFreeNotification(this);
  mainMenu_ = value;
  if (value) value->FreeNotification(this);
  RebuildItems();
  Repaint();
}

void TskSkinMainMenuBar::SetSkinnedForm(TskSkinnedForm* value) {
  if (skinnedForm_ == value) return;
  if (skinnedForm_) {
    skinnedForm_->RemoveFreeNotification(this);
    if (skinnedForm_->MainMenuBar() == this) skinnedForm_->SetMainMenuBarLink(nullptr);
  }
  skinnedForm_ = value;
  if (value) {
    value->FreeNotification(this);
    value->SetMainMenuBarLink(this);
  }
}

void TskSkinMainMenuBar::SetDefItemFont(TFont* value) {
  defItemFont_->Assign(value);
  if (!skinned_) Repaint();
}

void TskSkinMainMenuBar::SetDefaultWidth(int value) {
  defaultWidth_ = value;
  if (!skinned_ && value > 0) SetWidth(value);
}

void TskSkinMainMenuBar::SetDefaultHeight(int value) {
  defaultHeight_ = value;
  if (!skinned_ && value > 0) SetHeight(value);
}

int TskSkinMainMenuBar::IndexOfObject(TskMenuBarObject* o) const {
  auto it = std::find(barItems_.begin(), barItems_.end(), o);
  return it == barItems_.end() ? -1 : static_cast<int>(it - barItems_.begin());
}

std::vector<TskSkinMainMenuBarItem*> TskSkinMainMenuBar::Items() const {
  std::vector<TskSkinMainMenuBarItem*> out;
  for (TskMenuBarObject* o : barItems_)
    if (auto* i = dynamic_cast<TskSkinMainMenuBarItem*>(o)) out.push_back(i);
  return out;
}

TskDataSkinMainMenuBar* TskSkinMainMenuBar::BarRecord() const {
  TskSkinData* d = SkinData();
  if (skinRecordIndex_ < 0 || !d || d->EmptySkin || skinRecordIndex_ >= d->SkinControls->Count()) return nullptr;
  return dynamic_cast<TskDataSkinMainMenuBar*>(d->SkinControl(skinRecordIndex_));
}

void TskSkinMainMenuBar::SetSkinData(TskSkinData* value) {
  TskSkinControl::SetSkinData(value);
  // The base reads only a loaded skin: going without one is applied here.
  if ((!value || value->EmptySkin) && !Designing()) ChangeSkinData();
}

void TskSkinMainMenuBar::GetSkinData() {
  TskSkinControl::GetSkinData();
  TskDataSkinMainMenuBar* r = BarRecord();
  if (!r) {
    barPicture_ = nullptr;
    return;
  }
  barRect_ = r->SkinRect;
  itemsRect_ = r->ItemsRect;
  itemObjectName_ = r->MenuBarItem;
  closeButtonName_ = r->CloseButton;
  maxButtonName_ = r->MaxButton;
  minButtonName_ = r->MinButton;
  sysMenuButtonName_ = r->SysMenuButton;
  trackMarkColor_ = r->TrackMarkColor;
  trackMarkActiveColor_ = r->TrackMarkActiveColor;
  stretchMiddle_ = r->StretchEffect;
  itemTransparent_ = r->ItemTransparent;
  barPicture_ = SkinActivePicture(SkinData(), r->PictureIndex);
}

void TskSkinMainMenuBar::ChangeSkinData() {
  GetSkinData();
  skinned_ = BarRecord() != nullptr;
  RebuildItems();
  if (skinned_)
    SetHeight(RectHeight(barRect_));
  else if (defaultHeight_ > 0)
    SetHeight(defaultHeight_);
  Repaint();
}

void TskSkinMainMenuBar::ClearSkinIndex() {
  skinned_ = false;
  barPicture_ = nullptr;
  TskSkinControl::ClearSkinIndex();
  ClearObjects();
}

void TskSkinMainMenuBar::SetBounds(int left, int top, int width, int height) {
  GetSkinData();
  if (skinned_ && BarRecord()) height = RectHeight(barRect_);
  TskSkinControl::SetBounds(left, top, width, height);
  if (HandleAllocated()) Repaint();
}

namespace {
void FreeRetiredObjects(TskBarRetiredState& state) {
  if (state.depth > 0) return;
  auto list = std::move(state.objects);
  state.objects.clear();
  for (auto* o : list) delete o;
}
}  // namespace

TskSkinMainMenuBar::TObjectsScope::TObjectsScope(const TskSkinMainMenuBar* bar) : state_(bar->retired_) {
  ++state_->depth;
}

TskSkinMainMenuBar::TObjectsScope::~TObjectsScope() {
  --state_->depth;
  FreeRetiredObjects(*state_);
}

int TskSkinMainMenuBar::RetiredCount() const { return static_cast<int>(retired_->objects.size()); }

void TskSkinMainMenuBar::RetireObject(TskMenuBarObject* o) {
  o->Retired = true;
  retired_->objects.push_back(o);
}

void TskSkinMainMenuBar::ClearObjects() {
  TObjectsScope scope(this);
  for (TskMenuBarObject* o : barItems_) RetireObject(o);
  barItems_.clear();
  mdiButtonCount_ = 0;
}

TMainMenu* TskSkinMainMenuBar::MergedMDIMenu() const {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  TCustomForm* child = main->ActiveMDIChild();
  if (!child || child->TearingDown()) return nullptr;
  for (int i = 0; i < child->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<TMainMenu*>(child->Components(i))) return m;
  return nullptr;
}

void TskSkinMainMenuBar::SetMergedSource(TMainMenu* menu) {
  if (mergedSource_ == menu) return;
  if (mergedSource_) mergedSource_->RemoveFreeNotification(this);
  mergedSource_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TskSkinMainMenuBar::RebuildItems() { RebuildItemsWithout(nullptr); }

void TskSkinMainMenuBar::RebuildItemsWithout(TMainMenu* leaving) {
  ClearObjects();
  ActiveItem = OldActiveItem = CapturedItem = -1;
  TMainMenu* merged = nullptr;
  TCustomForm* owner = skinnedForm_ ? skinnedForm_->OwnerForm() : nullptr;
  if (owner && owner->FormStyle() == fsMDIForm) merged = MergedMDIMenu();
  if (merged == leaving) merged = nullptr;
  SetMergedSource(mainMenu_ ? merged : nullptr);
  if (!mainMenu_) {
    mergedMenu_ = false;
    return;
  }
  TskSkinData* d = SkinData();
  TskDataSkinMainMenuBarItem* record = nullptr;
  if (d && !d->EmptySkin) {
    const int index = d->FindSkinObjectIndex(itemObjectName_);
    if (index >= 0) record = dynamic_cast<TskDataSkinMainMenuBarItem*>(d->SkinObject(index));
  }
  mergedMenu_ = merged != nullptr;
  if (merged) ScrollMenu = false;
  std::vector<TMenuItem*> entries;
  TMenuItem* own = mainMenu_->Items();
  if (merged) {
    TMenuItem* childItems = merged->Items();
    auto usedByChild = [&](BYTE group) {
      for (int i = 0; i < childItems->Count(); ++i)
        if (childItems->Items(i)->GroupIndex() == group) return true;
      return false;
    };
    for (int i = 0; i < own->Count(); ++i)
      if (!usedByChild(own->Items(i)->GroupIndex())) entries.push_back(own->Items(i));
    for (int i = 0; i < childItems->Count(); ++i) entries.push_back(childItems->Items(i));
    std::stable_sort(entries.begin(), entries.end(),
                     [](TMenuItem* a, TMenuItem* b) { return a->GroupIndex() < b->GroupIndex(); });
  } else {
    for (int i = 0; i < own->Count(); ++i) entries.push_back(own->Items(i));
  }
  for (TMenuItem* m : entries) {
    if (!m->Visible()) continue;
    barItems_.push_back(new TskSkinMainMenuBarItem(this, record, m));
    // A heading freed without a Refresh (a menu rebuilt) is let go at once.
    m->FreeNotification(this);
  }
  if (mdiButtonsShown_) {
    CreateMDIButtons();
    if (TskSkinnedForm* child = FindMaximizedMDIChildSkinForm()) EnableMDIButtons(child->OwnerForm());
  }
}

void TskSkinMainMenuBar::Refresh() {
  RebuildItems();
  Repaint();
  ActiveItem = OldActiveItem = -1;
  hoverTimer_->Start(50);
}

void TskSkinMainMenuBar::CreateMDIButtons() {
  TskSkinData* d = SkinData();
  auto make = [&](const AnsiString& name, int command) {
    TskDataSkinMainMenuBarButton* record = nullptr;
    if (d && !d->EmptySkin) {
      const int index = d->FindSkinObjectIndex(name);
      if (index >= 0) record = dynamic_cast<TskDataSkinMainMenuBarButton*>(d->SkinObject(index));
    }
    barItems_.insert(barItems_.begin(), new TskSkinMainMenuBarButton(this, record, command));
    ++mdiButtonCount_;
  };
  if (!skinned_) {
    make("MinButton", 2);
    make("MaxButton", 1);
    make("CloseButton", 0);
    make("SysMenuButton", 3);
  } else {
    make(minButtonName_, 2);
    make(maxButtonName_, 1);
    make(closeButtonName_, 0);
    make(sysMenuButtonName_, 3);
  }
}

void TskSkinMainMenuBar::EnableMDIButtons(TCustomForm* child) {
  TskSkinnedForm* s = child ? FindSkinFormComponent(child) : nullptr;
  const unsigned icons = s ? s->BorderIcons() : ~0u;
  for (int i = 0; i < mdiButtonCount_ && i < ObjectCount(); ++i) {
    auto* b = dynamic_cast<TskSkinMainMenuBarButton*>(Object(i));
    if (!b) continue;
    b->ObjectEnabled = true;
    if (b->Command == 2 && !(icons & TskSkinnedForm::biSkMinimize)) b->ObjectEnabled = false;
    if (b->Command == 3 && !(icons & TskSkinnedForm::biSkSystemMenu)) b->ObjectEnabled = false;
  }
}

void TskSkinMainMenuBar::ShowMDIButtons() {
  if (mdiButtonsShown_) return;
  mdiButtonsShown_ = true;
  ActiveItem = OldActiveItem = CapturedItem = -1;
  CreateMDIButtons();
  if (TskSkinnedForm* child = FindMaximizedMDIChildSkinForm()) EnableMDIButtons(child->OwnerForm());
  Repaint();
}

void TskSkinMainMenuBar::UpdateMDIButtons() {
  TskSkinnedForm* child = FindMaximizedMDIChildSkinForm();
  if (!child) {
    if (!mdiButtonsShown_) return;
    mdiButtonsShown_ = false;
    ActiveItem = OldActiveItem = CapturedItem = -1;
    TObjectsScope scope(this);
    for (int i = 0; i < mdiButtonCount_ && !barItems_.empty(); ++i) {
      RetireObject(barItems_.front());
      barItems_.erase(barItems_.begin());
    }
    mdiButtonCount_ = 0;
    Repaint();
    return;
  }
  EnableMDIButtons(child->OwnerForm());
}

void TskSkinMainMenuBar::ResetSysMenuButton() {
  for (int i = 0; i < mdiButtonCount_ && i < ObjectCount(); ++i) {
    auto* b = dynamic_cast<TskSkinMainMenuBarButton*>(Object(i));
    if (!b || b->Command != 3 || !b->Pressed) continue;
    if (ActiveItem != i) b->Highlighted = b->MouseOver = false;
    b->Pressed = false;
    b->StartMorph();
  }
}

void TskSkinMainMenuBar::WMCloseSkinMenu(TMessage&) { ResetSysMenuButton(); }

// ---- Layout and painting -----------------------------------------------------------------

void TskSkinMainMenuBar::LayoutBar() {
  if (skinned_)
    itemsArea_ = RECT{itemsRect_.left, itemsRect_.top, Width() - (RectWidth(barRect_) - itemsRect_.right),
                      itemsRect_.bottom};
  else
    itemsArea_ = RECT{2, 2, Width() - 2, Height() - 2};
  if (!mdiButtonsShown_ || mdiButtonCount_ != 4) return;
  const int areaHeight = RectHeight(itemsArea_);
  auto place = [&](TskSkinMainMenuBarButton* b, bool fromLeft) {
    int w = areaHeight, h = areaHeight;
    if (b->HasRecord) {
      w = RectWidth(b->NormalRect);
      h = RectHeight(b->NormalRect);
    }
    const int top = itemsArea_.top + (areaHeight - h) / 2;
    if (fromLeft) {
      b->ObjectRect = RECT{itemsArea_.left, top, itemsArea_.left + w, top + h};
      itemsArea_.left += w + 2;
    } else {
      b->ObjectRect = RECT{itemsArea_.right - w, top, itemsArea_.right, top + h};
      itemsArea_.right -= w + 2;
    }
  };
  place(static_cast<TskSkinMainMenuBarButton*>(Object(0)), true);
  for (int i = 1; i < 4; ++i) place(static_cast<TskSkinMainMenuBarButton*>(Object(i)), false);
}

RECT TskSkinMainMenuBar::TrackMarkRect() const {
  return RECT{itemsArea_.right - 5, itemsArea_.top, itemsArea_.right, itemsArea_.bottom};
}

TFontCharset TskSkinMainMenuBar::ItemCharset() const {
  TskSkinData* d = SkinData();
  if (d && d->ResourceStrData()) return d->ResourceStrData()->CharSet();
  return defItemFont_->Charset();
}

bool TskSkinMainMenuBar::TransparentBar() const {
  TskSkinData* d = SkinData();
  return skinned_ && d && d->FormInfo->MainMenuBarTransparent;
}

void TskSkinMainMenuBar::PaintBar(TCanvas* canvas) {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  auto b = Picture(Width(), Height());
  TCanvas* c = b->Canvas();
  if (!skinned_) {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, Width(), Height()});
  } else if (TransparentBar()) {
    PaintParentBackground(this, c);
  } else if (barPicture_ && BarRecord()) {
    ComposeHorzSkinImage(itemsRect_.left, RectWidth(barRect_) - itemsRect_.right, b.get(), barPicture_, barRect_,
                         Width(), Height(), stretchMiddle_);
  }
  LayoutBar();
  overflow_ = false;
  // An item's drawing handler may rebuild the items.
  TObjectsScope scope(this);
  const std::vector<TskMenuBarObject*> objects = barItems_;
  for (TskMenuBarObject* o : objects)
    if (!o->Retired && o->ObjectVisible) o->Draw(c);
  if (overflow_ && ScrollMenu) {
    TColor color = trackMarkHot_ ? clBtnText : clBtnShadow;
    if (skinned_) color = trackMarkHot_ ? trackMarkActiveColor_ : trackMarkColor_;
    DrawArrow(c, TrackMarkRect(), color, 2);
  }
  canvas->Draw(0, 0, b.get());
}

void TskSkinMainMenuBar::Paint() { PaintBar(Canvas()); }

void TskSkinMainMenuBar::RedrawItem(TskMenuBarObject* o) {
  if (!HandleAllocated()) return;
  if (skinned_ && itemTransparent_ && dynamic_cast<TskSkinMainMenuBarItem*>(o)) {
    Repaint();
    return;
  }
  if (o->ObjectVisible) o->Draw(Canvas());
}

void TskSkinMainMenuBar::WMSize(TMessage& m) {
  TskSkinControl::WMSize(m);
  LayoutBar();
}

void TskSkinMainMenuBar::WMMove(TMessage& m) {
  TskSkinControl::WMMove(m);
  if (Align() == alNone && TransparentBar()) Repaint();
}

void TskSkinMainMenuBar::WMBackgroundChanged(TMessage& m) {
  if (TransparentBar()) Repaint();
  TskSkinControl::WMBackgroundChanged(m);
}

// ---- Mouse -------------------------------------------------------------------------------

RECT TskSkinMainMenuBar::BarToScreen(const RECT& r) const {
  RECT s = r;
  if (!HandleAllocated()) return s;
  POINT p{0, 0};
  ::ClientToScreen(const_cast<TskSkinMainMenuBar*>(this)->Handle(), &p);
  OffsetRect(&s, p.x, p.y);
  return s;
}

void TskSkinMainMenuBar::TestItems(int x, int y) {
  TObjectsScope scope(this);
  OldActiveItem = ActiveItem;
  int hit = -1;
  const POINT p{x, y};
  for (int i = 0; i < ObjectCount(); ++i) {
    TskMenuBarObject* o = Object(i);
    if (o->ObjectEnabled && PtInRect(&o->ObjectRect, p)) {
      hit = i;
      break;
    }
  }
  const bool oldIsItem = OldActiveItem >= 0 && OldActiveItem < ObjectCount() &&
                         dynamic_cast<TskSkinMainMenuBarItem*>(Object(OldActiveItem));
  if (!(hit == -1 && menuMode_ && oldIsItem)) ActiveItem = hit;
  if (CapturedItem != -1 && ActiveItem != CapturedItem) ActiveItem = -1;
  if (ActiveItem >= ObjectCount()) ActiveItem = -1;
  if (OldActiveItem >= ObjectCount()) OldActiveItem = -1;
  if (ActiveItem != OldActiveItem) {
    // Taken first: the leave handler may rebuild the bar's items.
    TskMenuBarObject* leaving = OldActiveItem != -1 ? Object(OldActiveItem) : nullptr;
    TskMenuBarObject* entering = ActiveItem != -1 ? Object(ActiveItem) : nullptr;
    // A handler may free the bar with its form: nothing of it is read then.
    const TFreedWatch self{this};
    if (leaving && leaving->ObjectEnabled) leaving->MouseLeave();
    if (self.Freed()) return;
    if (entering && !entering->Retired && entering->ObjectEnabled) entering->MouseEnter();
    if (self.Freed()) return;
  }
  if (overflow_ && ScrollMenu) {
    const RECT mark = TrackMarkRect();
    const bool hot = PtInRect(&mark, p) != 0;
    if (hot != trackMarkHot_) {
      trackMarkHot_ = hot;
      if (HandleAllocated()) DrawArrow(Canvas(), mark, skinned_ ? (hot ? trackMarkActiveColor_ : trackMarkColor_)
                                                                : (hot ? clBtnText : clBtnShadow), 2);
    }
  }
}

void TskSkinMainMenuBar::HoverTimerTick(TObject*) {
  POINT p{-1, -1};
  GetCursorPos(&p);
  if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
  if (p.x < 0 || p.y < 0 || p.x >= Width() || p.y >= Height()) {
    if (hoverTimer_->Active()) hoverTimer_->Stop();
    TestItems(-1, -1);
  } else {
    TestItems(p.x, p.y);
  }
}

void TskSkinMainMenuBar::CMMouseEnter(TMessage& m) {
  TskSkinControl::CMMouseEnter(m);
  if (!Designing()) hoverTimer_->Start(50);
}

void TskSkinMainMenuBar::CMMouseLeave(TMessage& m) {
  TskSkinControl::CMMouseLeave(m);
  hoverTimer_->Stop();
  TestItems(-1, -1);
}

void TskSkinMainMenuBar::MouseMove(TShiftState shift, int x, int y) {
  TskSkinControl::MouseMove(shift, x, y);
  if (!hoverTimer_->Active()) hoverTimer_->Start(50);
}

void TskSkinMainMenuBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TskSkinControl::MouseDown(button, shift, x, y);
  TObjectsScope scope(this);
  const TFreedWatch self{this};
  TestItems(x, y);
  if (self.Freed()) return;
  if (ActiveItem != -1 && ActiveItem < ObjectCount()) {
    CapturedItem = ActiveItem;
    TskMenuBarObject* o = Object(ActiveItem);
    o->MouseDown(x, y, button);
    if ((shift & ssDouble) && !o->Retired) o->DblClick();
    return;
  }
  const RECT mark = TrackMarkRect();
  const POINT p{x, y};
  if (overflow_ && ScrollMenu && PtInRect(&mark, p)) ShowHiddenItems();
}

void TskSkinMainMenuBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TObjectsScope scope(this);
  if (CapturedItem != -1 && CapturedItem < ObjectCount()) Object(CapturedItem)->MouseUp(x, y, button);
  CapturedItem = -1;
  TskSkinControl::MouseUp(button, shift, x, y);
}

void TskSkinMainMenuBar::ShowHiddenItems() {
  if (!skinnedForm_ || !mainMenu_ || !skinnedForm_->SkinMenu()) return;
  int n = 0;
  for (TskSkinMainMenuBarItem* i : Items())
    if (i->Fits) ++n;
  const RECT r = BarToScreen(TrackMarkRect());
  skinnedForm_->MenuOpening();
  TskSkinMenu* menu = skinnedForm_->SkinMenu();
  TCustomForm* owner = skinnedForm_->OwnerForm();
  TMainMenu* merged = owner && owner->FormStyle() == fsMDIForm ? MergedMDIMenu() : nullptr;
  if (merged)
    menu->Popup2(this, SkinData(), n, r, merged->Items(), mainMenu_->Items(), false);
  else
    menu->Popup(this, SkinData(), n, r, mainMenu_->Items(), false);
}

// ---- Timers ------------------------------------------------------------------------------

void TskSkinMainMenuBar::MorphTimerTick(TObject*) {
  TObjectsScope scope(this);
  bool any = false;
  const std::vector<TskMenuBarObject*> objects = barItems_;
  for (TskMenuBarObject* o : objects)
    if (!o->Retired && o->CanMorph() && o->IsMorphing()) {
      o->MorphStep();
      any = true;
    }
  if (!any) morphTimer_->Stop();
}

void TskSkinMainMenuBar::AnimationTimerTick(TObject*) {
  TObjectsScope scope(this);
  bool any = false;
  for (TskSkinMainMenuBarItem* i : Items()) {
    if (i->Retired || !i->AnimationAvailable()) continue;
    if (i->Highlighted && i->AnimFrame <= i->AnimationFrameCount) {
      ++i->AnimFrame;
      if (i->AnimFrame > i->AnimationFrameCount) {
        i->AnimFrame = i->AnimationFrameCount;
        continue;
      }
      RedrawItem(i);
      any = true;
    } else if (!i->Highlighted && i->AnimFrame > 0) {
      --i->AnimFrame;
      RedrawItem(i);
      any = true;
    }
  }
  if (!any) animationTimer_->Stop();
}

// ---- Keyboard menu mode ------------------------------------------------------------------

bool TskSkinMainMenuBar::ItemAccel(wchar_t ch) {
  if (!skinnedForm_ || barItems_.empty()) return false;
  TObjectsScope scope(this);
  TCustomForm* owner = skinnedForm_->OwnerForm();
  if (!owner || !owner->Visible()) return false;
  for (TskSkinMainMenuBarItem* i : Items()) {
    if (!i->ObjectEnabled || !i->Fits || !i->MenuItem || !IsAccelChar(ch, i->MenuItem->WideCaption())) continue;
    i->MouseEnter();
    if (i->Retired || !skinnedForm_ || !i->MenuItem) return true;
    const bool popupOpen = skinnedForm_->SkinMenu() && skinnedForm_->SkinMenu()->Opened;
    if (!popupOpen || i->MenuItem->Count() == 0) i->MouseDown(0, 0, mbLeft);
    return true;
  }
  return false;
}

namespace {

std::vector<TskSkinMainMenuBarItem*> Eligible(const TskSkinMainMenuBar* bar) {
  std::vector<TskSkinMainMenuBarItem*> out;
  for (TskSkinMainMenuBarItem* i : bar->Items())
    if (i->ObjectEnabled && i->Fits) out.push_back(i);
  return out;
}

}  // namespace

void TskSkinMainMenuBar::SelectNextItem() {
  TObjectsScope scope(this);
  const auto items = Eligible(this);
  if (items.empty()) return;
  for (size_t k = 0; k < items.size(); ++k)
    if (items[k]->Highlighted || items[k]->Pressed) {
      items[k]->MouseLeave();
      items[(k + 1) % items.size()]->MouseEnter();
      return;
    }
  items.front()->MouseEnter();
}

void TskSkinMainMenuBar::SelectPrevItem() {
  TObjectsScope scope(this);
  const auto items = Eligible(this);
  if (items.empty()) return;
  for (size_t k = items.size(); k-- > 0;)
    if (items[k]->Highlighted || items[k]->Pressed) {
      items[k]->MouseLeave();
      items[(k + items.size() - 1) % items.size()]->MouseEnter();
      return;
    }
  items.back()->MouseEnter();
}

bool TskSkinMainMenuBar::OpenActiveItem() {
  if (!skinnedForm_) return false;
  TObjectsScope scope(this);
  const bool popupOpen = skinnedForm_->SkinMenu() && skinnedForm_->SkinMenu()->Opened;
  for (TskSkinMainMenuBarItem* i : Items()) {
    const bool pressedLeaf = i->Pressed && i->MenuItem && i->MenuItem->Count() == 0;
    if (pressedLeaf || (i->Highlighted && !popupOpen)) {
      i->Highlighted = false;
      i->MouseDown(0, 0, mbLeft);
      return true;
    }
  }
  return false;
}

void TskSkinMainMenuBar::EnterMenuMode() {
  TObjectsScope scope(this);
  const TFreedWatch bar{this};
  menuMode_ = true;
  const auto items = Items();
  if (items.empty()) return;
  TskSkinMainMenuBarItem* target = items.front();
  for (TskSkinMainMenuBarItem* i : items)
    if (i->Highlighted) {
      target = i;
      break;
    }
  target->MouseEnter();
  if (bar.Freed() || !skinnedForm_) return;
  // The keys of the mode reach the bar through the form's application hook.
  skinnedForm_->HookAppMessages();
  skinnedForm_->SetMainMenuModeFlag(true);
  if (skinnedForm_->OnMainMenuEnter) skinnedForm_->OnMainMenuEnter(this);
}

void TskSkinMainMenuBar::MenuClosedKeepMode() {
  TObjectsScope scope(this);
  for (TskSkinMainMenuBarItem* i : Items())
    if (i->Pressed) {
      i->Pressed = false;
      i->Highlighted = true;
      if (i->CanMorph()) i->MorphFactor = 1;
      RedrawItem(i);
      return;
    }
}

void TskSkinMainMenuBar::ExitMenuMode() {
  TObjectsScope scope(this);
  menuMode_ = false;
  for (TskSkinMainMenuBarItem* i : Items())
    if (i->Pressed || i->Highlighted) {
      i->Pressed = i->Highlighted = i->MouseOver = false;
      if (i->CanMorph()) i->MorphFactor = 1;
      if (!i->AnimationAvailable() || i->ReverseAnimation) {
        i->StartMorph();
      } else {
        i->AnimFrame = 0;
        RedrawItem(i);
      }
      break;
    }
  ActiveItem = OldActiveItem = -1;
}

}  // namespace kelnor
