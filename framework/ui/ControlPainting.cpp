// Painting: the control canvas, the paint handling of windowed controls
// and the two painted kinds, TGraphicControl and TCustomControl.
#include "framework/ui/Controls.h"
#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"

#include <algorithm>
#include <map>

#include "framework/ui/ActnList.h"
#include "framework/ui/ControlsInternal.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"

namespace kelnor {

namespace {
// A window whose default processing is the plain default procedure (the
// ANSI one, or the wide one of a Unicode window) is painted by its object;
// any other runs a system class that paints.
bool PaintsItself(WNDPROC defaultProc) { return defaultProc == DefWindowProcA || defaultProc == DefWindowProcW; }
}  // namespace

namespace {
std::vector<TControlCanvas*> g_canvasList;
}  // namespace

// ---- TControlCanvas ----------------------------------------------------------------

KELNOR_IMPLEMENT(TControlCanvas, TCanvas)

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* c) {
  if (c == control_) return;
  FreeHandle();
  control_ = c;
}

void TControlCanvas::FreeHandle() {
  if (!dc_) return;
  if (HandleAllocated()) SetHandle(nullptr);
  ReleaseDC(dcWnd_, dc_);
  dc_ = nullptr;
  dcWnd_ = nullptr;
  g_canvasList.erase(std::remove(g_canvasList.begin(), g_canvasList.end(), this), g_canvasList.end());
}

void TControlCanvas::FreeDeviceContexts() {
  auto list = g_canvasList;
  for (TControlCanvas* c : list)
    if (c->LockCount() == 0) c->FreeHandle();
}

void TControlCanvas::CreateHandle() {
  if (!control_) return;
  HWND wnd = nullptr;
  bool windowless = false;
  if (auto* w = dynamic_cast<TWinControl*>(control_)) {
    wnd = w->Handle();
  } else if (control_->Parent()) {
    wnd = control_->Parent()->Handle();
    windowless = true;
  }
  if (!wnd) return;
  HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) return;
  if (windowless) {
    SetViewportOrgEx(dc, control_->Left(), control_->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
  }
  dc_ = dc;
  dcWnd_ = wnd;
  g_canvasList.push_back(this);
  SetHandle(dc);
}

// ---- TCanvasOnDC -------------------------------------------------------------------------

TCanvasOnDC::TCanvasOnDC(TControlCanvas* canvas, HDC dc, TFont* font) : canvas_(canvas) { Take(dc, font, nullptr); }

TCanvasOnDC::TCanvasOnDC(TControlCanvas* canvas, HDC dc, TFont* font, TColor brushColor) : canvas_(canvas) {
  Take(dc, font, &brushColor);
}

void TCanvasOnDC::Take(HDC dc, TFont* font, const TColor* brushColor) {
  canvas_->Lock();
  try {
    canvas_->FreeHandle();
    canvas_->SetHandle(dc);
    if (font) canvas_->Font()->Assign(font);
    if (brushColor) canvas_->Brush()->SetColor(*brushColor);
  } catch (...) {
    // The destructor does not run for a constructor that fails.
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
}

TCanvasOnDC::~TCanvasOnDC() {
  if (!canvas_) return;
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

// ---- painting ---------------------------------------------------------------------------------

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, !(controlStyle_ & csOpaque));
}

void TWinControl::InvalidateControl(bool, bool) { Invalidate(); }

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  if (subclassed_ || !PaintsItself(defWndProc_)) {
    DefaultHandler(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  RECT r;
  if (handle_) GetClientRect(handle_, &r);
  else r = RECT{0, 0, width_, height_};
  FillRect(dc, &r, ColorBrush());
  m.Result = 1;
}

void TWinControl::WMPaint(TMessage& m) {
  bool systemPainted = subclassed_ || !PaintsItself(defWndProc_);
  bool hasGraphicChildren = false;
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c)) hasGraphicChildren = true;
  if (m.WParam) {
    PaintHandler(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  if (systemPainted && !hasGraphicChildren) {
    DefaultHandler(m);
    return;
  }
  PAINTSTRUCT ps;
  // A draw handler may free this control, also in the erase that the
  // paint's start sends: the paint ends with what is on this frame.
  const TFreedWatch self{this};
  const HWND wnd = handle_;
  HDC dc = BeginPaint(wnd, &ps);
  auto endPaint = ScopeExit([&] { EndPaint(wnd, &ps); });
  if (self.Freed()) return;
  RECT r{};
  if (doubleBuffered_) GetClientRect(handle_, &r);
  // Without memory for the buffer the window is painted directly.
  HBITMAP bmp = doubleBuffered_ ? CreateBufferBitmap(r.right, r.bottom) : nullptr;
  if (bmp) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    auto freeBuffer = ScopeExit([&] {
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
    });
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
    if (self.Freed()) return;
    PaintHandler(mem);
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);  // reads only this frame's DCs
  } else {
    PaintHandler(dc);
  }
}

