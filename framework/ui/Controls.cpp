// TControl, the windowless base of every control, with the free helpers of
// the control units (shift states, hints, the parent form).
#include "framework/ui/Controls.h"

#include <algorithm>
#include <map>

#include "framework/base/FreedWatch.h"
#include "framework/base/Seams.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ControlsInternal.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"

namespace kelnor {

// The control that has the mouse captured, or null.
TControl* g_captureControl = nullptr;

// ---- helpers -------------------------------------------------------------------

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  // The key flags of a mouse message have no bit for Alt, so it is read from the keyboard.
  // GetKeyState sets the top bit of its SHORT while a key is down, hence the test for a negative
  // value.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  // Alt comes from bit 29 of the key message's own data, the context code. Shift and Ctrl have no
  // bit there, so the two lines above ask the keyboard state instead.
  if (keyData & 0x20000000) s |= ssAlt;
  return s;
}

TShiftState GetKeyShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// A hint holds both texts around the first bar: "Save|Saves the file" gives "Save" here and "Saves
// the file" as the long hint. Without a bar the whole text serves as both.
AnsiString GetShortHint(const AnsiString& hint) {
  auto p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(0, p);
}

// Only the first bar divides: "a|b|c" gives "b|c", and a hint that ends in its only bar gives an
// empty long hint.
AnsiString GetLongHint(const AnsiString& hint) {
  auto p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(p + 1);
}

WideString GetLongHint(const WideString& hint) {
  auto p = hint.find(L'|');
  return p == WideString::npos ? hint : hint.substr(p + 1);
}

// Climbs to the topmost parent and tests only that one, so a form placed inside another control is
// passed over. The result is null for a null control or when the top of the chain is not a form.
TCustomForm* GetParentForm(TControl* control) {
  TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}

// Takes a screen position. Windows that belong to no control are skipped by climbing to their
// parent windows; when none of them has a control the result is null.
TControl* FindDragTarget(POINT pos, bool allowDisabled) {
  HWND wnd = WindowFromPoint(pos);
  TWinControl* w = nullptr;
  while (wnd && !(w = TWinControl::FindControl(wnd))) wnd = GetParent(wnd);
  if (!w) return nullptr;
  POINT p = pos;
  ScreenToClient(w->Handle(), &p);
  TControl* child = w->ControlAtPos(p, allowDisabled);
  // A child found at the point wins over the windowed control that holds it.
  return child ? child : w;
}


// ---- TSizeConstraints ------------------------------------------------------------

KELNOR_IMPLEMENT(TSizeConstraints, TPersistent)

void TSizeConstraints::SetMinWidth(int v) {
  if (v == minW_) return;
  minW_ = v;
  // A limit of 0 means no limit, so only a set maximum is pushed along: with 50 to 100, a new
  // minimum of 120 makes both 120. The value set last wins, and the pair stays in order.
  if (maxW_ > 0 && maxW_ < minW_) maxW_ = minW_;
  Changed();
}
void TSizeConstraints::SetMaxWidth(int v) {
  if (v == maxW_) return;
  maxW_ = v;
  // The mirror case: with 50 to 100, a new maximum of 40 lowers the minimum to 40 as well. Setting
  // 0 lifts the maximum and leaves the minimum as it is.
  if (maxW_ > 0 && minW_ > maxW_) minW_ = maxW_;
  Changed();
}
void TSizeConstraints::SetMinHeight(int v) {
  if (v == minH_) return;
  minH_ = v;
  if (maxH_ > 0 && maxH_ < minH_) maxH_ = minH_;
  Changed();
}
void TSizeConstraints::SetMaxHeight(int v) {
  if (v == maxH_) return;
  maxH_ = v;
  if (maxH_ > 0 && minH_ > maxH_) minH_ = maxH_;
  Changed();
}
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
    // The fields are copied without the setters, which would adjust one limit against the old
    // value of the other and report each step. This way Changed runs once, with all four in place.
    minW_ = s->minW_;
    maxW_ = s->maxW_;
    minH_ = s->minH_;
    maxH_ = s->maxH_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
