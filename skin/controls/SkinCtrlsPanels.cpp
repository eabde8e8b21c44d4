// The skinned panel, the paint panel and the status bar.
#include <memory>

#include "framework/ui/Forms.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

using namespace skin_look;

namespace {

// Top-left and bottom-right lines of a one-pixel frame.
void Frame3D(TCanvas* c, const RECT& r, TColor topLeft, TColor bottomRight) {
  // The path starts at the bottom-left pixel, goes up and then right. LineTo leaves out its end
  // pixel, so the top-right corner is not drawn in topLeft; it is the first pixel of the
  // bottomRight strokes.
  c->Pen()->SetColor(topLeft);
  c->MoveTo(r.left, r.bottom - 1);
  c->LineTo(r.left, r.top);
  c->LineTo(r.right - 1, r.top);
  c->Pen()->SetColor(bottomRight);
  c->LineTo(r.right - 1, r.bottom - 1);
  // Ending at r.left - 1 makes the stroke cover the pixel at r.left. For {0,0,10,5} the bottom
  // line covers x = 9 down to 0, so the bottom-left corner ends up in bottomRight.
  c->LineTo(r.left - 1, r.bottom - 1);
}

// A part of picture drawn with its transparent colour (bottom-left pixel).
void DrawTransparentPart(TCanvas* to, int x, int y, TBitmap* picture, const RECT& part) {
  if (!picture || IsNullRect(part)) return;
  // The part gets a bitmap of its own, so the bottom-left pixel that gives the transparent colour
  // belongs to this part and not to the whole skin picture.
  auto piece = NewPicture(RectWidth(part), RectHeight(part));
  piece->Canvas()->CopyRect(RECT{0, 0, RectWidth(part), RectHeight(part)}, picture->Canvas(), part);
  piece->SetTransparent(true);
  to->Draw(x, y, piece.get());
}

}  // namespace

// ---- Panel --------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinPanel, TskSkinCustomControl)

TskSkinPanel::TskSkinPanel(TComponent* owner) : TskSkinCustomControl(owner) {
  // Owned by the panel and deleted in the destructor. SetGlyph assigns into this object and keeps
  // the pointer, so the pointer stays valid for the panel's whole life.
  glyph_ = new TBitmap();
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks);
  SetSkinDataName("panel");
  drawFrameParts_ = true;
  geo_.NewClRect = RECT{};
  SetBounds(Left(), Top(), 150, 150);
}

TskSkinPanel::~TskSkinPanel() { delete glyph_; }

void TskSkinPanel::SetCaptionMode(bool value) {
  captionMode_ = value;
  Repaint();
  Realign();
}

void TskSkinPanel::SetDefaultCaptionHeight(int value) {
  defaultCaptionHeight_ = value;
  // The caption height takes up room in the client area, so the children are aligned again. With a
  // skin record the value is just stored here.
  if (skinRecordIndex_ == -1 && captionMode_) {
    Repaint();
    Realign();
  }
}

void TskSkinPanel::SetDefaultAlignment(TAlignment value) {
  defaultAlignment_ = value;
  if (skinRecordIndex_ == -1 && captionMode_) Repaint();
}

void TskSkinPanel::SetBorderStyle(TskSkinBorderStyle value) {
  borderStyle_ = value;
  if (skinRecordIndex_ == -1) {
    Repaint();
    Realign();
  }
}

void TskSkinPanel::SetRibbonStyle(bool value) {
  if (ribbonStyle_ == value) return;
  ribbonStyle_ = value;
  Repaint();
}

void TskSkinPanel::SetCheckedMode(bool value) {
  checkedMode_ = value;
  Repaint();
}

// There is no test for an unchanged value: setting the same state again enables or disables the
// children again and fires OnChecked again. The children are switched before the event, so a
// handler finds them in their new state.
void TskSkinPanel::SetChecked(bool value) {
  checked_ = value;
  if (checkedMode_) Repaint();
  if (autoEnabledControls_ && checkedMode_)
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(value);
  if (OnChecked && !TearingDown()) OnChecked(this);
}

void TskSkinPanel::SetRollUpMode(bool value) {
  rollUpMode_ = value;
  if (skinRecordIndex_ == -1 && captionMode_) Repaint();
}

void TskSkinPanel::SetGlyph(TBitmap* value) {
  glyph_->Assign(value);
  Repaint();
}

void TskSkinPanel::SetNumGlyphs(int value) {
  // Kept in 1..2: 0 becomes 1 and 5 becomes 2. CaptionImageSize divides by this value, so it must
  // not reach zero.
  numGlyphs_ = value < 1 ? 1 : (value > 2 ? 2 : value);
  Repaint();
}

void TskSkinPanel::SetSpacing(int value) {
  spacing_ = value;
  Repaint();
}

void TskSkinPanel::SetCaptionImageList(TCustomImageList* value) {
  // The old list is released before the new one is stored. Registering with the new list is what
  // lets Notification clear the pointer when that list is destroyed first.
  if (captionImageList_ && captionImageList_ != value) captionImageList_->RemoveFreeNotification(this);
  captionImageList_ = value;
  if (value) value->FreeNotification(this);
  Repaint();
}

