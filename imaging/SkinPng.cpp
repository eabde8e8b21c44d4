/*
 * Reads a PNG file into a list of chunk layers, decodes the pixels into a GDI DIB section, and
 * encodes the layers again when they are written. ReadLayers creates one layer per chunk through
 * the class registry and lets the layer read itself, so chunks take effect in file order. The
 * header layer must come first: it owns the DIB, the alpha plane and the low bytes of 16-bit
 * samples, and the other layers reach it through the owner. A gAMA layer fills the owner's gamma
 * tables, which palette and pixel layers apply on reading and undo on writing, so it has to
 * precede them.
 */
#include "imaging/SkinPng.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/PngChunkFields.h"
#include "imaging/PngRows.h"

namespace kelnor {

KELNOR_IMPLEMENT(TskPngLayerOwner, TObject)
KELNOR_IMPLEMENT(TskPngPointerList, TObject)
KELNOR_IMPLEMENT(TskPngLayer, TObject)
KELNOR_IMPLEMENT(TskPngLayerIEND, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayerIHDR, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayerpHYs, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayergAMA, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayerPLTE, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayertRNS, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayerIDAT, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayertIME, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayertEXt, TskPngLayer)
KELNOR_IMPLEMENT(TskPngLayerzTXt, TskPngLayertEXt)

uint8_t* SkinPngAlphaScanline(SkinPngPicture* picture, int y) {
  // Needs a picture with a header chunk, as neither is tested for null. The alpha plane has one
  // byte per pixel and no row padding, so with a width of 10 row 3 starts at byte 30. The row
  // number is not checked.
  TChunkIHDR* h = picture->HeaderChunk();
  if ((h->ColorType != COLOR_GRAYSCALEALPHA && h->ColorType != COLOR_RGBALPHA) || !h->ImageAlpha()) return nullptr;
  return h->ImageAlpha() + static_cast<ptrdiff_t>(y) * h->Width;
}

namespace {

// Created on first use by StartSkinPng and freed by StopSkinPng. It holds the classes
// CreateSkinLayerForType chooses from.
std::vector<TskPngLayerClass>* registry = nullptr;

// Sets both tables to the identity, so colours pass unchanged until a gAMA chunk is read.
void ResetGammaTables(TskPngLayerOwner* o) {
  for (int i = 0; i < 256; ++i) o->GammaTable[i] = o->InverseGamma[i] = uint8_t(i);
}

}  // namespace

// ---- The owning picture ---------------------------------------------------------

TskPngLayerOwner::TskPngLayerOwner() : Chunks(new TskPngPointerList(this)), Canvas(new TCanvas) {
  ResetGammaTables(this);
}

TskPngLayerOwner::~TskPngLayerOwner() {
  // Has to run while Chunks and Canvas still exist, because it works on both.
  RemoveAllLayers();
  delete Chunks;
  Canvas->SetHandle(nullptr);
  delete Canvas;
}

void TskPngLayerOwner::RemoveAllLayers() {
  // The canvas lets go of the header's DC before the header frees it.
  Canvas->SetHandle(nullptr);
  // Runs backwards, so the header at index 0, which owns the picture's GDI objects, goes last. The
  // list keeps the freed pointers until SetCount(0), so no layer's destructor may walk it.
  for (int i = Chunks->Count() - 1; i >= 0; --i) delete static_cast<TskPngLayer*>(Chunks->Item(i));
  Chunks->SetCount(0);
  // Otherwise the gamma of one picture would colour the next one read into this owner.
  ResetGammaTables(this);
}

// True only once an IEND chunk has been read. On false the layers read so far stay in the list,
// including the one that failed, and the next call or the destructor removes them.
bool TskPngLayerOwner::ReadLayers(TStream* stream) {
  RemoveAllLayers();
  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  uint8_t head[8];
  if (stream->Read(head, 8) != 8 || std::memcmp(head, signature, 8) != 0) return false;
  bool hadIdat = false;
  for (;;) {
    // A chunk starts with a four-byte big-endian length and a four-byte type. After this read the
    // stream stands at the chunk's data, where the layer's ReadChunk expects it.
    if (stream->Read(head, 8) != 8) return false;
    const char* type = reinterpret_cast<const char*>(head + 4);
    const uint32_t length = ReadBE32(head);
    const bool idat = std::memcmp(type, "IDAT", 4) == 0;
    if (idat && hadIdat) {  // what the first IDAT layer did not need
      // Widened to 64 bits so that a length close to the 32-bit limit cannot wrap when the four
      // CRC bytes are added. The CRC of such a surplus chunk is skipped along with its data.
      if (int64_t(length) + 4 > stream->Size() - stream->Position()) return false;
      stream->SetPosition(stream->Position() + length + 4);
      continue;
    }
    TskPngLayer* layer = CreateSkinLayerForType(this, type);
    // Added before it is read, so the list already owns the layer if ReadChunk fails and nothing
    // leaks.
    Chunks->Add(layer);
    if (!layer->ReadChunk(stream, type, length)) return false;
    hadIdat = hadIdat || idat;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
  }
}

TskPngLayerIHDR* TskPngLayerOwner::Header() const {
  // Only the first layer can be the header. An IHDR layer further down the list is not found, and
  // callers must cope with null.
  return dynamic_cast<TskPngLayerIHDR*>(static_cast<TskPngLayer*>(Chunks->Item(0)));
}

// Takes over the palette in every case: the header keeps or deletes it, and without a header it is
// deleted here. Callers must not use or free the handle afterwards.
void TskPngLayerOwner::SetPalette(HPALETTE palette) {
  if (TskPngLayerIHDR* h = Header())
    h->SetPalette(palette);
  else if (palette)
    DeleteObject(palette);
}

// This overload accepts a null picture and a picture without a header, and returns null for both,
// as it does for colour types without alpha.
uint8_t* SkinPngAlphaScanline(TskPngLayerOwner* picture, int y) {
  TskPngLayerIHDR* h = picture ? picture->Header() : nullptr;
  if (!h || (h->ColorType != COLOR_GRAYSCALEALPHA && h->ColorType != COLOR_RGBALPHA)) return nullptr;
  return h->AlphaRow(y);
}

TskPngLayer::TskPngLayer(TObject* owner) : data_(1, 0), owner_(owner) {}

// Cuts the prefix off a class name, so "TskPngLayerIHDR" gives "IHDR". The base class itself gives
// an empty string because nothing follows the prefix. CreateSkinLayerForType matches chunk types
// against this result, so renaming a layer class changes which chunk it handles.
AnsiString TskPngLayer::NameOfClass(TClass cls) {
  const AnsiString& n = cls->ClassName();
  const AnsiString prefix = "TskPngLayer";
  if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0) return n.substr(prefix.size());
  return AnsiString();
}