// The minimum is applied after the maximum and so has the last word should the two ever conflict.
// Limits of 0 are skipped, so an unconstrained size passes through unchanged.
void TSizeConstraints::Apply(int& width, int& height) const {
  if (maxW_ > 0 && width > maxW_) width = maxW_;
  if (minW_ > 0 && width < minW_) width = minW_;
  if (maxH_ > 0 && height > maxH_) height = maxH_;
  if (minH_ > 0 && height < minH_) height = minH_;
}
void TSizeConstraints::Changed() {
  if (OnChange) OnChange(this);
}

// ---- TControl ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TControl, TComponent)

TControl::TControl(TComponent* owner) : TComponent(owner) {
  windowProc_ = TWndMethod(this, &TControl::WndProc);
  font_ = new TFont();
  // Every change the font reports lands in FontChanged, which also ends the tie to the parent's
  // font.
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
  constraints_ = new TSizeConstraints(this);
  constraints_->OnChange = TNotifyEvent(this, &TControl::ConstraintsChanged);
  width_ = 0;
  height_ = 0;
}

TControl::~TControl() {
  Destroying();
  if (Application) Application->ControlDestroyed(this);
  // The capture is held as a plain pointer, which would dangle once this control is gone.
  if (g_captureControl == this) g_captureControl = nullptr;
  DragControlDestroyed(this);
  // The control leaves its parent while its font and constraints still exist; they are deleted
  // last, since the removal can still call into this object.
  SetParent(nullptr);
  delete actionLink_;
  actionLink_ = nullptr;
  delete constraints_;
  delete font_;
}

