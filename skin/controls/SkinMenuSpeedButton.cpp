#include "skin/controls/SkinMenuSpeedButton.h"

#include <algorithm>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "skin/data/SPUtils.h"

namespace kelnor {

namespace {
TskButtonMenusHook* gButtonMenusHook = nullptr;
constexpr TColor kNavyFrame = 0x800000;
constexpr TColor kPressed = static_cast<TColor>(0xB59385);  // RGB(133, 147, 181)
constexpr TColor kHot = static_cast<TColor>(0xD2BDB6);      // RGB(182, 189, 210)

std::unique_ptr<TBitmap> NewPicture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(std::max(w, 1), std::max(h, 1));
  return b;
}

TskDataSkinButtonControl* ButtonRecord(TskSkinData* data, const char* name) {
  if (!data || data->EmptySkin) return nullptr;
  const int i = data->FindSkinControlIndex(name);
  return i < 0 ? nullptr : dynamic_cast<TskDataSkinButtonControl*>(data->SkinControl(i));
}

// The record's picture for a state: pressed falls back to the active
// picture, the active one to the normal one.
RECT StateRect(const TskDataSkinButtonControl* r, bool down, bool in) {
  const RECT& active = IsNullRect(r->ActiveSkinRect) ? r->SkinRect : r->ActiveSkinRect;
  if (down && in) return IsNullRect(r->DownSkinRect) ? active : r->DownSkinRect;
  return in ? active : r->SkinRect;
}
enum TFaceState { kFaceNormal, kFaceActive, kFaceDown };
RECT FaceRect(const TskDataSkinButtonControl* r, TFaceState state) {
  return StateRect(r, state == kFaceDown, state != kFaceNormal);
}

// The record's picture of source at w x h: every side stretched around its
// client rectangle, or the nine parts moved with the size.
void ComposeFace(TBitmap* dest, int x, int y, int w, int h, TskDataSkinButtonControl* r, TskSkinData* data,
                 const RECT& source, bool stretched) {
  TBitmap* picture = SkinActivePicture(data, r->PictureIndex);
  if (!picture || IsNullRect(source) || w <= 0 || h <= 0) return;
  auto b = NewPicture(w, h);
  if (stretched) {
    ComposeStretchedSkinImage(b.get(), picture, source, r->ClientRect, true);
  } else {
    const int dw = w - RectWidth(r->SkinRect), dh = h - RectHeight(r->SkinRect);
    const POINT rt{r->RightTopPoint.x + dw, r->RightTopPoint.y};
    const POINT lb{r->LeftBottomPoint.x, r->LeftBottomPoint.y + dh};
    const POINT rb{r->RightBottomPoint.x + dw, r->RightBottomPoint.y + dh};
    const RECT cl{r->ClientRect.left, r->ClientRect.top, r->ClientRect.right + dw, r->ClientRect.bottom + dh};
    ComposeSkinImage(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint, r->ClientRect,
                     r->LeftTopPoint, rt, lb, rb, cl, b.get(), picture, source, w, h, true, r->LeftStretch,
                     r->TopStretch, r->RightStretch, r->BottomStretch, r->StretchEffect, r->StretchType);
  }
  dest->Canvas()->Draw(x, y, b.get());
}

void DrawPiece(TCanvas* canvas, TBitmap* picture, const RECT& source, const RECT& area, TColor transparent) {
  if (!picture || IsNullRect(source)) return;
  auto piece = NewPicture(RectWidth(source), RectHeight(source));
  piece->Canvas()->CopyRect(RECT{0, 0, RectWidth(source), RectHeight(source)}, picture->Canvas(), source);
  if (transparent != clNone) {
    piece->SetTransparentColor(transparent);
    piece->SetTransparent(true);
  }
  canvas->Draw(area.left + (RectWidth(area) - RectWidth(source)) / 2,
               area.top + (RectHeight(area) - RectHeight(source)) / 2, piece.get());
}
}  // namespace

TskButtonMenusHook* ButtonMenusHook() { return gButtonMenusHook; }
void SetButtonMenusHook(TskButtonMenusHook* hook) { gButtonMenusHook = hook; }

KELNOR_IMPLEMENT(TskSkinMenuSpeedButton, TskSkinSpeedButton)

TskSkinMenuSpeedButton::TskSkinMenuSpeedButton(TComponent* owner) : TskSkinSpeedButton(owner) {
  SetSkinDataName("toolmenubutton");
}

