/*
 * Builds bars that carry an embedded toolbar row: a common base creates the row on first use,
 * inside a private dock or directly as a top-aligned child, and the status bar and title bar
 * specialise it. Painting runs from the dock's draw event through a virtual hook, where a bar
 * raises its own event and then paints the skin's background if the handler left that to it. The
 * title bar also attaches itself to its parent form, filters the form's window messages and swaps
 * the Windows frame for one it paints. There, one flag holds the wanted state and another the
 * state in force. On destruction the frame goes back to the form before the link to it is cut.
 */
#include "skinned_toolbar/SbCompound.h"

#include <shellapi.h>

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/base/Guards.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCompoundItemsControl, TSbCustomControl)
KELNOR_IMPLEMENT(TSbCompoundBar, TSbCompoundItemsControl)
KELNOR_IMPLEMENT(TSbStatusToolbar, TSbToolbar)
KELNOR_IMPLEMENT(TSbCustomStatusBar, TSbCompoundBar)
KELNOR_IMPLEMENT(TSbStatusBar, TSbCustomStatusBar)
KELNOR_IMPLEMENT(TSbTitleToolbar, TSbToolbar)
KELNOR_IMPLEMENT(TSbButtonOptions, TPersistent)
KELNOR_IMPLEMENT(TSbTitleBarButtonOptions, TSbButtonOptions)
KELNOR_IMPLEMENT(TSbCustomTitleBar, TSbCompoundBar)
KELNOR_IMPLEMENT(TSbTitleBar, TSbCustomTitleBar)

// ---- Compound items control ------------------------------------------------

TSbCompoundItemsControl::TSbCompoundItemsControl(TComponent* owner) : TSbCustomControl(owner) {
  controlStyle_ |= csAcceptsControls;
  GetSkinManager()->RegisterControl(this);
}

// The row and its dock were created without an owner, so they are deleted here. The row goes first
// because the dock is its parent.
TSbCompoundItemsControl::~TSbCompoundItemsControl() {
  GetSkinManager()->UnregisterControl(this);
  delete toolbar_;
  toolbar_ = nullptr;
  delete dock_;
  dock_ = nullptr;
}

TSbToolbar* TSbCompoundItemsControl::CreateToolbar() { return new TSbToolbar(nullptr); }

// Creates the row on first use instead of in the constructor, where the virtual CreateToolbar and
// EmbedsDock would not yet reach a derived class. toolbar_ is assigned before any setup call, so a
// nested Toolbar() or Dock() call made during setup gets this row and does not start a second one.
TSbToolbar* TSbCompoundItemsControl::Toolbar() const {
  if (!toolbar_) {
    auto* self = const_cast<TSbCompoundItemsControl*>(this);
    toolbar_ = self->CreateToolbar();
    // The embedded row never hides items behind a chevron.
    toolbar_->SetShrinkMode(tbsmNone);
    // The row's name follows the control's: a bar named Main gets a row named MainToolbar. SetName
    // keeps the two in step later.
    toolbar_->SetName(self->Name() + "Toolbar");
    if (self->EmbedsDock()) {
      dock_ = new TSbDock(nullptr);
      dock_->SetParent(self);
      dock_->OnResize = TNotifyEvent(self, &TSbCompoundItemsControl::DockResized);
      dock_->OnRequestDock = TTBRequestDockEvent(self, &TSbCompoundItemsControl::DockRequest);
      toolbar_->SetCustomizable(false);
      toolbar_->SetBorderStyle(bsNone);
      toolbar_->SetDockMode(dmCannotFloatOrChangeDocks);
      toolbar_->SetDragHandleStyle(dhNone);
      toolbar_->SetShowCaption(false);
      toolbar_->SetStretch(true);
      toolbar_->SetParent(dock_);
      // Runs last, when both toolbar_ and dock_ are set and the row sits in the dock, because an
      // override reaches them through Toolbar() and Dock().
      self->RowCreated();
    } else {
      // Without a dock the row is a plain child along the top edge. dock_ then stays null, and
      // RowCreated is not called.
      toolbar_->SetAlign(alTop);
      toolbar_->SetParent(self);
    }
  }
  return toolbar_;
}

// The private dock takes in this control's own row and refuses any other window, a null one
// included.
void TSbCompoundItemsControl::DockRequest(TObject*, TTBCustomDockableWindow* bar, bool& accept) {
  accept = bar && bar == toolbar_;
}

// Goes through Toolbar() because the dock is made together with the row. The answer is null for a
// class that embeds no dock, so callers test it.
TSbDock* TSbCompoundItemsControl::Dock() const {
  Toolbar();
  return dock_;
}

// Toolbar() comes first: it may create the row, and only then does the test of dock_ mean
// anything. The dock is switched along with the row so that it does not stay behind as an empty
// strip.
void TSbCompoundItemsControl::SetRowVisible(bool v) {
  Toolbar()->SetVisible(v);
  if (dock_) dock_->SetVisible(v);
}

// The row is renamed only when the base class really took the new name, so the two names cannot
// drift apart. Setting a name creates the row if there is none yet.
void TSbCompoundItemsControl::SetName(const AnsiString& name) {
  TSbCustomControl::SetName(name);
  if (Name() == name) Toolbar()->SetName(name + "Toolbar");
}

// Reports the items first, then the controls that sit on control items. A control whose parent is
// this bar is passed over in the loop and left to the base call at the end, so that it is not
// reported twice.
void TSbCompoundItemsControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TTBCustomItem* items = RootItems();
  if (items) {
    items->GetChildren(proc, root);
    for (int i = 0; i < items->CountChildren(); ++i)
      if (auto* item = dynamic_cast<TTBControlItem*>(items->ChildAt(i)))
        if (TControl* c = item->Control())
          if (c->Parent() != this) proc(c);
  }
  TSbCustomControl::GetChildren(proc, root);
}

