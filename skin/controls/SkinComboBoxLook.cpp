// The combo box's looks: the areas of item and button, the default look,
// the tool-button look and the look drawn from a "combobox" record.
#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "skin/controls/SkinComboBox.h"
#include "skin/controls/SkinComboBoxInternal.h"

namespace kelnor {

using namespace combo_detail;

namespace {

RECT Shrunk(const RECT& r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace

// ---- Record and areas --------------------------------------------------------------------

void TskSkinCustomComboBox::GetSkinData() {
  TskSkinCustomControl::GetSkinData();
  // The flag is lowered first, so a skin without a combo box record leaves it false. The fields
  // below then keep their old values, which is why their readers test the flag or the record index
  // before using them.
  hasComboRecord_ = false;
  auto* r = dynamic_cast<TskDataSkinComboBox*>(SkinRecord());
  if (!r) return;
  hasComboRecord_ = true;
  activeSkinRect_ = r->ActiveSkinRect;
  activeFontColor_ = r->ActiveFontColor;
  itemRect_ = r->ItemRect;
  activeItemRect_ = r->ActiveItemRect;
  // A record without a focus picture uses the normal item picture for it, so DrawSkinItem can draw
  // the focused state from this field alone.
  focusItemRect_ = IsNullRect(r->FocusItemRect) ? r->ItemRect : r->FocusItemRect;
  itemLeftOffset_ = r->ItemLeftOffset;
  itemRightOffset_ = r->ItemRightOffset;
  itemTextRect_ = r->ItemTextRect;
  fontName_ = r->FontName;
  fontStyle_ = r->FontStyle;
  fontHeight_ = r->FontHeight;
  fontColor_ = r->FontColor;
  focusFontColor_ = r->FocusFontColor;
  buttonRect_ = r->ButtonRect;
  activeButtonRect_ = r->ActiveButtonRect;
  downButtonRect_ = r->DownButtonRect;
  unenabledButtonRect_ = r->UnenabledButtonRect;
  listBoxName_ = r->ListBoxName;
  itemStretchEffect_ = r->ItemStretchEffect;
  focusItemStretchEffect_ = r->FocusItemStretchEffect;
  showFocus_ = r->ShowFocus;
}

// The active look needs a skin record, a record of the combo box kind and a non-empty active
// picture. The callers rely on this before they use the active colour or picture.
bool TskSkinCustomComboBox::HasActiveSkinRect() const {
  return skinRecordIndex_ != -1 && hasComboRecord_ && !IsNullRect(activeSkinRect_);
}

// In edit style the focus sits in the inner edit and not in this control, so both are asked.
bool TskSkinCustomComboBox::ActiveLook() {
  return HasActiveSkinRect() && (mouseInControl_ || (edit_ && edit_->Focused()) || Focused());
}

// Sets the button and item areas from the current size and then lays the edit over the item area.
// Both image methods call it first, so the drawing code and the mouse areas agree with the size
// being painted.
void TskSkinCustomComboBox::CalcRects() {
  const int W = Width(), H = Height();
  if (skinRecordIndex_ == -1 || !hasComboRecord_ || toolButtonStyle_) {
    // The default look keeps a 17 pixel button inside a 2 pixel border. At a width of 145 the
    // button spans 126 to 143 and the item area 2 to 125.
    buttonArea_ = RECT{W - 19, 2, W - 2, H - 2};
    itemArea_ = RECT{2, 2, buttonArea_.left - 1, H - 2};
  } else {
    const int sw = RectWidth(geo_.SkinRect);
    const int dw = W - sw;
    buttonArea_ = buttonRect_;
    // A button on the right part of the picture follows the right edge. With a picture 100 wide,
    // RTPoint.x at 80 and a control width of 150, a button starting at 82 moves 50 to the right,
    // while one starting at 10 stays.
    if (buttonArea_.left >= sw - geo_.RTPoint.x) OffsetRect(&buttonArea_, dw, 0);
    itemArea_ = geo_.ClRect;
    itemArea_.right += dw;
    // Only with a free height do the bottoms follow the control; otherwise the record's own
    // vertical positions hold.
    if (!useSkinSize_) {
      const int dh = H - RectHeight(geo_.SkinRect);
      buttonArea_.bottom += dh;
      itemArea_.bottom += dh;
    }
  }
  if (edit_) {
    const int eh = AdjustEditHeight();
    // The edit is as high as one text line and centred in the item area. For an area from 2 to 20
    // and a line height of 13 the top is 2 + 9 - 6 = 5.
    edit_->SetBounds(itemArea_.left, itemArea_.top + RectHeight(itemArea_) / 2 - eh / 2, RectWidth(itemArea_), eh);
  }
}

// Measures the line height of the edit's font, or of the control's font when there is no edit, on
// a screen device context. The old font must be selected back before the context is released.
int TskSkinCustomComboBox::AdjustEditHeight() {
  HDC dc = GetDC(nullptr);
  TFont* font = edit_ ? edit_->Font() : Font();
  HGDIOBJ old = SelectObject(dc, font->Handle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}

// The combo box record holds no disabled colour, so it is borrowed from the skin's "edit" record.
// Without a skin or such a record the system's grey text colour is used.
TColor TskSkinCustomComboBox::GetDisabledTextColor() {
  if (skinRecordIndex_ == -1 || !SkinData()) return clGrayText;
  const int i = SkinData()->FindSkinControlIndex("edit");
  if (i == -1) return clGrayText;
  if (auto* r = dynamic_cast<TskDataSkinEditControl*>(SkinData()->SkinControl(i))) return r->DisabledFontColor;
  return clGrayText;
}

// The character set of the skin's string resources goes before that of the default font.
// EditWindowProc uses the same answer to decide how key releases are treated.
TFontCharset TskSkinCustomComboBox::GetTextCharset() {
  if (SkinData() && SkinData()->ResourceStrData()) return SkinData()->ResourceStrData()->CharSet();
  return DefaultFont()->Charset();
}

void TskSkinCustomComboBox::FitSkinSize(int& w, int& h) {
  if (useSkinSize_) {
    TskSkinCustomControl::FitSkinSize(w, h);
    return;
  }
  if (skinRecordIndex_ == -1) return;
  // The size stays as asked; only the right side follows the width.
  const int dw = w - RectWidth(geo_.SkinRect);
  // With a picture 100 wide and a requested width of 150, the right corner point and the right
  // side of the client rectangle move by 50, and the left side stays.
  geo_.NewLTPoint = geo_.LTPoint;
  geo_.NewRTPoint = POINT{geo_.RTPoint.x + dw, geo_.RTPoint.y};
  geo_.NewClRect = geo_.ClRect;
  geo_.NewClRect.right += dw;
}

void TskSkinCustomComboBox::SetControlRegion() {
  // With a free size the base class's region step is left out, just as its size fitting is in
  // FitSkinSize.
  if (useSkinSize_) TskSkinCustomControl::SetControlRegion();
}

void TskSkinCustomComboBox::DefaultFontChanged() { Font()->Assign(DefaultFont()); }

void TskSkinCustomComboBox::SetEditColor(TColor c) {
  if (edit_) edit_->Font()->SetColor(c);
}

// The order of the steps matters: the base font comes first, then the active colour over it, and
// the disabled colour last so that it wins over both.
void TskSkinCustomComboBox::ApplyEditFont() {
  if (!edit_) return;
  const bool record = skinRecordIndex_ != -1 && hasComboRecord_;
  TFont* f = edit_->Font();
  if (record && UseSkinFont()) {
    f->SetStyle(fontStyle_);
    f->SetHeight(fontHeight_);
    f->SetName(fontName_);
    f->SetColor(fontColor_);
  } else {
    f->Assign(DefaultFont());
    // Even with the default font the text takes the skin's colour, since it stands on the skin's
    // picture.
    if (record) f->SetColor(fontColor_);
  }
  if (HasActiveSkinRect() && (edit_->Focused() || mouseInControl_)) f->SetColor(activeFontColor_);
  // Set after the font is assigned, because Assign brings the default font's character set along.
  f->SetCharset(GetTextCharset());
  // The edit is transparent exactly when a record paints the background; the switch is made only
  // when the mode really changes.
  if (edit_->TransparentMode() != record) edit_->SwitchTransparency(record);
  if (!Enabled()) f->SetColor(GetDisabledTextColor());
}

void TskSkinCustomComboBox::ChangeSkinData() {
  TskSkinCustomControl::ChangeSkinData();
  CalcRects();
  ApplyEditFont();
  Repaint();
  const bool record = skinRecordIndex_ != -1 && hasComboRecord_;
  list_->SetSkinDataName(record ? listBoxName_ : AnsiString());
  list_->SetSkinData(SkinData());
  list_->SyncScrollBars();
  // Needed a second time: ApplyEditFont may have changed the font, and the edit's height and
  // position depend on it.
  CalcRects();
  if (edit_ && record) {
    int w = Width(), h = Height();
    FitSkinSize(w, h);
    // The bounds are set only when the fitted size differs, which spares a resize that would
    // change nothing.
    if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
  }
}

void TskSkinCustomComboBox::SetSkinData(TskSkinData* value) {
  TskSkinCustomControl::SetSkinData(value);
  if (!list_ || Designing() || (value && !value->EmptySkin)) return;
  // No skin to read, so ChangeSkinData has not run: without this the open
  // list would still wear the skin the combo box no longer has.
  list_->SetSkinDataName(AnsiString());
  list_->SetSkinData(value);
  list_->ChangeSkinData();
}

// ---- Default look ----------------------------------------------------------------------

void TskSkinCustomComboBox::CreateControlDefaultImage(TBitmap* bitmap) {
  CalcRects();
  if (toolButtonStyle_) {
    DrawDefaultToolButton(bitmap);
    return;
  }
  TCanvas* c = bitmap->Canvas();
  const int W = Width(), H = Height();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, W, H});
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(RECT{0, 0, W, H});
  c->Brush()->SetColor(defaultColor_);
  // The fill starts 2 pixels in, so a ring of the button face colour, one pixel wide, stays
  // between the frame and the interior.
  c->FillRect(RECT{2, 2, W - 2, H - 2});
  DrawDefaultButton(c);
  // With an inner edit the item is not painted, because the edit covers that area and shows the
  // text itself.
  if (!edit_) DrawDefaultItem(bitmap);
}

void TskSkinCustomComboBox::DrawDefaultButton(TCanvas* c) {
  // The pressed look needs the mouse to be over the button as well. Dragging off with the mouse
  // button held shows it released again, without ending the press.
  if (buttonDown_ && buttonMouseIn_)
    FillStateRect(c, buttonArea_, clNavy, static_cast<TColor>(RGB(133, 147, 181)));
  else if (buttonMouseIn_)
    FillStateRect(c, buttonArea_, clNavy, static_cast<TColor>(RGB(182, 189, 210)));
  else
    FillStateRect(c, buttonArea_, clBtnShadow, clBtnFace);
  DrawArrow(c, buttonArea_, Enabled() ? clBlack : clBtnShadow, 4);
}

void TskSkinCustomComboBox::DrawItemContent(TCanvas* c, int index, RECT text) {
  DrawItemImageAndText(c, ItemText(index), index, text, Images(), ImageIndex(), TabWidths());
}

void TskSkinCustomComboBox::DrawDefaultItem(TBitmap* bitmap) {
  const int w = RectWidth(itemArea_), h = RectHeight(itemArea_);
  if (w <= 0 || h <= 0) return;
  // The item is composed in a picture of its own, so a draw handler works in coordinates from 0,0
  // and cannot paint over the frame or the button.
  auto b = NewPicture(w, h);
  TCanvas* c = b->Canvas();
  c->Font()->SetName(Font()->Name());
  c->Font()->SetStyle(Font()->Style());
  c->Font()->SetHeight(Font()->Height());
  c->Font()->SetCharset(GetTextCharset());
  const bool focused = Focused();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(focused ? clHighlight : defaultColor_);
  c->Font()->SetColor(focused ? clHighlightText : DefaultFont()->Color());
  c->FillRect(RECT{0, 0, w, h});
  const int index = ShownIndex();
  const TOwnerDrawState state = focused ? TOwnerDrawState(odFocused) : TOwnerDrawState(0);
  const RECT text{2, 0, w - 2, h};
  // The range test also covers an index of -1 and an empty list; the background is then all that
  // is drawn.
  if (index >= 0 && index < Items()->Count()) {
    if (OnComboBoxDrawItem) {
      // The handler may destroy the control. After that no member may be touched, not even the
      // item area needed for the final copy, so the method leaves at once.
      const TFreedWatch self{this};
      OnComboBoxDrawItem(c, index, w, h, text, state);
      if (self.Freed()) return;
    } else {
      DrawItemContent(c, index, text);
    }
  }
  if (focused) DrawDottedFrame(c, RECT{0, 0, w, h});
  bitmap->Canvas()->Draw(itemArea_.left, itemArea_.top, b.get());
}

// Here the whole control is one button: an open list shows it pressed, and mouse or focus shows it
// hot. The item is drawn directly on the control's bitmap, so a draw handler gets the full width
// and height, with the text rectangle leaving room for the arrow.
void TskSkinCustomComboBox::DrawDefaultToolButton(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  const int W = Width(), H = Height();
  const RECT all{0, 0, W, H};
  if (droppedDown_)
    FillStateRect(c, all, clNavy, static_cast<TColor>(RGB(133, 147, 181)));
  else if (mouseInControl_ || Focused())
    FillStateRect(c, all, clNavy, static_cast<TColor>(RGB(182, 189, 210)));
  else
    FillStateRect(c, all, clBtnShadow, clBtnFace);
  const RECT text{2, 2, W - 17, H - 2};
  c->Font()->Assign(DefaultFont());
  c->Font()->SetCharset(GetTextCharset());
  // A clear brush keeps the text from painting its own background over the fill.
  c->Brush()->SetStyle(bsClear);
  const int index = ShownIndex();
  if (index >= 0 && index < Items()->Count()) {
    if (OnComboBoxDrawItem) {
      const TFreedWatch self{this};
      OnComboBoxDrawItem(c, index, W, H, text, Focused() ? TOwnerDrawState(odFocused) : TOwnerDrawState(0));
      if (self.Freed()) return;
    } else {
      DrawItemContent(c, index, text);
    }
  }
  // The colour is read from the canvas after the item was drawn, so a handler that changes the
  // font colour changes the arrow too.
  DrawDownArrow(c, RECT{W - 15, 0, W, H}, c->Font()->Color());
}

// ---- Skinned look ----------------------------------------------------------------------

TskDataSkinButtonControl* TskSkinCustomComboBox::FindButtonRecord(std::initializer_list<const char*> names) {
  // The names are tried in order, the most specific first. A name that is missing, or whose record
  // is not a button, is passed over, and null means that none fitted.
  TskSkinData* data = SkinData();
  if (!data) return nullptr;
  for (const char* name : names) {
    const int i = data->FindSkinControlIndex(name);
    if (i == -1) continue;
    if (auto* r = dynamic_cast<TskDataSkinButtonControl*>(data->SkinControl(i))) return r;
  }
  return nullptr;
}

void TskSkinCustomComboBox::CreateControlSkinImage(TBitmap* bitmap) {
  CalcRects();
  if (toolButtonStyle_) {
    DrawSkinToolButton(bitmap);
    return;
  }
  if (!hasComboRecord_) {
    TskSkinCustomControl::CreateControlSkinImage(bitmap);
    return;
  }
  const bool active = ActiveLook();
  // With a free size the picture is stretched in both directions around its client rectangle.
  // Otherwise only the width varies and the height stays that of the picture.
  if (!useSkinSize_) {
    if (geo_.SkinPicture)
      ComposeStretchedSkinImage(bitmap, geo_.SkinPicture, active ? activeSkinRect_ : geo_.SkinRect, geo_.ClRect, true);
  } else if (active) {
    if (geo_.SkinPicture)
      ComposeHorzSkinImage(geo_.LTPoint.x, RectWidth(activeSkinRect_) - geo_.RTPoint.x, bitmap, geo_.SkinPicture,
                           activeSkinRect_, Width(), RectHeight(activeSkinRect_), geo_.StretchEffect);
  } else {
    TskSkinCustomControl::CreateControlSkinImage(bitmap);
  }
  // The frame has to be finished before the button, and both before the item, because DrawSkinItem
  // may copy what already lies under it.
  if (useSkinSize_)
    DrawSkinButton(bitmap->Canvas());
  else
    DrawSkinButtonFixed(bitmap->Canvas());
  if (!edit_) DrawSkinItem(bitmap, !useSkinSize_);
}

void TskSkinCustomComboBox::DrawSkinButton(TCanvas* c) {
  RECT source{};
  if (!Enabled() && !IsNullRect(unenabledButtonRect_))
    source = unenabledButtonRect_;
  else if (buttonDown_ && buttonMouseIn_)
    source = downButtonRect_;
  else if (buttonMouseIn_)
    source = activeButtonRect_;
  // The normal state has no source, since the frame picture already shows the button. A state the
  // record has no picture for leaves the button as the frame drew it.
  if (IsNullRect(source) || !geo_.SkinPicture) return;
  c->CopyRect(buttonArea_, geo_.SkinPicture->Canvas(), source);
}

namespace {

// A button record's picture part composed at (w, h), its sides moved by the size difference.
void ComposeButtonRecord(TskDataSkinButtonControl* r, TBitmap* picture, const RECT& source, TBitmap* dest, int w,
                         int h) {
  if (!picture) return;
  // A record 20 wide composed at a width of 30 gives dw = 10: the right corner points and the
  // client rectangle's right side move by 10, and the left ones stay. The height works in the same
  // way.
  const int dw = w - RectWidth(r->SkinRect), dh = h - RectHeight(r->SkinRect);
  const POINT rt{r->RightTopPoint.x + dw, r->RightTopPoint.y};
  const POINT lb{r->LeftBottomPoint.x, r->LeftBottomPoint.y + dh};
  const POINT rb{r->RightBottomPoint.x + dw, r->RightBottomPoint.y + dh};
  const RECT cl{r->ClientRect.left, r->ClientRect.top, r->ClientRect.right + dw, r->ClientRect.bottom + dh};
  ComposeSkinImage(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint, r->ClientRect,
                   r->LeftTopPoint, rt, lb, rb, cl, dest, picture, source, w, h, true, r->LeftStretch, r->TopStretch,
                   r->RightStretch, r->BottomStretch, r->StretchEffect, r->StretchType);
}

// A marker picture of the control's own picture, drawn transparent and centred in area.
void DrawMarker(TCanvas* c, TBitmap* picture, const RECT& marker, TColor transparent, const RECT& area, int dy) {
  if (!picture || IsNullRect(marker)) return;
  auto m = NewPicture(RectWidth(marker), RectHeight(marker));
  // The marker is cut out into a small picture first, so that the transparent colour applies to it
  // alone.
  m->Canvas()->CopyRect(RECT{0, 0, RectWidth(marker), RectHeight(marker)}, picture->Canvas(), marker);
  m->SetTransparentColor(transparent);
  m->SetTransparent(true);
  // For an area 17 wide and a marker 7 wide the offset is 8 - 3 = 5. The marker moves down by dy,
  // which the pressed button uses.
  c->Draw(area.left + RectWidth(area) / 2 - RectWidth(marker) / 2,
          area.top + RectHeight(area) / 2 - RectHeight(marker) / 2 + dy, m.get());
}

}  // namespace

// With a free size the button cannot be copied pixel for pixel from the combo box record, so it is
// composed from a separate button record at the size of the button area. Without such a record the
// frame's picture stays as it is.
void TskSkinCustomComboBox::DrawSkinButtonFixed(TCanvas* c) {
  TskDataSkinButtonControl* r = FindButtonRecord({"combobutton", "editbutton", "resizebutton"});
  const int bw = RectWidth(buttonArea_), bh = RectHeight(buttonArea_);
  if (!r || bw <= 0 || bh <= 0) return;
  const bool pressed = buttonDown_ && buttonMouseIn_, hot = buttonMouseIn_;
  // A missing picture falls back step by step: pressed to active, and active to normal.
  const RECT hotRect = IsNullRect(r->ActiveSkinRect) ? r->SkinRect : r->ActiveSkinRect;
  RECT source = r->SkinRect;
  TColor text = r->FontColor;
  if (pressed) {
    source = IsNullRect(r->DownSkinRect) ? hotRect : r->DownSkinRect;
    text = r->DownFontColor;
  } else if (hot) {
    source = hotRect;
    text = r->ActiveFontColor;
  }
  auto b = NewPicture(bw, bh);
  ComposeButtonRecord(r, SkinActivePicture(SkinData(), r->PictureIndex), source, b.get(), bw, bh);
  if (IsNullRect(r->MenuMarkerRect)) {
    // The pressed arrow's rectangle starts 2 pixels lower, which moves its middle down by 1 pixel,
    // the same shift the marker gets below.
    if (Enabled()) DrawArrow(b->Canvas(), RECT{0, pressed ? 2 : 0, bw, bh}, text, 4);
  } else {
    RECT marker = r->MenuMarkerRect;
    if (pressed && !IsNullRect(r->MenuMarkerDownRect))
      marker = r->MenuMarkerDownRect;
    else if (hot && !IsNullRect(r->MenuMarkerActiveRect))
      marker = r->MenuMarkerActiveRect;
    DrawMarker(b->Canvas(), geo_.SkinPicture, marker, r->MenuMarkerTransparentColor, RECT{0, 0, bw, bh},
               pressed ? 1 : 0);
  }
  c->Draw(buttonArea_.left, buttonArea_.top, b.get());
}

void TskSkinCustomComboBox::DrawSkinItem(TBitmap* bitmap, bool fixed) {
  const int w = RectWidth(itemArea_);
  if (w <= 0) return;
  int h = RectHeight(itemArea_);
  // In the skin's own size the height comes from the item picture, then from the focus picture,
  // and only then from the item area, so the picture is not stretched vertically.
  if (!fixed) {
    h = RectHeight(itemRect_);
    if (h == 0) h = RectHeight(focusItemRect_);
    if (h == 0) h = RectHeight(itemArea_);
  }
  if (h <= 0) return;
  auto b = NewPicture(w, h);
  TBitmap* picture = geo_.SkinPicture;
  const bool focused = Focused();
  // Copies what the bitmap already shows behind the item, so a state without a picture looks
  // transparent.
  auto under = [&] {
    b->Canvas()->CopyRect(RECT{0, 0, w, h}, bitmap->Canvas(),
                          RECT{itemArea_.left, itemArea_.top, itemArea_.left + w, itemArea_.top + h});
  };
  // The inner rectangle of a fixed-size picture: corrected where the picture is smaller than "itemrect".
  auto inner = [&](const RECT& source, int shrink) {
    RECT in = Shrunk(itemTextRect_, shrink);
    // A focus picture 90 wide beside an item picture 100 wide brings the right side in by 10.
    if (RectWidth(source) < RectWidth(itemRect_)) in.right += RectWidth(source) - RectWidth(itemRect_);
    if (RectHeight(source) < RectHeight(itemRect_)) in.top += RectHeight(source) - RectHeight(itemRect_);
    return in;
  };
  // The free size stretches around the inner rectangle in both directions. The fixed height keeps
  // the ends given by the two offsets and fills only the width between them.
  auto compose = [&](const RECT& source, bool stretch, int shrink) {
    if (!picture) return;
    if (fixed)
      ComposeStretchedSkinImage(b.get(), picture, source, inner(source, shrink), true);
    else
      ComposeHorzSkinImage(itemLeftOffset_, itemRightOffset_, b.get(), picture, source, w, h, stretch);
  };
  // Focus wins over the mouse, and the mouse over the normal picture. The mouse picture also needs
  // an active frame picture, so that the item does not light up inside a frame that cannot.
  if (focused) {
    if (IsNullRect(focusItemRect_))
      under();
    else
      compose(focusItemRect_, focusItemStretchEffect_, 1);
  } else if (!IsNullRect(activeItemRect_) && !IsNullRect(activeSkinRect_) && mouseInControl_) {
    compose(activeItemRect_, itemStretchEffect_, 0);
  } else if (!IsNullRect(itemRect_)) {
    compose(itemRect_, itemStretchEffect_, 0);
  } else {
    under();
  }
  RECT text = itemTextRect_;
  // The text rectangle belongs to the picture's width, so its right side follows the difference:
  // with an item picture 100 wide drawn at 150 it moves by 50. Without an item picture the client
  // rectangle is the measure.
  text.right += w - (IsNullRect(itemRect_) ? RectWidth(geo_.ClRect) : RectWidth(itemRect_));
  if (fixed) text.bottom += Height() - RectHeight(geo_.SkinRect);
  TCanvas* c = b->Canvas();
  if (UseSkinFont()) {
    c->Font()->SetName(fontName_);
    c->Font()->SetStyle(fontStyle_);
    c->Font()->SetHeight(fontHeight_);
  } else {
    c->Font()->Assign(DefaultFont());
  }
  c->Font()->SetCharset(GetTextCharset());
  TColor color = focused ? focusFontColor_ : ((!mouseInControl_ || IsNullRect(activeSkinRect_)) ? fontColor_
                                                                                                 : activeFontColor_);
  // The disabled colour is set last and replaces whichever state colour was chosen.
  if (!Enabled()) color = GetDisabledTextColor();
  c->Font()->SetColor(color);
  c->Brush()->SetStyle(bsClear);
  const int index = ShownIndex();
  if (index >= 0 && index < Items()->Count()) {
    if (OnComboBoxDrawItem) {
      const TFreedWatch self{this};
      OnComboBoxDrawItem(c, index, w, h, text, focused ? TOwnerDrawState(odFocused) : TOwnerDrawState(0));
      if (self.Freed()) return;
    } else {
      // The dotted frame is left out when a handler draws the item; the handler is told of the
      // focus through the state. The default look differs and draws its frame in both cases.
      if (focused && showFocus_) DrawDottedFrame(c, RECT{0, 0, w, h});
      DrawItemContent(c, index, text);
    }
  }
  bitmap->Canvas()->Draw(itemArea_.left, itemArea_.top, b.get());
}

void TskSkinCustomComboBox::DrawSkinToolButton(TBitmap* bitmap) {
  GetSkinData();
  if (skinRecordIndex_ == -1) return;
  TskDataSkinButtonControl* r = FindButtonRecord({"resizetoolbutton", "resizebutton"});
  // Without a skin record or a button record the method returns and leaves the bitmap as it was
  // handed in.
  if (!r) return;
  const int W = Width(), H = Height();
  const bool hot = mouseInControl_ || Focused();
  RECT source = droppedDown_ ? r->DownSkinRect : (hot ? r->ActiveSkinRect : r->SkinRect);
  // An empty picture for the current state falls back to the normal one, and to the active one if
  // that is empty too.
  if (IsNullRect(source)) source = r->SkinRect;
  if (IsNullRect(source)) source = r->ActiveSkinRect;
  ComposeButtonRecord(r, SkinActivePicture(SkinData(), r->PictureIndex), source, bitmap, W, H);
  TCanvas* c = bitmap->Canvas();
  // The text ends 17 pixels before the right edge and the arrow takes the last 15, so the two do
  // not overlap.
  const RECT text{2, 2, W - 17, H - 2};
  if (UseSkinFont()) {
    c->Font()->SetName(r->FontName);
    c->Font()->SetStyle(r->FontStyle);
    c->Font()->SetHeight(r->FontHeight);
  } else {
    c->Font()->Assign(DefaultFont());
  }
  c->Font()->SetCharset(GetTextCharset());
  c->Font()->SetColor(droppedDown_ ? r->DownFontColor
                                   : (hot ? r->ActiveFontColor : (Enabled() ? r->FontColor : r->DisabledFontColor)));
  c->Brush()->SetStyle(bsClear);
  const int index = ShownIndex();
  if (index >= 0 && index < Items()->Count()) {
    if (OnComboBoxDrawItem) {
      const TFreedWatch self{this};
      OnComboBoxDrawItem(c, index, W, H, text, Focused() ? TOwnerDrawState(odFocused) : TOwnerDrawState(0));
      if (self.Freed()) return;
    } else {
      DrawItemContent(c, index, text);
    }
  }
  const RECT arrow{W - 15, 0, W, H};
  if (IsNullRect(r->MenuMarkerRect)) {
    // With the list closed the arrow takes the canvas font's colour as the item drawing left it;
    // with the list open it takes the record's pressed colour.
    DrawDownArrow(c, arrow, droppedDown_ ? r->DownFontColor : c->Font()->Color());
    return;
  }
  RECT marker = r->MenuMarkerRect;
  // An open list prefers the pressed marker, then the active one, then the normal one. With the
  // list closed only the mouse brings up the active marker, although focus alone already lights
  // the button picture.
  if (droppedDown_) {
    if (!IsNullRect(r->MenuMarkerDownRect))
      marker = r->MenuMarkerDownRect;
    else if (!IsNullRect(r->MenuMarkerActiveRect))
      marker = r->MenuMarkerActiveRect;
  } else if (mouseInControl_ && !IsNullRect(r->MenuMarkerActiveRect)) {
    marker = r->MenuMarkerActiveRect;
  }
  DrawMarker(c, geo_.SkinPicture, marker, r->MenuMarkerTransparentColor, arrow, 0);
}

}  // namespace kelnor
