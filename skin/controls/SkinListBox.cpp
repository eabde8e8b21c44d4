// The skinned list box and its inner platform list.
#include "skin/controls/SkinListBox.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"

namespace kelnor {

using namespace skin_look;

namespace {

// Builds a skinned list box from two controls: an outer one that draws frame, caption and caption
// buttons, and a platform list inside it that holds the items. The inner list forwards its input
// to the outer one and paints its rows through it, using the record that GetSkinData loads.
// SyncScrollBars reads the system list's scroll range, makes or removes skinned bars to match, and
// AlignContent places everything; a bar's change event then moves the list. Draw and input
// handlers may free the whole control, so the inner list's forwarding and painting methods watch
// for that.
RECT OrIfEmpty(const RECT& r, const RECT& fallback) { return IsNullRect(r) ? fallback : r; }

// Text drawn at (x, y) and clipped to rect, every character of it.
void DrawClippedWideText(TCanvas* canvas, const WideString& text, const RECT& rect, int x, int y) {
  canvas->Brush()->SetStyle(bsClear);
  HDC dc = canvas->Handle();
  canvas->TextHeight("Wg");  // selects the canvas font into the context
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(canvas->Font()->Color())));
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

}  // namespace

// ---- Tabbed text ------------------------------------------------------------------------

int ParseTabStop(const AnsiString& entry) {
  // Only plain digits count; a sign, a blank or a letter makes the whole entry 0. So "40" gives
  // 40, "-5" gives 0, and "99999999999" ends at INT_MAX.
  if (entry.empty()) return 0;
  long long value = 0;
  for (char c : entry) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // A number past the pixel range stops growing rather than wrapping.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(value);
}

void DrawTabbedText(const WideString& text, TStrings* tabWidths, int offset, const RECT& rect, TCanvas* canvas) {
  int stops[10] = {};
  // At most ten stops are used and further entries are ignored. A null list means no stops.
  const int n = tabWidths ? std::min(tabWidths->Count(), 10) : 0;
  for (int i = 0; i < n; ++i) stops[i] = ParseTabStop(tabWidths->Strings(i));
  // Empty text is measured with sample letters, so the height is that of a normal line.
  const int th = WideTextHeight(canvas, text.empty() ? WideString(L"Wg") : text);
  HDC dc = canvas->Handle();
  if (canvas->Brush()->Style() == bsClear) SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(canvas->Font()->Color())));
  // The text is centred vertically in the rectangle. Stops are measured from x = 0 of the device
  // context, not from where the text starts. With no stops the system spaces tabs by its own
  // default width.
  TabbedTextOutW(dc, rect.left + offset + 2, rect.top + RectHeight(rect) / 2 - th / 2, text.c_str(),
                 static_cast<int>(text.size()), n, n > 0 ? stops : nullptr, 0);
}

void TskListBoxRecord::CopyFrom(const TskDataSkinListBox& r) {
  ItemRect = r.ItemRect;
  // A record without its own picture for a selected or focused row uses the normal row picture.
  ActiveItemRect = OrIfEmpty(r.ActiveItemRect, r.ItemRect);
  FocusItemRect = OrIfEmpty(r.FocusItemRect, r.ItemRect);
  ItemLeftOffset = r.ItemLeftOffset;
  ItemRightOffset = r.ItemRightOffset;
  ItemTextRect = r.ItemTextRect;
  FontName = r.FontName;
  FontHeight = r.FontHeight;
  FontStyle = r.FontStyle;
  FontColor = r.FontColor;
  ActiveFontColor = r.ActiveFontColor;
  FocusFontColor = r.FocusFontColor;
  CaptionRect = r.CaptionRect;
  CaptionFontName = r.CaptionFontName;
  CaptionFontHeight = r.CaptionFontHeight;
  CaptionFontStyle = r.CaptionFontStyle;
  CaptionFontColor = r.CaptionFontColor;
  UpButtonRect = r.UpButtonRect;
  ActiveUpButtonRect = r.ActiveUpButtonRect;
  // A missing pressed picture falls back to the hot one, not to the normal one. If the hot one is
  // missing too, the rectangle stays null and DrawCaptionButton copies nothing.
  DownUpButtonRect = OrIfEmpty(r.DownUpButtonRect, r.ActiveUpButtonRect);
  DownButtonRect = r.DownButtonRect;
  ActiveDownButtonRect = r.ActiveDownButtonRect;
  DownDownButtonRect = OrIfEmpty(r.DownDownButtonRect, r.ActiveDownButtonRect);
  CheckButtonRect = r.CheckButtonRect;
  ActiveCheckButtonRect = r.ActiveCheckButtonRect;
  DownCheckButtonRect = OrIfEmpty(r.DownCheckButtonRect, r.ActiveCheckButtonRect);
  VScrollBarName = r.VScrollBarName;
  HScrollBarName = r.HScrollBarName;
  BothHScrollBarName = r.BothHScrollBarName;
  ShowFocus = r.ShowFocus;
  DisabledButtonsRect = r.DisabledButtonsRect;
  ButtonsArea = r.ButtonsArea;
}

// ---- Inner list -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TskListBox, TUniCustomListBox)

TskListBox::TskListBox(TComponent* owner) : TUniCustomListBox(owner) {
  SetControlStyle(csCaptureMouse | csOpaque | csDoubleClicks);
  SetBorderStyle(bsNone);
  // All rows share one height in this style; PaintWindow and SyncScrollBars divide by it to count
  // the rows.
  SetStyle(lbOwnerDrawFixed);
}

void TskListBox::CreateParams(TCreateParams& params) {
  TUniCustomListBox::CreateParams(params);
  // The outer control draws the frame, so the system's borders are taken off after the base class
  // has set its styles.
  params.Style &= ~WS_BORDER;
  params.Style |= WS_TABSTOP;
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
  // Assigned, not added, so any redraw-on-resize style from the base class is dropped as well.
  params.WindowClass.style = CS_DBLCLKS;
}

void TskListBox::CreateWnd() {
  {
    // Putting the kept rows back sends item messages. The flag keeps LBItemsChanged from syncing
    // the scroll bars for a half-filled list.
    movingItems_ = true;
    auto done = ScopeExit([&] { movingItems_ = false; });
    TUniCustomListBox::CreateWnd();
  }
  // Told after the inner scope has ended, so the flag is clear again and the owner sees the
  // complete list.
  if (ownerListBox_) ownerListBox_->ListBoxCreateWnd();
}

void TskListBox::DestroyWnd() {
  // The wide rows are kept aside while the window goes (and put back into
  // the next one): the scroll bars stay as they are meanwhile, as they may
  // be going with the same parent window.
  movingItems_ = true;
  auto done = ScopeExit([&] { movingItems_ = false; });
  TUniCustomListBox::DestroyWnd();
}

void TskListBox::WndProc(TMessage& m) {
  if (ownerListBox_) {
    bool handled = true;
    // The owner sees each message first and can swallow it by clearing handled.
    ownerListBox_->ListBoxWndProc(m, handled);
    if (!handled) return;
  }
  TUniCustomListBox::WndProc(m);
}

void TskListBox::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = Width();
  TUniCustomListBox::SetBounds(left, top, width, height);
  if (Width() != oldWidth && horizontalOffset_ >= 1) {
    // When a scrolled list gets wider, the offset shrinks by the gained width, so no empty space
    // opens at the right: offset 30 and a width going from 100 to 120 leave 10. It never drops
    // below 0.
    horizontalOffset_ = std::max(0, horizontalOffset_ + (oldWidth - Width()));
    Invalidate();
  }
}

void TskListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxMouseDown(button, shift, x, y);
  if (self.Freed()) return;
  TUniCustomListBox::MouseDown(button, shift, x, y);
}

void TskListBox::MouseMove(TShiftState shift, int x, int y) {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxMouseMove(shift, x, y);
  if (self.Freed()) return;
  TUniCustomListBox::MouseMove(shift, x, y);
}

void TskListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxMouseUp(button, shift, x, y);
  if (self.Freed()) return;
  TUniCustomListBox::MouseUp(button, shift, x, y);
}

void TskListBox::Click() {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxClick();
  if (self.Freed()) return;
  TUniCustomListBox::Click();
}

void TskListBox::DblClick() {
  // The handlers may free the owner, and with it this list.
  const TFreedWatch self{this};
  // Here the base class runs first and the owner second, the reverse of Click and the mouse
  // methods.
  TUniCustomListBox::DblClick();
  if (self.Freed()) return;
  if (ownerListBox_) ownerListBox_->DoListBoxDblClick();
}

