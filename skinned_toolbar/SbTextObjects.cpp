/*
 * Implements a family of skinned text controls (labels, check boxes, radio buttons, push buttons
 * and speed buttons) on one base that measures, paints and tracks the mouse for them. Measuring
 * and painting both go through LayoutCaptionAndImages, with the same margins, text flags and glyph
 * size. Input handlers keep pushed_ and pointerInside_ up to date, and painting turns those two
 * and the checked state into a skin state. Setting a checked value stores it first, then tells the
 * siblings of an exclusive group, then fires the click for the classes that report changes that
 * way. Caller event handlers may destroy a control, so several paths hold a TFreedWatch and stop
 * once it reports the object gone.
 */
#include "skinned_toolbar/SbTextObjects.h"

#include <algorithm>
#include <vector>

#include "framework/base/FreedWatch.h"
#include "framework/base/Filer.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/ShortCut.h"
#include "skinned_toolbar/SbBitmapHint.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbTextObject, TSbCustomControl)
KELNOR_IMPLEMENT(TSbCustomLabel, TSbTextObject)
KELNOR_IMPLEMENT(TSbLabel, TSbCustomLabel)
KELNOR_IMPLEMENT(TSbButtonControl, TSbTextObject)
KELNOR_IMPLEMENT(TSbCustomCheckButton, TSbButtonControl)
KELNOR_IMPLEMENT(TSbCustomCheckBox, TSbCustomCheckButton)
KELNOR_IMPLEMENT(TSbCheckBox, TSbCustomCheckBox)
KELNOR_IMPLEMENT(TSbCustomRadioButton, TSbCustomCheckButton)
KELNOR_IMPLEMENT(TSbRadioButton, TSbCustomRadioButton)
KELNOR_IMPLEMENT(TSbCustomButton, TSbButtonControl)
KELNOR_IMPLEMENT(TSbButton, TSbCustomButton)
KELNOR_IMPLEMENT(TSbCustomSpeedButton, TSbCustomButton)
KELNOR_IMPLEMENT(TSbSpeedButton, TSbCustomSpeedButton)

namespace {

TSbSkinKind SkinKind() { return GetSkinManager()->GetSkinKind(); }

// An empty rectangle adds nothing, so a control without a glyph measures as its text alone. When
// both are empty the result is b with its coordinates as they stand, where UnionRect would give
// zeros.
RECT UnionOf(const RECT& a, const RECT& b) {
  if (IsRectEmpty(&a)) return b;
  if (IsRectEmpty(&b)) return a;
  RECT u;
  UnionRect(&u, &a, &b);
  return u;
}


}  // namespace

bool SbIsAccel(WPARAM ch, const WideString& caption) { return IsAccelChar(static_cast<wchar_t>(ch), caption); }

// ---- Text object -----------------------------------------------------------

TSbTextObject::TSbTextObject(TComponent* owner) : TSbCustomControl(owner) {
  // The control is not opaque because with clNone, the colour set below, WMEraseBkgnd shows the
  // parent's background through it.
  controlStyle_ &= ~(csAcceptsControls | csOpaque);
  controlStyle_ |= csClickEvents | csDoubleClicks;
  SetColor(clNone);
  SetParentColor(false);
  SetTabStop(true);
  SetBounds(Left(), Top(), 100, 17);
  // The field is set directly because SetAutoSize would call AdjustSize and measure a control that
  // is still being constructed.
  autoSize_ = true;
  GetSkinManager()->RegisterControl(this);
}

TSbTextObject::~TSbTextObject() { GetSkinManager()->UnregisterControl(this); }

// Accepts 21 property names from a stream, three prefixes times seven parts, such as
// LinkFont.Color, and skips their values, so a form that carries them still loads. The null writer
// and the false flag keep them from being written back.
void TSbTextObject::DefineProperties(TFiler* filer) {
  TSbCustomControl::DefineProperties(filer);
  for (const char* prefix : {"LinkFont.", "EditButton.", "SpinButton."})
    for (const char* part : {"Charset", "Color", "Height", "Name", "Orientation", "Pitch", "Style"})
      filer->DefineProperty(AnsiString(prefix) + part, [](TReader* r) { r->SkipValue(); }, nullptr, false);
}

void TSbTextObject::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Invalidate();
}

void TSbTextObject::SetCaptionGlow(TSbGlowDirection v) {
  if (captionGlow_ == v) return;
  captionGlow_ = v;
  Invalidate();
}

void TSbTextObject::SetCaptionGlowColor(TColor v) {
  if (captionGlowColor_ == v) return;
  captionGlowColor_ = v;
  Invalidate();
}

void TSbTextObject::SetCaptionRotated(bool v) {
  if (captionRotated_ == v) return;
  captionRotated_ = v;
  Invalidate();
}

void TSbTextObject::SetDrawPushedCaption(bool v) {
  if (drawPushedCaption_ == v) return;
  drawPushedCaption_ = v;
  Invalidate();
}

void TSbTextObject::SetGlyphLayout(TSbGlyphLayout v) {
  if (glyphLayout_ == v) return;
  glyphLayout_ = v;
  Invalidate();
}

// The free notification is moved from the old list to the new one, so that Notification can clear
// images_ when the list is destroyed. The image size is part of the measured size, hence
// AdjustSize.
void TSbTextObject::SetImages(TCustomImageList* v) {
  if (images_ == v) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (images_) images_->FreeNotification(this);
  Invalidate();
  AdjustSize();
}

void TSbTextObject::SetImageIndex(int v) {
  if (imageIndex_ == v) return;
  imageIndex_ = v;
  Invalidate();
  AdjustSize();
}

void TSbTextObject::SetShowAccelChar(bool v) {
  if (showAccelChar_ == v) return;
  showAccelChar_ = v;
  Invalidate();
  AdjustSize();
}

void TSbTextObject::SetWrapping(TTextWrapping v) {
  if (wrapping_ == v) return;
  wrapping_ = v;
  Invalidate();
  AdjustSize();
}

void TSbTextObject::SetAutoSize(bool v) {
  TSbCustomControl::SetAutoSize(v);
  if (v) AdjustSize();
}

// Without this reset, images_ would point at a destroyed list, and the next measuring or painting
// would read it through ValidImage.
void TSbTextObject::Notification(TComponent* c, TOperation op) {
  TSbCustomControl::Notification(c, op);
  if (op == opRemove && c == images_) images_ = nullptr;
}

