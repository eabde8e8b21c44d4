// The PNG picture format: TPNGObject holds one image as an ordered list of
// chunk objects. Reading unfilters every row straight into a DIB section
// owned by the header chunk (plus a byte-per-pixel alpha buffer for images
// with an alpha channel); drawing, pixel access and writing all work on
// that DIB.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/base/Exception.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/PngShared.h"

namespace kelnor {

// ---- Exceptions ------------------------------------------------------------

KELNOR_EXCEPTION(EPngError, Exception)
KELNOR_EXCEPTION(EPNGOutMemory, Exception)
KELNOR_EXCEPTION(EPngUnexpectedEnd, Exception)
KELNOR_EXCEPTION(EPngInvalidCRC, Exception)
KELNOR_EXCEPTION(EPngInvalidIHDR, Exception)
KELNOR_EXCEPTION(EPNGMissingMultipleIDAT, Exception)
KELNOR_EXCEPTION(EPNGZLIBError, Exception)
KELNOR_EXCEPTION(EPNGInvalidPalette, Exception)
KELNOR_EXCEPTION(EPNGInvalidFileHeader, Exception)
KELNOR_EXCEPTION(EPNGIHDRNotFirst, Exception)
KELNOR_EXCEPTION(EPNGSizeExceeds, Exception)
KELNOR_EXCEPTION(EPNGUnknownCriticalChunk, Exception)
KELNOR_EXCEPTION(EPNGUnknownCompression, Exception)
KELNOR_EXCEPTION(EPNGUnknownInterlace, Exception)
KELNOR_EXCEPTION(EPNGNoImageData, Exception)
KELNOR_EXCEPTION(EPNGHeaderNotPresent, Exception)

// The messages the exceptions above are raised with.
extern const char* const EPngInvalidCRCText;
extern const char* const EPNGInvalidIHDRText;
extern const char* const EPNGMissingMultipleIDATText;
extern const char* const EPNGZLIBErrorText;
extern const char* const EPNGInvalidPaletteText;
extern const char* const EPNGInvalidFileHeaderText;
extern const char* const EPNGIHDRNotFirstText;
extern const char* const EPNGNotExistsText;
extern const char* const EPNGSizeExceedsText;
extern const char* const EPNGUnknownPalEntryText;
extern const char* const EPNGUnknownCriticalChunkText;
extern const char* const EPNGUnknownCompressionText;
extern const char* const EPNGUnknownInterlaceText;
extern const char* const EPNGCannotAssignChunkText;
extern const char* const EPNGUnexpectedEndText;
extern const char* const EPNGNoImageDataText;
extern const char* const EPNGCannotAddChunkText;
extern const char* const EPNGCannotAddInvalidImageText;
extern const char* const EPNGOutMemoryText;
extern const char* const EPNGCannotChangeSizeText;
extern const char* const EPNGHeaderNotPresentText;

// ---- Types -----------------------------------------------------------------

enum TFilter : unsigned { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };
// A set of TFilter values: bit n stands for filter type n.
using TFilters = unsigned;
constexpr TFilters FilterBit(TFilter f) { return 1u << f; }

enum TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// Colour types of the header.
enum : uint8_t { COLOR_GRAYSCALE = 0, COLOR_RGB = 2, COLOR_PALETTE = 3, COLOR_GRAYSCALEALPHA = 4, COLOR_RGBALPHA = 6 };

class TPNGObject;
class TChunk;
class TChunkIHDR;

using TChunkFactory = TChunk* (*)(TPNGObject* owner);
// A chunk class: its class reference (whose name gives the chunk name) and
// the factory that makes an instance for an image.
struct TChunkClass {
  TClass cls = nullptr;
  TChunkFactory make = nullptr;
  bool operator==(const TChunkClass& o) const { return cls == o.cls; }
};

// Declares the class reference, the chunk-class value and the factory of a
// chunk class; put it first in the class body.
#define KELNOR_PNG_CHUNK(Cls, Parent)                                                     \
  KELNOR_CLASS(Cls, Parent)                                                               \
 public:                                                                                  \
  static ::kelnor::TChunkClass ChunkClass() {                                             \
    return {StaticClass(), [](::kelnor::TPNGObject* o) -> ::kelnor::TChunk* { return new Cls(o); }}; \
  }                                                                                       \
  ::kelnor::TChunkClass ChunkClassOf() const override { return ChunkClass(); }            \
                                                                                          \
 private:

// ---- Pointer lists ---------------------------------------------------------

class TPNGPointerList : public TObject, public TPointerItems {
  KELNOR_CLASS(TPNGPointerList, TObject)
 public:
  explicit TPNGPointerList(TPNGObject* owner) : owner_(owner) {}
  TPNGObject* Owner() const { return owner_; }

