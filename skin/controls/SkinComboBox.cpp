// The combo box's behaviour: the drop-down list window, opening and
// closing it, mouse tracking with auto-scroll, keys, wheel and type-ahead.
#include "skin/controls/SkinComboBox.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ShortCut.h"
#include "skin/controls/SkinComboBoxInternal.h"

namespace kelnor {

namespace combo_detail {

// A tick source set in Seams() takes the place of the system's, so the fade-in and the type-ahead
// timeout both follow it.
DWORD ClockTicks() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }

// A negative imageIndex means the row's own index picks the image. An index past the end of the
// list draws none, yet the text is still indented, so the texts stay aligned: images 16 wide move
// every text by 18.
void DrawItemImageAndText(TCanvas* canvas, const WideString& text, int index, RECT textRect, TCustomImageList* images,
                          int imageIndex, TStrings* tabWidths) {
  if (images) {
    const int number = imageIndex >= 0 ? imageIndex : index;
    if (number < images->Count())
      images->Draw(canvas, textRect.left, textRect.top + RectHeight(textRect) / 2 - images->Height() / 2, number, true);
    textRect.left += images->Width() + 2;
  }
  canvas->Brush()->SetStyle(bsClear);
  if (tabWidths && tabWidths->Count() > 0)
    DrawTabbedText(text, tabWidths, 0, textRect, canvas);
  else
    DrawTextLeftCentered(canvas, text, textRect);
}

void FillStateRect(TCanvas* c, const RECT& r, TColor frame, TColor fill, bool withFrame) {
  if (IsNullRect(r)) return;
  // Both FrameRect and FillRect paint with the brush, so its colour changes between them. The fill
  // is one pixel smaller on each side to leave the frame standing.
  if (withFrame) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(frame);
    c->FrameRect(r);
    c->Brush()->SetColor(fill);
    c->FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
  } else {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->FillRect(r);
  }
}

}  // namespace combo_detail

using namespace combo_detail;

// ---- Drop-down list ---------------------------------------------------------------------

KELNOR_IMPLEMENT(TskPopupListBox, TskSkinListBox)

TskPopupListBox::TskPopupListBox(TComponent* owner) : TskSkinListBox(owner), alive_(std::make_shared<bool>(true)) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csNoDesignVisible | csReplicatable);
  SetVisible(false);
}

// The token turns false before anything is torn down. A fade-in still running in ShowPopup holds
// its own share of it and can read it after the list is gone.
TskPopupListBox::~TskPopupListBox() {
  *alive_ = false;
  Destroying();
}

void TskPopupListBox::CreateParams(TCreateParams& params) {
  TskSkinListBox::CreateParams(params);
  // A popup window is not clipped to the form as a child would be, so the list may reach past the
  // form's edge. The tool window style keeps it off the taskbar.
  params.Style = WS_POPUP | WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_TOOLWINDOW;
  params.WindowClass.style |= CS_SAVEBITS;
  if (SkinIsWindowsXPOrLater()) params.WindowClass.style |= CS_DROPSHADOW;
}