// All size changes meet here: the constraints adjust the size first, then negative sizes become 0,
// and only the result is compared with the current bounds. A request the constraints turn back
// into the present size therefore does nothing.
void TControl::SetBounds(int left, int top, int width, int height) {
  constraints_->Apply(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool sized = width != width_ || height != height_;
  // Both the old and the new area are invalidated, this one before the fields change, or the
  // parent would keep a stale image where the control was. Passing false for opaque has the
  // background erased too.
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  InvalidateControl(visible_, false);
  // A move that comes from the anchors keeps the recorded reference; any other move makes the new
  // place the reference.
  if (!inAnchorMove_) UpdateAnchorRules();
  BoundsChanged();
  if (sized) Resize();
  RequestAlign();
}

RECT TControl::ClientRect() { return RECT{0, 0, width_, height_}; }

// Keeps whatever lies between the outer and the client size: at a width of 200 with a client width
// of 184, asking for 300 sets 316. Here ClientRect covers the full bounds, so the difference is 0
// unless a descendant reports a smaller one.
void TControl::SetClientSize(int width, int height) {
  RECT r = ClientRect();
  SetBounds(left_, top_, width_ - (r.right - r.left) + width, height_ - (r.bottom - r.top) + height);
}

// Adds up the offsets along the parents: a control at (10, 5) in a parent whose client origin is
// (100, 50) yields (110, 55). Without a parent its own position is taken as the origin.
POINT TControl::ClientOrigin() {
  if (!parent_) return POINT{left_, top_};
  POINT p = parent_->ClientOrigin();
  return POINT{p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT p) {
  POINT o = ClientOrigin();
  return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p) {
  POINT o = ClientOrigin();
  return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign v) {
  if (v == align_) return;
  TAlign old = align_;
  align_ = v;
  // Any change of alignment discards anchors set before it, so a caller wanting both has to set
  // the anchors afterwards.
  anchors_ = akLeft | akTop;
  if (old == alNone || v == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
  if (v == anchors_) return;
  anchors_ = v;
  UpdateAnchorRules();
}

void TControl::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  if (v) AdjustSize();
}

void TControl::AdjustSize() {
  if (!autoSize_) return;
  int w = width_, h = height_;
  // CanAutoSize replaces w and h with the size it wants, or refuses, in which case the bounds stay
  // untouched.
  if (!CanAutoSize(w, h)) return;
  // A side the alignment sets stays as the parent made it. Sized to the
  // content, it would be stretched back at once, and every such round
  // lays out the parent and its other controls again: a label at the top
  // of a list went through four of them for one new caption.
  if (align_ == alTop || align_ == alBottom || align_ == alClient) w = width_;
  // A left-aligned control thus keeps its height and takes only the width of the content, while
  // alClient keeps both sides.
  if (align_ == alLeft || align_ == alRight || align_ == alClient) h = height_;
  SetBounds(left_, top_, w, h);
}

// The parent has to lay out again if this control takes part in its alignment, or if the parent
// sizes itself by its children. Otherwise a move concerns nobody else.
void TControl::RequestAlign() {
  if (parent_ && (align_ != alNone || parent_->AutoSize())) parent_->Realign();
}

// Records the bounds together with the parent's client size at that moment. The two belong
// together: a later change of the parent can only be measured against the size the bounds were
// taken with.
void TControl::UpdateAnchorRules() {
  anchorOrigin_ = BoundsRect();
  if (parent_) {
    RECT r = parent_->ClientRect();
    anchorParentSize_ = SIZE{r.right - r.left, r.bottom - r.top};
    anchorValid_ = true;
  } else {
    anchorValid_ = false;
  }
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  // Runs while visible_ still has its old value; an exception thrown from it leaves the control as
  // it was.
  VisibleChanging();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0);
  RequestAlign();
}

// Being visible is not enough: the parent has to be showing too, so a hidden ancestor hides the
// whole branch, and a control without a parent is not showing here.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Tested before the control leaves its old parent, so a refused call changes nothing.
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

// Switching this on fetches the parent's font at once through the message; switching it off keeps
// the font the control has now.
void TControl::SetParentFont(bool v) {
  if (v == parentFont_) return;
  parentFont_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor c) {
  // Setting even the present colour counts as a choice of its own: the control stops following its
  // parent, though nothing needs repainting.
  if (c == color_) {
    parentColor_ = false;
    return;
  }
  color_ = c;
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (v == parentColor_) return;
  parentColor_ = v;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool v) {
  parentShowHint_ = false;
  if (v == showHint_) return;
  showHint_ = v;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (v == parentShowHint_) return;
  parentShowHint_ = v;
  if (v && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* m) {
  if (m == popupMenu_) return;
  popupMenu_ = m;
  // Asks to be told when the menu is freed; Notification then clears popupMenu_, which would
  // otherwise dangle.
  if (m) m->FreeNotification(this);
}

void TControl::SetText(const WideString& s) {
  if (GetText() == s) return;
  SetTextValue(s);
  Perform(CM_TEXTCHANGED);
}

void TControl::SetText(const AnsiString& s) {
  // Compared in ANSI form, so text that was read as ANSI and written back does not replace the
  // wide original with its possibly poorer conversion.
  if (WideToAnsi(GetText()) == s) return;
  SetText(AnsiToWide(s));
}

WideString TControl::GetText() { return text_; }

void TControl::SetTextValue(const WideString& s) { text_ = s; }

// hint_ decides: the wide text counts only as long as its conversion still equals hint_. If hint_
// was changed by itself, the wide text is out of date and the ANSI one is converted instead.
WideString TControl::WideHint() const {
  if (WideToAnsi(wideHint_) == hint_) return wideHint_;
  return AnsiToWide(hint_);
}

void TControl::SetHint(const WideString& h) {
  wideHint_ = h;
  hint_ = WideToAnsi(h);
}

// Delivers the message directly, without the queue, and returns the handler's Result, 0 if none
// was set. The message lives on this frame, so the result can be read even if the handling freed
// the control.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  if (windowProc_)
    windowProc_(m);
  else
    WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  // The wheel messages lie inside the mouse range but are no press or move, so they go straight to
  // Dispatch.
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && m.Msg != WM_MOUSEHWHEEL) {
    if (m.Msg == WM_MOUSEMOVE && Application) Application->HintMouseMessage(this, m);
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDOWN ||
        m.Msg == WM_MBUTTONDOWN)
      SendCancelMode(this);
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && dragMode_ == dmAutomatic &&
        !(ComponentState() & csDesigning) && !Dragging()) {
      // In the first case the press never reaches WMLButtonDown, so csClicked is not set and the
      // later release makes no click.
      if (!DragsAfterPress()) {
        // The press starts the drag and goes no further.
        BeginDrag(true);
        return;
      }
      // The press does its own work first (a list selects the row), then
      // the drag waits for the pointer to move.
      controlState_ |= csLButtonDown;
      Dispatch(m);
      BeginDrag(false);
      return;
    }
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
      // The flag is set before the dispatch, so the handlers of the press already see the button
      // as down, and those of the release see it as up.
      controlState_ |= csLButtonDown;
    } else if (m.Msg == WM_LBUTTONUP) {
      controlState_ &= ~csLButtonDown;
    }
  }
  Dispatch(m);
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    // The text messages of a control without a window carry ANSI text.
    case WM_GETTEXT: {
      const AnsiString text = WideToAnsi(text_);
      auto* buf = reinterpret_cast<char*>(m.LParam);
      // WParam is the size of the buffer including the closing zero: for "Hello" and a size of 4,
      // "Hel" and the zero are written and the result is 3. A size of 0 writes nothing, and the
      // test keeps the subtraction from wrapping round.
      size_t n = std::min<size_t>(text.size(), m.WParam ? m.WParam - 1 : 0);
      if (buf && m.WParam) {
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
      }
      m.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH:
      m.Result = static_cast<LRESULT>(WideToAnsi(text_).size());
      break;
    case WM_SETTEXT:
      // A null pointer sets the empty text. text_ is written directly, so unlike SetText this
      // sends no CM_TEXTCHANGED.
      text_ = AnsiToWide(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
      m.Result = 1;
      break;
    default:
      break;
  }
}