 private:
  TPNGObject* owner_;
};

class TPNGList : public TPNGPointerList {
  KELNOR_CLASS(TPNGList, TPNGPointerList)
 public:
  using TPNGPointerList::TPNGPointerList;
  using TPNGPointerList::Add;
  TChunk* Item(int index) const { return static_cast<TChunk*>(TPNGPointerList::Item(index)); }
  // The first chunk of the class (or a descendant), or null.
  TChunk* FindChunk(TClass cls) const;
  template <class C>
  C* Find() const { return static_cast<C*>(FindChunk(C::StaticClass())); }
  // Makes an ancillary chunk and puts it where the format wants it.
  TChunk* AddChunk(const TChunkClass& chunkClass);
  template <class C>
  C* Add() { return static_cast<C*>(AddChunk(C::ChunkClass())); }
};

// ---- Chunks ----------------------------------------------------------------

class TChunk : public TObject {
  KELNOR_CLASS(TChunk, TObject)
 public:
  // The "virtual constructor": an empty chunk of the image.
  explicit TChunk(TPNGObject* owner);
  ~TChunk() override = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  static TChunkClass ChunkClass();
  virtual TChunkClass ChunkClassOf() const { return ChunkClass(); }

  // The 4-letter type taken from the class name; empty for TChunk itself.
  virtual AnsiString ChunkName() const;
  virtual void CopyChunk(TChunk* source);
  // Reads length data bytes and the CRC; false (or an exception) on failure.
  virtual bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size);
  virtual bool WriteChunk(TStream* stream);

  void ResizeData(uint32_t size);
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  uint32_t DataSize() const { return dataSize_; }
  TPNGObject* Owner() const { return owner_; }
  const char* ChunkType() const { return type_; }
  void SetChunkType(const char* t) { std::memcpy(type_, t, 4); }
  int IndexInList() const;
  TChunkIHDR* OwnerHeader() const;

  // The chunk name of a class.
  static AnsiString NameOfClass(TClass cls);

 protected:
  // Writes one chunk frame of the given type and data.
  static void WriteFrame(TStream* stream, const char* type, const uint8_t* data, uint32_t size);
  bool WriteData(TStream* stream) { return WriteFrame(stream, type_, data_.data(), dataSize_), true; }

 private:
  std::vector<uint8_t> data_;
  uint32_t dataSize_ = 0;
  TPNGObject* owner_;
  char type_[4] = {0, 0, 0, 0};
};

class TChunkIEND : public TChunk {
  KELNOR_PNG_CHUNK(TChunkIEND, TChunk)
 public:
  using TChunk::TChunk;
};

class TChunkIHDR : public TChunk {
  KELNOR_PNG_CHUNK(TChunkIHDR, TChunk)
 public:
  explicit TChunkIHDR(TPNGObject* owner);
  ~TChunkIHDR() override;
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;

  // Makes a fresh zeroed DIB (and alpha buffer) for the header's values.
  void PrepareImage();
  // A 2-bit image becomes depth 4 (the DIB holds 4-bit pixels), its grey
  // transparent key with it; used when the image is written.
  void WidenTwoBitDepth();
  // The bit count of the DIB for the colour type and bit depth, or 0 for
  // a pair the decoder does not know.
  static int DibBitCount(uint8_t colorType, uint8_t bitDepth);

  uint32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0, InterlaceMethod = 0;