void TskListBox::DoEnter() {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxEnter();
  if (self.Freed()) return;
  TUniCustomListBox::DoEnter();
}

void TskListBox::DoExit() {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxExit();
  if (self.Freed()) return;
  TUniCustomListBox::DoExit();
}

void TskListBox::KeyDown(WORD& key, TShiftState shift) {
  const TFreedWatch self{this};
  if (ownerListBox_) {
    // The handler gets the key by reference and may change it; the tests below see its version.
    ownerListBox_->DoListBoxKeyDown(key, shift);
    if (self.Freed()) return;
    // Left and Right scroll the item contents when they are wider than the list.
    if (TskSkinScrollBar* extent = ownerListBox_->ExtentScrollBar()) {
      if (key == VK_LEFT) {
        extent->SetPosition(extent->Position() - extent->SmallChange());
        // A key of 0 keeps the system list from also moving the selection with the arrow.
        key = 0;
      } else if (key == VK_RIGHT) {
        extent->SetPosition(extent->Position() + extent->SmallChange());
        key = 0;
      }
      if (self.Freed()) return;
    }
  }
  TUniCustomListBox::KeyDown(key, shift);
}

void TskListBox::KeyUp(WORD& key, TShiftState shift) {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxKeyUp(key, shift);
  if (self.Freed()) return;
  TUniCustomListBox::KeyUp(key, shift);
}

void TskListBox::KeyPress(char& key) {
  // The owner's handler may free the owner, and with it this list.
  const TFreedWatch self{this};
  if (ownerListBox_) ownerListBox_->DoListBoxKeyPress(key);
  if (self.Freed()) return;
  TUniCustomListBox::KeyPress(key);
}

void TskListBox::WMEraseBkgnd(TMessage& m) {
  if (Width() > 0 && Height() > 0) PaintBackground(reinterpret_cast<HDC>(m.WParam));
  // Tells the system that the background is done, so it does not erase it again.
  m.Result = 1;
  if (TskSkinCustomListBox* o = ownerListBox_) {
    // While this count is above 0, RetireBar hides a bar that is no longer needed instead of
    // deleting it in the middle of painting.
    ++o->listPainting_;
    auto done = ScopeExit([o] { --o->listPainting_; });
    // The erase is also a chance to catch changes of the scroll range that the system list made by
    // itself.
    o->SyncScrollBars();
  }
}

void TskListBox::WMPaint(TMessage& m) {
  // A device context in WParam comes from a caller that wants the picture there; BeginPaint
  // belongs only to a real paint message.
  if (m.WParam) {
    PaintWindow(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  PAINTSTRUCT ps;
  // A draw handler may free the list box, and this list with it: the paint
  // ends with what is on this frame.
  const HWND wnd = Handle();
  HDC dc = BeginPaint(wnd, &ps);
  auto done = ScopeExit([&] { EndPaint(wnd, &ps); });
  PaintWindow(dc);
}

void TskListBox::WMPrintClient(TMessage& m) { PaintWindow(reinterpret_cast<HDC>(m.WParam)); }

void TskListBox::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  m.Result = 1;
  if (!ownerListBox_ || !HandleAllocated()) return;
  // The system list asks for a row from inside its own work (a new choice,
  // the focus coming or going), and reads its own state after the row is
  // drawn. The row's draw handler may free the list box, and this list's
  // window with it: the row is drawn by the next paint instead, where no
  // code of the system list waits.
  InvalidateRect(Handle(), &d->rcItem, FALSE);
}

void TskListBox::DrawRow(TCanvas* canvas, int index, const RECT& rect, TOwnerDrawState state) {
  TskSkinCustomListBox* o = ownerListBox_;
  if (!o) return;
  // Without a record the row is plain. With the skin's row height the picture only has to fit the
  // width; with any other height it is stretched both ways.
  if (!o->ListRecord())
    o->DrawDefaultListItem(canvas, index, state, rect);
  else if (o->UseSkinItemHeight())
    o->DrawSkinListItem(canvas, index, state, rect);
  else
    o->DrawSkinListItemSized(canvas, index, state, rect);
}

void TskListBox::LBItemsChanged(TMessage& m) {
  // The system list handles the message first, so that the sync sees the new number of items.
  DefaultHandler(m);
  if (ownerListBox_ && !movingItems_) ownerListBox_->SyncScrollBars();
}

void TskListBox::WMMouseWheel(TMessage& m) {
  // One turn is one line: the list is not also scrolled by its own wheel handling.
  m.Result = 0;
  if (!ownerListBox_) return;
  // The high word is signed, and only its sign counts: 120 scrolls one line up, while -120, and
  // also 0, scroll one line down.
  const short delta = static_cast<short>(HIWORD(m.WParam));
  if (ownerListBox_->ListScrollBar()) {
    SendMessageA(Handle(), WM_VSCROLL, delta <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    // The system list has moved by itself, so the skinned bar has to be brought to the new
    // position.
    ownerListBox_->SyncScrollBars();
  } else if (TskSkinScrollBar* extent = ownerListBox_->ExtentScrollBar()) {
    // With no list bar there is nothing to scroll in lines, so the wheel moves wide items sideways
    // instead.
    extent->SetPosition(extent->Position() + (delta <= 0 ? extent->SmallChange() : -extent->SmallChange()));
  }
}

void TskListBox::WMPaintEmpty(TMessage& m) {
  DefaultHandler(m);
  if (Items()->Count() == 0 && m.LParam == 16802) {
    if (m.WParam) PaintBackground(reinterpret_cast<HDC>(m.WParam));
    m.Result = 16802;
  }
}

TOwnerDrawState TskListBox::ItemDrawState(int index) {
  // The row at ItemIndex counts as selected even without the focus; odFocused is never returned
  // without odSelected.
  if (index == ItemIndex()) return Focused() ? TOwnerDrawState(odSelected | odFocused) : TOwnerDrawState(odSelected);
  if (SelCount() > 0 && Selected(index)) return odSelected;
  return 0;
}

void TskListBox::PaintBackground(HDC dc) {
  if (!ownerListBox_ || !dc) return;
  // Loads the current record first, as ListRecord() and the tiling below depend on it.
  ownerListBox_->GetSkinData();
  TCanvas canvas;
  canvas.SetHandle(dc);
  // The context belongs to the caller. The canvas has to let go of it on each way out, before it
  // is destroyed itself.
  auto release = ScopeExit([&] { canvas.SetHandle(nullptr); });
  if (!ownerListBox_->ListRecord()) {
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(RECT{0, 0, Width(), Height()});
  } else {
    ownerListBox_->TileClientPicture(&canvas, Width(), Height(), 0, 0);
  }
}

void TskListBox::PaintWindow(HDC dc) {
  if (Width() <= 0 || Height() <= 0 || !ownerListBox_ || !HandleAllocated()) return;
  // Rows change font, colours and modes of a context that may be the caller's. Guards run in
  // reverse order, so the canvas releases the context before its saved state is restored.
  const int saved = SaveDC(dc);
  auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
  ownerListBox_->GetSkinData();
  TCanvas canvas;
  canvas.SetHandle(dc);
  auto release = ScopeExit([&] { canvas.SetHandle(nullptr); });
  canvas.Font()->Assign(Font());
  // At least 1, so that a row height of 0 cannot cause a division by zero.
  const int rowHeight = std::max(1, ItemHeight());
  // Counts whole rows only, and the loop below draws one more for the row cut off at the bottom.
  // With a height of 100 and rows of 30 this is 3, so from top row 0 the rows 0 to 3 are drawn.
  const int rows = Height() / rowHeight;
  const int count = Items()->Count();
  const int top = TopIndex();
  // A row's draw handler may free the list box, and this list with it:
  // nothing of either is read then.
  const TFreedWatch self{this};
  if (Columns() == 0) {
    // Stays 0 when no row is drawn, so an empty list gets its whole area filled below.
    int bottom = 0;
    const int last = std::min(top + rows, count - 1);
    for (int i = top; i <= last; ++i) {
      const RECT r = ItemRect(i);
      DrawRow(&canvas, i, r, ItemDrawState(i));
      if (self.Freed()) return;
      bottom = r.bottom;
    }
    // Rows cover their own area completely; only what lies below the last one needs background.
    if (bottom < Height()) {
      if (!ownerListBox_->ListRecord()) {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(clWindow);
        canvas.FillRect(RECT{0, bottom, Width(), Height()});
      } else {
        ownerListBox_->TileClientPicture(&canvas, Width(), Height() - bottom, 0, bottom);
      }
    }
  } else {
    // In column mode no rest is filled here. Free space keeps what WMEraseBkgnd painted, and the
    // last index is limited by the number of items.
    const int last = std::min(top + rows * Columns(), count - 1);
    for (int i = top; i <= last; ++i) {
      DrawRow(&canvas, i, ItemRect(i), ItemDrawState(i));
      if (self.Freed()) return;
    }
  }
}

// ---- The list box -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinCustomListBox, TskSkinCustomControl)
KELNOR_IMPLEMENT(TskSkinListBox, TskSkinCustomListBox)

TskSkinCustomListBox::TskSkinCustomListBox(TComponent* owner) : TskSkinCustomControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks | csReplicatable);
  drawFrameParts_ = true;
  fillClientArea_ = false;
  timer_ = new TskClockTimer(this);
  timer_->OnTick = TNotifyEvent(this, &TskSkinCustomListBox::TimerTick);
  tabWidths_ = new TStringList();
  defaultCaptionFont_ = new TFont();
  defaultCaptionFont_->SetName("Arial");
  defaultCaptionFont_->SetHeight(14);
  // Connected only after name and height are set, so that setting them does not already call back.
  defaultCaptionFont_->OnChange = TNotifyEvent(this, &TskSkinCustomListBox::CaptionFontChanged);
  glyph_ = new TBitmap();
  Font()->Assign(DefaultFont());
  innerList_ = new TskListBox(this);
  // Linked before the list gets its parent, so that messages sent while its window is made already
  // reach this control.
  innerList_->SetOwnerListBox(this);
  innerList_->SetItemHeight(defaultItemHeight_);
  innerList_->SetParent(this);
  innerList_->SetVisible(true);
  // Comes after the inner list exists, since a change of size lays that list out.
  SetBounds(Left(), Top(), 120, 120);
  SetSkinDataName("listbox");
}

