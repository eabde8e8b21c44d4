/*
 * Shows a hint that is a ready-made bitmap instead of text, and supplies the shared bitmap and
 * cursors that go with it. The bitmap travels as the hint's data pointer: CalcHintRect sizes the
 * window from it, ActivateHintData stores and places it, and Paint copies it to the window. With a
 * null pointer all three fall back to THintWindow's text hint. RegisterSbSharedObjects pairs the
 * creation of the shared objects with the release of the bitmap.
 */
#include "skinned_toolbar/SbBitmapHint.h"

#include "framework/base/Startup.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TBitmapHint, THintWindow)

namespace {
TBitmap* g_hintBitmap = nullptr;
}  // namespace

// Created on first use and kept by this unit, so callers must not delete it.
TBitmap* HintBitmap() {
  if (!g_hintBitmap) {
    g_hintBitmap = new TBitmap;
    g_hintBitmap->SetPixelFormat(pf24bit);
  }
  return g_hintBitmap;
}

void RegisterSbCursors() {
  if (!Screen) return;
  auto give = [](TCursor index, HCURSOR cursor) {
    // Fills only an index that still shows the default cursor, so one set earlier by the program
    // wins. A cursor that failed to load is skipped.
    if (cursor && Screen->Cursors(index) == Screen->Cursors(crDefault)) Screen->SetCursors(index, cursor);
  };
  give(crSbHandPoint, LoadCursorA(nullptr, IDC_HAND));
  HINSTANCE program = GetModuleHandleA(nullptr);
  give(crSbItemMove, LoadCursorA(program, "CZMOVE"));
  give(crSbItemCancel, LoadCursorA(program, "CZCANCEL"));
}

void RegisterSbSharedObjects() {
  RegisterUnit(
      "SbSharedObjects", urSkins + 20,
      [] {
        HintBitmap();
        RegisterSbCursors();
      },
      [] {
        delete g_hintBitmap;
        // Reset so that a later HintBitmap call makes a new bitmap and does not return the freed
        // one.
        g_hintBitmap = nullptr;
      });
}

TBitmapHint::TBitmapHint(TComponent* owner) : THintWindow(owner) {}

RECT TBitmapHint::CalcHintRect(int maxWidth, const AnsiString& text, void* data) {
  auto* bitmap = static_cast<TBitmap*>(data);
  if (!bitmap) return THintWindow::CalcHintRect(maxWidth, text, data);
  // Must take off the same 2 pixels as ActivateHintData: a bitmap of 100 by 40 gives 98 by 38.
  return RECT{0, 0, bitmap->Width() - 2, bitmap->Height() - 2};
}

void TBitmapHint::ActivateHintData(RECT rect, const AnsiString& text, void* data) {
  // Only the pointer is kept, and Paint reads through it, so the bitmap has to outlive the hint's
  // display.
  bitmap_ = static_cast<TBitmap*>(data);
  if (!bitmap_) {
    THintWindow::ActivateHintData(rect, text, data);
    return;
  }
  rect.right = rect.left + bitmap_->Width() - 2;
  rect.bottom = rect.top + bitmap_->Height() - 2;
  // Kept inside the work area of the monitor nearest its corner.
  const RECT area = GetRectOfMonitorNearRect(RECT{rect.left, rect.top, rect.left + 1, rect.top + 1}, true);
  // Shifts the hint without resizing it: a right edge of 1998 in an area ending at 1920 moves it
  // by -78.
  if (rect.right > area.right) OffsetRect(&rect, area.right - rect.right, 0);
  if (rect.bottom > area.bottom) OffsetRect(&rect, 0, area.bottom - rect.bottom);
  THintWindow::ActivateHint(rect, text);
}

void TBitmapHint::Paint() {
  if (!bitmap_) {
    THintWindow::Paint();
    return;
  }
  BitBlt(Canvas()->Handle(), 0, 0, bitmap_->Width(), bitmap_->Height(), bitmap_->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Answers the message without passing it to the base class, so a new text does not touch the
// bitmap hint.
void TBitmapHint::CMTextChanged(TMessage& m) { m.Result = 1; }

}  // namespace kelnor
