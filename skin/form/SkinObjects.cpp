/*
 * Draws the clickable and animated parts of a skinned form's frame and turns mouse input on them
 * into looks, events and window commands. An object copies its rectangles and picture indexes from
 * a skin record once, then picks one of those rectangles to draw from its flags: pressed,
 * highlighted, mouse over, form active, window in its restore state. Mouse methods set the flags
 * first and then redraw or start a form timer, whose ticks move the morph factor or the frame
 * index until the look has settled. Events, glow layers, menus and window state changes go through
 * the form host. A command may close or free the form, so the order of the last steps in the
 * mouse-up methods matters.
 */
#include "skin/form/SkinObjects.h"

#include <cmath>
#include <memory>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinMenus.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskActiveSkinObject, TObject)
KELNOR_IMPLEMENT(TskUserObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinButtonObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinStdButtonObject, TskSkinButtonObject)
KELNOR_IMPLEMENT(TskSkinAnimateObject, TskActiveSkinObject)

// ---- Drawing helpers ----------------------------------------------------------------

void CopyPictureRect(TCanvas* canvas, const RECT& dest, TBitmap* picture, const RECT& source) {
  // A null rectangle stands for a look the skin does not have, so callers may pass one on
  // unchecked and nothing is drawn.
  if (!canvas || !picture || picture->Empty() || IsNullRect(source) || IsNullRect(dest)) return;
  canvas->CopyRect(dest, picture->Canvas(), source);
}

namespace {

// A 24-bit bitmap of the given size holding source of picture stretched.
std::unique_ptr<TBitmap> PictureImage(int w, int h, TBitmap* picture, const RECT& source) {
  // The result is a bitmap even for a zero or negative size, which is clamped to 0. If the picture
  // is missing, the copy is skipped and the bitmap keeps the content it was created with.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  if (w > 0 && h > 0) CopyPictureRect(b->Canvas(), RECT{0, 0, w, h}, picture, source);
  return b;
}

// Opens item's menu beside an object. A menu owned by a TskSkinPopupMenu is shown by that
// component; another one goes straight into the form's menu chain, with the skin for menus if the
// form has one and the form's own skin otherwise.
void ShowObjectMenu(TskFormHost* form, TskActiveSkinObject* object, TMenuItem* item, bool openUpward) {
  // Both glow layers are cleared first, because another object may own the one now shown. The
  // object's own glow then comes back only if the mouse is over it.
  for (int i = 0; i < 2; ++i)
    if (TskLayerManager* m = form->ObjectGlowLayer(i)) m->Hide();
  if (object->MouseOver) object->ShowLayer();
  // ObjectRect is in frame coordinates while the menu is placed on the screen, hence the
  // conversion.
  const RECT r = form->FrameToScreen(object->ObjectRect);
  if (auto* popup = dynamic_cast<TskSkinPopupMenu*>(item->GetParentMenu())) {
    popup->PopupFromRect(r, openUpward);
    return;
  }
  form->MenuOpening();
  TskSkinMenu* menu = form->SkinMenu();
  if (!menu) return;
  TskSkinData* data = form->MenusSkinData() ? form->MenusSkinData() : form->SkinData();
  menu->Popup(form->OwnerForm(), data, 0, r, item, openUpward);
}

}  // namespace

// The blend is written back into from, so from must be a bitmap the caller can give up; to is only
// a source here. Kinds not listed use the plain morph.
void MorphSkinBitmaps(TBitmap* from, TBitmap* to, double k, TskMorphKind kind) {
  TskEffectBmp a(from->Handle()), b(to->Handle());
  switch (kind) {
    case mkGradient: a.MorphGrad(&b, k); break;
    case mkLeftGradient: a.MorphLeftGrad(&b, k); break;
    case mkRightGradient: a.MorphRightGrad(&b, k); break;
    case mkLeftSlide: a.MorphLeftSlide(&b, k); break;
    case mkRightSlide: a.MorphRightSlide(&b, k); break;
    case mkPush: a.MorphPush(&b, k); break;
    default: a.Morph(&b, k); break;
  }
  a.Draw(from->Canvas()->Handle(), 0, 0);
}

// Works in place: the changed pixels are drawn back over the same bitmap, so applying an effect
// twice adds it twice.
void ApplyInactiveEffect(TBitmap* bitmap, TskInactiveEffect effect) {
  TskEffectBmp e(bitmap->Handle());
  switch (effect) {
    case ieBrightness: e.Brightness(0.5); break;
    case ieDarkness: e.Darkness(0.3); break;
    case ieGrayScale: e.GrayScale(); break;
    case ieNoise: e.AddNoise(50); break;
    case ieSplitBlur: e.SplitBlur(1); break;
    case ieInvert: e.Invert(); break;
  }
  e.Draw(bitmap->Canvas()->Handle(), 0, 0);
}

// ---- Base -------------------------------------------------------------------------