// Places and shows the list without activating it, then fades it in if the combo box asks for
// that. The result is false only if the list was destroyed during the fade; a list merely hidden
// meanwhile still gives true.
bool TskPopupListBox::ShowPopup(POINT screen) {
  HandleNeeded();
  HWND wnd = Handle();
  auto* combo = dynamic_cast<TskSkinCustomComboBox*>(Owner());
  const bool layered = IsWindows2000OrLater() && combo;
  const bool blend = combo && combo->ListBoxAlphaBlend();
  const bool animate = blend && combo->ListBoxAlphaBlendAnimation();
  const BYTE value = combo ? combo->ListBoxAlphaBlendValue() : 255;
  if (layered) {
    const LONG ex = GetWindowLongA(wnd, GWL_EXSTYLE);
    // The layered style is switched only when it differs from what is wanted, since the combo
    // box's blend setting may change between two openings.
    if (blend && !(ex & WS_EX_LAYERED))
      SetWindowLongA(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    else if (!blend && (ex & WS_EX_LAYERED))
      SetWindowLongA(wnd, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    LayeredApplied = blend;
    if (AppliedAlpha != value && blend) {
      // A fade starts fully transparent, before the window shows. The loop below does not update
      // AppliedAlpha, so it stays 0 and the next animated opening starts from 0 again.
      AppliedAlpha = animate ? 0 : value;
      SetWindowAlpha(wnd, AppliedAlpha);
    }
  }
  SetWindowPos(wnd, HWND_TOP, screen.x, screen.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetVisible(true);
  // Set before messages are pumped: HidePopup clears it, and that is how a close during the fade
  // ends the loop.
  shown_ = true;
  if (!layered || !animate) return true;

  // The fade-in pumps messages, and a message may hide the list or free the
  // combo box (and this list with it): the loop holds its own token of the
  // list's life and looks at it before it touches anything of the list.
  std::shared_ptr<bool> alive = alive_;
  Application->ProcessMessages();
  // About fifteen steps: a value of 200 gives steps of 13, the last one cut to 200 by the min
  // below. Values under 15 would divide to 0 and never finish, hence the 1.
  const int step = value / 15 ? value / 15 : 1;
  int alpha = 0;
  DWORD last = ClockTicks();
  while (alpha < value) {
    // The token must be tested first, because the other conditions read the list and the combo
    // box.
    if (!*alive || !shown_ || TearingDown() || combo->TearingDown()) break;
    const DWORD now = ClockTicks();
    if (now - last > 5) {
      alpha = std::min<int>(alpha + step, value);
      SetWindowAlpha(wnd, alpha);
      last = now;
    }
    Application->ProcessMessages();
  }
  return *alive;
}

void TskPopupListBox::HidePopup() {
  if (HandleAllocated())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetVisible(false);
  shown_ = false;
}

// ---- Combo box -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinCustomComboBox, TskSkinCustomControl)
KELNOR_IMPLEMENT(TskSkinComboBox, TskSkinCustomComboBox)

TskSkinCustomComboBox::TskSkinCustomComboBox(TComponent* owner) : TskSkinCustomControl(owner) {
  // Typed letters reach the type-ahead whole (see WMChar).
  unicodeWindow_ = true;
  SetTabStop(true);
  SetControlStyle(csAcceptsControls | csCaptureMouse | csOpaque | csDoubleClicks);
  SetParentFont(false);
  Font()->SetName("Arial");
  Font()->SetHeight(14);
  Font()->SetColor(clWindowText);
  Font()->SetStyle(0);
  SetBounds(Left(), Top(), 120, 20);
  scrollTimer_ = new TskClockTimer(this);
  scrollTimer_->OnTick = TNotifyEvent(this, &TskSkinCustomComboBox::AutoScrollStep);
  list_ = new TskPopupListBox(this);
  if (!Designing()) list_->SetParent(this);
  TskListBox* inner = list_->ListBox();
  inner->SetTabStop(false);
  inner->OnMouseMove = TMouseMoveEvent(this, &TskSkinCustomComboBox::ListMouseMove);
  // The inner list's messages go through ListWindowProc from here on, which hands on to the saved
  // procedure what it does not handle itself.
  oldListProc_ = inner->WindowProc();
  inner->SetWindowProc(TWndMethod(this, &TskSkinCustomComboBox::ListWindowProc));
  list_->OnCheckButtonClick = TNotifyEvent(this, &TskSkinCustomComboBox::CheckButtonClick);
  dropDownCount_ = 8;
  CalcRects();
  SetSkinDataName("combobox");
  listBoxWidth_ = 0;
}

TskSkinCustomComboBox::~TskSkinCustomComboBox() {
  Destroying();
  // The timer calls AutoScrollStep, which reads the list, so it stops before the list goes.
  scrollTimer_->Stop();
  FreeEdit();
  TskPopupListBox* list = list_;
  // The inner list goes with the drop-down list; give it its own procedure back first.
  list->ListBox()->SetWindowProc(oldListProc_);
  delete list;
  list_ = nullptr;
}

// Drops pointers to components freed elsewhere: the list forgets the images, and edit_ becomes
// null, which the many tests of edit_ count on.
void TskSkinCustomComboBox::Notification(TComponent* component, TOperation operation) {
  TskSkinCustomControl::Notification(component, operation);
  if (operation != opRemove || !list_) return;
  if (component == list_->Images()) list_->SetImages(nullptr);
  if (component == edit_) edit_ = nullptr;
}

WideString TskSkinCustomComboBox::ItemText(int index) { return WideItems()->Get(index); }

// While the list is open its index follows the pointer, so the closed part keeps showing the item
// saved at opening until the choice is made.
int TskSkinCustomComboBox::ShownIndex() { return droppedDown_ ? savedItemIndex_ : list_->ItemIndex(); }

// The full way of choosing: list, text, then OnClick and Change. The events come even when the
// index stays the same, but not at design time, while loading or during teardown. An index of -1
// leaves the text as it was.
void TskSkinCustomComboBox::SetItemIndex(int value) {
  // The caller's handlers (of the text's change, of the choice) may free
  // this combo, its parent or its form: nothing of it is read then.
  const TFreedWatch self{this};
  list_->SetItemIndex(value);
  const int index = list_->ItemIndex();
  if (Items()->Count() > 0 && index != -1) SetText(ItemText(index));
  if (self.Freed()) return;
  savedItemIndex_ = index;
  if (!edit_) Repaint();
  if (Designing() || Loading() || TearingDown()) return;
  if (OnClick) OnClick(this);
  if (self.Freed()) return;
  Change();
}

void TskSkinCustomComboBox::SetHideSelection(bool value) {
  hideSelection_ = value;
  if (edit_) edit_->SetHideSelection(value);
}

void TskSkinCustomComboBox::SetCharCase(TEditCharCase value) {
  charCase_ = value;
  if (edit_) edit_->SetCharCase(value);
}

void TskSkinCustomComboBox::SetDefaultColor(TColor value) {
  defaultColor_ = value;
  // With a skin record the colour is only remembered, as the look then comes from the record.
  if (skinRecordIndex_ != -1) return;
  Invalidate();
  if (edit_) edit_->SetColor(value);
}

void TskSkinCustomComboBox::SetToolButtonStyle(bool value) {
  toolButtonStyle_ = value;
  // The tool button look forces the fixed style and a free size. Turning it off again does not
  // bring the former settings back.
  if (value) {
    SetStyle(spcbFixedStyle);
    useSkinSize_ = false;
  }
  Repaint();
}

void TskSkinCustomComboBox::SetImages(TCustomImageList* value) {
  list_->SetImages(value);
  // Asks the image list to report its own destruction; Notification then takes it out of the list.
  if (value) value->FreeNotification(this);
  Repaint();
}

void TskSkinCustomComboBox::SetImageIndex(int value) {
  list_->SetImageIndex(value);
  Repaint();
}

void TskSkinCustomComboBox::SetOnListBoxDrawItem(const TskDrawSkinItemEvent& value) {
  onListBoxDrawItem_ = value;
  list_->OnDrawItem = value;
}

void TskSkinCustomComboBox::Invalidate() {
  TskSkinCustomControl::Invalidate();
  if (skinRecordIndex_ != -1 && edit_) edit_->Invalidate();
}

// Tells CMCancelMode which controls may be clicked without closing the list. The scroll bars are
// tested for null first, as they may not exist.
bool TskSkinCustomComboBox::IsOwnPart(TControl* c) const {
  return c == this || c == list_ || c == list_->ListBox() ||
         (list_->ListScrollBar() && c == list_->ListScrollBar()) ||
         (list_->ExtentScrollBar() && c == list_->ExtentScrollBar());
}

// Finds the next row beginning with the text, ignoring case, and returns -1 if there is none. The
// search begins after start and wraps round; a start of -1 covers the rows from the top.
int TskSkinCustomComboBox::FindPrefix(int start, const WideString& text) {
  // The rows are wide: they are searched with the typed letters.
  TskListBox* inner = list_->ListBox();
  if (inner->HandleAllocated())
    return static_cast<int>(
        SendMessageW(inner->Handle(), LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text.c_str())));
  // Without a window yet: the same search, after start and round from the top.
  const int n = WideItems()->Count();
  if (n == 0) return -1;
  // With 5 rows and start 3 the order is 4, 0, 1, 2, 3, so the start row itself comes last. Start
  // 4 gives first = 5, which the modulo turns into row 0.
  const int first = start < 0 || start >= n ? 0 : start + 1;
  const int length = static_cast<int>(text.size());
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const WideString item = WideItems()->Get(i);
    // The size test comes first because the comparison reads exactly length characters of the
    // item.
    if (item.size() >= text.size() &&
        CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, item.c_str(), length, text.c_str(), length) == CSTR_EQUAL)
      return i;
  }
  return -1;
}

