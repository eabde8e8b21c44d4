// The skinned speed button.
#include <algorithm>
#include <cctype>
#include <memory>

#include "framework/ui/ActnList.h"
#include "framework/base/FreedWatch.h"
#include "framework/ui/ShortCut.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

using namespace skin_look;

namespace {

// Drives a push button painted from a skin record, with hover morphing, frame animation,
// auto-repeat and radio-style groups. Mouse events change the shared state (down_, mouseIn_,
// morph_, animFrame_) and ask for a repaint. Paint then reloads the record through GetSkinData,
// picks the picture rectangle that fits the state, and lays glyph and caption over it. Three
// timers move the state between events: one steps the morph, one the frames and one repeats
// clicks. Handlers called while pressing, releasing or painting may free the button, so those
// methods hold a TFreedWatch across the calls.
TskImagesMenuHook* gImagesMenuHook = nullptr;

// Replaces a record's disabled text colour when that equals the normal one, so that a disabled
// caption still looks different; see GetSkinData.
constexpr TColor kDisabledGray = static_cast<TColor>(RGB(128, 128, 128));

// The blend is left in normal, which Paint draws afterwards. Paint calls this only with k strictly
// between 0 and 1; the end values are drawn as plain faces. A kind without a case of its own gets
// the plain Morph.
void MorphBy(TskEffectBmp& normal, TskEffectBmp& active, double k, TskMorphKind kind) {
  switch (kind) {
    case mkGradient: normal.MorphGrad(&active, k); break;
    case mkLeftGradient: normal.MorphLeftGrad(&active, k); break;
    case mkRightGradient: normal.MorphRightGrad(&active, k); break;
    case mkLeftSlide: normal.MorphLeftSlide(&active, k); break;
    case mkRightSlide: normal.MorphRightSlide(&active, k); break;
    case mkPush: normal.MorphPush(&active, k); break;
    default: normal.Morph(&active, k); break;
  }
}

}  // namespace

// Null means that no hook is set; DrawContent then ignores skinImagesMenu_ and uses the button's
// own image.
TskImagesMenuHook* ImagesMenuHook() { return gImagesMenuHook; }
// The pointer is shared by all buttons and not owned here. Whoever destroys the hook must set null
// first, because DrawContent calls through it on each paint.
void SetImagesMenuHook(TskImagesMenuHook* hook) { gImagesMenuHook = hook; }

KELNOR_IMPLEMENT(TskSkinSpeedButton, TskGraphicSkinCustomControl)

TskSkinSpeedButton::TskSkinSpeedButton(TComponent* owner) : TskGraphicSkinCustomControl(owner) {
  glyph_ = new TBitmap();
  repeatTimer_ = new TskClockTimer(this);
  repeatTimer_->OnTick = TNotifyEvent(this, &TskSkinSpeedButton::RepeatTick);
  morphTimer_ = new TskClockTimer(this);
  morphTimer_->OnTick = TNotifyEvent(this, &TskSkinSpeedButton::MorphTick);
  animTimer_ = new TskClockTimer(this);
  animTimer_->OnTick = TNotifyEvent(this, &TskSkinSpeedButton::AnimateTick);
  // Clicks come from the button's own press and release, not the platform's.
  SetControlStyle(csCaptureMouse | csOpaque | csDoubleClicks);
  SetSkinDataName("toolbutton");
  SetBounds(Left(), Top(), 25, 25);
}

TskSkinSpeedButton::~TskSkinSpeedButton() {
  // The timers stop before anything is deleted, so that no tick reaches a button that is half
  // taken apart.
  repeatTimer_->Stop();
  morphTimer_->Stop();
  animTimer_->Stop();
  delete glyph_;
}

// ---- Properties ---------------------------------------------------------------------