TskActiveSkinObject::TskActiveSkinObject(TskFormHost* skinForm, TskDataSkinObject* record) : SkinForm(skinForm) {
  // The skin is remembered for looking up pictures by index, while HasSkin and CanMorph ask the
  // form again at each call. Without a record the constructor ends here, and the rectangles and
  // pictures keep their defaults.
  SkinData = skinForm ? skinForm->SkinData() : nullptr;
  if (!record) return;
  IDName = record->RecordName;
  Hint = record->Hint;
  SkinRectInAPicture = record->SkinRectInAPicture;
  NormalRect = record->SkinRect;
  ActiveRect = record->ActiveSkinRect;
  InactiveRect = record->InactiveSkinRect;
  MorphEnabled = record->Morphing;
  MorphEffect = record->MorphKind;
  SkinCursorIndex = record->CursorIndex;
  RollUpObject = record->RollUp;
  GlowLayerPictureIndex = record->GlowLayerPictureIndex;
  GlowLayerMaskPictureIndex = record->GlowLayerMaskPictureIndex;
  GlowLayerOffsetX = record->GlowLayerOffsetX;
  GlowLayerOffsetY = record->GlowLayerOffsetY;
  GlowLayerAlphaBlendValue = record->GlowLayerAlphaBlendValue;
  // HoverPicture has to be looked up before the active rectangle is judged: an index outside the
  // skin's list gives null, and an active look without a picture could not be drawn.
  HoverPicture = ListPicture(record->ActivePictureIndex);
  if (!HoverPicture) {
    // Every object made later from this record has no active look either.
    ClearRect(ActiveRect);
    ClearRect(record->ActiveSkinRect);
  }
  MaskPicture = ListPicture(record->ActiveMaskPictureIndex);
  // The object starts at the place its normal look has in the skin picture; the form may move it
  // later without touching NormalRect, which stays the source of the copy.
  ObjectRect = NormalRect;
  if (SkinData) FramePicture = RollUpObject ? SkinData->RollUpPicture : SkinData->Picture;
}

// Null is the ordinary answer for "no such picture": an index of -1, one past the end of the list,
// or no skin at all. Callers test the result instead of the index.
TBitmap* TskActiveSkinObject::ListPicture(int index) const {
  if (!SkinData || index < 0 || index >= SkinData->ActivePictures->Count()) return nullptr;
  return SkinData->ActivePicture(index);
}

// Asks the form for its present skin rather than using the remembered one, so drawing stops as
// soon as that skin is empty or gone.
bool TskActiveSkinObject::HasSkin() const {
  TskSkinData* d = SkinForm ? SkinForm->SkinData() : nullptr;
  return d && !d->EmptySkin;
}

// Takes x and y relative to the object, as they index the mask directly. Black mask pixels belong
// to the object and other colours do not; with a mask 20 pixels wide, x = 20 is already a miss.
// Without a skin or a mask the whole rectangle counts.
bool TskActiveSkinObject::HitTest(int x, int y) {
  if (!HasSkin() || !MaskPicture) return true;
  if (x < 0 || y < 0 || x >= MaskPicture->Width() || y >= MaskPicture->Height()) return false;
  return (ColorToRGB(MaskPicture->Canvas()->Pixels(x, y)) & 0xFFFFFF) == 0;
}

// The normal picture is overwritten with the blend, which is why callers pass temporary copies and
// not the skin's own bitmaps.
void TskActiveSkinObject::DrawMorph(TCanvas* canvas, TBitmap* normal, TBitmap* active) {
  MorphSkinBitmaps(normal, active, MorphFactor, MorphEffect);
  canvas->Draw(ObjectRect.left, ObjectRect.top, normal);
}

// Tries the looks in order of priority: inactive form, morph under way, highlighted, normal. Each
// one falls through to the next when its rectangle is null.
void TskActiveSkinObject::Draw(TCanvas* canvas, bool upDate) {
  if (!HasSkin()) return;
  if (ObjectEnabled && !SkinForm->IsFormActive() && !IsNullRect(InactiveRect)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, InactiveRect);
    return;
  }
  TBitmap* normalPicture = SkinRectInAPicture ? HoverPicture : FramePicture;
  // At an end of the morph one plain picture is enough. The exact comparison with 0 and 1 works
  // because SetMorphFactor snaps the factor to those values.
  const bool atEnd = Highlighted ? MorphFactor == 1 : MorphFactor == 0;
  if (CanMorph() && !atEnd && HoverPicture && !IsNullRect(ActiveRect)) {
    auto normal = PictureImage(RectWidth(ObjectRect), RectHeight(ObjectRect), normalPicture, NormalRect);
    auto active = PictureImage(RectWidth(ObjectRect), RectHeight(ObjectRect), HoverPicture, ActiveRect);
    DrawMorph(canvas, normal.get(), active.get());
    return;
  }
  if (Highlighted && !IsNullRect(ActiveRect)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, ActiveRect);
    return;
  }
  // The frame picture already shows the normal look.
  if (!upDate && !SkinRectInAPicture) return;
  CopyPictureRect(canvas, ObjectRect, normalPicture, NormalRect);
}

// Asked anew before each morph decision, since the effects can be switched off or the full layered
// border shown while an object is highlighted.
bool TskActiveSkinObject::CanMorph() {
  TskSkinData* d = SkinForm->SkinData();
  return MorphEnabled && d && d->EnableSkinEffects && !SkinForm->LayerFullBorderShown();
}

// Callers set Highlighted first. With morphing, the timer's steps do the drawing; without it, one
// redraw jumps to the final look.
void TskActiveSkinObject::StartMorph() {
  if (CanMorph())
    SkinForm->StartMorphTimer();
  else
    Redraw();
}

// True while the factor has not reached the end that Highlighted points to, so changing the flag
// halfway simply turns the morph round from where it is.
bool TskActiveSkinObject::IsMorphing() {
  return (Highlighted && MorphFactor < 1) || (!Highlighted && MorphFactor > 0);
}

// One step is a fifth of the way. If the mouse leaves after three steps, the factor goes from
// about 0.6 down to 0.4 and on to 0, not back to 1 first.
void TskActiveSkinObject::MorphStep() {
  SetMorphFactor(MorphFactor + (Highlighted ? 0.2 : -0.2));
  Redraw();
}

// Going down from 1 by 0.2, the fifth subtraction leaves a tiny remainder above 0. Without the
// snap, Draw would take the object for one still between two looks. A NaN becomes 0, as no
// comparison would stop it otherwise.
void TskActiveSkinObject::SetMorphFactor(double value) {
  // Five steps of 0.2 reach an end exactly, whatever the rounding on the way.
  if (std::isnan(value) || value < 1e-9) value = 0;
  if (value > 1 - 1e-9) value = 1;
  MorphFactor = value;
}