void TSbTextObject::SetCheckedValue(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  Invalidate();
}

// With checkDefaults set, the action fills in just what still has its default: a checked state of
// false and an image index of -1. A control whose index was set to 3 keeps 3. With checkDefaults
// clear, the action's values replace both.
void TSbTextObject::ActionChange(TObject* sender, bool checkDefaults) {
  TSbCustomControl::ActionChange(sender, checkDefaults);
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (!action) return;
  if (!checkDefaults || !GetChecked()) SetCheckedValue(action->Checked());
  if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->ImageIndex());
}

TControlActionLink* TSbTextObject::CreateActionLink() { return new TSbTextObjectActionLink(this); }

KELNOR_IMPLEMENT(TSbTextObjectActionLink, TUniControlActionLink)

// The action tells its clients before it takes the new value, so a client
// still showing the old value is the one that follows it.
bool TSbTextObjectActionLink::IsCheckedLinked() {
  auto* action = dynamic_cast<TCustomAction*>(action_);
  return TUniControlActionLink::IsCheckedLinked() && action && object_->Checked() == action->Checked();
}

bool TSbTextObjectActionLink::IsImageIndexLinked() {
  auto* action = dynamic_cast<TCustomAction*>(action_);
  return TUniControlActionLink::IsImageIndexLinked() && action && object_->ImageIndex() == action->ImageIndex();
}

void TSbTextObjectActionLink::SetChecked(bool v) {
  if (IsCheckedLinked()) object_->SetChecked(v);
}

void TSbTextObjectActionLink::SetImageIndex(int v) {
  if (IsImageIndexLinked()) object_->SetImageIndex(v);
}

void TSbTextObject::CaptionChanged() {
  Invalidate();
  AdjustSize();
}

// Clicks are ignored while the form loads, because setting a check box or radio button from the
// stream also comes through here and would fire OnClick. The repaint is requested before the
// handlers run, and the link is opened after them, if the object still exists.
void TSbTextObject::Click() {
  if (ComponentState() & csLoading) return;
  Invalidate();
  const TFreedWatch self{this};
  TSbCustomControl::Click();
  if (self.Freed()) return;
  ExecuteLink();
}

void TSbTextObject::ExecuteLink() {
  if (linkText_.empty()) return;
  // Wide all the way: an address or path outside the ANSI code page
  // reaches the shell whole.
  Seams().ShellExecuteWide(Application ? Application->Handle() : nullptr, L"open", linkText_, linkTextParams_, L"",
                           SW_SHOWNORMAL);
}

UINT TSbTextObject::GetTextFlags() {
  UINT flags = DT_EXPANDTABS;
  TAlignment a = alignment_;
  // Right-to-left layout mirrors left and right and leaves centre alone: taLeftJustify becomes
  // taRightJustify and ends as DT_RIGHT.
  if (UseRightToLeftAlignment()) {
    if (a == taLeftJustify)
      a = taRightJustify;
    else if (a == taRightJustify)
      a = taLeftJustify;
  }
  flags |= a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT;
  switch (wrapping_) {
    case twNone: flags |= DT_SINGLELINE; break;
    case twEndEllipsis: flags |= DT_SINGLELINE | DT_END_ELLIPSIS; break;
    case twPathEllipsis: flags |= DT_SINGLELINE | DT_PATH_ELLIPSIS; break;
    case twWrap: flags |= DT_WORDBREAK; break;
  }
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  // Windows can ask for accelerator underlines to stay hidden until the keyboard is used. The
  // state is asked of the control's own window, so the question waits until there is one;
  // DT_HIDEPREFIX then drops the underline but still treats the ampersand as a prefix.
  if (HandleAllocated() && (SendMessageA(Handle(), WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL)) flags |= DT_HIDEPREFIX;
  return flags | DrawTextBiDiModeFlagsReadingOnly();
}

// Starts from the control's own list and index, lets OnGetImageIndex replace either, and then
// checks the result. A null list, -1 or an index equal to Count() gives false, and callers use the
// two outputs after true alone. The handler runs for measuring as well as for painting, so its
// answers should agree between the two.
bool TSbTextObject::ValidImage(TCustomImageList*& images, int& index) {
  images = images_;
  index = imageIndex_;
  DoGetImageIndex(images, index);
  return images && index >= 0 && index < images->Count();
}

void TSbTextObject::DoGetImageIndex(TCustomImageList*& images, int& index) {
  if (OnGetImageIndex) OnGetImageIndex(this, images, index);
}

SIZE TSbTextObject::GetGlyphSize() {
  TCustomImageList* images;
  int index;
  if (ValidImage(images, index)) return SIZE{images->Width(), images->Height()};
  return SIZE{0, 0};
}

static int LayoutAlignment(TAlignment a, bool rtl) {
  if (a == taCenter) return sbaCenter;
  // The comparison works as an exclusive or: right-justified text goes right in normal layout and
  // left in right-to-left layout, and left-justified text does the opposite.
  if ((a == taRightJustify) != rtl) return sbaRight;
  return sbaLeft;
}

// Lays out the caption and glyph within the client area less the margins, without drawing them,
// and answers the rectangle around both. The font goes through AdjustFont first, as it does in
// Paint, so that a change of style counts in the measured size.
RECT TSbTextObject::CalcTextRects(TCanvas* canvas, RECT& textRect, RECT& glyphRect) {
  RECT area = ClientRect();
  const RECT m = GetTextMargins();
  area.left += m.left;
  area.top += m.top;
  area.right -= m.right;
  area.bottom -= m.bottom;
  canvas->SetFont(Font());
  AdjustFont(canvas->Font());
  RECT right;
  LayoutCaptionAndImages(canvas, area, WideCaption(), LayoutAlignment(alignment_, UseRightToLeftAlignment()),
                         GetTextFlags(), GetGlyphSize(), SIZE{0, 0}, glyphLayout_, drawPushedCaption_ && IsPushed(),
                         textRect, glyphRect, right, false);
  return UnionOf(textRect, glyphRect);
}

void TSbTextObject::CalcAutoSize(int& newWidth, int& newHeight) {
  TBitmap measure;
  MakeMeasuringBitmap(measure);
  RECT t, g;
  const RECT u = CalcTextRects(measure.Canvas(), t, g);
  newHeight = u.bottom - u.top;
  // The width follows the text under twNone alone. Wrapped or shortened text depends on the width
  // it is given, so in those modes the caller's width stands and just the height is computed.
  if (wrapping_ == twNone) newWidth = u.right - u.left;
}

bool TSbTextObject::CanAutoSize(int& newWidth, int& newHeight) {
  // autoSizing_ stops a nested call: measuring can run the OnGetImageIndex handler, and a property
  // set there can lead back here through AdjustSize. While loading or reading, the properties are
  // incomplete, so no size is computed.
  if (autoSizing_ || (ComponentState() & (csLoading | csReading))) return false;
  autoSizing_ = true;
  auto done = ScopeExit([&] { autoSizing_ = false; });
  CalcAutoSize(newWidth, newHeight);
  return true;
}

// A link looks like one while the pointer is over it: underlined, and blue, since a colour value
// holds blue in its high byte and red in its low one.
void TSbTextObject::AdjustFont(TFont* font) {
  if (!linkText_.empty() && pointerInside_) {
    font->SetColor(static_cast<TColor>(0xFF0000));
    font->SetStyle(font->Style() | fsUnderline);
  }
}

TSbSkinStatesType TSbTextObject::CurrentState() {
  return TSbSkinOptions::GetState(Enabled(), IsPushed(), pointerInside_, GetChecked());
}

void TSbTextObject::AdjustFontColor(TFont* font, TSbSkinComponentsType component) {
  if (!linkText_.empty() && pointerInside_) {
    // The call names the base class because the derived AdjustFont methods call AdjustFontColor;
    // an unqualified call would come back here without end.
    TSbTextObject::AdjustFont(font);
    return;
  }
  // A font colour the user chose wins over the skin. Just clWindowText and clNone count as not
  // chosen and are replaced by the skin's text colour.
  if (font->Color() != clWindowText && font->Color() != clNone) return;
  TSbSkinStatesType state = CurrentState();
  // A label does not react to hovering or pressing, so every state except disabled takes the
  // normal colour.
  if (component == skncLabel && state != sknsDisabled) state = sknsNormal;
  const TColor c = CurrentSkin()->GetTextColor(component, state);
  if (c != clNone) font->SetColor(c);
}

bool TSbTextObject::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  bool paintDefault = true;
  if (OnDraw) OnDraw(this, canvas, r, stage, paintDefault);
  return paintDefault;
}