void TskSkinSpeedButton::SetShowCaption(bool value) {
  if (showCaption_ == value) return;
  showCaption_ = value;
  // The two widths count only as a pair. Unless both are above 0, the button keeps its width and
  // just repaints.
  if (widthWithCaption_ > 0 && widthWithoutCaption_ > 0)
    SetWidth(value ? widthWithCaption_ : widthWithoutCaption_);
  else
    Repaint();
}

void TskSkinSpeedButton::SetGlyph(TBitmap* value) {
  glyph_->Assign(value);
  Repaint();
}

void TskSkinSpeedButton::SetNumGlyphs(int value) {
  // The lower bound matters because DrawContent divides the glyph's width by this number, and 4 is
  // the highest frame it picks. So 0 becomes 1 and 9 becomes 4.
  numGlyphs_ = std::clamp(value, 1, 4);
  Repaint();
}

void TskSkinSpeedButton::SetImageList(TCustomImageList* value) {
  // The list is not owned. The free notification lets Notification clear the pointer when the list
  // goes first. Setting the same list again must not unregister it, hence the comparison.
  if (imageList_ && imageList_ != value) imageList_->RemoveFreeNotification(this);
  imageList_ = value;
  if (value) value->FreeNotification(this);
  Repaint();
}

void TskSkinSpeedButton::SetImageIndex(int value) {
  // The index is not checked here: DrawContent tests it against the list's count at each paint, so
  // it may be set before the list is filled.
  imageIndex_ = value;
  if (imageList_) Repaint();
}

void TskSkinSpeedButton::SetLayout(TskButtonLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Repaint();
}

void TskSkinSpeedButton::SetMargin(int value) {
  // The lowest margin accepted is -1; anything below it is ignored and the old margin stays.
  if (margin_ == value || value < -1) return;
  margin_ = value;
  Repaint();
}

void TskSkinSpeedButton::SetSpacing(int value) {
  if (spacing_ == value) return;
  spacing_ = value;
  Repaint();
}

void TskSkinSpeedButton::SetFlat(bool value) {
  flat_ = value;
  // An opaque control promises to cover its whole area. A flat button at rest paints only its
  // content and lets the parent show through, so it must drop that promise. The morphing_ flag
  // depends on flat_ too and follows at the next GetSkinData.
  if (value)
    SetControlStyle(ControlStyle() & ~csOpaque);
  else
    SetControlStyle(ControlStyle() | csOpaque);
  Repaint();
}

void TskSkinSpeedButton::SetSkinImagesMenu(TComponent* value) {
  // Registered and unregistered in the same way as the image list.
  if (skinImagesMenu_ && skinImagesMenu_ != value) skinImagesMenu_->RemoveFreeNotification(this);
  skinImagesMenu_ = value;
  if (value) value->FreeNotification(this);
  Repaint();
}

void TskSkinSpeedButton::Notification(TComponent* component, TOperation operation) {
  TskGraphicSkinCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  // Cleared on removal so that DrawContent never hands a destroyed component to the hook.
  if (component == skinImagesMenu_) skinImagesMenu_ = nullptr;
  if (component == imageList_) imageList_ = nullptr;
}

// Asked afresh at each use instead of being stored, so switching EnableSkinEffects off takes
// effect at the next tick or paint. For a flat button morphing_ is false, so it never morphs.
bool TskSkinSpeedButton::MorphingActive() const {
  return morphing_ && SkinData() && SkinData()->EnableSkinEffects;
}

void TskSkinSpeedButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  if (MorphingActive()) {
    if (value) {
      // A press shows at once, without fading in. The full value is also the point from which the
      // release fades.
      morph_ = 1.0;
      morphTimer_->Stop();
    } else {
      // MorphTick moves towards the hover state, not towards down_. With the pointer gone, 1.0
      // falls to 0 in five ticks, about 100 ms; with the pointer still over the button the first
      // tick stays at 1.0 and stops the timer.
      morphTimer_->Start(20);  // fades back
    }
  }
  Repaint();
  // Only the parent's direct children are searched for members of the group. The nested
  // SetDown(false) cannot start another search, because this part runs for a true value only.
  if (value && InGroup() && !allowAllUp_ && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TskSkinSpeedButton*>(Parent()->Controls(i));
      if (other && other != this && other->groupIndex_ == groupIndex_ && other->down_) other->SetDown(false);
    }
  }
}