// ---- Opening and closing --------------------------------------------------------------------

void TskSkinCustomComboBox::OpenList() {
  const int count = Items()->Count();
  if (count == 0) return;
  listEntered_ = false;
  // Left over from an earlier tracking, the timer would move the selection of the newly opened
  // list.
  StopAutoScroll();
  if (OnDropDown && !TearingDown()) {
    const TFreedWatch self{this};
    OnDropDown(this);
    if (self.Freed()) return;
  }
  const int w = listBoxWidth_ ? listBoxWidth_ : Width();
  // The width first: whether the items need an extent bar, which the height
  // holds, depends on it.
  if (list_->Width() != w) list_->SetBounds(list_->Left(), list_->Top(), w, list_->Height());
  const int h = list_->RowsHeight(std::min(count, dropDownCount_));
  list_->SetBounds(list_->Left(), list_->Top(), w, h);
  POINT p{Left(), Top() + Height()};
  if (Parent() && Parent()->HandleAllocated()) {
    ::ClientToScreen(Parent()->Handle(), &p);
  } else {
    p = POINT{0, Height()};
    ::ClientToScreen(Handle(), &p);
  }
  RECT area{};
  GetMonitorWorkArea(Handle(), true, area);
  // Flips the list above the control if it would pass the work area's bottom. With the control's
  // lower edge at 720, height 20, a list 150 high and the area ending at 800, 870 is too far, so
  // the top becomes 720 - 20 - 150 = 550.
  if (p.y + h > area.bottom) p.y = p.y - Height() - h;
  if (edit_ && edit_->CanFocus()) edit_->SetFocus();
  // CloseList goes back to this index when the choice is dropped, and ShownIndex returns it while
  // the list is open.
  savedItemIndex_ = list_->ItemIndex();
  if (savedItemIndex_ == 0 && count > 1) {
    list_->SetItemIndex(1);
    list_->SetItemIndex(0);
  }
  // Set before ShowPopup, whose fade pumps messages: a close arriving then would be ignored by
  // CloseList if the flag were still false.
  droppedDown_ = true;
  if (toolButtonStyle_) Repaint();
  list_->HandleNeeded();
  if (savedItemIndex_ >= 0) list_->ListBox()->SetTopIndex(savedItemIndex_);
  // The rows' scroll state is the window's: the bars follow it once it exists.
  list_->SyncScrollBars();
  // Last: the fade-in may end with this control gone.
  list_->ShowPopup(p);
}

