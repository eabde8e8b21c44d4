#include "listview/PictureWorker.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "listview/GdiplusBase.h"
#include "listview/PictureContainer.h"

namespace kelnor {

namespace {

// A top-down 32-bit DIB section of w x h for dc, its pixels in bits.
HBITMAP NewTopDownDib(HDC dc, int w, int h, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// ---- The worker's side ------------------------------------------------------------------

// A top-down 32-bit DIB section of w x h filled with one colour.
struct TGroundDib {
  TGroundDib(int w, int h, COLORREF ground) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = NewTopDownDib(dc, w, h, reinterpret_cast<void**>(&bits));
    if (!dc || !bitmap || !bits) throw Exception("Could not allocate memory for image");
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(ground);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~TGroundDib() {
    if (old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  TGroundDib(const TGroundDib&) = delete;
  TGroundDib& operator=(const TGroundDib&) = delete;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
};

// Draws the picture's bytes into dc's w x h as the window's process drew
// them: a bitmap through the platform bitmap, transparent, anything else
// by GDI+.
void DrawListPictureOn(HDC dc, const uint8_t* bytes, size_t count, TGPImage& image, int w, int h) {
  if (image.GetFormat() == gifBmp) {
    TMemoryStream ms;
    ms.WriteBuffer(bytes, static_cast<int64_t>(count));
    ms.SetPosition(0);
    TBitmap bmp;
    bmp.LoadFromStream(&ms);
    bmp.SetTransparent(true);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.StretchDraw(RECT{0, 0, w, h}, &bmp);
    canvas.SetHandle(nullptr);
  } else {
    TGPGraphics g(dc);
    g.DrawImageRect(&image, 0, 0, w, h);
  }
  GdiFlush();
}

// The worker's drawer: the picture's own size and, for a size asked, its
// pixels with their coverage (premultiplied alpha), found by drawing it
// once on black and once on white: what lets the ground through differs.
void DrawListPicture(const TDrawJob& job, TDrawOutput& out) {
  GdiplusStart();
  IStream* stream = nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, job.ByteCount);
  if (!block) throw Exception("Could not allocate memory for image");
  if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK || !stream) {
    GlobalFree(block);
    throw Exception("Could not allocate memory for image");
  }
  struct TRelease {
    IStream* s;
    ~TRelease() { s->Release(); }
  } release{stream};
  ULONG written = 0;
  stream->Write(job.Bytes, static_cast<ULONG>(job.ByteCount), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::unique_ptr<TGPImage> image(new TGPImage(stream));
  out.Result.Status = TDrawStatus::Shown;
  out.Result.PictureWidth = image->Width();
  out.Result.PictureHeight = image->Height();
  const int w = job.Width, h = job.Height;
  if (w <= 0 || h <= 0 || !image->Native()) return;
  if (int64_t(w) * h > DrawWorkerMaxPixels) {
    out.Result = {TDrawStatus::TooLarge,
                  "te groot om te tekenen (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)"};
    return;
  }
  TGroundDib black(w, h, RGB(0, 0, 0)), white(w, h, RGB(255, 255, 255));
  DrawListPictureOn(black.dc, job.Bytes, job.ByteCount, *image, w, h);
  DrawListPictureOn(white.dc, job.Bytes, job.ByteCount, *image, w, h);
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t b = black.bits[i], wh = white.bits[i];
    int through = 0;
    for (int shift = 0; shift < 24; shift += 8)
      through = std::max(through, int((wh >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    const uint32_t alpha = uint32_t(255 - std::clamp(through, 0, 255));
    out.Pixels[i] = (b & 0xFFFFFF) | (alpha << 24);
  }
  out.Width = w;
  out.Height = h;
}

// ---- The window's side ------------------------------------------------------------------

struct TListAsk {
  THTMLPicture* Picture = nullptr;
  uint64_t Generation = 0;
  int Width = 0, Height = 0;
  bool Same(const TListAsk& o) const {
    return Picture == o.Picture && Generation == o.Generation && Width == o.Width && Height == o.Height;
  }
};

// How often the window looks at the worker while a picture is drawn.
constexpr UINT kListPollMs = 10;

struct TListPictureQueue {
  TDrawWorker worker;
  std::deque<TListAsk> waiting;
  std::optional<TListAsk> current;  // Picture null: dropped, the answer is ignored
  UINT_PTR timer = 0;
  std::map<int, std::function<void()>> listeners;
  int nextListener = 1;
};

// Never freed: a list view freed late in the program's end still finds
// it. Its worker ends with the program all the same (its job object).
TListPictureQueue& Queue() {
  static TListPictureQueue* queue = new TListPictureQueue;
  return *queue;
}

void CALLBACK ListPictureTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
  try {
    PollListPictures();
  } catch (...) {
    // A timer of the system's: nothing may unwind through it; the next
    // tick looks again.
  }
}

void SendNext() {
  TListPictureQueue& q = Queue();
  while (!q.current && !q.waiting.empty()) {
    TListAsk ask = q.waiting.front();
    q.waiting.pop_front();
    if (!ask.Picture || ask.Picture->Generation() != ask.Generation) continue;
    q.current = ask;
    const auto& bytes = ask.Picture->Bytes();
    q.worker.Draw(dkListPicture, ask.Picture->SourceName(), bytes.data(), bytes.size(), ask.Width, ask.Height, 0);
  }
  if ((q.current || !q.waiting.empty()) && !q.timer) q.timer = SetTimer(nullptr, 0, kListPollMs, ListPictureTimer);
  if (!q.current && q.waiting.empty() && q.timer) {
    KillTimer(nullptr, q.timer);
    q.timer = 0;
  }
}

}  // namespace

void RegisterListPictureDrawer() { RegisterDrawer(dkListPicture, DrawListPicture); }

bool ListPicturesInWorker() { return DrawWorkerProgram(); }

void AskListPicture(THTMLPicture* picture, uint64_t generation, int width, int height) {
  TListPictureQueue& q = Queue();
  const TListAsk ask{picture, generation, width, height};
  if (q.current && q.current->Same(ask)) return;
  for (const TListAsk& waiting : q.waiting)
    if (waiting.Same(ask)) return;
  q.waiting.push_back(ask);
  SendNext();
}

void ForgetListPicture(THTMLPicture* picture) {
  TListPictureQueue& q = Queue();
  q.waiting.erase(
      std::remove_if(q.waiting.begin(), q.waiting.end(), [picture](const TListAsk& a) { return a.Picture == picture; }),
      q.waiting.end());
  if (q.current && q.current->Picture == picture) {
    // Its bytes are gone: the drawing is dropped and the next one starts.
    q.worker.Cancel();
    q.current.reset();
  }
  SendNext();
}

bool ListPicturesPending() {
  const TListPictureQueue& q = Queue();
  return q.current.has_value() || !q.waiting.empty();
}

void PollListPictures() {
  TListPictureQueue& q = Queue();
  if (!q.current) {
    SendNext();
    return;
  }
  TDrawResult result;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (!q.worker.Poll(result, [&](int w, int h, const uint32_t* p) {
        width = w;
        height = h;
        pixels.assign(p, p + size_t(w) * size_t(h));
      }))
    return;
  const TListAsk ask = *q.current;
  q.current.reset();
  if (ask.Picture)
    ask.Picture->TakeWorkerAnswer(ask.Generation, ask.Width, ask.Height, result, width, height, std::move(pixels));
  SendNext();
  // A listener may remove itself or add another.
  const auto listeners = q.listeners;
  for (const auto& [id, listener] : listeners)
    if (listener) listener();
}

TDrawWorker& ListPictureWorker() { return Queue().worker; }

void BlendListPixels(HDC dc, const RECT& rect, const std::vector<uint32_t>& pixels) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = NewTopDownDib(memory, w, h, &bits);
  if (memory && bitmap && bits && pixels.size() == size_t(w) * size_t(h)) {
    std::memcpy(bits, pixels.data(), pixels.size() * 4);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, w, h, memory, 0, 0, w, h, blend);
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
}

int AddListPictureListener(std::function<void()> listener) {
  TListPictureQueue& q = Queue();
  q.listeners[q.nextListener] = std::move(listener);
  return q.nextListener++;
}

void RemoveListPictureListener(int id) { Queue().listeners.erase(id); }

}  // namespace kelnor
