// The PNG image object: writing PNG streams, drawing with transparency,
// assignment to and from bitmaps, palettes and pixel access.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/base/Guards.h"
#include "imaging/PngChunkFields.h"
#include "imaging/PngImage.h"
#include "imaging/PngRows.h"

namespace kelnor {

using namespace pngrows;

// Returns a reference to the one static maker, so assigning through it changes how AssignTo and
// KeyColourApart create their bitmaps. The default passes no file mapping, which makes the system
// allocate the pixels and free them with DeleteObject.
TPngCopyDibMaker& PngCopyDibMaker() {
  static TPngCopyDibMaker make = [](const BITMAPINFO* info, void** bits) {
    HDC screen = GetDC(nullptr);
    HBITMAP made = CreateDIBSection(screen, info, DIB_RGB_COLORS, bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    return made;
  };
  return make;
}

namespace {

// Gives back a chunk that is not yet in the owner's list; the caller must add it. The chunk type
// comes from the class name and is set when that name has the four characters a PNG type needs.
template <class C>
C* MakeChunk(TPNGObject* owner) {
  C* c = new C(owner);
  AnsiString name = TChunk::NameOfClass(C::StaticClass());
  if (name.size() == 4) c->SetChunkType(name.c_str());
  return c;
}

// Deflates the filtered rows and writes IDAT chunks as the buffer fills.
class IdatWriter {
 public:
  // The limit becomes the size of the output buffer, and so the largest data length one IDAT chunk
  // can have. If deflateInit fails, the throw leaves the constructor and the destructor does not
  // run, so deflateEnd is not called on a stream that was never set up.
  IdatWriter(TStream* stream, int level, int limit) : stream_(stream), out_(size_t(limit)) {
    if (deflateInit(&zs_, level) != Z_OK) RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
    zs_.next_out = out_.data();
    zs_.avail_out = static_cast<uInt>(out_.size());
  }
  ~IdatWriter() { deflateEnd(&zs_); }
  // Returns once zlib has taken the whole input, so the caller may reuse its buffer straight away.
  // Compressed bytes may still wait inside zlib or in out_ until a later call or Finish.
  void Feed(const uint8_t* data, size_t n, int flush = Z_NO_FLUSH) {
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(n);
    for (;;) {
      int r = deflate(&zs_, flush);
      // A full buffer goes out as one chunk and is reset before the exit tests, so the loop can't
      // end with a full buffer left behind.
      if (zs_.avail_out == 0) Emit(out_.size());
      if (flush == Z_FINISH) {
        if (r == Z_STREAM_END) break;
        // Z_BUF_ERROR means no progress was possible in this round, not a broken stream, so the
        // loop tries again with the emptied buffer.
        if (r < 0 && r != Z_BUF_ERROR) RaisePngError<EPNGZLIBError>(EPNGZLIBErrorText);
      } else if (zs_.avail_in == 0 && zs_.avail_out > 0) {
        break;
      }
    }
  }
  void Finish() {
    Feed(nullptr, 0, Z_FINISH);
    // What is left after the last full chunk. When the stream ended exactly at a full buffer, Feed
    // has already emitted it and this is 0, so no empty IDAT is written.
    size_t used = out_.size() - zs_.avail_out;
    if (used) Emit(used);
  }

 private:
  // Writes length, type, data and CRC as PNG frames them, then hands the whole buffer back to
  // zlib. Deflate must not run between filling the buffer and this reset, or it would have no room
  // to write.
  void Emit(size_t n) {
    uint8_t head[8];
    PutBE32(head, static_cast<uint32_t>(n));
    std::memcpy(head + 4, "IDAT", 4);
    stream_->WriteBuffer(head, 8);
    stream_->WriteBuffer(out_.data(), int64_t(n));
    // The CRC covers the type and the data but not the length, hence head + 4. It starts with all
    // bits set and is inverted at the end, after both parts have run through it.
    uint32_t crc = PngUpdateCrc(0xFFFFFFFFu, head + 4, 4);
    crc = PngUpdateCrc(crc, out_.data(), n) ^ 0xFFFFFFFFu;
    uint8_t c[4];
    PutBE32(c, crc);
    stream_->WriteBuffer(c, 4);
    zs_.next_out = out_.data();
    zs_.avail_out = static_cast<uInt>(out_.size());
  }
  TStream* stream_;
  // Value-initialised because deflateInit reads the allocator fields, where null selects zlib's
  // own. The zlib state points back to this struct, so an IdatWriter must not be copied or moved.
  z_stream zs_{};
  std::vector<uint8_t> out_;
};

}  // namespace

// ---- Chunk writing -------------------------------------------------------------

void TChunk::WriteFrame(TStream* stream, const char* type, const uint8_t* data, uint32_t size) {
  WriteChunkFrame(stream, type, data, size);
}

// The base version writes the data as it stands. Overrides first rebuild the data from their
// fields, so a changed field reaches the stream without a separate update step.
bool TChunk::WriteChunk(TStream* stream) { return WriteData(stream); }

// The depth is widened before the header bytes are built, so that it matches the rows the IDAT
// chunk writes later. Interlacing comes from the owner when there is one, the same value
// TChunkIDAT::WriteChunk uses; the two must agree or the file can't be decoded.
bool TChunkIHDR::WriteChunk(TStream* stream) {
  WidenTwoBitDepth();  // the DIB holds 4-bit pixels
  pngfields::WriteHeader(*this, Owner() ? Owner()->Interlacing : InterlaceMethod);
  return WriteData(stream);
}

// Rebuilds the entries from the header's colour table, three bytes per entry in red, green, blue
// order: 16 entries give 48 bytes. The inverse gamma map takes the colours back to their stored
// values. Needs an owner with a header.
bool TChunkPLTE::WriteChunk(TStream* stream) {
  TChunkIHDR* h = OwnerHeader();
  const uint8_t* inv = Owner()->InverseGammaMap;
  ResizeData(uint32_t(count_) * 3);
  for (int i = 0; i < count_; ++i) {
    const RGBQUAD& q = h->Colors()[i];
    Data()[i * 3] = inv[q.rgbRed];
    Data()[i * 3 + 1] = inv[q.rgbGreen];
    Data()[i * 3 + 2] = inv[q.rgbBlue];
  }
  return WriteData(stream);
}

bool TChunktRNS::WriteChunk(TStream* stream) {
  // PaletteValues stands for at most 256 entries, so a longer chunk goes out with its own bytes
  // instead of being filled from it.
  if (DataSize() > 256) return WriteData(stream);
  std::memcpy(Data(), PaletteValues, DataSize());
  TPNGObject* png = Owner();
  if (!png || !png->HasHeader()) return WriteData(stream);
  TChunkIHDR* h = OwnerHeader();
  // For palette images the bytes are alpha values by index and are complete here. Grey and RGB
  // images hold a key colour instead, which has to be encoded again at the header's bit depth and
  // without the gamma.
  if (h->ColorType != COLOR_GRAYSCALE && h->ColorType != COLOR_RGB) return WriteData(stream);
  pngfields::EncodeTransparentKey(*this, h->ColorType == COLOR_RGB, h->BitDepth, png->GammaMap, png->InverseGammaMap);
  return WriteData(stream);
}

// Called from both the IHDR and the IDAT writer. The first call sets the depth to 4, so the second
// returns at once and the transparent key is not widened twice.
void TChunkIHDR::WidenTwoBitDepth() {
  if (BitDepth != 2) return;
  BitDepth = 4;
  // A palette image's tRNS data holds alpha by index, which doesn't depend on the depth. A grey
  // image's holds a sample value, which must follow the new depth to keep matching its pixels.
  if (ColorType != COLOR_GRAYSCALE || !Owner()) return;
  if (TChunktRNS* trns = Owner()->ChunkList->Find<TChunktRNS>(); trns && trns->DataSize() >= 2)
    pngfields::WidenTransparentKey(*trns);
}

bool TChunktIME::WriteChunk(TStream* stream) {
  pngfields::WriteTime(*this);
  return WriteData(stream);
}

bool TChunktEXt::WriteChunk(TStream* stream) {
  pngfields::WriteText(*this);
  return WriteData(stream);
}

// When the field writer returns false the chunk is skipped, yet the result is true, so the
// omission doesn't count as a failure. Without an owner the compression level is 7.
bool TChunkzTXt::WriteChunk(TStream* stream) {
  if (!pngfields::WriteCompressedText(*this, Owner() ? Owner()->DeflateLevel : 7)) return true;  // left out
  return WriteData(stream);
}

// Gathers what WriteImageData needs from the header and the owner, then streams the rows straight
// out instead of building the chunk's data in memory. One call may produce several IDAT chunks.
bool TChunkIDAT::WriteChunk(TStream* stream) {
  TPNGObject* png = Owner();
  TChunkIHDR* h = OwnerHeader();
  // Must come before bitDepth is read below, for the case that this chunk is written without the
  // header chunk having gone first.
  h->WidenTwoBitDepth();
  ImageDataSource src;
  src.colorType = h->ColorType;
  src.bitDepth = h->BitDepth;
  src.width = static_cast<int>(h->Width);
  src.height = static_cast<int>(h->Height);
  src.dibBits = h->BitmapInfo()->bmiHeader.biBitCount;
  src.inverseGamma = png->InverseGammaMap;
  src.filters = png->EncodeFilters;
  src.level = png->DeflateLevel;
  src.limit = png->IdatLimit();
  src.interlacing = png->Interlacing;
  // Both callbacks hold the bare object pointer, which is enough because WriteImageData finishes
  // with them before it returns.
  src.dibRow = [png](int y) -> const uint8_t* { return png->RowAddress(y); };
  src.alphaRow = [png](int y) -> const uint8_t* { return png->AlphaRow(y); };
  WriteImageData(stream, src);
  return true;
}

namespace pngrows {

// Each row passes through three steps: convert turns DIB pixels into PNG samples in cur, emitRow
// filters them against prev and picks a result, and the writer deflates that into IDAT chunks.
// Interlaced images run the same steps once per Adam7 pass with a narrower row.
void WriteImageData(TStream* stream, const ImageDataSource& src) {
  const uint8_t ct = src.colorType, depth = src.bitDepth;
  const int width = src.width, height = src.height;
  const int dibBits = src.dibBits;
  const uint8_t* inv = src.inverseGamma;
  const TFilters filters = src.filters;
  const int rowBytes = RowBytesFor(ct, depth, width);
  // The distance in bytes to the matching byte of the pixel on the left, which the filters use.
  // Pixels smaller than a byte count as 1; a 16-bit RGB pixel gives 6.
  const int pixelBytes = depth < 8 ? 1 : RowBytesFor(ct, depth, 1);

  // The extra byte at the front holds the filter type, so a row can be fed to zlib in one piece.
  std::vector<uint8_t> cur(size_t(rowBytes) + 1), prev(size_t(rowBytes) + 1);
  std::vector<uint8_t> out[5];
  // Bit f of the set enables filter f. A buffer left empty tells emitRow to skip that filter.
  // Filter 0 needs no buffer, since prev holds the plain row by the time it is wanted.
  for (int f = 1; f <= 4; ++f)
    if (filters & (1u << f)) out[f].assign(size_t(rowBytes) + 1, 0);
  IdatWriter writer(stream, src.level, src.limit);
  // GDI may still have batched drawing for the DIB; it must be carried out before the pixels are
  // read through memory.
  GdiFlush();

  // One DIB row (the pixels start, start + step, ...) as PNG samples.
  auto convert = [&](uint8_t* dst, int y, int start, int step, int count) {
    const uint8_t* dib = src.dibRow(y);
    const uint8_t* alpha = src.alphaRow(y);
    switch (ct) {
      case COLOR_GRAYSCALE:
      case COLOR_PALETTE:
        if (depth == 16) {
          for (int k = 0, x = start; k < count; ++k, x += step) {
            // The DIB keeps 8 bits of a 16-bit sample. They become the high byte, which comes
            // first in PNG, and the low byte is 0: 0xAB is written as AB 00.
            dst[k * 2] = dib[x];
            dst[k * 2 + 1] = 0;
          }
        } else if (step == 1 && start == 0) {
          // A run of neighbouring pixels from column 0 is already packed as PNG wants it. Besides
          // plain rows this serves the last Adam7 pass, which takes whole rows.
          std::memcpy(dst, dib, size_t(RowBytesFor(ct, depth, count)));
        } else {
          // Indices are set one by one and may fill just part of the last byte. Clearing first
          // keeps bits of an earlier row out of the rest: three 4-bit pixels leave the low half of
          // the second byte at 0.
          std::memset(dst, 0, size_t(RowBytesFor(ct, depth, count)));
          for (int k = 0, x = start; k < count; ++k, x += step) SetDibIndex(dst, k, depth, DibIndex(dib, x, dibBits));
        }
        break;
      case COLOR_RGB:
      case COLOR_RGBALPHA: {
        // Bytes per sample: 1 at depth 8, 2 at depth 16.
        const int s = depth / 8;
        const int n = ct == COLOR_RGB ? 3 : 4;
        for (int k = 0, x = start; k < count; ++k, x += step) {
          uint8_t* p = dst + k * n * s;
          const uint8_t* d = dib + x * 3;
          if (s == 1) {
            // The DIB stores blue first and PNG red first, so the order is swapped. The colours
            // were stored through the gamma map and are taken back here; alpha is not a colour and
            // passes unchanged.
            p[0] = inv[d[2]];
            p[1] = inv[d[1]];
            p[2] = inv[d[0]];
            if (n == 4) p[3] = alpha[x];
          } else {
            p[0] = inv[d[2]];
            p[1] = 0;
            p[2] = inv[d[1]];
            p[3] = 0;
            p[4] = inv[d[0]];
            p[5] = 0;
            if (n == 4) {
              p[6] = alpha[x];
              p[7] = 0;
            }
          }
        }
        break;
      }
      case COLOR_GRAYSCALEALPHA: {
        const int s = depth / 8;
        for (int k = 0, x = start; k < count; ++k, x += step) {
          // Grey samples lie in the DIB as stored, with the gamma held in the colour table, so no
          // inverse map is applied. At depth 16 a pixel takes four bytes: grey, 0, alpha, 0.
          dst[k * 2 * s] = dib[x];
          dst[k * 2 * s + s] = alpha[x];
          if (s == 2) dst[k * 4 + 1] = dst[k * 4 + 3] = 0;
        }
        break;
      }
    }
  };

  // Filters the current row, keeps it as the previous one and feeds the
  // chosen filter's output.
  auto emitRow = [&](int n) {
    // Skips the filter type byte, so index 0 is the first sample byte in both rows.
    const uint8_t* c = cur.data() + 1;
    const uint8_t* p = prev.data() + 1;
    const int bpp = pixelBytes;
    for (int f = 1; f <= 4; ++f) {
      if (out[f].empty()) continue;
      uint8_t* o = out[f].data() + 1;
      for (int i = 0; i < n; ++i) {
        // For the first pixel there is nothing to the left, and PNG counts those bytes as 0. The
        // decoder assumes the same, so this must not change.
        int left = i >= bpp ? c[i - bpp] : 0;
        int upLeft = i >= bpp ? p[i - bpp] : 0;
        int pred = 0;
        switch (f) {
          case 1: pred = left; break;
          case 2: pred = p[i]; break;
          // The sum is taken as int, so it can exceed 255 before halving: left 200 and above 101
          // give 301, then 150.
          case 3: pred = (left + p[i]) >> 1; break;
          case 4: pred = PaethPredictor(left, p[i], upLeft); break;
        }
        // The difference wraps modulo 256, and the decoder's addition wraps back: 5 minus a
        // prediction of 10 is stored as 251, and 251 + 10 gives 5 again.
        o[i] = uint8_t(c[i] - pred);
      }
    }
    // Must follow the filter loop, which still needs the row above. From here prev holds the
    // current row unfiltered, both as the output of filter 0 and as the row above for the next
    // call.
    std::memcpy(prev.data() + 1, c, size_t(n));
    int chosen = 0;
    // With no filter set, or with just filter 0, the row goes out plain and the scoring is
    // skipped.
    if (filters != 0 && filters != FilterBit(pfNone)) {
      int only = -1, members = 0;
      for (int f = 0; f <= 4; ++f)
        if (filters & (1u << f)) {
          ++members;
          only = f;
        }
      if (members == 1) {
        chosen = only;
      } else {
        int best = 0;
        for (int f = 0; f <= 4; ++f) {
          if (!(filters & (1u << f))) continue;
          const uint8_t* o = f == 0 ? prev.data() + 1 : out[f].data() + 1;
          int score = 0;
          // Counts bytes equal to one of the two before them, as a cheap guess at how well the row
          // deflates. For 7 7 7 3 7 the third and the last byte match, which scores 2.
          for (int j = 2; j < n; ++j)
            if (o[j] == o[j - 1] || o[j] == o[j - 2]) ++score;
          // The strict comparison lets the lower filter number win a tie.
          if (score > best) {
            best = score;
            chosen = f;
          }
        }
      }
    }
    uint8_t* row = chosen == 0 ? prev.data() : out[chosen].data();
    // The type byte is put in just for the call and the old value restored afterwards. Feed has
    // consumed the row by then, so both the restore and the reuse of the buffer can't alter the
    // output.
    uint8_t saved = row[0];
    row[0] = uint8_t(chosen);
    writer.Feed(row, size_t(n) + 1);
    row[0] = saved;
  };

  if (src.interlacing == 0) {
    for (int y = 0; y < height; ++y) {
      convert(cur.data() + 1, y, 0, 1, width);
      emitRow(rowBytes);
    }
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      // Rounds up the number of columns the pass takes. At width 10 the first pass, from column 0
      // in steps of 8, gives (10 + 8 - 0 - 1) / 8 = 2; the second, from column 4, gives 13 / 8 =
      // 1.
      int passWidth = (width + kAdamColStep[pass] - kAdamColStart[pass] - 1) / kAdamColStep[pass];
      int passRowBytes = RowBytesFor(ct, depth, passWidth);
      // A pass without columns contributes nothing to the stream, not even filter type bytes. At
      // width 1 the second pass gives 4 / 8 = 0 columns.
      if (passRowBytes <= 0) continue;
      // PNG filters each pass as an image of its own, so the row above its first row counts as
      // zeros.
      std::fill(prev.begin(), prev.end(), 0);
      for (int y = kAdamRowStart[pass]; y < height; y += kAdamRowStep[pass]) {
        convert(cur.data() + 1, y, kAdamColStart[pass], kAdamColStep[pass], passWidth);
        emitRow(passRowBytes);
      }
    }
  }
  // Ends the deflate stream. Without it the tail of the data and the zlib checksum would be
  // missing from the file.
  writer.Finish();
}

}  // namespace pngrows

// Writes the signature and then the chunks in list order, so the list must already be in the order
// PNG demands. IHDR has to come first for another reason too: writing it settles the bit depth the
// later chunks encode with.
void TPNGObject::SaveToStream(TStream* stream) {
  stream->WriteBuffer(
      "\x89"
      "PNG\r\n\x1a\n",
      8);
  for (int i = 0; i < ChunkList->Count(); ++i) ChunkList->Item(i)->WriteChunk(stream);
}

// ---- Copying -----------------------------------------------------------------

void TChunkIHDR::CopyChunk(TChunk* source) {
  auto* s = dynamic_cast<TChunkIHDR*>(source);
  if (!s) RaisePngError<EPngError>(EPNGCannotAssignChunkText);
  SetChunkType("IHDR");
  Width = s->Width;
  Height = s->Height;
  BitDepth = s->BitDepth;
  ColorType = s->ColorType;
  CompressionMethod = s->CompressionMethod;
  FilterMethod = s->FilterMethod;
  InterlaceMethod = s->InterlaceMethod;
  PrepareImage();
  // Lets pending GDI drawing on either image finish before the pixels are copied through memory.
  GdiFlush();
  std::memcpy(imageData_, s->imageData_, size_t(bytesPerRow_) * Height);
  // The alpha plane is taken over when both images have one of the same size; otherwise the plane
  // made by PrepareImage stays.
  if (!alpha_.empty() && s->alpha_.size() == alpha_.size()) alpha_ = s->alpha_;
  keyMask_ = s->keyMask_;
  std::memcpy(keyMaskLevels_, s->keyMaskLevels_, sizeof(keyMaskLevels_));
  std::memcpy(bitmapInfo_.colors, s->bitmapInfo_.colors, sizeof(bitmapInfo_.colors));
}

// The count is enough here: the colours live in the header's table and arrive with
// TChunkIHDR::CopyChunk, and WriteChunk rebuilds the data bytes from them.
void TChunkPLTE::CopyChunk(TChunk* source) {
  auto* s = dynamic_cast<TChunkPLTE*>(source);
  if (!s) RaisePngError<EPngError>(EPNGCannotAssignChunkText);
  SetChunkType("PLTE");
  count_ = s->count_;
}

void TChunkgAMA::CopyChunk(TChunk* source) {
  auto* s = dynamic_cast<TChunkgAMA*>(source);
  if (!s) RaisePngError<EPngError>(EPNGCannotAssignChunkText);
  SetChunkType("gAMA");
  SetGamma(s->Gamma());
}

// The base class copies the raw data; the decoded alpha values and the flag are kept beside it and
// need their own copy. A source of another class gets just the base copy.
void TChunktRNS::CopyChunk(TChunk* source) {
  TChunk::CopyChunk(source);
  if (auto* s = dynamic_cast<TChunktRNS*>(source)) {
    std::memcpy(PaletteValues, s->PaletteValues, sizeof(PaletteValues));
    BitTransparency = s->BitTransparency;
  }
}

void TChunktIME::CopyChunk(TChunk* source) {
  TChunk::CopyChunk(source);
  if (auto* s = dynamic_cast<TChunktIME*>(source)) pngfields::CopyTime(*this, *s);
}

void TChunktEXt::CopyChunk(TChunk* source) {
  TChunk::CopyChunk(source);
  if (auto* s = dynamic_cast<TChunktEXt*>(source)) {
    Keyword = s->Keyword;
    Text = s->Text;
  }
}

void TPNGObject::CopyPng(TPNGObject* source) {
  // Copying an image to itself must stop here, because RemoveAllChunks would destroy the source
  // before it is read.
  if (source == this) return;
  Interlacing = source->Interlacing;
  SetIdatLimit(source->IdatLimit());
  DeflateLevel = source->DeflateLevel;
  EncodeFilters = source->EncodeFilters;
  RemoveAllChunks();
  for (int i = 0; i < source->ChunkList->Count(); ++i) {
    TChunk* src = source->ChunkList->Item(i);
    // The source chunk's class makes the new chunk, so the copy has the same type. It joins the
    // list before CopyChunk runs, so the list holds it even if copying throws.
    TChunk* c = src->ChunkClassOf().make(this);
    ChunkList->Add(c);
    c->CopyChunk(src);
  }
  Changed(this);
}

// ---- Assignment ----------------------------------------------------------------

void TPNGObject::Assign(TPersistent* source) {
  if (auto* png = dynamic_cast<TPNGObject*>(source)) {
    CopyPng(png);
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
    // A copy that is not selected into any DC, as reading its bits needs.
    TBitmap copy;
    copy.Assign(bmp);
    // The transparent colour is resolved with ColorToRGB because it may be a system colour
    // constant, whose low bytes are not red, green and blue.
    AssignFromBitmapHandle(copy.Handle(), bmp->Transparent(), ColorToRGB(bmp->TransparentColor()));
    return;
  }
  TGraphic::Assign(source);
}

// The mirror of Assign. A bitmap gets a DIB of its own with the same layout as the header's, so
// the pixels can be copied in one block.
void TPNGObject::AssignTo(TPersistent* dest) {
  if (auto* png = dynamic_cast<TPNGObject*>(dest)) {
    png->CopyPng(this);
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(dest)) {
    // Without a picture there is nothing to convert: the conversion error,
    // not an empty bitmap.
    if (!HasHeader()) {
      TPersistent::AssignTo(dest);
      return;
    }
    TChunkIHDR* h = HeaderChunk();
    void* bits = nullptr;
    HBITMAP copy = PngCopyDibMaker()(h->BitmapInfo(), &bits);
    // The copy is the bitmap's once handed over; until then it is ours to
    // free, also when making the key's copy runs out of memory.
    auto freeCopy = ScopeExit([&] {
      if (copy) DeleteObject(copy);
    });
    if (!copy || !bits) RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
    GdiFlush();
    std::memcpy(bits, h->ImageData(), size_t(h->BytesPerRow()) * h->Height);
    // Without a key colour the bitmap is handed over as opaque. Partial alpha is not carried over:
    // the bitmap receives the plain colours.
    if (TransparencyKind() != ptmBit) {
      // The exchange sets copy to null, so the scope guard finds nothing to free once the bitmap
      // has the handle.
      bmp->SetHandle(std::exchange(copy, nullptr));
      bmp->SetTransparent(false);
      return;
    }
    TColor key = SingleTransparentColour();
    // KeyColourApart may change key along with making a new bitmap, so the colour set below must
    // be read after this call. The guard refers to the variable, and so covers the replacement as
    // well.
    if (HBITMAP apart = KeyColourApart(key)) {
      DeleteObject(copy);
      copy = apart;
    }
    bmp->SetHandle(std::exchange(copy, nullptr));
    bmp->SetTransparentColor(key);
    bmp->SetTransparent(true);
    return;
  }
  TGraphic::AssignTo(dest);
}

// A bitmap knows its transparent pixels by their colour alone. The key
// pixels of a grey or RGB image read from a file are known by their samples
// as stored; once the gamma map or the cut to 8 bits has passed, another
// pixel may show the same colour. In that case the copy is made 24-bit with
// the key pixels in a colour no other pixel has (in a picture that shows
// every colour, the one the fewest others show), which becomes key; null
// when the colour of the key names the key pixels alone.
HBITMAP TPNGObject::KeyColourApart(TColor& key) {
  const uint8_t* mask = CurrentKeyMask();
  // Without a mask the key pixels are known by colour alone, so there is nothing to tell apart.
  if (!mask) return nullptr;
  TChunkIHDR* h = HeaderChunk();
  const int W = int(h->Width), H = int(h->Height);
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  // Gives a pixel's colour as 0xRRGGBB. A COLORREF has red in the lowest byte, which is why the
  // key is rearranged below before the two are compared.
  auto shown = [&](const uint8_t* row, int x) -> uint32_t {
    if (bits == 24) return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    const RGBQUAD& q = h->Colors()[DibIndex(row, x, bits)];
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
  };
  const COLORREF k = ColorToRGB(key);
  const uint32_t keyShown = uint32_t(GetRValue(k)) << 16 | uint32_t(GetGValue(k)) << 8 | GetBValue(k);
  GdiFlush();
  uint32_t free = keyShown;
  // The visitor goes over the pixels that are not key pixels, in whatever colour they show. The
  // call tells whether the key's colour is also used among them and leaves the replacement colour
  // in free.
  const bool apartNeeded = ColourForKeyPixels(
      keyShown,
      [&](auto&& visit) {
        for (int y = 0; y < H; ++y) {
          const uint8_t* row = RowAddress(y);
          const uint8_t* m = mask + size_t(y) * W;
          for (int x = 0; x < W; ++x)
            if (!m[x]) visit(shown(row, x));
        }
      },
      free);
  if (!apartNeeded) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = W;
  // A positive height makes the DIB bottom-up, so the copy loop below has to place row y at H - 1
  // - y.
  bi.bmiHeader.biHeight = H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP apart = PngCopyDibMaker()(&bi, &p);
  if (!apart || !p) {
    if (apart) DeleteObject(apart);
    RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
  }
  // DIB rows are padded to a multiple of four bytes: at width 5, 15 bytes become 16.
  const size_t stride = (size_t(W) * 3 + 3) & ~size_t(3);
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = RowAddress(y);
    const uint8_t* m = mask + size_t(y) * W;
    uint8_t* d = static_cast<uint8_t*>(p) + size_t(H - 1 - y) * stride;
    for (int x = 0; x < W; ++x) {
      const uint32_t c = m[x] ? free : shown(row, x);
      d[x * 3] = uint8_t(c);
      d[x * 3 + 1] = uint8_t(c >> 8);
      d[x * 3 + 2] = uint8_t(c >> 16);
    }
  }
  // The caller's key changes together with the bitmap; the old colour would no longer match the
  // key pixels.
  key = RGB(free >> 16, (free >> 8) & 0xFF, free & 0xFF);
  return apart;
}