AnsiString TskPngLayer::ChunkName() const { return NameOfClass(ClassType()); }

void TskPngLayer::ResizeData(uint32_t size) {
  // One byte more than the chunk needs, so Data() is a usable pointer even for an empty chunk.
  // Bytes already present are kept up to the new size.
  data_.resize(size_t(size) + 1, 0);
  dataSize_ = size;
}

bool TskPngLayer::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // The length is never trusted beyond what the stream holds.
  if (size > 0x7FFFFFFFu || int64_t(size) + 4 > stream->Size() - stream->Position()) return false;
  // The buffer gets its size before the data is read, so it has the announced length even when
  // this method later returns false. Overrides that carry on after a failure work on that buffer.
  ResizeData(size);
  if (size && stream->Read(data_.data(), size) != int64_t(size)) return false;
  uint8_t crcBytes[4];
  if (stream->Read(crcBytes, 4) != 4) return false;
  // The CRC covers the type and the data but not the length field.
  return ChunkCrc(chunkType, data_.data(), size) == ReadBE32(crcBytes);
}

// Writes data_ exactly as it stands. Overrides with decoded fields therefore put them back into
// data_ first and call this last.
bool TskPngLayer::WriteChunk(TStream* stream) {
  WriteChunkFrame(stream, type_, data_.data(), dataSize_);
  return true;
}

void TskPngLayer::CopyChunk(TskPngLayer* source) {
  // A source of another class is ignored without an error. The overrides repeat this test before
  // they cast, since returning from here would not stop them.
  if (!SameClass(source)) return;
  std::memcpy(type_, source->type_, 4);
  ResizeData(source->dataSize_);
  std::memcpy(data_.data(), source->data_.data(), dataSize_);
}

// ---- Header and pixels -------------------------------------------------------------

TskPngLayerIHDR::~TskPngLayerIHDR() { FreeImageData(); }

void TskPngLayerIHDR::FreeImageData() {
  if (imageDC_) {
    // The original palette and bitmap go back into the DC first, because GDI objects should not be
    // deleted while a DC still has them selected.
    if (oldPalette_) SelectPalette(imageDC_, oldPalette_, FALSE);
    if (oldBitmap_) SelectObject(imageDC_, oldBitmap_);
    DeleteDC(imageDC_);
  }
  if (imageHandle_) DeleteObject(imageHandle_);
  if (palette_) DeleteObject(palette_);
  imageDC_ = nullptr;
  imageHandle_ = nullptr;
  oldBitmap_ = nullptr;
  palette_ = nullptr;
  oldPalette_ = nullptr;
  // Only cleared, not freed: the pixels belong to the DIB section and went with imageHandle_. With
  // every handle reset, calling this method twice does no harm.
  imageData_ = nullptr;
  alpha_.clear();
  extra_.clear();
}

bool TskPngLayerIHDR::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // The header fields take 13 bytes, so anything shorter is refused.
  if (!TskPngLayer::ReadChunk(stream, chunkType, size) || DataSize() <= 12) return false;
  pngfields::ReadHeader(*this);
  if (Width > 65535 || Height > 65535 || CompressionMethod != 0 || InterlaceMethod > 1) return false;
  // The owner's copy is the one used for decoding and writing. Changing it on the owner therefore
  // changes how the picture is saved.
  if (TskPngLayerOwner* o = Picture()) o->InterlaceMethod = InterlaceMethod;
  return PrepareImage();
}

