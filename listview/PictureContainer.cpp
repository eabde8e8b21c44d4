/*
 * Keeps each picture as its encoded bytes and decodes them again whenever a size or a drawing is
 * needed. Every successful load ends in Decode, which reads GIF frame geometry from the bytes and
 * gets the size from GDI+ or, when ListPicturesInWorker() is true, asks the worker for it. Draw
 * follows the same split: it paints at once, or blends a kept rendering and otherwise asks for
 * one. Worker answers return through TakeWorkerAnswer, where a generation number ties them to the
 * bytes and frame they were asked for. The container finds pictures by name, the cache by source
 * address.
 */
#include "listview/PictureContainer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/base/SysUtils.h"
#include "framework/graphics/MetafileRecords.h"

#include "listview/GdiplusBase.h"
#include "listview/PictureWorker.h"

namespace kelnor {

namespace {

// A movable global block holding bytes, wrapped into a stream that frees it.
// Raises when the block cannot be had; null stream when COM refuses.
IStream* StreamOverBytes(const std::vector<uint8_t>& bytes, bool& complete) {
  complete = false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) throw Exception("Could not allocate memory for image");
  IStream* stream = nullptr;
  // TRUE makes the stream own the block, so it is freed by hand only when no stream was made.
  if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK || !stream) {
    GlobalFree(block);
    return nullptr;
  }
  ULONG written = 0;
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  complete = written == bytes.size();
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end; a decoder must start at the first byte.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Low byte first: 0x40 0x01 gives 320. A word that would run past the end reads as 0.
uint16_t Word16(const std::vector<uint8_t>& b, size_t at) {
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}

// Positions of the image separators that directly follow a graphic control
// extension: 0x21 0xF9 0x04, four bytes of data, the block terminator, then
// 0x2C; only where at least 9 bytes follow the separator.
std::vector<size_t> GifFrameStarts(const std::vector<uint8_t>& b) {
  std::vector<size_t> starts;
  // The offsets are added on the left because subtracting 17 from the size of a short file would
  // wrap around. A match at 13 puts the separator at 21 and needs at least 31 bytes, so Decode can
  // read the frame's four words behind it.
  for (size_t i = 0; i + 8 + 9 < b.size(); ++i) {
    if (b[i] == 0x21 && b[i + 1] == 0xF9 && b[i + 2] == 0x04 && b[i + 8] == 0x2C) starts.push_back(i + 8);
  }
  return starts;
}

// What a picture the worker could not draw shows in its place.
const char* const kCannotShow = "kan bestand niet laden";
constexpr COLORREF kRefusalFace = RGB(255, 236, 236);
constexpr COLORREF kRefusalInk = RGB(176, 0, 0);
constexpr size_t kKeptRenderings = 4;

// Atomic because the starting thread raises one and the download threads the other. A start is
// counted after the thread exists, so the finished count can be ahead for a moment.
std::atomic<int> downloadsStarted{0};
std::atomic<int> downloadsFinished{0};

// The thread an asynchronous address load starts. It fetches nothing (the
// list cells load their pictures synchronously, and no other caller needs a
// transfer), so the picture it was started for stays empty and busy; it
// touches no picture, since the picture may be gone before it runs, and it
// frees itself when done.
class TPictureDownloadThread {
 public:
  static void Start() {
    auto thread = std::make_unique<TPictureDownloadThread>();
    HANDLE h = CreateThread(nullptr, 0, &TPictureDownloadThread::Run, thread.get(), 0, nullptr);
    if (!h) return;
    // From here Run owns the object and may already have deleted it; release() only drops the
    // pointer. Had CreateThread failed, the unique_ptr would have freed it.
    thread.release();
    downloadsStarted.fetch_add(1);
    CloseHandle(h);
  }

 private:
  static DWORD WINAPI Run(void* self) noexcept {
    delete static_cast<TPictureDownloadThread*>(self);
    downloadsFinished.fetch_add(1);
    return 0;
  }
};

}  // namespace

int PictureDownloadsStarted() { return downloadsStarted.load(); }
int PictureDownloadsFinished() { return downloadsFinished.load(); }

// ---- THTMLPicture ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(THTMLPicture, TGraphic)

THTMLPicture::THTMLPicture() = default;

THTMLPicture::~THTMLPicture() {
  if (asked_) ForgetListPicture(this);
}

// Raising the generation makes TakeWorkerAnswer drop answers still under way; the kept renderings
// and the refusal belong to the old bytes or frame and go too.
void THTMLPicture::ForgetWorkerPictures() {
  ++generation_;
  renderings_.clear();
  refusal_.clear();
  if (asked_) ForgetListPicture(this);
  asked_ = false;
}