// Hides the list and then settles the index. An accepted valid index becomes the text and raises
// OnClick and Change; a cancelled close or a missing index puts savedItemIndex_ back.
void TskSkinCustomComboBox::CloseList(bool accept) {
  if (!droppedDown_) return;
  // The caller's handlers (of the text's change, of the choice, of the
  // close-up) may free this combo, its parent or its form.
  const TFreedWatch self{this};
  list_->HidePopup();
  StopAutoScroll();
  const int index = list_->ItemIndex();
  if (index < 0) {
    list_->SetItemIndex(savedItemIndex_);
  } else if (accept && index < Items()->Count()) {
    if (edit_) {
      edit_->SetText(ItemText(index));
      if (self.Freed()) return;
      // Tested again because a handler of the text's change may have removed the edit while the
      // combo box lives on.
      if (edit_) edit_->SelectAll();
    } else {
      SetText(ItemText(index));
      if (self.Freed()) return;
      Repaint();
    }
    if (OnClick && !TearingDown()) OnClick(this);
    if (self.Freed()) return;
    Change();
    if (self.Freed()) return;
  } else {
    list_->SetItemIndex(savedItemIndex_);
  }
  // Until this line ShownIndex still returns the saved index, so the Repaint that follows is the
  // one that shows the new choice.
  droppedDown_ = false;
  Repaint();
  // Only an accepted close raises the event. It comes last, as its handler may free the combo box.
  if (accept && OnCloseUp && !TearingDown()) OnCloseUp(this);
}

// ---- Selection steps and search ----------------------------------------------------------------

