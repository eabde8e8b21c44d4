/*
 * Implements controls that draw, group, resize or scroll other content. The setters share one
 * pattern: an unchanged value returns early, and a new one is stored and then repainted, laid out
 * again or, where a window style depends on it, followed by a new window. Panels, bevels and
 * splitters draw their edges with the same frame routine, which shrinks the rectangle it is given
 * so that calls can be nested. The radio group mirrors a string list into real buttons, the
 * splitter turns mouse movement into the size of a neighbour, and the scroll box moves its
 * children against a stored position.
 */
#include "framework/ui/ExtCtrls2.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"

namespace kelnor {

void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width) {
  // The loop works with the last pixel inside the rectangle, while RECT edges lie one past it.
  // With {0,0,10,10} and width 1 the lines run at 0 and 9, and after the edges are moved back the
  // caller gets {1,1,9,9}. Width 0 draws nothing and leaves rect as it was.
  --rect.bottom;
  --rect.right;
  canvas->Pen()->SetWidth(1);
  for (int i = 0; i < width; ++i) {
    canvas->Pen()->SetColor(topColor);
    canvas->Polyline({POINT{rect.left, rect.bottom}, POINT{rect.left, rect.top}, POINT{rect.right, rect.top}});
    canvas->Pen()->SetColor(bottomColor);
    // A polyline leaves out its end point, so it runs to left - 1 for the bottom left pixel to be
    // painted too.
    canvas->Polyline({POINT{rect.right, rect.top}, POINT{rect.right, rect.bottom}, POINT{rect.left - 1, rect.bottom}});
    InflateRect(&rect, -1, -1);
  }
  ++rect.bottom;
  ++rect.right;
}

// ---- TCustomPanel ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomPanel, TCustomControl)
KELNOR_IMPLEMENT(TPanel, TCustomPanel)

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ |= csAcceptsControls | csOpaque;
  width_ = 185;
  height_ = 41;
  color_ = clBtnFace;
  parentColor_ = false;
  brush_->SetColor(color_);
}

void TCustomPanel::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  // Both styles are fixed when the window is created, which is why SetBorderStyle recreates it.
  // Clipping the children keeps the panel's fill from painting over them.
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  p.Style |= WS_CLIPCHILDREN;
}

// Keeps aligned children off the edges that Paint draws, so both must add up the same parts. With
// both bevels on, a bevel width of 2 and a border width of 3, each side loses 3 + 2 + 2 = 7
// pixels.
void TCustomPanel::AdjustClientRect(RECT& r) {
  int bevel = 0;
  if (bevelOuter_ != bvNone) bevel += bevelWidth_;
  if (bevelInner_ != bvNone) bevel += bevelWidth_;
  InflateRect(&r, -(borderWidth_ + bevel), -(borderWidth_ + bevel));
}

// Works from the outside in: outer bevel, border in the panel's colour, inner bevel, then the
// fill. Each Frame3D call shrinks r, so the order decides where the next part lands and the
// caption is centred in what remains.
void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  auto colors = [](TBevelCut cut, TColor& top, TColor& bottom) {
    top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor top, bottom;
  if (bevelOuter_ != bvNone) {
    colors(bevelOuter_, top, bottom);
    Frame3D(c, r, top, bottom, bevelWidth_);
  }
  Frame3D(c, r, color_, color_, borderWidth_);
  if (bevelInner_ != bvNone) {
    colors(bevelInner_, top, bottom);
    Frame3D(c, r, top, bottom, bevelWidth_);
  }
  c->Brush()->SetColor(color_);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  AnsiString text = Text();
  if (showCaption_ && !text.empty()) {
    // A clear brush lets the text be drawn without a background box over the fill.
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(font_);
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (alignment_ == taCenter) flags |= DT_CENTER;
    if (alignment_ == taRightJustify) flags |= DT_RIGHT;
    // Must follow the Assign above, which would overwrite the grey again.
    if (!enabled_) c->Font()->SetColor(clGrayText);
    c->DrawText(text, r, flags);
  }
}

// For properties that alter the client area: the children are laid out again as well as the panel
// repainted. Alignment and caption visibility only need the repaint.
void TCustomPanel::Changed() {
  Realign();
  Invalidate();
}