TskSkinCustomListBox::~TskSkinCustomListBox() {
  Destroying();
  timer_->Stop();
  // The parts go first, while this control is still whole: the inner list
  // forwards to it until it is gone.
  innerList_->SetOwnerListBox(nullptr);
  // Bars set aside by RetireBar may still be waiting for their message, and nothing else would
  // free them now.
  FreeRetiredBars();
  delete listScrollBar_;
  // Each pointer is cleared right after its delete, because layout methods test these pointers and
  // may still be called while the next part goes.
  listScrollBar_ = nullptr;
  delete extentScrollBar_;
  extentScrollBar_ = nullptr;
  delete innerList_;
  innerList_ = nullptr;
  delete tabWidths_;
  defaultCaptionFont_->OnChange = nullptr;
  delete defaultCaptionFont_;
  delete glyph_;
}

void TskSkinCustomListBox::CreateParams(TCreateParams& params) {
  TskSkinCustomControl::CreateParams(params);
  // Without these styles a resize does not redraw the whole window by itself; SetBounds asks for
  // the repaint when there is no skin.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TskSkinCustomListBox::Notification(TComponent* component, TOperation operation) {
  TskSkinCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  // Any of these can be destroyed from elsewhere. Clearing the pointers here keeps the layout code
  // and the destructor from touching them again.
  if (component == images_) images_ = nullptr;
  if (component == listScrollBar_) listScrollBar_ = nullptr;
  if (component == extentScrollBar_) extentScrollBar_ = nullptr;
  if (component == innerList_) innerList_ = nullptr;
  // A retired bar that goes by another way must leave the list too, or FreeRetiredBars would
  // delete it twice.
  std::erase(retiredBars_, component);
}

void TskSkinCustomListBox::DefaultFontChanged() {
  // With a skin the row font comes from SetItemFont, so this font follows the default only without
  // one.
  if (skinRecordIndex_ == -1) Font()->Assign(DefaultFont());
}

void TskSkinCustomListBox::CaptionFontChanged(TObject*) {
  if (skinRecordIndex_ == -1 && captionMode_) Repaint();
}

// ---- Properties ---------------------------------------------------------------------

void TskSkinCustomListBox::SetItems(TStrings* value) {
  innerList_->Items()->Assign(value);
  // The new items may need a bar, or no longer need one.
  SyncScrollBars();
}

// TimerTick and MouseUp pass index + 1 without a check and rely on the range test here: in a list
// of 5 items, 5 is ignored and the last row stays selected. The value -1 is let through.
void TskSkinCustomListBox::SetItemIndex(int value) {
  // The list keeps its selection for an index outside the items.
  if (value < -1 || value >= innerList_->Items()->Count()) return;
  innerList_->SetItemIndex(value);
}

void TskSkinCustomListBox::SetTopIndex(int value) {
  innerList_->SetTopIndex(value);
  SyncScrollBars();
}

void TskSkinCustomListBox::SetColumns(int value) {
  // Zero means one vertical list; above zero the rows flow into columns that scroll sideways.
  if (value < 0) value = 0;
  columns_ = value;
  // A bar of the other direction is made anew.
  RemoveListScrollBar();
  innerList_->SetColumns(value);
  SyncScrollBars();
}

void TskSkinCustomListBox::SetRowCount(int value) {
  rowCount_ = value;
  // A row count of 0 leaves the height alone. Any other count fixes it, and ChangeSkinData works
  // it out anew for each skin.
  if (value != 0) SetHeight(RowsHeight(value));
  SyncScrollBars();
}

void TskSkinCustomListBox::SetSorted(bool value) {
  if (innerList_->Sorted() == value) return;
  // The bar is dropped before the order changes, and SyncScrollBars makes a new one if the list's
  // scroll range still asks for it.
  RemoveListScrollBar();
  innerList_->SetSorted(value);
  SyncScrollBars();
}

void TskSkinCustomListBox::SetTabWidths(TStrings* value) {
  tabWidths_->Assign(value);
  if (tabWidths_->Count() > 0) innerList_->Invalidate();
}

void TskSkinCustomListBox::SetHorizontalExtent(bool value) {
  horizontalExtent_ = value;
  SyncScrollBars();
}

void TskSkinCustomListBox::SetDefaultItemHeight(int value) {
  defaultItemHeight_ = value;
  GetSkinData();
  // With the skin's own row height in use the value is only stored; ChangeSkinData applies it once
  // there is no record.
  if (skinRecordIndex_ == -1 || !useSkinItemHeight_) innerList_->SetItemHeight(value);
}

void TskSkinCustomListBox::SetImages(TCustomImageList* value) {
  if (images_ && images_ != value) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  innerList_->Invalidate();
}

void TskSkinCustomListBox::SetImageIndex(int value) {
  imageIndex_ = value;
  innerList_->Invalidate();
}

void TskSkinCustomListBox::SetCaptionMode(bool value) {
  captionMode_ = value;
  GetSkinData();
  if (skinRecordIndex_ == -1) {
    AlignContent();
    Repaint();
  }
}

void TskSkinCustomListBox::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  if (captionMode_) Repaint();
}

void TskSkinCustomListBox::SetDefaultCaptionHeight(int value) {
  defaultCaptionHeight_ = value;
  GetSkinData();
  // The default height matters only without a record. There it sets the top of the inner list, so
  // the layout has to follow it.
  if (skinRecordIndex_ == -1 && captionMode_) {
    AlignContent();
    Repaint();
  }
}

void TskSkinCustomListBox::SetShowCaptionButtons(bool value) {
  showCaptionButtons_ = value;
  Repaint();
}

void TskSkinCustomListBox::SetGlyph(TBitmap* value) {
  glyph_->Assign(value);
  Repaint();
}

void TskSkinCustomListBox::SetNumGlyphs(int value) {
  // Stored as given; DrawCaptionContent reads it through ClampedNumGlyphs before dividing by it.
  numGlyphs_ = value;
  Repaint();
}

void TskSkinCustomListBox::SetSpacing(int value) {
  spacing_ = value;
  Repaint();
}

// Gives the control height that shows n whole rows. Without a record, 5 rows of 16 need 80 + 4 =
// 84, or 104 with a caption of 20. With a record, the part of the skin above and below its client
// area is added instead. A horizontal extent bar takes its height on top in both cases.
int TskSkinCustomListBox::RowsHeight(int n) {
  GetSkinData();
  int h;
  if (skinRecordIndex_ == -1)
    h = n * ItemHeight() + 4 + (captionMode_ ? defaultCaptionHeight_ : 0);
  else
    h = n * ItemHeight() + RectHeight(geo_.SkinRect) - RectHeight(geo_.ClRect);
  if (extentScrollBar_) h += extentScrollBar_->Height();
  return h;
}

