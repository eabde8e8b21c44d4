/*
 * Shows a popup grid of pictures and captioned rows, lets the user choose one by mouse or
 * keyboard, and reports the choice through event handlers. PopupFromRect creates a window, which
 * lays out the items, fades in if asked, then hooks the application's messages and captures the
 * mouse. Input ends in the window's Close, which undoes the hook and the capture before CloseMenu
 * fires the handlers. Those handlers may free the menu or the window whose code is still running,
 * so both share a reference-counted release state, and a closed window is deleted only when the
 * outermost handler scope ends. The hooks at the end let a speed button open such a menu and read
 * its selected item.
 */
#include "skin/form/SkinImagesMenu.h"

#include <algorithm>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinMenus.h"
#include "skin/data/SPUtils.h"

namespace kelnor {

// The menu, its windows and the running scopes hold this through shared pointers, so it outlives a
// menu freed in its own handler. depth counts the open scopes; released holds windows that are
// closed but not yet deleted, and is emptied only at depth 0.
struct TskImagesMenuReleaseState {
  int depth = 0;
  std::vector<TskSkinImagesMenuPopupWindow*> released;
};

namespace {

// An index out of range gives null, so a record's -1 for no picture can be passed in unchecked.
TBitmap* PictureOf(TskSkinData* data, int index) {
  if (!data || index < 0 || index >= data->ActivePictures->Count()) return nullptr;
  return data->ActivePicture(index);
}

// Null stands for no skin, an empty skin, an unknown name and a record of another class alike;
// callers then take the plain look.
template <class R>
R* FindControlRecord(TskSkinData* data, const char* name) {
  if (!data || data->EmptySkin) return nullptr;
  const int i = data->FindSkinControlIndex(name);
  return i < 0 ? nullptr : dynamic_cast<R*>(data->SkinControl(i));
}

std::unique_ptr<TBitmap> NewBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  // Sizes worked out from skin rectangles can come to zero or less; the bitmap still gets at least
  // one pixel each way.
  b->SetSize(std::max(w, 1), std::max(h, 1));
  return b;
}

int CaptionWidth(TCanvas* c, const WideString& text) {
  RECT r{0, 0, 0, 0};
  // With DT_CALCRECT nothing is drawn: r grows to the extent of the text in the canvas's current
  // font, so the font must be set before.
  DrawWideText(c, text, r, DT_CALCRECT | DT_SINGLELINE);
  return RectWidth(r);
}

}  // namespace

// ---- Items -------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskImagesMenuItem, TCollectionItem)

void TskImagesMenuItem::Assign(TPersistent* source) {
  if (auto* item = dynamic_cast<TskImagesMenuItem*>(source)) {
    ImageIndex = item->ImageIndex;
    Caption = item->Caption;
    Button = item->Button;
    Hint = item->Hint;
    return;
  }
  TCollectionItem::Assign(source);
}

KELNOR_IMPLEMENT(TskImagesMenuItems, TOwnedCollection)

TskImagesMenuItems::TskImagesMenuItems(TskSkinImagesMenu* owner)
    : TOwnedCollection(owner, TskImagesMenuItem::StaticClass(),
                       [](TCollection* c) -> TCollectionItem* { return new TskImagesMenuItem(c); }) {}

// ---- Window -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinImagesMenuPopupWindow, TCustomControl)

TskSkinImagesMenuPopupWindow::TskSkinImagesMenuPopupWindow(TskSkinImagesMenu* menu)
    : TCustomControl(nullptr), Menu(menu), releaseState_(menu->release_) {
  visible_ = false;
  // The look is settled once, here. The pictures are kept as plain pointers into the skin, which
  // is why the menu closes the window when that skin is removed or about to change.
  TskSkinData* data = menu->SkinData();
  if (data && !data->EmptySkin && data->PopupWindow->WindowPictureIndex != -1) {
    WindowPicture = PictureOf(data, data->PopupWindow->WindowPictureIndex);
    MaskPicture = PictureOf(data, data->PopupWindow->MaskPictureIndex);
    // A mask without a window picture is not enough: the window then stays plain.
    Skinned = WindowPicture != nullptr;
  }
}

// Clearing the shared flag tells Show, which may still be on the stack after running waiting
// messages, that its window is gone.
TskSkinImagesMenuPopupWindow::~TskSkinImagesMenuPopupWindow() {
  *alive_ = false;
  Destroying();
  // Close has already put the handler back and cleared hooked_ in the usual case; this serves a
  // window deleted without Close, as when the menu is destroyed while open.
  if (hooked_) {
    Application->OnMessage = savedOnMessage_;
    hooked_ = false;
  }
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
}

// A popup without a parent window can reach beyond the form's edges, and the tool window style
// keeps it off the taskbar.
void TskSkinImagesMenuPopupWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP;
  params.ExStyle = WS_EX_TOOLWINDOW;
  params.WndParent = nullptr;
  params.WindowClass.style |= CS_SAVEBITS;
  if (SkinIsWindowsXPOrLater()) params.WindowClass.style |= CS_DROPSHADOW;
}