bool TskPngLayerIHDR::WriteChunk(TStream* stream) {
  // Has to come before the fields are encoded, so that the depth stated in the header agrees with
  // the pixels the IDAT layer writes.
  WidenTwoBitDepth();  // the DIB holds 4-bit pixels
  pngfields::WriteHeader(*this, Picture() ? Picture()->InterlaceMethod : InterlaceMethod);
  return TskPngLayer::WriteChunk(stream);
}

bool TskPngLayerIHDR::PrepareImage() {
  FreeImageData();
  std::memset(&bitmapInfo_, 0, sizeof bitmapInfo_);
  const int bits = TChunkIHDR::DibBitCount(ColorType, BitDepth);
  // A bit count of 0 marks a colour type and depth that cannot be held, so such headers end here
  // along with empty pictures.
  if (bits == 0 || Width == 0 || Height == 0) return false;
  BITMAPINFOHEADER& bh = bitmapInfo_.header;
  bh.biSize = sizeof(BITMAPINFOHEADER);
  bh.biWidth = LONG(Width);
  // A positive height makes the DIB bottom-up in memory, so rows should be reached through
  // RowAddress and not by counting from imageData_.
  bh.biHeight = LONG(Height);
  bh.biPlanes = 1;
  bh.biBitCount = WORD(bits);
  bh.biCompression = BI_RGB;
  // DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4, so a
  // row takes 16 bytes and not 15.
  bytesPerRow_ = ((bits * int(Width) + 31) / 32) * 4;
  if (ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA) alpha_.assign(size_t(Width) * Height, 0);
  // The DIB keeps the high byte of each 16-bit sample. The low bytes go here in rows of the same
  // length, so one offset serves both.
  if (BitDepth == 16) extra_.assign(size_t(bytesPerRow_) * Height, 0);
  HDC screen = GetDC(nullptr);
  imageDC_ = CreateCompatibleDC(screen);
  void* pixels = nullptr;
  imageHandle_ = CreateDIBSection(screen, BitmapInfo(), DIB_RGB_COLORS, &pixels, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!imageDC_ || !imageHandle_ || !pixels) {
    FreeImageData();
    return false;
  }
  imageData_ = static_cast<uint8_t*>(pixels);
  oldBitmap_ = SelectObject(imageDC_, imageHandle_);
  // GDI may batch its drawing, so it is flushed before the pixel memory is touched directly.
  GdiFlush();
  std::memset(imageData_, 0, size_t(bytesPerRow_) * Height);
  TskPngLayerOwner* o = Picture();
  // From here on the owner's canvas draws straight into the DIB, which is why the handle must be
  // cleared before this header is destroyed.
  if (o) o->Canvas->SetHandle(imageDC_);
  // Grey and palette pictures draw through a logical palette: the system
  // halftone palette until a PLTE arrives, or a grey ramp.
  if (bits <= 8) {
    HPALETTE palette = nullptr;
    if (ColorType == COLOR_PALETTE) {
      palette = CreateHalftonePalette(imageDC_);
    } else {
      const int n = BitDepth == 16 ? 256 : 1 << BitDepth;
      // Laid out like LOGPALETTE with room for all 256 entries, since the Windows type declares
      // just one. 0x300 is the version number GDI expects.
      struct {
        WORD version, count;
        PALETTEENTRY entries[256];
      } lp{0x300, WORD(n), {}};
      for (int i = 0; i < n; ++i) {
        // Spreads the shades evenly over 0 to 255: at 4 bits, index 5 gives 5 * 255 / 15 = 85.
        uint8_t v = uint8_t(i * 255 / (n - 1));
        // While a file is loading, no gAMA chunk has been read yet and the table is still the
        // identity. The IDAT layer builds the grey ramp again with the final table.
        if (o) v = o->GammaTable[v];
        lp.entries[i] = PALETTEENTRY{v, v, v, 0};
      }
      palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    }
    SetPalette(palette);
  }
  return true;
}

void TskPngLayerIHDR::SetPalette(HPALETTE palette) {
  // Even when the palette cannot be used it is freed here, because the caller has given it up. The
  // comparison keeps the current palette from being deleted under the header.
  if (!imageDC_ || !palette) {
    if (palette && palette != palette_) DeleteObject(palette);
    return;
  }
  // Matches the DIB's index range, 16 for a 4-bit DIB for example, and is held at 256 for 24-bit
  // pictures.
  const int colours = 1 << std::min<int>(bitmapInfo_.header.biBitCount, 8);
  ResizePalette(palette, UINT(colours));
  HPALETTE previous = SelectPalette(imageDC_, palette, FALSE);
  // Remembers just the first palette replaced, the DC's own. Later calls replace palettes of this
  // class, and FreeImageData must not restore one of those.
  if (!oldPalette_) oldPalette_ = previous;
  RealizePalette(imageDC_);
  // Deleted only now that the new palette has taken its place in the DC.
  if (palette_ && palette_ != palette) DeleteObject(palette_);
  palette_ = palette;
  PALETTEENTRY entries[256];
  // The DIB looks up its colours in its own colour table, so the palette entries are copied there
  // as well. Without this step a new palette would leave the pixels' colours as they were.
  UINT n = GetPaletteEntries(palette, 0, UINT(colours), entries);
  for (UINT i = 0; i < n; ++i)
    bitmapInfo_.colors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  SetDIBColorTable(imageDC_, 0, n, bitmapInfo_.colors);
  // The PLTE layer falls back on this count when it is written without entries of its own.
  bitmapInfo_.header.biClrUsed = n;
}