void TControl::Invalidate() { InvalidateControl(visible_, (controlStyle_ & csOpaque) != 0); }

// A control without a window is painted on its parent's, so its bounds are invalidated there, in
// the parent's client coordinates. An opaque control covers its area itself and asks for no erase.
void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
  if (!isVisible || !parent_ || !parent_->HandleAllocated()) return;
  RECT r = BoundsRect();
  InvalidateRect(parent_->handle_, &r, !isOpaque);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
  Invalidate();
  parent_->Update();
}

void TControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // PaintControls goes through this list from the start, so the last control is painted over the
  // others. Windowed controls are stacked by the system, which needs the SetWindowPos below as
  // well.
  v.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->HandleAllocated()) SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    Invalidate();
  }
  parent_->Realign();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // First in the list means painted first, so overlapping graphic siblings then cover this
  // control.
  v.insert(v.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->HandleAllocated())
      SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    Invalidate();
  }
  parent_->Realign();
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

TControlActionLink* TControl::CreateActionLink() { return new TControlActionLink(this); }

void TControl::SetAction(TBasicAction* action) {
  if (!action) {
    delete actionLink_;
    actionLink_ = nullptr;
    return;
  }
  if (!actionLink_) actionLink_ = CreateActionLink();
  actionLink_->SetAction(action);
  actionLink_->OnChange = TNotifyEvent(this, &TControl::DoActionChange);
  // While the control is loading, the action fills in only what still has its default, so loaded
  // values are not overwritten. At any other time it sets everything.
  ActionChange(action, IsLoading());
  action->FreeNotification(this);
}

void TControl::DoActionChange(TObject* sender) {
  if (sender == Action()) ActionChange(sender, false);
}