void TskSkinPanel::SetCaptionImageIndex(int value) {
  if (captionImageIndex_ == value) return;
  captionImageIndex_ = value;
  Repaint();
}

void TskSkinPanel::SetImagePosition(TskImagePosition value) {
  if (imagePosition_ == value) return;
  imagePosition_ = value;
  Repaint();
}

void TskSkinPanel::SetTransparentMode(bool value) {
  if (transparentMode_ == value) return;
  transparentMode_ = value;
  Repaint();
  // The children may blend with what this panel shows behind them, so they are refreshed too,
  // except in the designer or while loading.
  if (!(ComponentState() & (csDesigning | csLoading))) RefreshChildrenAlphaBlend();
}

void TskSkinPanel::SetAlphaBlend(bool value) { TskSkinCustomControl::SetAlphaBlend(value); }
void TskSkinPanel::SetAlphaBlendValue(BYTE value) { TskSkinCustomControl::SetAlphaBlendValue(value); }

void TskSkinPanel::SetRollUpState(bool value) {
  if (rollUpState_ == value) return;
  TSizeConstraints* k = Constraints();
  auto restore = [&] {
    if (!constraintsSaved_) return;
    k->SetMaxWidth(savedMaxWidth_);
    k->SetMinWidth(savedMinWidth_);
    k->SetMaxHeight(savedMaxHeight_);
    k->SetMinHeight(savedMinHeight_);
    constraintsSaved_ = false;
  };
  // With the mode off nothing is rolled: saved constraints are put back and the state is forced to
  // false, whatever value was asked for.
  if (!rollUpMode_) {
    restore();
    rollUpState_ = false;
    return;
  }
  // The panel's own constraints would stop the roll: they are lifted while
  // it is rolled up and come back when it rolls down.
  if (!constraintsSaved_) {
    // The limits are saved once, on the way up. On the way down constraintsSaved_ is still true,
    // so the zeros set below cannot overwrite the saved values.
    savedMaxWidth_ = k->MaxWidth();
    savedMinWidth_ = k->MinWidth();
    savedMaxHeight_ = k->MaxHeight();
    savedMinHeight_ = k->MinHeight();
    constraintsSaved_ = true;
  }
  k->SetMaxWidth(0);
  k->SetMinWidth(0);
  k->SetMaxHeight(0);
  k->SetMinHeight(0);
  // Set before the roll, so a paint during the height change already draws the arrow for the new
  // state.
  rollUpState_ = value;
  DoRoll();
  // This must follow DoRoll, which brings the full height back first. A saved MaxHeight or
  // MinHeight applied earlier would act on the height in the middle of the roll.
  if (!value) restore();
  if (OnChangeRollUpState && !TearingDown()) OnChangeRollUpState(this);
}

void TskSkinPanel::DoRoll() {
  // CanAutoSize reads this flag and refuses to size an AutoSize panel during the roll, which would
  // otherwise compete with the height set here.
  rolling_ = true;
  auto done = [this] { rolling_ = false; };
  // realHeight_ decides the direction: -1 means the panel is at full height and gets rolled up,
  // any other value is the height to go back to. With a default caption height of 20 the rolled
  // height is 21. With a skin record the client height is taken off: 150 with a client height of
  // 120 leaves 30, the frame and caption around the client area.
  if (realHeight_ == -1) {
    realHeight_ = Height();
    // Alignment stays off for as long as the panel is rolled up, so that aligned children are not
    // squeezed into the small height. The matching EnableAlign is in the roll-down branch, and the
    // two calls must stay paired.
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetVisible(false);
    if (skinRecordIndex_ == -1)
      SetHeight(defaultCaptionHeight_ + 1);
    else
      SetHeight(Height() - RectHeight(geo_.NewClRect));
  } else {
    // Full height comes back before the children are shown and alignment is turned on, so they are
    // laid out in the full client area.
    SetHeight(realHeight_);
    realHeight_ = -1;
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetVisible(true);
    EnableAlign();
  }
  done();
}

void TskSkinPanel::SetBounds(int left, int top, int width, int height) {
  TskSkinCustomControl::SetBounds(left, top, width, height);
  // The default look depends on the size.
  if (skinRecordIndex_ == -1) Repaint();
}

bool TskSkinPanel::CanAutoSize(int& newWidth, int& newHeight) {
  if (rolling_ && rollUpMode_ && AutoSize()) return false;
  return TskSkinCustomControl::CanAutoSize(newWidth, newHeight);
}

void TskSkinPanel::CreateParams(TCreateParams& params) {
  TskSkinCustomControl::CreateParams(params);
  // With these class styles Windows would invalidate the whole window on each size change. Without
  // them just the newly exposed parts are invalidated, and SetBounds asks for a full repaint where
  // the default look needs one.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TskSkinPanel::Notification(TComponent* component, TOperation operation) {
  TskSkinCustomControl::Notification(component, operation);
  if (operation == opRemove && component == captionImageList_) captionImageList_ = nullptr;
}