void TskSkinSpeedButton::Click() { TskGraphicSkinCustomControl::Click(); }

// ---- Record ---------------------------------------------------------------------------

void TskSkinSpeedButton::GetSkinData() {
  // The base call comes first, since SkinRecord() is read right after it. If the record is missing
  // or of another kind, the method leaves early and the fields below keep their former values.
  TskGraphicSkinCustomControl::GetSkinData();
  hasButtonRecord_ = false;
  auto* r = dynamic_cast<TskDataSkinButtonControl*>(SkinRecord());
  if (!r) return;
  hasButtonRecord_ = true;
  fontName_ = r->FontName;
  fontHeight_ = r->FontHeight;
  fontStyle_ = r->FontStyle;
  fontColor_ = r->FontColor;
  activeFontColor_ = r->ActiveFontColor;
  downFontColor_ = r->DownFontColor;
  disabledFontColor_ = r->DisabledFontColor == r->FontColor ? kDisabledGray : r->DisabledFontColor;
  morphing_ = r->Morphing && !flat_;
  morphKind_ = r->MorphKind;
  skinRect_ = r->SkinRect;
  // Missing pictures fall back step by step: active to normal, down to active. A record with
  // nothing but SkinRect shows that one picture in all three states. The disabled rectangle gets
  // no fallback, because Paint tests it for null.
  activeSkinRect_ = IsNullRect(r->ActiveSkinRect) ? r->SkinRect : r->ActiveSkinRect;
  downSkinRect_ = IsNullRect(r->DownSkinRect) ? activeSkinRect_ : r->DownSkinRect;
  disabledSkinRect_ = r->DisabledSkinRect;
  animateSkinRect_ = r->AnimateSkinRect;
  frameCount_ = r->FrameCount;
  animateInterval_ = r->AnimateInterval;
  menuMarkerRect_ = r->MenuMarkerRect;
  // The marker falls back in the same chain, except that the flat one goes straight to the basic
  // marker.
  menuMarkerActiveRect_ = IsNullRect(r->MenuMarkerActiveRect) ? menuMarkerRect_ : r->MenuMarkerActiveRect;
  menuMarkerDownRect_ = IsNullRect(r->MenuMarkerDownRect) ? menuMarkerActiveRect_ : r->MenuMarkerDownRect;
  menuMarkerFlatRect_ = IsNullRect(r->MenuMarkerFlatRect) ? menuMarkerRect_ : r->MenuMarkerFlatRect;
  menuMarkerTransparentColor_ = r->MenuMarkerTransparentColor;
  // A running frame animation shows its current frame instead of the
  // active picture (forwards) or the normal one (backwards).
  if (animDirection_ != 0 && animFrame_ > 0) {
    // This has to come last, as the assignments above rewrite both rectangles on each call. The
    // down picture was derived before it, so a press never shows an animation frame.
    if (animDirection_ > 0)
      activeSkinRect_ = FrameRect(animFrame_);
    else
      skinRect_ = FrameRect(animFrame_);
  }
}

// Frames count from 1. A strip wider than one button picture is cut sideways, any other one
// downwards. For a button 20 wide, a strip that starts at 100, is 80 wide and has 4 frames gives
// 20 per frame, so frame 3 covers 140 to 160. Without frames the whole strip comes back, which
// also avoids dividing by zero.
RECT TskSkinSpeedButton::FrameRect(int frame) const {
  const RECT& strip = animateSkinRect_;
  if (frameCount_ <= 0) return strip;
  if (RectWidth(strip) > RectWidth(geo_.SkinRect)) {
    const int fw = RectWidth(strip) / frameCount_;
    const int left = strip.left + (frame - 1) * fw;
    return RECT{left, strip.top, left + fw, strip.bottom};
  }
  const int fh = RectHeight(strip) / frameCount_;
  const int top = strip.top + (frame - 1) * fh;
  return RECT{strip.left, top, strip.right, top + fh};
}