void TskActiveSkinObject::MouseDown(int x, int y, TMouseButton button) {
  SkinForm->DoMouseDownEvent(IDName, x, y, ObjectRect, button);
}

// A button released outside the object raises no mouse-up event for it.
void TskActiveSkinObject::MouseUp(int x, int y, TMouseButton button) {
  if (MouseOver) SkinForm->DoMouseUpEvent(IDName, x, y, ObjectRect, button);
}

void TskActiveSkinObject::MouseMove(int x, int y) { SkinForm->DoMouseMoveEvent(IDName, x, y, ObjectRect); }

// Highlighted must be set before StartMorph, because it gives the morph its direction and decides
// the look of an immediate redraw. An object without an active look has nothing to morph to and
// only raises the event and shows its glow.
void TskActiveSkinObject::MouseEnter() {
  MouseOver = true;
  Highlighted = true;
  if (!IsNullRect(ActiveRect)) StartMorph();
  SkinForm->DoMouseEnterEvent(IDName);
  ShowLayer();
}

void TskActiveSkinObject::MouseLeave() {
  MouseOver = false;
  Highlighted = false;
  if (!IsNullRect(ActiveRect)) StartMorph();
  SkinForm->DoMouseLeaveEvent(IDName);
  HideLayer();
}

bool TskActiveSkinObject::GlowPossible() const {
  TskSkinData* d = SkinForm->SkinData();
  return d && !d->EmptySkin && GlowLayerPictureIndex != -1 && IsWindows2000OrLater() &&
         d->ShowCaptionButtonGlowFrames;
}

// The offsets tell how far the glow reaches out to the left and top of the object: at screen
// position (100, 50) with offsets of 8, the layer is placed at (92, 42). A missing mask is passed
// on as null, but a missing picture shows nothing.
void TskActiveSkinObject::ShowLayerOf(int manager) {
  if (!GlowPossible()) return;
  TskLayerManager* layer = SkinForm->ObjectGlowLayer(manager);
  TBitmap* picture = ListPicture(GlowLayerPictureIndex);
  if (!layer || !picture) return;
  const RECT r = SkinForm->FrameToScreen(ObjectRect);
  layer->Show(r.left - GlowLayerOffsetX, r.top - GlowLayerOffsetY, picture, ListPicture(GlowLayerMaskPictureIndex),
              GlowLayerAlphaBlendValue);
}

void TskActiveSkinObject::HideLayerOf(int manager) {
  if (!GlowPossible()) return;
  if (TskLayerManager* layer = SkinForm->ObjectGlowLayer(manager)) layer->Hide();
}

void TskActiveSkinObject::ShowLayer() { ShowLayerOf(0); }
void TskActiveSkinObject::HideLayer() { HideLayerOf(0); }

// ---- User object ----------------------------------------------------------------------

void TskUserObject::Draw(TCanvas* canvas, bool) { SkinForm->DoPaintEvent(IDName, canvas, ObjectRect); }

// ---- Skin button ------------------------------------------------------------------------

TskSkinButtonObject::TskSkinButtonObject(TskFormHost* skinForm, TskDataSkinButton* record)
    : TskActiveSkinObject(skinForm, record) {
  if (record) {
    PressedRect = record->DownRect;
    DisabledRect = record->DisableSkinRect;
    GroupIndex = record->GroupIndex;
  }
  Highlighted = false;
  MouseOver = false;
  MorphFactor = 0;
}

// Objects with a menu use layer 1 and the others layer 0, so the glow of one kind can stay while
// the other changes. Show and hide must choose the same number.
void TskSkinButtonObject::ShowLayer() { ShowLayerOf(MenuItem ? 1 : 0); }
void TskSkinButtonObject::HideLayer() { HideLayerOf(MenuItem ? 1 : 0); }

// The disabled look wins over the pressed one. A grouped button looks pressed as long as it is
// down, while one without a group (-1) looks so only with the mouse over it, so dragging off the
// button takes the pressed look away.
void TskSkinButtonObject::Draw(TCanvas* canvas, bool upDate) {
  if (!HasSkin()) return;
  if (!ObjectEnabled && !IsNullRect(DisabledRect)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, DisabledRect);
  } else if (Pressed && !IsNullRect(PressedRect) && (GroupIndex != -1 || MouseOver)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, PressedRect);
  } else {
    TskActiveSkinObject::Draw(canvas, upDate);
  }
}

// A button whose menu is open keeps its look; the morph back can start only once Pressed is
// cleared.
bool TskSkinButtonObject::IsMorphing() {
  if (MenuItem && Pressed) return false;
  return TskActiveSkinObject::IsMorphing();
}

// Sets the flag and brings the look in line with it. The path depends on whether the skin has a
// pressed look: without one, a menu button borrows the highlighted look while it is down, and
// other buttons only release their group.
void TskSkinButtonObject::SetPressed(bool value) {
  Pressed = value;
  const bool noPressedLook = IsNullRect(PressedRect);
  if (MenuItem && noPressedLook) {
    // The factor goes straight to 1, so the highlighted look is complete at once and the release
    // has a full morph back to run. If MouseLeave cleared Highlighted while the menu was open,
    // that morph starts here on release.
    if (value) {
      MouseOver = Highlighted = true;
      if (CanMorph()) MorphFactor = 1;
      Redraw();
    } else {
      Redraw();
      if (CanMorph()) StartMorph();
    }
  }
  if (noPressedLook) {
    if (value) ReleaseGroup();
    return;
  }
  if (value) {
    // The pressed picture hides the morph. Setting the factor to 1 behind it makes the later
    // release start from the active look instead of from whatever step the morph had reached.
    if (CanMorph()) MorphFactor = 1;
    Redraw();
    ReleaseGroup();
  } else {
    // Grouped and menu buttons are released from elsewhere, often without the mouse over them, so
    // they fade to normal. A plain button keeps Highlighted and returns to its active look.
    if (GroupIndex != -1 || MenuItem) Highlighted = false;
    // When morphing is possible StartMorph only starts the timer, so the pressed look is replaced
    // here at once. Otherwise StartMorph redraws by itself.
    if (CanMorph()) Redraw();
    StartMorph();
  }
}