// With checkDefaults a property is taken from the action only if it looks untouched: a caption
// that is empty or equals the name, enabled and visible still true, no hint, no click handler,
// help context 0. Without it all are copied. Only a TCustomAction has these values; other senders
// are ignored.
void TControl::ActionChange(TObject* sender, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  if (!checkDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!checkDefaults || enabled_) SetEnabled(a->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(a->Hint());
  if (!checkDefaults || visible_) SetVisible(a->Visible());
  if (!checkDefaults || !OnClick) OnClick = a->OnExecute();
  if (!checkDefaults || helpContext_ == 0) helpContext_ = a->HelpContext();
}

void TControl::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

// The walk does not stop at the first form: with a form inside another form, both are told.
void TControl::SendCancelMode(TControl* sender) {
  if (ComponentState() & csDesigning) return;
  for (TControl* c = this; c; c = c->parent_)
    if (auto* form = dynamic_cast<TCustomForm*>(c)) form->SendCancelMode(sender);
}

// ---- reading order ----

bool SysLocaleMiddleEast() {
  // The test is a replaceable function; with none installed the system counts as not Middle
  // Eastern, which turns off all the right-to-left answers below.
  const auto& f = Seams().MiddleEast;
  return f && f();
}

void TControl::SetBiDiMode(TBiDiMode v) {
  // Cleared before the comparison, so setting the mode the control already has still detaches it
  // from its parent.
  parentBiDiMode_ = false;
  if (v == biDiMode_) return;
  biDiMode_ = v;
  Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool v) {
  if (v == parentBiDiMode_) return;
  parentBiDiMode_ = v;
  if (v && parent_) Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::CMParentBiDiModeChanged(TMessage&) {
  if (!parentBiDiMode_ || !parent_) return;
  if (biDiMode_ != parent_->BiDiMode()) {
    // Written directly, since SetBiDiMode would clear parentBiDiMode_ and the control would follow
    // its parent only once.
    biDiMode_ = parent_->BiDiMode();
    Perform(CM_BIDIMODECHANGED);
  }
}

void TControl::CMBiDiModeChanged(TMessage& m) {
  // A sender can pass a nonzero WParam to hold back the repaint.
  if (SysLocaleMiddleEast() && m.WParam == 0) Invalidate();
}

// The three tests differ by mode: reading order applies to every mode but bdLeftToRight, alignment
// to bdRightToLeft alone, and the scroll bar to bdRightToLeft and bdRightToLeftNoAlign.
bool TControl::UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight && SysLocaleMiddleEast(); }

bool TControl::UseRightToLeftAlignment() const { return biDiMode_ == bdRightToLeft && SysLocaleMiddleEast(); }

bool TControl::UseRightToLeftScrollBar() const {
  return (biDiMode_ == bdRightToLeft || biDiMode_ == bdRightToLeftNoAlign) && SysLocaleMiddleEast();
}

bool TControl::IsRightToLeft() const {
  return UseRightToLeftReading() || UseRightToLeftAlignment() || UseRightToLeftScrollBar();
}

// Mirrors the horizontal alignment: DT_RIGHT becomes left, left becomes DT_RIGHT, and DT_CENTER
// stays. The reading flag is added on its own terms, so a mode can turn the reading order without
// moving the text.
UINT TControl::DrawTextBiDiModeFlags(UINT flags) const {
  UINT result = flags;
  if (UseRightToLeftAlignment()) {
    if (flags & DT_RIGHT)
      result &= ~DT_RIGHT;  // DT_LEFT is 0
    else if (!(flags & DT_CENTER))
      result |= DT_RIGHT;
  }
  return result | DrawTextBiDiModeFlagsReadingOnly();
}

UINT TControl::DrawTextBiDiModeFlagsReadingOnly() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

bool TControl::MouseCapture() const { return g_captureControl == this; }

void TControl::SetMouseCapture(bool v) {
  // This also keeps a control that does not hold the capture from releasing another's.
  if (v == MouseCapture()) return;
  if (v) {
    HWND wnd = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(this))
      wnd = w->Handle();
    else if (parent_)
      wnd = parent_->Handle();
    g_captureControl = this;
    if (wnd) ::SetCapture(wnd);
  } else {
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns, and by then
    // MouseCapture has to answer false.
    g_captureControl = nullptr;
    ReleaseCapture();
  }
}