void TCustomPanel::CMTextChanged(TMessage&) { Invalidate(); }

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (v == bevelInner_) return;
  bevelInner_ = v;
  Changed();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (v == bevelOuter_) return;
  bevelOuter_ = v;
  Changed();
}
void TCustomPanel::SetBevelWidth(int v) {
  // A width below 1 is ignored, not clamped; a panel without bevels is made with bvNone instead.
  if (v == bevelWidth_ || v < 1) return;
  bevelWidth_ = v;
  Changed();
}
void TCustomPanel::SetBorderWidth(int v) {
  if (v == borderWidth_ || v < 0) return;
  borderWidth_ = v;
  Changed();
}
void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}
void TCustomPanel::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}
void TCustomPanel::SetShowCaption(bool v) {
  if (v == showCaption_) return;
  showCaption_ = v;
  Invalidate();
}

// ---- TBevel ---------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TBevel, TGraphicControl)

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ |= csReplicatable;
  width_ = 50;
  height_ = 50;
}

void TBevel::SetShape(TBevelShape v) {
  if (v == shape_) return;
  shape_ = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  if (v == style_) return;
  style_ = v;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = Canvas();
  TColor c1 = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = width_, h = height_;
  auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(col);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  switch (shape_) {
    case bsBox: {
      RECT r{0, 0, w, h};
      Frame3D(c, r, c1, c2, 1);
      break;
    }
    // Two one-pixel frames, offset by one pixel diagonally, give an etched or embossed outline.
    // For a width of 50 the c2 frame has its vertical lines at 1 and 49 and the c1 frame at 0 and
    // 48. The c1 frame is drawn last, so it wins where they cross.
    case bsFrame: {
      RECT r{0, 0, w - 1, h - 1};
      RECT r2{1, 1, w, h};
      Frame3D(c, r2, c2, c2, 1);
      Frame3D(c, r, c1, c1, 1);
      break;
    }
    // The line shapes are pairs of adjacent lines in the two colours. LineTo leaves out its end
    // point, so running to w or h still ends on the last pixel inside.
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer:
      break;
  }
}

// ---- TImage ---------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TImage, TGraphicControl)

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ |= csReplicatable;
  width_ = 105;
  height_ = 105;
  picture_ = new TPicture();
  // Hooked up after the picture exists; from then on each change the picture reports ends in
  // PictureChanged.
  picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
}

TImage::~TImage() { delete picture_; }

RECT TImage::DestRect() {
  int w = picture_->Width(), h = picture_->Height();
  int cw = width_, ch = height_;
  // Proportional alone only shrinks a picture that is too large; together with stretch it also
  // enlarges a small one. The test for w and h above 0 also keeps the division below from dividing
  // by zero.
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      // Fit inside, keeping the picture's aspect ratio.
      double xy = static_cast<double>(w) / h;
      // Tries the full width first and falls back to the full height. A 200 x 100 picture in a 105
      // x 105 control has xy = 2, so w = 105 and h = 52 after truncation; centred, it is then
      // moved down by (105 - 52) / 2 = 26.
      if (cw / xy <= ch) {
        w = cw;
        h = static_cast<int>(cw / xy);
      } else {
        h = ch;
        w = static_cast<int>(ch * xy);
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  bool wasTransparent = g->Transparent();
  // The control's setting is lent to the graphic for this one drawing and the graphic's own value
  // is put back afterwards.
  if (transparent_ != wasTransparent) g->SetTransparent(transparent_);
  Canvas()->StretchDraw(DestRect(), g);
  if (transparent_ != wasTransparent) g->SetTransparent(wasTransparent);
}

// Refuses while there is no picture size to adopt, leaving w and h untouched, so an empty image
// does not collapse to nothing.
bool TImage::CanAutoSize(int& w, int& h) {
  if (picture_->Width() <= 0 || picture_->Height() <= 0) return false;
  w = picture_->Width();
  h = picture_->Height();
  return true;
}

void TImage::PictureChanged(TObject*) {
  // The size is settled before the repaint is requested and before the handler runs, so the
  // handler sees the new bounds.
  if (autoSize_) AdjustSize();
  Invalidate();
  if (OnProgress) OnProgress(this);
}

void TImage::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  if (v == proportional_) return;
  proportional_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  if (v)
    controlStyle_ &= ~csOpaque;
  Invalidate();
}

// ---- TPaintBox ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TPaintBox, TGraphicControl)

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ |= csReplicatable;
  width_ = 105;
  height_ = 105;
}