// Controls placed on the items in a form stream were read as children of
// this control: they belong on the embedded toolbar.
void TSbCompoundItemsControl::CreateParams(TCreateParams& params) {
  TSbCustomControl::CreateParams(params);
  if (ComponentState() & csDesigning) return;
  // Clipping the children keeps this window's background painting from running over them. Without
  // the two redraw styles a size change no longer invalidates the whole client area by itself, so
  // a bar whose look depends on its size must ask for a repaint.
  params.Style |= WS_CLIPCHILDREN;
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// Moves the controls of the root's direct control items onto the row once streaming is over. Those
// already there are skipped, which makes a second run harmless.
void TSbCompoundItemsControl::Loaded() {
  TSbCustomControl::Loaded();
  TTBCustomItem* root = RootItems();
  if (!root) return;
  TSbToolbar* bar = Toolbar();
  for (int i = 0; i < root->CountChildren(); ++i)
    if (auto* item = dynamic_cast<TTBControlItem*>(root->ChildAt(i)))
      if (TControl* c = item->Control())
        if (c->Parent() != bar) c->SetParent(bar);
}

// These accessors forward to the row, so even reading one of them creates it.
TTBCustomItem* TSbCompoundItemsControl::Items() const { return Toolbar()->Items(); }
TCustomImageList* TSbCompoundItemsControl::Images() const { return Toolbar()->Images(); }
void TSbCompoundItemsControl::SetImages(TCustomImageList* v) { Toolbar()->SetImages(v); }

// Only marks the window as needing a repaint, its non-client area included; the painting itself
// comes later. A bar without a window is left alone, since its first paint will show the current
// state anyway.
void TSbCompoundItemsControl::InvalidateBackground(bool children) {
  if (IsDestroying() || !HandleAllocated()) return;
  RedrawWindow(Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | (children ? RDW_ALLCHILDREN : 0));
}

void TSbCompoundItemsControl::SkinChanged(TMessage&) { InvalidateBackground(true); }

TSbCompoundBar::TSbCompoundBar(TComponent* owner) : TSbCompoundItemsControl(owner) { SetHeight(23); }

// The row paints no background of its own: the dock's shows through it,
// and the dock's is the bar's.
void TSbCompoundBar::RowCreated() {
  Dock()->OnDrawBackground = TSbDrawEvent(this, &TSbCompoundBar::DockDrawBackground);
  Toolbar()->OnDrawBackground = TSbDrawEvent(this, &TSbCompoundBar::RowDrawBackground);
}

// The row and its dock outlive this part of the bar: they must not call
// back into it while the bar is taken down.
TSbCompoundBar::~TSbCompoundBar() {
  // Asked first because Toolbar() would otherwise create a row during destruction just to clear
  // its events.
  if (!HasToolbar()) return;
  Toolbar()->OnDrawBackground = TSbDrawEvent();
  if (Dock()) Dock()->OnDrawBackground = TSbDrawEvent();
}

// The dock's pre-paint call is turned into a full pre-paint and post-paint pair for the bar, and
// the dock's other stages are ignored. Both calls share paintDefault, so a pre-paint that clears
// it also tells the dock to leave its own background out.
void TSbCompoundBar::DockDrawBackground(TObject*, TCanvas* canvas, const RECT& r, TSbPaintStage stage,
                                        bool& paintDefault) {
  if (stage != pstPrePaint || IsDestroying()) return;
  canvas->Brush()->SetColor(clBtnFace);
  FireDrawDockBackground(canvas, r, pstPrePaint, paintDefault);
  FireDrawDockBackground(canvas, r, pstPostPaint, paintDefault);
}

void TSbCompoundBar::RowDrawBackground(TObject*, TCanvas*, const RECT&, TSbPaintStage stage, bool& paintDefault) {
  if (stage == pstPrePaint) paintDefault = false;
}

// The base version only raises the event. Overrides call it first and then paint only if the stage
// is pre-paint and paintDefault is still true, which lets a handler replace the picture.
void TSbCompoundBar::FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage,
                                            bool& paintDefault) {
  if (OnDrawDockBackground) OnDrawDockBackground(this, canvas, r, stage, paintDefault);
}

// Makes the bar as high as its dock: with a bar of 23 and a dock grown to 26, the bar is set to
// 26. The comparison ends the exchange when a resize of the bar resizes the dock in turn, and a
// height of 0 is ignored so the bar does not collapse.
void TSbCompoundBar::DockResized(TObject*) {
  if (!followDockHeight_ || IsDestroying() || !Dock()) return;
  const int h = Dock()->Height();
  if (h > 0 && h != Height()) SetHeight(h);
}

// ---- Status bar ------------------------------------------------------------

namespace {

TSbSkinKind SkinKind() { return GetSkinManager()->GetSkinKind(); }

// Sends the form a system command the way a press on its frame would,
// so Windows runs its own size or move loop.
void SendFormCommand(TControl* control, WPARAM command) {
  TCustomForm* form = GetParentForm(control);
  if (!form || !form->HandleAllocated()) return;
  // The pressed control holds the mouse capture at this point. It has to let go, or the size or
  // move loop would not get the mouse.
  ReleaseCapture();
  // SendMessage returns only after the loop has ended, so code after a call of this function runs
  // when the user has released the mouse.
  SendMessage(form->Handle(), WM_SYSCOMMAND, command, 0);
}

// The compound control a row belongs to: its parent, or its dock's.
TWinControl* CompoundOf(const TControl* row) {
  // A docked row has the dock as parent and the compound control as grandparent; an undocked row
  // has the compound control as direct parent. With any other parent, or none, the casts give
  // null.
  TWinControl* p = row->Parent();
  if (dynamic_cast<TSbDock*>(p)) p = p->Parent();
  return dynamic_cast<TSbCompoundItemsControl*>(p);
}

// Right and bottom edges lie outside. An empty rectangle therefore contains no point, which lets
// callers test an absent grip without a special case.
bool PointInRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TSbStatusToolbar::TSbStatusToolbar(TComponent* owner) : TSbToolbar(owner) {}

void TSbStatusToolbar::SetSizeGrip(bool v) {
  if (sizeGrip_ == v) return;
  sizeGrip_ = v;
  // The grip is part of the status bar's background.
  if (auto* bar = dynamic_cast<TSbCustomStatusBar*>(CompoundOf(this)))
    bar->InvalidateBackground(true);
  else if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// Answers the grip in the row's client coordinates, or an empty rectangle when the form cannot be
// sized by it. The code asks for placement state 0, which is the normal one: a maximised or
// minimised form shows no grip.
RECT TSbStatusToolbar::GetGripRect() {
  RECT none{};
  if (IsDestroying() || !sizeGrip_ || !HandleAllocated()) return none;
  TCustomForm* form = GetParentForm(this);
  if (!form || !form->HandleAllocated()) return none;
  RECT normal;
  const int state = GetFormPlacement(form, normal);
  auto* title = static_cast<TSbCustomTitleBar*>(FindParentOfClass(this, TSbCustomTitleBar::StaticClass()));
  // An active title bar has taken WS_THICKFRAME off the form, so the style says nothing about
  // sizing here and FixedSize decides instead. With a fixed size the style test below applies, and
  // it finds no thick frame.
  if (title && title->Active() && !title->FixedSize()) {
    if (state != 0) return none;
  } else if (state != 0 || !(GetWindowLongPtr(form->Handle(), GWL_STYLE) & WS_THICKFRAME)) {
    return none;
  }
  RECT r = ClientRect();
  // As wide as a vertical scroll bar and as high as the row: with a client width of 300 and a
  // scroll bar width of 17 the grip spans 283 to 300. A row narrower than that is all grip, not
  // one reaching past its left edge.
  r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
  return r;
}

TColor TSbStatusToolbar::GetItemsTextColor(TSbSkinStatesType state) {
  if (dynamic_cast<TSbCustomStatusBar*>(CompoundOf(this))) return CurrentSkin()->GetTextColor(skncStatusBar, state);
  return clNone;
}

// Right-aligned items stop short of the grip, for example 17 pixels from the edge when the grip is
// that wide. Without a grip 4 pixels remain.
int TSbStatusToolbar::GetRightAlignMargin() {
  const RECT g = GetGripRect();
  return g.right > g.left ? g.right - g.left : 4;
}

// True without any skin, or with a skin that asks for the office status bar. The status bar's
// painting and the row's DrawsOwnSeparators both ask here, so they agree on who draws the lines.
bool TSbStatusToolbar::UsesOwnSeparators() {
  const TSbSkinKind k = SkinKind();
  return k == skkNone || (k == skkSkin && CurrentSkin()->UseOfficeStatusBar());
}

bool TSbStatusToolbar::DrawsOwnSeparators() const {
  return dynamic_cast<TSbCustomStatusBar*>(CompoundOf(this)) && UsesOwnSeparators();
}

void TSbStatusToolbar::ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                                        TTBCustomItem* item) {
  // The toolbar's handler may free this bar.
  const TFreedWatch self{this};
  TSbToolbar::ItemNotification(sender, relayed, action, index, item);
  if (self.Freed()) return;
  if (action != tbicInvalidateAndResize || IsDestroying() || (ComponentState() & csReading) || NotificationLocked() ||
      !DrawsOwnSeparators())
    return;
  // The separators are part of the bar's background and reach beyond the row, so moved items would
  // leave old lines behind if only the row were repainted. The static cast holds because
  // DrawsOwnSeparators has just checked the parent's class.
  static_cast<TSbCustomStatusBar*>(CompoundOf(this))->InvalidateBackground(true);
}

void TSbStatusToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A press on the grip does not reach the toolbar, even if an item lies beneath it.
  if (button == mbLeft && !(ComponentState() & csDesigning) && PointInRect(GetGripRect(), x, y)) {
    SendFormCommand(this, 0xF008);  // size from the bottom-right corner
    return;
  }
  TSbToolbar::MouseDown(button, shift, x, y);
}

