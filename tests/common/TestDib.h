// A top-down 32-bit DIB selected into a memory DC, for tests that draw and
// then read the pixels back.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kelnor::test {

class TestDib {
 public:
  TestDib(int width, int height) : w_(width), h_(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
  }
  ~TestDib() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  TestDib(const TestDib&) = delete;
  TestDib& operator=(const TestDib&) = delete;

  HDC Dc() const { return dc_; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // The raw pixels, row by row from the top (flush GDI before reading).
  uint32_t* Bits() const { return bits_; }
  COLORREF At(int x, int y) const {
    const uint32_t p = bits_[y * w_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

}  // namespace kelnor::test