// Replaces the whole picture with a fresh set of chunks read from the bitmap. The handle is
// checked before the old chunks are removed, so a bad handle raises with the present image
// untouched.
void TPNGObject::AssignFromBitmapHandle(HBITMAP bitmap, bool transparent, TColor transparentColor) {
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof(info), &info)) RaisePngError<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
  RemoveAllChunks();
  auto* header = MakeChunk<TChunkIHDR>(this);
  ChunkList->Add(header);
  // Bits per pixel may be spread over planes: four planes of one bit make 4. Below 16 the image
  // gets a palette, with 2 to 4 bits stored as 4 and 5 or more as 8; from 16 up it becomes 8-bit
  // RGB.
  const int bpp = info.bmBitsPixel * info.bmPlanes;
  header->Width = static_cast<uint32_t>(info.bmWidth);
  header->Height = static_cast<uint32_t>(std::abs(info.bmHeight));
  if (bpp < 16) {
    header->ColorType = COLOR_PALETTE;
    header->BitDepth = static_cast<uint8_t>(bpp <= 1 ? 1 : bpp <= 4 ? 4 : 8);
  } else {
    header->ColorType = COLOR_RGB;
    header->BitDepth = 8;
  }
  header->CompressionMethod = 0;
  header->InterlaceMethod = 0;
  Interlacing = 0;
  TChunkPLTE* plte = nullptr;
  // The chunks are added in the order a PNG file needs, as SaveToStream writes them in list order:
  // palette and transparency before the pixels, IEND last.
  if (bpp < 16) {
    plte = MakeChunk<TChunkPLTE>(this);
    ChunkList->Add(plte);
  }
  TChunktRNS* trns = nullptr;
  if (transparent) {
    trns = MakeChunk<TChunktRNS>(this);
    ChunkList->Add(trns);
  }
  ChunkList->Add(MakeChunk<TChunkIDAT>(this));
  ChunkList->Add(MakeChunk<TChunkIEND>(this));
  // Needs the size, colour type and depth set above, and provides the memory and the BITMAPINFO
  // that GetDIBits fills.
  header->PrepareImage();
  HDC screen = GetDC(nullptr);
  BITMAPINFO* bi = header->BitmapInfo();
  // GetDIBits can write to the header it is given, so ours is kept and put back. The colour table
  // it fills in behind the header stays.
  BITMAPINFOHEADER saved = bi->bmiHeader;
  GetDIBits(screen, bitmap, 0, header->Height, header->ImageData(), bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  bi->bmiHeader = saved;
  if (plte) plte->SetCount(1 << header->BitDepth);
  // Has to follow GetDIBits, because for a palette image the key is looked up in the colour table
  // just read.
  if (trns) {
    std::memset(trns->PaletteValues, 255, sizeof(trns->PaletteValues));
    trns->SetSingleTransparentColour(transparentColor);
  }
  Changed(this);
}