void TSbStatusToolbar::WMSetCursor(TMessage& m) {
  // WParam names the window under the pointer, so child windows keep their own cursors. A cursor
  // set for the whole application also goes before the grip's.
  if (reinterpret_cast<HWND>(m.WParam) == Handle() && Screen->Cursor() == crDefault) {
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    if (PointInRect(GetGripRect(), p.x, p.y)) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
      // A nonzero result tells Windows that the cursor is settled and stops further handling of
      // the message.
      m.Result = 1;
      return;
    }
  }
  TSbToolbar::WMSetCursor(m);
}

TSbCustomStatusBar::TSbCustomStatusBar(TComponent* owner) : TSbCompoundBar(owner) { SetAlign(alBottom); }

// The dock's height overrides whatever height the caller asks for, which together with DockResized
// keeps bar and row equally high. HasToolbar() is tested first so that a mere resize does not
// create the row.
void TSbCustomStatusBar::SetBounds(int left, int top, int width, int height) {
  if (HasToolbar() && Dock() && Dock()->Height() > 0) height = Dock()->Height();
  TSbCompoundBar::SetBounds(left, top, width, height);
}

TSbToolbar* TSbCustomStatusBar::CreateToolbar() {
  return new TSbStatusToolbar(nullptr);
}

// The offset from the row's client coordinates to the dock's, in which the background is painted.
// While either window is missing, a border of two pixels is assumed.
POINT TSbCustomStatusBar::RowOffset(const RECT& r) {
  TSbStatusToolbar* bar = StatusToolbar();
  POINT p{r.left + 2, r.top + 2};
  if (bar->HandleAllocated() && Dock() && Dock()->HandleAllocated()) {
    p = POINT{0, 0};
    MapWindowPoints(bar->Handle(), Dock()->Handle(), &p, 1);
  }
  return p;
}

void TSbCustomStatusBar::FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage,
                                                bool& paintDefault) {
  TSbCompoundBar::FireDrawDockBackground(canvas, r, stage, paintDefault);
  if (stage != pstPrePaint || !paintDefault) return;
  // Keeps the dock from painting its own background over this one, and makes the post-paint call
  // that follows find nothing left to do.
  paintDefault = false;
  RECT grip = StatusToolbar()->GetGripRect();
  if (!IsRectEmpty(&grip)) {
    const POINT o = RowOffset(r);
    // The grip was measured inside the row, but the painting below happens in the dock's
    // coordinates.
    OffsetRect(&grip, o.x, o.y);
  }
  PaintStatusBarBackground(canvas, r, grip);
  if (TSbStatusToolbar::UsesOwnSeparators()) DrawSeparators(canvas, r);
}

// The separators run the bar's full height, across the row's border.
void TSbCustomStatusBar::DrawSeparators(TCanvas* canvas, const RECT& r) {
  TSbStatusToolbar* bar = StatusToolbar();
  const POINT o = RowOffset(r);
  // The loop below cuts areas out of the clipping region. The guard restores the canvas on
  // leaving, so later drawing is not affected.
  const int saved = SaveDC(canvas->Handle());
  auto restore = ScopeExit([&] { RestoreDC(canvas->Handle(), saved); });
  for (int i = 0; i < bar->View()->ViewerCount(); ++i) {
    TTBItemViewer* v = bar->View()->ViewerAt(i);
    auto* sep = dynamic_cast<TTBSeparatorItem*>(v->Item());
    // Blank separators, items that got no place in the layout and those without width draw no
    // line.
    if (!sep || sep->Blank() || !v->Placed || v->Bounds.right <= v->Bounds.left) continue;
    const int centre = (v->Bounds.left + v->Bounds.right) / 2 + o.x;
    // A band three pixels wide around the separator's middle. With item bounds of 40 to 46 and an
    // offset of 2 the centre is 45, the band runs from 43 to 46 and the line is drawn at x = 44.
    RECT band{centre - 2, r.top, centre + 1, r.bottom};
    if (SkinKind() != skkNone) {
      if (r.top == 0) band.top += 1;
      DrawLineColor(canvas, (band.left + band.right) / 2, band.top, (band.left + band.right) / 2, band.bottom,
                    clWindow);
      // Cut out only after its line is drawn, so that the light edge painted after the loop does
      // not run across the separator.
      ExcludeClipRect(canvas->Handle(), band.left, band.top, band.right, band.bottom);
    } else {
      canvas->Brush()->SetColor(clBtnFace);
      canvas->FillRect(band);
      DrawLineColor(canvas, (band.left + band.right) / 2, band.top, (band.left + band.right) / 2, band.bottom,
                    clBtnShadow);
    }
  }
  // The office look's light edge around the bar.
  if (SkinKind() == skkSkin) {
    RECT frame = r;
    // Moved down by one pixel, the frame's bottom edge falls just below r, so the left, top and
    // right edges are what shows inside the bar.
    OffsetRect(&frame, 0, 1);
    canvas->Brush()->SetColor(clWindow);
    canvas->FrameRect(frame);
  }
}