void TSbTextObject::DoDrawText(TCanvas* canvas, RECT& r, UINT flags) {
  WideString caption = WideCaption();
  // With DT_CALCRECT the caller wants the size of the text: r is passed on for measuring and
  // nothing else happens, neither handlers nor glyph nor focus rectangle.
  if (flags & DT_CALCRECT) {
    DrawTextWithEffect(canvas, caption, r, flags, gldNone, clNone, sbtoLevel);
    return;
  }
  canvas->Brush()->SetStyle(bsClear);
  const RECT client = ClientRect();
  const TSbSkinStatesType state = CurrentState();
  bool paintDefault = true;
  // The handler may free the control, its parent or its form.
  const TFreedWatch self{this};
  // Clearing paintDefault in this stage suppresses both caption and glyph. The second call, after
  // the painting, has its own flag, which decides about the focus rectangle.
  if (OnDrawCaption) OnDrawCaption(this, canvas, client, state, caption, r, flags, false, pstPrePaint, paintDefault);
  if (self.Freed()) return;
  RECT textRect{}, glyphRect{}, right;
  if (paintDefault) {
    LayoutCaptionAndImages(canvas, r, caption, LayoutAlignment(alignment_, UseRightToLeftAlignment()), flags,
                           GetGlyphSize(), SIZE{0, 0}, glyphLayout_, drawPushedCaption_ && IsPushed(), textRect,
                           glyphRect, right, captionRotated_);
    if (!IsCaptionHidden() && !caption.empty()) {
      const int orientation = captionRotated_ ? sbtoUp : sbtoLevel;
      // Without a skin, disabled text gets the classic etched look: a highlight copy one pixel
      // right and down, then the grey text over it. The order matters, since the grey copy must
      // end on top. With a skin, the disabled colour was already chosen in AdjustFontColor.
      if (!Enabled() && SkinKind() == skkNone) {
        const TColor old = canvas->Font()->Color();
        RECT shifted = textRect;
        OffsetRect(&shifted, 1, 1);
        canvas->Font()->SetColor(clBtnHighlight);
        DrawTextWithEffect(canvas, caption, shifted, flags, captionGlow_, captionGlowColor_, orientation);
        canvas->Font()->SetColor(clGrayText);
        RECT plain = textRect;
        DrawTextWithEffect(canvas, caption, plain, flags, captionGlow_, captionGlowColor_, orientation);
        canvas->Font()->SetColor(old);
      } else {
        // The draw call gets a copy, so textRect reaches GetFocusRect below unchanged.
        RECT plain = textRect;
        DrawTextWithEffect(canvas, caption, plain, flags, captionGlow_, captionGlowColor_, orientation);
      }
    }
    DrawGlyph(canvas, glyphRect);
  }
  paintDefault = true;
  if (OnDrawCaption) OnDrawCaption(this, canvas, client, state, caption, r, flags, false, pstPostPaint, paintDefault);
  if (self.Freed()) return;
  if (paintDefault && CanDrawFocusRect()) DrawFocusRectBW(canvas, GetFocusRect(client, textRect, glyphRect));
}

RECT TSbTextObject::GetFocusRect(const RECT&, const RECT& textRect, const RECT&) {
  if (WideCaption().empty()) return RECT{0, 0, 0, 0};
  RECT r = textRect;
  InflateRect(&r, 1, 1);
  return r;
}

void TSbTextObject::DrawGlyph(TCanvas* canvas, const RECT& glyphRect) {
  TCustomImageList* images;
  int index;
  if (ValidImage(images, index)) DrawImage(canvas, glyphRect, images, index, Enabled(), true);
}