// Keeps one button of a group down. The caller is told apart by IDName, and the search stops at
// the first other pressed button, relying on there being at most one. Releasing that button does
// not lead back here, since SetPressed calls this only when pressing.
void TskSkinButtonObject::ReleaseGroup() {
  if (GroupIndex == -1) return;
  for (int i = 0; i < SkinForm->ObjectCount(); ++i) {
    auto* b = dynamic_cast<TskSkinButtonObject*>(SkinForm->Object(i));
    if (b && b->IDName != IDName && b->GroupIndex == GroupIndex && b->Pressed) {
      b->SetPressed(false);
      return;
    }
  }
}

// A second press on a button that is already down changes nothing but still raises the event. The
// menu is opened before the event is sent.
void TskSkinButtonObject::MouseDown(int x, int y, TMouseButton button) {
  if (!ObjectEnabled) return;
  if (button == mbLeft && !Pressed) {
    SetPressed(true);
    ShowMenu();
  }
  TskActiveSkinObject::MouseDown(x, y, button);
}

// Only a plain button comes up with the mouse. A grouped one waits for another of its group to be
// pressed, and one with a menu stays down until SetPressed(false) is called for it.
void TskSkinButtonObject::MouseUp(int x, int y, TMouseButton button) {
  if (!ObjectEnabled) return;
  if (button == mbLeft && !MenuItem && Pressed && GroupIndex == -1) SetPressed(false);
  TskActiveSkinObject::MouseUp(x, y, button);
}

// A pressed button with a pressed look starts no morph. Without a group it is redrawn, because
// Draw shows the pressed picture again now that MouseOver is set; a grouped one looked pressed all
// along.
void TskSkinButtonObject::MouseEnter() {
  MouseOver = Highlighted = true;
  if (IsNullRect(PressedRect) || !Pressed) {
    if (!IsNullRect(ActiveRect)) StartMorph();
    // A menu button shows its glow before the event and only if it is not held in its pressed
    // look; other buttons show theirs after the event.
    if (MenuItem) ShowLayer();
  } else if (GroupIndex == -1) {
    Redraw();
  }
  SkinForm->DoMouseEnterEvent(IDName);
  if (!MenuItem) ShowLayer();
}

// How much happens depends on what holds the button down. With an open menu and no pressed look,
// only the flag is cleared and the fade waits for SetPressed(false). A grouped or menu button that
// is down with a pressed look keeps it, and the menu button also keeps its glow.
void TskSkinButtonObject::MouseLeave() {
  MouseOver = false;
  if (MenuItem && Pressed && IsNullRect(PressedRect)) {
    Highlighted = false;
  } else if (!Pressed || IsNullRect(PressedRect) || (!MenuItem && GroupIndex == -1)) {
    Highlighted = false;
    // Reached with Pressed set when the mouse is dragged off a held button. The factor of 1 lets
    // it fade from the active look to the normal one, even if the press came in the middle of a
    // morph.
    if (CanMorph() && Pressed) MorphFactor = 1;
    if (!IsNullRect(ActiveRect) || (!IsNullRect(PressedRect) && GroupIndex == -1)) StartMorph();
    if (MenuItem) HideLayer();
  }
  SkinForm->DoMouseLeaveEvent(IDName);
  if (!MenuItem) HideLayer();
}

void TskSkinButtonObject::ShowMenu() {
  if (!MenuItem || MenuItem->Count() == 0) return;
  ShowObjectMenu(SkinForm, this, MenuItem, OpenUpward);
}

// ---- Caption button ----------------------------------------------------------------------

bool InRestoreState(TskFormHost* form, TskStdCommand command) {
  // Tells whether the command would now undo itself: maximize on a maximized window, minimize on a
  // minimized one, roll up on a rolled-up one. Buttons then take their restore looks and restore
  // hint.
  switch (command) {
    case cmMaximize: return form->SkinWindowState() == wsMaximizedState;
    case cmMinimize: return form->SkinWindowState() == wsMinimizedState;
    case cmRollUp: return form->RollUpState();
    default: return false;
  }
}

TskSkinStdButtonObject::TskSkinStdButtonObject(TskFormHost* skinForm, TskDataSkinStdButton* record)
    : TskSkinButtonObject(skinForm, record) {
  // Without a record HasRecord stays false, and Draw falls back to the built-in look.
  if (!record) return;
  HasRecord = true;
  Command = record->Command;
  RestoreRect = record->RestoreRect;
  RestoreActiveRect = record->RestoreActiveRect;
  RestoreDownRect = record->RestoreDownRect;
  RestoreInActiveRect = record->RestoreInactiveRect;
  RestoreHint = record->RestoreHint;
  NormalHint = record->Hint;
  AlphaMaskIndex = record->AlphaMaskPictureIndex;
  AlphaMaskActiveIndex = record->AlphaMaskActivePictureIndex;
  AlphaMaskInActiveIndex = record->AlphaMaskInactivePictureIndex;
}