bool TSbCustomStatusBar::SizeGrip() const { return StatusToolbar()->SizeGrip(); }
void TSbCustomStatusBar::SetSizeGrip(bool v) { StatusToolbar()->SetSizeGrip(v); }

// ---- Title bar ---------------------------------------------------------------

TSbTitleToolbar::TSbTitleToolbar(TComponent* owner) : TSbToolbar(owner) { SetMenuBar(true); }

TSbCustomTitleBar* TSbTitleToolbar::TitleBar() const { return dynamic_cast<TSbCustomTitleBar*>(CompoundOf(this)); }

TColor TSbTitleToolbar::GetItemsTextColor(TSbSkinStatesType state) {
  return CurrentSkin()->GetTextColor(skncWindowTitleBar, state);
}

int TSbTitleToolbar::GetRightAlignMargin() {
  TSbCustomTitleBar* t = TitleBar();
  if (t && t->FormMaximized()) return 0;
  return TSbToolbar::GetRightAlignMargin();
}

// A docked row normally records a border of 2 pixels. On a maximised form the rectangle is widened
// by 2 on each side and the border set to 0, so the row reaches the screen edge. LParam can be
// cast this way in both forms of the message, since the larger structure also begins with a
// rectangle.
void TSbTitleToolbar::WMNCCalcSize(TMessage& m) {
  TSbToolbar::WMNCCalcSize(m);
  SetDockedBorderSize(2);
  if (!Docked() || !CurrentDock()) return;
  TSbCustomTitleBar* t = TitleBar();
  if (!t || !t->FormMaximized()) return;
  InflateRect(reinterpret_cast<RECT*>(m.LParam), 2, 2);
  SetDockedBorderSize(0);
}

// Lets the row act as the form's caption. Presses on the empty area or on click-transparent items
// move, maximise or open the system menu; presses on real items go on to the toolbar. With the
// title bar inactive or no form attached, presses are dropped altogether.
void TSbTitleToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (ComponentState() & csDesigning) return;
  TSbCustomTitleBar* t = TitleBar();
  if (!t || !t->Form() || !t->Active()) return;
  TSbTitleBarButtonOptions* o = t->Options();
  TTBItemViewer* v = View()->ViewerAtPoint(POINT{x, y});
  TTBCustomItem* item = v ? v->Item() : nullptr;
  const bool onCaption = !item || (item->ItemStyle() & isfClicksTransparent);
  const bool dbl = (shift & ssDouble) != 0;
  if (button == mbLeft && onCaption) {
    if (dbl) {
      // Goes through the maximise button, whose click handler switches between maximised and
      // normal. A form with that button turned off, or with a fixed size, does not react to the
      // double click.
      if (o->Maximize() && !t->FixedSize()) o->MaximizeButton()->PerformClick();
    } else if (!t->FormMaximized()) {
      SendFormCommand(this, 0xF012);  // move by the caption
    }
    return;
  }
  if (button == mbLeft && dbl && item == o->SystemMenuItem() && o->SystemMenu()) {
    // Closing may take the form and this row with it, so nothing is read afterwards.
    t->Form()->Close();
    return;
  }
  if (button == mbRight && onCaption && o->SystemMenu()) {
    POINT p = ClientToScreen(POINT{x, y});
    o->SystemMenuItem()->PopupAtPoint(p.x, p.y);
    return;
  }
  TSbToolbar::MouseDown(button, shift, x, y);
}

// ---- Caption buttons ---------------------------------------------------------

TSbButtonOptions::TSbButtonOptions(TWinControl* owner, TSbToolbar* toolbar) : owner_(owner), toolbar_(toolbar) {}

void TSbButtonOptions::DrawItem(TObject*, TCanvas*, const RECT&, const TSbMenuItemInfo&, TSbPaintStage stage,
                                bool& paintDefault) {
  if (stage == pstPrePaint && !buttonBorders_) paintDefault = false;
}

// The order of the AppendChild calls is the order on the row: caption, group, minimise, maximise,
// close. The title bar hands out the group as its Items, so items added there land between the
// caption and the buttons.
void TSbButtonOptions::CreateButtons() {
  caption_ = new TSbRightAlignSpacerItem(nullptr);
  caption_->FontSettings()->SetStyle(fsBold);
  caption_->SetWrapping(twEndEllipsis);
  toolbar_->Items()->AppendChild(caption_);
  group_ = new TTBGroupItem(nullptr);
  toolbar_->Items()->AppendChild(group_);
  minimize_ = new TSbItem(nullptr);
  SetupButton(minimize_, minimizeOn_);
  maximize_ = new TSbItem(nullptr);
  SetupButton(maximize_, maximizeOn_);
  close_ = new TSbItem(nullptr);
  SetupButton(close_, closeOn_);
  UpdateCaptionVisibility();
  toolbar_->SbView()->SetItemSizeLimit(titleBarMaxSize_);
}

// The caller must already have stored the button in its member, because UpdateButtonImage
// recognises a button by comparing it with minimize_, maximize_ and close_.
void TSbButtonOptions::SetupButton(TSbItem* button, bool visible) {
  button->SetCustomWidth(17);
  button->SetCustomHeight(titleBarMaxSize_);
  button->SetDisplayMode(nbdmImageAndText);
  button->OnDrawItem = TSbDrawItemEvent(this, &TSbButtonOptions::DrawItem);
  button->OnClick = TNotifyEvent(this, &TSbButtonOptions::ButtonClick);
  toolbar_->Items()->AppendChild(button);
  button->SetVisible(visible);
  UpdateButtonImage(button);
}

// The caption item is also the spacer in front of the buttons. It therefore stays visible while
// any button shows, even with the caption turned off, when its text is empty.
void TSbButtonOptions::UpdateCaptionVisibility() {
  if (caption_) caption_->SetVisible(captionOn_ || closeOn_ || maximizeOn_ || minimizeOn_);
}

// Picks between the built-in glyphs (0 close, 1 maximise, 2 minimise, 3 restore) and an index set
// by the user, where -1 means none. With a maximise index of 5 the button drops its own image list
// and gets index 5; with -1 it uses glyph 1. On a maximised form the same button turns to the
// restore index or glyph 3.
void TSbButtonOptions::UpdateButtonImage(TSbItem* button) {
  if (!button) return;
  int glyph = -1, user = -1;
  if (button == close_) {
    glyph = 0;
    user = closeImage_;
  } else if (button == maximize_ || button == minimize_) {
    if (IsRestoreButton(button)) {
      glyph = 3;
      user = restoreImage_;
    } else {
      glyph = button == maximize_ ? 1 : 2;
      user = button == maximize_ ? maximizeImage_ : minimizeImage_;
    }
  } else {
    user = captionImage_;
  }
  if (user < 0) {
    button->SetImages(glyph >= 0 ? CaptionButtonGlyphs() : nullptr);
    button->SetImageIndex(glyph);
  } else {
    button->SetImages(nullptr);
    button->SetImageIndex(user);
  }
}