// A click must not activate the menu: the form keeps the focus, and its key messages are picked up
// by AppMessage.
void TskSkinImagesMenuPopupWindow::WMMouseActivate(TMessage& m) { m.Result = MA_NOACTIVATE; }
// DrawWindow covers the whole area in one copy, so erasing first would only add flicker.
void TskSkinImagesMenuPopupWindow::WMEraseBkgnd(TMessage& m) { m.Result = 1; }
void TskSkinImagesMenuPopupWindow::PaintWindow(HDC dc) { DrawWindow(dc); }

void TskSkinImagesMenuPopupWindow::WndProc(TMessage& m) {
  // A window closed by a handler called from one of its messages is freed
  // only once the message has been handled.
  TskSkinImagesMenu::THandlerScope scope(releaseState_);
  TCustomControl::WndProc(m);
}

// Gives each item its rectangle, then sizes the window around them; hit testing, arrow keys and
// drawing rely on these rectangles. A cell is the picture plus 5 pixels on each side. With 16 by
// 16 pictures, 4 columns and the plain look, cells are 26 wide and start at x = 5, 31, 57 and 83;
// the next would end at 135, past the row's end at 109, so x returns to 5 and y grows by 27.
void TskSkinImagesMenuPopupWindow::Layout() {
  TCustomImageList* images = Menu->Images();
  const int cw = images->Width() + 10, ch = images->Height() + 10;
  const int rowWidth = Menu->ColumnsCount() * cw;
  const int left = Skinned ? Menu->SkinData()->PopupWindow->ItemsRect.left : 5;
  const int top = Skinned ? Menu->SkinData()->PopupWindow->ItemsRect.top : 5;
  auto* label = FindControlRecord<TskDataSkinControl>(Menu->SkinData(), "label");
  const int headerHeight = label && !IsNullRect(label->SkinRect) ? RectHeight(label->SkinRect) : ch;
  int x = left, y = top, bottom = top;
  TskImagesMenuItems* items = Menu->ImagesItems();
  for (int i = 0; i < items->Count(); ++i) {
    TskImagesMenuItem* item = items->Items(i);
    if (item->Header || item->Button) {
      // A header or button takes a full row, so a partly filled row of pictures is ended first.
      // After a full row x is already back at left and y has moved on.
      if (x != left) y += ch + 1;
      const int h = item->Header ? headerHeight : ch;
      item->ItemRect = RECT{left, y, left + rowWidth, y + h};
      y += h + 1;
      x = left;
    } else {
      item->ItemRect = RECT{x, y, x + cw, y + ch};
      x += cw;
      if (x + cw > left + rowWidth) {
        x = left;
        y += ch + 1;
      }
    }
    // Taken from the item and not from y, which has already moved to the next row when the last
    // row is full.
    bottom = item->ItemRect.bottom;
  }
  const int contentHeight = bottom - top;
  int w, h;
  if (Skinned) {
    const TskDataSkinPopupWindow* r = Menu->SkinData()->PopupWindow;
    // The window picture is stretched or shrunk by as much as the grid differs from the skin's
    // items area. With a picture 200 wide, an area 180 wide and a row of 104, w is 124 and dw is
    // -76; the right corners move by dw and the lower ones by dh, so the borders keep their
    // thickness.
    w = WindowPicture->Width() + rowWidth - RectWidth(r->ItemsRect);
    h = WindowPicture->Height() + contentHeight - RectHeight(r->ItemsRect);
    const int dw = w - WindowPicture->Width(), dh = h - WindowPicture->Height();
    NewLTPoint = r->LeftTopPoint;
    NewRTPoint = POINT{r->RightTopPoint.x + dw, r->RightTopPoint.y};
    NewLBPoint = POINT{r->LeftBottomPoint.x, r->LeftBottomPoint.y + dh};
    NewRBPoint = POINT{r->RightBottomPoint.x + dw, r->RightBottomPoint.y + dh};
    ItemsRect = r->ItemsRect;
    ItemsRect.right += dw;
    ItemsRect.bottom += dh;
  } else {
    w = rowWidth + 10;
    h = contentHeight + 10;
    ItemsRect = RECT{5, 5, w - 5, h - 5};
  }
  SetBounds(Left(), Top(), w, h);
  if (Skinned && MaskPicture) {
    const TskDataSkinPopupWindow* r = Menu->SkinData()->PopupWindow;
    HRGN rgn = CreateSkinFormRegion(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint,
                                    r->ItemsRect, NewLTPoint, NewRTPoint, NewLBPoint, NewRBPoint, ItemsRect,
                                    MaskPicture, w, h);
    // The system owns the region from here on.
    SetWindowRgn(Handle(), rgn, TRUE);
  }
}