// -1 means not counted yet; frames are numbered from 1.
void THTMLPicture::ResetFrames() {
  frameTotal_ = frameCount2_ = frameCount3_ = -1;
  frame_ = 1;
}

void THTMLPicture::LoadFromStream(TStream* stream) {
  if (!stream) return;
  sourceName_.clear();
  int64_t size = stream->Size();
  bytes_.assign(static_cast<size_t>(size), 0);
  stream->SetPosition(0);
  if (size > 0) stream->ReadBuffer(bytes_.data(), size);
  // Set before Decode, which turns it back on for a metafile it rejects. The frame total is reset
  // here too, because Decode counts the frames of the new bytes.
  holdsNothing_ = false;
  frameTotal_ = -1;
  Decode();
  Changed(this);
}

void THTMLPicture::SaveToStream(TStream* stream) {
  if (stream && !bytes_.empty()) stream->WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
}

// No exception leaves this method. The file is read before any field changes, so an unreadable one
// leaves the old bytes and name in place, yet Draw shows nothing because holdsNothing_ is set.
void THTMLPicture::LoadFromFile(const AnsiString& fileName) {
  try {
    TMemoryStream ms;
    ms.LoadFromFile(fileName);
    sourceName_ = fileName;
    bytes_.assign(static_cast<const uint8_t*>(ms.Memory()), static_cast<const uint8_t*>(ms.Memory()) + ms.Size());
    holdsNothing_ = false;
    frameTotal_ = -1;
    Decode();
    Changed(this);
  } catch (...) {
    holdsNothing_ = true;
  }
}

void THTMLPicture::LoadFromResourceName(HINSTANCE instance, const AnsiString& name) {
  // Type 10 is RT_RCDATA. A missing resource leaves the picture as it was.
  if (!FindResourceA(instance, name.c_str(), MAKEINTRESOURCEA(10))) return;
  TResourceStream rs(instance, name, MAKEINTRESOURCEA(10));
  LoadFromStream(&rs);
}

void THTMLPicture::LoadFromAddress(const AnsiString& address) {
  AnsiString up = UpperCase(address);
  if (up.rfind("RES://", 0) == 0) {
    sourceAddress_ = address;
    AnsiString rest = address.substr(6);
    if (!rest.empty()) LoadFromResourceName(GetModuleHandleA(nullptr), rest);
  } else if (up.rfind("FILE://", 0) == 0) {
    sourceAddress_ = address;
    AnsiString rest = address.substr(7);
    if (!rest.empty()) LoadFromFile(rest);
  } else if (!asynchronous_) {
    downloadAddress_ = address;
    sourceAddress_ = address;
  } else if (!downloadBusy_) {
    downloadAddress_ = address;
    sourceAddress_ = address;
    downloadBusy_ = true;
    TPictureDownloadThread::Start();
  }
}

void THTMLPicture::Assign(TPersistent* source) {
  // Needed here although Decode does it too: Decode returns early on empty bytes, and a null or
  // empty source must not leave old renderings behind.
  ForgetWorkerPictures();
  bytes_.clear();
  holdsNothing_ = true;
  width_ = height_ = 0;
  ResetFrames();
  if (!source) return;
  // Tested before TGraphic, which this class derives from: that branch would carry over only the
  // bytes and lose the frame, stretch and address.
  if (auto* p = dynamic_cast<THTMLPicture*>(source)) {
    stretch_ = p->stretch_;
    frame_ = p->frame_;
    sourceAddress_ = p->sourceAddress_;
    sourceName_ = p->sourceName_;
    bytes_ = p->bytes_;
    holdsNothing_ = p->holdsNothing_;
    Decode();
    Changed(this);
    return;
  }
  if (auto* pic = dynamic_cast<TPicture*>(source)) {
    if (!pic->Graphic()) return;
    TMemoryStream ms;
    pic->Graphic()->SaveToStream(&ms);
    LoadFromStream(&ms);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    TMemoryStream ms;
    g->SaveToStream(&ms);
    LoadFromStream(&ms);
    return;
  }
  TGraphic::Assign(source);
}

bool THTMLPicture::IsGIF() const {
  // "GIF8" begins both GIF87a and GIF89a.
  return bytes_.size() >= 5 && std::memcmp(bytes_.data(), "GIF8", 4) == 0;
}

// Counted once and kept until frameTotal_ is reset. Gives -1 for other formats, and 0 for a GIF in
// which GifFrameStarts finds nothing.
int THTMLPicture::GetFrameCount() {
  if (frameTotal_ < 0 && IsGIF()) frameTotal_ = static_cast<int>(GifFrameStarts(bytes_).size());
  return IsGIF() ? frameTotal_ : -1;
}