TskSkinMenuSpeedButton::~TskSkinMenuSpeedButton() {
  // A menu outliving the button must not call back into it.
  if (SkinImagesMenu() && ButtonMenusHook())
    ButtonMenusHook()->AttachImagesMenu(SkinImagesMenu(), this, TNotifyEvent(this, &TskSkinMenuSpeedButton::HideTrackMenu),
                                        TNotifyEvent(this, &TskSkinMenuSpeedButton::RepaintFromMenu), false);
}

void TskSkinMenuSpeedButton::SetSkinImagesMenu(TComponent* value) {
  TskButtonMenusHook* hook = ButtonMenusHook();
  const TNotifyEvent onClose(this, &TskSkinMenuSpeedButton::HideTrackMenu);
  const TNotifyEvent onChange(this, &TskSkinMenuSpeedButton::RepaintFromMenu);
  if (SkinImagesMenu() && SkinImagesMenu() != value && hook)
    hook->AttachImagesMenu(SkinImagesMenu(), this, onClose, onChange, false);
  TskSkinSpeedButton::SetSkinImagesMenu(value);
  if (value && hook) hook->AttachImagesMenu(value, this, onClose, onChange, true);
}

void TskSkinMenuSpeedButton::GetSkinData() {
  TskSkinSpeedButton::GetSkinData();
  trackButtonRect_ = RECT{};
  if (auto* r = dynamic_cast<TskDataSkinMenuButtonControl*>(SkinRecord())) trackButtonRect_ = r->TrackButtonRect;
}

int TskSkinMenuSpeedButton::FindSkinRecord() const {
  const int own = TskSkinSpeedButton::FindSkinRecord();
  if (own != -1 || !newStyle_ || SkinDataName() != "resizetoolbutton") return own;
  // Without its own record the new style wears the plain resizable button
  // rather than falling back to the default look.
  return SkinData()->FindSkinControlIndex("resizebutton");
}

void TskSkinMenuSpeedButton::SetSkinPopupMenu(TComponent* value) {
  if (skinPopupMenu_ == value) return;
  if (skinPopupMenu_) skinPopupMenu_->RemoveFreeNotification(this);
  skinPopupMenu_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinMenuSpeedButton::Notification(TComponent* component, TOperation operation) {
  TskSkinSpeedButton::Notification(component, operation);
  if (operation == opRemove && component == skinPopupMenu_) skinPopupMenu_ = nullptr;
}

void TskSkinMenuSpeedButton::SetTrackButtonMode(bool value) {
  trackButtonMode_ = value;
  if (SkinRecordIndex() == -1) Invalidate();
}

void TskSkinMenuSpeedButton::SetTrackPosition(TskTrackPosition value) {
  trackPosition_ = value;
  Invalidate();
}

void TskSkinMenuSpeedButton::SetNewStyle(bool value) {
  newStyle_ = value;
  if (value) SetSkinDataName("resizetoolbutton");
  Invalidate();
}

RECT TskSkinMenuSpeedButton::TrackRect() const {
  if (SkinRecordIndex() != -1 && !IsNullRect(trackButtonRect_)) {
    // The record's strip, moved with the growth of the control.
    RECT r = trackButtonRect_;
    if (geo_.ResizeMode == 3)
      OffsetRect(&r, 0, Height() - RectHeight(geo_.SkinRect));
    else if (geo_.ResizeMode > 0)
      OffsetRect(&r, Width() - RectWidth(geo_.SkinRect), 0);
    return r;
  }
  if (newStyle_ && trackPosition_ == sptpBottom) return RECT{0, Height() - kTrackSize, Width(), Height()};
  return RECT{Width() - kTrackSize, 0, Width(), Height()};
}

void TskSkinMenuSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const RECT strip = TrackRect();
  // The strip's edges count as inside.
  const bool inStrip = x >= strip.left && x <= strip.right && y >= strip.top && y <= strip.bottom;
  // Without the menus' hook no menu can open and none would report its
  // close: the press stays the speed button's, so the button never sticks.
  const bool canOpen = ButtonMenusHook() && (skinPopupMenu_ || SkinImagesMenu());
  if (button == mbLeft && Enabled() && canOpen && (!trackButtonMode_ || inStrip)) {
    trackMenuShown_ = true;
    mouseIn_ = true;
    if (!Down()) SetDown(true);
    OpenMenus();
    return;
  }
  TskSkinSpeedButton::MouseDown(button, shift, x, y);
}

void TskSkinMenuSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The press that opened the menu has no release of its own.
  if (trackMenuShown_) return;
  TskSkinSpeedButton::MouseUp(button, shift, x, y);
}

void TskSkinMenuSpeedButton::OpenMenus() {
  POINT tl{0, 0};
  if (Parent() && Parent()->HandleAllocated()) {
    tl = POINT{Left(), Top()};
    ::ClientToScreen(Parent()->Handle(), &tl);
  }
  const RECT r{tl.x, tl.y, tl.x + Width(), tl.y + Height()};
  TskButtonMenusHook* hook = ButtonMenusHook();
  // The handler, and the close handlers of a menu open before, may free
  // the button or its menus: the menus are read again after them (their
  // links clear when they go), and nothing of a freed button is read.
  const TFreedWatch self{this};
  auto showTrackMenu = [&] {
    if (!OnShowTrackMenu) return true;
    const TNotifyEvent call = OnShowTrackMenu;
    call(this);
    return !self.Freed();
  };
  if (skinPopupMenu_) {
    if (!showTrackMenu()) return;
    if (hook && skinPopupMenu_) hook->PopupSkinMenu(skinPopupMenu_, this, r);
    if (self.Freed()) return;
  }
  if (SkinImagesMenu()) {
    if (!showTrackMenu()) return;
    if (hook && SkinImagesMenu())
      hook->PopupImagesMenu(SkinImagesMenu(), this, r, TNotifyEvent(this, &TskSkinMenuSpeedButton::HideTrackMenu));
  }
}

void TskSkinMenuSpeedButton::HideTrackMenu(TObject*) {
  if (!trackMenuShown_) return;
  trackMenuShown_ = false;
  SetDown(false);
  // The pointer has usually moved on to the menu: no leave reached the
  // button while the menu was up, so it would otherwise stay hot.
  mouseIn_ = false;
  if (OnHideTrackMenu && !TearingDown()) {
    const TFreedWatch self{this};
    OnHideTrackMenu(this);
    if (self.Freed()) return;
  }
  Invalidate();
}

void TskSkinMenuSpeedButton::WMCloseSkinMenu(TMessage&) { HideTrackMenu(); }

void TskSkinMenuSpeedButton::CMMouseEnter(TMessage& m) {
  if (trackMenuShown_ && !Designing() && m.LParam == 0) {
    mouseIn_ = true;
    return;
  }
  TskSkinSpeedButton::CMMouseEnter(m);
}

void TskSkinMenuSpeedButton::CMMouseLeave(TMessage& m) {
  if (trackMenuShown_ && !Designing() && m.LParam == 0) {
    mouseIn_ = false;
    return;
  }
  TskSkinSpeedButton::CMMouseLeave(m);
}

// ---- Faces ---------------------------------------------------------------------------------

void TskSkinMenuSpeedButton::DrawButtonFace(TBitmap* picture, const RECT& source, bool isDown, bool isMouseIn) {
  const AnsiString& name = SkinDataName();
  auto* record = dynamic_cast<TskDataSkinButtonControl*>(SkinRecord());
  if (newStyle_ && name == "resizetoolbutton") {
    TskDataSkinButtonControl* body = ButtonRecord(SkinData(), "resizetoolbutton");
    if (!body) body = ButtonRecord(SkinData(), "resizebutton");
    if (!body) return;
    TskDataSkinButtonControl* strip =
        ButtonRecord(SkinData(), trackPosition_ == sptpBottom ? "htracktoolbutton" : "vtracktoolbutton");
    DrawTrackFace(picture, body, strip ? strip : body, false);
    return;
  }
  if (record && (name == "toolbutton" || name == "bigtoolbutton")) {
    DrawTrackFace(picture, record, record, true);
    return;
  }
  if (record && (name == "resizebutton" || name == "resizetoolbutton")) {
    DrawTrackFace(picture, record, record, false);
    return;
  }
  if (!(trackButtonMode_ && trackMenuShown_ && !IsNullRect(trackButtonRect_))) {
    TskSkinSpeedButton::DrawButtonFace(picture, source, isDown, isMouseIn);
    return;
  }
  // The split button with its menu open: the body hot, the strip taken
  // from the pressed picture.
  // The face's paint handler may free the button: nothing more of it is
  // drawn then.
  const TFreedWatch self{this};
  TskSkinSpeedButton::DrawButtonFace(picture, activeSkinRect_, false, true);
  if (self.Freed()) return;
  auto pressed = NewPicture(picture->Width(), picture->Height());
  TskSkinSpeedButton::DrawButtonFace(pressed.get(), downSkinRect_, true, true);
  if (self.Freed()) return;
  const RECT strip = TrackRect();
  picture->Canvas()->CopyRect(strip, pressed->Canvas(), strip);
}