// Lays out the items, places the window by r (in screen coordinates), and shows it without
// activating it. The menu may be closed or freed before this returns, so a caller must not count
// on either afterwards.
void TskSkinImagesMenuPopupWindow::Show(const RECT& r) {
  Layout();
  TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
  if (!form && Application) form = Application->MainForm();
  HWND monitorWindow = form && form->HandleAllocated() ? form->Handle() : nullptr;
  // Without a shown form the owner's window tells the monitor.
  if ((!form || !form->Visible()) && Menu->OwnerControl()) {
    TControl* owner = Menu->OwnerControl();
    auto* wc = dynamic_cast<TWinControl*>(owner);
    if (!wc) wc = owner->Parent();
    if (wc && wc->HandleAllocated()) monitorWindow = wc->Handle();
  }
  RECT area{};
  GetMonitorWorkArea(monitorWindow, true, area);
  int y = r.bottom;
  // No room below: the window goes above r. With r from 700 to 720, a height of 100 and a work
  // area ending at 768, y becomes 720 - 100 - 20 = 600, and the window ends at 700, where r
  // begins.
  if (y + Height() > area.bottom) y = r.bottom - Height() - RectHeight(r);
  int x = r.left;
  if (x + Width() > area.right) x = area.right - Width();
  // The left and top edges are checked last, so a window larger than the work area is cut off at
  // the right and bottom, not at its start.
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  HWND wnd = Handle();
  const bool layered = IsWindows2000OrLater() && Menu->AlphaBlend;
  // The layered style has to be on before an alpha can be set, and both come before the window is
  // shown; otherwise it would flash up opaque before a fade.
  if (layered) {
    SetWindowLongA(wnd, GWL_EXSTYLE, GetWindowLongA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetWindowAlpha(wnd, Menu->AlphaBlendAnimation ? 0 : Menu->AlphaBlendValue);
  }
  SetBounds(x, y, Width(), Height());
  SetWindowPos(wnd, HWND_TOPMOST, x, y, Width(), Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  visible_ = true;
  if (layered && Menu->AlphaBlendAnimation) {
    // This copy lives on the stack and keeps the flag readable after the window is deleted. It
    // must be tested before Menu, which is a member of that window.
    const std::shared_ptr<bool> alive = alive_;
    RunWaitingMessagesBeforeFade();
    // A message among them closed the menu, or opened it anew: this
    // window is freed, or waits to be, and takes neither the application's
    // messages nor the mouse.
    if (!*alive || Menu->Window() != this) return;
    // For a value of 200 the step is 13: alpha runs 13, 26 and so on to 195, and the call after
    // the loop sets exactly 200. Values below 15 would give a step of 0 and an endless loop, hence
    // the minimum of 1.
    const int step = std::max(Menu->AlphaBlendValue / 15, 1);
    for (int alpha = step; alpha < Menu->AlphaBlendValue; alpha += step) {
      SetWindowAlpha(wnd, alpha);
      UpdateWindow(wnd);
      Sleep(5);
    }
    SetWindowAlpha(wnd, Menu->AlphaBlendValue);
  }
  // Hooked only after the fade, once the window is known to be still the menu's. The earlier
  // handler is kept, to be passed the messages the menu does not use and to be put back on
  // closing.
  savedOnMessage_ = Application->OnMessage;
  Application->OnMessage = TMessageEvent(this, &TskSkinImagesMenuPopupWindow::AppMessage);
  hooked_ = true;
  SetCapture(wnd);
}

// The hook and the capture are undone before CloseMenu, since that runs handlers which may open
// another menu or free this one. With no scope open further out, CloseMenu also deletes this
// window before it returns, so nothing may follow that call.
void TskSkinImagesMenuPopupWindow::Close(bool selected) {
  if (TskSkinHint* hint = Hint()) hint->HideDelayedHint();
  ShowWindow(Handle(), SW_HIDE);
  visible_ = false;
  if (hooked_) {
    Application->OnMessage = savedOnMessage_;
    hooked_ = false;
  }
  if (GetCapture() == Handle()) ReleaseCapture();
  Menu->CloseMenu(selected);
}

// Sees the application's messages for every window while the menu is open. Those in the first
// group mean that the user or the system has turned elsewhere, and close the menu without a
// choice.
void TskSkinImagesMenuPopupWindow::AppMessage(MSG& msg, bool& handled) {
  switch (msg.message) {
    case WM_MOVE: case WM_SIZE: case WM_ACTIVATE: case WM_KILLFOCUS: case WM_CANCELMODE: case WM_MOUSEACTIVATE:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: case WM_SYSKEYDOWN: case WM_SYSCHAR:
    case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_PARENTNOTIFY: {
      // This is called from the message loop and not from WndProc, so it opens a scope of its own
      // to keep the window alive until Close has returned.
      TskSkinImagesMenu::THandlerScope scope(Menu);
      Close(false);
      return;
    }
    case WM_KEYDOWN:
      KeyDown(static_cast<WORD>(msg.wParam));
      // Each key press is swallowed, also those KeyDown ignores, so none reaches the focused
      // control. The window may be deleted by now; handled belongs to the caller and can still be
      // written.
      handled = true;
      return;
    default:
      if (savedOnMessage_) savedOnMessage_(msg, handled);
  }
}

// Headers can't be hit. PtInRect leaves out the right and bottom edges, so a point in the
// one-pixel gap between rows gives -1, as does one outside the window.
int TskSkinImagesMenuPopupWindow::ItemAt(int x, int y) const {
  const POINT p{x, y};
  TskImagesMenuItems* items = Menu->ImagesItems();
  for (int i = 0; i < items->Count(); ++i)
    if (!items->Items(i)->Header && PtInRect(&items->Items(i)->ItemRect, p)) return i;
  return -1;
}

// Draws at once instead of waiting for a paint message, so the highlight keeps up with the mouse.
void TskSkinImagesMenuPopupWindow::Repaint() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  DrawWindow(dc);
  ReleaseDC(Handle(), dc);
}

TskSkinHint* TskSkinImagesMenuPopupWindow::Hint() const { return Menu->ShowHints ? Menu->SkinHint() : nullptr; }

void TskSkinImagesMenuPopupWindow::MouseMoveAt(int x, int y) {
  HotIndex = ItemAt(x, y);
  // Moves within the same item do nothing, which avoids needless redrawing and lets a pending hint
  // run its time.
  if (HotIndex != OldHotIndex) {
    OldHotIndex = HotIndex;
    Repaint();
    if (TskSkinHint* hint = Hint()) {
      hint->HideDelayedHint();
      if (HotIndex >= 0 && !Menu->ImagesItems()->Items(HotIndex)->Hint.empty())
        hint->ShowDelayedHint(Menu->ImagesItems()->Items(HotIndex)->Hint);
    }
  }
}

void TskSkinImagesMenuPopupWindow::MouseLeft() {
  if (TskSkinHint* hint = Hint()) hint->HideDelayedHint();
  HotIndex = OldHotIndex = -1;
  Repaint();
}

void TskSkinImagesMenuPopupWindow::MouseDownAt(int x, int y) {
  TskSkinImagesMenu::THandlerScope scope(Menu);
  const POINT p{x, y};
  // With the mouse captured, presses outside the window arrive here too, with coordinates that may
  // be negative or beyond its size.
  RECT client{0, 0, Width(), Height()};
  if (!PtInRect(&client, p)) {
    // A press over another window closes the menu.
    Close(false);
    return;
  }
  if (TskSkinHint* hint = Hint()) hint->HideDelayedHint();
  MouseDownInside = true;
  // While this is set, the pressed look passes from the selected item to the one under the mouse;
  // see DrawWindow.
  DownOnItem = ItemAt(x, y) >= 0;
  Repaint();
}

// A choice needs a press inside the window first, so a release left over from the click that
// opened the menu chooses nothing. The item under the release counts, even when the press was on
// another.
void TskSkinImagesMenuPopupWindow::MouseUpAt(int x, int y) {
  TskSkinImagesMenu::THandlerScope scope(Menu);
  const int index = ItemAt(x, y);
  if (MouseDownInside && index >= 0) {
    // Set before Close, as CloseMenu reads ItemIndex to find the chosen item.
    Menu->ItemIndex = index;
    Close(true);
    return;
  }
  MouseDownInside = DownOnItem = false;
  ReleaseCapture();
  // The menu stays open, so it takes the capture again to go on noticing presses outside it.
  SetCapture(Handle());
  Repaint();
}

void TskSkinImagesMenuPopupWindow::MouseMove(TShiftState, int x, int y) { MouseMoveAt(x, y); }
void TskSkinImagesMenuPopupWindow::MouseDown(TMouseButton button, TShiftState, int x, int y) {
  if (button == mbLeft) MouseDownAt(x, y);
}
void TskSkinImagesMenuPopupWindow::MouseUp(TMouseButton button, TShiftState, int x, int y) {
  if (button == mbLeft) MouseUpAt(x, y);
}
void TskSkinImagesMenuPopupWindow::CMMouseLeave(TMessage&) { MouseLeft(); }

void TskSkinImagesMenuPopupWindow::KeyDown(WORD key) {
  TskSkinImagesMenu::THandlerScope scope(Menu);
  switch (key) {
    case VK_RETURN:
    case VK_SPACE:
      // With no item highlighted ItemIndex stays as it was, and the menu still closes as a choice:
      // the current item's click handlers run again, but no change is reported.
      if (HotIndex >= 0) Menu->ItemIndex = HotIndex;
      Close(true);
      return;
    case VK_ESCAPE:
      Close(false);
      return;
    case VK_DOWN: case VK_UP: case VK_LEFT: case VK_RIGHT:
      MoveHot(key);
      return;
    default:
      return;
  }
}

// Up and Down go by the rectangles from Layout, Left and Right by list order with a wrap at both
// ends. With 8 pictures in 4 columns and item 1 highlighted, Down passes 2 and 3 (same row) and 4
// (another column) and stops at 5. Where no item fits, the highlight stays.
void TskSkinImagesMenuPopupWindow::MoveHot(WORD key) {
  TskImagesMenuItems* items = Menu->ImagesItems();
  const int n = items->Count();
  if (n == 0) return;
  auto header = [&](int i) { return items->Items(i)->Header; };
  const int first = header(0) && n > 1 ? 1 : 0;
  int next = HotIndex;
  if (key == VK_DOWN || key == VK_UP) {
    if (HotIndex < 0) {
      next = key == VK_DOWN ? first : n - 1;
    } else {
      const RECT& cur = items->Items(HotIndex)->ItemRect;
      const int step = key == VK_DOWN ? 1 : -1;
      for (int i = HotIndex + step; i >= 0 && i < n; i += step) {
        TskImagesMenuItem* item = items->Items(i);
        if (item->Header) continue;
        const bool beyond = key == VK_DOWN ? item->ItemRect.top > cur.top : item->ItemRect.top < cur.top;
        // A button fills its row, so it is reached from any column; a picture must start at the
        // same left edge. From a button, that edge leads to the first column.
        if (beyond && (item->Button || item->ItemRect.left == cur.left)) {
          next = i;
          break;
        }
      }
    }
  } else if (key == VK_RIGHT) {
    if (HotIndex < 0 || HotIndex == n - 1) {
      next = first;
    } else {
      for (int i = HotIndex + 1; i < n; ++i)
        if (!header(i)) {
          next = i;
          break;
        }
    }
  } else {
    if (HotIndex < 0 || HotIndex <= first) {
      next = n - 1;
    } else {
      for (int i = HotIndex - 1; i >= 0; --i)
        if (!header(i)) {
          next = i;
          break;
        }
    }
  }
  // Both are set, so the next mouse move is compared with the item the keyboard reached.
  HotIndex = OldHotIndex = next;
  Repaint();
}

// Composes everything in a bitmap and copies it to dc in one go, so no half-drawn state shows.
// Layout must have run, as it sets the item rectangles and the stretched corner points used here.
void TskSkinImagesMenuPopupWindow::DrawWindow(HDC dc) {
  if (Width() <= 0 || Height() <= 0) return;
  auto b = NewBitmap(Width(), Height());
  TCanvas* c = b->Canvas();
  TskSkinData* data = Menu->SkinData();
  if (Skinned) {
    const TskDataSkinPopupWindow* r = data->PopupWindow;
    ComposeSkinImage(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint, r->ItemsRect,
                     NewLTPoint, NewRTPoint, NewLBPoint, NewRBPoint, ItemsRect, b.get(), WindowPicture,
                     RECT{0, 0, WindowPicture->Width(), WindowPicture->Height()}, Width(), Height(), true,
                     r->LeftStretch, r->TopStretch, r->RightStretch, r->BottomStretch, r->StretchEffect,
                     r->StretchType);
  } else {
    c->Pen()->SetColor(clBtnShadow);
    c->Brush()->SetColor(clWindow);
    c->Rectangle(0, 0, Width(), Height());
  }
  auto* button = FindControlRecord<TskDataSkinButtonControl>(data, "menuitembutton");
  if (!button) button = FindControlRecord<TskDataSkinButtonControl>(data, "resizebutton");
  auto* label = FindControlRecord<TskDataSkinCustomControl>(data, "label");
  TskDataSkinMenuItem* itemRecord = nullptr;
  if (data && !data->EmptySkin) {
    // Both spellings of the record's name are tried.
    int i = data->FindSkinObjectIndex("menuitem");
    if (i < 0) i = data->FindSkinObjectIndex("MENUITEM");
    if (i >= 0) itemRecord = dynamic_cast<TskDataSkinMenuItem*>(data->SkinObject(i));
  }
  // With -1 no item matches, so nothing is drawn as selected.
  const int s = Menu->ShowSelectedItem ? Menu->ItemIndex : -1;
  TCustomImageList* images = Menu->Images();
  TskImagesMenuItems* items = Menu->ImagesItems();
  for (int i = 0; i < items->Count(); ++i) {
    TskImagesMenuItem* item = items->Items(i);
    const RECT& r = item->ItemRect;
    if (item->Header) {
      TBitmap* picture = label ? PictureOf(data, label->PictureIndex) : nullptr;
      RECT tr = r;
      // The default font goes in first as a base: the label record below replaces only name,
      // height, style and color, and without one the header is drawn in this font.
      c->Font()->Assign(Menu->DefaultFont());
      c->Font()->SetColor(clWindowText);
      if (picture && !IsNullRect(label->SkinRect)) {
        auto hb = NewBitmap(RectWidth(r), RectHeight(label->SkinRect));
        ComposeHorzSkinImage(label->LeftTopPoint.x, RectWidth(label->SkinRect) - label->RightTopPoint.x, hb.get(),
                             picture, label->SkinRect, RectWidth(r), RectHeight(label->SkinRect),
                             label->StretchEffect);
        c->Draw(r.left, r.top + (RectHeight(r) - hb->Height()) / 2, hb.get());
      }
      if (auto* text = dynamic_cast<TskDataSkinLabelControl*>(label)) {
        // The label's own font on the canvas's character set, in its text
        // area widened with the header.
        c->Font()->SetName(text->FontName);
        c->Font()->SetHeight(text->FontHeight);
        c->Font()->SetStyle(text->FontStyle);
        c->Font()->SetColor(text->FontColor);
        if (!IsNullRect(text->ClientRect)) {
          const int top = r.top + (RectHeight(r) - RectHeight(text->SkinRect)) / 2;
          // The text area's right margin is kept while the header widens. For a label 100 wide
          // with text from 5 to 95 and a row of 104, the text runs from 5 to 99, still 5 short of
          // the edge.
          tr = RECT{r.left + text->ClientRect.left, top + text->ClientRect.top,
                    r.left + text->ClientRect.right + RectWidth(r) - RectWidth(text->SkinRect),
                    top + text->ClientRect.bottom};
        }
      }
      // A clear brush keeps the text from painting a box over the picture behind it.
      c->Brush()->SetStyle(bsClear);
      DrawWideText(c, item->Caption, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      continue;
    }
    // With item 2 selected and the mouse over 5, item 2 looks pressed and 5 hot. While the button
    // is held down on an item, 5 looks pressed and 2 plain. An item that is both selected and
    // under the mouse counts as pressed, not hot.
    const bool pressed = (i == s && !DownOnItem) || (i == HotIndex && DownOnItem);
    const bool hot = i == HotIndex && !pressed;
    if (pressed || hot) {
      TBitmap* picture = button ? PictureOf(data, button->PictureIndex) : nullptr;
      if (picture) {
        // A pressed item without a picture of its own takes the active one, and a record without
        // either state falls back on its normal picture.
        RECT source = pressed && !IsNullRect(button->DownSkinRect) ? button->DownSkinRect : button->ActiveSkinRect;
        if (IsNullRect(source)) source = button->SkinRect;
        auto cb = NewBitmap(RectWidth(r), RectHeight(r));
        const POINT off{source.left - button->SkinRect.left, source.top - button->SkinRect.top};
        (void)off;
        // The right and lower corners move by the difference in size between item and record, so
        // the borders are not distorted: for a cell 26 wide and a button 20 wide, by 6 pixels.
        ComposeSkinImage(button->LeftTopPoint, button->RightTopPoint, button->LeftBottomPoint,
                         button->RightBottomPoint, button->ClientRect, button->LeftTopPoint,
                         POINT{button->RightTopPoint.x + RectWidth(r) - RectWidth(button->SkinRect),
                               button->RightTopPoint.y},
                         POINT{button->LeftBottomPoint.x,
                               button->LeftBottomPoint.y + RectHeight(r) - RectHeight(button->SkinRect)},
                         POINT{button->RightBottomPoint.x + RectWidth(r) - RectWidth(button->SkinRect),
                               button->RightBottomPoint.y + RectHeight(r) - RectHeight(button->SkinRect)},
                         RECT{button->ClientRect.left, button->ClientRect.top,
                              button->ClientRect.right + RectWidth(r) - RectWidth(button->SkinRect),
                              button->ClientRect.bottom + RectHeight(r) - RectHeight(button->SkinRect)},
                         cb.get(), picture, source, RectWidth(r), RectHeight(r), true, button->LeftStretch,
                         button->TopStretch, button->RightStretch, button->BottomStretch, button->StretchEffect,
                         button->StretchType);
        c->Draw(r.left, r.top, cb.get());
      } else {
        // Without a button picture a filled and framed rectangle marks the item.
        c->Brush()->SetColor(TColor(pressed ? 11899781 : 13811126));
        c->FillRect(r);
        c->Brush()->SetColor(TColor(8388608));
        c->FrameRect(r);
      }
    }
    // An index beyond the list simply draws no picture. The offset of 5 centers the picture in a
    // cell, which Layout made 10 pixels larger.
    if (images && item->ImageIndex >= 0 && item->ImageIndex < images->Count())
      images->Draw(c, r.left + 5, r.top + 5, item->ImageIndex, true);
    // Only button rows show their caption; a plain cell has room for its picture alone.
    if (item->Button && !item->Caption.empty()) {
      // The text begins after the picture and its margins: with pictures 16 wide, 26 pixels from
      // the row's left edge.
      RECT tr{r.left + (images ? images->Width() + 5 : 0) + 5, r.top, r.right - 2, r.bottom};
      if (Skinned && itemRecord && button) {
        if (Menu->UseSkinFont && !button->FontName.empty()) {
          c->Font()->SetName(button->FontName);
          c->Font()->SetHeight(button->FontHeight);
          c->Font()->SetStyle(button->FontStyle);
        } else {
          c->Font()->Assign(Menu->DefaultFont());
        }
        // The skin's font name does not settle the character set, so it comes from the skin's
        // resource strings or else from the default font.
        c->Font()->SetCharset(data->ResourceStrData() ? data->ResourceStrData()->CharSet()
                                                      : Menu->DefaultFont()->Charset());
        c->Font()->SetColor(pressed ? button->DownFontColor : hot ? button->ActiveFontColor : itemRecord->FontColor);
      } else {
        c->Font()->Assign(Menu->DefaultFont());
        c->Font()->SetColor(clWindowText);
      }
      c->Brush()->SetStyle(bsClear);
      // A caption that fits is centered; a longer one is aligned left, so that its beginning stays
      // readable. The width is measured here because the font has just been set.
      const UINT align = CaptionWidth(c, item->Caption) <= RectWidth(tr) ? DT_CENTER : DT_LEFT;
      DrawWideText(c, item->Caption, tr, align | DT_VCENTER | DT_SINGLELINE);
    }
  }
  BitBlt(dc, 0, 0, Width(), Height(), c->Handle(), 0, 0, SRCCOPY);
}

// ---- Menu ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinImagesMenu, TComponent)

namespace {
// Does nothing while a scope is open. The list is moved out before any window is deleted, so a
// destructor that led back here would find it empty and delete nothing twice.
void FreeReleasedWindows(TskImagesMenuReleaseState& state) {
  if (state.depth > 0) return;
  auto list = std::move(state.released);
  state.released.clear();
  for (auto* w : list) delete w;
}
}  // namespace

TskSkinImagesMenu::THandlerScope::THandlerScope(TskSkinImagesMenu* menu) : THandlerScope(menu->release_) {}

// The scope holds its own share of the state, so it can still count down and free windows after
// the menu or the window it was made from is gone.
TskSkinImagesMenu::THandlerScope::THandlerScope(std::shared_ptr<TskImagesMenuReleaseState> state)
    : state_(std::move(state)) {
  ++state_->depth;
}

// Only the scope that brings the count to 0 frees windows. On a click, WndProc makes it 1,
// MouseUpAt 2 and CloseMenu 3; the window is listed at 3 and deleted as WndProc ends.
TskSkinImagesMenu::THandlerScope::~THandlerScope() {
  --state_->depth;
  FreeReleasedWindows(*state_);
}

int TskSkinImagesMenu::PendingReleaseCount() const { return static_cast<int>(release_->released.size()); }

TskSkinImagesMenu::TskSkinImagesMenu(TComponent* owner)
    : TComponent(owner), release_(std::make_shared<TskImagesMenuReleaseState>()) {
  items_ = new TskImagesMenuItems(this);
  defaultFont_ = new TFont;
  defaultFont_->SetName("Arial");
  defaultFont_->SetHeight(14);
}

TskSkinImagesMenu::~TskSkinImagesMenu() {
  Destroying();
  // Freed by a handler of its window (a close handler): the window lives
  // until that handler has returned, and the outermost scope frees it.
  if (window_) release_->released.push_back(window_);
  window_ = nullptr;
  // With no handler running, this deletes the window at once, while the menu's items still exist.
  FreeReleasedWindows(*release_);
  delete items_;
  delete defaultFont_;
}

// Asks to be told when the list is freed, so that Notification can clear the pointer; the old list
// is released from that first. The setters for the skin, the hint and the owner control keep the
// same rule.
void TskSkinImagesMenu::SetImages(TCustomImageList* value) {
  if (images_ == value) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinImagesMenu::SetSkinData(TskSkinData* value) {
  if (skinData_ == value) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinImagesMenu::SetSkinHint(TskSkinHint* value) {
  if (skinHint_ == value) return;
  if (skinHint_) skinHint_->RemoveFreeNotification(this);
  skinHint_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinImagesMenu::SetColumnsCount(int value) {
  // Values outside 1 to 50 are ignored and the old count stays, so Layout has at least one column.
  if (value >= 1 && value <= 50) columnsCount_ = value;
}

void TskSkinImagesMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // The open window draws its images and its skin's records and pictures:
  // without them it closes.
  const bool drawnWith = component == images_ || component == skinData_;
  if (component == images_) images_ = nullptr;
  if (component == skinData_) skinData_ = nullptr;
  if (component == skinHint_) skinHint_ = nullptr;
  if (component == ownerControl_) ownerControl_ = nullptr;
  // Comes after the pointers are cleared, so the close handlers no longer find the removed
  // component. That is also why drawnWith is worked out beforehand. During the menu's own
  // destruction the destructor sees to the window.
  if (drawnWith && window_ && !TearingDown()) CloseMenu(false);
}

void TskSkinImagesMenu::SkinDataChanging(TskSkinData* data) { SkinChanging(data); }

// The open window holds pointers to this skin's pictures, so it must go before they do. Another
// skin's change does not matter here.
void TskSkinImagesMenu::SkinChanging(TskSkinData* data) {
  if (window_ && data && data == skinData_) CloseMenu(false);
}

void TskSkinImagesMenu::SetOwnerControl(TControl* value) {
  if (ownerControl_ == value) return;
  if (ownerControl_) ownerControl_->RemoveFreeNotification(this);
  ownerControl_ = value;
  if (value) value->FreeNotification(this);
}

// ItemIndex can be -1 or point past a list that has since shrunk; both give null.
TskImagesMenuItem* TskSkinImagesMenu::SelectedItem() const {
  if (ItemIndex < 0 || ItemIndex >= items_->Count()) return nullptr;
  return items_->Items(ItemIndex);
}

// Returns true once a window has been shown, even if it was closed again during the fade, and
// false when there are no images or a handler freed the menu.
bool TskSkinImagesMenu::PopupFromRect(const RECT& r) {
  // The close handlers of the open window and the popup handler may free
  // this menu: nothing of it is read then.
  const TFreedWatch self{this};
  if (window_) window_->Close(false);
  if (self.Freed()) return false;
  if (OnMenuPopup) {
    // Called through a copy, since the handler may free the menu that holds the original.
    const TNotifyEvent call = OnMenuPopup;
    call(this);
    if (self.Freed()) return false;
  }
  // Checked after OnMenuPopup, so that its handler can still supply the images. Layout takes the
  // cell size from them and can't do without.
  if (!images_ || images_->Count() == 0) return false;
  // Kept so that CloseMenu can tell whether the choice changed anything.
  OldItemIndex = ItemIndex;
  window_ = new TskSkinImagesMenuPopupWindow(this);
  // Show may run waiting messages that close or free the menu, so no member is read after it.
  window_->Show(r);
  return true;
}

// Detaches the window, then fires the handlers in a fixed order: the opener's close hook,
// OnMenuClose, the item's OnClick, OnItemClick, the opener's change hook, OnChange. Going from
// item 2 to 5 runs them all; choosing 2 again stops after OnItemClick; closing without a choice
// stops after OnMenuClose.
void TskSkinImagesMenu::CloseMenu(bool selected) {
  THandlerScope scope(this);
  if (window_) {
    // Hidden now, freed once no handler of the window is running.
    release_->released.push_back(window_);
    // Cleared before any handler runs, so a handler that opens the menu again doesn't close this
    // window twice.
    window_ = nullptr;
  }
  if (TearingDown()) return;
  // Each handler may free this menu (made for one use) or rebuild its
  // items: after each, only what is still there is read. The chosen item
  // is known by its identity, so a rebuilt list runs no other item's
  // command in its place.
  const TFreedWatch self{this};
  TskImagesMenuItem* chosen = selected ? SelectedItem() : nullptr;
  const int chosenId = chosen ? chosen->ID() : -1;
  // Tells whether the menu still exists afterwards. An empty handler counts as success, so the
  // chain goes on past it.
  auto fire = [&](const TNotifyEvent& handler) {
    if (self.Freed() || !handler) return !self.Freed();
    const TNotifyEvent call = handler;  // the handler may free its holder
    call(this);
    return !self.Freed();
  };
  if (!fire(OpenerCloseHook) || !fire(OnMenuClose)) return;
  if (!selected || ItemIndex == -1) return;
  // The list is asked first, and chosen is followed only if that same object is still in it; a
  // handler may have deleted the item meanwhile.
  if (chosen && items_->FindItemID(chosenId) == chosen) {
    if (!fire(chosen->OnClick)) return;
  }
  if (!fire(OnItemClick)) return;
  if (ItemIndex != OldItemIndex) {
    if (!fire(OpenerChangeHook)) return;
    fire(OnChange);
  }
}

// ---- Hook of the skinned speed button -------------------------------------------------

namespace {

// Lets the speed button show the selected item's picture and caption. When it returns false, the
// output arguments are left untouched.
class TImagesMenuHookImpl : public TskImagesMenuHook {
 public:
  bool SelectedItem(TComponent* menu, TCustomImageList*& images, int& imageIndex, WideString& caption) override {
    auto* m = dynamic_cast<TskSkinImagesMenu*>(menu);
    TskImagesMenuItem* item = m ? m->SelectedItem() : nullptr;
    if (!item) return false;
    images = m->Images();
    imageIndex = item->ImageIndex;
    caption = item->Caption;
    return true;
  }
};

TImagesMenuHookImpl gImagesMenuHookImpl;

// Opens the skinned menus for the menu speed button.
class TButtonMenusHookImpl : public TskButtonMenusHook {
 public:
  void PopupSkinMenu(TComponent* menu, TControl* button, const RECT& r) override {
    // A component of another class is ignored without notice.
    if (auto* m = dynamic_cast<TskSkinPopupMenu*>(menu)) m->PopupFromButton(button, r, false);
  }
  void PopupImagesMenu(TComponent* menu, TControl* button, const RECT& r, const TNotifyEvent& onClose) override {
    auto* m = dynamic_cast<TskSkinImagesMenu*>(menu);
    if (!m) return;
    m->SetOwnerControl(button);
    m->OpenerCloseHook = onClose;
    // A menu that did not open (no images) reports its close at once; one
    // that opened and closed again while fading in has reported it. One
    // freed by its own handlers on the way is not handed on.
    const TFreedWatch menuWatch{m, button};
    if (!m->PopupFromRect(r) && !menuWatch.Freed() && onClose) onClose(m);
  }
  // Attaching sets only the owner and the change hook; the close hook is handed over at each
  // PopupImagesMenu.
  void AttachImagesMenu(TComponent* menu, TControl* button, const TNotifyEvent& onClose, const TNotifyEvent& onChange,
                        bool attach) override {
    auto* m = dynamic_cast<TskSkinImagesMenu*>(menu);
    if (!m) return;
    if (attach) {
      m->SetOwnerControl(button);
      m->OpenerChangeHook = onChange;
      return;
    }
    // Detaching clears only what is still this button's own. If a second button has attached to
    // the same menu since, its owner link and hooks stay.
    if (m->OwnerControl() == button) m->SetOwnerControl(nullptr);
    if (m->OpenerChangeHook == onChange) m->OpenerChangeHook = TNotifyEvent();
    if (m->OpenerCloseHook == onClose) m->OpenerCloseHook = TNotifyEvent();
  }
};

TButtonMenusHookImpl gButtonMenusHookImpl;

}  // namespace

void InstallImagesMenuHook() {
  SetImagesMenuHook(&gImagesMenuHookImpl);
  SetButtonMenusHook(&gButtonMenusHookImpl);
}
void RemoveImagesMenuHook() {
  // Each hook is taken out only while it is still the one installed here, so a replacement set by
  // other code stays in place.
  if (ImagesMenuHook() == &gImagesMenuHookImpl) SetImagesMenuHook(nullptr);
  if (ButtonMenusHook() == &gButtonMenusHookImpl) SetButtonMenusHook(nullptr);
}

void RegisterSkinImagesMenuUnit() {
  RegisterUnit("SkinImagesMenu", urSkins, &InstallImagesMenuHook, &RemoveImagesMenuHook);
}

}  // namespace kelnor
