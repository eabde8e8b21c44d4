// Helpers for the tests that go through the codec object and draw its
// pictures: loading from and saving to bytes, a white 32-bit canvas, and
// the colour of one of its pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "PngFixtures.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/PngImage.h"

namespace pngtest {

inline void LoadPng(kelnor::TPNGObject& png, const Bytes& bytes) {
  kelnor::TMemoryStream s;
  s.Write(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  png.LoadFromStream(&s);
}

inline Bytes SavePng(kelnor::TPNGObject& png) {
  kelnor::TMemoryStream s;
  png.SaveToStream(&s);
  const uint8_t* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

inline std::unique_ptr<kelnor::TBitmap> White32(int w, int h) {
  auto bmp = std::make_unique<kelnor::TBitmap>();
  bmp->SetPixelFormat(kelnor::pf32bit);
  bmp->SetSize(w, h);
  bmp->Canvas()->Brush()->SetColor(kelnor::clWhite);
  RECT r{0, 0, w, h};
  bmp->Canvas()->FillRect(r);
  return bmp;
}

inline COLORREF At(kelnor::TBitmap* bmp, int x, int y) {
  GdiFlush();
  uint32_t p = static_cast<uint32_t*>(bmp->ScanLine(y))[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace pngtest