// Turning the caption off only blanks the item. The text stays in captionText_ and returns when
// the caption is turned on again.
void TSbButtonOptions::SetCaption(bool v) {
  captionOn_ = v;
  if (caption_) caption_->SetCaption(v ? captionText_ : WideString());
  UpdateCaptionVisibility();
}

void TSbButtonOptions::SetCaptionText(const WideString& v) {
  captionText_ = v;
  if (caption_ && captionOn_) caption_->SetCaption(v);
}

// The setters work before the items exist too: the flag is kept, and SetupButton applies it when
// the button is created.
void TSbButtonOptions::SetClose(bool v) {
  closeOn_ = v;
  if (close_) close_->SetVisible(v);
  UpdateCaptionVisibility();
}

void TSbButtonOptions::SetMinimize(bool v) {
  minimizeOn_ = v;
  if (minimize_) minimize_->SetVisible(v);
  UpdateCaptionVisibility();
}

void TSbButtonOptions::SetMaximize(bool v) {
  maximizeOn_ = v;
  if (maximize_) maximize_->SetVisible(v);
  UpdateCaptionVisibility();
}

// Every negative value is stored as -1, the mark for the built-in glyph.
void TSbButtonOptions::SetCloseImageIndex(int v) {
  closeImage_ = std::max(v, -1);
  UpdateButtonImage(close_);
}

void TSbButtonOptions::SetMaximizeImageIndex(int v) {
  maximizeImage_ = std::max(v, -1);
  UpdateButtonImage(maximize_);
}

void TSbButtonOptions::SetMinimizeImageIndex(int v) {
  minimizeImage_ = std::max(v, -1);
  UpdateButtonImage(minimize_);
}

// Both buttons are refreshed, since IsRestoreButton decides which of them, if any, currently shows
// the restore picture.
void TSbButtonOptions::SetRestoreImageIndex(int v) {
  restoreImage_ = std::max(v, -1);
  UpdateButtonImage(minimize_);
  UpdateButtonImage(maximize_);
}

void TSbButtonOptions::SetTitleBarMaxSize(int v) {
  titleBarMaxSize_ = v;
  if (toolbar_) toolbar_->SbView()->SetItemSizeLimit(v);
}

TSbTitleBarButtonOptions::TSbTitleBarButtonOptions(TSbCustomTitleBar* owner, TSbToolbar* toolbar)
    : TSbButtonOptions(owner, toolbar), titleBar_(owner) {
  // Called here and not in the base constructor, where the virtual call would run the base version
  // and leave out the system menu. titleBar_ is already set, which IsRestoreButton needs while the
  // buttons get their images.
  CreateButtons();
}

// The system menu item is appended before the base adds its items, which puts it ahead of the
// caption.
void TSbTitleBarButtonOptions::CreateButtons() {
  systemMenu_ = new TSbSystemMenuItem(nullptr);
  systemMenu_->SetCustomWidth(17);
  systemMenu_->SetCustomHeight(TitleBarMaxSize());
  systemMenu_->OnClick = TNotifyEvent(this, &TSbTitleBarButtonOptions::ButtonClick);
  toolbar_->Items()->AppendChild(systemMenu_);
  systemMenu_->SetVisible(systemMenuOn_);
  TSbButtonOptions::CreateButtons();
}

void TSbTitleBarButtonOptions::SetSystemMenu(bool v) {
  systemMenuOn_ = v;
  if (systemMenu_) systemMenu_->SetVisible(v);
}

void TSbTitleBarButtonOptions::DrawItem(TObject* sender, TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info,
                                        TSbPaintStage stage, bool& paintDefault) {
  // The base goes first and may already have cleared paintDefault; the default skin's rule below
  // can only clear it as well. Under that skin a button neither under the pointer nor pressed
  // skips the default pre-paint.
  TSbButtonOptions::DrawItem(sender, canvas, r, info, stage, paintDefault);
  if (stage == pstPrePaint && GetSkinManager()->IsDefaultSkin() && !info.HotTrack && !info.Pushed)
    paintDefault = false;
}

bool TSbTitleBarButtonOptions::IsRestoreButton(TSbItem* button) {
  return button == MaximizeButton() && titleBar_->FormMaximized();
}

// One handler serves all the caption items and tells them apart by the sender. The states passed
// on are 0 for normal, 1 for minimised and 2 for maximised.
void TSbTitleBarButtonOptions::ButtonClick(TObject* sender) {
  TCustomForm* form = titleBar_->Form();
  if (!form || !titleBar_->Active()) return;
  if (sender == systemMenu_) {
    // Set at each click, so the menu follows the current FixedSize value.
    systemMenu_->SetShowSize(!titleBar_->FixedSize());
  } else if (sender == MinimizeButton()) {
    titleBar_->SetWindowState(1);
  } else if (sender == CloseButton()) {
    form->Close();
  } else if (sender == MaximizeButton()) {
    titleBar_->SetWindowState(titleBar_->FormMaximized() ? 0 : 2);
  }
}

// ---- Title bar control --------------------------------------------------------

TSbCustomTitleBar::TSbCustomTitleBar(TComponent* owner) : TSbCompoundBar(owner) {
  // The title bar fills the whole form and holds its contents, so unlike other compound bars it
  // must not shrink to the height of its row.
  followDockHeight_ = false;
  SetAlign(alClient);
  SetColor(clWindow);
  SetParentColor(false);
}

TSbCustomTitleBar::~TSbCustomTitleBar() {
  // Giving back the frame needs form_, so it comes before the link is removed and the pointer
  // cleared. It does nothing if the frame was not replaced, and it is skipped for a form that is
  // itself being destroyed.
  if (form_ && !form_->IsDestroying()) ChangeTitleBarState(false);
  if (formLink_) formLink_->Remove();
  formLink_ = nullptr;
  if (appHooked_ && Application) Application->UnhookMainWindow(TWindowHook(this, &TSbCustomTitleBar::AppWindowHook));
  appHooked_ = false;
  form_ = nullptr;
  // The options work on items of the row, so they go here, before the base destructor deletes the
  // row.
  delete options_;
  options_ = nullptr;
}

TSbToolbar* TSbCustomTitleBar::CreateToolbar() {
  return new TSbTitleToolbar(nullptr);
}