void TskSkinMenuSpeedButton::DrawTrackFace(TBitmap* picture, TskDataSkinButtonControl* body,
                                           TskDataSkinButtonControl* strip, bool stretched) {
  const int w = Width(), h = Height();
  const bool in = MouseInControl(), down = Down();
  if (Flat() && !in && !down && !trackMenuShown_) return;
  const bool bottom = newStyle_ && trackPosition_ == sptpBottom;
  const RECT stripRect = bottom ? RECT{0, h - kTrackSize, w, h} : RECT{w - kTrackSize, 0, w, h};
  const RECT bodyRect = bottom ? RECT{0, 0, w, h - kTrackSize} : RECT{0, 0, w - kTrackSize, h};
  // The new style shows its strip record only while the mouse is over a
  // split button; otherwise the body's record makes the whole face.
  const bool split = trackButtonMode_ && (!newStyle_ || in || trackMenuShown_);
  TFaceState bodyState = down && in ? kFaceDown : in ? kFaceActive : kFaceNormal;
  TFaceState stripState = bodyState;
  if (trackButtonMode_ && trackMenuShown_) bodyState = kFaceActive, stripState = kFaceDown;
  TskSkinData* data = SkinData();
  if (split) {
    ComposeFace(picture, bodyRect.left, bodyRect.top, RectWidth(bodyRect), RectHeight(bodyRect), body, data,
                FaceRect(body, bodyState), stretched);
    ComposeFace(picture, stripRect.left, stripRect.top, RectWidth(stripRect), RectHeight(stripRect), strip, data,
                FaceRect(strip, stripState), stretched);
  } else {
    ComposeFace(picture, 0, 0, w, h, body, data, FaceRect(body, bodyState), stretched);
  }
  // The caption colour by state, then the content in the body less the strip.
  TCanvas* c = picture->Canvas();
  SetContentFont(c, down || trackMenuShown_, in || trackMenuShown_);
  RECT content = geo_.NewClRect;
  if (IsNullRect(content)) content = RECT{0, 0, w, h};
  if (bottom)
    content.bottom = std::min(content.bottom, static_cast<LONG>(h - kTrackSize));
  else
    content.right = std::min(content.right, static_cast<LONG>(w - kTrackSize));
  const TColor captionColor = c->Font()->Color();
  const TFreedWatch self{this};
  if (CallOnPaint(c, content, down, in)) {
    c->Brush()->SetStyle(bsClear);
    DrawContent(c, content, ShownCaption(), down, in);
  }
  if (self.Freed()) return;
  DrawStripGlyph(c, stripRect, captionColor, newStyle_);
}

void TskSkinMenuSpeedButton::DrawStripGlyph(TCanvas* c, const RECT& strip, TColor captionColor, bool newStyleFace) {
  const bool in = MouseInControl();
  if (ArrowMode && !newStyleFace) {
    DrawArrow(c, strip, captionColor, ArrowKind);
    return;
  }
  if (!IsNullRect(menuMarkerRect_) && geo_.SkinPicture) {
    RECT marker = menuMarkerRect_;
    if (newStyleFace)
      marker = in ? menuMarkerActiveRect_ : menuMarkerRect_;
    else if ((Down() && in) || trackMenuShown_)
      marker = menuMarkerDownRect_;
    else if (in)
      marker = menuMarkerActiveRect_;
    DrawPiece(c, geo_.SkinPicture, marker, strip, menuMarkerTransparentColor_);
    return;
  }
  DrawArrow(c, strip, trackMenuShown_ ? downFontColor_ : captionColor, 4);
}

