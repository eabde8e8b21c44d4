// Dragging controls: BeginDrag takes the mouse to a hidden window of the
// framework; from then on the pointer's moves ask the control under it
// whether it accepts the drag (OnDragOver), the cursor and the drag picture
// follow, and the release drops on an accepting target (OnDragDrop) or
// cancels. The source hears the end (OnEndDrag). The drag is modeless: the
// application's own message loop carries it.
#include <cstdlib>

#include "framework/base/Guards.h"
#include "framework/ui/Controls.h"
#include "framework/ui/ControlsInternal.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDragObject, TObject)
KELNOR_IMPLEMENT(TDragObjectEx, TDragObject)
KELNOR_IMPLEMENT(TBaseDragControlObject, TDragObject)
KELNOR_IMPLEMENT(TDragControlObject, TBaseDragControlObject)
KELNOR_IMPLEMENT(TDragControlObjectEx, TDragControlObject)

namespace {
// Pixels the pointer moves with the button held before a deferred drag starts.
constexpr int kDragThreshold = 5;
const wchar_t kCaptureClass[] = L"KelnorDragCapture";
const wchar_t kImageClass[] = L"KelnorDragImage";
}  // namespace

// The one drag of the application.
class TDragManager {
 public:
  static TDragManager& Get() {
    static TDragManager m;
    return m;
  }

  TDragObject* object = nullptr;
  TControl* sourceControl = nullptr;
  bool ownsObject = false;
  bool active = false;
  bool ending = false;
  int threshold = kDragThreshold;
  POINT start{};
  TControl* target = nullptr;
  bool accepted = false;
  TCursor cursor = crNoDrop;
  HWND captureWnd = nullptr;
  HWND imageWnd = nullptr;
  TCustomImageList* images = nullptr;
  int imageIndex = 0;
  POINT hotspot{};

  void Begin(TControl* control, bool immediate, int dragThreshold) {
    if (object) return;
    TDragObject* made = nullptr;
    control->DoStartDrag(made);
    if (made) {
      object = made;
      ownsObject = made->AutoFree();
    } else {
      object = new TDragControlObject(control);
      ownsObject = true;
    }
    sourceControl = control;
    threshold = dragThreshold < 0 ? kDragThreshold : dragThreshold;
    active = false;
    ending = false;
    target = nullptr;
    accepted = false;
    GetCursorPos(&start);
    if (control->MouseCapture()) control->SetMouseCapture(false);
    SetCapture(CaptureWindow());
    if (immediate) Move(start, true);
  }

  // The source object as targets see it: the dragged control itself for a
  // control drag, else the drag object.
  TObject* Source() const {
    if (auto* c = dynamic_cast<TBaseDragControlObject*>(object)) return c->Control();
    return object;
  }

  void Move(POINT screen, bool force = false) {
    if (!object || ending) return;
    if (!active) {
      if (!force && std::abs(screen.x - start.x) <= threshold && std::abs(screen.y - start.y) <= threshold) return;
      active = true;
      StartImage();
    }
    TControl* now = FindDragTarget(screen, false);
    if (now && !now->Enabled()) now = nullptr;
    if (now != target) {
      if (target) Ask(target, screen, dsDragLeave);
      target = now;
      accepted = target && Ask(target, screen, dsDragEnter);
    } else {
      accepted = target && Ask(target, screen, dsDragMove);
    }
    if (!object) return;  // a handler ended the drag
    object->dragTarget_ = target;
    object->dragPos_ = target ? target->ScreenToClient(screen) : screen;
    cursor = object->GetDragCursor(accepted, object->dragPos_.x, object->dragPos_.y);
    ShowCursor();
    MoveImage(screen);
  }

  bool Ask(TControl* t, POINT screen, TDragState state) {
    const POINT p = t->ScreenToClient(screen);
    bool accept = false;
    t->DragOver(Source(), p.x, p.y, state, accept);
    return accept;
  }

  void Done(bool drop) {
    if (!object || ending) return;
    ending = true;
    TDragObject* o = object;
    const bool owned = ownsObject;
    auto reset = ScopeExit([&] {
      object = nullptr;
      sourceControl = nullptr;
      target = nullptr;
      active = false;
      accepted = false;
      ending = false;
      if (owned) delete o;
    });
    if (captureWnd && GetCapture() == captureWnd) ReleaseCapture();
    HideImage();
    POINT screen;
    GetCursorPos(&screen);
    TControl* t = target;
    const bool dropIt = drop && active && t && accepted;
    POINT p = t ? t->ScreenToClient(screen) : screen;
    o->cancelling_ = !dropIt;
    if (dropIt) {
      o->dropped_ = true;
      t->DragDrop(Source(), p.x, p.y);
    } else if (t && active) {
      bool ignored = false;
      t->DragOver(Source(), p.x, p.y, dsDragLeave, ignored);
    }
    if (Screen) {
      const TCursor restore = Screen->Cursor() != crDefault ? Screen->Cursor() : TCursor(crArrow);
      ::SetCursor(Screen->Cursors(restore));
    }
    o->Finished(dropIt ? t : nullptr, p.x, p.y, dropIt);
  }

  void Forget(TControl* c) {
    if (!object) return;
    if (c == target) target = nullptr;
    // The dragged control goes: the drag is cancelled (the target hears
    // that it left; the control, being torn down, fires no OnEndDrag).
    if (c == sourceControl) {
      Done(false);
      sourceControl = nullptr;
    }
  }