// ---- Record -------------------------------------------------------------------------------

void TskSkinCustomListBox::GetSkinData() {
  TskSkinCustomControl::GetSkinData();
  // Cleared first, so it ends up true only for a record of the right kind. Otherwise rec_ keeps
  // its old content, and this flag tells the two cases apart.
  hasListRecord_ = false;
  if (auto* r = dynamic_cast<TskDataSkinListBox*>(SkinRecord())) {
    rec_.CopyFrom(*r);
    hasListRecord_ = true;
  }
}

void TskSkinCustomListBox::ChangeSkinData() {
  TskSkinCustomControl::ChangeSkinData();
  // The inner list is missing while this control is being built or taken down.
  if (!innerList_) return;
  // Height and layout changes below can call SyncScrollBars. While this flag is set, that method
  // does not measure items for an extent bar against a half-changed skin.
  updatingSkin_ = true;
  auto done = ScopeExit([&] { updatingSkin_ = false; });
  const TskListBoxRecord* r = ListRecord();
  if (skinRecordIndex_ == -1) {
    innerList_->SetItemHeight(defaultItemHeight_);
    Font()->Assign(DefaultFont());
  } else if (useSkinItemHeight_ && r) {
    // Makes each row as high as the record's row picture, which DrawSkinListItem takes for
    // granted.
    innerList_->SetItemHeight(RectHeight(r->ItemRect));
  }
  if (listScrollBar_) {
    listScrollBar_->SetSkinDataName(!r ? AnsiString() : (columns_ > 0 ? r->HScrollBarName : r->VScrollBarName));
    listScrollBar_->SetSkinData(SkinData());
  }
  if (extentScrollBar_) {
    if (!r) {
      extentScrollBar_->SetSkinDataName("");
      if (listScrollBar_) extentScrollBar_->SetBothMarkerWidth(19);
    } else {
      // When both bars are present the horizontal one needs the variant that also fills the
      // corner.
      extentScrollBar_->SetSkinDataName(listScrollBar_ ? r->BothHScrollBarName : r->HScrollBarName);
    }
    extentScrollBar_->SetSkinData(SkinData());
  }
  // Row height and frame may both differ in the new skin, so a fixed row count needs a new control
  // height.
  if (rowCount_ != 0) SetHeight(RowsHeight(rowCount_));
  AlignContent();
  // The guard is released and the flag cleared by hand because the final sync must run with it
  // off. With the flag still set, that sync would drop the extent bar instead of making one.
  done.Release();
  updatingSkin_ = false;
  SyncScrollBars();
  innerList_->Invalidate();
}

// ---- Layout -------------------------------------------------------------------------------

void TskSkinCustomListBox::SetBounds(int left, int top, int width, int height) {
  TskSkinCustomControl::SetBounds(left, top, width, height);
  // Without a skin, frame and caption are drawn to the full size, so each change needs a new
  // picture.
  if (skinRecordIndex_ == -1 && innerList_) Repaint();
}

void TskSkinCustomListBox::Resize() {
  TskSkinCustomControl::Resize();
  if (!innerList_ || TearingDown()) return;
  // The layout comes first, because SyncScrollBars decides from the inner list's new size whether
  // bars are needed.
  AlignContent();
  SyncScrollBars();
  if (listScrollBar_) listScrollBar_->Repaint();
}

// Places the bars first and gives the inner list what remains. In both halves the extent bar's
// height is taken off before the vertical bar is placed, so the two do not cross in the corner.
// Bars that are absent or hidden take no room.
void TskSkinCustomListBox::AlignContent() {
  if (!innerList_) return;
  GetSkinData();
  const int W = Width(), H = Height();
  const bool extentShown = extentScrollBar_ && columns_ == 0 && extentScrollBar_->Visible();
  const bool listShown = listScrollBar_ && listScrollBar_->Visible();
  int e = 0;
  if (skinRecordIndex_ == -1) {
    const int c = captionMode_ ? defaultCaptionHeight_ : 1;
    // The buttons answer the mouse before the first paint has placed them.
    PlaceDefaultCaptionButtons();
    if (extentShown) {
      extentScrollBar_->SetBounds(1, H - 20, W - 2, 19);
      // One less than the height, so that the two bars share a border line. In a 120 by 120
      // control without a caption, the extent bar covers y 100 to 119 and e is 18; the list bar
      // then runs from y 1 to 101, and the inner list gets 2, 2, 100, 100.
      e = extentScrollBar_->Height() - 1;
    }
    if (listShown && columns_ == 0) {
      listScrollBar_->SetBounds(W - 20, c, 19, H - c - e - 1);
      innerListRect_ = RECT{2, c + 1, listScrollBar_->Left(), H - e - 2};
    } else if (listShown) {
      listScrollBar_->SetBounds(1, H - 20, W - 2, 19);
      innerListRect_ = RECT{2, c + 1, W - 2, listScrollBar_->Top()};
    } else {
      innerListRect_ = RECT{2, c + 1, W - 2, H - e - 2};
    }
  } else {
    const TskSkinGeometry& g = geo_;
    listArea_ = g.ClRect;
    // Left and top stay as in the skin, while right and bottom move with the growth. With a
    // SkinRect 100 wide and a right edge at 90, a control 150 wide puts the edge at 140.
    listArea_.right += W - RectWidth(g.SkinRect);
    listArea_.bottom += H - RectHeight(g.SkinRect);
    const RECT& a = listArea_;
    if (extentShown) {
      const int bh = extentScrollBar_->Height();
      extentScrollBar_->SetBounds(a.left, a.bottom - bh, RectWidth(a), bh);
      // Read back after SetBounds instead of reusing the old value, in case the bar settled on a
      // height of its own. The list bar below is treated the same way.
      e = extentScrollBar_->Height();
    }
    if (listShown && columns_ == 0) {
      const int bw = listScrollBar_->Width();
      listScrollBar_->SetBounds(a.right - bw, a.top, bw, RectHeight(a) - e);
      innerListRect_ = RECT{a.left, a.top, a.right - listScrollBar_->Width(), a.bottom - e};
    } else if (listShown) {
      const int bh = listScrollBar_->Height();
      listScrollBar_->SetBounds(a.left, a.bottom - bh, RectWidth(a), bh);
      innerListRect_ = RECT{a.left, a.top, a.right, a.bottom - listScrollBar_->Height()};
    } else {
      innerListRect_ = RECT{a.left, a.top, a.right, a.bottom - e};
    }
  }
  const RECT& r = innerListRect_;
  // A control smaller than its frame would give negative sizes, so they stop at 0.
  innerList_->SetBounds(r.left, r.top, std::max(0, RectWidth(r)), std::max(0, RectHeight(r)));
}

// ---- Scroll bars --------------------------------------------------------------------------

void TskSkinCustomListBox::SetItemFont(TCanvas* canvas, bool fromRecord) {
  // The colour is left to the callers, who must set it after this call: Assign brings the default
  // font's colour along.
  TFont* f = canvas->Font();
  if (fromRecord && UseSkinFont()) {
    f->SetName(rec_.FontName);
    f->SetStyle(rec_.FontStyle);
    f->SetHeight(rec_.FontHeight);
  } else {
    f->Assign(DefaultFont());
  }
  // The character set of the skin's text resources wins over the default font's, whichever font
  // was chosen above.
  if (SkinData() && SkinData()->ResourceStrData())
    f->SetCharset(SkinData()->ResourceStrData()->CharSet());
  else
    f->SetCharset(DefaultFont()->Charset());
}

int TskSkinCustomListBox::GetItemWidth(int index, TCanvas* canvas) {
  return WideTextWidth(canvas, WideItems()->Get(index));
}