void TskSkinPanel::WMMove(TMessage& m) {
  TskSkinCustomControl::WMMove(m);
  // A transparent panel shows the part of the parent that lies under it. A move changes that part,
  // so the panel and the children that blend with it must be drawn anew.
  if (transparentMode_) {
    Repaint();
    RefreshChildrenAlphaBlend();
  }
}

void TskSkinPanel::WMBackgroundChanged(TMessage&) {
  if (transparentMode_ || AlphaBlend()) {
    Repaint();
    RefreshChildrenAlphaBlend();
  }
}

void TskSkinPanel::CMTextChanged(TMessage&) {
  if (captionMode_) Repaint();
}

void TskSkinPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && captionMode_ && (checkedMode_ || rollUpMode_)) {
    // With a skin record the hit area is the one stored by the last paint, in DrawGroupBox or
    // CreateControlSkinImage, so it matches what the user sees.
    const RECT area =
        skinRecordIndex_ != -1 ? captionArea_ : RECT{1, 1, Width() - 1, defaultCaptionHeight_};
    if (PointInRectInclusive(area, POINT{x, y})) {
      // When both modes are on, one click does both things, and OnChecked fires before the panel
      // rolls.
      if (checkedMode_) SetChecked(!checked_);
      if (rollUpMode_) SetRollUpState(!rollUpState_);
    }
  }
  TskSkinCustomControl::MouseUp(button, shift, x, y);
}

void TskSkinPanel::GetSkinData() {
  TskSkinCustomControl::GetSkinData();
  // Reset before the lookup, so a panel without a record has no background picture. The other
  // fields keep their last values in that case, and the code that draws from them runs with a skin
  // record present.
  bgPictureIndex_ = -1;
  TskDataSkinPanelControl* r = PanelRecord();
  if (!r) return;
  bgPictureIndex_ = r->BgPictureIndex;
  captionRect_ = r->CaptionRect;
  alignment_ = r->Alignment;
  fontName_ = r->FontName;
  fontHeight_ = r->FontHeight;
  fontStyle_ = r->FontStyle;
  fontColor_ = r->FontColor;
  checkImageRect_ = r->CheckImageRect;
  uncheckImageRect_ = r->UncheckImageRect;
  markFrameRect_ = r->MarkFrameRect;
  frameRect_ = r->FrameRect;
  frameTextRect_ = r->FrameTextRect;
  frameLeftOffset_ = r->FrameLeftOffset;
  frameRightOffset_ = r->FrameRightOffset;
}

void TskSkinPanel::ChangeSkinData() {
  TskSkinCustomControl::ChangeSkinData();
  // DoRoll has turned alignment off for a rolled-up panel, so that case adjusts the height instead
  // of aligning the children.
  if (!rollUpState_) {
    Realign();
  } else {
    // Roll up again for the new record, keeping the remembered height.
    const int real = realHeight_;
    if (skinRecordIndex_ == -1)
      SetHeight(defaultCaptionHeight_ + 1);
    else
      SetHeight(Height() - RectHeight(geo_.NewClRect));
    realHeight_ = real;
  }
}

void TskSkinPanel::SetCaptionFont(TCanvas* canvas, bool fromRecord) {
  TFont* f = canvas->Font();
  if (fromRecord && UseSkinFont()) {
    f->SetName(fontName_);
    f->SetHeight(fontHeight_);
    f->SetStyle(fontStyle_);
    f->SetCharset(DefaultFont()->Charset());
  } else {
    f->Assign(DefaultFont());
  }
  // This comes last because both branches above set a charset, and the one from the resource
  // strings must win. Callers that need a special text colour set it after this method, since
  // Assign replaces the font's settings.
  if (SkinData() && SkinData()->ResourceStrData()) f->SetCharset(SkinData()->ResourceStrData()->CharSet());
}

SIZE TskSkinPanel::CaptionImageSize() const {
  // The glyph takes precedence over the image list, and a size of {0,0} tells the callers that
  // there is no image. A glyph 32 pixels wide with two frames gives a width of 16.
  // DrawCaptionImage makes the same choice with the same tests; change both together, or the room
  // reserved will not fit the picture drawn.
  if (glyph_->Empty()) {
    if (captionImageList_ && captionImageIndex_ >= 0 && captionImageIndex_ < captionImageList_->Count())
      return SIZE{captionImageList_->Width(), captionImageList_->Height()};
    return SIZE{0, 0};
  }
  return SIZE{glyph_->Width() / numGlyphs_, glyph_->Height()};
}

void TskSkinPanel::DrawCaptionImage(TCanvas* canvas, int x, int y) {
  if (glyph_->Empty()) {
    if (captionImageList_ && captionImageIndex_ >= 0 && captionImageIndex_ < captionImageList_->Count())
      captionImageList_->Draw(canvas, x, y, captionImageIndex_, Enabled());
    return;
  }
  // Frame 2 is used just for a disabled panel whose glyph has two frames; with a single frame the
  // normal picture is drawn in both states.
  DrawGlyphFrame(canvas, x, y, glyph_, numGlyphs_, (!Enabled() && numGlyphs_ == 2) ? 2 : 1);
}