void TskSkinCustomComboBox::SelectPriorItem(bool notify) {
  const int i = list_->ItemIndex();
  if (i <= 0) return;
  if (notify)
    SetItemIndex(i - 1);
  else
    list_->SetItemIndex(i - 1);
}

void TskSkinCustomComboBox::SelectNextItem(bool notify) {
  const int i = list_->ItemIndex();
  // With nothing selected i is -1, so the first step lands on row 0; in an empty list -1 >= -1
  // returns at once.
  if (i >= Items()->Count() - 1) return;
  if (notify)
    SetItemIndex(i + 1);
  else
    list_->SetItemIndex(i + 1);
}

void TskSkinCustomComboBox::PagePrior(bool notify) {
  if (Items()->Count() == 0) return;
  const int i = std::max(0, list_->ItemIndex() - dropDownCount_ - 1);
  if (notify)
    SetItemIndex(i);
  else
    list_->SetItemIndex(i);
}

void TskSkinCustomComboBox::PageNext(bool notify) {
  if (Items()->Count() == 0) return;
  // Stops at the last row: with 10 items, a drop-down count of 8 and index 5, the smaller of 9 and
  // 12 is 9.
  const int i = std::min(Items()->Count() - 1, list_->ItemIndex() + dropDownCount_ - 1);
  if (notify)
    SetItemIndex(i);
  else
    list_->SetItemIndex(i);
}

void TskSkinCustomComboBox::SearchItem(const WideString& s) {
  WideString text;
  if (autoComplete_) {
    const DWORD now = ClockTicks();
    // Letters less than 500 ticks apart build up a word, so "b" and then "a" search for "ba". The
    // unsigned difference stays right when the tick count wraps.
    if (now - lastSearchTime_ >= 500) searchBuffer_.clear();
    lastSearchTime_ = now;
    searchBuffer_ += s;
    text = searchBuffer_;
  } else {
    text = s;
  }
  if (text.empty()) return;
  // A single letter searches on from the current item, so typing it again after a pause walks
  // through the matches. A longer text searches from the top, so the current item can still match
  // as the word grows.
  const int found = text.size() == 1 ? FindPrefix(list_->ItemIndex(), text) : FindPrefix(-1, text);
  if (found >= 0) SetItemIndex(found);
}

// ---- Mouse tracking ----------------------------------------------------------------------

void TskSkinCustomComboBox::StartAutoScroll() { scrollTimer_->Start(25); }

// The direction goes back to 0 so that the next move outside the list counts as a change and
// starts the timer again.
void TskSkinCustomComboBox::StopAutoScroll() {
  scrollTimer_->Stop();
  autoScrollDirection_ = 0;
}

// Each tick moves the list's highlight by one row, up for 1 and down for 2. It bypasses the combo
// box's SetItemIndex, so the text and the events wait until the list closes.
void TskSkinCustomComboBox::AutoScrollStep(TObject*) {
  const int i = list_->ItemIndex();
  if (autoScrollDirection_ == 1) {
    if (i >= 1) list_->SetItemIndex(i - 1);
  } else if (autoScrollDirection_ == 2) {
    if (i < Items()->Count()) list_->SetItemIndex(i + 1);
  }
}

// The mouse moves arrive at the combo box, so the point is converted to the inner list's
// coordinates. Above or below the list it starts auto-scroll; level with it the list gets a move
// of its own.
void TskSkinCustomComboBox::TrackListMouse(int x, int y) {
  TskListBox* inner = list_->ListBox();
  if (!inner->HandleAllocated() || !HandleAllocated()) return;
  POINT p{x, y};
  ::ClientToScreen(Handle(), &p);
  ::ScreenToClient(inner->Handle(), &p);
  const bool bar = list_->ListScrollBar() != nullptr;
  const int h = inner->Height();
  if (p.y < 0 || p.y > h) {
    // Right after opening, the pointer is still on the combo box and so outside the list. Without
    // listEntered_ that alone would start the scrolling.
    if (!bar || !listEntered_) return;
    const int direction = p.y < 0 ? 1 : 2;
    // Further moves on the same side do not restart the timer.
    if (direction != autoScrollDirection_) {
      autoScrollDirection_ = direction;
      StartAutoScroll();
    }
    return;
  }
  StopAutoScroll();
  // The x is fixed at 1, so the row follows the pointer's height even when it is left or right of
  // the list. The message reaches ListMouseMove, which moves the highlight.
  inner->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(1, p.y));
  listEntered_ = true;
}