TskSkinStdButtonObject::~TskSkinStdButtonObject() {
  // The state images belong to the button; slots without a look are null, which delete accepts.
  for (TskBitmap*& b : StateImages) {
    delete b;
    b = nullptr;
  }
}

// True when the form's icon stands in for the button's skin picture. The mask, the glow and the
// morph all describe that picture, so each of them is left out in this case.
bool TskSkinStdButtonObject::IconCase() const {
  return Command == cmSysMenu && SkinForm->ShowIcon() && HasRecord && SkinRectInAPicture;
}

bool TskSkinStdButtonObject::HitTest(int x, int y) {
  if (IconCase()) return true;
  return TskSkinButtonObject::HitTest(x, y);
}

void TskSkinStdButtonObject::ShowLayer() {
  if (IconCase() || (!SkinForm->IsFormActive() && !IsNullRect(InactiveRect))) return;
  TskSkinButtonObject::ShowLayer();
}

void TskSkinStdButtonObject::HideLayer() {
  if (IconCase() || (!SkinForm->IsFormActive() && !IsNullRect(InactiveRect))) return;
  TskSkinButtonObject::HideLayer();
}

bool TskSkinStdButtonObject::IsMorphing() {
  if (IconCase()) return false;
  return TskSkinButtonObject::IsMorphing();
}

// Cuts one alpha image per state out of the active picture. Slots 0 to 2 are normal, active and
// pressed, 3 to 5 the same for the restore state, 6 and 7 the inactive looks; DrawObjectContent
// depends on this order. It may be called again, as old images are freed first.
void TskSkinStdButtonObject::CreateObjectImages() {
  const RECT rects[8] = {NormalRect,  ActiveRect,          PressedRect,  RestoreRect,
                         RestoreActiveRect, RestoreDownRect, InactiveRect, RestoreInActiveRect};
  const int masks[8] = {AlphaMaskIndex,       AlphaMaskActiveIndex, AlphaMaskActiveIndex,   AlphaMaskIndex,
                        AlphaMaskActiveIndex, AlphaMaskActiveIndex, AlphaMaskInActiveIndex, AlphaMaskInActiveIndex};
  for (int i = 0; i < 8; ++i) {
    delete StateImages[i];
    StateImages[i] = nullptr;
    // A state without a rectangle keeps a null slot, on which the drawing code falls back to
    // another image or draws nothing.
    if (IsNullRect(rects[i]) || !HoverPicture) continue;
    auto* b = new TskBitmap;
    b->Allocate(RectWidth(rects[i]), RectHeight(rects[i]));
    BitBlt(b->DC(), 0, 0, b->Width(), b->Height(), HoverPicture->Canvas()->Handle(), rects[i].left, rects[i].top,
           SRCCOPY);
    if (TBitmap* mask = ListPicture(masks[i])) {
      for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x) {
          // A mask smaller than the image counts as black beyond its edge, which makes those
          // pixels fully transparent.
          const TColor c = (x < mask->Width() && y < mask->Height()) ? mask->Canvas()->Pixels(x, y) : 0;
          // Alpha is the average of the three colour channels: a mask pixel with channels 255, 255
          // and 0 gives 510 / 3 = 170, white gives 255 and black 0.
          const int grey = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
          uint32_t* p = b->PixelAddress(x, y);
          *p = (*p & 0xFFFFFF) | (static_cast<uint32_t>(grey) << 24);
        }
      b->HasAlpha = true;
    } else {
      b->HasAlpha = true;
      // Without a mask the image is made fully opaque, since the alpha bytes after BitBlt cannot
      // be relied on.
      b->SetAlpha(255);
    }
    StateImages[i] = b;
  }
}

void TskSkinStdButtonObject::DrawObjectContent(TCanvas* canvas, TskBitmap* frameImage) {
  if (Command == cmSysMenu && SkinForm->ShowIcon()) {
    if (SkinForm->IconHasAlpha()) {
      SkinForm->DrawFormIcon(canvas, ObjectRect.left, ObjectRect.top);
    } else {
      // An icon without alpha is first drawn on a bitmap filled with one colour, which is then
      // drawn with HasKeyColor set, so that the area around the icon is not painted as part of it.
      const SIZE s = SkinForm->GetSmallIconSize();
      TskBitmap b;
      b.Allocate(s.cx, s.cy);
      b.FillRect(RECT{0, 0, s.cx, s.cy}, 8323199);
      SkinForm->DrawFormIcon(b.Canvas(), 0, 0);
      b.HasKeyColor = true;
      b.Draw(canvas, ObjectRect.left, ObjectRect.top);
    }
    return;
  }
  const bool restore = InRestoreState();
  // Prefers the restore image and falls back to the ordinary one. In the restore state with no
  // image in slot 4, pick(4, 1) gives slot 1.
  auto pick = [&](int restoreIndex, int index) {
    return restore && StateImages[restoreIndex] ? StateImages[restoreIndex] : StateImages[index];
  };
  TskBitmap* image;
  if (!SkinForm->IsFormActive() && !IsNullRect(InactiveRect))
    image = pick(7, 6);
  else if (Pressed && !IsNullRect(PressedRect) && MouseOver)
    image = pick(5, 2);
  else if (MouseOver && !IsNullRect(ActiveRect))
    image = pick(4, 1);
  else
    image = pick(3, 0);
  if (!image) return;
  if (frameImage) {
    for (int y = 0; y < image->Height(); ++y)
      for (int x = 0; x < image->Width(); ++x) {
        uint32_t* p = image->PixelAddress(x, y);
        // Fully transparent pixels take the frame's pixel from the same spot: for a button at (10,
        // 5), image pixel (2, 3) reads frame pixel (12, 8).
        if ((*p >> 24) == 0) *p = frameImage->GetPixel(ObjectRect.left + x, ObjectRect.top + y);
      }
  }
  image->Draw(canvas, ObjectRect.left, ObjectRect.top);
}

