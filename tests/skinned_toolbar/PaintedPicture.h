// Painting a control or form into a bitmap for pixel checks, and saving the
// picture as a PNG to look at.
#pragma once

#include <windows.h>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"

namespace kelnor::test {

// c painted into bitmap at c's size; a form gives its client area.
inline void PaintInto(TWinControl* c, TBitmap& bitmap) {
  const bool isForm = dynamic_cast<TCustomForm*>(c) != nullptr;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(isForm ? c->ClientWidth() : c->Width(), isForm ? c->ClientHeight() : c->Height());
  c->PaintTo(bitmap.Canvas()->Handle(), 0, 0);
}

// A window with its frame, printed into bitmap at the window's size.
inline void PrintWindowInto(HWND wnd, TBitmap& bitmap) {
  RECT r;
  GetWindowRect(wnd, &r);
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(r.right - r.left, r.bottom - r.top);
  SendMessageA(wnd, WM_PRINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
}

inline void SaveAsPng(TBitmap& bitmap, const AnsiString& file) {
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile(file);
}

}  // namespace kelnor::test