// Built on first use, and the row with it, since Toolbar() is an argument. The caption text is
// seeded from the control, because CaptionChanged passes on later changes only.
TSbTitleBarButtonOptions* TSbCustomTitleBar::Options() const {
  if (!options_) {
    auto* self = const_cast<TSbCustomTitleBar*>(this);
    options_ = new TSbTitleBarButtonOptions(self, Toolbar());
    options_->SetCaptionText(self->WideCaption());
  }
  return options_;
}

TTBCustomItem* TSbCustomTitleBar::Items() const {
  return Options()->GroupItem();
}

bool TSbCustomTitleBar::FormMaximized() const {
  if (!form_ || !form_->HandleAllocated()) return false;
  return IsZoomed(form_->Handle()) != 0;
}

// The frame's thickness for painting, for laying out the children and for hit testing. All three
// must use this value, or the pointer would find the sizing edge beside the painted one.
POINT TSbCustomTitleBar::FrameSize() const {
  POINT p{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
  if (SkinKind() == skkSkin) p.x = p.y = CurrentSkin()->EffectiveFloatingBorderSize();
  return p;
}

void TSbCustomTitleBar::SetParent(TWinControl* parent) {
  TSbCompoundBar::SetParent(parent);
  // A form being read from a stream is taken once it is loaded.
  if (ComponentState() & csLoading) return;
  if (auto* form = dynamic_cast<TCustomForm*>(parent)) TakeForm(form);
}

void TSbCustomTitleBar::Loaded() {
  TSbCompoundBar::Loaded();  // the controls on the form's menus go to the row
  if (auto* form = dynamic_cast<TCustomForm*>(Parent())) TakeForm(form);
}

void TSbCustomTitleBar::TakeForm(TCustomForm* form) {
  // The first form is kept for good: both SetParent and Loaded may arrive here, and a second call
  // must not install a second link. In the designer the form keeps its Windows frame.
  if (form_ || !form || IsDestroying() || form->IsDestroying() || (ComponentState() & csDesigning)) return;
  form_ = form;
  // Installed before the frame is changed, so the messages caused by that change already pass
  // through FormWindowProc.
  formLink_ = TWndProcLink::Install(form, TWndMethod(this, &TSbCustomTitleBar::FormWindowProc));
  // The taskbar button's menu request reaches the application window while
  // the application has no main form of its own yet.
  if (Application && Application->HandleAllocated() && !Application->MainForm() && !appHooked_) {
    Application->HookMainWindow(TWindowHook(this, &TSbCustomTitleBar::AppWindowHook));
    appHooked_ = true;
  }
  ChangeTitleBarState(active_);
}

// In front of the form's own window procedure: maximising to the work
// area, the system menu by keyboard and from the taskbar button.
void TSbCustomTitleBar::FormWindowProc(TMessage& m) {
  // During destruction the special cases are skipped, and the message simply goes on to the form's
  // own procedure.
  if (form_ && !IsDestroying() && !form_->IsDestroying()) {
    switch (m.Msg) {
      case WM_GETMINMAXINFO:
        // The form applies its own size constraints first; the title bar
        // then decides where and how large the maximised form is.
        formLink_->CallNext(m);
        if (active_ && frameReplaced_) {
          FillMinMaxInfo(reinterpret_cast<MINMAXINFO*>(m.LParam));
          m.Result = 0;
        }
        return;
      case WM_SYSCOMMAND:
        if (HandleKeyMenu(m)) return;
        break;
      case 0x313: {  // the taskbar button's system-menu request
        POINT p;
        GetCursorPos(&p);
        PopupSystemMenu(p);
        return;
      }
      default: break;
    }
  }
  formLink_->CallNext(m);
}

// Returning true marks the message as handled; everything but the taskbar's menu request is passed
// on with false.
bool TSbCustomTitleBar::AppWindowHook(TMessage& m) {
  if (m.Msg != 0x313 || !form_ || IsDestroying()) return false;
  POINT p;
  GetCursorPos(&p);
  PopupSystemMenu(p);
  return true;
}

// A borderless window would cover the whole monitor, taskbar and all: the
// maximised form takes the work area of its monitor instead, unless it is
// to cover the whole monitor.
void TSbCustomTitleBar::FillMinMaxInfo(MINMAXINFO* mm) {
  if (!mm) return;
  // When the whole monitor is to be covered, position and size stay as the caller filled them in.
  if (!fullScreenMaximize_) {
    HWND wnd = HandleAllocated() ? Handle() : form_->Handle();
    const RECT monitor = GetRectOfMonitorOfWindow(wnd, false);
    const RECT work = GetRectOfMonitorOfWindow(wnd, true);
    // The position counts from the monitor's corner, not from the screen's origin. For a monitor
    // from x = 1920 to 3840 and y = 0 to 1080 with a 40 pixel taskbar at the bottom, this gives
    // position (0, 0) and size 1920 x 1040.
    mm->ptMaxPosition = POINT{work.left - monitor.left, work.top - monitor.top};
    mm->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    // A window covering a whole monitor hides an auto-hiding taskbar for
    // good: two pixels less across the taskbar's edge keep it reachable.
    UINT state = 0, edge = 0;
    RECT bar;
    if (GetTaskbarInfo(state, edge, bar) && (state & ABS_AUTOHIDE)) {
      if (edge == ABE_LEFT || edge == ABE_RIGHT)
        mm->ptMaxSize.x -= 2;
      else
        mm->ptMaxSize.y -= 2;
    }
  }
  // Maximised, the form may grow to its maximised size whatever maximum
  // it keeps for its normal size.
  if (FormMaximized()) mm->ptMaxTrackSize = mm->ptMaxSize;
}

// Looks at the form's own menu, then at this bar's row, then at the toolbars the form owns as
// components.
bool TSbCustomTitleBar::FormHasMenuBar() {
  if (form_->Menu()) return true;
  if (HasToolbar() && Toolbar()->MenuBar()) return true;
  for (int i = 0; i < form_->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<TTBCustomToolbar*>(form_->Components(i)))
      if (t->MenuBar()) return true;
  return false;
}

// Alt+Space opens the title bar's system menu under its button. Alt alone
// on a form without any menu bar would start the invisible system menu of
// the frameless window, which swallows the next key: it is dropped.
bool TSbCustomTitleBar::HandleKeyMenu(TMessage& m) {
  // Windows uses the low four bits of the command for itself, so they are masked off before the
  // comparison.
  if ((m.WParam & 0xFFF0) != SC_KEYMENU || !active_ || !frameReplaced_ || !Options()->SystemMenu()) return false;
  // LParam carries the key pressed together with Alt: a space for Alt+Space, 0 for Alt alone.
  // Other letters go on to the form, as does Alt while a window of this thread holds the mouse
  // capture.
  if (m.LParam == ' ') {
    PopupSystemMenu(SystemMenuPoint());

    m.Result = 1;
    return true;
  }
  if (m.LParam == 0 && !GetCapture() && !FormHasMenuBar()) {
    m.Result = 1;
    return true;
  }
  return false;
}

// Screen position of the lower left corner of the system menu button. The layout is validated
// first because the bounds may be out of date. If the button has no place on the row, the title
// bar's own corner serves.
POINT TSbCustomTitleBar::SystemMenuPoint() {
  TSbToolbar* bar = Toolbar();
  if (bar->HandleAllocated()) {
    bar->View()->ValidatePositions();
    if (TTBItemViewer* v = bar->View()->Find(Options()->SystemMenuItem()))
      if (v->Placed) return bar->ClientToScreen(POINT{v->Bounds.left, v->Bounds.bottom});
  }
  return HandleAllocated() ? ClientToScreen(POINT{0, 0}) : POINT{0, 0};
}

void TSbCustomTitleBar::PopupSystemMenu(POINT screen) {
  if (!form_ || IsDestroying()) return;
  Options()->SystemMenuItem()->PopupAtPoint(screen.x, screen.y);
}

// Covering the whole monitor or only its work area: a maximised form takes
// its new size at once, through the same size query Windows uses.
void TSbCustomTitleBar::SetFullScreenMaximize(bool v) {
  if (fullScreenMaximize_ == v) return;
  fullScreenMaximize_ = v;
  if (!active_ || !form_ || !form_->HandleAllocated()) return;
  if (!FormMaximized() || (ComponentState() & csDesigning)) return;
  HWND wnd = form_->Handle();
  const RECT monitor = GetRectOfMonitorOfWindow(wnd, false);
  MINMAXINFO mm{};
  // The query starts out with the whole monitor. FormWindowProc then narrows it to the work area
  // if full-screen maximising is off, and otherwise keeps it.
  mm.ptMaxPosition = POINT{0, 0};
  mm.ptMaxSize = POINT{monitor.right - monitor.left, monitor.bottom - monitor.top};
  mm.ptMaxTrackSize = mm.ptMaxSize;
  form_->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  // The answer is relative to the monitor, so the monitor's origin is added to get screen
  // coordinates.
  SetWindowPos(wnd, nullptr, monitor.left + mm.ptMaxPosition.x, monitor.top + mm.ptMaxPosition.y, mm.ptMaxSize.x,
               mm.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes the Windows frame off the form (or gives it back) while the
// form's client area keeps its size, so its layout does not jump.
void TSbCustomTitleBar::ChangeTitleBarState(bool activate) {
  if (!form_ || !form_->HandleAllocated() || form_->IsDestroying() || (form_->ComponentState() & csDesigning))
    return;
  // Nothing to do when the frame is already in the wanted state; callers may therefore call this
  // freely.
  if (activate == frameReplaced_) return;
  RECT normal;
  // Placement and client size are read before the styles change, because afterwards the client
  // area has already taken over the frame's space.
  const int state = GetFormPlacement(form_, normal);
  const int cw = form_->ClientWidth(), ch = form_->ClientHeight();
  const bool mdiChild = form_->FormStyle() == fsMDIChild;
  const TNotifyEvent onShow = form_->OnShow;
  // The form's show handler is taken off for the duration, so a change made here cannot set it
  // off. The guard puts it back on every way out.
  form_->OnShow = TNotifyEvent();
  auto restore = ScopeExit([&] { form_->OnShow = onShow; });
  // The styles change in place: recreating the form's window would cut
  // what is bound to it (drop target, hooks) while the form is built.
  HWND h = form_->Handle();
  const LONG_PTR frame = WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtr(h, GWL_EXSTYLE);
  if (activate) {
    style = (style & ~frame) | WS_SYSMENU;
    ex &= ~(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME);
  } else {
    style |= frame | WS_SYSMENU;
    ex |= WS_EX_WINDOWEDGE;
  }
  SetWindowLongPtr(h, GWL_STYLE, style);
  SetWindowLongPtr(h, GWL_EXSTYLE, ex);
  // Windows keeps using the old frame measurements after a style change until SWP_FRAMECHANGED
  // makes it compute them again. Position, size and stacking order stay untouched.
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Set before the form is resized, because AdjustClientRect and FormWindowProc consult it during
  // the resize.
  frameReplaced_ = activate;
  // A 400 x 300 client area in a 416 x 339 window would grow to the full window once the frame is
  // gone. Setting the client size again shrinks the window to fit instead.
  if (state != 2 && !mdiChild) form_->SetClientSize(cw, ch);
  // A maximised form is placed again, so that it is measured without the old frame. The normal
  // rectangle saved above is passed along for the later restore.
  if (state == 2) SetFormPlacement(form_, 2, normal);
  InvalidateBackground(true);
  UpdateRowVisible();
}

// The row shows while the title bar stands in for the frame, except on a
// maximised MDI child, whose buttons show in the main form's row.
void TSbCustomTitleBar::UpdateRowVisible() {
  const bool mdiMaximized = form_ && form_->FormStyle() == fsMDIChild && FormMaximized();
  SetRowVisible(active_ && !mdiMaximized);
}

// A title bar without a form to follow is drawn as an active caption.
bool TSbCustomTitleBar::FormIsActive() const {
  return !form_ || !form_->HandleAllocated() || GetForegroundWindow() == form_->Handle();
}

void TSbCustomTitleBar::SetActive(bool v) {
  if (active_ == v) return;
  // Stored before the frame changes, because UpdateRowVisible reads it at the end of
  // ChangeTitleBarState. If the form has no window yet, only this wish is recorded.
  active_ = v;
  ChangeTitleBarState(v);
  Realign();
}

// Takes 1 for minimised, 0 for normal and 2 for maximised; other values do nothing. Minimising
// goes through the system command, so Windows carries it out as for a real caption button.
void TSbCustomTitleBar::SetWindowState(int state) {
  if (!form_) return;
  if (state == 1) {
    if (form_->HandleAllocated()) SendMessage(form_->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (state == 0) {
    form_->SetWindowState(wsNormal);
  } else if (state == 2) {
    form_->SetWindowState(wsMaximized);
  }
}

void TSbCustomTitleBar::CaptionChanged() {
  TSbCompoundBar::CaptionChanged();
  Options()->SetCaptionText(WideCaption());
  // The taskbar button and Alt+Tab still show the form's own caption.
  if (form_) form_->SetCaption(WideCaption());
}

// Keeps the children inside the painted frame. A maximised form has no visible frame, so they get
// the full area.
void TSbCustomTitleBar::AdjustClientRect(RECT& rect) {
  TSbCompoundBar::AdjustClientRect(rect);
  if (active_ && frameReplaced_ && !FormMaximized()) {
    const POINT f = FrameSize();
    InflateRect(&rect, -f.x, -f.y);
  }
}

// Turns a point on the painted frame into the system sizing command for that edge or corner, or 0
// when there is nothing to size. The cursor and the mouse press both use it, so they agree.
int TSbCustomTitleBar::GetSizingCommand(int x, int y) {
  if (!active_ || !frameReplaced_ || FormMaximized()) return 0;
  const POINT f = FrameSize();
  const int w = Width(), h = Height();
  if (x >= f.x && x < w - f.x && y >= f.y && y < h - f.y) return 0;
  // Corners reach 10 pixels along each edge so that a thin frame is easier to grab, and they are
  // tested before the edges. With a 4 pixel frame on a 300 x 200 bar, (2, 8) gives top left
  // (0xF004), while (2, 100) gives left (0xF001).
  const bool left = x < 10, right = x > w - 10, top = y < 10, bottom = y > h - 10;
  if (top && left) return 0xF004;
  if (top && right) return 0xF005;
  if (bottom && left) return 0xF007;
  if (bottom && right) return 0xF008;
  if (x < f.x) return 0xF001;
  if (x >= w - f.x) return 0xF002;
  if (y < f.y) return 0xF003;
  // Only the bottom edge is left once the interior, the corners and the other three edges are
  // ruled out.
  return 0xF006;
}

void TSbCustomTitleBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TSbCompoundBar::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  if (fixedSize_ || button != mbLeft) return;
  if (const int command = GetSizingCommand(x, y)) SendFormCommand(this, command);
}

void TSbCustomTitleBar::WMSetCursor(TMessage& m) {
  if (!fixedSize_ && !(ComponentState() & csDesigning) && reinterpret_cast<HWND>(m.WParam) == Handle() &&
      Screen->Cursor() == crDefault) {
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    LPCTSTR cursor = nullptr;
    switch (GetSizingCommand(p.x, p.y)) {
      case 0xF001:
      case 0xF002: cursor = IDC_SIZEWE; break;
      case 0xF003:
      case 0xF006: cursor = IDC_SIZENS; break;
      case 0xF004:
      case 0xF008: cursor = IDC_SIZENWSE; break;
      case 0xF005:
      case 0xF007: cursor = IDC_SIZENESW; break;
      default: break;
    }
    if (cursor) {
      ::SetCursor(LoadCursor(nullptr, cursor));
      m.Result = 1;
      return;
    }
  }
  TSbCompoundBar::WMSetCursor(m);
}

void TSbCustomTitleBar::WMWindowPosChanged(TMessage& m) {
  TSbCompoundBar::WMWindowPosChanged(m);
  // The window class no longer repaints fully on a size change, and the painted frame moves with
  // the edges, so the whole background is marked here. The children are left out.
  InvalidateBackground(false);
  if (IsDestroying() || (ComponentState() & csDesigning)) return;
  // The button changes between maximise and restore. options_ is read directly, since an early
  // window message should not create the options.
  if (options_ && options_->Maximize()) options_->UpdateButtonImage(options_->MaximizeButton());
  // The row loses its border while the form is maximised and gets it back
  // once restored.
  const bool maximized = FormMaximized();
  // Comparing with the last known state limits the frame recalculation to real changes, as this
  // message also arrives for plain moves.
  if (maximized != rowMaximized_) {
    rowMaximized_ = maximized;
    if (HasToolbar()) TTBCustomDockableWindow::RecalcFrame(Toolbar());
  }
  // Maximising or restoring an MDI child hides or shows its row.
  if (form_ && form_->FormStyle() == fsMDIChild && form_->HandleAllocated()) UpdateRowVisible();
}

void TSbCustomTitleBar::SkinChanged(TMessage& m) {
  RefreshWindowFrame(this);
  // The frame's thickness can differ between skins, so the children must be laid out again.
  Realign();
  TSbCompoundBar::SkinChanged(m);
  InvalidateBackground(true);
}

// Everything is drawn while erasing, in one go through an off-screen
// bitmap, so the frame does not flicker under the children.
void TSbCustomTitleBar::Paint() {}

void TSbCustomTitleBar::WMEraseBkgnd(TMessage& m) {
  m.Result = 1;
  // With double buffering, the request that counts repeats the device context in LParam. Other
  // erase requests are answered without drawing.
  if (DoubleBuffered() && m.WParam != static_cast<WPARAM>(m.LParam)) return;
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc || !HandleAllocated()) return;
  const RECT client = ClientRect();
  // An empty client area needs no drawing, and a bitmap without size is avoided.
  if (client.right <= 0 || client.bottom <= 0) return;
  TBitmap buffer;
  buffer.SetSize(client.right, client.bottom);
  // A handler called in here may free this control, so the copy below uses local variables alone.
  DrawBackground(buffer.Canvas(), client);
  BitBlt(dc, 0, 0, client.right, client.bottom, buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
}

// The caption strip continues behind the row; the themed caption picture
// is laid out as if it covered the frame too, so it lines up with the
// strip drawn around the row.
void TSbCustomTitleBar::FireDrawDockBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage,
                                               bool& paintDefault) {
  TSbCompoundBar::FireDrawDockBackground(canvas, r, stage, paintDefault);
  if (stage != pstPrePaint || !paintDefault) return;
  paintDefault = false;
  RECT strip = r;
  if (SkinKind() == skkThemes) {
    const POINT f = FrameSize();
    InflateRect(&strip, f.x, f.y);
  }
  PaintTitleBarBackground(canvas, strip, FormIsActive(), false);
}

// Paints from back to front: plain colour, the handler's pre-paint, frame, caption strip, the
// handler's post-paint. The handler can clear def to drop the frame and the strip; the post-paint
// event is raised either way.
void TSbCustomTitleBar::DrawBackground(TCanvas* canvas, const RECT& client) {
  RECT r = client;
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  bool def = true;
  if (OnDrawBackground) {
    // The handler may free the bar, its parent or its form.
    const TFreedWatch self{this};
    OnDrawBackground(this, canvas, r, pstPrePaint, def);
    if (self.Freed()) return;
  }
  if (def) {
    const bool maximized = FormMaximized();
    // Growing the rectangle pushes the outer 4 pixels of the frame out of the picture while the
    // form is maximised.
    if (maximized) InflateRect(&r, 4, 4);
    const bool activeForm = FormIsActive();
    const POINT f = FrameSize();
    if (active_ && frameReplaced_) PaintFloatingFrame(canvas, r, activeForm, false, f);
    if (!maximized && SkinKind() == skkThemes && HasToolbar() && Toolbar()->Visible()) {
      const int row = Dock() ? Dock()->Height() : Toolbar()->Height();
      // The themed caption picture covers the top frame edge and the row as one piece: a row of 26
      // with a frame of 4 gives a strip 30 pixels high.
      RECT strip{r.left, r.top, r.right, r.top + row + f.y};
      PaintTitleBarBackground(canvas, strip, activeForm, false);
    }
  }
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, pstPostPaint, def);
}

}  // namespace kelnor