void TskSkinSpeedButton::ChangeSkinData() {
  // Frame number and morph step belong to the old record, so both timers stop before the new one
  // is loaded.
  StopAnimation();
  morphTimer_->Stop();
  TskGraphicSkinCustomControl::ChangeSkinData();
  // With the pointer already over the button no new enter message would start the morph, so the
  // active look is set directly.
  if (MorphingActive() && skinRecordIndex_ != -1 && mouseIn_) morph_ = 1.0;
}

// In the second case the caller's size stays untouched and only NewClRect changes. With a 20 by 20
// SkinRect and a ClRect of 3, 3, 17, 17, a request for 50 by 25 gives 3, 3, 47, 22. DrawButtonFace
// and PaintFlatContent rely on that rectangle.
void TskSkinSpeedButton::FitSkinSize(int& w, int& h) {
  if (useSkinSize_ || geo_.ResizeMode == 1) {
    TskGraphicSkinCustomControl::FitSkinSize(w, h);
    return;
  }
  if (skinRecordIndex_ == -1) return;
  // The size stays as asked; only the content rectangle grows with it.
  const int dw = w - RectWidth(geo_.SkinRect), dh = h - RectHeight(geo_.SkinRect);
  geo_.NewClRect = RECT{geo_.ClRect.left, geo_.ClRect.top, geo_.ClRect.right + dw, geo_.ClRect.bottom + dh};
}

// ---- Mouse and timers -----------------------------------------------------------------

void TskSkinSpeedButton::CMMouseEnter(TMessage& m) {
  TskGraphicSkinCustomControl::CMMouseEnter(m);
  if (Designing() || m.LParam != 0) return;
  mouseIn_ = true;
  // A latched group button ignores hovering. A button outside a group that is down here is still
  // being held while the pointer comes back, so it takes the full active look without a fade.
  if ((!InGroup() || !down_) && Enabled()) {
    if (down_) {
      morph_ = 1.0;
      Repaint();
    } else {
      // The animation test below needs the current record, which may not have been read since the
      // last paint.
      GetSkinData();
      if (skinRecordIndex_ != -1 && SkinData()->EnableSkinEffects && !IsNullRect(animateSkinRect_)) StartAnimation(1);
      HoverChange();
    }
  }
  // Coming back onto a held button resumes the repeating, with the long first delay if its first
  // tick is still due.
  if (down_ && repeatMode_ && !InGroup() && held_) repeatTimer_->Start(repeatFirst_ ? 500 : repeatInterval_);
}

void TskSkinSpeedButton::CMMouseLeave(TMessage& m) {
  TskGraphicSkinCustomControl::CMMouseLeave(m);
  if (Designing() || m.LParam != 0) return;
  mouseIn_ = false;
  if ((!InGroup() || !down_) && Enabled()) {
    if (skinRecordIndex_ != -1 && SkinData() && SkinData()->EnableSkinEffects && !IsNullRect(animateSkinRect_))
      StartAnimation(-1);
    HoverChange();
  }
  // Leaving only pauses the repeating; down_ stays set until the release, so CMMouseEnter can take
  // it up again.
  if (down_ && repeatMode_ && !InGroup()) repeatTimer_->Stop();
}

void TskSkinSpeedButton::HoverChange() {
  // While morphing, the timer's ticks do the repainting; otherwise a single repaint shows the new
  // look.
  if (MorphingActive() && skinRecordIndex_ != -1)
    morphTimer_->Start(20);
  else
    Repaint();
}