void TskSkinPanel::AdjustClientRect(RECT& rect) {
  const int w = Width(), h = Height();
  // The incoming rectangle is overwritten in every branch: the result is computed from the panel's
  // size and look alone.
  if (skinRecordIndex_ != -1 && transparentMode_) {
    if (!captionMode_) {
      rect = RECT{2, 2, w - 2, h - 2};
    } else {
      // The text is measured on a temporary bitmap, so the font of the panel's own canvas stays
      // untouched. An empty caption is measured as "Wg", which keeps the height of one text line
      // free.
      TBitmap probe;
      SetCaptionFont(probe.Canvas(), true);
      rect = RECT{2, WideTextHeight(probe.Canvas(), WideCaption().empty() ? WideString(L"Wg") : WideCaption()), w - 2,
                  h - 2};
    }
    return;
  }
  if (skinRecordIndex_ == -1 || Designing()) {
    rect = RECT{0, 0, w, h};
    // For a 150 x 150 panel with a border and a caption height of 20 this gives {1,21,149,149}. In
    // ribbon style the caption is at the bottom and the result is {1,1,149,129}.
    if (borderStyle_ != TskSkinBorderStyle::bvNone) InflateRect(&rect, -1, -1);
    if (captionMode_) {
      if (ribbonStyle_)
        rect.bottom -= defaultCaptionHeight_;
      else
        rect.top += defaultCaptionHeight_;
    }
    return;
  }
  // A background picture leaves the whole panel to the children. So does the plain borderless
  // case, where Paint can fill the whole control with the skin and no frame is set apart.
  const bool hasBg = SkinActivePicture(SkinData(), bgPictureIndex_) != nullptr;
  if (hasBg || (borderStyle_ == TskSkinBorderStyle::bvNone && !captionMode_ && geo_.ResizeMode == 1))
    rect = RECT{0, 0, w, h};
  else
    rect = geo_.NewClRect;
}