void TskSkinCustomListBox::SyncScrollBars() {
  // The guard covers the times when the control is only partly there. Otherwise this may be called
  // at any moment: it compares the present need with the present bars and changes only what
  // differs.
  if (!innerList_ || TearingDown()) return;
  GetSkinData();
  const TskListBoxRecord* r = ListRecord();
  const int count = Items()->Count();
  if (columns_ == 0) {
    // With the feature off, or during a skin change, no extent bar is kept; ChangeSkinData syncs
    // again at its end.
    if (!horizontalExtent_ || updatingSkin_) {
      if (extentScrollBar_) RemoveExtentScrollBar();
    } else {
      // Measured on a canvas of the list's own font (the record's with the skin font).
      auto probe = NewPicture(1, 1);
      TCanvas* c = probe->Canvas();
      if (r && UseSkinFont()) {
        c->Font()->SetName(rec_.FontName);
        c->Font()->SetStyle(rec_.FontStyle);
        c->Font()->SetHeight(rec_.FontHeight);
      } else {
        c->Font()->Assign(innerList_->Font());
      }
      int widest = 0;
      // Each item is measured on each call, so the cost grows with the length of the list.
      for (int i = 0; i < count; ++i) widest = std::max(widest, GetItemWidth(i, c));
      // Room for text is the list's width less the margins in the record: width 100, an ItemRect
      // 50 wide and an ItemTextRect 40 wide give 90. The plain 4 matches the 2 pixels that
      // DrawDefaultListItem leaves on each side.
      int visible = r ? innerList_->Width() + RectWidth(rec_.ItemTextRect) - RectWidth(rec_.ItemRect)
                      : innerList_->Width() - 4;
      // The measured widths are those of the text alone, so the image column comes off the visible
      // part.
      if (images_) visible -= images_->Width() + 4;
      if (widest > visible) {
        if (!extentScrollBar_) MakeExtentScrollBar();
        if (extentScrollBar_) {
          // The old position is handed back in, so a list that was scrolled sideways stays so
          // while its items change.
          extentScrollBar_->SetScrollParams(0, widest, visible, extentScrollBar_->Position());
          // One step is the width of a digit in the row font, and at least 1 so that the arrows
          // always move.
          const int step = std::max(1, c->TextWidth("0"));
          extentScrollBar_->SetSmallChange(step);
          extentScrollBar_->SetLargeChange(step);
        }
      } else if (extentScrollBar_) {
        RemoveExtentScrollBar();
      }
    }
  }
  const int rowHeight = std::max(1, innerList_->ItemHeight());
  // Worked out after the extent bar was settled, because making or removing that bar changes the
  // inner list's height.
  const int rows = innerList_->Height() / rowHeight;
  if (innerList_->HandleAllocated()) {
    HWND h = innerList_->Handle();
    int mn = 0, mx = 0;
    if (columns_ == 0) {
      // A control whose fixed row count equals the number of items shows them all and needs no
      // bar.
      if (!(rowCount_ >= 1 && rowCount_ == count)) {
        GetScrollRange(h, SB_VERT, &mn, &mx);
        const int pos = GetScrollPos(h, SB_VERT);
        // The range is that of the system list itself. A bar is wanted only if the range is not
        // empty, the position lies inside it and there are more items than whole rows: 10 rows and
        // 10 items need none.
        if (mn < mx && mx >= pos && rows < count) {
          if (!listScrollBar_) MakeListScrollBar();
          if (listScrollBar_) {
            listScrollBar_->SetScrollParams(mn, mx, rows, pos);
            listScrollBar_->SetLargeChange(std::max(1, rows));
          }
          // Leaves before the removal at the end, which is meant for the case that no bar is
          // wanted.
          return;
        }
      }
    } else {
      GetScrollRange(h, SB_HORZ, &mn, &mx);
      const int pos = GetScrollPos(h, SB_HORZ);
      // Same test sideways: the columns together show rows * columns_ items, so 3 columns of 10
      // rows need a bar from 31 items on.
      if (mn < mx && mx >= pos && mx >= columns_ && rows * columns_ < count) {
        if (!listScrollBar_) MakeListScrollBar();
        if (listScrollBar_) listScrollBar_->SetScrollParams(mn, mx, columns_, pos);
        return;
      }
    }
  }
  // Reached when the test for the current direction failed or the list has no window yet.
  if (listScrollBar_) RemoveListScrollBar();
}

void TskSkinCustomListBox::MakeListScrollBar() {
  const TskListBoxRecord* r = ListRecord();
  auto* b = new TskSkinScrollBar(this);
  b->SetKind(columns_ > 0 ? sbHorizontal : sbVertical);
  b->SetBounds(0, 0, 20, 100);
  b->SetPageSize(0);
  b->SetMin(0);
  b->SetPosition(0);
  b->OnChange = TNotifyEvent(this, &TskSkinCustomListBox::ListScrollBarChange);
  b->SetSkinDataName(!r ? AnsiString() : (columns_ > 0 ? r->HScrollBarName : r->VScrollBarName));
  b->SetSkinData(SkinData());
  b->SetParent(this);
  // Stored only after the setup, so that a change event raised meanwhile finds no bar in
  // ListScrollBarChange and does nothing. It must be set before AlignContent, which places the bar
  // through this pointer.
  listScrollBar_ = b;
  if (extentScrollBar_) {
    // The extent bar now fills the corner between the two bars.
    if (!r) {
      extentScrollBar_->SetSkinDataName("");
      extentScrollBar_->SetBoth(true);
      extentScrollBar_->SetBothMarkerWidth(19);
    } else {
      extentScrollBar_->SetBothSkinDataName(r->BothHScrollBarName);
      extentScrollBar_->SetSkinDataName(r->BothHScrollBarName);
      extentScrollBar_->SetBoth(true);
    }
    extentScrollBar_->SetSkinData(SkinData());
  }
  AlignContent();
  b->SetVisible(true);
  Repaint();
}

void TskSkinCustomListBox::MakeExtentScrollBar() {
  const TskListBoxRecord* r = ListRecord();
  auto* b = new TskSkinScrollBar(this);
  b->SetKind(sbHorizontal);
  b->SetBounds(0, 0, 100, 20);
  b->SetPageSize(0);
  b->SetMin(0);
  b->SetPosition(0);
  b->OnChange = TNotifyEvent(this, &TskSkinCustomListBox::ExtentScrollBarChange);
  if (!r) {
    b->SetSkinDataName("");
    // A list bar that is already there leaves a corner to fill, which the extent bar takes over
    // from the start.
    if (listScrollBar_) {
      b->SetBoth(true);
      b->SetBothMarkerWidth(19);
    }
  } else if (listScrollBar_) {
    b->SetBothSkinDataName(r->BothHScrollBarName);
    b->SetSkinDataName(r->BothHScrollBarName);
    b->SetBoth(true);
  } else {
    b->SetBothSkinDataName(r->HScrollBarName);
    b->SetSkinDataName(r->HScrollBarName);
    b->SetBoth(false);
  }
  b->SetSkinData(SkinData());
  b->SetParent(this);
  // Has to come before AlignContent, which gives room only to a visible extent bar.
  b->SetVisible(true);
  extentScrollBar_ = b;
  AlignContent();
  Repaint();
}

void TskSkinCustomListBox::RetireBar(TskSkinScrollBar* bar) {
  // Outside painting a bar can go at once. During it the bar is only hidden and cut off from its
  // event, since code higher up the call chain may still be working with the controls. The posted
  // message frees it once painting is over; failing that, the destructor does.
  if (listPainting_ == 0) {
    delete bar;
    return;
  }
  bar->OnChange = nullptr;
  bar->SetVisible(false);
  retiredBars_.push_back(bar);
  if (HandleAllocated()) PostMessageA(Handle(), WM_FREERETIREDBARS, 0, 0);
}

void TskSkinCustomListBox::FreeRetiredBars() {
  std::vector<TskSkinScrollBar*> bars;
  // Deleting a bar calls Notification, which erases from retiredBars_. Swapping the list out first
  // keeps this loop's own vector unchanged.
  bars.swap(retiredBars_);
  for (TskSkinScrollBar* b : bars) delete b;
}

void TskSkinCustomListBox::RemoveListScrollBar() {
  if (!listScrollBar_) return;
  TskSkinScrollBar* b = listScrollBar_;
  // The pointer is cleared before the bar goes, so nothing that runs during the removal finds a
  // dying bar.
  listScrollBar_ = nullptr;
  RetireBar(b);
  if (extentScrollBar_) {
    // Without the list bar there is no corner to fill: the extent bar takes
    // the whole width again, as one made without a list bar would.
    extentScrollBar_->SetBoth(false);
    if (const TskListBoxRecord* r = ListRecord()) {
      extentScrollBar_->SetBothSkinDataName(r->HScrollBarName);
      extentScrollBar_->SetSkinDataName(r->HScrollBarName);
    }
    extentScrollBar_->SetSkinData(SkinData());
  }
  AlignContent();
}

void TskSkinCustomListBox::RemoveExtentScrollBar() {
  if (!extentScrollBar_) return;
  // Without this the rows would stay shifted sideways, with no bar left to bring them back.
  innerList_->SetHorizontalOffset(0);
  TskSkinScrollBar* b = extentScrollBar_;
  extentScrollBar_ = nullptr;
  RetireBar(b);
  AlignContent();
  innerList_->Invalidate();
}