void TPaintBox::Paint() {
  // Font and brush are set before each call, so the handler starts from the control's own values
  // and not from what its last run left on the canvas.
  Canvas()->Font()->Assign(font_);
  Canvas()->Brush()->SetColor(color_);
  if (OnPaint) OnPaint(this);
}

// ---- TCustomRadioGroup ----------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomRadioGroup, TCustomGroupBox)
KELNOR_IMPLEMENT(TRadioGroup, TCustomRadioGroup)

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner) : TCustomGroupBox(owner) {
  items_ = new TStringList();
  items_->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChanged);
}

TCustomRadioGroup::~TCustomRadioGroup() {
  // The buttons were created without an owner, so the group has to delete them itself.
  for (TRadioButton* b : buttons_) delete b;
  buttons_.clear();
  delete items_;
}

void TCustomRadioGroup::ItemsChanged(TObject*) {
  // Keeps the index valid when items go away: index 4 becomes 2 when three items are left, and -1
  // when the list is emptied.
  if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

// Brings the buttons in line with the items: surplus ones are deleted from the end, lacking ones
// appended, and then every caption and check mark is set anew. Existing buttons are reused by
// position, so a pointer from Buttons(i) follows the position and not the text.
void TCustomRadioGroup::UpdateButtons() {
  // SetChecked below can raise OnClick; the flag makes ButtonClick ignore it, so changing the list
  // does not look like a user's choice.
  updating_ = true;
  while (static_cast<int>(buttons_.size()) > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (static_cast<int>(buttons_.size()) < items_->Count()) {
    auto* b = new TRadioButton(nullptr);
    b->OnClick = TNotifyEvent(this, &TCustomRadioGroup::ButtonClick);
    b->SetParent(this);
    buttons_.push_back(b);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetCaption(items_->Get(static_cast<int>(i)));
    buttons_[i]->SetChecked(static_cast<int>(i) == itemIndex_);
  }
  updating_ = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  RECT r = ClientRect();
  AdjustClientRect(r);
  int cols = std::max(1, columns_);
  // Rounds up and fills column by column. Five buttons in two columns give (5 + 1) / 2 = 3 rows,
  // so button 3 has column 3 / 3 = 1 and row 3 % 3 = 0. The early return for an empty list
  // guarantees at least one row for the divisions.
  int rows = (static_cast<int>(buttons_.size()) + cols - 1) / cols;
  int colWidth = static_cast<int>(r.right - r.left) / cols;
  int rowHeight = std::max<int>(1, (r.bottom - r.top) / rows);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
    // A button is at most 17 pixels high and centred in its row; in tighter rows it shrinks with
    // them.
    int h = std::min(rowHeight, 17);
    buttons_[i]->SetBounds(r.left + 6 + col * colWidth, r.top + row * rowHeight + (rowHeight - h) / 2,
                           std::max(1, colWidth - 8), h);
  }
}

void TCustomRadioGroup::ButtonClick(TObject* sender) {
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), static_cast<TRadioButton*>(sender));
  // Only the button that became checked counts; a click from one being unchecked must not move the
  // index.
  if (it == buttons_.end() || !(*it)->Checked()) return;
  itemIndex_ = static_cast<int>(it - buttons_.begin());
  Click();
}

void TCustomRadioGroup::SetItemIndex(int v) {
  // Anything out of range means no selection rather than an error.
  if (v < -1 || v >= items_->Count()) v = -1;
  if (v == itemIndex_) return;
  if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) {
    // Unchecking the old button is done silently; otherwise one change could be reported twice.
    // Setting the index to -1 therefore raises no Click here.
    updating_ = true;
    buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
    updating_ = false;
  }
  itemIndex_ = v;
  // Checking the button clicks the group, as a user's click does.
  if (v >= 0 && v < ButtonCount()) buttons_[static_cast<size_t>(v)]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
}

void TCustomRadioGroup::Resize() {
  TCustomGroupBox::Resize();
  ArrangeButtons();
}

// ---- TSplitter ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TSplitter, TGraphicControl)

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  align_ = alLeft;
  width_ = 3;
  height_ = 100;
  cursor_ = crHSplit;
}

void TSplitter::SetBeveled(bool v) {
  if (v == beveled_) return;
  beveled_ = v;
  Invalidate();
}