  HBITMAP ImageHandle() const { return imageHandle_; }
  HDC ImageDC() const { return imageDC_; }
  bool HasPalette() const { return hasPalette_; }
  BITMAPINFO* BitmapInfo() { return reinterpret_cast<BITMAPINFO*>(&bitmapInfo_); }
  RGBQUAD* Colors() { return bitmapInfo_.colors; }
  int BytesPerRow() const { return bytesPerRow_; }
  uint8_t* ImageData() const { return imageData_; }
  uint8_t* ImageAlpha() const { return alpha_.empty() ? nullptr : const_cast<uint8_t*>(alpha_.data()); }
  // One byte a pixel, 1 where a grey or RGB pixel equals the tRNS key as
  // stored in the file, at the samples' own depth (the DIB keeps only 8
  // bits of each, after the gamma map); null when the image read had no
  // key. It holds for the key it was made for only: the image's
  // CurrentKeyMask gives it while the tRNS chunk still names that key.
  uint8_t* KeyMask() const { return keyMask_.empty() ? nullptr : const_cast<uint8_t*>(keyMask_.data()); }
  // levels: the key's samples as KeyLevel gives them, one per channel.
  void MakeKeyMask(const uint32_t levels[3]) {
    keyMask_.assign(size_t(Width) * Height, 0);
    for (int c = 0; c < 3; ++c) keyMaskLevels_[c] = levels[c];
  }
  const uint32_t* KeyMaskLevels() const { return keyMaskLevels_; }
  // A key sample of the given bit depth in a form that stays the same when
  // the picture's depth is widened (a 2-bit grey written at depth 4).
  static uint32_t KeyLevel(uint32_t sample, int bitDepth);

 private:
  void FreeImageData();
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } bitmapInfo_{};
  HBITMAP imageHandle_ = nullptr;
  HDC imageDC_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  bool hasPalette_ = false;
  int bytesPerRow_ = 0;
  uint8_t* imageData_ = nullptr;
  std::vector<uint8_t> alpha_;
  std::vector<uint8_t> keyMask_;
  uint32_t keyMaskLevels_[3] = {0, 0, 0};
};

class TChunkPLTE : public TChunk {
  KELNOR_PNG_CHUNK(TChunkPLTE, TChunk)
 public:
  using TChunk::TChunk;
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  int Count() const { return count_; }
  void SetCount(int n) { count_ = n; }
  // Colour-table entry i (blue in the low byte); raises EPngError when i
  // is at or beyond the entry count.
  uint32_t PaletteEntry(int i);

 private:
  int count_ = 0;
};

class TChunkgAMA : public TChunk {
  KELNOR_PNG_CHUNK(TChunkgAMA, TChunk)
 public:
  explicit TChunkgAMA(TPNGObject* owner);
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  // gamma × 100000, big-endian in the data.
  uint32_t Gamma() const;
  void SetGamma(uint32_t v);
};

class TChunktRNS : public TChunk {
  KELNOR_PNG_CHUNK(TChunktRNS, TChunk)
 public:
  using TChunk::TChunk;
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  // The transparent colour of a single-colour chunk, as a TColor.
  TColor TransparentColor();
  void SetSingleTransparentColour(TColor color);
  uint8_t PaletteValues[256];
  bool BitTransparency = false;
};

class TChunkIDAT : public TChunk {
  KELNOR_PNG_CHUNK(TChunkIDAT, TChunk)
 public:
  using TChunk::TChunk;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
};

class TChunktIME : public TChunk {
  KELNOR_PNG_CHUNK(TChunktIME, TChunk)
 public:
  using TChunk::TChunk;
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
  KELNOR_PNG_CHUNK(TChunktEXt, TChunk)
 public:
  using TChunk::TChunk;
  void CopyChunk(TChunk* source) override;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
  AnsiString Keyword, Text;
};

class TChunkzTXt : public TChunktEXt {
  KELNOR_PNG_CHUNK(TChunkzTXt, TChunktEXt)
 public:
  using TChunktEXt::TChunktEXt;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  bool WriteChunk(TStream* stream) override;
};

// ---- Registry --------------------------------------------------------------

// Appends a chunk class to the registry that reading consults.
void RegisterChunkClass(const TChunkClass& chunkClass);
// The registered classes in order.
const std::vector<TChunkClass>& ChunkClassRegistry();
// A chunk of the first registered class whose name matches the type
// (case-sensitive), else a plain TChunk; its type is set to chunkType.
TChunk* CreateChunkForType(TPNGObject* owner, const char* chunkType);