// Writes a single key colour in the form the colour type asks for and sizes the chunk to match.
// The colour must be plain RGB, as its bytes are taken without ColorToRGB.
void TChunktRNS::SetSingleTransparentColour(TColor color) {
  TChunkIHDR* h = OwnerHeader();
  std::memset(PaletteValues, 0, sizeof(PaletteValues));
  BitTransparency = true;
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  switch (h->ColorType) {
    case COLOR_GRAYSCALE:
      ResizeData(2);
      PaletteValues[0] = 0;
      PaletteValues[1] = uint8_t(r);
      break;
    case COLOR_RGB:
      // Three 16-bit values with the high byte first, so an 8-bit sample goes into the second byte
      // of its pair: red 255, green 128, blue 0 become 00 FF 00 80 00 00.
      ResizeData(6);
      PaletteValues[1] = uint8_t(r);
      PaletteValues[3] = uint8_t(g);
      PaletteValues[5] = uint8_t(b);
      break;
    case COLOR_PALETTE: {
      int entries = 1 << std::min<int>(h->BitmapInfo()->bmiHeader.biBitCount, 8);
      int found = 0;
      for (int i = 0; i < entries; ++i) {
        const RGBQUAD& q = h->Colors()[i];
        if (q.rgbRed == r && q.rgbGreen == g && q.rgbBlue == b) {
          found = i;
          break;
        }
      }
      // Entries before the match are opaque, and the match keeps the 0 set at the start. The chunk
      // ends there, since PNG treats entries beyond it as opaque: a match at 3 gives 255 255 255
      // 0. Of equal colours the first is taken.
      for (int i = 0; i < found; ++i) PaletteValues[i] = 255;
      ResizeData(static_cast<uint32_t>(found + 1));
      break;
    }
  }
  std::memcpy(Data(), PaletteValues, DataSize());
}