void TskSkinPanel::DrawGroupBox(TBitmap* picture) {
  TCanvas* c = picture->Canvas();
  const int w = Width(), h = Height();
  TColor shadow = SkinData()->SkinColors->cBtnShadow;
  TColor textColor = SkinData()->SkinColors->cBtnText;
  const int label = SkinData()->FindSkinControlIndex("stdlabel");
  // The skin's standard label colour is preferred; the general button text colour stays in use
  // when the skin has no such entry or the entry is of another type.
  if (label != -1)
    if (auto* l = dynamic_cast<TskDataSkinStdLabelControl*>(SkinData()->SkinControl(label))) textColor = l->FontColor;
  c->Pen()->SetColor(shadow);
  c->Brush()->SetStyle(bsClear);
  SetCaptionFont(c, true);
  c->Font()->SetColor(textColor);
  const WideString text = WideCaption();
  const int th = WideTextHeight(c, text.empty() ? WideString(L"Wg") : text);
  const RECT row{5, 0, w, th + 5};
  // Stored for MouseUp, so a click anywhere in the caption row counts, not just one on the check
  // image or the arrow.
  captionArea_ = row;
  // x is the running left edge: check image, caption image and text each start where the one
  // before ended, and a missing one takes no room.
  int x = 5;
  const int rowH = RectHeight(row);
  if (checkedMode_) {
    const RECT part = checked_ ? checkImageRect_ : uncheckImageRect_;
    if (!IsNullRect(part) && geo_.SkinPicture) {
      const RECT src = part;
      DrawTransparentPart(c, x, (rowH - RectHeight(part)) / 2, geo_.SkinPicture, src);
      x += RectWidth(part) + 5;
    }
  }
  const SIZE img = CaptionImageSize();
  if (img.cx > 0) {
    DrawCaptionImage(c, x, (rowH - img.cy) / 2);
    x += img.cx + 2;
  }
  const int tw = WideTextWidth(c, text);
  RECT tr{x, 0, w, rowH};
  c->Brush()->SetStyle(bsClear);
  DrawWideText(c, text, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  // The frame line begins 3 pixels after the text, or after the arrow when there is one. With x =
  // 5 and a text width of 40 it starts at 48; in roll-up mode the arrow takes 48 to 55 and the
  // line starts at 57.
  int lineStart = x + tw + 3;
  if (rollUpMode_) {
    DrawArrow(c, RECT{x + tw + 3, row.top, x + tw + 10, row.bottom}, textColor, rollUpState_ ? 4 : 3);
    lineStart = x + tw + 12;
  }
  // The frame's top edge runs through the middle of the caption row. The line starts right of the
  // caption, goes clockwise round the panel and stops left of x = 4, so the gap lets the caption
  // stand directly on the parent's background.
  const int r = rowH / 2;
  c->Pen()->SetColor(shadow);
  c->MoveTo(lineStart, r);
  c->LineTo(w - 1, r);
  c->LineTo(w - 1, h - 1);
  c->LineTo(0, h - 1);
  c->LineTo(0, r);
  c->LineTo(4, r);
}

void TskSkinPanel::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  // The record is read again on each paint, before the branches below choose a path by the index
  // and geometry fields.
  GetSkinData();
  int fw = Width(), fh = Height();
  FitSkinSize(fw, fh);
  const int w = Width(), h = Height();
  if (skinRecordIndex_ != -1 && transparentMode_) {
    // Everything is composed in a bitmap and put on screen in one step, which avoids flicker. The
    // order matters: parent background, then border or group box, then the content of a derived
    // class on top.
    auto picture = NewPicture(w, h);
    PaintParentBackground(this, picture->Canvas());
    if (!captionMode_) {
      if (borderStyle_ != TskSkinBorderStyle::bvNone) {
        TCanvas* c = picture->Canvas();
        c->Pen()->SetColor(SkinData()->SkinColors->cBtnShadow);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(0, 0, w, h);
      }
    } else {
      DrawGroupBox(picture.get());
    }
    PaintTransparentContent(picture->Canvas());
    Canvas()->Draw(0, 0, picture.get());
    return;
  }
  if (skinRecordIndex_ == -1 || (!drawFrameParts_ && geo_.StretchEffect)) {
    TskSkinCustomControl::Paint();
    return;
  }
  TBitmap* bg = SkinActivePicture(SkinData(), bgPictureIndex_);
  // The direct fill at the end is kept for the plainest panel: no border, no caption, ResizeMode 1
  // and no alpha blending. It also needs drawFrameParts_, so classes that clear that flag, such as
  // the paint panel and the status bar, do not reach it.
  if (borderStyle_ != TskSkinBorderStyle::bvNone || geo_.ResizeMode != 1 || captionMode_ || !drawFrameParts_ ||
      AlphaBlend()) {
    if (!bg) {
      TskSkinCustomControl::Paint();
      return;
    }
    // The picture serves as both source and client part, so it is used whole, with no border cut
    // off. With stFull stretching it goes into the skin's client rectangle; in the other cases it
    // covers the whole control.
    const RECT whole{0, 0, bg->Width(), bg->Height()};
    if (!geo_.StretchEffect)
      FillSkinClientArea(Canvas(), RECT{0, 0, w, h}, bg, whole, whole, false, stFull);
    else if (geo_.StretchType == stFull)
      FillSkinClientArea(Canvas(), geo_.NewClRect, bg, whole, whole, true, stFull);
    else
      FillSkinClientArea(Canvas(), RECT{0, 0, w, h}, bg, whole, whole, true, geo_.StretchType);
    return;
  }
  FillSkinClientArea(Canvas(), RECT{0, 0, w, h}, geo_.SkinPicture, geo_.SkinRect, geo_.ClRect, geo_.StretchEffect,
                     geo_.StretchType);
}

void TskSkinPanel::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  const int w = Width(), h = Height();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, w, h});
  const RECT all{0, 0, w, h};
  switch (borderStyle_) {
    case TskSkinBorderStyle::bvFrame: Frame3D(c, all, clBtnShadow, clBtnShadow); break;
    case TskSkinBorderStyle::bvRaised: Frame3D(c, all, clBtnHighlight, clBtnShadow); break;
    case TskSkinBorderStyle::bvLowered: Frame3D(c, all, clBtnShadow, clBtnHighlight); break;
    case TskSkinBorderStyle::bvNone: break;
  }
  if (!captionMode_) return;
  const int ch = defaultCaptionHeight_;
  RECT bar;
  // A full frame lets the bar share the panel's outer edge, while the other styles keep it one
  // pixel inside. At 150 x 150 with a caption height of 20 the bar is {0,0,150,20} or
  // {1,1,149,20}; in ribbon style {0,130,150,150} or {1,129,149,149}.
  if (borderStyle_ == TskSkinBorderStyle::bvFrame) {
    bar = ribbonStyle_ ? RECT{0, h - ch, w, h} : RECT{0, 0, w, ch};
    Frame3D(c, bar, clBtnShadow, clBtnShadow);
  } else {
    bar = ribbonStyle_ ? RECT{1, h - ch - 1, w - 1, h - 1} : RECT{1, 1, w - 1, ch};
    Frame3D(c, bar, clBtnShadow, clBtnHighlight);
  }
  InflateRect(&bar, -1, -1);
  Frame3D(c, bar, clBtnHighlight, borderStyle_ == TskSkinBorderStyle::bvFrame ? clBtnFace : clBtnShadow);
  RECT area = bar;
  // Room for the check box on the left and the arrow on the right is taken off before the text is
  // placed, so alignment works on what is left.
  if (checkedMode_) area.left += 20;
  if (rollUpMode_) area.right -= 10;
  c->Font()->Assign(DefaultFont());
  if (SkinData() && SkinData()->ResourceStrData()) c->Font()->SetCharset(SkinData()->ResourceStrData()->CharSet());
  const WideString text = WideCaption();
  const SIZE img = CaptionImageSize();
  // Image, spacing and text are aligned as one block. With area {2,2,148,19} and a block 40 wide,
  // x is 4 for left, 108 for right and 2 + 2 + 73 - 20 = 57 for centre.
  const int tw = WideTextWidth(c, text) + (img.cx > 0 ? img.cx + spacing_ : 0);
  int x = area.left + 2;
  if (defaultAlignment_ == taRightJustify)
    x = area.right - tw;
  else if (defaultAlignment_ == taCenter)
    x = area.left + 2 + RectWidth(area) / 2 - tw / 2;
  const int midY = (area.top + area.bottom) / 2;
  if (checkedMode_) {
    // The box is 14 pixels square and centred on the bar: with midY 10 it is {5,3,19,17}, inside
    // the 20 pixels reserved above.
    const RECT box{5, midY - 7, 19, midY + 7};
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(box);
    if (checked_) DrawCheckMark(c, box.left + 3, box.top + 2, clBtnText);
  }
  if (img.cx > 0) {
    DrawCaptionImage(c, x, midY - img.cy / 2);
    x += img.cx + spacing_;
  }
  // The brush may still be solid from the background or the check box; a clear one keeps the text
  // from painting a block over the bar.
  c->Brush()->SetStyle(bsClear);
  RECT tr{x, area.top, area.right, area.bottom};
  DrawWideText(c, text, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  if (rollUpMode_) DrawArrow(c, RECT{area.right, area.top, area.right + 10, area.bottom}, clBtnText,
                             rollUpState_ ? 4 : 3);
}