void TskSkinCustomListBox::ListScrollBarChange(TObject*) {
  if (!listScrollBar_ || !innerList_->HandleAllocated()) return;
  // Passes the position on as if the user had dropped the system bar's thumb there, in the
  // direction this column mode uses.
  SendMessageA(innerList_->Handle(), columns_ > 0 ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(SB_THUMBPOSITION, listScrollBar_->Position()), 0);
}

void TskSkinCustomListBox::ExtentScrollBarChange(TObject*) {
  if (!extentScrollBar_) return;
  // The offset takes effect when DrawItemContent next draws the rows, hence the repaint of the
  // whole list.
  innerList_->SetHorizontalOffset(extentScrollBar_->Position());
  innerList_->Invalidate();
}

// ---- Forwarded events ---------------------------------------------------------------------

void TskSkinCustomListBox::DoListBoxMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Like the other forwards below, this one stays silent during destruction, so no handler is
  // given a half-destroyed sender.
  if (OnListBoxMouseDown && !TearingDown()) OnListBoxMouseDown(this, button, shift, x, y);
}
void TskSkinCustomListBox::DoListBoxMouseMove(TShiftState shift, int x, int y) {
  if (OnListBoxMouseMove && !TearingDown()) OnListBoxMouseMove(this, shift, x, y);
}
void TskSkinCustomListBox::DoListBoxMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnListBoxMouseUp && !TearingDown()) OnListBoxMouseUp(this, button, shift, x, y);
}
void TskSkinCustomListBox::DoListBoxClick() {
  if (OnListBoxClick && !TearingDown()) OnListBoxClick(this);
}
void TskSkinCustomListBox::DoListBoxDblClick() {
  if (OnListBoxDblClick && !TearingDown()) OnListBoxDblClick(this);
}
void TskSkinCustomListBox::DoListBoxKeyDown(WORD& key, TShiftState shift) {
  if (OnListBoxKeyDown && !TearingDown()) OnListBoxKeyDown(this, key, shift);
}
void TskSkinCustomListBox::DoListBoxKeyUp(WORD& key, TShiftState shift) {
  if (OnListBoxKeyUp && !TearingDown()) OnListBoxKeyUp(this, key, shift);
}
void TskSkinCustomListBox::DoListBoxKeyPress(char& key) {
  if (OnListBoxKeyPress && !TearingDown()) OnListBoxKeyPress(this, key);
}

// ---- Items --------------------------------------------------------------------------------

void TskSkinCustomListBox::TileClientPicture(TCanvas* canvas, int width, int height, int x, int y) {
  if (width <= 0 || height <= 0) return;
  // The arguments x and y say where on the canvas the fill starts; PaintWindow uses them for the
  // strip below the last row.
  FillSkinClientArea(canvas, RECT{x, y, x + width, y + height}, geo_.SkinPicture, geo_.SkinRect, geo_.ClRect, false,
                     stFull);
}

void TskSkinCustomListBox::DrawItemContent(TCanvas* c, int index, TOwnerDrawState state, const RECT& textRect,
                                           int width, int height) {
  if (OnDrawItem) {
    // A handler replaces image and text altogether. It may also free the list box, so no member
    // may be read after this call.
    OnDrawItem(c, index, width, height, textRect, state);
    return;
  }
  const int hoffset = innerList_->HorizontalOffset();
  int offset = 0;
  if (images_) {
    // A set index gives each row the same image; a negative one gives each row the image of its
    // own number.
    const int image = imageIndex_ >= 0 ? imageIndex_ : index;
    if (image < images_->Count())
      images_->Draw(c, textRect.left - hoffset, textRect.top + RectHeight(textRect) / 2 - images_->Height() / 2,
                    image, Enabled());
    // The text is indented even when a row has no image, so all rows line up.
    offset = images_->Width() + 2;
  }
  c->Brush()->SetStyle(bsClear);
  const WideString text = WideItems()->Get(index);
  if (tabWidths_->Count() > 0 && columns_ == 0)
    DrawTabbedText(text, tabWidths_, offset, RECT{0, 0, width, height}, c);
  else
    DrawTextLeftCenteredOffset(c, text, textRect, offset - hoffset);
}

void TskSkinCustomListBox::DrawDefaultListItem(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& rect) {
  if (index < 0 || index >= Items()->Count()) return;
  const int w = RectWidth(rect), h = RectHeight(rect);
  if (w <= 0 || h <= 0) return;
  // The row is put together in a bitmap and copied in one go, which avoids flicker.
  auto b = NewPicture(w, h);
  TCanvas* c = b->Canvas();
  c->Font()->SetName(Font()->Name());
  c->Font()->SetStyle(Font()->Style());
  c->Font()->SetHeight(Font()->Height());
  c->Font()->SetCharset(SkinData() && SkinData()->ResourceStrData() ? SkinData()->ResourceStrData()->CharSet()
                                                                      : DefaultFont()->Charset());
  if (state & odSelected) {
    c->Brush()->SetColor(clHighlight);
    c->Font()->SetColor(clHighlightText);
  } else {
    c->Brush()->SetColor(clWindow);
    c->Font()->SetColor(Font()->Color());
  }
  c->FillRect(RECT{0, 0, w, h});
  DrawItemContent(c, index, state, RECT{2, 0, w - 2, h}, w, h);
  // From here on only locals and parameters are used, because a draw handler called above may have
  // freed the list box.
  if (state & odFocused) DrawDottedFrame(c, RECT{0, 0, w, h});
  canvas->Draw(rect.left, rect.top, b.get());
}

void TskSkinCustomListBox::DrawSkinListItemSized(TCanvas* canvas, int index, TOwnerDrawState state,
                                                 const RECT& rect) {
  if (!geo_.SkinPicture || index < 0 || index >= Items()->Count()) return;
  const int w = RectWidth(rect), h = RectHeight(rect);
  if (w <= 0 || h <= 0) return;
  const bool focused = state & odFocused, selected = state & odSelected;
  auto b = NewPicture(w, h);
  // The focused picture comes before the selected one, since a focused row is normally also
  // selected.
  const RECT source = focused ? rec_.FocusItemRect : (selected ? rec_.ActiveItemRect : rec_.ItemRect);
  RECT client = rec_.ItemTextRect;
  InflateRect(&client, -1, -1);
  ComposeStretchedSkinImage(b.get(), geo_.SkinPicture, source, client, true);
  RECT textRect = rec_.ItemTextRect;
  // The text area keeps its distance from the right and bottom edges: with an ItemRect 50 wide, a
  // text edge at 45 moves to 115 in a row 120 wide.
  textRect.right += w - RectWidth(rec_.ItemRect);
  textRect.bottom += h - RectHeight(rec_.ItemRect);
  TCanvas* c = b->Canvas();
  SetItemFont(c, true);
  c->Font()->SetColor(focused ? rec_.FocusFontColor : (selected ? rec_.ActiveFontColor : rec_.FontColor));
  c->Brush()->SetStyle(bsClear);
  if (OnDrawItem) {
    // The handler may free the list box, and the canvas drawn on with it.
    const TFreedWatch self{this};
    OnDrawItem(c, index, w, RectHeight(rec_.ItemRect), textRect, state);
    if (self.Freed()) return;
  } else {
    if (focused && rec_.ShowFocus) DrawDottedFrame(c, RECT{0, 0, w, h});
    DrawItemContent(c, index, state, textRect, w, h);
  }
  canvas->Draw(rect.left, rect.top, b.get());
}

