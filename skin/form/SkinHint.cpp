/*
 * Shows hint windows drawn from a skin's picture, or in plain tooltip colours when no skin
 * applies. For an application hint, the component's OnShowHint hook first stores the control's
 * title, image and wide text; the window then finds the active component, swaps the narrow text
 * for the wide one, picks a skin, measures, places and shows itself. A second path starts with
 * ShowDelayedHint, whose timer shows the component's own window and later moves on to hiding it.
 * Painting reads the fields that the last activation left behind, so measuring and drawing must
 * use the same margins and font.
 */
#include "skin/form/SkinHint.h"

#include <algorithm>
#include <memory>

#include "skin/data/SPUtils.h"
#include "skin/data/skEffBmp.h"

namespace kelnor {

namespace {

// Yields null for an index outside the picture list, so a skin may leave a picture out with -1.
// Callers take null as the sign to use the plain look or a rectangular window.
TBitmap* HintPicture(TskSkinData* data, int index) {
  if (!data || index < 0 || index >= data->ActivePictures->Count()) return nullptr;
  return data->ActivePicture(index);
}

// The part of a hint before "|": what a hint window shows.
WideString ShortHintOf(const WideString& hint) { return hint.substr(0, hint.find(L'|')); }

}  // namespace

// Looks only at components the main form holds directly, and the first active one wins. SetActive
// keeps that unambiguous by clearing the flag of the others. Before a main form exists the result
// is null, and then no hint window is filled.
TskSkinHint* FindActiveSkinHint() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  for (int i = 0; i < main->ComponentCount(); ++i)
    if (auto* h = dynamic_cast<TskSkinHint*>(main->Components(i)); h && h->Active()) return h;
  return nullptr;
}

WideString ReplaceLineSeparators(const WideString& text, const WideString& separator) {
  // An empty separator would be found at every position, and the loop below would never end.
  if (separator.empty()) return text;
  WideString s = text;
  // Search on after each replacement, so a separator holding a line feed
  // or carriage return never matches its own replacement again.
  size_t from = 0;
  for (size_t p; (p = s.find(separator, from)) != WideString::npos;) {
    // The replacement is two characters long, which is why the search moves on by 2. With "#" as
    // separator, "a#b" matches at 1, becomes a, line feed, carriage return, b, and the search
    // resumes at 3.
    s.replace(p, separator.size(), L"\n\r");
    from = p + 2;
  }
  return s;
}

// Tells how far below the hot spot the visible part of the cursor reaches, by scanning its mask
// for the lowest row with a drawn pixel. If the cursor or its mask can't be read, the system
// cursor height stands in, which may leave a wider gap.
int CursorBottomOffset() {
  int result = GetSystemMetrics(SM_CYCURSOR);
  ICONINFO info{};
  if (!GetIconInfo(GetCursor(), &info)) return result;
  BITMAP bm{};
  if (info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm) && bm.bmBitsPixel == 1) {
    // Rows of a device-independent bitmap are padded to 32 bits: 32 pixels take 4 bytes, 48 pixels
    // take 8. The size below counts as many rows as the mask is wide, so it covers one square
    // cursor image, 128 bytes for 32 by 32.
    const int rowBytes = ((bm.bmWidth + 31) & ~31) / 8;
    const int size = bm.bmWidth * rowBytes;
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[2];
    } bi{};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = bm.bmWidth;
    // A positive height asks for the bottom row first. The scan below depends on that order to
    // meet the lowest drawn row before the others.
    bi.h.biHeight = bm.bmHeight;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    std::vector<BYTE> bits(static_cast<size_t>(rowBytes) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    const int lines = GetDIBits(dc, info.hbmMask, 0, bm.bmHeight, bits.data(), reinterpret_cast<BITMAPINFO*>(&bi),
                                DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    const int total = static_cast<int>(bits.size());
    if (lines > 0 && size > 0 && total >= size) {
      // Bottom row first: the bytes after the first one the shape covers.
      auto countAfter = [&](int start, BYTE empty) {
        for (int i = start; i < start + size; ++i)
          if (bits[static_cast<size_t>(i)] != empty) return start + size - i - 1;
        return 0;
      };
      // The last block holds the upper image of the mask, the AND part, where 255 means untouched.
      // A monochrome cursor stacks an XOR part below it, where 0 means untouched; that part is
      // tried only if the first shows nothing. For a 32 by 64 mask of 256 bytes the two scans
      // start at 128 and 0.
      int count = countAfter(total - size, 255);
      if (count == 0 && bm.bmHeight >= 2 * bm.bmWidth && total >= 2 * size) count = countAfter(total - 2 * size, 0);
      // Dividing the bytes left over by the row size gives the row's index from the top. If the
      // first drawn byte is number 40 of 128, 87 bytes follow, and 87 / 4 is row 21; with the hot
      // spot at row 5 the result is 16.
      result = count / rowBytes - static_cast<int>(info.yHotspot);
    }
  }
  // GetIconInfo makes new bitmaps that the caller has to delete, or each call would leak them.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return result;
}