// Paints in three steps: the item's background stage over the whole client area, the caption and
// glyph inside the margins, then the item's closing stage. AdjustFont comes after SetFont because
// it decides by the control's own colour whether the skin may replace it.
void TSbTextObject::Paint() {
  TCanvas* c = Canvas();
  const RECT client = ClientRect();
  c->SetFont(Font());
  AdjustFont(c->Font());
  // The draw handlers may free the object: nothing of it is drawn then.
  const TFreedWatch self{this};
  DoDrawItem(c, client, pstPrePaint);
  if (self.Freed()) return;
  RECT area = client;
  const RECT m = GetTextMargins();
  area.left += m.left;
  area.top += m.top;
  area.right -= m.right;
  area.bottom -= m.bottom;
  DoDrawText(c, area, GetTextFlags());
  if (self.Freed()) return;
  DoDrawItem(c, client, pstPostPaint);
}

void TSbTextObject::WMEraseBkgnd(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  RECT r = ClientRect();
  // clNone means see-through: the parent paints its background into this window. Without a parent
  // there is nothing to show, and the button face colour is used instead.
  if (Color() == clNone && Parent()) {
    DrawParentBackground(this, dc, r);
  } else {
    HBRUSH b = CreateSolidBrush(ColorToRGB(Color() == clNone ? clBtnFace : Color()));
    ::FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // A nonzero result tells Windows the background is done, so it does not erase again.
  m.Result = 1;
}

void TSbTextObject::DoMouseEnter() {
  Invalidate();
  if (OnMouseEnter && !TearingDown()) OnMouseEnter(this);
}

void TSbTextObject::DoMouseLeave() {
  Invalidate();
  if (OnMouseLeave && !TearingDown()) OnMouseLeave(this);
}

void TSbTextObject::CMMouseEnter(TMessage& m) {
  if (m.LParam != 0) {  // a child's notification passing through
    TSbCustomControl::CMMouseEnter(m);
    return;
  }
  // The flag makes a repeated enter message harmless: the repaint and OnMouseEnter happen on the
  // change from outside to inside alone. MouseDown and KeyDown also set the flag, without raising
  // the event.
  if (!pointerInside_) {
    pointerInside_ = true;
    DoMouseEnter();
  }
  // The parent gets the message with this control in LParam, which is how it tells a child's
  // notification from its own.
  if (Parent()) Parent()->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
}

void TSbTextObject::CMMouseLeave(TMessage& m) {
  if (m.LParam != 0) {
    TSbCustomControl::CMMouseLeave(m);
    return;
  }
  if (pointerInside_) {
    pointerInside_ = false;
    DoMouseLeave();
  }
  if (Parent()) Parent()->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
}

void TSbTextObject::CMEnabledChanged(TMessage& m) {
  TSbCustomControl::CMEnabledChanged(m);
  // A disabled window gets no mouse input, so a leave might not arrive afterwards. The hot state
  // is dropped here instead, with the same event as a real leave.
  if (!Enabled() && pointerInside_) {
    pointerInside_ = false;
    DoMouseLeave();
    Perform(CM_CANCELMODE, 0, 0);
  }
}

void TSbTextObject::WMKillFocus(TMessage& m) {
  // A Space press still held when the focus goes is forgotten here; KeyUp asks for pushed_, so a
  // later release does not click.
  pushed_ = false;
  TSbCustomControl::WMKillFocus(m);
  Invalidate();
}

void TSbTextObject::SkinChanged(TMessage&) {
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

// While a press holds the mouse, the moves keep coming here even when the cursor is over another
// window. Comparing the window under the cursor with this one finds the crossing, and the LParam
// of 0 marks the message as the control's own.
void TSbTextObject::UpdateTracking() {
  if (!HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  const bool inside = WindowFromPoint(p) == Handle();
  if (inside != pointerInside_) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
}

void TSbTextObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled() && !pushed_) {
    pushed_ = true;
    pointerInside_ = true;
    // TabStop only steers the Tab key: a click focuses an unchecked radio
    // button too, which the focus then checks.
    if (CanFocus() && !Focused()) {
      // The press gives the focus; the click that follows does the rest.
      focusingByPress_ = true;
      auto done = ScopeExit([this] { focusingByPress_ = false; });
      SetFocus();
    } else
      Invalidate();
  }
  TSbCustomControl::MouseDown(button, shift, x, y);
}

void TSbTextObject::MouseMove(TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TSbCustomControl::MouseMove(shift, x, y);
  if (self.Freed()) return;
  if (pushed_) UpdateTracking();
}

void TSbTextObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // pushed_ is cleared before the inherited method runs, so handlers called from there see the
  // control released.
  pushed_ = false;
  Invalidate();
  TSbCustomControl::MouseUp(button, shift, x, y);
}

// Space stands in for a mouse press in classes that set spacePresses_. pointerInside_ is set too,
// so the control shows as pressed wherever the cursor is; KeyUp clears both and then clicks.
void TSbTextObject::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_SPACE && spacePresses_) {
    pushed_ = true;
    pointerInside_ = true;
    Invalidate();
  }
  TSbCustomControl::KeyDown(key, shift);
}

void TSbTextObject::KeyUp(WORD& key, TShiftState shift) {
  // Asking for pushed_ means the key must also have gone down here: a Space pressed in another
  // control and released in this one does nothing.
  if (key == VK_SPACE && spacePresses_ && pushed_) {
    pushed_ = false;
    pointerInside_ = false;
    Click();
    Invalidate();
  }
  TSbCustomControl::KeyUp(key, shift);
}

bool TSbTextObject::DoDrawHint(TBitmap* bitmap, WideString& hint) {
  bool paintDefault = true;
  if (OnDrawHint && !TearingDown()) OnDrawHint(this, bitmap, hint, paintDefault);
  return paintDefault;
}

namespace {

// Sizes the hint bitmap to the text with a margin and paints its
// background; answers the text's size.
SIZE PrepareHintBitmap(TBitmap* bitmap, const WideString& text) {
  TCanvas* c = bitmap->Canvas();
  if (Screen) c->SetFont(Screen->HintFont());
  c->Font()->SetColor(clInfoText);
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clInfoBk);
  c->Brush()->SetStyle(bsSolid);
  RECT r{0, 0, 1, 1};
  DrawTextW(SbTextDC(c), text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
  const SIZE size{r.right - r.left, r.bottom - r.top};
  // Adds 8 pixels to the width and 4 to the height: text of 60 by 13 gives a bitmap of 68 by 17.
  bitmap->SetSize(size.cx + 8, size.cy + 4);
  PaintHintBackground(c, RECT{0, 0, bitmap->Width(), bitmap->Height()});
  return size;
}

}  // namespace