void TskSkinSpeedButton::MorphTick(TObject*) {
  const double target = mouseIn_ ? 1.0 : 0.0;
  if (MorphingActive()) morph_ += mouseIn_ ? 0.2 : -0.2;
  morph_ = std::clamp(morph_, 0.0, 1.0);
  // Steps of 0.2 may land a hair off the end: snap when close.
  if (!MorphingActive() || std::abs(morph_ - target) < 1e-9) {
    morph_ = target;
    morphTimer_->Stop();
  }
  Repaint();
}

void TskSkinSpeedButton::StartAnimation(int direction) {
  if (flat_ || frameCount_ <= 0) return;
  // The frame is set only when starting from rest, so a reversal goes on from the current frame.
  // It starts one step outside the range: with 5 frames, the first tick moves 0 to 1 forwards, or
  // 6 to 5 backwards.
  if (animDirection_ == 0) animFrame_ = direction > 0 ? 0 : frameCount_ + 1;
  animDirection_ = direction;
  animTimer_->Start(static_cast<unsigned>(std::max(1, animateInterval_)));
}

void TskSkinSpeedButton::StopAnimation() {
  animTimer_->Stop();
  // A direction of 0 makes GetSkinData leave the record's own rectangles in place.
  animDirection_ = 0;
  animFrame_ = 0;
}

void TskSkinSpeedButton::AnimateTick(TObject*) {
  animFrame_ += animDirection_;
  // Either end lies one step past the frames: with 5 of them, forwards stops at 6 and backwards at
  // 0.
  if (animFrame_ > frameCount_ || animFrame_ <= 0) {
    // Forwards it rests on the last frame's look (the active picture);
    // backwards on the normal one.
    StopAnimation();
  }
  Repaint();
}

void TskSkinSpeedButton::RepeatTick(TObject*) {
  // The first tick only swaps the long delay for the repeat interval and does not click. With an
  // interval of 100 ms the first click comes 600 ms after the press.
  if (repeatFirst_) {
    repeatFirst_ = false;
    repeatTimer_->Start(static_cast<unsigned>(std::max(1, repeatInterval_)));
    return;
  }
  Click();
}

void TskSkinSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TskGraphicSkinCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  if (button != mbLeft || !Enabled()) return;
  StopAnimation();
  held_ = true;
  if (!down_) {
    // A press can arrive without an enter message before it, and the drawing depends on this flag.
    mouseIn_ = true;
    SetDown(true);  // drawn at once: a draw handler may free this control
    if (self.Freed()) return;
    if (repeatMode_ && !InGroup()) {
      repeatFirst_ = true;
      repeatTimer_->Start(500);
    } else if (InGroup()) {
      // A group button clicks when it goes down; other buttons click on release or from the repeat
      // timer.
      Click();
    }
  } else if (InGroup()) {
    // Pressing a group button that is already down changes nothing yet; MouseUp decides whether it
    // comes up.
    secondPress_ = true;
  }
}

void TskSkinSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The face drawn anew and the click reach the caller's handlers, which may
  // free this control: nothing of it is read then.
  const TFreedWatch self{this};
  if (button == mbLeft && held_) {
    held_ = false;
    // With the mouse captured, the release also arrives from outside the button. The far edges are
    // excluded: at a width of 25, x may be 0 to 24.
    const bool over = x >= 0 && y >= 0 && x < Width() && y < Height();
    if (!InGroup()) {
      // Kept before SetDown changes it. If a click handler has raised the button in the meantime,
      // the release does not click again.
      const bool wasDown = down_;
      repeatTimer_->Stop();
      if (over) {
        SetDown(false);
        if (self.Freed()) return;
        if (wasDown) Click();
        if (self.Freed()) return;
      } else {
        down_ = false;
      }
    } else if (secondPress_) {
      secondPress_ = false;
      // Only a group that may have no button down lets the second press raise this one.
      if (allowAllUp_ && over) {
        SetDown(false);
        if (self.Freed()) return;
        Click();
        if (self.Freed()) return;
      }
    }
  }
  TskGraphicSkinCustomControl::MouseUp(button, shift, x, y);
}

