// The chunk layer of the skin family's PNG pictures: the same chunk model
// as TPNGObject under its own class names, which reports failures as
// results instead of exceptions and keeps the low bytes of 16-bit samples.
// A skin picture reads its layers through TskPngLayerOwner::ReadLayers and
// its alpha rows through SkinPngAlphaScanline (which also serves pictures
// held as TPNGObject, SkinPngPicture).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Stream.h"
#include "imaging/PngImage.h"

namespace kelnor {

// The PNG picture the skin drawing code reads.
using SkinPngPicture = TPNGObject;

// Row y of the picture's alpha buffer (width bytes) for grey-with-alpha
// and colour-with-alpha pictures; null for every other colour type. The
// picture must have a header; the row number is not checked.
uint8_t* SkinPngAlphaScanline(SkinPngPicture* picture, int y);

class TskPngLayer;
class TskPngLayerIHDR;
class TskPngPointerList;
using TskPngLayerFactory = TskPngLayer* (*)(TObject* owner);
struct TskPngLayerClass {
  TClass cls = nullptr;
  TskPngLayerFactory make = nullptr;
};

class TskPngPointerList : public TObject, public TPointerItems {
  KELNOR_CLASS(TskPngPointerList, TObject)
 public:
  explicit TskPngPointerList(TObject* owner) : owner_(owner) {}
  TObject* Owner() const { return owner_; }

 private:
  TObject* owner_;
};

// What the skin PNG picture gives its layers: the gamma tables, the
// writing settings, the chunk list (which owns the layers), a canvas that
// the header binds to its DIB's DC, and a palette setter. The picture's own
// loading, drawing and pixel access live with the skin code.
class TskPngLayerOwner : public TObject {
  KELNOR_CLASS(TskPngLayerOwner, TObject)
 public:
  TskPngLayerOwner();
  ~TskPngLayerOwner() override;
  TskPngLayerOwner(const TskPngLayerOwner&) = delete;
  TskPngLayerOwner& operator=(const TskPngLayerOwner&) = delete;

  // The header: the first layer when it is an IHDR layer, else null.
  TskPngLayerIHDR* Header() const;
  // Frees every layer and resets the gamma tables.
  void RemoveAllLayers();
  // Replaces the layers by those of a PNG stream: each chunk is made from
  // the registry, listed and read (the IDAT layer takes the chunks its data
  // continues into). False, never an exception, at a bad signature, a
  // stream that ends early or the first layer that fails to read; the
  // layers read so far stay.
  bool ReadLayers(TStream* stream);
  // The palette of grey and palette pictures: its entries become the DIB's
  // colour table; the header owns the palette afterwards.
  virtual void SetPalette(HPALETTE palette);

  uint8_t InverseGamma[256];
  uint32_t MaxIdatSize = 65535;
  uint8_t InterlaceMethod = 0;
  TskPngPointerList* Chunks;
  TCanvas* Canvas;
  TFilters Filters = FilterBit(pfSub);
  int CompressionLevel = 7;
  uint8_t GammaTable[256];
};

// Row y of the alpha buffer of a picture of this family; null unless the
// header is of colour type 4 or 6.
uint8_t* SkinPngAlphaScanline(TskPngLayerOwner* picture, int y);

#define KELNOR_SKIN_LAYER(Cls, Parent)                                                              \
  KELNOR_CLASS(Cls, Parent)                                                                         \
 public:                                                                                            \
  static ::kelnor::TskPngLayerClass LayerClass() {                                                  \
    return {StaticClass(), [](::kelnor::TObject* o) -> ::kelnor::TskPngLayer* { return new Cls(o); }}; \
  }                                                                                                 \
                                                                                                    \
 private:

// One chunk. Reading checks the CRC and the chunk's own rules and answers
// false on any failure; nothing here raises.
class TskPngLayer : public TObject {
  KELNOR_CLASS(TskPngLayer, TObject)
 public:
  explicit TskPngLayer(TObject* owner);
  ~TskPngLayer() override = default;
  TskPngLayer(const TskPngLayer&) = delete;
  TskPngLayer& operator=(const TskPngLayer&) = delete;

  virtual AnsiString ChunkName() const;
  virtual bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size);
  virtual bool WriteChunk(TStream* stream);
  // Copies a chunk of the same class; a chunk of another class is ignored.
  virtual void CopyChunk(TskPngLayer* source);

  void ResizeData(uint32_t size);
  // The owning picture, when it is one of this family.
  TskPngLayerOwner* Picture() const { return dynamic_cast<TskPngLayerOwner*>(owner_); }
  TskPngLayerIHDR* Header() const { return Picture() ? Picture()->Header() : nullptr; }
  uint8_t* Data() { return data_.data(); }
  uint32_t DataSize() const { return dataSize_; }
  TObject* Owner() const { return owner_; }
  const char* ChunkType() const { return type_; }
  void SetChunkType(const char* t) { std::memcpy(type_, t, 4); }

  static AnsiString NameOfClass(TClass cls);