// Draws the hint into a bitmap and hands that to TBitmapHint instead of letting plain text be
// shown. The handler sees the bitmap after its background is painted and before the text is; if it
// clears paintDefault, info stays as the caller filled it.
void TSbTextObject::CMHintShow(TMessage& m) {
  auto* info = reinterpret_cast<THintInfo*>(m.LParam);
  m.Result = 0;
  if (!info) return;
  WideString text = WideHint();
  // Only the part before the bar is shown: "Open|Opens a file" gives "Open".
  if (const size_t bar = text.find(L'|'); bar != WideString::npos) text.resize(bar);
  TBitmap* bitmap = HintBitmap();
  SIZE size = PrepareHintBitmap(bitmap, text);
  const WideString before = text;
  if (!DoDrawHint(bitmap, text)) return;
  info->HintStr = WideToAnsi(text);
  info->CursorRect = ClientRect();
  info->HintWindowClass = TBitmapHint::StaticClass();
  info->HintData = bitmap;
  info->HideTimeout = 60000;
  // Text changed by the handler needs a new size, so the bitmap is measured and painted again.
  // Anything the handler drew on it is lost in that case.
  if (text != before) size = PrepareHintBitmap(bitmap, text);
  RECT r{0, 0, size.cx, size.cy};
  // For text of 60 by 13 in a bitmap of 68 by 17 the offset is (68 - 60) / 2 - 2 = 2 across and
  // (17 - 13) / 2 = 2 down, which leaves 6 pixels free on the right.
  OffsetRect(&r, (bitmap->Width() - size.cx) / 2 - 2, (bitmap->Height() - size.cy) / 2);
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetStyle(bsClear);
  DrawTextWithEffect(c, text, r, DT_NOPREFIX, gldNone, clNone, sbtoLevel);
  c->Brush()->SetStyle(bsSolid);
}

// A link caption shows the hand while the pointer is over it.
void TSbTextObject::WMSetCursor(TMessage& m) {
  // The hand appears just while the screen cursor is the default one, so a cursor set for the
  // whole application, such as an hourglass, stays visible. It is not shown at design time either.
  if (pointerInside_ && !linkText_.empty() && !(ComponentState() & csDesigning) && Screen &&
      Screen->Cursor() == crDefault && LOWORD(m.LParam) == HTCLIENT) {
    RegisterSbCursors();
    ::SetCursor(Screen->Cursors(crSbHandPoint));
    m.Result = 1;
    return;
  }
  TSbCustomControl::WMSetCursor(m);
}

// ---- Label -----------------------------------------------------------------

TSbCustomLabel::TSbCustomLabel(TComponent* owner) : TSbTextObject(owner) { SetTabStop(false); }

void TSbCustomLabel::SetFocusControl(TWinControl* c) {
  if (focusControl_ == c) return;
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = c;
  if (focusControl_) focusControl_->FreeNotification(this);
}

void TSbCustomLabel::SetUnderline(bool v) {
  if (underline_ == v) return;
  underline_ = v;
  Invalidate();
  // CalcAutoSize adds one row for the line, so switching it on or off changes the height.
  AdjustSize();
}

void TSbCustomLabel::SetUnderlineColor(TColor v) {
  underlineColor_ = v;
  Invalidate();
}

void TSbCustomLabel::Notification(TComponent* c, TOperation op) {
  TSbTextObject::Notification(c, op);
  if (op == opRemove && c == focusControl_) focusControl_ = nullptr;
}

void TSbCustomLabel::AdjustFont(TFont* font) { AdjustFontColor(font, skncLabel); }

bool TSbCustomLabel::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  const bool paintDefault = TSbTextObject::DoDrawItem(canvas, r, stage);
  // The line takes the last row of the client area: with a height of 18 it is drawn at y = 17.
  if (paintDefault && stage == pstPrePaint && underline_)
    DrawLineColor(canvas, r.left, r.bottom - 1, r.right, r.bottom - 1, underlineColor_);
  return paintDefault;
}

// The accelerator focuses the control the label names, or clicks the label
// when that control cannot take the focus now or has it already.
void TSbCustomLabel::CMDialogChar(TMessage& m) {
  if (!Enabled() || !SbIsAccel(m.WParam, WideCaption())) return;
  if (CanFocusControl(focusControl_))
    focusControl_->SetFocus();
  else
    Click();
  m.Result = 1;
}

void TSbCustomLabel::CalcAutoSize(int& newWidth, int& newHeight) {
  TSbTextObject::CalcAutoSize(newWidth, newHeight);
  if (underline_) ++newHeight;
}

// ---- Button controls -------------------------------------------------------

TSbButtonControl::TSbButtonControl(TComponent* owner) : TSbTextObject(owner) { controlStyle_ &= ~csDoubleClicks; }

// Walks up from the control to the form, and one hidden or disabled ancestor is enough to refuse.
// The form is tested first, since the loop stops before it; a control without a form cannot take
// the focus.
bool TSbButtonControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->Visible() || !form->Enabled()) return false;
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TSbButtonControl::SetGroupIndex(int v) {
  if (groupIndex_ == v) return;
  groupIndex_ = v;
  UpdateExclusive();
}

void TSbButtonControl::SetAllowAllUp(bool v) {
  if (allowAllUp_ == v) return;
  allowAllUp_ = v;
  UpdateExclusive();
}

void TSbButtonControl::SetCheckedValue(bool v) {
  if (GetChecked() == v) return;
  // The value is stored before the group is told, because the siblings ask the sender for its
  // checked state when the message reaches them.
  TSbTextObject::SetCheckedValue(v);
  if (v) UpdateExclusive();
}

// Sends the group message to each control of the same parent, this one included; the receivers
// sort out whether it concerns them. Perform delivers it at once, so the siblings have reacted by
// the time this returns.
void TSbButtonControl::UpdateExclusive() {
  if (!Parent() || !IsExclusive()) return;
  TWinControl* parent = Parent();
  for (int i = 0; i < parent->ControlCount(); ++i)
    parent->Controls(i)->Perform(SbExclusiveGroupMessage, static_cast<WPARAM>(groupIndex_),
                                 reinterpret_cast<LPARAM>(this));
}