// ---- Notifications --------------------------------------------------------------------

void TskSkinSpeedButton::CMTextChanged(TMessage&) {
  if (skinRecordIndex_ != -1 || Designing() || DrawDefault()) Repaint();
}

void TskSkinSpeedButton::CMEnabledChanged(TMessage& m) {
  TskGraphicSkinCustomControl::CMEnabledChanged(m);
  morphTimer_->Stop();
  morph_ = 0.0;
  // The hover state is dropped as well: a button enabled again under a resting pointer looks
  // normal until the next enter message or press.
  mouseIn_ = false;
  Repaint();
}

void TskSkinSpeedButton::CMDialogChar(TMessage& m) {
  // The parent's Showing() is asked because a button on a hidden page can still be Visible itself.
  if (IsAccelChar(static_cast<wchar_t>(m.WParam), WideCaption()) && Enabled() && Visible() && Parent() &&
      Parent()->Showing()) {
    Click();
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

void TskSkinSpeedButton::ActionChange(TObject* sender, bool checkDefaults) {
  TskGraphicSkinCustomControl::ActionChange(sender, checkDefaults);
  auto* action = dynamic_cast<TCustomAction*>(sender);
  // A glyph that is already set wins. Once filled here the glyph is no longer empty, so a later
  // change of the action's image does not replace it.
  if (action && action->ActionList() && glyph_->Empty()) {
    TCustomImageList* images = action->ActionList()->Images();
    const int index = action->ImageIndex();
    if (images && index >= 0 && index < images->Count()) {
      glyph_->SetPixelFormat(pf24bit);
      glyph_->SetSize(images->Width(), images->Height());
      // Transparent parts of the image keep this fill colour, as a 24-bit bitmap has no alpha
      // channel to record them.
      glyph_->Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(255, 0, 255)));
      glyph_->Canvas()->FillRect(RECT{0, 0, images->Width(), images->Height()});
      images->Draw(glyph_->Canvas(), 0, 0, index);
    }
  }
  Repaint();
}

// ---- Painting -------------------------------------------------------------------------

bool TskSkinSpeedButton::CallOnPaint(TCanvas* canvas, const RECT& rect, bool isDown, bool isMouseIn) {
  // The result tells the caller whether to go on with the default content. A handler that draws
  // everything itself sets drawDefault to false.
  bool drawDefault = true;
  if (!OnPaint) return true;
  // The handler may free the button: no default drawing follows then, and
  // the callers that go on watch too.
  const TFreedWatch self{this};
  OnPaint(this, canvas, rect, isDown, isMouseIn, drawDefault);
  return drawDefault && !self.Freed();
}

void TskSkinSpeedButton::DrawContent(TCanvas* canvas, const RECT& rect, const WideString& caption, bool isDown,
                                     bool) {
  TCustomImageList* images = imageList_;
  int index = imageIndex_;
  WideString text = caption;
  bool fromMenu = false;
  if (useImagesMenuImage_ && skinImagesMenu_ && gImagesMenuHook) {
    WideString menuCaption;
    if (gImagesMenuHook->SelectedItem(skinImagesMenu_, images, index, menuCaption)) {
      fromMenu = true;
      if (useImagesMenuCaption_) text = menuCaption;
    } else {
      // The hook received both variables by name and may have changed them before it reported
      // failure, so the button's own values are put back.
      images = imageList_;
      index = imageIndex_;
    }
  }
  // The order of choice is the menu's image, then the glyph, then the image list. An index outside
  // the list draws the caption alone, with an image size of 0 by 0.
  if (fromMenu || glyph_->Empty()) {
    const bool hasImage = images && index >= 0 && index < images->Count();
    DrawGlyphAndWideCaption(canvas, rect, margin_, spacing_, layout_, text, hasImage ? images->Width() : 0,
                            hasImage ? images->Height() : 0, isDown,
                            [&](int x, int y) { images->Draw(canvas, x, y, index, Enabled()); });
    return;
  }
  // The frames are normal, disabled, down and hot, in that order, and each is used only if the
  // strip has it. With three frames a press shows the third, while hovering stays on the first.
  int frame = 1;
  if (mouseIn_ && isDown && numGlyphs_ > 2)
    frame = 3;
  else if (mouseIn_ && numGlyphs_ > 3)
    frame = 4;
  else if (!Enabled() && numGlyphs_ > 1)
    frame = 2;
  DrawGlyphAndWideCaption(canvas, rect, margin_, spacing_, layout_, text, glyph_->Width() / numGlyphs_,
                          glyph_->Height(), isDown,
                          [&](int x, int y) { DrawGlyphFrame(canvas, x, y, glyph_, numGlyphs_, frame); });
}

