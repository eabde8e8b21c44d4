// ImageMagick's reading of a picture, made by a fixture script before the
// test program runs (its size in <base>.size, "width height"; its pixels in
// <base>.rgb, 8-bit RGB row by row), and the comparison of a picture shown
// with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kelnor::test {

// ImageMagick's picture: its size and its pixels as 0xRRGGBB.
struct MagickPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

inline MagickPixels ReadMagickPixels(const std::string& base) {
  MagickPixels p;
  std::ifstream size(base + ".size");
  size >> p.width >> p.height;
  std::ifstream data(base + ".rgb", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.rgb.push_back(uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]));
  return p;
}

// Empty when the pixels (0xRRGGBB in the low bytes, by column and row) are
// ImageMagick's within tolerance in each channel; else what differs first.
inline std::string CompareWithMagick(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                     const MagickPixels& want, int tolerance) {
  if (want.width == 0 || want.rgb.size() != size_t(want.width) * want.height) return "ImageMagick's pixels are missing";
  if (width != want.width || height != want.height)
    return "shown " + std::to_string(width) + "x" + std::to_string(height) + ", ImageMagick's " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t got = pixel(x, y) & 0xFFFFFF, expected = want.rgb[size_t(y) * width + x];
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((got >> s) & 0xFF) - int((expected >> s) & 0xFF)) > tolerance) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, ImageMagick's %06X", x, y, unsigned(got),
                        unsigned(expected));
          return text;
        }
    }
  return "";
}

}  // namespace kelnor::test