void TskPngLayerIHDR::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  TskPngLayer::CopyChunk(source);
  auto* s = static_cast<TskPngLayerIHDR*>(source);
  Width = s->Width;
  Height = s->Height;
  BitDepth = s->BitDepth;
  ColorType = s->ColorType;
  CompressionMethod = s->CompressionMethod;
  FilterMethod = s->FilterMethod;
  InterlaceMethod = s->InterlaceMethod;
  // Builds a DIB of its own instead of sharing the source's, as each header frees what it holds.
  // If either side has no pixels, only the header fields are copied.
  if (!PrepareImage() || !s->imageData_) return;
  GdiFlush();
  std::memcpy(imageData_, s->imageData_, size_t(bytesPerRow_) * Height);
  if (!alpha_.empty() && alpha_.size() == s->alpha_.size()) alpha_ = s->alpha_;
  // The palette's entries come along; the low bytes do not.
  if (s->palette_ && palette_) {
    // A new palette is made from the entries because both headers delete their palette handle.
    // Sharing one would free it twice.
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(s->palette_, 0, 256, entries);
    HPALETTE copy = nullptr;
    struct {
      WORD version, count;
      PALETTEENTRY entries[256];
    } lp{0x300, WORD(n), {}};
    std::copy(entries, entries + n, lp.entries);
    if (n) copy = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    SetPalette(copy);
  }
}

bool TskPngLayerpHYs::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
  // With any other size the fields keep their former values, and the chunk still counts as read.
  if (ok && DataSize() == 9) {
    PPUnitX = ReadBE32(Data());
    PPUnitY = ReadBE32(Data() + 4);
    UnitType = Data()[8];
  }
  return ok;
}

bool TskPngLayerpHYs::WriteChunk(TStream* stream) {
  ResizeData(9);
  uint8_t* d = Data();
  for (int i = 0; i < 4; ++i) {
    // Stores the most significant byte first: i = 0 shifts by 24, i = 3 by 0.
    d[i] = uint8_t(PPUnitX >> (24 - 8 * i));
    d[4 + i] = uint8_t(PPUnitY >> (24 - 8 * i));
  }
  d[8] = UnitType;
  return TskPngLayer::WriteChunk(stream);
}

void TskPngLayerpHYs::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  auto* s = static_cast<TskPngLayerpHYs*>(source);
  PPUnitX = s->PPUnitX;
  PPUnitY = s->PPUnitY;
  UnitType = s->UnitType;
}

// ---- Palette, gamma, transparency ----------------------------------------------------

bool TskPngLayerPLTE::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // Entries are three bytes each, so a length that is not a multiple of 3, or more than 256
  // entries, is refused.
  if (!TskPngLayer::ReadChunk(stream, chunkType, size) || DataSize() % 3 != 0 || DataSize() / 3 > 256) return false;
  count_ = int(DataSize() / 3);
  TskPngLayerOwner* o = Picture();
  if (!o || count_ == 0) return true;
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp{0x300, WORD(count_), {}};
  // Colours are corrected once, in the palette, so the pixel indexes can stay as they are. IDAT
  // therefore applies no gamma to palette pictures.
  for (int i = 0; i < count_; ++i)
    lp.entries[i] = PALETTEENTRY{o->GammaTable[Data()[i * 3]], o->GammaTable[Data()[i * 3 + 1]],
                                 o->GammaTable[Data()[i * 3 + 2]], 0};
  o->SetPalette(CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
  return true;
}

bool TskPngLayerPLTE::WriteChunk(TStream* stream) {
  TskPngLayerIHDR* h = Header();
  if (!h || !h->Palette()) return TskPngLayer::WriteChunk(stream);
  // Prefers the count read from the file, since SetPalette enlarges the palette to the DIB's full
  // range. A PLTE of 5 entries in an 8-bit picture is written with 5 entries and not 256.
  const int n = count_ ? count_ : int(h->BitmapInfo()->bmiHeader.biClrUsed);
  PALETTEENTRY entries[256];
  UINT got = GetPaletteEntries(h->Palette(), 0, UINT(std::clamp(n, 0, 256)), entries);
  // Takes back the correction applied on reading, so that saving does not build it into the file.
  const uint8_t* inv = Picture()->InverseGamma;
  ResizeData(got * 3);
  for (UINT i = 0; i < got; ++i) {
    Data()[i * 3] = inv[entries[i].peRed];
    Data()[i * 3 + 1] = inv[entries[i].peGreen];
    Data()[i * 3 + 2] = inv[entries[i].peBlue];
  }
  return TskPngLayer::WriteChunk(stream);
}

void TskPngLayerPLTE::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  TskPngLayer::CopyChunk(source);
  count_ = static_cast<TskPngLayerPLTE*>(source)->count_;
}

TskPngLayergAMA::TskPngLayergAMA(TObject* owner) : TskPngLayer(owner) { SetGamma(1); }

