// The chunk layer of the skin family's PNG pictures: the same chunk model
// as TPNGObject under its own class names, which reports failures as
// results instead of exceptions. The skin drawing code reads its pictures
// as TPNGObject (SkinPngPicture) and their alpha rows through
// SkinPngAlphaScanline.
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

class TskPngLayerIHDR : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerIHDR, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
  void CopyChunk(TskPngLayer* source) override;
  uint32_t Width = 0, Height = 0;
  uint8_t BitDepth = 0, ColorType = 0, CompressionMethod = 0, FilterMethod = 0, InterlaceMethod = 0;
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
  using TskPngLayer::TskPngLayer;
};

class TskPngLayerPLTE : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerPLTE, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
};

class TskPngLayertRNS : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertRNS, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
  bool ReadChunk(TStream* stream, const char* chunkType, uint32_t size) override;
};

class TskPngLayerIDAT : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayerIDAT, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
};

class TskPngLayertIME : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertIME, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
};

class TskPngLayertEXt : public TskPngLayer {
  KELNOR_SKIN_LAYER(TskPngLayertEXt, TskPngLayer)
 public:
  using TskPngLayer::TskPngLayer;
};

class TskPngLayerzTXt : public TskPngLayertEXt {
  KELNOR_SKIN_LAYER(TskPngLayerzTXt, TskPngLayertEXt)
 public:
  using TskPngLayertEXt::TskPngLayertEXt;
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