void TControl::Click() {
  if (TearingDown()) return;
  // Run the action unless the click handler was set apart from it.
  TBasicAction* a = actionLink_ ? actionLink_->Action() : nullptr;
  // ActionChange copies the action's OnExecute into OnClick. If the two are equal, the click goes
  // through the action link, so the handler does not run twice; a different OnClick replaces the
  // action.
  if (OnClick && (!a || OnClick != a->OnExecute())) {
    OnClick(this);
  } else if (a) {
    actionLink_->Execute(this);
  } else if (OnClick) {
    OnClick(this);
  }
}

void TControl::DblClick() {
  if (OnDblClick && !TearingDown()) OnDblClick(this);
}

bool TControl::IsControlActive() const { return Screen && Screen->ActiveControl() == this; }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown && !TearingDown()) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove && !TearingDown()) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp && !TearingDown()) OnMouseUp(this, button, shift, x, y);
}

void TControl::Resize() {
  if (OnResize && !TearingDown()) OnResize(this);
}

void TControl::DoContextPopup(POINT mousePos, bool& handled) {
  if (OnContextPopup && !TearingDown()) OnContextPopup(this, mousePos, handled);
}

void TControl::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (c == popupMenu_) popupMenu_ = nullptr;
  // SetAction(nullptr) deletes the link, so nothing keeps pointing to the freed action.
  if (actionLink_ && c == actionLink_->Action()) SetAction(nullptr);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Catches up with the action after loading, with the default check on, so that the loaded
  // properties win.
  if (actionLink_) ActionChange(actionLink_->Action(), true);
}