// ---- Window -------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinHintWindow, THintWindow)

TskSkinHintWindow::TskSkinHintWindow(TComponent* owner) : THintWindow(owner) { screenCopy_ = new TBitmap; }

TskSkinHintWindow::~TskSkinHintWindow() {
  Destroying();
  delete screenCopy_;
  // A region set on the window is the system's: it goes with the window.
}

// DrawWindow paints the frame itself, so the system border is taken off. The drop shadow class
// style exists only from Windows XP on.
void TskSkinHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  params.Style &= ~static_cast<DWORD>(WS_BORDER);
  if (SkinIsWindowsXPOrLater()) params.WindowClass.style |= CS_DROPSHADOW;
}

// Used for both measuring and drawing, so that text fits the size computed for it. ActiveSkinHint
// must be set. The charset comes from the skin data's resource strings if there are any, even when
// the skin itself isn't used for drawing.
void TskSkinHintWindow::SetCanvasFont(TCanvas* c) {
  TskSkinHint* hint = ActiveSkinHint;
  if (SkinInUse && hint->UseSkinFont) {
    const TskDataSkinHintWindow* r = SkinInUse->HintWindow;
    c->Font()->SetHeight(r->FontHeight);
    c->Font()->SetName(r->FontName);
    c->Font()->SetStyle(r->FontStyle);
  } else {
    c->Font()->Assign(hint->DefaultFont());
  }
  TskSkinData* data = SkinInUse ? SkinInUse : hint->SkinData();
  c->Font()->SetCharset(data && data->ResourceStrData() ? data->ResourceStrData()->CharSet()
                                                         : hint->DefaultFont()->Charset());
}

// Measures on a scratch bitmap, so the window's own canvas is left alone. The result depends on
// the current ActiveSkinHint and SkinInUse, which must be chosen first.
SIZE TskSkinHintWindow::MeasureText(const WideString& text) {
  TBitmap b;
  MakeMeasuringBitmap(b);
  SetCanvasFont(b.Canvas());
  RECT r{0, 0, 0, 0};
  DrawWideText(b.Canvas(), text, r, DT_CALCRECT);
  return SIZE{RectWidth(r), RectHeight(r)};
}

// Takes the size of the content and turns it into the size of the whole window by adding the
// picture's margins around its client rectangle. With a picture 100 wide, a client area from 10 to
// 90, text 50 wide and 5 extra, the width becomes 50 + 10 + 10 + 5 = 75. SkinInUse must have a
// valid window picture.
void TskSkinHintWindow::FitToSkin(int& w, int& h, int extra) {
  const TskDataSkinHintWindow* rec = SkinInUse->HintWindow;
  TBitmap* pic = HintPicture(SkinInUse, rec->WindowPictureIndex);
  const int pw = pic->Width(), ph = pic->Height();
  const RECT& cr = rec->ClientRect;
  const POINT &lt = rec->LeftTopPoint, &rt = rec->RightTopPoint, &lb = rec->LeftBottomPoint,
              &rb = rec->RightBottomPoint;
  w = w + cr.left + (pw - cr.right) + extra;
  h = h + cr.top + (ph - cr.bottom);
  int dx = w - pw, dy = h - ph;
  // Widens or heightens the window where shrinking would push opposite corners past each other.
  // With the picture 100 wide, the window 75, and top corner points at 70 and 85, the right one
  // would land at 60, so 10 pixels are added and both meet at 70.
  if (rt.x + dx < lt.x) w += lt.x - (rt.x + dx), dx = w - pw;
  if (rb.x + dx < lb.x) w += lb.x - (rb.x + dx), dx = w - pw;
  if (lb.y + dy < lt.y) h += lt.y - (lb.y + dy), dy = h - ph;
  if (rb.y + dy < rt.y) h += rt.y - (rb.y + dy), dy = h - ph;
  // These are the picture's points moved to the new size. UpdateHintRegion and DrawWindow both use
  // them, so outline and image agree.
  ClientArea = RECT{cr.left, cr.top, cr.right + dx, cr.bottom + dy};
  LeftTop = lt;
  RightTop = POINT{rt.x + dx, rt.y};
  LeftBottom = POINT{lb.x, lb.y + dy};
  RightBottom = POINT{rb.x + dx, rb.y + dy};
}