// Grey and RGB images change to the type with an alpha plane, which means a new DIB, so their
// pixels are saved first. Palette images get their alpha from a tRNS chunk instead. The new alpha
// is opaque throughout, and types that have alpha already are left alone.
void TPNGObject::AddAlphaChannel() {
  TChunkIHDR* h = HeaderChunk();
  switch (h->ColorType) {
    case COLOR_GRAYSCALE: {
      // Grey with alpha exists only at 8 and 16 bits: fewer bits become 8.
      const int oldBits = h->BitmapInfo()->bmiHeader.biBitCount;
      std::vector<uint8_t> levels(size_t(h->Width) * h->Height);
      GdiFlush();
      for (uint32_t y = 0; y < h->Height; ++y)
        for (uint32_t x = 0; x < h->Width; ++x) {
          int i = DibIndex(RowAddress(int(y)), int(x), oldBits);
          // Spreads small samples over the full range: at 4 bits, 5 becomes 5 * 255 / 15 = 85 and
          // 15 becomes 255.
          levels[y * h->Width + x] = uint8_t(oldBits == 8 ? i : i * 255 / ((1 << oldBits) - 1));
        }
      RGBQUAD colors[256];
      std::memcpy(colors, h->Colors(), sizeof(colors));
      h->ColorType = COLOR_GRAYSCALEALPHA;
      if (h->BitDepth < 8) h->BitDepth = 8;
      h->PrepareImage();
      for (uint32_t y = 0; y < h->Height; ++y) {
        std::memcpy(RowAddress(int(y)), &levels[y * h->Width], h->Width);
        std::memset(AlphaRow(int(y)), 255, h->Width);
      }
      // 8-bit samples keep their values, so the old colour table still fits. Scaled samples now
      // run from 0 to 255 and need a full grey ramp through the gamma map.
      if (oldBits == 8) {
        std::memcpy(h->Colors(), colors, sizeof(colors));
      } else {
        for (int i = 0; i < 256; ++i) h->Colors()[i] = RGBQUAD{GammaMap[i], GammaMap[i], GammaMap[i], 0};
      }
      break;
    }
    case COLOR_RGB: {
      // Both RGB types use the same 24-bit DIB layout, so the saved block fits back unchanged
      // after PrepareImage.
      std::vector<uint8_t> pixels(size_t(h->BytesPerRow()) * h->Height);
      GdiFlush();
      std::memcpy(pixels.data(), h->ImageData(), pixels.size());
      h->ColorType = COLOR_RGBALPHA;
      h->PrepareImage();
      std::memcpy(h->ImageData(), pixels.data(), pixels.size());
      std::memset(h->ImageAlpha(), 255, size_t(h->Width) * h->Height);
      break;
    }
    case COLOR_PALETTE: {
      TChunktRNS* trns = ChunkList->Find<TChunktRNS>();
      if (!trns) trns = ChunkList->Add<TChunktRNS>();
      std::memset(trns->PaletteValues, 255, sizeof(trns->PaletteValues));
      // One alpha value for each index the depth allows, 16 at depth 4.
      trns->ResizeData(1u << std::min<int>(h->BitDepth, 8));
      std::memcpy(trns->Data(), trns->PaletteValues, trns->DataSize());
      trns->BitTransparency = false;
      break;
    }
    default:
      break;
  }
}