void TskSkinCustomListBox::DrawSkinListItem(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& rect) {
  if (!geo_.SkinPicture || index < 0 || index >= Items()->Count()) return;
  // The height is the record's and not that of the rectangle; ChangeSkinData has set the row
  // height to the same value.
  const int w = RectWidth(rect), h = RectHeight(rec_.ItemRect);
  if (w <= 0 || h <= 0) return;
  const bool focused = state & odFocused, selected = state & odSelected;
  auto b = NewPicture(w, h);
  TCanvas* c = b->Canvas();
  const int lo = rec_.ItemLeftOffset, ro = rec_.ItemRightOffset;
  const bool stretch = geo_.StretchEffect;
  // Focus without selection keeps the normal row picture and is marked only by the dotted frame.
  if (focused && !selected) {
    ComposeHorzSkinImage(lo, ro, b.get(), geo_.SkinPicture, rec_.ItemRect, w, h, stretch);
    c->Font()->SetColor(clWindowText);
    DrawDottedFrame(c, RECT{0, 0, w, h});
  } else if (focused) {
    ComposeHorzSkinImage(lo, ro, b.get(), geo_.SkinPicture, rec_.FocusItemRect, w, h, stretch);
  } else if (selected) {
    ComposeHorzSkinImage(lo, ro, b.get(), geo_.SkinPicture, rec_.ActiveItemRect, w, h, stretch);
  } else {
    ComposeHorzSkinImage(lo, ro, b.get(), geo_.SkinPicture, rec_.ItemRect, w, h, false);
  }
  RECT textRect = rec_.ItemTextRect;
  // Only the width is adjusted, as the row is exactly as high as the record's picture.
  textRect.right += w - RectWidth(rec_.ItemRect);
  SetItemFont(c, true);
  c->Font()->SetColor(focused && selected ? rec_.FocusFontColor : (selected ? rec_.ActiveFontColor : rec_.FontColor));
  c->Brush()->SetStyle(bsClear);
  if (OnDrawItem) {
    const TFreedWatch self{this};
    OnDrawItem(c, index, w, h, textRect, state);
    if (self.Freed()) return;
  } else {
    if (focused && rec_.ShowFocus) DrawDottedFrame(c, RECT{0, 0, w, h});
    DrawItemContent(c, index, state, textRect, w, h);
  }
  canvas->Draw(rect.left, rect.top, b.get());
}

// ---- Caption bar ----------------------------------------------------------------------------

void TskSkinCustomListBox::CreateControlDefaultImage(TBitmap* bitmap) {
  TskSkinCustomControl::CreateControlDefaultImage(bitmap);
  const int W = Width(), H = Height();
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(RECT{0, 0, W, H});
  const int ch = defaultCaptionHeight_;
  // The side length of the buttons, or 0 when they are not shown. It is needed for the text width
  // below.
  const int a = PlaceDefaultCaptionButtons();
  if (!captionMode_) return;
  // With buttons the text stops just before the leftmost one: for a width of 120 and buttons of
  // 17, the right edge is 120 - 51 - 3 = 66 and that button starts at 67.
  const RECT textRect{3, 2, CaptionButtonsShown() ? W - 3 * a - 3 : W - 2, ch - 2};
  c->Font()->Assign(defaultCaptionFont_);
  if (SkinData() && SkinData()->ResourceStrData()) c->Font()->SetCharset(SkinData()->ResourceStrData()->CharSet());
  DrawCaptionContent(c, textRect, (ch - 2) / 2 - WideTextHeight(c, L"Wg") / 2, false);
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(1, ch - 1);
  // LineTo leaves out its end point, so the line stops short of the frame at the right.
  c->LineTo(W - 1, ch - 1);
  if (CaptionButtonsShown())
    for (int i = 0; i < 3; ++i) DrawCaptionButton(c, i);
}

int TskSkinCustomListBox::PlaceDefaultCaptionButtons() {
  if (!CaptionButtonsShown()) return 0;
  const int W = Width();
  // Limited by the caption height as well as by 17: a caption of 20 gives 17, a caption of 15
  // gives 12.
  const int a = std::min(defaultCaptionHeight_ - 3, 17);
  // Placed from right to left as up, down and check. In a control 120 wide with buttons of 17 they
  // start at 101, 84 and 67.
  buttons_[0].R = RECT{W - a - 2, 2, W - 2, a + 1};
  buttons_[1].R = RECT{W - 2 * a - 2, 2, W - a - 2, a + 1};
  buttons_[2].R = RECT{W - 3 * a - 2, 2, W - 2 * a - 2, a + 1};
  return a;
}

void TskSkinCustomListBox::DrawCaptionContent(TCanvas* c, const RECT& textRect, int y, bool skinned) {
  const WideString text = WideCaption();
  const bool hasGlyph = !glyph_->Empty();
  const int frames = ClampedNumGlyphs();
  // Zero without a glyph, so that glyph and gap add nothing to the content width.
  const int gw = hasGlyph ? glyph_->Width() / frames : 0;
  int contentWidth = WideTextWidth(c, text);
  if (hasGlyph) contentWidth += gw + spacing_;
  int x;
  if (skinned) {
    if (alignment_ == taRightJustify)
      x = textRect.right - contentWidth - 2;
    else {
      x = textRect.left + 2;
      if (alignment_ == taCenter) x += RectWidth(textRect) / 2 - contentWidth / 2;
    }
  } else if (alignment_ == taRightJustify) {
    x = textRect.right - contentWidth;
  } else if (alignment_ == taCenter) {
    // Glyph, gap and text are centred as one block. Between 3 and 66, a glyph of 16, a gap of 2
    // and text of 22 make 40, so the glyph starts at 3 + 31 - 20 = 14 and the text at 32.
    x = textRect.left + RectWidth(textRect) / 2 - contentWidth / 2;
  } else {
    x = textRect.left;
  }
  if (hasGlyph) {
    const int gy = textRect.top + (RectHeight(textRect) - 1) / 2 - glyph_->Height() / 2;
    // Only a strip of exactly two frames has its second one used for the disabled state.
    DrawGlyphFrame(c, x, gy, glyph_, frames, (!Enabled() && frames == 2) ? 2 : 1);
    x += gw + spacing_;
  }
  DrawClippedWideText(c, text, textRect, x, y);
}

void TskSkinCustomListBox::CreateControlSkinImage(TBitmap* bitmap) {
  TskSkinCustomControl::CreateControlSkinImage(bitmap);
  const TskSkinGeometry& g = geo_;
  const int W = Width(), H = Height();
  // How much the control is larger than its skin picture; parts tied to the right or bottom edge
  // move by these amounts.
  const int dw = W - RectWidth(g.SkinRect), dh = H - RectHeight(g.SkinRect);
  TCanvas* c = bitmap->Canvas();
  listArea_ = g.ClRect;
  listArea_.right += dw;
  listArea_.bottom += dh;
  if (!showCaptionButtons_ && !IsNullRect(rec_.UpButtonRect)) {
    // The skin draws buttons that this list box does not show: cover them.
    if (IsNullRect(rec_.DisabledButtonsRect)) {
      // The record offers no replacement picture, so a plain piece of the top edge between the
      // corners is stretched over the buttons.
      const RECT strip{g.NewLTPoint.x, 0, g.NewRTPoint.x, listArea_.top - 1};
      const RECT area{g.NewLTPoint.x, 0, rec_.UpButtonRect.right + dw, listArea_.top - 1};
      if (!IsNullRect(strip) && !IsNullRect(area)) {
        auto piece = NewPicture(RectWidth(strip), RectHeight(strip));
        // Copied aside first, because source and target overlap on the same canvas.
        piece->Canvas()->CopyRect(RECT{0, 0, RectWidth(strip), RectHeight(strip)}, c, strip);
        c->StretchDraw(area, piece.get());
      }
    } else if (g.SkinPicture) {
      RECT dest = rec_.ButtonsArea;
      // The covered area moves with the right edge only; its size on the control is that of the
      // replacement picture.
      OffsetRect(&dest, dw, 0);
      c->CopyRect(RECT{dest.left, dest.top, dest.left + RectWidth(rec_.DisabledButtonsRect),
                       dest.top + RectHeight(rec_.DisabledButtonsRect)},
                  g.SkinPicture->Canvas(), rec_.DisabledButtonsRect);
    }
  }
  if (!captionMode_) return;
  if (CaptionButtonsShown()) {
    captionTextRect_ = rec_.CaptionRect;
    // The right end moves only if it reaches the right corner part. A caption that ends before it
    // keeps its place.
    if (rec_.CaptionRect.right >= g.RTPoint.x) captionTextRect_.right += dw;
    const RECT sources[3] = {rec_.UpButtonRect, rec_.DownButtonRect, rec_.CheckButtonRect};
    for (int i = 0; i < 3; ++i) {
      RECT r = sources[i];
      int limit = g.RTPoint.x;
      // A button below the top corner belongs to the bottom edge and moves down; one right of the
      // corner point moves right. With a 100 by 100 skin, a control of 150 by 120, RTPoint.x 75
      // and LTPoint.y 20, a button at 80, 4 goes to 130, 4.
      if (r.top > g.LTPoint.y) {
        OffsetRect(&r, 0, dh);
        limit = g.RBPoint.x;
      }
      if (r.left > limit) OffsetRect(&r, dw, 0);
      buttons_[i].R = r;
    }
  } else {
    captionTextRect_ = rec_.CaptionRect;
    // Without buttons the right margin mirrors the left one: a caption that starts at 10 in a
    // width of 150 ends at 140.
    captionTextRect_.right = W - rec_.CaptionRect.left;
    // An empty rectangle contains no point, so UpdateButtonHover cannot hit a button that is not
    // there.
    for (auto& b : buttons_) ClearRect(b.R);
  }
  if (!IsNullRect(rec_.CaptionRect)) {
    TFont* f = c->Font();
    f->SetName(rec_.CaptionFontName);
    f->SetHeight(rec_.CaptionFontHeight);
    f->SetColor(rec_.CaptionFontColor);
    f->SetStyle(rec_.CaptionFontStyle);
    f->SetCharset(SkinData() && SkinData()->ResourceStrData() ? SkinData()->ResourceStrData()->CharSet()
                                                                : defaultCaptionFont_->Charset());
    const int y = captionTextRect_.top + RectHeight(captionTextRect_) / 2 - WideTextHeight(c, L"Wg") / 2;
    DrawCaptionContent(c, captionTextRect_, y, true);
  }
  if (CaptionButtonsShown())
    for (int i = 0; i < 3; ++i) DrawCaptionButton(c, i);
}