template <class T>
void TskSkinHintWindow::Follow(T*& field, T* value) {
  if (field == value) return;
  // A pointer kept here must not outlive what it points to.
  TComponent* old = field;
  // The field changes before the test below, which then sees the new state: the notification is
  // dropped only if neither field still points to the old component.
  field = value;
  if (old && old != static_cast<TComponent*>(ActiveSkinHint) && old != static_cast<TComponent*>(SkinInUse))
    RemoveFreeNotification(old);
  if (value) FreeNotification(value);
}

void TskSkinHintWindow::Notification(TComponent* component, TOperation operation) {
  THintWindow::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == ActiveSkinHint) {
    // The hint that filled the window goes: so does what it showed.
    ActiveSkinHint = nullptr;
    if (HandleAllocated() && IsWindowVisible(Handle())) ShowWindow(Handle(), SW_HIDE);
  }
  if (component == SkinInUse) {
    // Without its skin the window falls back to the plain look.
    SkinInUse = nullptr;
    DropSkin();
  }
}

// Taking the region off makes the window rectangular again, and the repaint replaces the skinned
// image with the plain look. Without a handle there is nothing to reset.
void TskSkinHintWindow::DropSkin() {
  if (!HandleAllocated()) return;
  if (hasRegion_) SetWindowRgn(Handle(), nullptr, FALSE);
  hasRegion_ = false;
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Lets go of a skin that is about to change while its picture may be on screen. Other skin data is
// ignored, and the next activation chooses a skin afresh.
void TskSkinHintWindow::SkinDataChanging(TskSkinData* data) {
  if (!data || data != SkinInUse) return;
  Follow(SkinInUse, static_cast<TskSkinData*>(nullptr));
  DropSkin();
}

// Entry point for narrow text. With no active component the text is still converted, but
// ActivateWideHint then returns without showing anything.
void TskSkinHintWindow::ActivateHint(RECT rect, const AnsiString& text) {
  TskSkinHint* hint = FindActiveSkinHint();
  ActivateWideHint(rect, hint ? hint->WideTextOf(text) : AnsiToWide(text));
}

// Only the left and top of the rectangle count, since the size is measured anew. The steps build
// on each other: the skin decides the font, the font the size, the size the position, and region
// and translucency are set before the window appears.
void TskSkinHintWindow::ActivateWideHint(RECT rect, const WideString& text) {
  TitledMode = false;
  Follow(ActiveSkinHint, FindActiveSkinHint());
  TskSkinHint* hint = ActiveSkinHint;
  if (!hint) return;
  TitledMode = !hint->CurrentTitle.empty() || hint->CurrentImageList();
  TskSkinData* data = hint->SkinData();
  // A skin is taken only if it is loaded and its window picture really exists. FitToSkin relies on
  // this and uses the picture without a check.
  Follow(SkinInUse, data && !data->EmptySkin && data->HintWindow->WindowPictureIndex != -1 &&
                            HintPicture(data, data->HintWindow->WindowPictureIndex)
                        ? data
                        : nullptr);
  SetCanvasFont(Canvas());
  const WideString caption = ReplaceLineSeparators(text, hint->LineSeparator);
  SetCaption(caption);
  // Measure.
  const SIZE t = MeasureText(caption);
  int w = t.cx, h = t.cy;
  if (TitledMode) {
    int titleHeight = 0;
    if (!hint->CurrentTitle.empty()) {
      const SIZE tt = MeasureText(hint->CurrentTitle);
      titleHeight = tt.cy;
      // The 10 pixels match DrawWindow, which starts the text 5 below the title and so leaves 5
      // under it. A title and a text of 13 each give 36.
      h += tt.cy + 10;
      w = std::max(w, static_cast<int>(tt.cx));
    }
    TCustomImageList* il = hint->CurrentImageList();
    if (il && hint->CurrentImageIndex >= 0 && hint->CurrentImageIndex < il->Count()) {
      w += il->Width() + 10;
      // The image starts below the title and its gap of 5, so it needs their height too. An image
      // of 32 under a title of 13 needs 50, more than the 36 of title and text alone.
      h = std::max(h, il->Height() + titleHeight + 5);
    }
    if (SkinInUse) {
      // DrawWindow indents titled content by 5 pixels on a skin; the rest stays free on the right.
      w += 10;
      FitToSkin(w, h, 0);
    } else {
      // Leaves 2 pixels on each side, the same inset DrawWindow uses for the plain look.
      w += 4, h += 4;
    }
  } else if (SkinInUse) {
    FitToSkin(w, h, 5);
  } else {
    w += 4, h += 4;
  }
  // Place.
  RECT r{rect.left, rect.top, rect.left + w, rect.top + h};
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  if (active && active->HandleAllocated())
    GetMonitorWorkArea(active->Handle(), true, area);
  else if (Application->MainForm() && Application->MainForm()->Visible() && Application->MainForm()->HandleAllocated())
    GetMonitorWorkArea(Application->MainForm()->Handle(), true, area);
  // Moves the hint by its full width to the other side of the point instead of just pushing it
  // against the edge, so it doesn't slide under the cursor. With the area ending at 1024, a hint
  // 100 wide at 1000 goes to 898. The bottom edge works alike.
  if (area.right < r.right) OffsetRect(&r, -(w + 2), 0);
  if (area.bottom < r.bottom) OffsetRect(&r, 0, -(h + 2));
  SetBounds(r.left, r.top, w, h);
  HWND wnd = Handle();
  // Translucency.
  const bool support = hint->AlphaBlendSupport();
  // The layered style is touched only when the setting differs from the last activation. A layered
  // window stays invisible until it gets an alpha value, so one is set at once, or by the fade
  // code below.
  if (hint->AlphaBlend != LastAlphaBlend && support) {
    const LONG ex = GetWindowLongA(wnd, GWL_EXSTYLE);
    if (LastAlphaBlend) {
      SetWindowLongA(wnd, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    } else {
      SetWindowLongA(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
      if (!hint->AlphaBlendAnimation) SetWindowAlpha(wnd, hint->AlphaBlendValue);
    }
    LastAlphaBlend = hint->AlphaBlend;
  }
  const bool fade = support && hint->AlphaBlend && hint->AlphaBlendAnimation;
  // Must come before the window is shown, or it would flash at its former opacity.
  if (fade) SetWindowAlpha(wnd, 0);
  if (hint->AlphaBlendValue != LastAlphaBlendValue && support && hint->AlphaBlend) {
    if (!hint->AlphaBlendAnimation) SetWindowAlpha(wnd, hint->AlphaBlendValue);
    LastAlphaBlendValue = hint->AlphaBlendValue;
  }
  // Without layered windows, translucency is imitated by mixing in the screen behind the hint. The
  // copy has to be taken before the window covers that spot.
  if (hint->AlphaBlend && !support) {
    screenCopy_->SetSize(w, h);
    CopyScreenToBitmap(r.left, r.top, screenCopy_);
  }
  UpdateHintRegion();
  SetWindowPos(wnd, HWND_TOPMOST, r.left, r.top, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  visible_ = true;
  Invalidate();
  if (fade) {
    // A value of 255 fades in 15 steps of 17; 200 takes steps of 13 and a short last one from 195.
    // The minimum of 1 keeps values below 15 from looping forever. The loop holds up the calling
    // thread, so painting is forced with UpdateWindow rather than left to the message queue.
    const int step = std::max(hint->AlphaBlendValue / 15, 1);
    int alpha = 0;
    do {
      alpha = std::min(alpha + step, static_cast<int>(hint->AlphaBlendValue));
      UpdateWindow(wnd);
      SetWindowAlpha(wnd, alpha);
      if (alpha < hint->AlphaBlendValue) Sleep(4);
    } while (alpha < hint->AlphaBlendValue);
  }
}

// Shapes the window from the skin's mask picture, using the corner points set by FitToSkin. A skin
// without a mask gets a plain rectangle, and hasRegion_ makes sure that an earlier shape is taken
// off first.
void TskSkinHintWindow::UpdateHintRegion() {
  const TskDataSkinHintWindow* rec = SkinInUse ? SkinInUse->HintWindow : nullptr;
  TBitmap* mask = rec ? HintPicture(SkinInUse, rec->MaskPictureIndex) : nullptr;
  if (mask) {
    HRGN rgn = CreateSkinFormRegion(rec->LeftTopPoint, rec->RightTopPoint, rec->LeftBottomPoint,
                                    rec->RightBottomPoint, rec->ClientRect, LeftTop, RightTop, LeftBottom,
                                    RightBottom, ClientArea, mask, Width(), Height());
    // The window owns the region from here on and deletes the previous one.
    SetWindowRgn(Handle(), rgn, FALSE);
    hasRegion_ = true;
  } else if (hasRegion_) {
    SetWindowRgn(Handle(), nullptr, FALSE);
    hasRegion_ = false;
  }
}

void TskSkinHintWindow::Paint() {
  HDC dc = Canvas()->Handle();
  DrawWindow(dc);
}

// Composes everything in a bitmap and copies it in one go, so no half-drawn state shows. Nothing
// is drawn once the component that filled the window is gone.
void TskSkinHintWindow::DrawWindow(HDC dc) {
  TskSkinHint* hint = ActiveSkinHint;
  if (!hint || Width() <= 0 || Height() <= 0) return;
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width(), Height());
  TCanvas* c = b->Canvas();
  TBitmap* pic = SkinInUse ? HintPicture(SkinInUse, SkinInUse->HintWindow->WindowPictureIndex) : nullptr;
  if (SkinInUse && pic) {
    const TskDataSkinHintWindow* r = SkinInUse->HintWindow;
    ComposeSkinWindowImage(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint,
                           r->ClientRect, LeftTop, RightTop, LeftBottom, RightBottom, ClientArea, b.get(), pic,
                           RECT{0, 0, pic->Width(), pic->Height()}, Width(), Height(), true, r->LeftStretch,
                           r->TopStretch, r->RightStretch, r->BottomStretch, r->StretchEffect, r->StretchType);
  } else {
    c->Brush()->SetColor(clInfoBk);
    c->FillRect(RECT{0, 0, Width(), Height()});
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(RECT{0, 0, Width(), Height()});
  }
  SetCanvasFont(c);
  // The colour is set after SetCanvasFont, because assigning the default font there brings its own
  // colour along.
  c->Font()->SetColor(SkinInUse ? SkinInUse->HintWindow->FontColor : clInfoText);
  c->Brush()->SetStyle(bsClear);
  const WideString caption = WideCaption();
  const RECT area = SkinInUse ? ClientArea : RECT{2, 2, Width() - 2, Height() - 2};
  if (!TitledMode) {
    if (SkinInUse) {
      // The text is centred because FitToSkin may have made the client area larger than the text
      // needs.
      const SIZE t = MeasureText(caption);
      RECT tr{area.left + RectWidth(area) / 2 - t.cx / 2, area.top + RectHeight(area) / 2 - t.cy / 2, 0, 0};
      tr.right = tr.left + t.cx;
      tr.bottom = tr.top + t.cy;
      DrawWideText(c, caption, tr, 0);
    } else {
      RECT tr = area;
      DrawWideText(c, caption, tr, 0);
    }
  } else {
    const int left = SkinInUse ? area.left + 5 : area.left;
    const int top = area.top;
    // Stays 0 without a title, and the image and text are then centred vertically. With a title it
    // is the distance from the top to the row below it.
    int offset = 0;
    if (!hint->CurrentTitle.empty()) {
      const WideString& title = hint->CurrentTitle;
      const SIZE tt = MeasureText(title);
      c->Font()->SetStyle(c->Font()->Style() | fsBold);
      // The title was measured before bold was switched on, so 8 pixels are added for the wider
      // letters.
      RECT tr{left, top, left + tt.cx + 8, top + tt.cy};
      DrawWideText(c, title, tr, 0);
      c->Font()->SetStyle(c->Font()->Style() & ~fsBold);
      offset = tt.cy + 5;
    }
    int textLeft = left;
    TCustomImageList* il = hint->CurrentImageList();
    if (il && hint->CurrentImageIndex >= 0 && hint->CurrentImageIndex < il->Count()) {
      const int y = offset ? top + offset : area.top + (RectHeight(area) - il->Height()) / 2;
      il->Draw(c, left, y, hint->CurrentImageIndex, true);
      textLeft = left + il->Width() + 5;
    }
    const SIZE t = MeasureText(caption);
    const int y = offset ? top + offset : area.top + (RectHeight(area) - t.cy) / 2;
    RECT tr{textLeft, y, textLeft + t.cx, y + t.cy};
    DrawWideText(c, caption, tr, 0);
  }
  // Used only if the screen copy has the window's present size, since the two images are mixed
  // pixel by pixel. The factor falls as AlphaBlendValue grows: 204 gives 1 - 0.8 = 0.2.
  if (hint->AlphaBlend && !hint->AlphaBlendSupport() && screenCopy_->Width() == Width() &&
      screenCopy_->Height() == Height()) {
    TskEffectBmp a(b->Handle()), s(screenCopy_->Handle());
    a.Morph(&s, 1 - hint->AlphaBlendValue / 255.0);
    a.Draw(c->Handle(), 0, 0);
  }
  BitBlt(dc, 0, 0, Width(), Height(), c->Handle(), 0, 0, SRCCOPY);
}

// ---- Component -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinHint, TComponent)

TskSkinHint::TskSkinHint(TComponent* owner) : TComponent(owner) {
  defaultFont_ = new TFont;
  // Created without an owner, so the destructor deletes it. The timer belongs to this component
  // and is only stopped there.
  ownHintWindow_ = new TskSkinHintWindow(nullptr);
  hintTimer_ = new TskClockTimer(this);
  if (!(ComponentState() & csDesigning) && Application) {
    Application->SetHintWindowClass(TskSkinHintWindow::StaticClass());
    // In the VCL the hint window is built when ShowHint turns on, so the setting is flipped to
    // bring in the new class and then put back to what it was.
    const bool show = Application->ShowHint();
    Application->SetShowHint(!show);
    Application->SetShowHint(show);
    Application->OnShowHint = TShowHintEvent(this, &TskSkinHint::ShowHintHook);
    Application->SetHintShortPause(100);
  }
}

// The hook is cleared only if it still leads here, because another component may have taken it
// over since. The timer stops before the window it works with is deleted.
TskSkinHint::~TskSkinHint() {
  Destroying();
  // The hook must not outlive the component it calls.
  if (Application && Application->OnShowHint == TShowHintEvent(this, &TskSkinHint::ShowHintHook))
    Application->OnShowHint = TShowHintEvent();
  hintTimer_->Stop();
  delete ownHintWindow_;
  delete defaultFont_;
}

// Activating takes over the application's hook and clears the flag of the main form's other skin
// hints, so that FindActiveSkinHint finds this one. Deactivating only clears the flag and leaves
// the hook in place.
void TskSkinHint::SetActive(bool value) {
  active_ = value;
  if (!value) return;
  if (TCustomForm* main = Application ? Application->MainForm() : nullptr) {
    for (int i = 0; i < main->ComponentCount(); ++i)
      if (auto* other = dynamic_cast<TskSkinHint*>(main->Components(i)); other && other != this)
        other->active_ = false;
  }
  if (!(ComponentState() & csDesigning) && Application)
    Application->OnShowHint = TShowHintEvent(this, &TskSkinHint::ShowHintHook);
}

// Support can be switched on only from Windows 2000 on, but the designer accepts it on any system.
void TskSkinHint::SetAlphaBlendSupport(bool value) {
  alphaBlendSupport_ = value && (IsWindows2000OrLater() || (ComponentState() & csDesigning));
}

// Registers with the new data so that Notification can clear the pointer when the data is freed,
// and signs off from the old one.
void TskSkinHint::SetSkinData(TskSkinData* value) {
  if (skinData_ == value) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinHint::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinData_) skinData_ = nullptr;
  // The shown hint's picture list: the hint windows draw without it.
  if (component == currentImageList_) currentImageList_ = nullptr;
}

void TskSkinHint::SetCurrentImageList(TCustomImageList* value) {
  if (currentImageList_ == value) return;
  if (currentImageList_) currentImageList_->RemoveFreeNotification(this);
  currentImageList_ = value;
  if (value) value->FreeNotification(this);
}

// Runs before each new hint, so that a control without a title or image doesn't inherit those of
// the last one.
void TskSkinHint::ClearCurrent() {
  controlWideHint_.clear();
  controlAnsiHint_.clear();
  CurrentTitle.clear();
  CurrentImageIndex = 0;
  SetCurrentImageList(nullptr);
}

// Runs before the window is activated and stores what the narrow hint text can't carry. Wide and
// narrow short hints are kept as a pair for WideTextOf. The user's handler comes last and may
// still change the text.
void TskSkinHint::ShowHintHook(AnsiString& hintStr, bool& canShow, THintInfo& hintInfo) {
  ClearCurrent();
  if (auto* c = dynamic_cast<TskSkinControl*>(hintInfo.HintControl)) {
    CurrentTitle = c->WideHintTitle();
    CurrentImageIndex = c->HintImageIndex();
    SetCurrentImageList(c->HintImageList());
  } else if (auto* g = dynamic_cast<TskGraphicSkinControl*>(hintInfo.HintControl)) {
    CurrentTitle = g->WideHintTitle();
    CurrentImageIndex = g->HintImageIndex();
    SetCurrentImageList(g->HintImageList());
  }
  if (hintInfo.HintControl) {
    controlWideHint_ = ShortHintOf(hintInfo.HintControl->WideHint());
    controlAnsiHint_ = GetShortHint(hintInfo.HintControl->Hint());
  }
  if (OnShowHint) {
    // Through a copy: the handler may free this component.
    const TShowHintEvent call = OnShowHint;
    call(hintStr, canShow, hintInfo);
  }
}

WideString TskSkinHint::WideTextOf(const AnsiString& text) const {
  // The narrow hint is matched only as a prefix, so text appended to it survives. If the control's
  // hint is "Save" and the text "Save (Ctrl+S)", the result is the wide hint followed by "
  // (Ctrl+S)".
  if (!controlWideHint_.empty() && text.compare(0, controlAnsiHint_.size(), controlAnsiHint_) == 0)
    return controlWideHint_ + AnsiToWide(text.substr(controlAnsiHint_.size()));
  // A wide hint the request carried (a toolbar item's, say).
  return Application ? Application->WideHintOf(text) : AnsiToWide(text);
}

TFontCharset TskSkinHint::TextCharset() const {
  return skinData_ && skinData_->ResourceStrData() ? skinData_->ResourceStrData()->CharSet()
                                                   : defaultFont_->Charset();
}

// Calling this again before the pause ends replaces the text and restarts the wait. One timer
// serves both phases, with OnTick deciding which comes next. The window still takes its look from
// the active component, so without one nothing appears.
void TskSkinHint::ShowDelayedHint(const WideString& text) {
  hintTimer_->Stop();
  pendingHintText_ = text;
  ClearCurrent();
  hintTimer_->OnTick = TNotifyEvent(this, &TskSkinHint::ShowStep);
  hintTimer_->Start(static_cast<unsigned>(Application->HintPause()));
}

void TskSkinHint::ShowStep(TObject*) {
  POINT p;
  GetCursorPos(&p);
  p.y += CursorBottomOffset();
  // An empty rectangle is enough, because ActivateWideHint uses only its corner and works out the
  // size itself.
  ownHintWindow_->ActivateWideHint(RECT{p.x, p.y, p.x, p.y}, pendingHintText_);
  hintTimer_->Stop();
  hintTimer_->OnTick = TNotifyEvent(this, &TskSkinHint::HideStep);
  hintTimer_->Start(static_cast<unsigned>(Application->HintHidePause()));
}

// Stopping the timer first also cancels a hint that is still waiting to appear. The handle is
// tested before it is used, so that no window is created just to find it hidden.
void TskSkinHint::HideDelayedHint() {
  hintTimer_->Stop();
  if (ownHintWindow_->HandleAllocated() && IsWindowVisible(ownHintWindow_->Handle())) {
    ownHintWindow_->SetVisible(false);
    SetWindowPos(ownHintWindow_->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
    ClearCurrent();
  }
}

}  // namespace kelnor