// ---- Size, palette, clipboard ----------------------------------------------------

void TPNGObject::SetWidth(int) { RaisePngError<EPngError>(EPNGCannotChangeSizeText); }
void TPNGObject::SetHeight(int) { RaisePngError<EPngError>(EPNGCannotChangeSizeText); }
void TPNGObject::SetSize(int, int) { RaisePngError<EPngError>(EPNGCannotChangeSizeText); }

// Builds the palette on first use and keeps it. The handle belongs to this object, so callers must
// not delete it; SetPalette drops it when the colours change.
HPALETTE TPNGObject::GetPalette() {
  TChunkIHDR* h = HeaderChunk();
  if ((h->ColorType == COLOR_GRAYSCALE || h->ColorType == COLOR_PALETTE) && !CachedPalette) {
    // LOGPALETTE declares room for one entry, so this struct has the same layout with 256. The
    // version 0x300 is the value CreatePalette expects.
    struct {
      WORD version, count;
      PALETTEENTRY entries[256];
    } pal{};
    pal.version = 0x300;
    pal.count = 256;
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD& q = h->Colors()[i];
      pal.entries[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    CachedPalette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
  }
  return CachedPalette;
}

void TPNGObject::SetPalette(HPALETTE palette) {
  TChunkIHDR* h = HeaderChunk();
  if (h->ColorType != COLOR_GRAYSCALE && h->ColorType != COLOR_PALETTE) return;
  PALETTEENTRY entries[256];
  UINT n = GetPaletteEntries(palette, 0, 256, entries);
  // PALETTEENTRY starts with red and RGBQUAD with blue, so the fields are swapped. Table entries
  // past those the palette supplies keep their colours.
  for (UINT i = 0; i < n && i < 256; ++i)
    h->Colors()[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  // A DIB selected into a DC has its own copy of the colour table, which doesn't follow the array
  // in the header.
  if (h->ImageDC()) SetDIBColorTable(h->ImageDC(), 0, 256, h->Colors());
  // The cached palette shows the old colours; dropping it makes GetPalette build a new one.
  if (CachedPalette) DeleteObject(CachedPalette);
  CachedPalette = nullptr;
  Changed(this);
}

void TPNGObject::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE) {
  if (format != CF_BITMAP || !data) RaisePngError<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
  TBitmap temp;
  // The clipboard keeps ownership of its handle, so the bitmap that is freed at the end of this
  // function must be a copy.
  temp.SetHandle(static_cast<HBITMAP>(CopyImage(data, IMAGE_BITMAP, 0, 0, 0)));
  AssignFromBitmapHandle(temp.Handle(), false, 0);
}

// Draws the image onto a new 24-bit bitmap, so transparency is settled against that bitmap's
// background. ReleaseHandle takes the result out of temp, whose destructor would otherwise delete
// what the caller receives.
void TPNGObject::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  TBitmap temp;
  temp.SetPixelFormat(pf24bit);
  temp.SetSize(Width(), Height());
  RECT r{0, 0, Width(), Height()};
  Draw(temp.Canvas(), r);
  format = CF_BITMAP;
  data = temp.ReleaseHandle();
  palette = nullptr;
}