// Paints the look for a button without a skin record into an off-screen bitmap and copies it over
// in one go, so the half-drawn stages do not appear on the canvas.
void TskSkinStdButtonObject::DrawDefault(TCanvas* canvas) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  if (w <= 0 || h <= 0) return;
  if (Command == cmSysMenu && SkinForm->ShowIcon()) {
    SkinForm->DrawFormIcon(canvas, ObjectRect.left, ObjectRect.top);
    return;
  }
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  TCanvas* c = b.Canvas();
  const bool down = Pressed && MouseOver;
  const RECT all{0, 0, w, h};
  if (down || MouseOver) {
    c->Brush()->SetColor(static_cast<TColor>(down ? 11899781 : 13811126));
    c->FillRect(all);
    c->Brush()->SetColor(static_cast<TColor>(8388608));
    c->FrameRect(all);
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(all);
  }
  // Places the glyph about the middle: a button of 21 by 17 gives 10 - 5 = 5 and 8 - 4 = 4. While
  // pressed it moves one pixel right and down, to (6, 5), so the button seems to sink.
  int x = w / 2 - 5, y = h / 2 - 4;
  if (down) ++x, ++y;
  const TColor color = ObjectEnabled ? clBtnText : clBtnShadow;
  switch (Command) {
    case cmClose: DrawCloseGlyph(c, x, y, color); break;
    case cmMaximize:
      if (InRestoreState()) DrawRestoreGlyph(c, x, y, color); else DrawMaximizeGlyph(c, x, y, color);
      break;
    case cmMinimize:
      if (InRestoreState()) DrawRestoreGlyph(c, x, y, color); else DrawMinimizeGlyph(c, x, y, color);
      break;
    case cmSysMenu: DrawSysMenuGlyph(c, x, y, color); break;
    case cmRollUp:
      if (InRestoreState()) DrawRollDownGlyph(c, x, y, color); else DrawRollUpGlyph(c, x, y, color);
      break;
    case cmMinimizeToTray: DrawMinToTrayGlyph(c, x, y, color); break;
    default: break;
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, &b);
}

void TskSkinStdButtonObject::Draw(TCanvas* canvas, bool upDate) {
  // Comes before the skin check, so a button without a record is drawn even when the form has no
  // skin.
  if (!HasRecord) {
    DrawDefault(canvas);
    return;
  }
  if (!HasSkin()) return;
  if (Command == cmSysMenu && SkinForm->ShowIcon() && SkinRectInAPicture) {
    SkinForm->DrawFormIcon(canvas, ObjectRect.left, ObjectRect.top);
    // The icon has no morph, and clearing the factor keeps a half-finished one from showing up
    // when the skin picture is drawn again.
    MorphFactor = 0;
    return;
  }
  // The restore looks follow the same order as the base class but come from the active picture
  // throughout. A disabled button, or one whose skin has no restore look, goes on to the ordinary
  // drawing below.
  if (InRestoreState() && ObjectEnabled && !IsNullRect(RestoreRect)) {
    if (!SkinForm->IsFormActive() && !IsNullRect(RestoreInActiveRect)) {
      CopyPictureRect(canvas, ObjectRect, HoverPicture, RestoreInActiveRect);
    } else if (Pressed && MouseOver && !IsNullRect(RestoreDownRect)) {
      CopyPictureRect(canvas, ObjectRect, HoverPicture, RestoreDownRect);
    } else {
      const bool atEnd = Highlighted ? MorphFactor == 1 : MorphFactor == 0;
      if (CanMorph() && !atEnd && !IsNullRect(RestoreActiveRect)) {
        auto normal = PictureImage(RectWidth(ObjectRect), RectHeight(ObjectRect), HoverPicture, RestoreRect);
        auto active = PictureImage(RectWidth(ObjectRect), RectHeight(ObjectRect), HoverPicture, RestoreActiveRect);
        DrawMorph(canvas, normal.get(), active.get());
      } else if (Highlighted && !IsNullRect(RestoreActiveRect)) {
        CopyPictureRect(canvas, ObjectRect, HoverPicture, RestoreActiveRect);
      } else {
        CopyPictureRect(canvas, ObjectRect, HoverPicture, RestoreRect);
      }
    }
    return;
  }
  TskSkinButtonObject::Draw(canvas, upDate);
}

// A double click on the system menu button closes the form, as it does on the icon of a standard
// Windows title bar.
void TskSkinStdButtonObject::DblClick() {
  if (Command == cmSysMenu) SkinForm->CloseOwner();
}

void TskSkinStdButtonObject::MouseEnter() {
  // The hint is chosen each time the mouse enters, because the window may have been maximized or
  // rolled up since the last time. An empty restore hint falls back to the normal one.
  if (Command != cmDefault) Hint = InRestoreState() && !RestoreHint.empty() ? RestoreHint : NormalHint;
  TskSkinButtonObject::MouseEnter();
}

// Replaces the inherited method and does not call it, so a caption button raises no mouse-down
// event.
void TskSkinStdButtonObject::MouseDown(int, int, TMouseButton button) {
  if (!ObjectEnabled || button != mbLeft || Pressed) return;
  // The system menu is fetched at each press and has to be in place before SetPressed, which
  // treats a button with a menu differently.
  if (Command == cmSysMenu) MenuItem = SkinForm->GetSystemMenuItems();
  SetPressed(true);
  if (Command == cmSysMenu) ShowMenu();
}

