/*
 * Starts and stops GDI+ for the process and wraps its flat image and graphics objects. A nonzero
 * token marks GDI+ as running, and start, stop and the allocator all rely on it. Constructors do
 * not raise when GDI+ refuses: the native pointer stays null, the status is kept, and later calls
 * test that pointer. Wrapper objects must be gone before GdiplusStop, as their destructors call
 * into GDI+.
 */
#include "listview/GdiplusBase.h"

#include <gdiplus.h>

#include <new>

#include "framework/base/Startup.h"

namespace kelnor {

namespace gp = Gdiplus::DllExports;

namespace {
ULONG_PTR gToken = 0;
ULONG_PTR gHookToken = 0;
Gdiplus::GdiplusStartupOutput gOutput{};
bool gHooked = false;

bool OldWindows() {
  OSVERSIONINFOA vi{};
  // The size has to be filled in before the call, which uses it to tell which structure it was
  // given.
  vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&vi);
#pragma GCC diagnostic pop
  return vi.dwMajorVersion < 6;
}
}  // namespace

bool GdiplusStart() {
  if (gToken) return true;
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = TRUE;
  input.SuppressExternalCodecs = FALSE;
  if (Gdiplus::GdiplusStartup(&gToken, &input, &gOutput) != Gdiplus::Ok) {
    // Reset so that a failed start can be tried again and GdiplusRunning answers false.
    gToken = 0;
    return false;
  }
  // With the background thread suppressed, older systems need the hook.
  if (OldWindows() && gOutput.NotificationHook) gHooked = gOutput.NotificationHook(&gHookToken) == Gdiplus::Ok;
  return true;
}

void GdiplusStop() {
  if (!gToken) return;
  // Unhooking needs the token of a successful hook call and must come before the shutdown.
  if (gHooked && gOutput.NotificationUnhook) gOutput.NotificationUnhook(gHookToken);
  gHooked = false;
  Gdiplus::GdiplusShutdown(gToken);
  gToken = 0;
}

bool GdiplusRunning() { return gToken != 0; }

void RegisterGdiplusUnit() {
  static bool done = false;
  if (done) return;
  done = true;
  // The start result is dropped here; if it failed, the first allocation of a wrapper object tries
  // again.
  RegisterUnit("GDIPicture", urGdiPlus, [] { GdiplusStart(); }, [] { GdiplusStop(); });
}

void* TGdiplusBase::operator new(std::size_t size) {
  void* p = gp::GdipAlloc(size);
  if (!p) {
    // GDI+ not started yet (or shut down): start it and try once more.
    GdiplusStart();
    p = gp::GdipAlloc(size);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void TGdiplusBase::operator delete(void* p) {
  if (p) gp::GdipFree(p);
}

TGPImage::TGPImage(IStream* stream, bool useEmbeddedColorManagement) {
  Gdiplus::GpImage* img = nullptr;
  auto st = useEmbeddedColorManagement ? gp::GdipLoadImageFromStreamICM(stream, &img)
                                       : gp::GdipLoadImageFromStream(stream, &img);
  if (st != Gdiplus::Ok) {
    // Written on failure only, so the last error stays readable after later calls that succeed.
    lastStatus_ = st;
    img = nullptr;
  }
  native_ = img;
}

TGPImage::~TGPImage() {
  if (native_) gp::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(native_));
}

int TGPImage::Width() const {
  UINT w = 0;
  if (!native_) return 0;
  if (auto st = gp::GdipGetImageWidth(static_cast<Gdiplus::GpImage*>(native_), &w)) lastStatus_ = st;
  return static_cast<int>(w);
}

int TGPImage::Height() const {
  UINT h = 0;
  if (!native_) return 0;
  if (auto st = gp::GdipGetImageHeight(static_cast<Gdiplus::GpImage*>(native_), &h)) lastStatus_ = st;
  return static_cast<int>(h);
}

int TGPImage::GetFormat() const {
  if (!native_) return gifUnknown;
  GUID g{};
  if (auto st = gp::GdipGetImageRawFormat(static_cast<Gdiplus::GpImage*>(native_), &g)) {
    lastStatus_ = st;
    return gifUnknown;
  }
  // The published image-format identifiers differ only in their first field:
  // b96b3caa memory BMP, then BMP, EMF, WMF, JPEG, PNG, GIF, TIFF, EXIF in
  // turn, and b96b3cb5 icon.
  if (g.Data2 != 0x0728 || g.Data3 != 0x11d3) return gifUnknown;
  if (g.Data1 == 0xb96b3cb5u) return gifIcon;
  // Unsigned subtraction makes identifiers below the first one wrap to huge values, so the single
  // upper test rejects both sides. JPEG ends in cae, which gives 4 and so gifJpeg, 5. The icon
  // lies 11 above the first, outside the run, and is therefore tested beforehand.
  unsigned n = g.Data1 - 0xb96b3caau;
  return n <= 8 ? static_cast<int>(n) + 1 : gifUnknown;
}

TGPGraphics::TGPGraphics(HDC dc) {
  Gdiplus::GpGraphics* g = nullptr;
  if (auto st = gp::GdipCreateFromHDC(dc, &g)) {
    lastStatus_ = st;
    g = nullptr;
  }
  native_ = g;
}

TGPGraphics::~TGPGraphics() {
  if (native_) gp::GdipDeleteGraphics(static_cast<Gdiplus::GpGraphics*>(native_));
}

int TGPGraphics::DrawImageRect(TGPImage* image, double x, double y, double width, double height) {
  // Drawing without a graphics object or a loaded image is reported as a status, not raised.
  if (!native_ || !image || !image->Native()) return lastStatus_ = Gdiplus::InvalidParameter;
  auto st = gp::GdipDrawImageRect(static_cast<Gdiplus::GpGraphics*>(native_),
                                  static_cast<Gdiplus::GpImage*>(image->Native()), static_cast<float>(x),
                                  static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
  if (st) lastStatus_ = st;
  return st;
}

}  // namespace kelnor