// ---- Pixels ----------------------------------------------------------------------

TColor TPNGObject::ReadPixel(int x, int y) {
  TChunkIHDR* h = HeaderChunk();
  if (x < 0 || y < 0 || x >= int(h->Width) || y >= int(h->Height)) return 0;
  GdiFlush();
  const uint8_t* row = RowAddress(y);
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  switch (h->ColorType) {
    case COLOR_GRAYSCALE: {
      int i = DibIndex(row, x, bits);
      // The sample is first scaled to 0 to 255, then mapped: at 4 bits, 9 gives 9 * 255 / 15 =
      // 153. At 8 bits the scaling changes nothing.
      int g = GammaMap[i * 255 / ((1 << bits) - 1)];
      return RGB(g, g, g);
    }
    case COLOR_PALETTE: {
      int i = DibIndex(row, x, bits);
      TChunkPLTE* plte = ChunkList->Find<TChunkPLTE>();
      // The DIB's table can be larger than the palette of the file, so an index past the palette
      // is reported instead of showing an undefined entry.
      if (!plte || i >= plte->Count()) RaisePngError<EPngError>(EPNGUnknownPalEntryText);
      const RGBQUAD& q = h->Colors()[i];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case COLOR_GRAYSCALEALPHA: {
      // The grey sample indexes the ramp made through the gamma map, as
      // every other colour type's samples pass through it.
      const RGBQUAD& q = h->Colors()[row[x]];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case COLOR_RGB:
    case COLOR_RGBALPHA:
      return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
  }
  return 0;
}

// Stores the colour in the form the DIB uses: the nearest palette index, a grey sample, or blue,
// green and red. Alpha is not changed, and positions outside the image are ignored.
void TPNGObject::WritePixel(int x, int y, TColor color) {
  TChunkIHDR* h = HeaderChunk();
  if (x < 0 || y < 0 || x >= int(h->Width) || y >= int(h->Height)) return;
  GdiFlush();
  uint8_t* row = RowAddress(y);
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  switch (h->ColorType) {
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE: {
      UINT i = GetNearestPaletteIndex(GetPalette(), ColorToRGB(color));
      SetDibIndex(row, x, bits, int(i) & ((1 << bits) - 1));
      break;
    }
    // The colour table applies the gamma when the sample is shown, so the inverse map goes in
    // here. Red alone stands for the grey level.
    case COLOR_GRAYSCALEALPHA: row[x] = InverseGammaMap[GetRValue(ColorToRGB(color))]; break;
    case COLOR_RGB:
    case COLOR_RGBALPHA:
      row[x * 3] = GetBValue(color);
      row[x * 3 + 1] = GetGValue(color);
      row[x * 3 + 2] = GetRValue(color);
      break;
  }
  // A pixel written is the key when it has the key's colour.
  if (uint8_t* mask = CurrentKeyMask())
    mask[size_t(y) * h->Width + x] = ColorToRGB(color) == ColorToRGB(SingleTransparentColour());
}

// The mask decides when there is one, since another pixel may share the key's colour. Otherwise
// the colours are compared, and a position outside the image is not a key pixel.
bool TPNGObject::IsKeyPixel(int x, int y) {
  TChunkIHDR* h = HeaderChunk();
  if (x < 0 || y < 0 || x >= int(h->Width) || y >= int(h->Height)) return false;
  if (const uint8_t* mask = CurrentKeyMask()) return mask[size_t(y) * h->Width + x] != 0;
  return ColorToRGB(ReadPixel(x, y)) == ColorToRGB(SingleTransparentColour());
}

// ---- Drawing -------------------------------------------------------------------------

void TPNGObject::Draw(TCanvas* canvas, const RECT& rect) {
  if (!HasHeader() || !canvas) return;
  HDC dc = canvas->Handle();
  switch (TransparencyKind()) {
    case ptmNone: DrawOpaque(dc, rect); break;
    case ptmBit: DrawWithTransparentColour(dc, rect); break;
    case ptmPartial: DrawBlended(dc, rect); break;
  }
}

void TPNGObject::DrawOpaque(HDC dc, const RECT& rect) {
  TChunkIHDR* h = HeaderChunk();
  GdiFlush();
  // COLORONCOLOR drops lines when shrinking instead of combining them, which would distort
  // colours. The DC belongs to the caller, so its mode is put back.
  int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, int(h->Width),
                int(h->Height), h->ImageData(), h->BitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}

namespace {

// A 32-bit top-down DIB in a memory DC, freed on every path.
struct Work32 {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  Work32(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The negative height makes the DIB top-down. With 32-bit pixels, whose rows need no padding,
    // row y then starts at bits + y * w.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    if (dc) bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!dc || !bmp || !p) {
      // The destructor doesn't run when a constructor throws, so what was made so far is freed
      // here.
      Free();
      RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
    }
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bmp);
  }
  ~Work32() { Free(); }
  void Free() {
    // The bitmap must leave the DC before it is deleted, as GDI doesn't delete a selected one. The
    // fields are cleared afterwards, so a second call does nothing.
    if (dc && old) SelectObject(dc, old);
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
    dc = nullptr;
    bmp = nullptr;
    old = nullptr;
  }
};

}  // namespace