void TSbButtonControl::CMExclusiveGroup(TMessage& m) {
  auto* sender = reinterpret_cast<TSbButtonControl*>(m.LParam);
  // Only another control of exactly the same class with the same group index reacts: a check box
  // and a radio button that both have group 1 leave each other alone.
  if (static_cast<int>(m.WParam) != groupIndex_ || sender == this || sender->ClassType() != ClassType()) return;
  // The sender's setting is copied so that the whole group shares one value. Unchecking below does
  // not send the message again, since that is done for true alone, and so the exchange ends here.
  allowAllUp_ = sender->allowAllUp_;
  if (sender->GetChecked() && GetChecked()) SetCheckedValue(false);
}

void TSbButtonControl::CMDialogChar(TMessage& m) {
  if (!Enabled() || !showAccelChar_ || !SbIsAccel(m.WParam, WideCaption())) return;
  if (!CanFocus() || !Visible()) return;
  // On a radio button the new focus already checks it through DoEnter; the Click that follows then
  // finds it checked and does nothing, so OnClick fires once.
  SetFocus();
  Click();
  m.Result = 1;
}

// Fires the click for a change that has already been made. The flag tells the overridden Click
// methods to run the handlers instead of toggling; without it a check box would go from SetState
// to Click to Toggle and back to SetState.
void TSbButtonControl::ClickByCode() {
  clickByCode_ = true;
  auto done = ScopeExit([&] { clickByCode_ = false; });
  Click();
}

TSbCustomCheckButton::TSbCustomCheckButton(TComponent* owner) : TSbButtonControl(owner) {}

SIZE TSbCustomCheckButton::GetGlyphSize() {
  SIZE s = TSbButtonControl::GetGlyphSize();
  // Without a usable image the box is drawn by the skin code, and 13 by 13 pixels are kept for it
  // in the layout.
  if (s.cx == 0 || s.cy == 0) s = SIZE{13, 13};
  return s;
}

void TSbCustomCheckButton::CalcAutoSize(int& newWidth, int& newHeight) {
  TSbButtonControl::CalcAutoSize(newWidth, newHeight);
  if (wrapping_ == twNone) ++newWidth;
  // The two rows match the single pixel by which GetFocusRect grows the text above and below:
  // content 15 high gives a control 17 high.
  newHeight += 2;
}

// ---- Check box -------------------------------------------------------------

TSbCustomCheckBox::TSbCustomCheckBox(TComponent* owner) : TSbCustomCheckButton(owner) { spacePresses_ = true; }

// Every change of state, by the user or by code, fires OnClick once.
void TSbCustomCheckBox::SetState(TCheckBoxState v) {
  if (state_ == v) return;
  state_ = v;
  // The grey state counts as not checked, so checked_ alone cannot tell it from unchecked; state_
  // is the full value.
  checked_ = v == cbChecked;
  Invalidate();
  ClickByCode();
}

void TSbCustomCheckBox::SetCheckedValue(bool v) {
  // A grey box already reports false, so setting false must still go on to move it to unchecked.
  if (v == GetChecked() && state_ != cbGrayed) return;
  checked_ = v;
  // checked_ and the siblings are settled before SetState fires OnClick, so a handler sees a group
  // with the others already unchecked.
  if (v) UpdateExclusive();
  SetState(v ? cbChecked : cbUnchecked);
}

// With allowGrayed_ the cycle is unchecked, grey, checked, unchecked; without it the grey step is
// left out. A box set to grey by code still moves on to checked.
void TSbCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

// A user's click just changes the state. SetState then calls back through ClickByCode, and that
// second pass fires OnClick, so each click gives one event.
void TSbCustomCheckBox::Click() {
  if (clickByCode_)
    TSbCustomCheckButton::Click();
  else
    Toggle();
}

void TSbCustomCheckBox::AdjustFont(TFont* font) { AdjustFontColor(font, skncCheckBox); }

void TSbCustomCheckBox::DrawGlyph(TCanvas* canvas, const RECT& glyphRect) {
  TCustomImageList* images;
  int index;
  // A valid image takes the place of the drawn box. OnGetImageIndex can then choose a different
  // image for each state.
  if (ValidImage(images, index)) {
    TSbCustomCheckButton::DrawGlyph(canvas, glyphRect);
    return;
  }
  PaintSkinnedCheckBox(canvas, glyphRect, Enabled(), IsPushed(), pointerInside_,
                       state_ == cbChecked ? sbcsChecked : state_ == cbGrayed ? sbcsGrayed : sbcsUnchecked);
}

// ---- Radio button ----------------------------------------------------------

TSbCustomRadioButton::TSbCustomRadioButton(TComponent* owner) : TSbCustomCheckButton(owner) {
  // Turns double clicks back on, which the shared button constructor switched off.
  controlStyle_ |= csDoubleClicks;
  SetTabStop(false);
}

void TSbCustomRadioButton::SetCheckedValue(bool v) {
  const bool was = checked_;
  if (was != v) {
    checked_ = v;
    Invalidate();
    if (v) UpdateExclusive();
  }
  // The tab stop follows the check, so the Tab key reaches the checked button of a group and
  // passes the others. It is set even when the value did not change.
  SetTabStop(v);
  // Only becoming checked fires OnClick; being unchecked by a sibling is silent, unlike in a check
  // box. The old value was saved at the top because checked_ has been overwritten by now.
  if (v && !was) ClickByCode();
}

void TSbCustomRadioButton::Toggle() { SetChecked(true); }

// A click by the user on a button that is already checked does nothing, not even OnClick, since
// only another button of the group can uncheck it.
void TSbCustomRadioButton::Click() {
  if (clickByCode_)
    TSbCustomCheckButton::Click();
  else if (!checked_)
    Toggle();
}

// Focus from the keyboard checks the button; focus from a press leaves
// that to the click, so one click checks it with one OnClick, and a press
// let go outside checks nothing.
void TSbCustomRadioButton::DoEnter() {
  TSbCustomCheckButton::DoEnter();
  if (!checked_ && !TearingDown() && !focusingByPress_) SetChecked(true);
}

void TSbCustomRadioButton::AdjustFont(TFont* font) { AdjustFontColor(font, skncRadioButton); }

void TSbCustomRadioButton::DrawGlyph(TCanvas* canvas, const RECT& glyphRect) {
  TCustomImageList* images;
  int index;
  if (ValidImage(images, index)) {
    TSbCustomCheckButton::DrawGlyph(canvas, glyphRect);
    return;
  }
  PaintSkinnedRadioButton(canvas, glyphRect, Enabled(), IsPushed(), pointerInside_, checked_);
}

