// Row arithmetic the PNG reader and writer share: the Adam7 passes, the
// Paeth predictor, the byte length of a row and packed palette indices in
// bitmap rows. Used only inside the PNG image's own sources and the skin
// family's PNG layers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "imaging/PngImage.h"

namespace kelnor::pngrows {

// Where each of the seven interlace passes starts and how far it steps.
inline constexpr int kAdamColStart[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr int kAdamColStep[7] = {8, 8, 4, 4, 2, 2, 1};
inline constexpr int kAdamRowStart[7] = {0, 0, 4, 0, 2, 0, 1};
inline constexpr int kAdamRowStep[7] = {8, 8, 8, 4, 4, 2, 2};

inline int PaethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Bytes of one unfiltered row of width pixels (the filter byte not counted).
inline int RowBytesFor(uint8_t colorType, uint8_t depth, int64_t width) {
  switch (colorType) {
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE: return static_cast<int>((width * depth + 7) / 8);
    case COLOR_RGB: return static_cast<int>(width * depth * 3 / 8);
    case COLOR_GRAYSCALEALPHA: return static_cast<int>(width * depth * 2 / 8);
    case COLOR_RGBALPHA: return static_cast<int>(width * depth * 4 / 8);
  }
  return 0;
}

// The index of pixel x in a bitmap row of 1, 2, 4 or 8 bits a pixel.
inline int DibIndex(const uint8_t* dibRow, int x, int bits) {
  if (bits == 8) return dibRow[x];
  int bit = x * bits;
  int shift = 8 - bits - (bit & 7);
  return (dibRow[bit >> 3] >> shift) & ((1 << bits) - 1);
}

inline void SetDibIndex(uint8_t* dibRow, int x, int bits, int value) {
  if (bits == 8) {
    dibRow[x] = uint8_t(value);
    return;
  }
  int bit = x * bits;
  int shift = 8 - bits - (bit & 7);
  uint8_t mask = uint8_t(((1 << bits) - 1) << shift);
  dibRow[bit >> 3] = uint8_t((dibRow[bit >> 3] & ~mask) | ((value << shift) & mask));
}

// What the image-data writer needs of a picture: the header's values, the
// writing settings, and the DIB and alpha rows (image row 0 is the top).
struct ImageDataSource {
  uint8_t colorType = 0, bitDepth = 0;
  int width = 0, height = 0, dibBits = 0;
  const uint8_t* inverseGamma = nullptr;
  TFilters filters = 0;
  int level = 7, limit = 65535, interlacing = 0;
  std::function<const uint8_t*(int)> dibRow, alphaRow;
};

// Converts every DIB row into PNG samples, filters it and writes the
// deflated data as IDAT chunks of at most `limit` bytes.
void WriteImageData(TStream* stream, const ImageDataSource& src);

// The colour the key pixels take in a copy into a bitmap that knows its
// transparent pixels by colour alone. forEachOpaque(visit) calls visit with
// the colour (0xRRGGBB) of every opaque pixel; it is called once, or twice
// when the opaque pixels show every colour there is. False when no opaque
// pixel shows the key's own colour (keyShown): the key needs no other.
// Otherwise colour is the first colour from keyShown on (past white on to
// black) that no opaque pixel shows, or, when they show every colour, the
// one that the fewest show (the first of those from keyShown on), so that
// as few opaque pixels as can be go transparent with the key pixels.
template <class ForEachOpaque>
bool ColourForKeyPixels(uint32_t keyShown, ForEachOpaque&& forEachOpaque, uint32_t& colour) {
  constexpr uint32_t kColours = uint32_t(1) << 24;
  std::vector<uint8_t> used(kColours / 8, 0);  // a bit for every colour
  bool mixed = false;
  forEachOpaque([&](uint32_t c) {
    c &= kColours - 1;
    used[c >> 3] |= uint8_t(1u << (c & 7));
    mixed |= c == keyShown;
  });
  if (!mixed) return false;
  for (uint32_t i = 0; i < kColours; ++i) {
    const uint32_t c = (keyShown + i) & (kColours - 1);
    if (!(used[c >> 3] & (1u << (c & 7)))) {
      colour = c;
      return true;
    }
  }
  // Every colour is shown: count how often (up to 255 each).
  used = std::vector<uint8_t>();
  std::vector<uint8_t> count(kColours, 0);
  forEachOpaque([&](uint32_t c) {
    uint8_t& n = count[c & (kColours - 1)];
    if (n < 255) ++n;
  });
  colour = keyShown;
  for (uint32_t i = 1; i < kColours && count[colour] > 1; ++i) {
    const uint32_t c = (keyShown + i) & (kColours - 1);
    if (count[c] < count[colour]) colour = c;
  }
  return true;
}

}  // namespace kelnor::pngrows