void TControl::FontChanged(TObject*) {
  // Any change made to the font makes it the control's own. CMParentFontChanged, which changes the
  // font on the parent's behalf, therefore has to set the flag again.
  parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

// The unchanged bounds are sent through SetBounds so that the new limits are applied; if the size
// already fits, it returns without further effect.
void TControl::ConstraintsChanged(TObject*) { SetBounds(left_, top_, width_, height_); }

namespace {
// The coordinates are signed 16-bit values: with the mouse captured, a point left of the control
// arrives as 0xFFFB and has to read as -5, not 65531.
int MouseX(const TMessage& m) { return static_cast<short>(LOWORD(m.LParam)); }
int MouseY(const TMessage& m) { return static_cast<short>(HIWORD(m.LParam)); }
}  // namespace

void TControl::WMLButtonDown(TMessage& m) {
  if (Application) Application->CancelHint();
  // A system control's own handling (a list box choosing its row) reaches
  // the caller's handlers, which may free this control.
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  // Remembers that the press began here; WMLButtonUp makes a click only if it finds this flag.
  if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
  MouseDown(mbLeft, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMLButtonDblClk(TMessage& m) {
  // The system control's handling and the handlers may free this control.
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  // csClicked is not set here, so the release that ends a double click makes no second Click: the
  // order is Click, DblClick, then only MouseUp.
  if (controlStyle_ & csClickEvents) {
    DblClick();
    if (self.Freed()) return;
  }
  MouseDown(mbLeft, KeysToShiftState(m.WParam) | ssDouble, MouseX(m), MouseY(m));
}

void TControl::WMLButtonUp(TMessage& m) {
  // The system control's handling and the click's handlers may free this
  // control: the release is then done with.
  const TFreedWatch self{this};
  DefaultHandler(m);
  if (self.Freed()) return;
  // The capture is given up before Click, so a handler that opens a window does not run with the
  // mouse still bound to this control.
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  if (controlState_ & csClicked) {
    controlState_ &= ~csClicked;
    int x = MouseX(m), y = MouseY(m);
    RECT r = ClientRect();
    // Releasing outside the client area cancels the click. The right and bottom edges are outside:
    // at a width of 75, x may be 0 to 74.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      Click();
      if (self.Freed()) return;
    }
  }
  MouseUp(mbLeft, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMRButtonDown(TMessage& m) {
  if (Application) Application->CancelHint();
  DefaultHandler(m);
  MouseDown(mbRight, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMRButtonUp(TMessage& m) {
  DefaultHandler(m);
  MouseUp(mbRight, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMButtonDown(TMessage& m) {
  DefaultHandler(m);
  MouseDown(mbMiddle, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMButtonUp(TMessage& m) {
  DefaultHandler(m);
  MouseUp(mbMiddle, KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  MouseMove(KeysToShiftState(m.WParam), MouseX(m), MouseY(m));
}

void TControl::WMContextMenu(TMessage& m) {
  POINT pt{MouseX(m), MouseY(m)};
  POINT client = pt;
  // The message carries screen coordinates, and -1, -1 when it comes from the keyboard. The menu
  // then opens at the middle of the control: (40, 10) for a size of 80 by 20.
  if (pt.x == -1 && pt.y == -1) {
    client = POINT{width_ / 2, height_ / 2};
    pt = ClientToScreen(client);
  } else {
    client = ScreenToClient(pt);
  }
  bool handled = false;
  // The handler gets client coordinates and can set handled to keep popupMenu_ from opening.
  DoContextPopup(client, handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (popupMenu_ && popupMenu_->AutoPopup()) {
    popupMenu_->SetPopupComponent(this);
    popupMenu_->Popup(pt.x, pt.y);
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

void TControl::WMCancelMode(TMessage& m) {
  if (MouseCapture()) SetMouseCapture(false);
  // Without csClicked a later release of the button no longer counts as a click.
  controlState_ &= ~(csClicked | csLButtonDown);
  DefaultHandler(m);
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// Passes true instead of visible_, because a control just hidden also needs its area repainted, by
// what lies behind it. The erase is skipped only for an opaque control that is now visible.
void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true, visible_ && (controlStyle_ & csOpaque)); }

void TControl::CMFontChanged(TMessage&) {
  Invalidate();
  // Another font can change the size of the content; without auto size this does nothing.
  AdjustSize();
}

void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMParentFontChanged(TMessage&) {
  if (parentFont_ && parent_) {
    // The assignment reports through FontChanged, which sends CM_FONTCHANGED, so no message is
    // sent from here.
    font_->Assign(parent_->Font());
    parentFont_ = true;  // FontChanged cleared it
  }
}

void TControl::CMParentColorChanged(TMessage&) {
  if (parentColor_ && parent_) {
    TColor c = parent_->Color();
    if (c != color_) {
      // Set directly, since SetColor would clear parentColor_ and cut the tie this message serves.
      color_ = c;
      Perform(CM_COLORCHANGED);
    }
  }
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (parentShowHint_ && parent_ && showHint_ != parent_->ShowHint()) {
    showHint_ = parent_->ShowHint();
    Perform(CM_SHOWHINTCHANGED);
  }
}

void TControl::CMMouseEnter(TMessage& m) {
  if (m.LParam == 0 && OnMouseEnter && !TearingDown()) {
    const TFreedWatch self{this};
    OnMouseEnter(this);
    if (self.Freed()) return;
  }
  // The parent gets the control the mouse entered in LParam, and passes the same pointer on
  // upwards. As only an LParam of 0 calls OnMouseEnter, the handlers of the parents stay silent
  // when a child is entered.
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (m.LParam == 0 && OnMouseLeave && !TearingDown()) {
    const TFreedWatch self{this};
    OnMouseLeave(this);
    if (self.Freed()) return;
  }
  // Goes up the parents in the same way as the enter message, and is skipped if the handler freed
  // this control, since parent_ can then no longer be read.
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::CMHitTest(TMessage& m) { m.Result = 1; }

}  // namespace kelnor