  void ShowCursor() {
    if (Screen) ::SetCursor(Screen->Cursors(cursor));
  }

  // Registers a window class of this module once; the module's handle.
  static HINSTANCE EnsureClass(const wchar_t* name, WNDPROC proc) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(inst, name, &wc)) {
      wc.lpfnWndProc = proc;
      wc.hInstance = inst;
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    return inst;
  }

  HWND CaptureWindow() {
    if (captureWnd) return captureWnd;
    HINSTANCE inst = EnsureClass(kCaptureClass, &CaptureProc);
    captureWnd = CreateWindowExW(WS_EX_TOOLWINDOW, kCaptureClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst,
                                 nullptr);
    return captureWnd;
  }

  void StartImage() {
    images = object->GetDragImages();
    if (!images || images->Count() == 0) {
      images = nullptr;
      return;
    }
    imageIndex = 0;
    hotspot = POINT{};
    if (auto* d = dynamic_cast<TDragImageList*>(images)) {
      imageIndex = d->DragIndex();
      hotspot = d->DragHotspot();
    }
    HINSTANCE inst = EnsureClass(kImageClass, &ImageProc);
    if (!imageWnd)
      imageWnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kImageClass, L"", WS_POPUP, 0, 0,
                                 images->Width(), images->Height(), nullptr, nullptr, inst, nullptr);
    else
      SetWindowPos(imageWnd, nullptr, 0, 0, images->Width(), images->Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void MoveImage(POINT screen) {
    if (!images || !imageWnd) return;
    SetWindowPos(imageWnd, HWND_TOPMOST, screen.x - hotspot.x, screen.y - hotspot.y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(imageWnd, nullptr, FALSE);
    UpdateWindow(imageWnd);
  }

  void HideImage() {
    if (imageWnd) ShowWindow(imageWnd, SW_HIDE);
    images = nullptr;
  }

  static LRESULT CALLBACK CaptureProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDragManager& m = Get();
    try {
      switch (msg) {
        case WM_MOUSEMOVE: {
          POINT p;
          GetCursorPos(&p);
          m.Move(p);
          return 0;
        }
        case WM_LBUTTONUP:
          m.Done(true);
          return 0;
        case WM_RBUTTONDOWN:
          m.Done(false);
          return 0;
        case WM_CAPTURECHANGED:
          if (reinterpret_cast<HWND>(lParam) != wnd) m.Done(false);
          return 0;
        case WM_SETCURSOR:
          m.ShowCursor();
          return TRUE;
        default:
          break;
      }
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
  }

  static LRESULT CALLBACK ImageProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TDragManager& m = Get();
    try {
      switch (msg) {
        case WM_NCHITTEST:
          return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
          return MA_NOACTIVATE;
        case WM_ERASEBKGND:
          return 1;
        case WM_PAINT: {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(wnd, &ps);
          if (m.images) {
            TCanvas canvas;
            canvas.SetHandle(dc);
            m.images->Draw(&canvas, 0, 0, m.imageIndex);
            canvas.SetHandle(nullptr);
          }
          EndPaint(wnd, &ps);
          return 0;
        }
        default:
          break;
      }
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
  }
};

// ---- drag objects ---------------------------------------------------------------------------

TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? TCursor(crDrag) : TCursor(crNoDrop); }

void TBaseDragControlObject::Finished(TObject* target, int x, int y, bool) {
  if (control_) control_->DoEndDrag(target, x, y);
}

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int) {
  return accepted && Control() ? Control()->DragCursor() : TCursor(crNoDrop);
}

TCustomImageList* TDragControlObject::GetDragImages() { return Control() ? Control()->GetDragImages() : nullptr; }

TDragObject* DragObjectInProgress() { return TDragManager::Get().object; }

bool DragActive() { return TDragManager::Get().object && TDragManager::Get().active; }

void CancelDrag() { TDragManager::Get().Done(false); }

void DragControlDestroyed(TControl* c) { TDragManager::Get().Forget(c); }

// ---- TControl -------------------------------------------------------------------------------

void TControl::BeginDrag(bool immediate, int threshold) {
  if (ComponentState() & csDesigning) return;
  TDragManager& m = TDragManager::Get();
  if (m.object) return;
  // A press that becomes a drag is over for this control: the release will
  // go to the drag, so it hears the button come up now and ends what the
  // press began (a pushed look, a system control's own tracking). The
  // press was no click.
  if (controlState_ & csLButtonDown) {
    controlState_ &= ~csClicked;
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    if (m.object) return;  // the button-up's handlers began a drag of their own
  }
  m.Begin(this, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
  if (Dragging()) TDragManager::Get().Done(drop);
}

bool TControl::Dragging() const {
  TDragManager& m = TDragManager::Get();
  return m.object && m.sourceControl == this;
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = false;
  if (OnDragOver && !TearingDown()) {
    accept = true;
    OnDragOver(this, source, x, y, state, accept);
  }
}

void TControl::DragDrop(TObject* source, int x, int y) {
  if (OnDragDrop && !TearingDown()) OnDragDrop(this, source, x, y);
}

void TControl::DoStartDrag(TDragObject*& dragObject) {
  if (OnStartDrag && !TearingDown()) OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag && !TearingDown()) OnEndDrag(this, target, x, y);
}

}  // namespace kelnor