void TskSkinCustomListBox::DrawCaptionButton(TCanvas* c, int i) {
  const TskListBoxCaptionButton& b = buttons_[i];
  // A held button looks pressed only while the pointer is on it.
  const bool pressed = b.Down && b.MouseIn;
  if (skinRecordIndex_ == -1 || !hasListRecord_) {
    c->Brush()->SetStyle(bsSolid);
    if (pressed || b.MouseIn) {
      c->Brush()->SetColor(pressed ? kPressedFill : kHotFill);
      c->FillRect(b.R);
      c->Brush()->SetColor(kNavy);
      c->FrameRect(b.R);
    } else {
      c->Brush()->SetColor(clBtnFace);
      c->FillRect(b.R);
    }
    if (i == 0)
      DrawArrow(c, b.R, clBlack, 3);
    else if (i == 1)
      DrawArrow(c, b.R, clBlack, 4);
    else
      DrawCheckMark(c, b.R.left + 4, b.R.top + 4, clBlack);
    return;
  }
  if (IsNullRect(b.R) || !geo_.SkinPicture) return;
  const RECT normal[3] = {rec_.UpButtonRect, rec_.DownButtonRect, rec_.CheckButtonRect};
  const RECT hot[3] = {rec_.ActiveUpButtonRect, rec_.ActiveDownButtonRect, rec_.ActiveCheckButtonRect};
  const RECT down[3] = {rec_.DownUpButtonRect, rec_.DownDownButtonRect, rec_.DownCheckButtonRect};
  RECT source;
  if (pressed) {
    source = down[i];
  } else if (b.MouseIn) {
    source = hot[i];
  } else {
    source = normal[i];
    // The normal picture's rectangle is relative to the skin's own rectangle, because it is also
    // the button's place on the control. The hot and down pictures are given in coordinates of the
    // whole skin picture.
    OffsetRect(&source, geo_.SkinRect.left, geo_.SkinRect.top);
  }
  if (IsNullRect(source)) return;
  c->CopyRect(b.R, geo_.SkinPicture->Canvas(), source);
}

// ---- Caption buttons --------------------------------------------------------------------------

void TskSkinCustomListBox::UpdateButtonHover(int x, int y) {
  // A skin with neither an up nor a down button has nothing to track, so the state stays as it is.
  if (hasListRecord_ && skinRecordIndex_ != -1 && IsNullRect(rec_.UpButtonRect) && IsNullRect(rec_.DownButtonRect))
    return;
  oldActiveButton_ = activeButton_;
  activeButton_ = -1;
  for (int i = 0; i < 3; ++i) {
    if (PtInRect(&buttons_[i].R, POINT{x, y})) {
      activeButton_ = i;
      break;
    }
  }
  // While one button is held, another one under the pointer does not count.
  if (pressedButton_ != -1 && activeButton_ != pressedButton_) activeButton_ = -1;
  // Most moves stay on the same button or outside them all, and these need no repaint.
  if (activeButton_ == oldActiveButton_) return;
  if (oldActiveButton_ != -1) {
    TskListBoxCaptionButton& old = buttons_[oldActiveButton_];
    old.MouseIn = false;
    Repaint();
    // Sliding off the held button pauses its repeating; sliding back on starts the timer again
    // below.
    if (oldActiveButton_ == pressedButton_ && repeatDirection_ != 0) timer_->Stop();
  }
  if (activeButton_ != -1) {
    TskListBoxCaptionButton& now = buttons_[activeButton_];
    now.MouseIn = true;
    Repaint();
    if (activeButton_ == pressedButton_ && repeatDirection_ != 0) timer_->Start(50);
  }
}

void TskSkinCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CaptionButtonsShown()) {
    UpdateButtonHover(x, y);
    if (activeButton_ != -1) {
      // Remembered until the release, so that hovering and repeating stay tied to this button.
      pressedButton_ = activeButton_;
      TskListBoxCaptionButton& b = buttons_[pressedButton_];
      b.MouseIn = true;
      b.Down = true;
      Repaint();
      const TNotifyEvent* events[3] = {&OnUpButtonClick, &OnDownButtonClick, &OnCheckButtonClick};
      // Repeating is part of the built-in action, so an up or down button with a handler of its
      // own does not repeat. The check button, number 2, never does.
      if (!*events[pressedButton_] && pressedButton_ != 2) {
        repeatDirection_ = pressedButton_ == 0 ? 1 : 2;
        firstRepeatTick_ = true;
        timer_->Start(500);
      }
    }
  }
  TskSkinCustomControl::MouseDown(button, shift, x, y);
}

void TskSkinCustomListBox::TimerTick(TObject*) {
  // The first tick ends the long delay of 500 ms and moves nothing; from then on each tick moves
  // the selection by one row.
  if (firstRepeatTick_) {
    firstRepeatTick_ = false;
    timer_->Start(100);
    return;
  }
  const int index = ItemIndex();
  if (repeatDirection_ == 1) {
    if (index >= 1) SetItemIndex(index - 1);
  } else if (repeatDirection_ == 2) {
    // At the last row the new index is out of range and SetItemIndex ignores it, so no test is
    // needed here.
    SetItemIndex(index + 1);
  }
}

void TskSkinCustomListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (CaptionButtonsShown() && pressedButton_ != -1) {
    const int i = pressedButton_;
    TskListBoxCaptionButton& b = buttons_[i];
    b.Down = false;
    if (activeButton_ != i) b.MouseIn = false;
    Repaint();
    // Timer, direction and pressed button are all reset before the handler or action runs, so
    // whatever that does finds no press still in progress.
    timer_->Stop();
    repeatDirection_ = 0;
    pressedButton_ = -1;
    const TNotifyEvent* events[3] = {&OnUpButtonClick, &OnDownButtonClick, &OnCheckButtonClick};
    if (b.MouseIn && *events[i]) {
      if (!TearingDown()) (*events[i])(this);
    } else {
      // The built-in action runs wherever the button was released.
      const int index = ItemIndex();
      if (i == 0) {
        if (index > 0) SetItemIndex(index - 1);
      } else if (i == 1) {
        // A short click moves one row here, because the repeat timer has not yet moved anything.
        SetItemIndex(index + 1);
      } else {
        // The check button acts like a click on the list and so raises the same click event.
        innerList_->Click();
      }
    }
  }
  TskSkinCustomControl::MouseUp(button, shift, x, y);
}

void TskSkinCustomListBox::MouseMove(TShiftState shift, int x, int y) {
  if (CaptionButtonsShown()) UpdateButtonHover(x, y);
  TskSkinCustomControl::MouseMove(shift, x, y);
}

void TskSkinCustomListBox::CMTextChanged(TMessage&) {
  if (captionMode_) Repaint();
}

void TskSkinCustomListBox::CMMouseEnter(TMessage& m) {
  TskSkinCustomControl::CMMouseEnter(m);
  // A point outside all buttons clears an active button left over from the last visit; the real
  // position comes with the next move.
  if (CaptionButtonsShown()) UpdateButtonHover(-1, -1);
}

void TskSkinCustomListBox::CMMouseLeave(TMessage& m) {
  TskSkinCustomControl::CMMouseLeave(m);
  if (!CaptionButtonsShown()) return;
  // Only the hover flags are cleared, with one repaint at most. The active button's number stays
  // until the pointer enters again and CMMouseEnter resets it.
  bool changed = false;
  for (auto& b : buttons_) {
    if (b.MouseIn) {
      b.MouseIn = false;
      changed = true;
    }
  }
  if (changed) Repaint();
}

}  // namespace kelnor