void TskSkinCustomComboBox::ListMouseMove(TObject*, TShiftState, int x, int y) {
  TskListBox* inner = list_->ListBox();
  if (!inner->HandleAllocated()) return;
  const int i = inner->ItemAtPos(POINT{x, y}, true);
  // ItemAtPos may find no row at the point; the highlight then stays where it is.
  if (i >= 0 && i < Items()->Count()) list_->SetItemIndex(i);
}

void TskSkinCustomComboBox::ListWindowProc(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEACTIVATE:
      // The old procedure runs first so that its result can be replaced. MA_NOACTIVATE keeps the
      // focus where it is; losing it would make a combo box without an edit close the list.
      oldListProc_(m);
      m.Result = MA_NOACTIVATE;
      return;
    // The press is kept from the list box. The combo box takes the capture instead, so the moves
    // and the release come to its own MouseMove and MouseUp, which make the choice.
    case WM_LBUTTONDOWN:
      trackingList_ = true;
      listEntered_ = true;
      if (HandleAllocated()) SetCapture(Handle());
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return;
    default:
      oldListProc_(m);
      break;
  }
  // Selection and scrolling moved by the combo box scroll the rows: the bar follows.
  switch (m.Msg) {
    // Handled after the old procedure, when the rows already stand at their new position.
    case LB_SETCURSEL:
    case LB_SETTOPINDEX:
    case WM_VSCROLL:
      if (list_ && !TearingDown()) list_->SyncScrollBars();
      break;
    default:
      break;
  }
}

// ---- Keys and mouse ----------------------------------------------------------------------

void TskSkinCustomComboBox::KeyDown(WORD& key, TShiftState shift) {
  {
    // The caller's key handler may free this combo.
    const TFreedWatch self{this};
    TskSkinCustomControl::KeyDown(key, shift);
    if (self.Freed()) return;
  }
  const bool alt = (shift & ssAlt) != 0;
  // A key handler that sets key to 0 ends the matter here, as no case matches it.
  switch (key) {
    case VK_RETURN:
      if (droppedDown_) CloseList(true);
      break;
    case VK_ESCAPE:
      if (droppedDown_) CloseList(false);
      break;
    case VK_PRIOR:
      // The paging and arrow keys choose at once, even with the list open. SetItemIndex also moves
      // savedItemIndex_, so a later Escape returns to the item last reached by key.
      PagePrior(true);
      break;
    case VK_NEXT:
      PageNext(true);
      break;
    case VK_LEFT:
    case VK_UP:
      if (alt) {
        if (droppedDown_) CloseList(false);
      } else {
        SelectPriorItem(true);
      }
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (alt) {
        if (!droppedDown_) OpenList();
      } else {
        SelectNextItem(true);
      }
      break;
    default:
      break;
  }
}

void TskSkinCustomComboBox::WMChar(TMessage& m) {
  // The window is a Unicode one: a letter beyond the code page comes whole
  // (the wide message hook hands it on), and the search takes it so. The
  // key handlers see an 8-bit character, a letter of 256 or more as 255,
  // as the wide controls hand it on.
  const bool wide = HandleAllocated() && IsWindowUnicode(Handle());
  const wchar_t typed = CharOfCharMessage(m.WParam, wide);
  // The letter was taken above, before this change: character 1046 reaches the key handlers as
  // 255, while typedChar_ still carries 1046 to the search.
  if (wide && typed >= 256) m.WParam = 255;
  const wchar_t saved = typedChar_;
  typedChar_ = typed;
  auto restore = ScopeExit([&] { typedChar_ = saved; });
  TskSkinCustomControl::WMChar(m);
}

void TskSkinCustomComboBox::KeyPress(char& key) {
  const char given = key;
  const TFreedWatch self{this};
  TskSkinCustomControl::KeyPress(key);
  // A handler sets key to 0 to swallow the character, which then does not reach the search.
  if (self.Freed() || key == 0) return;
  // A key a handler put in place of the typed one is read as the keyboard's byte.
  const wchar_t typed =
      key == given && typedChar_ ? typedChar_ : CharOfCharMessage(static_cast<unsigned char>(key), false);
  if (typed != 0) SearchItem(WideString(1, typed));
}

void TskSkinCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The caller's mouse and focus handlers may free this combo.
  const TFreedWatch self{this};
  TskSkinCustomControl::MouseDown(button, shift, x, y);
  if (self.Freed()) return;
  // Only without an edit does the combo box take the focus itself; it keeps the selection keys and
  // the wheel working on it.
  if (!Focused() && !edit_ && CanFocus()) SetFocus();
  if (self.Freed()) return;
  if (button != mbLeft) return;
  const POINT p{x, y};
  // The button opens the list in any style, the item area only when no edit covers it, and a tool
  // button anywhere. buttonMouseIn_ is kept by MouseMove, not worked out from this point.
  const bool hit = buttonMouseIn_ || (PtInRect(&itemArea_, p) && !edit_) || toolButtonStyle_;
  if (hit) {
    buttonDown_ = true;
    Repaint();
    if (!droppedDown_) {
      listEntered_ = false;
      // Set before opening, because the fade-in handles mouse messages before OpenList returns.
      // After that call the combo box may be gone, hence the return straight away.
      trackingList_ = true;
      OpenList();
      return;
    }
    CloseList(false);
  } else if (droppedDown_) {
    CloseList(false);
  }
}

void TskSkinCustomComboBox::MouseMove(TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TskSkinCustomControl::MouseMove(shift, x, y);
  if (self.Freed()) return;
  // While the list is tracked, the moves belong to it and the button's hover state stays as it
  // was.
  if (trackingList_) {
    TrackListMouse(x, y);
    return;
  }
  const POINT p{x, y};
  const bool in = PtInRect(&buttonArea_, p) != FALSE;
  if (in != buttonMouseIn_) {
    buttonMouseIn_ = in;
    Repaint();
  }
}

void TskSkinCustomComboBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The choice's and the caller's handlers may free this combo.
  const TFreedWatch self{this};
  // A plain click on the button never enters the list, so its release only ends the tracking and
  // the list stays open. Once the pointer has been in the list, the release closes it, choosing
  // only when it falls on the inner list.
  if (trackingList_ && listEntered_) {
    if (GetCapture() == Handle()) ReleaseCapture();
    trackingList_ = false;
    // The release point is where the pointer is: over the inner list it chooses.
    POINT p{x, y};
    ::ClientToScreen(Handle(), &p);
    TskListBox* inner = list_->ListBox();
    const bool overList = inner->HandleAllocated() && WindowFromPoint(p) == inner->Handle();
    CloseList(overList);
    if (self.Freed()) return;
  } else {
    trackingList_ = false;
  }
  TskSkinCustomControl::MouseUp(button, shift, x, y);
  if (self.Freed()) return;
  if (buttonDown_) {
    buttonDown_ = false;
    Repaint();
  }
}

// ---- Messages ----------------------------------------------------------------------------

void TskSkinCustomComboBox::WMEraseBkgnd(TMessage& m) {
  // Tells Windows that the background is done, so it does not erase it and cause flicker.
  m.Result = 1;
  if (InPaintMessage() || Width() <= 0 || Height() <= 0) return;
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  GetSkinData();
  // Everything is drawn into a bitmap first and copied in one go, so no half-drawn state shows.
  auto buffer = NewPicture(Width(), Height());
  // A draw handler may free the combo: nothing of it is drawn then.
  const TFreedWatch self{this};
  if (skinRecordIndex_ != -1)
    CreateControlSkinImage(buffer.get());
  else if (DrawDefault())
    CreateControlDefaultImage(buffer.get());
  if (self.Freed()) return;
  BitBlt(dc, 0, 0, Width(), Height(), buffer->Canvas()->Handle(), 0, 0, SRCCOPY);
  if (edit_ && edit_->HandleAllocated()) {
    // The edit is painted into the same device context, with the origin moved to its corner and
    // the clipping cut to its size. RestoreDC undoes both.
    const int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, edit_->Left(), edit_->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, edit_->Width(), edit_->Height());
    SendMessageA(edit_->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
  }
}

void TskSkinCustomComboBox::WMSize(TMessage& m) {
  DefaultHandler(m);
  CalcRects();
}

void TskSkinCustomComboBox::Resize() {
  TskSkinCustomControl::Resize();
  // The constructor sets the bounds before it creates the list, so a resize may come without one.
  if (list_) CalcRects();
}