 protected:
  bool SameClass(TskPngLayer* source) const { return source && source->ClassType() == ClassType(); }

 private:
  std::vector<uint8_t> data_;
  uint32_t dataSize_ = 0;
  TObject* owner_;
  char type_[4] = {0, 0, 0, 0};
};

class TskPngLayerIEND : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerIEND, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
};

// The header, and the picture's pixels: a DIB section selected into the
// header's memory DC (bottom-up, the bit counts of TPNGObject), the alpha
// buffer of colour types 4 and 6, the low bytes of 16-bit samples in a
// buffer of the DIB's size, and a logical palette for grey and palette
// pictures.
class TskPngLayerIHDR : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerIHDR, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  ~TskPngLayerIHDR() override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  // A fresh zeroed DIB, alpha and low-byte buffers and palette for the
  // header's values; false for a colour type and depth without a layout.
  bool PrepareImage();
  // Takes palette as the picture's palette (the old one is deleted),
  // sized to the DIB's colours, selected and realized, and copied into the
  // DIB's colour table.
  void SetPalette(HPALETTE palette);
  // A 2-bit picture is written at depth 4 (its DIB holds 4-bit pixels); the
  // transparent key of a grey one moves along.
  void WidenTwoBitDepth();

  uint32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0, InterlaceMethod = 0;

  HBITMAP ImageHandle() const { return imageHandle_; }
  HDC ImageDC() const { return imageDC_; }
  HPALETTE Palette() const { return palette_; }
  BITMAPINFO* BitmapInfo() { return reinterpret_cast<BITMAPINFO*>(&bitmapInfo_); }
  int BytesPerRow() const { return bytesPerRow_; }
  uint8_t* ImageData() const { return imageData_; }
  uint8_t* ImageAlpha() { return alpha_.empty() ? nullptr : alpha_.data(); }
  // The low bytes of 16-bit samples, laid out as the DIB; null below 16 bits.
  uint8_t* ExtraImageData() { return extra_.empty() ? nullptr : extra_.data(); }
  // Image row y (0 = top) in the DIB, the alpha buffer and the low bytes.
  uint8_t* RowAddress(int y) const { return imageData_ + ptrdiff_t(Height - 1 - uint32_t(y)) * bytesPerRow_; }
  uint8_t* AlphaRow(int y) { return alpha_.empty() ? nullptr : alpha_.data() + ptrdiff_t(y) * Width; }
  uint8_t* ExtraRow(int y) {
    return extra_.empty() ? nullptr : extra_.data() + ptrdiff_t(Height - 1 - uint32_t(y)) * bytesPerRow_;
  }

 private:
  void FreeImageData();
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } bitmapInfo_{};
  HBITMAP imageHandle_ = nullptr;
  HDC imageDC_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE palette_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
  int bytesPerRow_ = 0;
  uint8_t* imageData_ = nullptr;
  std::vector<uint8_t> alpha_, extra_;
};

class TskPngLayerpHYs : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerpHYs, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  uint32_t PPUnitX = 0, PPUnitY = 0;
  uint8_t UnitType = 0;
};

class TskPngLayergAMA : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayergAMA, TskPngLayer)
 public:
  explicit TskPngLayergAMA(TObject* owner);
  // Builds the picture's gamma tables from the value (gamma × 100000).
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  void CopyChunk(TskPngLayer* source) override;
  uint32_t Gamma() const;
  void SetGamma(uint32_t value);
};

class TskPngLayerPLTE : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerPLTE, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  // The entries, through the gamma table, become the picture's palette.
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  // The header's palette through the inverse table.
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

class TskPngLayertRNS : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertRNS, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  uint8_t PaletteValues[256];
  bool BitTransparency = false;
};

// The image data: reading unfilters every row (plain or Adam7) into the
// header's DIB, alpha and low-byte buffers. Nothing stops the rows: a
// broken continuation or an inflate error leaves the rest as the stream
// gives them, and the result is the final CRC comparison. Writing makes
// the IDAT chunks from the DIB and alpha as TPNGObject does (16-bit samples
// by their high byte; the low bytes are not written).
class TskPngLayerIDAT : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerIDAT, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
};

class TskPngLayertIME : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertIME, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TskPngLayertEXt : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertEXt, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  void CopyChunk(TskPngLayer* source) override;
  AnsiString Keyword, Text;
};

class TskPngLayerzTXt : public TskPngLayertEXt {
  KELNOR_SKIN_LAYER(TskPngLayerzTXt, TskPngLayertEXt)
 public:
  using TskPngLayertEXt::TskPngLayertEXt;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
};

// The registry of the skin chunk classes, in reading order.
const std::vector<TskPngLayerClass>& SkinChunkClassRegistry();
// A chunk of the first registered class named chunkType, else a plain
// TskPngLayer; its type is set to chunkType.
TskPngLayer* CreateSkinLayerForType(TObject* owner, const char* chunkType);
// Unit start and stop: the registry is made and freed.
void StartSkinPng();
void StopSkinPng();

}  // namespace kelnor