void TWinControl::WMPrintClient(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // The painting code may change the DC's origin, clip and objects: give
  // the caller its DC back as it was.
  int saved = SaveDC(dc);
  auto cleanup = ScopeExit([&] { RestoreDC(dc, saved); });
  if (m.LParam & PRF_ERASEBKGND) {
    // A draw handler may free this control: nothing of it is read then.
    const TFreedWatch self{this};
    Perform(WM_ERASEBKGND, m.WParam, m.WParam);
    if (self.Freed()) return;
  }
  bool systemPainted = subclassed_ || !PaintsItself(defWndProc_);
  if (systemPainted)
    DefaultHandler(m);
  else
    PaintHandler(dc);
}

void TWinControl::PaintHandler(HDC dc) {
  // A draw handler may free this control: its children are then not painted.
  const TFreedWatch self{this};
  int saved = SaveDC(dc);
  {
    auto cleanup = ScopeExit([&] { RestoreDC(dc, saved); });
    PaintWindow(dc);
  }
  if (self.Freed()) return;
  PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC dc) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  if (subclassed_ || !PaintsItself(defWndProc_)) DefaultHandler(m);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
  bool started = first == nullptr;
  // A child's draw handler may free it, this control, or other children:
  // the paint then ends.
  TFreedWatch watch{this};
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c)) watch.Watch(c);
  for (TControl* c : controls_) {
    if (!started) {
      if (c == first) started = true;
      else continue;
    }
    if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
    RECT r = c->BoundsRect();
    if (!RectVisible(dc, &r)) continue;
    int saved = SaveDC(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    SetViewportOrgEx(dc, org.x + c->left_, org.y + c->top_, nullptr);
    IntersectClipRect(dc, 0, 0, c->width_, c->height_);
    auto cleanup = ScopeExit([&] { RestoreDC(dc, saved); });
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    if (watch.Freed()) return;
  }
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  HandleNeeded();
  int saved = SaveDC(dc);
  POINT org;
  GetViewportOrgEx(dc, &org);
  SetViewportOrgEx(dc, org.x + x, org.y + y, nullptr);
  RECT r;
  GetClientRect(handle_, &r);
  IntersectClipRect(dc, 0, 0, r.right, r.bottom);
  SendMessageA(handle_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessageA(handle_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  for (TWinControl* w : tabList_) {
    if (!w->visible_) continue;
    w->PaintTo(dc, w->left_, w->top_);
  }
  RestoreDC(dc, saved);
}

// ---- TGraphicControl / TCustomControl ---------------------------------------------------

KELNOR_IMPLEMENT(TGraphicControl, TControl)

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TGraphicControl::~TGraphicControl() { delete canvas_; }

void TGraphicControl::WMPaint(TMessage& m) {
  if (!m.WParam) return;
  // A draw handler may free this control, and its canvas with it.
  const TFreedWatch self{this};
  TCanvasOnDC onDC(canvas_, reinterpret_cast<HDC>(m.WParam), font_);
  Paint();
  if (self.Freed()) onDC.Forget();
}

KELNOR_IMPLEMENT(TCustomControl, TWinControl)

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() {
  DestroyHandle();
  delete canvas_;
}

void TCustomControl::PaintWindow(HDC dc) {
  // A draw handler may free this control, and its canvas with it.
  const TFreedWatch self{this};
  TCanvasOnDC onDC(canvas_, dc, font_, color_);
  Paint();
  if (self.Freed()) onDC.Forget();
}

}  // namespace kelnor