// The number is not range-checked: outside 1 to the frame count, Decode leaves the frame rectangle
// at zero.
void THTMLPicture::SetFrame(int v) {
  frame_ = v;
  if (!bytes_.empty()) {
    Decode();
    if (OnFrameChange) OnFrameChange(this);
  }
}

void THTMLPicture::Decode() {
  if (bytes_.empty()) return;
  // GDI+ plays a metafile's records as the system does, trusting every
  // count they give: one whose records do not hold what they declare holds
  // nothing here.
  try {
    WalkIfMetafile(bytes_.data(), bytes_.size());
  } catch (const EInvalidGraphic&) {
    bytes_.clear();
    holdsNothing_ = true;
    width_ = height_ = 0;
    return;
  }
  width_ = height_ = 0;
  frameX_ = frameY_ = frameW_ = frameH_ = 0;
  animWidth_ = animHeight_ = 0;
  if (IsGIF() && GetFrameCount() > 0) {
    // The GIF header holds the overall width at byte 6 and the height at byte 8.
    animWidth_ = Word16(bytes_, 6);
    animHeight_ = Word16(bytes_, 8);
    std::vector<size_t> starts = GifFrameStarts(bytes_);
    if (frame_ >= 1 && frame_ <= static_cast<int>(starts.size())) {
      // The +1 steps over the separator to left, top, width and height, two bytes each: with a
      // separator at 21 they are read at 22, 24, 26 and 28.
      size_t at = starts[static_cast<size_t>(frame_ - 1)] + 1;
      frameX_ = Word16(bytes_, at);
      frameY_ = Word16(bytes_, at + 2);
      frameW_ = Word16(bytes_, at + 4);
      frameH_ = Word16(bytes_, at + 6);
    }
  }
  ForgetWorkerPictures();
  if (ListPicturesInWorker()) {
    // GDI+ decodes the whole picture to tell its size: the worker does.
    asked_ = true;
    // 0 by 0 asks for the size alone; width and height stay 0 until the answer comes.
    AskListPicture(this, generation_, 0, 0);
    return;
  }
  bool complete = false;
  IStream* stream = StreamOverBytes(bytes_, complete);
  if (!stream) return;
  {
    TGPImage* img = new TGPImage(stream);
    width_ = img->Width();
    height_ = img->Height();
    // The image goes before the stream, since GDI+ may read from the stream as long as the image
    // lives.
    delete img;
  }
  stream->Release();
}