// ---- Button ----------------------------------------------------------------

TSbCustomButton::TSbCustomButton(TComponent* owner)
    : TSbButtonControl(owner), bitmap_(new TBitmap), popupControl_(this) {
  // Drawing into the bitmap or loading it later also repaints the button, without going through
  // SetBitmap.
  bitmap_->OnChange = TNotifyEvent(this, &TSbCustomButton::BitmapChange);
  spacePresses_ = true;
  alignment_ = taCenter;
  autoSize_ = false;
  SetBounds(Left(), Top(), 75, 25);
}

TSbCustomButton::~TSbCustomButton() {
  // The timer's handler points at this object, so the timer has to go before the object does.
  StopRepeat();
  delete bitmap_;
  bitmap_ = nullptr;
}

void TSbCustomButton::SetBitmap(TBitmap* v) {
  // Copies the picture into the button's own bitmap; the caller keeps v, and the OnChange handler
  // stays attached.
  bitmap_->Assign(v);
  Invalidate();
}

void TSbCustomButton::BitmapChange(TObject*) { Invalidate(); }

void TSbCustomButton::SetBitmapTransparent(bool v) {
  if (bitmapTransparent_ == v) return;
  bitmapTransparent_ = v;
  Invalidate();
}

void TSbCustomButton::SetDropDownMenu(TPopupMenu* v) {
  if (dropDownMenu_ == v) return;
  if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
  dropDownMenu_ = v;
  if (dropDownMenu_) dropDownMenu_->FreeNotification(this);
  Invalidate();
}

void TSbCustomButton::SetDropDownArrow(bool v) {
  if (dropDownArrow_ == v) return;
  dropDownArrow_ = v;
  Invalidate();
}

void TSbCustomButton::Notification(TComponent* c, TOperation op) {
  TSbButtonControl::Notification(c, op);
  if (op == opRemove && c == dropDownMenu_) dropDownMenu_ = nullptr;
}

RECT TSbCustomButton::GetTextMargins() {
  // The right margin grows from 8 to 17 pixels when there is both an arrow and a menu, which keeps
  // the caption clear of the arrow.
  return RECT{8, 2, 8 + (dropDownArrow_ && dropDownMenu_ ? 9 : 0), 2};
}

void TSbCustomButton::DrawDropDownArrow(TCanvas* canvas, const RECT& r) {
  if (!dropDownArrow_ || !dropDownMenu_) return;
  // Centres the arrow in the right margin. For a button of 75 by 25 with a margin of 17, x is (58
  // + 75) / 2 - 1 = 65 and y is 25 / 2 - 1 = 11.
  const int x = ((r.right - GetTextMargins().right) + r.right) / 2 - 1;
  const int y = (r.top + r.bottom) / 2 - 1;
  DrawTriangleArrow(canvas, x, y, 2, false, true, canvas->Font()->Color());
}

void TSbCustomButton::CMPopupMenuClosed(TMessage&) {
  dropDownShowing_ = false;
  Invalidate();
}

// Drops queued mouse presses that fall on this button, so that the press which closed its menu
// does not open it again at once. All other button messages are put back in their order.
void TSbCustomButton::PurgeButtonClicks() {
  if (!HandleAllocated()) return;
  RECT bounds;
  GetWindowRect(Handle(), &bounds);
  // The kept messages are collected first and posted after the loop; posting them inside it would
  // make PeekMessageW find them again without end.
  std::vector<MSG> keep;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    // PeekMessageW can return WM_QUIT whatever filter it is given. Having removed it, the code
    // must post it again, or the application's message loop would miss it.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                       msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK ||
                       msg.message == WM_MBUTTONDOWN || msg.message == WM_MBUTTONDBLCLK;
    // The position is relative to the message's window and signed: 0xFFFB in the low word means
    // -5, not 65531. It is converted to screen coordinates to compare with the window rectangle.
    POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    if (msg.hwnd) ::ClientToScreen(msg.hwnd, &p);
    if (press && PtInRect(&bounds, p)) continue;
    keep.push_back(msg);
  }
  for (const MSG& k : keep) PostMessageW(k.hwnd, k.message, k.wParam, k.lParam);
}

void TSbCustomButton::StopRepeat() {
  delete repeatTimer_;
  repeatTimer_ = nullptr;
}

// A repeating button clicks on the press itself, waits 400 ms for the next click and then repeats
// every 100 ms; RepeatTimerTick shortens the interval. The timer has no owner, so StopRepeat is
// what frees it.
void TSbCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TSbButtonControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled() || !repeating_) return;
  Click();
  // The release must not click a second time.
  controlState_ &= ~csClicked;
  if (!repeatTimer_) {
    repeatTimer_ = new TTimer(nullptr);
    repeatTimer_->SetOnTimer(TNotifyEvent(this, &TSbCustomButton::RepeatTimerTick));
  }
  repeatTimer_->SetInterval(400);
  repeatTimer_->SetEnabled(true);
}

void TSbCustomButton::RepeatTimerTick(TObject*) {
  if (!repeatTimer_) return;
  repeatTimer_->SetInterval(100);
  if (!repeating_) {
    StopRepeat();
    return;
  }
  // When the button is not shown as pushed, the tick passes without a click but the timer goes on,
  // so repeating resumes if the pushed state returns.
  if (IsPushed()) Click();
}

void TSbCustomButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) StopRepeat();
  TSbButtonControl::MouseUp(button, shift, x, y);
}

void TSbCustomButton::WMCancelMode(TMessage& m) {
  // When the system cancels the mouse capture no button release follows, so the timer is stopped
  // here as well.
  StopRepeat();
  TSbButtonControl::WMCancelMode(m);
}

void TSbCustomButton::SetFlat(bool v) {
  if (flat_ == v) return;
  flat_ = v;
  Invalidate();
}

void TSbCustomButton::SetDefault(bool v) {
  if (default_ == v) return;
  default_ = v;
  if (HandleAllocated()) {
    TCustomForm* form = GetParentForm(this);
    // Sends itself the focus message with the current active control, so CMFocusChanged works out
    // again whether this is the default button now.
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form ? form->ActiveControl() : nullptr));
  }
  Invalidate();
}