void TskSkinMenuSpeedButton::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  int fw = Width(), fh = Height();
  FitSkinSize(fw, fh);
  // The new style in a skin with neither of its body records has no face.
  if (newStyle_ && SkinDataName() == "resizetoolbutton" && SkinData() && !SkinData()->EmptySkin &&
      !ButtonRecord(SkinData(), "resizetoolbutton") && !ButtonRecord(SkinData(), "resizebutton"))
    return;
  if (!Flat() || MouseInControl()) {
    TskSkinSpeedButton::Paint();
    return;
  }
  if (!Down() && !trackMenuShown_) {
    PaintFlatMenuContent();
    return;
  }
  // Flat, pressed or with its menu open, the mouse elsewhere: the face still shows.
  if (SkinRecordIndex() == -1) {
    TskGraphicSkinCustomControl::Paint();
    return;
  }
  auto picture = NewPicture(Width(), Height());
  const TFreedWatch self{this};
  DrawButtonFace(picture.get(), trackMenuShown_ ? activeSkinRect_ : downSkinRect_, Down(), false);
  if (self.Freed()) return;
  DrawSkinPicture(this, Canvas(), picture.get(), AlphaBlend(), AlphaBlendValue());
}

void TskSkinMenuSpeedButton::PaintFlatMenuContent() {
  const AnsiString& name = SkinDataName();
  const bool ownKind = name == "toolbutton" || name == "bigtoolbutton" || name == "resizebutton" ||
                       name == "resizetoolbutton";
  const bool recorded = SkinRecordIndex() != -1;
  RECT content{0, 0, Width() - kTrackSize, Height()};
  RECT strip = TrackRect();
  if (recorded && !ownKind) {
    content = geo_.NewClRect;
    strip = RECT{content.right, 0, Width(), Height()};
  } else if (newStyle_ && trackPosition_ == sptpBottom) {
    content = RECT{0, 0, Width(), Height() - kTrackSize};
  }
  const TFreedWatch self{this};
  PaintFlatContent(&content);
  if (self.Freed()) return;
  if (recorded && !IsNullRect(menuMarkerFlatRect_) && geo_.SkinPicture) {
    DrawPiece(Canvas(), geo_.SkinPicture, menuMarkerFlatRect_, strip, menuMarkerTransparentColor_);
    return;
  }
  DrawArrow(Canvas(), strip, recorded ? SkinData()->SkinColors->cBtnText : clBtnText, 4);
}

void TskSkinMenuSpeedButton::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  const int w = Width(), h = Height();
  const bool hot = MouseInControl();
  const bool pressed = PressedLook();
  const RECT whole{0, 0, w, h};
  const RECT strip = TrackRect();
  RECT body = whole;
  if (newStyle_ && trackPosition_ == sptpBottom)
    body.bottom = strip.top;
  else
    body.right = strip.left;
  auto face = [c](const RECT& r, TFaceState state, bool framed) {
    TColor frame = clBtnShadow, fill = clBtnFace;
    if (state == kFaceDown)
      frame = kNavyFrame, fill = kPressed;
    else if (state == kFaceActive)
      frame = kNavyFrame, fill = kHot;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(r);
    if (!framed) return;
    c->Brush()->SetColor(frame);
    c->FrameRect(r);
  };
  if (newStyle_ && Flat() && !hot && !Down() && !trackMenuShown_) {
    // The new style's flat button lies plain on its face colour when idle.
    face(whole, kFaceNormal, false);
  } else if (trackButtonMode_) {
    // The split button: body and strip framed and filled each on its own;
    // with its menu open the body stays hot whatever the mouse does.
    TFaceState bodyState = kFaceNormal, stripState = kFaceNormal;
    if (trackMenuShown_)
      bodyState = kFaceActive, stripState = kFaceDown;
    else if (pressed)
      bodyState = stripState = kFaceDown;
    else if (hot)
      bodyState = stripState = kFaceActive;
    face(body, bodyState, true);
    face(strip, stripState, true);
  } else {
    face(whole, pressed ? kFaceDown : hot ? kFaceActive : kFaceNormal, true);
  }
  c->Font()->Assign(DefaultFont());
  if (!Enabled()) c->Font()->SetColor(clBtnShadow);
  const TFreedWatch self{this};
  if (CallOnPaint(c, body, pressed, hot)) {
    c->Brush()->SetStyle(bsClear);
    DrawContent(c, body, ShownCaption(), pressed, hot);
  }
  if (self.Freed()) return;
  const int shift = (pressed || trackMenuShown_) && !newStyle_ ? 2 : 0;
  RECT arrow = strip;
  OffsetRect(&arrow, shift, shift);
  DrawArrow(c, arrow, clBtnText, 4);
}

}  // namespace kelnor