uint32_t TskPngLayergAMA::Gamma() const { return DataSize() == 4 ? ReadBE32(const_cast<TskPngLayergAMA*>(this)->Data()) : 1; }

void TskPngLayergAMA::SetGamma(uint32_t value) {
  ResizeData(4);
  PutBE32(Data(), value);
}

bool TskPngLayergAMA::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
  if (DataSize() != 4) SetGamma(1);
  const uint32_t value = Gamma();
  TskPngLayerOwner* o = Picture();
  // Zero is left out because the exponent divides by the value.
  if (value != 0 && o) {
    // The chunk stores gamma times 100000, and 2.2 stands for the display. A value of 45455 gives
    // an exponent of almost exactly 1, so nothing changes, while 100000 gives about 0.4545 and
    // lifts 128 to 186.
    const double exponent = 1.0 / (value / 100000.0 * 2.2);
    for (int i = 0; i < 256; ++i) {
      int g = std::clamp(static_cast<int>(std::nearbyint(255.0 * std::pow(i / 255.0, exponent))), 0, 255);
      o->GammaTable[i] = uint8_t(g);
      // When several inputs round to the same g, the last one wins. Results that no input reaches
      // keep their earlier entry, so the inverse is not exact for every byte.
      o->InverseGamma[g] = uint8_t(i);
    }
  }
  return ok;
}

void TskPngLayergAMA::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  SetChunkType("gAMA");
  // Only this layer's value changes. The gamma tables of the picture it belongs to are not
  // recalculated.
  SetGamma(static_cast<TskPngLayergAMA*>(source)->Gamma());
}

bool TskPngLayertRNS::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
  if (!ok || DataSize() > 256) return false;
  // Palette entries beyond the end of the chunk are opaque, so a chunk of 3 bytes sets entries 0
  // to 2 and leaves 253 at 255.
  std::memset(PaletteValues, 255, sizeof PaletteValues);
  std::memcpy(PaletteValues, Data(), DataSize());
  if (TskPngLayerIHDR* h = Header()) pngfields::ReadBitTransparency(*this, h->ColorType);
  return true;
}

bool TskPngLayertRNS::WriteChunk(TStream* stream) {
  if (DataSize() > 256) return TskPngLayer::WriteChunk(stream);
  // PaletteValues is the copy that counts, so changes made there reach the file, though only for
  // as many entries as the chunk already has.
  std::memcpy(Data(), PaletteValues, DataSize());
  TskPngLayerIHDR* h = Header();
  TskPngLayerOwner* o = Picture();
  // Just grey and RGB pictures name a single transparent colour. For the others the bytes copied
  // above are already complete.
  if (!h || !o || (h->ColorType != COLOR_GRAYSCALE && h->ColorType != COLOR_RGB))
    return TskPngLayer::WriteChunk(stream);
  pngfields::EncodeTransparentKey(*this, h->ColorType == COLOR_RGB, h->BitDepth, o->GammaTable, o->InverseGamma);
  return TskPngLayer::WriteChunk(stream);
}

void TskPngLayerIHDR::WidenTwoBitDepth() {
  // Both the header and the IDAT layer call this when writing. The first call sets the depth to 4,
  // so a second one does nothing and the key is not widened twice.
  if (BitDepth != 2) return;
  BitDepth = 4;
  TskPngLayerOwner* o = Picture();
  // Palette indexes mean the same at 4 bits, so only grey pictures need more. Their samples were
  // multiplied by 5 on loading, and the transparent key has to follow.
  if (ColorType != COLOR_GRAYSCALE || !o) return;
  for (int i = 0; i < o->Chunks->Count(); ++i) {
    auto* trns = dynamic_cast<TskPngLayertRNS*>(static_cast<TskPngLayer*>(o->Chunks->Item(i)));
    if (!trns || trns->DataSize() < 2) continue;
    pngfields::WidenTransparentKey(*trns);
    break;
  }
}

void TskPngLayertRNS::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  TskPngLayer::CopyChunk(source);
  auto* s = static_cast<TskPngLayertRNS*>(source);
  std::memcpy(PaletteValues, s->PaletteValues, sizeof PaletteValues);
  BitTransparency = s->BitTransparency;
}

// ---- Time and text ---------------------------------------------------------------------

bool TskPngLayertIME::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
  if (ok) pngfields::ReadTime(*this);
  return ok;
}

bool TskPngLayertIME::WriteChunk(TStream* stream) {
  pngfields::WriteTime(*this);
  return TskPngLayer::WriteChunk(stream);
}

void TskPngLayertIME::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  TskPngLayer::CopyChunk(source);
  pngfields::CopyTime(*this, *static_cast<TskPngLayertIME*>(source));
}

bool TskPngLayertEXt::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
  // Runs even if the CRC did not match, so the fields are filled either way. The result still
  // reports the failure.
  pngfields::ReadText(*this);
  return ok;
}

bool TskPngLayertEXt::WriteChunk(TStream* stream) {
  pngfields::WriteText(*this);
  return TskPngLayer::WriteChunk(stream);
}