void TSbCustomButton::CreateWnd() {
  TSbButtonControl::CreateWnd();
  // SetDefault only stores the flag while there is no window, so the active state is brought into
  // line once the window is created.
  isActiveDefault_ = default_;
}

// While a skinned button has the focus it is the default one; otherwise
// the button marked Default is.
void TSbCustomButton::CMFocusChanged(TMessage& m) {
  auto* focused = reinterpret_cast<TControl*>(m.LParam);
  const bool active = dynamic_cast<TSbCustomButton*>(focused) ? focused == this : default_;
  if (active == isActiveDefault_) return;
  isActiveDefault_ = active;
  Invalidate();
}

void TSbCustomButton::Click() {
  if (!repeating_) {
    if (TPopupMenu* menu = GetDropDownMenu()) {
      // The menu drops down instead of a click; the button looks pushed
      // while it is open.
      dropDownShowing_ = true;
      // The menu takes over the mouse, so the hot state is ended and the capture released first;
      // neither a leave nor a release can be relied on while it is open.
      if (pointerInside_) Perform(CM_MOUSELEAVE, 0, 0);
      if (GetCapture() == (HandleAllocated() ? Handle() : nullptr)) ReleaseCapture();
      menu->SetPopupComponent(this);
      // Runs when this branch returns, whichever way the menu was shown. In the plain case
      // dropDownShowing_ is already reset by then, because the inner guard is destroyed first, so
      // the repaint shows the button released.
      auto after = ScopeExit([&] {
        Invalidate();
        PurgeButtonClicks();
      });
      if (auto* anchored = dynamic_cast<IControlPopupMenu*>(menu)) {
        // On success the flag stays set until CMPopupMenuClosed arrives; on failure no menu
        // opened, so it is cleared right away.
        if (!anchored->InternalPopup(0, 0, false, popupControl_)) dropDownShowing_ = false;
      } else {
        auto closed = ScopeExit([&] { dropDownShowing_ = false; });
        // The menu opens at the button's lower left corner, in screen coordinates.
        const POINT at = ClientToScreen(POINT{0, Height()});
        menu->Popup(at.x, at.y);
      }
      return;
    }
    // The modal result is set before the handlers run, so an OnClick handler can still change it
    // to keep the dialog open.
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
  }
  TSbButtonControl::Click();
}

void TSbCustomButton::CMDialogKey(TMessage& m) {
  const WORD key = static_cast<WORD>(m.WParam);
  // The high bit of GetKeyState means the key is down. Enter or Escape together with Shift, Ctrl
  // or Alt is left to the inherited method.
  const bool plain = !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) &&
                     !(GetKeyState(VK_MENU) & 0x8000);
  if (plain && ((key == VK_RETURN && IsActiveDefault()) || (key == VK_ESCAPE && cancel_)) && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TSbButtonControl::CMDialogKey(m);
}

void TSbCustomButton::AdjustFont(TFont* font) { AdjustFontColor(font, skncButton); }

bool TSbCustomButton::DoDrawItem(TCanvas* canvas, const RECT& r, TSbPaintStage stage) {
  const bool paintDefault = TSbButtonControl::DoDrawItem(canvas, r, stage);
  if (!paintDefault) return paintDefault;
  if (stage == pstPostPaint) {
    DrawDropDownArrow(canvas, r);
    return paintDefault;
  }
  const bool hot = pointerInside_, pushed = IsPushed(), checked = GetChecked();
  // A flat button at rest draws no face, so the background erased earlier shows through.
  if (flat_ && !hot && !Focused() && !pushed && !checked) return paintDefault;
  if (!bitmap_->Empty() && bitmap_->Height() % 4 == 0) {
    // The bitmap holds four equal bands from top to bottom: normal, hot, pushed or checked, and
    // disabled. With a height of 100, a hot button takes band 1, rows 25 to 49. Disabled wins over
    // the rest, and a height that 4 does not divide falls back to the drawn frame.
    const int band = !Enabled() ? 3 : checked || pushed ? 2 : hot ? 1 : 0;
    const int bandHeight = bitmap_->Height() / 4;
    TBitmap face;
    face.SetPixelFormat(pf24bit);
    face.SetSize(r.right - r.left, r.bottom - r.top);
    HDC dc = face.Canvas()->Handle();
    // This mode drops or repeats pixels instead of blending them, so the transparent colour is not
    // mixed with its neighbours at the edges.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, face.Width(), face.Height(), bitmap_->Canvas()->Handle(), 0, band * bandHeight,
               bitmap_->Width(), bandHeight, SRCCOPY);
    face.SetTransparent(bitmapTransparent_);
    canvas->Draw(r.left, r.top, &face);
    return paintDefault;
  }
  if (flat_ && paintsAsToolbarButton_) {
    PaintToolbarItemBackground(canvas, r, CurrentState(), 0);
  } else {
    // With a full skin the default button gets no special frame.
    const bool isDefault = SkinKind() != skkSkin && IsActiveDefault();
    PaintSkinnedButtonFrame(canvas, r, Enabled(), isDefault, false, checked, hot, pushed);
  }
  return paintDefault;
}

// The focus rectangle follows the button's edge rather than its text. Without a skin, a client
// area of 75 by 25 gives a rectangle from (4, 4) to (71, 21).
RECT TSbCustomButton::GetFocusRect(const RECT& client, const RECT&, const RECT&) {
  RECT r = client;
  const int inset = SkinKind() == skkNone ? 4 : 3;
  InflateRect(&r, -inset, -inset);
  return r;
}

// ---- Speed button ----------------------------------------------------------

TSbCustomSpeedButton::TSbCustomSpeedButton(TComponent* owner) : TSbCustomButton(owner) {
  SetTabStop(false);
  // Takes effect together with flat_: a flat speed button is painted like a toolbar item, one that
  // is not flat like an ordinary button.
  paintsAsToolbarButton_ = true;
  SetBounds(Left(), Top(), 22, 23);
}

void TSbCustomSpeedButton::Click() {
  // In a group, the checked state changes before the inherited Click, so OnClick sees the new
  // value. With allowAllUp_ a second click releases the button; without it the button stays down
  // until another in the group is pressed.
  if (groupIndex_ != 0) SetChecked(allowAllUp_ ? !checked_ : true);
  TSbCustomButton::Click();
}

}  // namespace kelnor
