#include "imaging/SkinPng.h"

#include <algorithm>

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TskPngPointerList, TObject)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayer, TObject)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerIEND, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerIHDR, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerpHYs, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayergAMA, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerPLTE, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayertRNS, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerIDAT, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayertIME, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayertEXt, TskPngLayer)
KELNOR_IMPLEMENT_SIMPLE(TskPngLayerzTXt, TskPngLayertEXt)

uint8_t* SkinPngAlphaScanline(SkinPngPicture* picture, int y) {
  TChunkIHDR* h = picture->HeaderChunk();
  if ((h->ColorType != COLOR_GRAYSCALEALPHA && h->ColorType != COLOR_RGBALPHA) || !h->ImageAlpha()) return nullptr;
  return h->ImageAlpha() + static_cast<ptrdiff_t>(y) * h->Width;
}

namespace {


std::vector<TskPngLayerClass>* registry = nullptr;

}  // namespace

TskPngLayer::TskPngLayer(TObject* owner) : data_(1, 0), owner_(owner) {}

AnsiString TskPngLayer::NameOfClass(TClass cls) {
  const AnsiString& n = cls->ClassName();
  const AnsiString prefix = "TskPngLayer";
  if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0) return n.substr(prefix.size());
  return AnsiString();
}

AnsiString TskPngLayer::ChunkName() const { return NameOfClass(ClassType()); }

void TskPngLayer::ResizeData(uint32_t size) {
  data_.resize(size_t(size) + 1, 0);
  dataSize_ = size;
}

bool TskPngLayer::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  // The length is never trusted beyond what the stream holds.
  if (size > 0x7FFFFFFFu || int64_t(size) + 4 > stream->Size() - stream->Position()) return false;
  ResizeData(size);
  if (size && stream->Read(data_.data(), size) != int64_t(size)) return false;
  uint8_t crcBytes[4];
  if (stream->Read(crcBytes, 4) != 4) return false;
  return ChunkCrc(chunkType, data_.data(), size) == ReadBE32(crcBytes);
}

bool TskPngLayer::WriteChunk(TStream* stream) {
  WriteChunkFrame(stream, type_, data_.data(), dataSize_);
  return true;
}

void TskPngLayer::CopyChunk(TskPngLayer* source) {
  if (!SameClass(source)) return;
  std::memcpy(type_, source->type_, 4);
  ResizeData(source->dataSize_);
  std::memcpy(data_.data(), source->data_.data(), dataSize_);
}

bool TskPngLayerIHDR::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  if (!TskPngLayer::ReadChunk(stream, chunkType, size) || DataSize() <= 12) return false;
  const uint8_t* d = Data();
  Width = ReadBE32(d);
  Height = ReadBE32(d + 4);
  BitDepth = d[8];
  ColorType = d[9];
  CompressionMethod = d[10];
  FilterMethod = d[11];
  InterlaceMethod = d[12];
  return Width <= 65535 && Height <= 65535 && CompressionMethod == 0 && InterlaceMethod <= 1;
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
}

bool TskPngLayerpHYs::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  bool ok = TskPngLayer::ReadChunk(stream, chunkType, size);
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

bool TskPngLayerPLTE::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  return TskPngLayer::ReadChunk(stream, chunkType, size) && DataSize() % 3 == 0 && DataSize() / 3 <= 256;
}

bool TskPngLayertRNS::ReadChunk(TStream* stream, const char* chunkType, uint32_t size) {
  return TskPngLayer::ReadChunk(stream, chunkType, size) && DataSize() <= 256;
}

void StartSkinPng() {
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
  StartSkinPng();
  return *registry;
}

TskPngLayer* CreateSkinLayerForType(TObject* owner, const char* chunkType) {
  TskPngLayer* layer = nullptr;
  for (const TskPngLayerClass& c : SkinChunkClassRegistry())
    if (TskPngLayer::NameOfClass(c.cls) == AnsiString(chunkType, 4)) {
      layer = c.make(owner);
      break;
    }
  if (!layer) layer = new TskPngLayer(owner);
  layer->SetChunkType(chunkType);
  return layer;
}

}  // namespace kelnor