void THTMLPicture::Draw(TCanvas* canvas, const RECT& rect) {
  if (holdsNothing_ || bytes_.empty()) return;
  if (ListPicturesInWorker()) {
    if (!refusal_.empty()) {
      DrawRefusal(canvas, rect);
      return;
    }
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    // Only a rendering of exactly this size is used; none is stretched.
    for (const TRendering& r : renderings_)
      if (r.Width == w && r.Height == h) {
        BlendListPixels(canvas->Handle(), rect, r.Pixels);
        return;
      }
    // Nothing shows until the worker drew it at this size.
    asked_ = true;
    // Each Draw at a size not yet kept asks again and paints nothing.
    AskListPicture(this, generation_, w, h);
    return;
  }
  bool complete = false;
  IStream* stream = StreamOverBytes(bytes_, complete);
  if (!stream) return;
  if (complete) {
    TGPImage* img = new TGPImage(stream);
    try {
      if (img->GetFormat() == gifBmp) {
        // Bitmaps go through the platform bitmap so that they draw transparent.
        TMemoryStream ms;
        ms.WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
        ms.SetPosition(0);
        TBitmap bmp;
        bmp.LoadFromStream(&ms);
        bmp.SetTransparent(true);
        canvas->StretchDraw(rect, &bmp);
      } else {
        TGPGraphics g(canvas->Handle());
        g.DrawImageRect(img, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      }
    } catch (...) {
      // Both are raw pointers, so an exception while drawing must free them here before it travels
      // on.
      delete img;
      stream->Release();
      throw;
    }
    delete img;
  }
  stream->Release();
}

void THTMLPicture::TakeWorkerAnswer(uint64_t generation, int askedWidth, int askedHeight, const TDrawResult& result,
                                    int w, int h, std::vector<uint32_t> pixels) {
  if (generation != generation_) return;
  if (result.Status != TDrawStatus::Shown) {
    AnsiString reason = DrawWorkerEndedBecause(result.Status);
    // For these two the result's own message replaces the general reason.
    if (result.Status == TDrawStatus::TooLarge || result.Status == TDrawStatus::Refused) reason = result.Message;
    refusal_ = reason.empty() ? AnsiString(kCannotShow) : AnsiString(kCannotShow) + " - " + reason;
    renderings_.clear();
    // A picture without a size would get no room to show the refusal; a known size is kept. The
    // refusal stays until ForgetWorkerPictures, and Draw shows it without asking again.
    if (width_ <= 0 || height_ <= 0) {
      width_ = RefusalWidth;
      height_ = RefusalHeight;
    }
    return;
  }
  if (askedWidth == 0 && askedHeight == 0) {
    // Clamped before the cast, so an oversized value ends at INT32_MAX instead of turning
    // negative.
    width_ = int(std::clamp<int64_t>(result.PictureWidth, 0, INT32_MAX));
    height_ = int(std::clamp<int64_t>(result.PictureHeight, 0, INT32_MAX));
    return;
  }
  // The pixel count must match the size exactly, as Draw passes on the pixels with only the
  // rectangle; the product is taken in size_t so that it cannot overflow int.
  if (w != askedWidth || h != askedHeight || pixels.size() != size_t(w) * size_t(h)) return;
  // A few sizes are kept: the same picture in cells of other sizes.
  if (renderings_.size() >= kKeptRenderings) renderings_.erase(renderings_.begin());
  renderings_.push_back(TRendering{w, h, std::move(pixels)});
}

void THTMLPicture::DrawRefusal(TCanvas* canvas, const RECT& rect) const {
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  HBRUSH face = CreateSolidBrush(kRefusalFace);
  FillRect(dc, &rect, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(kRefusalInk);
  FrameRect(dc, &rect, frame);
  DeleteObject(frame);
  RECT text{rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2};
  SelectObject(dc, canvas->Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kRefusalInk);
  // Room for two lines: the reason wraps; less: one line, cut at its end.
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // With a line height of 13 the text needs 26 pixels, so the rectangle must be at least 30 high
  // after the inset of 2 at top and bottom.
  const bool wraps = text.bottom - text.top >= 2 * metrics.tmHeight;
  const std::wstring wide(refusal_.begin(), refusal_.end());  // the program's own ASCII text
  DrawTextW(dc, wide.c_str(), int(wide.size()), &text,
            DT_NOPREFIX | DT_END_ELLIPSIS | (wraps ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
  RestoreDC(dc, saved);
}

// ---- TPictureItem / TPictureCollection / TPictureContainer ----------------------------------

KELNOR_IMPLEMENT(TPictureItem, TCollectionItem)

TPictureItem::TPictureItem(TCollection* collection) : TCollectionItem(collection) { picture_ = CreatePicture(); }

TPictureItem::~TPictureItem() { delete picture_; }

THTMLPicture* TPictureItem::CreatePicture() { return new THTMLPicture(); }

void TPictureItem::Assign(TPersistent* source) {
  if (auto* i = dynamic_cast<TPictureItem*>(source)) {
    name_ = i->name_;
    tag_ = i->tag_;
    // Copies the content, not the pointer: each item deletes its own picture.
    picture_->Assign(i->picture_);
    return;
  }
  TCollectionItem::Assign(source);
}

KELNOR_IMPLEMENT(TPictureCollection, TOwnedCollection)

TPictureCollection::TPictureCollection(TPictureContainer* owner)
    : TOwnedCollection(owner, TPictureItem::StaticClass()) {}

KELNOR_IMPLEMENT(TPictureContainer, TComponent)

TPictureContainer::TPictureContainer(TComponent* owner) : TComponent(owner) { items_ = CreateItems(); }

TPictureContainer::~TPictureContainer() { delete items_; }

TPictureCollection* TPictureContainer::CreateItems() { return new TPictureCollection(this); }

// Case is ignored and the first match wins; the item still owns the picture returned. Null when no
// name matches.
THTMLPicture* TPictureContainer::PictureByName(const AnsiString& name) {
  AnsiString want = UpperCase(name);
  for (int i = 0; i < items_->Count(); ++i)
    if (UpperCase(items_->Items(i)->Name()) == want) return items_->Items(i)->Picture();
  return nullptr;
}

// ---- THTMLPictureCache ----------------------------------------------------------------------

THTMLPicture* THTMLPictureCache::AppendPicture() {
  // The new picture is empty and belongs to the cache; PictureByAddress finds it once its source
  // address is set.
  items_.push_back(new THTMLPicture());
  return items_.back();
}

// Unlike names in the container, addresses must match exactly, including case.
THTMLPicture* THTMLPictureCache::PictureByAddress(const AnsiString& address) const {
  for (THTMLPicture* p : items_)
    if (p->SourceAddress() == address) return p;
  return nullptr;
}

// Pointers handed out by AppendPicture or PictureByAddress are dangling after this.
void THTMLPictureCache::ClearPictureCache() {
  for (THTMLPicture* p : items_) delete p;
  items_.clear();
}

}  // namespace kelnor