void TskPngLayertEXt::CopyChunk(TskPngLayer* source) {
  // A zTXt layer copies from a zTXt layer, a tEXt layer from a tEXt one.
  if (!SameClass(source)) return;
  TskPngLayer::CopyChunk(source);
  auto* s = static_cast<TskPngLayertEXt*>(source);
  Keyword = s->Keyword;
  Text = s->Text;
}

bool TskPngLayerzTXt::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayertEXt::ReadChunk(stream, chunkType, size);
  // Comes after the plain text reading done by the parent class, so what it stores in the text
  // fields is what remains.
  pngfields::ReadCompressedText(*this);
  return ok;
}

bool TskPngLayerzTXt::WriteChunk(TStream* stream) {
  // Returning true keeps a text that is left out from counting as a write error. Level 7 serves a
  // layer without a picture.
  if (!pngfields::WriteCompressedText(*this, Picture() ? Picture()->CompressionLevel : 7)) return true;  // left out
  // Goes past the direct parent on purpose: TskPngLayertEXt::WriteChunk would encode the plain
  // text over the compressed data.
  return TskPngLayer::WriteChunk(stream);
}

// ---- Image data ------------------------------------------------------------------------

namespace {

using namespace pngrows;

// Inflates the image data of consecutive IDAT chunks. Never raises: when
// the data cannot continue (the stream ends, the next chunk is no IDAT,
// inflate fails) it gives zeros, and Crc tells whether the last chunk's CRC
// matched.
class SkinIdatReader {
 public:
  // The CRC passed in already covers the chunk type. It is kept uninverted while data is added and
  // inverted only when compared.
  SkinIdatReader(TStream* stream, uint32_t size, uint32_t crc) : stream_(stream), left_(size), crc_(crc) {
    ok_ = inflateInit(&zs_) == Z_OK;
  }
  ~SkinIdatReader() { inflateEnd(&zs_); }

  // Always delivers n bytes and carries the inflate state from one call to the next, so rows may
  // span chunks in any way.
  void Fill(uint8_t* out, size_t n) {
    zs_.next_out = out;
    zs_.avail_out = uInt(n);
    while (zs_.avail_out > 0 && ok_) {
      if (zs_.avail_in == 0) {
        if (left_ == 0) {
          if (!NextChunk()) break;
          // Goes round again instead of reading at once, because the next IDAT chunk may itself be
          // empty.
          continue;
        }
        uint32_t piece = std::min<uint32_t>(left_, sizeof in_);
        if (stream_->Read(in_, piece) != int64_t(piece)) {
          ok_ = false;
          break;
        }
        crc_ = PngUpdateCrc(crc_, in_, piece);
        left_ -= piece;
        zs_.next_in = in_;
        zs_.avail_in = piece;
      }
      int r = inflate(&zs_, Z_NO_FLUSH);
      // The end of the compressed stream also clears ok_, so later calls deliver only zeros.
      // Z_BUF_ERROR without remaining input merely asks for more and is no failure.
      if (r == Z_STREAM_END || (r != Z_OK && !(r == Z_BUF_ERROR && zs_.avail_in == 0))) ok_ = false;
    }
    // Zeros also serve as filter type 0, so the missing rows decode to zero samples and do not
    // repeat the row above.
    if (zs_.avail_out > 0) std::memset(zs_.next_out, 0, zs_.avail_out);
  }

  // Reads the rest of the current chunk and its CRC; whether it matched.
  bool Finish() {
    // Bytes left after the compressed stream ended still belong to the chunk's CRC, and reading
    // them brings the stream to the next chunk.
    while (left_ > 0) {
      uint32_t piece = std::min<uint32_t>(left_, sizeof in_);
      if (stream_->Read(in_, piece) != int64_t(piece)) return false;
      crc_ = PngUpdateCrc(crc_, in_, piece);
      left_ -= piece;
    }
    uint8_t b[4];
    // After a failed NextChunk the stream no longer stands before a CRC, so broken_ is tested
    // first and nothing more is read.
    return !broken_ && stream_->Read(b, 4) == 4 && (crc_ ^ 0xFFFFFFFFu) == ReadBE32(b);
  }

 private:
  bool NextChunk() {
    uint8_t b[4], head[8];
    // The order matters: first the CRC of the finished chunk, then the length and type of the
    // next. The tests stop at the first failure.
    if (stream_->Read(b, 4) != 4 || (crc_ ^ 0xFFFFFFFFu) != ReadBE32(b) || stream_->Read(head, 8) != 8 ||
        std::memcmp(head + 4, "IDAT", 4) != 0) {
      broken_ = true;
      ok_ = false;
      return false;
    }
    // Each chunk has its own CRC, which starts again with the type bytes.
    crc_ = PngUpdateCrc(0xFFFFFFFFu, head + 4, 4);
    left_ = ReadBE32(head);
    return true;
  }

