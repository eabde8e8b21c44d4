// Layer windows and their fade, glow and reflected text, desktop
// composition, version tests, monitor work areas, PNG pictures as skin
// bitmaps. Platform functions that older systems lack are looked up by
// name and tested before every use.
#include <algorithm>
#include <memory>

#include "SPUtils.h"
#include "framework/base/Seams.h"
#include "framework/base/Startup.h"

namespace kelnor {

namespace {

using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoAFn = BOOL(WINAPI*)(HMONITOR, MONITORINFO*);
using GetScrollBarInfoFn = BOOL(WINAPI*)(HWND, LONG, PSCROLLBARINFO);
using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
// The composition library reads this record through a pointer, so the order and size of the fields
// are part of the call and must not change.
struct TDwmBlurBehind {
  DWORD dwFlags;
  BOOL fEnable;
  HRGN hRgnBlur;
  BOOL fTransitionOnMaximized;
};
using DwmEnableBlurBehindWindowFn = HRESULT(WINAPI*)(HWND, const TDwmBlurBehind*);

struct TPlatform {
  bool loaded = false;
  bool nt = true;
  MonitorFromWindowFn monitorFromWindow = nullptr;
  GetMonitorInfoAFn getMonitorInfo = nullptr;
  GetScrollBarInfoFn getScrollBarInfo = nullptr;
  SetLayeredWindowAttributesFn setLayeredWindowAttributes = nullptr;
  UpdateLayeredWindowFn updateLayeredWindow = nullptr;
  HMODULE dwm = nullptr;
  DwmIsCompositionEnabledFn dwmIsCompositionEnabled = nullptr;
  DwmSetWindowAttributeFn dwmSetWindowAttribute = nullptr;
  DwmEnableBlurBehindWindowFn dwmEnableBlurBehindWindow = nullptr;
};

TPlatform gPlatform;

// A null module gives a null pointer, so a failed load of dwmapi.dll needs no branch of its own. F
// must match the real signature, because the cast through void* checks nothing.
template <class F>
F Proc(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The flag makes a second call return at once, so the unit start and the first Platform() call may
// come in either order. Running twice would take a second reference on dwmapi.dll, and
// StopSkinUtils releases one.
void StartSkinUtils() {
  if (gPlatform.loaded) return;
  // user32 is always loaded: look its functions up without loading it again.
  HMODULE user32 = GetModuleHandleA("user32.dll");
  gPlatform.monitorFromWindow = Proc<MonitorFromWindowFn>(user32, "MonitorFromWindow");
  gPlatform.getMonitorInfo = Proc<GetMonitorInfoAFn>(user32, "GetMonitorInfoA");
  gPlatform.getScrollBarInfo = Proc<GetScrollBarInfoFn>(user32, "GetScrollBarInfo");
  gPlatform.setLayeredWindowAttributes = Proc<SetLayeredWindowAttributesFn>(user32, "SetLayeredWindowAttributes");
  gPlatform.updateLayeredWindow = Proc<UpdateLayeredWindowFn>(user32, "UpdateLayeredWindow");
  gPlatform.nt = Seams().OSVersion().dwPlatformId == VER_PLATFORM_WIN32_NT;
  gPlatform.dwm = LoadLibraryA("dwmapi.dll");
  gPlatform.dwmIsCompositionEnabled = Proc<DwmIsCompositionEnabledFn>(gPlatform.dwm, "DwmIsCompositionEnabled");
  gPlatform.dwmSetWindowAttribute = Proc<DwmSetWindowAttributeFn>(gPlatform.dwm, "DwmSetWindowAttribute");
  gPlatform.dwmEnableBlurBehindWindow =
      Proc<DwmEnableBlurBehindWindowFn>(gPlatform.dwm, "DwmEnableBlurBehindWindow");
  gPlatform.loaded = true;
}

// Resetting the whole record drops the pointers into the freed library along with the flag, so a
// later Platform() call looks everything up again.
void StopSkinUtils() {
  if (gPlatform.dwm) FreeLibrary(gPlatform.dwm);
  gPlatform = TPlatform{};
}

const TPlatform& Platform() {
  if (!gPlatform.loaded) StartSkinUtils();
  return gPlatform;
}

}  // namespace

void RegisterSkinUtilsUnit() { RegisterUnit("SPUtils", urSkins, &StartSkinUtils, &StopSkinUtils); }

bool SkinIsNT() { return Platform().nt; }

// ---- Versions and monitors ----------------------------------------------------------

void SkinWindowsVersion(int& major, int& minor) {
  const OSVERSIONINFOEXA v = Seams().OSVersion();
  major = static_cast<int>(v.dwMajorVersion & 0xFF);
  minor = static_cast<int>(v.dwMinorVersion & 0xFF);
}

bool IsWindows7() {
  int major, minor;
  SkinWindowsVersion(major, minor);
  return major == 6 && minor == 1;
}

bool IsWindowsVistaOrLater() {
  int major, minor;
  SkinWindowsVersion(major, minor);
  return major > 5;
}

bool SkinIsWindowsXPOrLater() {
  int major, minor;
  SkinWindowsVersion(major, minor);
  return major > 5 || (major == 5 && minor == 1);
}

// True for 5.0, 5.1, 5.2 and every higher major version. TskLayerManager::Show and Hide do nothing
// when it is false.
bool IsWindows2000OrLater() {
  int major, minor;
  SkinWindowsVersion(major, minor);
  return major > 5 || (major == 5 && minor <= 2);
}

// The second condition matters to GetMonitorWorkArea, which calls getMonitorInfo without testing
// it again once this has returned true.
bool IsMultiMonitor() { return GetSystemMetrics(SM_CMONITORS) > 1 && Platform().getMonitorInfo != nullptr; }

void GetScreenWorkArea(bool workArea, RECT& rect) {
  if (workArea)
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0);
  else
    rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void GetMonitorWorkArea(HWND window, bool workArea, RECT& rect) {
  if (!IsMultiMonitor() || !Platform().monitorFromWindow) {
    GetScreenWorkArea(workArea, rect);
    return;
  }
  HMONITOR monitor = Platform().monitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;  // 40 bytes
  // On failure rect keeps whatever the caller had put in it.
  if (!Platform().getMonitorInfo(monitor, &info)) return;
  rect = workArea ? info.rcWork : info.rcMonitor;
}

void CopyScreenToBitmap(int x, int y, TBitmap* bitmap) {
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap->Canvas()->Handle(), 0, 0, bitmap->Width(), bitmap->Height(), screen, x, y, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

// ---- Layered windows and composition ----------------------------------------------

void SetWindowAlpha(HWND window, int alpha) {
  // The cast keeps the low 8 bits, so alpha has to lie within 0 to 255: 256 would become 0 and
  // make the window invisible.
  if (auto f = Platform().setLayeredWindowAttributes) f(window, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}

void UpdateLayerFromBitmap(TskBitmap* bitmap, int alpha, HWND window) {
  auto f = Platform().updateLayeredWindow;
  if (!f || !bitmap || bitmap->Empty()) return;
  RECT wr{};
  GetWindowRect(window, &wr);
  POINT pos{wr.left, wr.top};
  SIZE size{bitmap->Width(), bitmap->Height()};
  POINT source{0, 0};
  // The constant alpha is multiplied with the alpha of each pixel: 128 under a constant of 128
  // shows at about 64. AC_SRC_ALPHA expects colour bytes already scaled by their alpha, so none
  // may exceed it, which is why Show calls ClampColorsToAlpha beforehand.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
  f(window, nullptr, &pos, &size, bitmap->DC(), &source, 0, &blend, ULW_ALPHA);
}

bool IsDwmCompositionEnabled() {
  auto f = Platform().dwmIsCompositionEnabled;
  if (!f) return false;
  // Preset so that a failed call reads as composition switched off.
  BOOL enabled = FALSE;
  f(&enabled);
  return enabled != FALSE;
}

void SetDwmTransitions(HWND window, bool enabled) {
  auto f = Platform().dwmSetWindowAttribute;
  if (!f) return;
  // The sense is inverted: 0 is passed when transitions are wanted, -1 when they are not.
  const int value = enabled ? 0 : -1;
  f(window, 3, &value, sizeof value);
}

void EnableBlurBehind(HWND window, bool enable, HRGN region) {
  auto f = Platform().dwmEnableBlurBehindWindow;
  if (!f) return;
  TDwmBlurBehind bb{region ? 3u : 1u, enable ? -1 : 0, region, FALSE};
  f(window, &bb);
}

// ---- Layer window and manager --------------------------------------------------------

KELNOR_IMPLEMENT(TskLayerWindow, TCustomControl)

TskLayerWindow::TskLayerWindow(TComponent* owner) : TCustomControl(owner) { visible_ = false; }

// The inherited call comes first because the lines after it overwrite what it fills in.
// WS_EX_TRANSPARENT, together with the WS_EX_LAYERED that Show adds, lets mouse clicks fall
// through to the window below.
void TskLayerWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
  params.WndParent = nullptr;
  params.WindowClass.style |= CS_SAVEBITS;
}

void TskLayerWindow::WMMouseActivate(TMessage& m) { m.Result = MA_NOACTIVATE; }

KELNOR_IMPLEMENT(TskLayerManager, TComponent)

TskLayerManager::TskLayerManager(TComponent* owner) : TComponent(owner) {
  fadeTimer_ = new TTimer(nullptr);
  fadeTimer_->SetEnabled(false);
  fadeTimer_->SetInterval(25);
  fadeTimer_->SetOnTimer(TNotifyEvent(this, &TskLayerManager::FadeTimerTick));
}

TskLayerManager::~TskLayerManager() {
  // The timer goes first, so no tick can reach the window and picture deleted next.
  delete fadeTimer_;
  delete layerWindow_;  // owned by this component too: deleting it first unlinks it
  layerWindow_ = nullptr;
  delete layerPicture_;
}

// A layer already on screen is hidden before the new picture is checked, so a call with a null or
// empty picture still removes the old one. The new window and layerPicture_ live until Hide or the
// destructor, because every fade tick draws from them.
void TskLayerManager::Show(int x, int y, TBitmap* picture, TBitmap* maskPicture, int alpha) {
  if (!IsWindows2000OrLater()) return;
  if (layerWindow_) Hide();
  // A skin may name a picture it does not have: there is nothing to show.
  if (!picture || picture->Empty()) return;
  shown_ = true;
  layerWindow_ = new TskLayerWindow(this);
  layerWindow_->SetBounds(x, y, picture->Width(), picture->Height());
  HWND wnd = layerWindow_->Handle();
  SetWindowLongA(wnd, GWL_EXSTYLE, GetWindowLongA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);

  delete layerPicture_;
  layerPicture_ = new TskBitmap;
  layerPicture_->Assign(picture);
  // Without a mask the picture keeps its own alpha.
  if (maskPicture && !maskPicture->Empty()) {
    TskBitmap mask;
    mask.Assign(maskPicture);
    AlphaFromGrayBitmap(layerPicture_, &mask);
  }
  // Has to follow the mask step, which can change the alpha values that limit the colour bytes.
  layerPicture_->ClampColorsToAlpha();

  // The content goes in at alpha 0 before the window is shown, so the layer appears invisible and
  // the fade starts without a flash.
  UpdateLayerFromBitmap(layerPicture_, 0, wnd);
  SetWindowPos(wnd, topMost_ ? HWND_TOPMOST : HWND_TOP, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_SHOWWINDOW);

  targetAlpha_ = alpha;
  // A step of at least 1: with alpha below 10 a step of 0 would never
  // reach the target and the timer would run until Hide.
  alphaStep_ = std::max(alpha / 10, 1);
  // With alpha 255 the step is 25: ten ticks reach 250, the eleventh is cut to 255 and stops the
  // timer, after about 275 ms.
  StartFade();
}

void TskLayerManager::Hide() {
  if (!IsWindows2000OrLater()) return;
  StopFade();
  delete layerPicture_;
  layerPicture_ = nullptr;
  shown_ = false;
  if (layerWindow_) {
    // Asking for Handle() would create a window just to hide it, so the allocation is tested
    // first.
    if (layerWindow_->HandleAllocated())
      SetWindowPos(layerWindow_->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    delete layerWindow_;
    layerWindow_ = nullptr;
  }
}

void TskLayerManager::StartFade() {
  currentAlpha_ = 0;
  fadeTimer_->SetEnabled(true);
}

void TskLayerManager::StopFade() { fadeTimer_->SetEnabled(false); }

void TskLayerManager::FadeTimerTick(TObject*) {
  if (!layerPicture_ || !layerWindow_) return;
  currentAlpha_ = std::min(currentAlpha_ + alphaStep_, targetAlpha_);
  UpdateLayerFromBitmap(layerPicture_, currentAlpha_, layerWindow_->Handle());
  if (currentAlpha_ == targetAlpha_) StopFade();
}

// ---- Glow and reflected text -----------------------------------------------------------

namespace {

constexpr uint32_t kRedPixel = 0xFFFF0000;

// A skin bitmap whose canvas draws text in pure red with a clear brush.
std::unique_ptr<TskBitmap> RedTextBitmap(TCanvas* target, int w, int h) {
  auto b = std::make_unique<TskBitmap>();
  b->Allocate(std::max(w, 1), std::max(h, 1));
  TCanvas* c = b->Canvas();
  c->Font()->Assign(target->Font());
  c->Font()->SetColor(clRed);
  c->Brush()->SetStyle(bsClear);
  return b;
}

// Coverage in the red byte becomes alpha; the colour is the glow colour.
void RedToAlpha(TskBitmap* b, TColor color) {
  // GDI may batch its drawing, and the batch has to be finished before the pixels are read
  // directly through ScanLine.
  GdiFlush();
  const uint32_t rgb = ColorToPixel(color) & 0x00FFFFFF;
  for (int y = 0; y < b->Height(); ++y) {
    uint32_t* row = b->ScanLine(y);
    // A red byte of 0x80 becomes alpha 0x80 above the glow colour; the pixel's former green and
    // blue are dropped.
    for (int x = 0; x < b->Width(); ++x) row[x] = ((row[x] >> 16) & 0xFF) << 24 | rgb;
  }
  b->HasAlpha = true;
}

int DrawTextOver(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags) {
  canvas->Brush()->SetStyle(bsClear);
  RECT r = rect;
  return DrawWideText(canvas, text, r, flags);
}

// The bitmap is m pixels larger than rect on each side to give the blur room, and is drawn shifted
// back by m. For a 100 by 20 rectangle and m = 12 it measures 124 by 44. The return value comes
// from the sharp text drawn last.
int GlowText(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, TColor glowColor, int m,
             bool large) {
  auto b = RedTextBitmap(canvas, RectWidth(rect) + 2 * m, RectHeight(rect) + 2 * m);
  const RECT r{m, m, b->Width() - m, b->Height() - m};
  if (large)
    b->FillRect(RECT{r.left - 3, r.top + 2, r.right + 3, r.bottom - 2}, kRedPixel);
  else
    b->FillRect(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kRedPixel);
  // Nine copies, moved by up to 2 pixels, thicken the strokes before the blur thins them out.
  static constexpr POINT kShifts[] = {{-1, -1}, {-2, -2}, {-1, 0}, {-2, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 0}};
  for (const POINT& s : kShifts) {
    RECT t = r;
    OffsetRect(&t, s.x, s.y);
    DrawWideText(b->Canvas(), text, t, flags);
  }
  GdiFlush();
  BlurBitmap(b.get(), m / 2);
  BlurBitmap(b.get(), m / 2);
  RedToAlpha(b.get(), glowColor);
  b->Draw(canvas, rect.left - m, rect.top - m);
  return DrawTextOver(canvas, rect, text, flags);
}

}  // namespace

int DrawGlowTextLarge(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, TColor glowColor) {
  return GlowText(canvas, rect, text, flags, glowColor, 12, true);
}

int DrawGlowTextSmall(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, TColor glowColor) {
  return GlowText(canvas, rect, text, flags, glowColor, 10, false);
}

// Uses a single blur without the filled block or the shifted copies. A positive offset moves the
// glow right and down like a soft shadow; with 0 it lies evenly around the text.
int DrawBlurGlowText(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, int offset,
                     TColor glowColor, int radius) {
  auto b = RedTextBitmap(canvas, RectWidth(rect) + 2 * radius, RectHeight(rect) + 2 * radius);
  RECT t{radius, radius, b->Width() - radius, b->Height() - radius};
  DrawWideText(b->Canvas(), text, t, flags);
  GdiFlush();
  BlurBitmap(b.get(), radius);
  RedToAlpha(b.get(), glowColor);
  b->Draw(canvas, rect.left + offset - radius, rect.top + offset - radius);
  return DrawTextOver(canvas, rect, text, flags);
}

// The text is measured twice: from 0,0 to find its rows T to B inside the bitmap, and from rect to
// find M, its bottom edge on the target canvas. The fading works on T and B, the final placement
// needs M too.
void DrawReflectedText(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, int gap,
                       TColor reflectionColor) {
  const int w = RectWidth(rect), h = RectHeight(rect);
  if (w <= 0 || h <= 0) return;
  auto b = RedTextBitmap(canvas, w, h);
  TCanvas* bc = b->Canvas();
  RECT full{0, 0, w, h};
  DrawWideText(bc, text, full, flags);
  RECT measured{0, 0, w, h};
  DrawWideText(bc, text, measured, flags | DT_CALCRECT);
  RECT inTarget = rect;
  DrawWideText(bc, text, inTarget, flags | DT_CALCRECT);
  GdiFlush();
  const int T = measured.top, B = measured.bottom, M = inTarget.bottom;
  if (B - T > 0) {
    const uint32_t rgb = ColorToPixel(reflectionColor) & 0x00FFFFFF;
    for (int i = 0; i < h; ++i) {
      uint32_t* row = b->ScanLine(i);
      if (i < T || i > B) {
        std::fill(row, row + w, 0u);
        continue;
      }
      // Opacity drops from the bottom row of the text upwards. With T = 0 and B = 20, row 20 gets
      // 0.7, row 10 gets 0.2 and row 6 gets 0, so a fully red pixel in row 20 ends with alpha 178.
      const double f = std::max(0.0, 0.7 - static_cast<double>(B + T - i) / (B - T));
      for (int x = 0; x < w; ++x) {
        const int red = (row[x] >> 16) & 0xFF;
        row[x] = static_cast<uint32_t>(static_cast<int>(red * f)) << 24 | rgb;
      }
    }
  }
  // Turns the picture upside down in place. Running past h / 2 would swap the rows back again.
  for (int i = 0; i < h / 2; ++i) std::swap_ranges(b->ScanLine(i), b->ScanLine(i) + w, b->ScanLine(h - 1 - i));
  b->HasAlpha = true;
  // With h = 30, B = 20, M = 120 and gap = 2 the bitmap starts at y = 112. Row 19 of the text was
  // flipped to row 10 and so lands at 122, which is M + gap.
  b->Draw(canvas, rect.left, M + B + gap - h);
  canvas->Brush()->SetStyle(bsClear);
  RECT r = rect;
  DrawWideText(canvas, text, r, flags);
}

// ---- PNG pictures -----------------------------------------------------------------------

void PngToBitmap(TskBitmap* bitmap, SkinPngPicture* png) {
  const int w = png->Width(), h = png->Height();
  bitmap->Allocate(w, h);
  if (bitmap->Empty()) return;
  for (int y = 0; y < h; ++y) {
    // A picture without an alpha channel has no alpha rows: it is opaque.
    const uint8_t* alpha = SkinPngAlphaScanline(png, y);
    uint32_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor c = png->ReadPixel(x, y);
      // TColor keeps red in the low byte where the pixel keeps blue, so the two change places:
      // 0x00112233 becomes 0x332211.
      const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
      row[x] = static_cast<uint32_t>(alpha ? alpha[x] : 255) << 24 | rgb;
    }
  }
  bitmap->CheckAlpha();
}

}  // namespace kelnor