// Probes the pixel just outside the splitter and looks for a visible sibling with the same
// alignment that covers it. A left-aligned splitter at 100 probes x = 99, which a control spanning
// 0 to 100 contains, as right edges are exclusive. Only the axis of the resize is compared, and
// the first match in the parent's order is taken.
TControl* TSplitter::FindControl() {
  if (!parent_) return nullptr;
  // The control just before the splitter on its aligned side.
  POINT p{};
  switch (align_) {
    case alLeft: p = POINT{left_ - 1, top_}; break;
    case alRight: p = POINT{left_ + width_, top_}; break;
    case alTop: p = POINT{left_, top_ - 1}; break;
    case alBottom: p = POINT{left_, top_ + height_}; break;
    default: return nullptr;
  }
  for (int i = 0; i < parent_->ControlCount(); ++i) {
    TControl* c = parent_->Controls(i);
    if (c == this || !c->Visible() || c->Align() != align_) continue;
    RECT r = c->BoundsRect();
    if (align_ == alLeft || align_ == alRight) {
      if (p.x >= r.left && p.x < r.right) return c;
    } else if (p.y >= r.top && p.y < r.bottom) {
      return c;
    }
  }
  return nullptr;
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, width_, height_};
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  if (beveled_) Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  // Positions are kept in screen coordinates because the splitter itself moves during the drag,
  // which would shift client coordinates under the mouse.
  downPos_ = ClientToScreen(POINT{x, y});
  startSize_ = (align_ == alLeft || align_ == alRight) ? control_->Width() : control_->Height();
  dragging_ = true;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_ || !control_) return;
  POINT p = ClientToScreen(POINT{x, y});
  int delta = (align_ == alLeft || align_ == alRight) ? p.x - downPos_.x : p.y - downPos_.y;
  // Controls on the right or bottom grow as the mouse moves towards smaller coordinates. A
  // right-aligned control 100 wide, dragged 20 to the left, has delta -20, turned into 20, and
  // becomes 120.
  if (align_ == alRight || align_ == alBottom) delta = -delta;
  // Measured from the size at the mouse press, not the current one, so rounding or refused steps
  // do not add up.
  int size = std::max(minSize_, startSize_ + delta);
  bool accept = true;
  // The handler may free the splitter or the control it resizes, so Freed() has to be asked before
  // any member is used again. The handler can also change size, and the value it leaves is applied
  // without another minimum check.
  const TFreedWatch self{this, control_};
  if (OnCanResize) OnCanResize(this, size, accept);
  if (self.Freed() || !accept) return;
  if (align_ == alLeft || align_ == alRight)
    control_->SetWidth(size);
  else
    control_->SetHeight(size);
  if (parent_) parent_->Realign();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_) return;
  // The drag is ended before OnMoved, and nothing is touched after it, so the handler finds the
  // splitter at rest.
  dragging_ = false;
  control_ = nullptr;
  if (OnMoved) OnMoved(this);
}

// ---- TScrollBox -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TScrollBox, TWinControl)

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
  controlStyle_ |= csAcceptsControls;
  width_ = 185;
  height_ = 41;
  tabStop_ = false;
}

void TScrollBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.Style |= WS_CLIPCHILDREN;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::CreateWnd() {
  // The bars need a window handle; calls to UpdateScrollBars before this point do nothing.
  TWinControl::CreateWnd();
  UpdateScrollBars();
}