  TStream* stream_;
  uint32_t left_;
  uint32_t crc_;
  // ok_ tells whether inflating can go on and also becomes false at the normal end. broken_ is set
  // only when the chain of chunks fails, so Finish can succeed with ok_ false.
  bool ok_ = true, broken_ = false;
  z_stream zs_{};
  uint8_t in_[65535];
};

// Both buffers start with the filter byte, and n counts the bytes after it. The row is restored in
// place from left to right, because types 1, 3 and 4 need the left neighbour already restored.
// Neighbours before the row's start count as 0, and unknown types leave the bytes unchanged.
void Unfilter(uint8_t* row, const uint8_t* prev, int n, int bpp) {
  const int type = row[0];
  uint8_t* c = row + 1;
  const uint8_t* p = prev + 1;
  for (int i = 0; i < n; ++i) {
    const int left = i >= bpp ? c[i - bpp] : 0, upLeft = i >= bpp ? p[i - bpp] : 0;
    switch (type) {
      case 1: c[i] = uint8_t(c[i] + left); break;
      case 2: c[i] = uint8_t(c[i] + p[i]); break;
      case 3: c[i] = uint8_t(c[i] + ((left + p[i]) >> 1)); break;
      case 4: c[i] = uint8_t(c[i] + PaethPredictor(left, p[i], upLeft)); break;
      default: break;
    }
  }
}

int PackedSample(const uint8_t* row, int k, int depth) {
  // Samples are packed from the high bits down. With a depth of 2, k = 5 starts at bit 10, which
  // is byte 1 shifted right by 8 - 2 - 2 = 4.
  int bit = k * depth;
  return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
}

}  // namespace

bool TskPngLayerIDAT::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  TskPngLayerIHDR* h = Header();
  TskPngLayerOwner* o = Picture();
  // Without a header or pixels the chunk is kept as raw bytes. Otherwise the pixels go directly
  // into the DIB and data_ is not filled.
  if (!h || !o || !h->ImageData()) return TskPngLayer::ReadChunk(stream, chunkType, size);
  const uint8_t ct = h->ColorType, depth = h->BitDepth;
  const int width = int(h->Width), height = int(h->Height);
  const int dibBits = h->BitmapInfo()->bmiHeader.biBitCount;
  const uint8_t* gamma = o->GammaTable;
  const int rowBytes = RowBytesFor(ct, depth, width);
  const int pixelBytes = depth < 8 ? 1 : RowBytesFor(ct, depth, 1);  // the filters' distance
  // Grey pictures: the ramp over every index of the DIB, as the palette.
  if (dibBits <= 8 && (ct == COLOR_GRAYSCALE || ct == COLOR_GRAYSCALEALPHA)) {
    // Counts the DIB's indexes, not the file's: a 2-bit picture sits in a 4-bit DIB and gets 16
    // shades.
    const int n = 1 << dibBits;
    struct {
      WORD version, count;
      PALETTEENTRY entries[256];
    } lp{0x300, WORD(n), {}};
    for (int i = 0; i < n; ++i) {
      uint8_t v = gamma[static_cast<int>(std::nearbyint(double(i) * 255.0 / (n - 1)))];
      lp.entries[i] = PALETTEENTRY{v, v, v, 0};
    }
    o->SetPalette(CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
  }
  // Kept on the heap because the reader contains an input buffer of almost 64 KB.
  auto reader = std::make_unique<SkinIdatReader>(
      stream, size, PngUpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(chunkType), 4));
  // One byte more for the filter type. Sized for the full width, the buffers also hold the
  // narrower rows of interlaced passes.
  std::vector<uint8_t> cur(size_t(rowBytes) + 1), prev(size_t(rowBytes) + 1);
  GdiFlush();

  // Spreads the samples of one decoded row over the picture: sample k goes to column start + k *
  // step.
  auto convert = [&](const uint8_t* src, int y, int start, int step, int count) {
    uint8_t* dib = h->RowAddress(y);
    uint8_t* low = h->ExtraRow(y);
    uint8_t* alpha = h->AlphaRow(y);
    const int s = depth / 8;
    for (int k = 0, x = start; k < count; ++k, x += step) {
      switch (ct) {
        case COLOR_GRAYSCALE:
        case COLOR_PALETTE:
          if (depth == 16) {
            // The high byte comes first in the file and goes to the DIB. The low byte goes to the
            // extra plane, so it is still there for saving.
            dib[x] = src[k * 2];
            low[x] = src[k * 2 + 1];
          } else if (depth == 8) {
            dib[x] = src[k];
          } else {
            int v = PackedSample(src, k, depth);
            // Spreads 0, 1, 2, 3 over the 4-bit ramp as 0, 5, 10, 15. Palette indexes must not be
            // scaled, as they would point to other colours.
            if (depth == 2 && ct == COLOR_GRAYSCALE) v *= 5;
            SetDibIndex(dib, x, dibBits, v);
          }
          break;
        case COLOR_GRAYSCALEALPHA:
          dib[x] = src[k * 2 * s];
          // At 16 bits a pixel takes four bytes, and this is the third, the high byte of alpha.
          // Its low byte is dropped, as the alpha plane has 8 bits per pixel.
          alpha[x] = src[k * 2 * s + s];
          if (s == 2) low[x] = src[k * 4 + 1];
          break;
        case COLOR_RGB:
        case COLOR_RGBALPHA: {
          const int n = ct == COLOR_RGB ? 3 : 4;
          const uint8_t* p = src + k * n * s;
          uint8_t* d = dib + x * 3;
          // The DIB stores blue, green, red, while the file has red first. Gamma is applied to the
          // samples here because there is no palette to carry it, and alpha stays uncorrected.
          d[0] = gamma[p[2 * s]];
          d[1] = gamma[p[s]];
          d[2] = gamma[p[0]];
          if (s == 2) {
            uint8_t* l = low + x * 3;
            l[0] = gamma[p[5]];
            l[1] = gamma[p[3]];
            l[2] = gamma[p[1]];
          }
          if (n == 4) alpha[x] = p[3 * s];
          break;
        }
      }
    }
  };

  auto pass = [&](int colStart, int colStep, int rowStart, int rowStep) {
    // Rounds up the number of columns in the pass. With colStart 4 and colStep 8, a width of 5
    // gives (5 + 8 - 4 - 1) / 8 = 1 and a width of 4 gives 0.
    const int passWidth = (width + colStep - colStart - 1) / colStep;
    const int passBytes = RowBytesFor(ct, depth, passWidth);
    // A pass without columns has no bytes in the stream, not even filter bytes, so reading any
    // would shift all that follows.
    if (passBytes <= 0) return;
    // Each pass is filtered as a picture of its own, so its first row has zeros above it.
    std::fill(prev.begin(), prev.end(), 0);
    for (int y = rowStart; y < height; y += rowStep) {
      reader->Fill(cur.data(), size_t(passBytes) + 1);
      Unfilter(cur.data(), prev.data(), passBytes, pixelBytes);
      convert(cur.data() + 1, y, colStart, colStep, passWidth);
      std::swap(cur, prev);
    }
  };
  if (o->InterlaceMethod == 1) {
    for (int p = 0; p < 7; ++p) pass(kAdamColStart[p], kAdamColStep[p], kAdamRowStart[p], kAdamRowStep[p]);
  } else {
    pass(0, 1, 0, 1);
  }
  // Depends on the chunks and their CRCs and not on the decoded data: a compressed stream that
  // ends early leaves zero pixels and can still return true.
  return reader->Finish();
}