// Takes the target area into a work bitmap, overwrites it with the scaled pixels that are not key
// pixels, and copies it back in one go, which avoids flicker. The target DC must therefore be
// readable.
void TPNGObject::DrawWithTransparentColour(HDC dc, const RECT& rect) {
  TChunkIHDR* h = HeaderChunk();
  const int w = rect.right - rect.left, hgt = rect.bottom - rect.top;
  if (w <= 0 || hgt <= 0) return;
  const int W = int(h->Width), H = int(h->Height);
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  const COLORREF key = ColorToRGB(SingleTransparentColour());
  // The work bitmap's pixels are 0x00RRGGBB, while a COLORREF has red lowest, so the key is
  // rearranged for the comparison.
  const uint32_t keyPixel = (uint32_t(GetRValue(key)) << 16) | (uint32_t(GetGValue(key)) << 8) | GetBValue(key);
  const uint8_t* keyMask = CurrentKeyMask();
  Work32 work(w, hgt);
  BitBlt(work.dc, 0, 0, w, hgt, dc, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  std::vector<int> sx(size_t(w), 0);
  // Nearest source column for each target column, worked out once for the rows to share. From 4 to
  // 10 columns, x = 3 gives 12 / 10 = 1 and x = 9 gives 3, so the index stays below W. The 64-bit
  // product can't overflow.
  for (int x = 0; x < w; ++x) sx[size_t(x)] = int(int64_t(x) * W / w);
  for (int y = 0; y < hgt; ++y) {
    const int sy = int(int64_t(y) * H / hgt);
    const uint8_t* row = RowAddress(sy);
    const uint8_t* keyRow = keyMask ? keyMask + size_t(sy) * W : nullptr;
    uint32_t* dst = work.bits + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const int px = sx[size_t(x)];
      uint32_t c;
      if (bits == 24) {
        c = (uint32_t(row[px * 3 + 2]) << 16) | (uint32_t(row[px * 3 + 1]) << 8) | row[px * 3];
      } else {
        const RGBQUAD& q = h->Colors()[DibIndex(row, px, bits)];
        c = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
      }
      // With a mask the stored samples decide, without one the shown colour does. Skipped pixels
      // keep the background that was copied in.
      if (keyRow ? !keyRow[px] : c != keyPixel) dst[x] = c;
    }
  }
  BitBlt(dc, rect.left, rect.top, w, hgt, work.dc, 0, 0, SRCCOPY);
}