void TScrollBox::SetAutoScroll(bool v) {
  if (v == autoScroll_) return;
  autoScroll_ = v;
  // Returns the children to their unscrolled places before the range drops to zero.
  if (!v) ScrollTo(0, 0);
  UpdateScrollBars();
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

void TScrollBox::AlignControls(TControl* control, RECT& rect) {
  TWinControl::AlignControls(control, rect);
  UpdateScrollBars();
}

void TScrollBox::UpdateScrollBars() {
  // Setting a scroll bar can show or hide it, which resizes the client area and leads back here
  // through WM_SIZE; the flag stops that recursion.
  if (!handle_ || updatingBars_) return;
  updatingBars_ = true;
  // The range is the extent of the children in unscrolled coordinates.
  int maxX = 0, maxY = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    // A child's Left is its scrolled place, so the position is added back: Left -50 at position 50
    // with width 200 reaches 200. Aligned children are left out, as they follow the client area.
    maxX = std::max<int>(maxX, c->Left() + pos_.x + c->Width());
    maxY = std::max<int>(maxY, c->Top() + pos_.y + c->Height());
  }
  range_ = SIZE{autoScroll_ ? maxX : 0, autoScroll_ ? maxY : 0};
  RECT cr;
  GetClientRect(handle_, &cr);
  for (int bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The scroll bar's maximum is inclusive, hence the range less one. If the page covers the
    // whole range, the system hides the bar.
    si.nMax = bar == SB_HORZ ? range_.cx - 1 : range_.cy - 1;
    si.nPage = static_cast<UINT>(bar == SB_HORZ ? cr.right : cr.bottom);
    si.nPos = bar == SB_HORZ ? pos_.x : pos_.y;
    if (si.nMax < 0) si.nMax = 0;
    SetScrollInfo(handle_, bar, &si, TRUE);
  }
  // Keep the position inside the new range.
  GetClientRect(handle_, &cr);
  // The client area was read again because a bar may just have appeared or gone. With a range of
  // 200 and 120 visible, the position may be at most 80.
  int x = std::clamp(static_cast<int>(pos_.x), 0, std::max(0, static_cast<int>(range_.cx - cr.right)));
  int y = std::clamp(static_cast<int>(pos_.y), 0, std::max(0, static_cast<int>(range_.cy - cr.bottom)));
  updatingBars_ = false;
  if (x != pos_.x || y != pos_.y) ScrollTo(x, y);
}

// Moves each unaligned child by the old position less the new one, so going from 0 to 30 shifts
// them by -30. Hidden children move too, or they would reappear in the wrong place. The arguments
// are not clamped here.
void TScrollBox::ScrollTo(int x, int y) {
  int dx = pos_.x - x, dy = pos_.y - y;
  if (dx == 0 && dy == 0) return;
  pos_ = POINT{x, y};
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Align() != alNone) continue;
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  if (handle_) {
    SetScrollPos(handle_, SB_HORZ, x, TRUE);
    SetScrollPos(handle_, SB_VERT, y, TRUE);
    Invalidate();
  }
}

void TScrollBox::ScrollInView(TControl* c) {
  if (!c || !handle_) return;
  RECT cr;
  GetClientRect(handle_, &cr);
  int x = pos_.x, y = pos_.y;
  // Child coordinates are relative to the visible area, so a negative Left is exactly the distance
  // to scroll back. At the far side, a child from 150 to 230 in a client area 200 wide needs 30
  // more.
  if (c->Left() < 0) x += c->Left();
  else if (c->Left() + c->Width() > cr.right) x += c->Left() + c->Width() - cr.right;
  if (c->Top() < 0) y += c->Top();
  else if (c->Top() + c->Height() > cr.bottom) y += c->Top() + c->Height() - cr.bottom;
  ScrollTo(std::max<int>(0, x), std::max<int>(0, y));
}

void TScrollBox::ScrollMessage(TMessage& m, int bar) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(handle_, bar, &si);
  int pos = si.nPos;
  int page = static_cast<int>(si.nPage);
  switch (LOWORD(m.WParam)) {
    case SB_LINEUP: pos -= 8; break;
    case SB_LINEDOWN: pos += 8; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // The tracking position has 32 bits, while the one packed in the message has only 16 and would
    // wrap on long content.
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  // Also corrects SB_BOTTOM, whose nMax lies beyond the last reachable position: with nMax 199 and
  // a page of 120 the result is 80.
  pos = std::clamp(pos, 0, std::max(0, si.nMax - page + 1));
  if (bar == SB_HORZ)
    ScrollTo(pos, pos_.y);
  else
    ScrollTo(pos_.x, pos);
  m.Result = 0;
}

void TScrollBox::WMHScroll(TMessage& m) {
  // A zero LParam means the box's own bar; otherwise a scroll bar control sent the message and it
  // is passed on to that control.
  if (m.LParam == 0) ScrollMessage(m, SB_HORZ);
  else WMReflect(m);
}

void TScrollBox::WMVScroll(TMessage& m) {
  if (m.LParam == 0) ScrollMessage(m, SB_VERT);
  else WMReflect(m);
}

void TScrollBox::WMSize(TMessage& m) {
  // Default handling comes first, so that the bars are computed after the resize has been
  // processed.
  DefaultHandler(m);
  UpdateScrollBars();
}

}  // namespace kelnor