void TskSkinCustomComboBox::WMSetFocus(TMessage& m) {
  // With an edit the combo box only passes the focus on and takes the active look itself; the base
  // class's handling is left out.
  if (edit_) {
    if (edit_->CanFocus()) edit_->SetFocus();
    if (HasActiveSkinRect()) {
      SetEditColor(activeFontColor_);
      Invalidate();
    }
    return;
  }
  TskSkinCustomControl::WMSetFocus(m);
  Repaint();
}

void TskSkinCustomComboBox::WMKillFocus(TMessage& m) {
  TskSkinCustomControl::WMKillFocus(m);
  // With an edit the list must stay open here, since OpenList itself moves the focus to the edit.
  if (!edit_) CloseList(false);
  Repaint();
  if (HasActiveSkinRect() && edit_) {
    SetEditColor(fontColor_);
    Invalidate();
  }
}

void TskSkinCustomComboBox::WMMouseWheel(TMessage& m) {
  if (edit_) return;
  // The wheel's movement is the signed high word: 0xFF88 has to read as -120, not 65416, to count
  // as a turn downwards.
  const int delta = static_cast<short>(HIWORD(m.WParam));
  if (delta < 0)
    SelectNextItem(!droppedDown_);
  else
    SelectPriorItem(!droppedDown_);
  m.Result = 1;
}

void TskSkinCustomComboBox::CMCancelMode(TMessage& m) {
  DefaultHandler(m);
  auto* causing = reinterpret_cast<TControl*>(m.LParam);
  // LParam carries the control that caused the cancel. A click on the list or its scroll bars must
  // not close it; anything else, or no control at all, does.
  if (!causing || !IsOwnPart(causing)) CloseList(false);
}

void TskSkinCustomComboBox::CMWantSpecialKey(TMessage& m) {
  // The codes from VK_LEFT to VK_DOWN are the four arrows in a row. Claiming them keeps the form
  // from using them to move the focus.
  m.Result = (m.WParam >= VK_LEFT && m.WParam <= VK_DOWN) ? 1 : 0;
}

void TskSkinCustomComboBox::CMTextChanged(TMessage& m) {
  DefaultHandler(m);
  // The edit's and the caller's change handlers may free this combo.
  const TFreedWatch self{this};
  // Text that came from the edit is not written back to it, which would set off its change again.
  if (edit_ && !updatingFromEdit_) edit_->SetText(WideText());
  if (self.Freed() || TearingDown()) return;
  if (OnChange) OnChange(this);
  if (self.Freed()) return;
  // Change is called here only for typing in the edit; SetItemIndex and CloseList call it
  // themselves.
  if (updatingFromEdit_) Change();
}

void TskSkinCustomComboBox::CMEnabledChanged(TMessage& m) {
  TskSkinCustomControl::CMEnabledChanged(m);
  if (edit_) {
    if (!Enabled())
      SetEditColor(GetDisabledTextColor());
    else
      SetEditColor(hasComboRecord_ && skinRecordIndex_ != -1 ? fontColor_ : DefaultFont()->Color());
  }
  Repaint();
}

void TskSkinCustomComboBox::CMMouseEnter(TMessage& m) {
  TskSkinCustomControl::CMMouseEnter(m);
  mouseInControl_ = true;
  // A focused edit already has the active colour from WMSetFocus, so hovering changes only an
  // unfocused one, and leaving puts only that one back.
  if (HasActiveSkinRect() && edit_ && !edit_->Focused()) SetEditColor(activeFontColor_);
  if (HasActiveSkinRect() || toolButtonStyle_) Invalidate();
}

void TskSkinCustomComboBox::CMMouseLeave(TMessage& m) {
  TskSkinCustomControl::CMMouseLeave(m);
  mouseInControl_ = false;
  // No MouseMove follows once the pointer is outside, and MouseDown takes a set flag as a hit on
  // the button.
  if (buttonMouseIn_) {
    buttonMouseIn_ = false;
    Repaint();
  }
  if (HasActiveSkinRect() && edit_ && !edit_->Focused()) SetEditColor(fontColor_);
  if (HasActiveSkinRect() || toolButtonStyle_) Invalidate();
}

}  // namespace kelnor