void TskSkinStdButtonObject::MouseUp(int x, int y, TMouseButton button) {
  // Read before anything else runs, because events and commands can change Highlighted. Dragging
  // off the button clears the flag, so letting go outside cancels the command.
  const bool act = Highlighted && button == mbLeft;
  if (Command == cmClose) {
    // The close button's own mouse-up event comes before the form goes.
    TskSkinButtonObject::MouseUp(x, y, button);
    if (act) DoCommand();
    return;
  }
  // The command's handlers (maximize, minimize, restore, roll up) may
  // free the form, and this object with it: nothing of it is read then.
  const auto alive = Alive.Watch();
  if (act) DoCommand();
  if (!*alive) return;
  TskSkinButtonObject::MouseUp(x, y, button);
}

// The commands that close, maximize or minimize first call TestActive with the point (-1, -1),
// while the form is still in its old state. The system menu has no case here, as MouseDown has
// already opened it.
void TskSkinStdButtonObject::DoCommand() {
  switch (Command) {
    case cmClose:
      SkinForm->TestActive(-1, -1, false);
      SkinForm->CloseOwner();
      break;
    case cmMaximize:
      SkinForm->TestActive(-1, -1, false);
      if (SkinForm->SupportNCArea()) HideLayer();
      // Maximize is a toggle: a maximized window goes back to normal. Minimize toggles in the same
      // way only where the form supports a non-client area; elsewhere it just minimizes.
      SkinForm->SetSkinWindowState(SkinForm->SkinWindowState() == wsMaximizedState ? wsNormalState
                                                                                      : wsMaximizedState);
      break;
    case cmMinimize:
      SkinForm->TestActive(-1, -1, false);
      if (SkinForm->AlwaysMinimizeToTray()) {
        SkinForm->MinimizeFormToTray();
      } else if (SkinForm->SupportNCArea()) {
        HideLayer();
        SkinForm->SetSkinWindowState(SkinForm->SkinWindowState() == wsMinimizedState ? wsNormalState
                                                                                        : wsMinimizedState);
      } else {
        SkinForm->SetSkinWindowState(wsMinimizedState);
      }
      break;
    case cmRollUp: SkinForm->RollUp(!SkinForm->RollUpState()); break;
    case cmMinimizeToTray:
      SkinForm->TestActive(-1, -1, false);
      SkinForm->MinimizeFormToTray();
      break;
    default: break;
  }
}

// ---- Animated button ----------------------------------------------------------------------

TskSkinAnimateObject::TskSkinAnimateObject(TskFormHost* skinForm, TskDataSkinAnimate* record)
    : TskActiveSkinObject(skinForm, record) {
  // This kind of object changes its look through the frames of a strip, so the morph is switched
  // off whatever the record says.
  MorphEnabled = false;
  if (!record) return;
  // The lower limit of 25 equals the amount AnimationTick adds per tick, so a frame lasts at least
  // one tick.
  TimerInterval = SkinIntMax(record->TimerInterval, 25);
  // A strip without frames is played as one frame: the look never changes.
  CountFrames = SkinIntMax(record->CountFrames, 1);
  Cycle = record->Cycle;
  ButtonStyle = record->ButtonStyle;
  Command = record->Command;
  PressedRect = record->DownSkinRect;
  RestoreRect = record->RestoreRect;
  RestoreActiveRect = record->RestoreActiveRect;
  RestoreInActiveRect = record->RestoreInactiveRect;
  RestoreDownRect = record->RestoreDownRect;
  RestoreHint = record->RestoreHint;
  NormalHint = record->Hint;
}

// Frames count from 1 and lie side by side from the left edge of the active rectangle, each the
// size of the normal look. With a width of 20 and the strip at x = 100, frame 1 covers 100 to 120
// and frame 3 covers 140 to 160. The restore strip is used only if a restore look exists.
RECT TskSkinAnimateObject::FrameRect(int index) const {
  const bool restore = !IsNullRect(RestoreRect) && InRestoreState();
  const RECT& normal = restore ? RestoreRect : NormalRect;
  const RECT& frames = restore ? RestoreActiveRect : ActiveRect;
  const int w = RectWidth(normal), h = RectHeight(normal);
  const int left = frames.left + (index - 1) * w;
  return RECT{left, frames.top, left + w, frames.top + h};
}

void TskSkinAnimateObject::ShowLayer() { ShowLayerOf(MenuItem ? 1 : 0); }
void TskSkinAnimateObject::HideLayer() { HideLayerOf(MenuItem ? 1 : 0); }

void TskSkinAnimateObject::Draw(TCanvas* canvas, bool) {
  if (!HasSkin()) return;
  const bool restore = !IsNullRect(RestoreRect) && InRestoreState();
  const RECT& down = restore ? RestoreDownRect : PressedRect;
  const RECT& inactive = restore ? RestoreInActiveRect : InactiveRect;
  // An open menu outranks the other looks, even that of an inactive form. Without a pressed look
  // the last frame stands in for it, and FrameIndex is moved there so that later playback goes on
  // from what was shown.
  if (MenuShown) {
    if (!IsNullRect(down)) {
      CopyPictureRect(canvas, ObjectRect, HoverPicture, down);
    } else {
      FrameIndex = CountFrames;
      CopyPictureRect(canvas, ObjectRect, HoverPicture, FrameRect(FrameIndex));
    }
  } else if (!SkinForm->IsFormActive() && !IsNullRect(inactive)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, inactive);
  } else if (Pressed && MouseOver && !IsNullRect(down)) {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, down);
  } else {
    CopyPictureRect(canvas, ObjectRect, HoverPicture, FrameRect(FrameIndex));
  }
}

// Wraps round at the end being played towards. With 8 frames, playing forward turns 9 into 1, and
// playing backward turns 0 into 8.
void TskSkinAnimateObject::ShowAnimationFrame(int index) {
  if (Forward)
    FrameIndex = index > CountFrames ? 1 : index;
  else
    FrameIndex = index <= 0 ? CountFrames : index;
  Redraw();
}