void TskSkinSpeedButton::SetContentFont(TCanvas* canvas, bool isDown, bool isMouseIn) {
  TFont* f = canvas->Font();
  if (UseSkinFont()) {
    f->SetName(fontName_);
    f->SetHeight(fontHeight_);
    f->SetStyle(fontStyle_);
  } else {
    f->Assign(DefaultFont());
  }
  if (SkinData() && SkinData()->ResourceStrData())
    f->SetCharset(SkinData()->ResourceStrData()->CharSet());
  else
    f->SetCharset(DefaultFont()->Charset());
  // Without the skin's font colour, an enabled caption has the default font's colour in all
  // states. A disabled one takes the disabled colour either way.
  if (Enabled() && !useSkinFontColor_)
    f->SetColor(DefaultFont()->Color());
  else if (!Enabled())
    f->SetColor(disabledFontColor_);
  else if (isMouseIn && isDown)
    f->SetColor(downFontColor_);
  else if (isMouseIn)
    f->SetColor(activeFontColor_);
  else
    f->SetColor(fontColor_);
}

void TskSkinSpeedButton::DrawButtonFace(TBitmap* picture, const RECT& source, bool isDown, bool isMouseIn) {
  const int w = Width(), h = Height();
  // Valid only after FitSkinSize, which Paint calls before any face is drawn.
  RECT content = geo_.NewClRect;
  if (useSkinSize_ || geo_.ResizeMode == 1) {
    geo_.Compose(picture, geo_.SkinPicture, source, w, h, false);
  } else if (geo_.ResizeMode == 0) {
    if (geo_.SkinPicture)
      picture->Canvas()->CopyRect(RECT{0, 0, RectWidth(source), RectHeight(source)}, geo_.SkinPicture->Canvas(),
                                  source);
  } else if (geo_.SkinPicture) {
    ComposeStretchedSkinImage(picture, geo_.SkinPicture, source, geo_.ClRect, true);
  }
  TCanvas* c = picture->Canvas();
  SetContentFont(c, isDown, isMouseIn);
  // A false result can also mean that the button is gone, so no member may be read after it.
  if (!CallOnPaint(c, content, isDown, isMouseIn)) return;
  c->Brush()->SetStyle(bsClear);
  DrawContent(c, content, ShownCaption(), isDown, isMouseIn);
}

void TskSkinSpeedButton::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  const RECT r{0, 0, Width(), Height()};
  TColor frame = clBtnShadow, fill = clBtnFace;
  if (PressedLook())
    frame = kNavy, fill = kPressedFill;
  else if (mouseIn_)
    frame = kNavy, fill = kHotFill;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(fill);
  c->FillRect(r);
  c->Brush()->SetColor(frame);
  c->FrameRect(r);
  c->Font()->Assign(DefaultFont());
  if (!Enabled()) c->Font()->SetColor(clBtnShadow);
  if (!CallOnPaint(c, r, down_, mouseIn_)) return;
  c->Brush()->SetStyle(bsClear);
  DrawContent(c, r, ShownCaption(), down_, mouseIn_);
}