// Mixes the image with the background at its own size, starting at the rectangle's top left
// corner; the right and bottom edges are not used.
void TPNGObject::DrawBlended(HDC dc, const RECT& rect) {
  TChunkIHDR* h = HeaderChunk();
  const int W = int(h->Width), H = int(h->Height);
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  Work32 work(W, H);
  BitBlt(work.dc, 0, 0, W, H, dc, rect.left, rect.top, SRCCOPY);
  // The background copy may still be batched, and the loop reads the work bitmap's memory
  // directly.
  GdiFlush();
  TChunkPLTE* plte = ChunkList->Find<TChunkPLTE>();
  TChunktRNS* trns = ChunkList->Find<TChunktRNS>();
  const int entries = plte ? plte->Count() : 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = RowAddress(y);
    const uint8_t* alpha = AlphaRow(y);
    uint32_t* dst = work.bits + size_t(y) * W;
    for (int x = 0; x < W; ++x) {
      int r, g, b, a;
      if (h->ColorType == COLOR_PALETTE) {
        int i = DibIndex(row, x, bits);
        // Raising here leaves the target untouched, as it is written by the last call alone, and
        // the destructor of work frees the bitmap.
        if (i >= entries) RaisePngError<EPngError>(EPNGUnknownPalEntryText);
        const RGBQUAD& q = h->Colors()[i];
        r = q.rgbRed;
        g = q.rgbGreen;
        b = q.rgbBlue;
        // Alpha comes by palette index; without a tRNS chunk the entries count as opaque.
        a = trns ? trns->PaletteValues[i] : 255;
      } else if (bits == 24) {
        b = row[x * 3];
        g = row[x * 3 + 1];
        r = row[x * 3 + 2];
        a = alpha ? alpha[x] : 255;
      } else {
        const RGBQUAD& q = h->Colors()[row[x]];  // the grey ramp through the gamma map
        r = q.rgbRed;
        g = q.rgbGreen;
        b = q.rgbBlue;
        a = alpha ? alpha[x] : 255;
      }
      const uint32_t d = dst[x];
      const int db = d & 0xFF, dg = (d >> 8) & 0xFF, dr = (d >> 16) & 0xFF;
      // Adding 255 before the shift makes both ends exact: alpha 255 gives the image's value and
      // alpha 0 the background's. With 200 over 100 at alpha 128 it is (25600 + 12700 + 255) >> 8
      // = 150.
      const int nb = (b * a + db * (255 - a) + 255) >> 8;
      const int ng = (g * a + dg * (255 - a) + 255) >> 8;
      const int nr = (r * a + dr * (255 - a) + 255) >> 8;
      dst[x] = (uint32_t(nr) << 16) | (uint32_t(ng) << 8) | uint32_t(nb);
    }
  }
  BitBlt(dc, rect.left, rect.top, W, H, work.dc, 0, 0, SRCCOPY);
}

}  // namespace kelnor