void TskSkinPanel::CreateControlSkinImage(TBitmap* bitmap) {
  const TskSkinGeometry& g = geo_;
  // Without border, caption or stretching the skin is simply filled over the whole bitmap; there
  // is no frame or caption to compose.
  if (borderStyle_ == TskSkinBorderStyle::bvNone && g.ResizeMode == 1 && !captionMode_ && !g.StretchEffect) {
    FillSkinClientArea(bitmap->Canvas(), RECT{0, 0, bitmap->Width(), bitmap->Height()}, g.SkinPicture, g.SkinRect,
                       g.ClRect, false, stFull);
    return;
  }
  TskSkinCustomControl::CreateControlSkinImage(bitmap);
  // The record gives the caption rectangle in the skin's own coordinates. A resizable skin needs
  // it mapped to the panel's present size. The result is kept for MouseUp, even when no caption is
  // drawn.
  captionArea_ = g.ResizeMode >= 1 ? MapSkinRect(captionRect_) : captionRect_;
  const WideString text = WideCaption();
  if (!captionMode_ || IsNullRect(captionArea_)) return;
  TCanvas* c = bitmap->Canvas();
  RECT area = captionArea_;
  // The arrow's 12 pixels come off first, then the check image, so that centred or right-aligned
  // text cannot be placed under either of them.
  if (rollUpMode_) area.right -= 12;
  if (checkedMode_) {
    const RECT part = checked_ ? checkImageRect_ : uncheckImageRect_;
    if (!IsNullRect(part)) {
      const RECT src = part;
      DrawTransparentPart(c, area.left, area.top + (RectHeight(area) - RectHeight(part)) / 2, g.SkinPicture, src);
      area.left += RectWidth(part) + 2;
    }
  }
  SetCaptionFont(c, true);
  c->Font()->SetColor(fontColor_);
  const SIZE img = CaptionImageSize();
  const int textW = WideTextWidth(c, text);
  const int tw = textW + (img.cx > 0 ? img.cx + spacing_ : 0);
  int x = area.left;
  if (alignment_ == taRightJustify)
    x = area.right - tw;
  else if (alignment_ == taCenter)
    x = area.left + RectWidth(area) / 2 - tw / 2;
  int imageX = x, textX = x + (img.cx > 0 ? img.cx + spacing_ : 0);
  // The image is pinned to the left edge while the text keeps its alignment, pushed right only if
  // it would touch the image. With area.left 10, area width 100, image 16 and spacing 2, centred
  // text of width 60 gives x = 21 and moves to 30; text of width 40 gives x = 31 and stays there.
  if (imagePosition_ == spipLeft && img.cx > 0) {
    imageX = area.left + 2;
    textX = x < imageX + img.cx + spacing_ ? imageX + img.cx + spacing_ : x;
  }
  if (rollUpMode_) {
    const RECT box{area.right, captionArea_.top, captionArea_.right, captionArea_.bottom};
    // The mark's background is centred vertically in the arrow box and must be drawn before the
    // arrow, which goes on top of it.
    if (!IsNullRect(markFrameRect_) && g.SkinPicture) {
      const RECT src = markFrameRect_;
      c->CopyRect(RECT{box.left, box.top + (RectHeight(box) - RectHeight(src)) / 2, box.left + RectWidth(src),
                       box.top + (RectHeight(box) - RectHeight(src)) / 2 + RectHeight(src)},
                  g.SkinPicture->Canvas(), src);
    }
    DrawArrow(c, box, fontColor_, rollUpState_ ? 4 : 3);
  }
  if (!IsNullRect(frameRect_) && g.SkinPicture) {
    // The frame grows with the text: its width is the text width plus the margins it has around
    // its text rectangle in the skin. A 20-pixel frame with an 8-pixel text rectangle and a text
    // of 40 gives 52.
    const int fw = textW + (RectWidth(frameRect_) - RectWidth(frameTextRect_));
    const RECT src = frameRect_;
    auto frame = NewPicture(fw, RectHeight(src));
    ComposeHorzSkinImage(frameLeftOffset_, frameRightOffset_, frame.get(), g.SkinPicture, src, fw, RectHeight(src),
                         false);
    // Drawn before the text, and at the old textX: the text then moves right by the frame's left
    // margin to fall inside it.
    c->Draw(textX, captionArea_.top, frame.get());
    textX += frameTextRect_.left;
    if (alignment_ != taLeftJustify) imageX += frameTextRect_.left;
  }
  c->Brush()->SetStyle(bsClear);
  RECT tr{textX, area.top, area.right, area.bottom};
  DrawWideText(c, text, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  if (img.cx > 0) DrawCaptionImage(c, imageX, area.top + (RectHeight(area) - img.cy) / 2);
}

// ---- Paint panel --------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinPaintPanel, TskSkinPanel)

TskSkinPaintPanel::TskSkinPaintPanel(TComponent* owner) : TskSkinPanel(owner) { drawFrameParts_ = false; }

RECT TskSkinPaintPanel::PanelClientRect() {
  RECT r{0, 0, Width(), Height()};
  // The call is virtual, so derived classes can narrow the rectangle passed to OnPanelPaint.
  AdjustClientRect(r);
  return r;
}

void TskSkinPaintPanel::CreateControlDefaultImage(TBitmap* bitmap) {
  TskSkinPanel::CreateControlDefaultImage(bitmap);
  // The handler runs after the inherited drawing, so its output lies on top of the finished panel
  // image.
  if (OnPanelPaint) OnPanelPaint(bitmap->Canvas(), PanelClientRect());
}

void TskSkinPaintPanel::CreateControlSkinImage(TBitmap* bitmap) {
  TskSkinPanel::CreateControlSkinImage(bitmap);
  if (OnPanelPaint) OnPanelPaint(bitmap->Canvas(), PanelClientRect());
}

void TskSkinPaintPanel::PaintTransparentContent(TCanvas* canvas) {
  // Called from the transparent branch of Paint, where the canvas already holds the parent's
  // background and the border or group box.
  if (OnPanelPaint) OnPanelPaint(canvas, PanelClientRect());
}

void TskSkinPaintPanel::WMEraseBkgnd(TMessage& m) {
  // A non-zero result tells Windows that the background is taken care of, so it does no erasing of
  // its own. Inside a paint message that is enough, and the drawing is left to the paint itself.
  m.Result = 1;
  if (inPaintMessage_) return;
  // The whole control goes into the erase DC, so no erased background shows.
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  TCanvas* c = Canvas();
  // Handle is read only if one is already allocated, so that saving the old state does not itself
  // create a device context.
  const HDC old = c->HandleAllocated() ? c->Handle() : nullptr;
  c->SetHandle(dc);
  Paint();
  // The erase DC belongs to the message, so the canvas must let go of it before returning.
  c->SetHandle(old);
}

// ---- Status bar ---------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinStatusBar, TskSkinPanel)

TskSkinStatusBar::TskSkinStatusBar(TComponent* owner) : TskSkinPanel(owner) {
  // Replaces the "panel" name set by the base constructor, so the bar looks up its own skin
  // record.
  SetSkinDataName("statusbar");
  SetAlign(alBottom);
  SetHeight(21);
  SetBorderStyle(TskSkinBorderStyle::bvNone);
  drawFrameParts_ = false;
}

void TskSkinStatusBar::SetSizeGrip(bool value) {
  sizeGrip_ = value;
  Repaint();
  // The grip takes width from the client area, so the children must be laid out again when it
  // changes.
  Realign();
}

void TskSkinStatusBar::SetSizeGripVisible(bool value) {
  sizeGripVisible_ = value;
  Repaint();
  Realign();
}

void TskSkinStatusBar::SetSkinData(TskSkinData* value) {
  TskSkinPanel::SetSkinData(value);
  // The children that are skin controls follow the bar's skin; others fail the cast and are left
  // alone.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* c = dynamic_cast<TskSkinControl*>(Controls(i))) c->SetSkinData(value);
}

void TskSkinStatusBar::GetSkinData() {
  TskSkinPanel::GetSkinData();
  if (TskDataSkinPanelControl* r = PanelRecord()) {
    gripperRect_ = r->GripperRect;
    gripperTransparent_ = r->GripperTransparent;
    gripperTransparentColor_ = r->GripperTransparentColor;
  }
}

void TskSkinStatusBar::AdjustClientRect(RECT& rect) {
  TskSkinPanel::AdjustClientRect(rect);
  if (!GripShown()) return;
  // The skin's grip takes its own width. The default grip is a square as high as the client area:
  // a borderless 300 x 21 bar keeps {0,0,279,21} for its children.
  if (skinRecordIndex_ != -1 && !IsNullRect(gripperRect_))
    rect.right -= RectWidth(gripperRect_);
  else
    rect.right -= RectHeight(rect);
}

RECT TskSkinStatusBar::GripRect() {
  RECT r{0, 0, Width(), Height()};
  // The grip lies in the strip that AdjustClientRect took off at the right, so the result makes
  // sense only while GripShown() holds; the callers here test that first. For the 300 x 21 bar
  // above, the default grip is {281,0,300,19}.
  AdjustClientRect(r);
  if (skinRecordIndex_ != -1 && !IsNullRect(gripperRect_))
    return RECT{r.right, r.bottom - RectHeight(gripperRect_), r.right + RectWidth(gripperRect_), r.bottom};
  return RECT{r.right + 2, r.top, r.right + RectHeight(r), r.bottom - 2};
}

void DrawDefaultSizeGrip(TCanvas* canvas, const RECT& r, TColor highlight, TColor shadow) {
  const int w = RectWidth(r);
  // Pairs of diagonal lines, 3 pixels apart, shrink towards the bottom-right corner. For
  // {281,0,300,19} the first shadow line goes from (284,19) to (300,3) and its highlight lies one
  // pixel to the right. The count is an upper bound: the test in the loop stops at k = 18, after
  // five pairs.
  const int count = w / 3 + 1;
  for (int i = 1; i <= count; ++i) {
    const int k = 3 * i;
    if (r.left + k + 2 > r.right) break;
    canvas->Pen()->SetColor(shadow);
    canvas->MoveTo(r.left + k, r.bottom);
    canvas->LineTo(r.right, r.top + k);
    canvas->Pen()->SetColor(highlight);
    canvas->MoveTo(r.left + k + 1, r.bottom);
    canvas->LineTo(r.right, r.top + k + 1);
  }
}

void TskSkinStatusBar::CreateControlDefaultImage(TBitmap* bitmap) {
  TskSkinPanel::CreateControlDefaultImage(bitmap);
  if (GripShown()) DrawDefaultSizeGrip(bitmap->Canvas(), GripRect(), clBtnHighlight, clBtnShadow);
}

void TskSkinStatusBar::CreateControlSkinImage(TBitmap* bitmap) {
  TskSkinPanel::CreateControlSkinImage(bitmap);
  if (!GripShown()) return;
  const RECT grip = GripRect();
  // The skin's colours still apply when it brings no grip picture, and GripRect then returns the
  // square default area.
  if (IsNullRect(gripperRect_) || !geo_.SkinPicture) {
    DrawDefaultSizeGrip(bitmap->Canvas(), grip, SkinData()->SkinColors->cBtnHighLight,
                        SkinData()->SkinColors->cBtnShadow);
    return;
  }
  auto piece = NewPicture(RectWidth(gripperRect_), RectHeight(gripperRect_));
  piece->Canvas()->CopyRect(RECT{0, 0, RectWidth(gripperRect_), RectHeight(gripperRect_)},
                            geo_.SkinPicture->Canvas(), gripperRect_);
  if (gripperTransparent_) {
    // The record names the transparent colour itself here, unlike the caption images, which take
    // it from their bottom-left pixel.
    piece->SetTransparentColor(gripperTransparentColor_);
    piece->SetTransparent(true);
  }
  bitmap->Canvas()->Draw(grip.left, grip.top, piece.get());
}

void TskSkinStatusBar::WMNCHitTest(TMessage& m) {
  if (Designing() || !GripShown()) {
    DefaultHandler(m);
    return;
  }
  // The message carries screen coordinates as signed 16-bit values. On a monitor left of or above
  // the main one they are negative: without the cast to short, -10 would be read as 65526 and miss
  // the grip.
  const POINT p = ScreenToClient(POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))});
  // HTBOTTOMRIGHT gives the diagonal sizing cursor and makes a press arrive as WM_NCLBUTTONDOWN,
  // which is handled below.
  m.Result = PointInRectInclusive(GripRect(), p) ? HTBOTTOMRIGHT : HTCLIENT;
}

void TskSkinStatusBar::WMNCLButtonDown(TMessage& m) {
  // The platform would size the bar itself from a child's sizing hit: the
  // press goes to the form, whose frame is then sized from the grip.
  TCustomForm* form = GetParentForm(this);
  if (m.WParam == HTBOTTOMRIGHT && GripShown() && form && form->HandleAllocated()) {
    // Posted rather than sent, so this handler returns before the form enters its sizing loop. The
    // mouse position in LParam is in screen coordinates and can be passed on unchanged.
    PostMessageA(form->Handle(), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, m.LParam);
    m.Result = 0;
    return;
  }
  DefaultHandler(m);
}

}  // namespace kelnor