void TskSkinSpeedButton::PaintFlatContent(const RECT* rect) {
  TCanvas* c = Canvas();
  // Without a rectangle from the caller, the content fills the control, or the area FitSkinSize
  // worked out for the skin. No background is painted, so the parent shows through.
  const RECT r = rect ? *rect : skinRecordIndex_ == -1 ? RECT{0, 0, Width(), Height()} : geo_.NewClRect;
  if (skinRecordIndex_ == -1) {
    c->Font()->Assign(DefaultFont());
    if (!Enabled()) c->Font()->SetColor(clBtnShadow);
  } else {
    if (UseSkinFont()) {
      c->Font()->SetName(fontName_);
      c->Font()->SetStyle(fontStyle_);
      c->Font()->SetHeight(fontHeight_);
    } else {
      c->Font()->Assign(DefaultFont());
    }
    if (!Enabled())
      c->Font()->SetColor(SkinData()->SkinColors->cBtnShadow);
    else if (useSkinFontColor_)
      c->Font()->SetColor(SkinData()->SkinColors->cBtnText);
    else
      c->Font()->SetColor(DefaultFont()->Color());
  }
  if (!CallOnPaint(c, r, down_, mouseIn_)) return;
  c->Brush()->SetStyle(bsClear);
  DrawContent(c, r, ShownCaption(), down_, mouseIn_);
}

void TskSkinSpeedButton::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  // FitSkinSize may change these two, but they are not used again; it is called for the content
  // rectangle it leaves in geo_, and needs the record loaded above.
  int fw = Width(), fh = Height();
  FitSkinSize(fw, fh);
  const bool hot = mouseIn_ || (MorphingActive() && morph_ > 0.0);
  if (skinRecordIndex_ == -1) {
    if (PressedLook() || mouseIn_ || !flat_)
      TskGraphicSkinCustomControl::Paint();
    else
      PaintFlatContent();
    return;
  }
  // At rest a flat button shows no face. A latched group button keeps its face, so that the choice
  // stays visible.
  if (flat_ && !hot && !(down_ && InGroup())) {
    PaintFlatContent();
    return;
  }
  const int w = Width(), h = Height();
  auto picture = NewPicture(w, h);
  // The face's paint handler may free the button: nothing of it is drawn then.
  const TFreedWatch self{this};
  if (MorphingActive() && morph_ > 0.0 && morph_ < 1.0 && Enabled() && !PressedLook()) {
    // Both faces are drawn in full, each with its own text colour, so the caption fades along with
    // the picture.
    auto normal = NewPicture(w, h), active = NewPicture(w, h);
    DrawButtonFace(normal.get(), skinRect_, false, false);
    if (self.Freed()) return;
    DrawButtonFace(active.get(), activeSkinRect_, false, true);
    if (self.Freed()) return;
    TskEffectBmp a(normal->Handle()), b(active->Handle());
    MorphBy(a, b, morph_, morphKind_);
    // MorphBy left the blend in the first bitmap, so only that one is copied.
    a.Draw(picture->Canvas()->Handle(), 0, 0);
  } else if (!Enabled() && !IsNullRect(disabledSkinRect_)) {
    // With no disabled picture in the record, a disabled button falls through to the faces below.
    DrawButtonFace(picture.get(), disabledSkinRect_, false, false);
  } else if (PressedLook()) {
    DrawButtonFace(picture.get(), downSkinRect_, true, true);
  } else if (mouseIn_ || (MorphingActive() && morph_ >= 1.0)) {
    DrawButtonFace(picture.get(), activeSkinRect_, false, true);
  } else {
    DrawButtonFace(picture.get(), skinRect_, false, false);
  }
  if (self.Freed()) return;
  DrawSkinPicture(this, Canvas(), picture.get(), AlphaBlend(), AlphaBlendValue());
}

}  // namespace kelnor