// Counts ticks in units of 25 until a frame is due. With an interval of 100 the counter goes 25,
// 50, 75, 100, and the fourth tick shows the next frame and sets it back to 25, the share of the
// tick just used.
void TskSkinAnimateObject::AnimationTick() {
  if (Elapsed < TimerInterval) {
    Elapsed += 25;
    return;
  }
  if (Forward) {
    ShowAnimationFrame(FrameIndex + 1);
    // Clearing Highlighted marks the strip as played out. Forward this happens at the last frame
    // unless the strip cycles; backward it happens at frame 1 in either case.
    if (!Cycle && FrameIndex == CountFrames) Highlighted = false;
  } else {
    ShowAnimationFrame(FrameIndex - 1);
    if (FrameIndex == 1) Highlighted = false;
  }
  Elapsed = 25;
}

void TskSkinAnimateObject::SetHintForState() {
  if (Command != cmDefault) Hint = InRestoreState() && !RestoreHint.empty() ? RestoreHint : NormalHint;
}

// While the pressed look covers the frames there is nothing to play, and a redraw is enough. The
// form's animation timer is left alone if it is already running.
void TskSkinAnimateObject::StartOrRedraw() {
  if (Pressed && !IsNullRect(PressedRect))
    Redraw();
  else if (!SkinForm->AnimationTimerRunning())
    SkinForm->StartAnimationTimer();
}

// With its menu open the object only notes the mouse and updates its hint; it raises no event and
// starts no animation. Only a button-style object plays its strip on entering.
void TskSkinAnimateObject::MouseEnter() {
  SetHintForState();
  MouseOver = true;
  if (MenuShown) return;
  if (ButtonStyle) {
    Highlighted = Forward = true;
    StartOrRedraw();
  }
  SkinForm->DoMouseEnterEvent(IDName);
  ShowLayer();
}

void TskSkinAnimateObject::MouseLeave() {
  if (!MouseOver) return;
  MouseOver = false;
  if (MenuShown) return;
  if (ButtonStyle) {
    // Highlighted means that the strip is playing, not that the mouse is over the object. Setting
    // it with Forward off plays the frames back to the first one.
    Highlighted = true;
    Forward = false;
    StartOrRedraw();
  }
  SkinForm->DoMouseLeaveEvent(IDName);
  HideLayer();
}

void TskSkinAnimateObject::MouseDown(int x, int y, TMouseButton button) {
  TskActiveSkinObject::MouseDown(x, y, button);
  if (button == mbLeft && !IsNullRect(PressedRect)) {
    // The strip is set to its last frame behind the pressed look, so playback after the release
    // goes on from there.
    FrameIndex = CountFrames;
    Pressed = true;
    Redraw();
  }
  // The system menu opens on the press, while the other commands wait for the release in MouseUp.
  if (Command == cmSysMenu && MouseOver && ButtonStyle && button == mbLeft) DoCommand();
}

void TskSkinAnimateObject::MouseUp(int x, int y, TMouseButton button) {
  TskActiveSkinObject::MouseUp(x, y, button);
  // If the press opened a menu, the object stays pressed and runs no command when the button comes
  // up.
  if (MenuShown) return;
  if (button == mbLeft && !IsNullRect(PressedRect)) {
    Pressed = false;
    Redraw();
    SkinForm->StartAnimationTimer();
  }
  // Kept as the last step: a command may close the form and free this object, so no member should
  // be used after it.
  if (Command != cmSysMenu && MouseOver && ButtonStyle && button == mbLeft) DoCommand();
}

void TskSkinAnimateObject::DblClick() {
  if (Command == cmSysMenu) SkinForm->CloseOwner();
}

void TskSkinAnimateObject::ShowMenu() {
  if (!MenuItem || MenuItem->Count() == 0) return;
  // Set before the menu opens, because Draw and the mouse methods rely on it while the menu is up.
  // An empty menu returns earlier and leaves the flag alone.
  MenuShown = true;
  ShowObjectMenu(SkinForm, this, MenuItem, OpenUpward);
}

// Unlike the caption button, this one also handles the system menu, fetching its items anew each
// time, and under cmDefault opens the menu assigned to it, if there is one.
void TskSkinAnimateObject::DoCommand() {
  switch (Command) {
    case cmClose:
      SkinForm->TestActive(-1, -1, false);
      SkinForm->CloseOwner();
      break;
    case cmMaximize:
      SkinForm->TestActive(-1, -1, false);
      SkinForm->SetSkinWindowState(SkinForm->SkinWindowState() == wsMaximizedState ? wsNormalState
                                                                                      : wsMaximizedState);
      break;
    case cmMinimize:
      SkinForm->TestActive(-1, -1, false);
      if (SkinForm->AlwaysMinimizeToTray()) {
        SkinForm->MinimizeFormToTray();
      } else if (SkinForm->SupportNCArea()) {
        HideLayer();
        SkinForm->SetSkinWindowState(SkinForm->SkinWindowState() == wsMinimizedState ? wsNormalState
                                                                                        : wsMinimizedState);
      } else {
        SkinForm->SetSkinWindowState(wsMinimizedState);
      }
      break;
    case cmSysMenu:
      MenuItem = SkinForm->GetSystemMenuItems();
      ShowMenu();
      break;
    case cmDefault:
      if (MenuItem) ShowMenu();
      break;
    case cmRollUp: SkinForm->RollUp(!SkinForm->RollUpState()); break;
    case cmMinimizeToTray:
      SkinForm->TestActive(-1, -1, false);
      SkinForm->MinimizeFormToTray();
      break;
  }
}

}  // namespace kelnor