// ---- The image -------------------------------------------------------------

class TPNGObject : public TGraphic {
  KELNOR_CLASS(TPNGObject, TGraphic)
 public:
  TPNGObject();
  ~TPNGObject() override;

  // Graphic operations.
  void Draw(TCanvas* canvas, const RECT& rect) override;
  bool Empty() const override { return ChunkList->Count() == 0; }
  int Width() const override;
  int Height() const override;
  // Always raise EPngError: the image is resized by assigning a bitmap.
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  void SetSize(int w, int h) override;
  bool Transparent() const override { return TransparencyKind() != ptmNone; }
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void Assign(TPersistent* source) override;
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette);
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette);
  HPALETTE GetPalette();
  void SetPalette(HPALETTE palette);

  virtual TColor ReadPixel(int x, int y);
  virtual void WritePixel(int x, int y, TColor color);

  void RemoveAllChunks();
  void ResetGamma();
  bool HasHeader() const;
  TChunkIHDR* HeaderChunk() const;
  void RowGeometry(int& rowBytes, int& pixelBytes) const;
  TPNGTransparencyMode TransparencyKind() const;
  TColor SingleTransparentColour() const;
  // Whether the pixel is the single transparent colour: for a grey or RGB
  // image read from a file, its samples equal the key as stored; otherwise
  // its colour equals SingleTransparentColour.
  bool IsKeyPixel(int x, int y);
  // The header's key mask while the tRNS chunk still names the key it was
  // made for; null otherwise (no mask, no key, or a key changed since), and
  // the key pixels are then those whose colour equals the key's.
  uint8_t* CurrentKeyMask() const;
  uint8_t* AlphaRow(int y) const;
  uint8_t* RowAddress(int y) const;
  void AddAlphaChannel();
  void CopyPng(TPNGObject* source);
  // Makes the image from a bitmap: palette formats keep their palette,
  // others become 24-bit RGB; with transparent set, the colour becomes the
  // single transparent colour.
  void AssignFromBitmapHandle(HBITMAP bitmap, bool transparent, TColor transparentColor);

  int IdatLimit() const { return idatLimit_; }
  void SetIdatLimit(int v) { idatLimit_ = v < 65535 ? 65535 : v; }

  uint8_t GammaMap[256];
  uint8_t InverseGammaMap[256];
  HPALETTE CachedPalette = nullptr;
  TFilters EncodeFilters = FilterBit(pfSub);
  uint8_t DeflateLevel = 7;
  uint8_t Interlacing = 0;
  TPNGList* ChunkList;

  // Every image must fit this many bytes of DIB and alpha buffer; larger
  // ones are refused with EPNGSizeExceeds before anything is allocated.
  static constexpr uint64_t MaxImageBytes = 512ull << 20;

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void DropHeaderWithoutImage();
  void DrawBlended(HDC dc, const RECT& rect);
  void DrawWithTransparentColour(HDC dc, const RECT& rect);
  void DrawOpaque(HDC dc, const RECT& rect);
  // A copy for a bitmap in which the key's colour names the key pixels
  // alone, with that colour in key; null when the DIB's own will do.
  HBITMAP KeyColourApart(TColor& key);
  int idatLimit_ = 65535;
};

// Raises an exception of class E with the message.
template <class E>
[[noreturn]] void RaisePngError(const char* message) {
  throw E(message);
}

// The zlib result description used in EPNGZLIBError messages.
AnsiString ZLibResultDescription(int code);

// Makes the DIB sections of the copies a picture hands to a bitmap
// (replaceable, so that tests can have memory run out); null when there is
// no memory for one.
using TPngCopyDibMaker = std::function<HBITMAP(const BITMAPINFO* info, void** bits)>;
TPngCopyDibMaker& PngCopyDibMaker();

// Registers the ".png" picture format (and the chunk class registry) as a
// start-up unit of rank urPictureFormats; call before StartUnits.
void RegisterPngUnit();
// What the unit's start and stop do; StartPng may be called directly.
void StartPng();
void StopPng();

}  // namespace kelnor