bool TskPngLayerIDAT::WriteChunk(TStream* stream) {
  TskPngLayerIHDR* h = Header();
  TskPngLayerOwner* o = Picture();
  // There is nothing to encode without decoded pixels, so this fails instead of writing an empty
  // chunk.
  if (!h || !o || !h->ImageData()) return false;
  h->WidenTwoBitDepth();  // the DIB holds 4-bit pixels
  pngrows::ImageDataSource src;
  src.colorType = h->ColorType;
  src.bitDepth = h->BitDepth;
  src.width = int(h->Width);
  src.height = int(h->Height);
  src.dibBits = h->BitmapInfo()->bmiHeader.biBitCount;
  src.inverseGamma = o->InverseGamma;
  src.filters = o->Filters;
  src.level = o->CompressionLevel;
  // Limits below 65535 are raised to that value.
  src.limit = int(std::max<uint32_t>(o->MaxIdatSize, 65535));
  src.interlacing = o->InterlaceMethod;
  // The rows are fetched through the header while the data is written, so the header's DIB must
  // stay in place until WriteImageData returns.
  src.dibRow = [h](int y) -> const uint8_t* { return h->RowAddress(y); };
  src.alphaRow = [h](int y) -> const uint8_t* { return h->AlphaRow(y); };
  pngrows::WriteImageData(stream, src);
  return true;
}

void StartSkinPng() {
  // Repeated calls keep the existing registry, so references handed out earlier stay valid.
  if (registry) return;
  registry = new std::vector<TskPngLayerClass>{
      TskPngLayerIEND::LayerClass(), TskPngLayerIHDR::LayerClass(), TskPngLayerIDAT::LayerClass(),
      TskPngLayerPLTE::LayerClass(), TskPngLayergAMA::LayerClass(), TskPngLayertRNS::LayerClass(),
      TskPngLayerpHYs::LayerClass(), TskPngLayertIME::LayerClass(), TskPngLayertEXt::LayerClass(),
      TskPngLayerzTXt::LayerClass()};
}

void StopSkinPng() {
  delete registry;
  registry = nullptr;
}

const std::vector<TskPngLayerClass>& SkinChunkClassRegistry() {
  // Builds the registry on demand, so it works without an earlier StartSkinPng. The reference must
  // not be kept across StopSkinPng.
  StartSkinPng();
  return *registry;
}

TskPngLayer* CreateSkinLayerForType(TObject* owner, const char* chunkType) {
  TskPngLayer* layer = nullptr;
  // The type is compared as exactly four characters, since ReadLayers passes a pointer into its
  // buffer with no terminating zero.
  for (const TskPngLayerClass& c : SkinChunkClassRegistry())
    if (TskPngLayer::NameOfClass(c.cls) == AnsiString(chunkType, 4)) {
      layer = c.make(owner);
      break;
    }
  // Chunks without a class of their own get the plain layer, which keeps their bytes and writes
  // them back unchanged. The caller owns the new layer.
  if (!layer) layer = new TskPngLayer(owner);
  layer->SetChunkType(chunkType);
  return layer;
}

}  // namespace kelnor
