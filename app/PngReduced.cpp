#include "app/PngReduced.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/ColumnSums.h"
#include "framework/base/Files.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"

namespace kelnor {

namespace {

uint32_t PngBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Refused as the PNG codec refuses a file it cannot read.
[[noreturn]] void BadPng(const std::string& why) { throw EPngError("PNG image is not valid: " + why); }

// The header chunk's fields.
struct TPngHeader {
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colour = 0, interlace = 0;
  uint32_t Channels() const {
    switch (colour) {
      case 0:
      case 3: return 1;
      case 4: return 2;
      case 2: return 3;
      default: return 4;
    }
  }
};

bool ReadHeader(TStream& file, TPngHeader& h) {
  uint8_t head[33];
  if (file.Read(head, sizeof head) != int64_t(sizeof head)) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(head, kSignature, 8) != 0 || PngBe32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  h.width = PngBe32(head + 16);
  h.height = PngBe32(head + 20);
  h.depth = head[24];
  h.colour = head[25];
  h.interlace = head[28];
  if (PngBe32(head + 29) != (crc32(0, head + 12, 17) & 0xFFFFFFFFu)) BadPng("checksum of IHDR");
  const bool depthFits = h.colour == 0 ? (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16)
                         : h.colour == 3
                             ? (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8)
                             : (h.colour == 2 || h.colour == 4 || h.colour == 6) && (h.depth == 8 || h.depth == 16);
  if (!depthFits || h.width == 0 || h.height == 0 || head[26] != 0 || head[27] != 0 || h.interlace > 1)
    BadPng("header");
  return true;
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter in place, against the row above (zeros above the
// first). The first pixel's bytes, which have no left neighbour, go apart,
// so that the loops over the rest test nothing per byte.
void Unfilter(uint8_t type, uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp) {
  const size_t first = std::min(bpp, bytes);
  switch (type) {
    case 0: break;
    case 1:
      for (size_t i = bpp; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + above[i]);
      break;
    case 3:
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + above[i] / 2);
      for (size_t i = bpp; i < bytes; ++i) row[i] = uint8_t(row[i] + (row[i - bpp] + above[i]) / 2);
      break;
    case 4:
      // With nothing to the left the predictor is the byte above.
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + above[i]);
      for (size_t i = bpp; i < bytes; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - bpp], above[i], above[i - bpp]));
      break;
    default: BadPng("row filter " + std::to_string(type));
  }
}

}  // namespace

bool PngDeclaredSize(const AnsiString& path, int64_t& width, int64_t& height, bool& interlaced) {
  TPngHeader h;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    if (!ReadHeader(file, h)) return false;
  } catch (...) {
    return false;  // the loader reports what is wrong with the file
  }
  width = h.width;
  height = h.height;
  interlaced = h.interlace != 0;
  return true;
}

void LoadPngReduced(const AnsiString& path, uint32_t factor, TBitmap32* target, TColor32 ground) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  TPngHeader h;
  if (!ReadHeader(file, h)) BadPng("header");
  if (h.interlace) BadPng("interlaced");
  factor = std::max<uint32_t>(1, factor);
  const uint32_t outWidth = h.width / factor, outHeight = h.height / factor;
  if (outWidth == 0 || outHeight == 0) BadPng("too small to reduce");
  const uint32_t channels = h.Channels();
  const size_t stride = (size_t(h.width) * channels * h.depth + 7) / 8;
  const size_t bpp = std::max<size_t>(1, channels * h.depth / 8);
  // The palette and the transparency chunk, as they come before the data.
  uint8_t palette[256 * 4];
  for (int i = 0; i < 256; ++i) palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = 0, palette[i * 4 + 3] = 255;
  bool keyed = false;
  uint16_t key[3] = {};
  const uint32_t groundR = (ground >> 16) & 0xFF, groundG = (ground >> 8) & 0xFF, groundB = ground & 0xFF;

  // The rows are inflated a batch at a time (some 256 KB): the codec keeps
  // a copy of the last 32 KB it put out and leaves its fast loop near the
  // end of each output, costs a row at a time would pay on every row.
  // above holds the row before the batch, unfiltered (zeros above the first).
  const size_t rowBytes = stride + 1;
  const size_t batchRows = std::max<size_t>(1, (size_t(1) << 18) / rowBytes);
  std::vector<uint8_t> batch(batchRows * rowBytes), above(rowBytes, 0);
  std::vector<uint8_t> rgb(size_t(h.width) * 3);
  const uint32_t shownWidth = outWidth * factor, shownHeight = outHeight * factor;
  target->SetDimensions(int(outWidth), int(outHeight));
  uint32_t y = 0;
  size_t filled = 0;  // of the batch, filter bytes included

  // One row in the picture's own samples into 8-bit RGB on the ground.
  auto convert = [&](const uint8_t* s) {
    auto sample = [&](uint32_t x, uint32_t c) -> uint32_t {
      const size_t i = size_t(x) * channels + c;
      if (h.depth == 16) return uint32_t(s[i * 2]) << 8 | s[i * 2 + 1];
      if (h.depth == 8) return s[i];
      const size_t bit = i * h.depth;
      return (s[bit / 8] >> (8 - h.depth - bit % 8)) & ((1u << h.depth) - 1);
    };
    auto level = [&](uint32_t v) -> uint32_t { return h.depth == 16 ? v >> 8 : v * 255 / ((1u << h.depth) - 1); };
    uint8_t* out = rgb.data();
    for (uint32_t x = 0; x < shownWidth; ++x, out += 3) {
      uint32_t r, g, b, a = 255;
      switch (h.colour) {
        case 0:
          r = g = b = level(sample(x, 0));
          if (keyed && sample(x, 0) == key[0]) a = 0;
          break;
        case 2:
          if (h.depth == 8) {
            std::memcpy(out, s + size_t(x) * 3, 3);
            if (keyed && out[0] == key[0] && out[1] == key[1] && out[2] == key[2]) a = 0;
            if (a == 255) continue;
            r = out[0], g = out[1], b = out[2];
            break;
          }
          r = level(sample(x, 0)), g = level(sample(x, 1)), b = level(sample(x, 2));
          if (keyed && sample(x, 0) == key[0] && sample(x, 1) == key[1] && sample(x, 2) == key[2]) a = 0;
          break;
        case 3: {
          const uint8_t* p = &palette[sample(x, 0) * 4];
          r = p[0], g = p[1], b = p[2], a = p[3];
          break;
        }
        case 4:
          r = g = b = level(sample(x, 0));
          a = level(sample(x, 1));
          break;
        default:
          r = level(sample(x, 0)), g = level(sample(x, 1)), b = level(sample(x, 2));
          a = level(sample(x, 3));
          break;
      }
      if (a != 255) {
        r = (r * a + groundR * (255 - a) + 127) / 255;
        g = (g * a + groundG * (255 - a) + 127) / 255;
        b = (b * a + groundB * (255 - a) + 127) / 255;
      }
      out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
    }
  };
  // Rows of 8-bit RGB without a transparent colour are added as they stand.
  // Each row's samples go to their columns' sums as one run; the columns of
  // each block are added up once its last row has come.
  const bool plainRgb = h.colour == 2 && h.depth == 8;
  std::vector<uint16_t> columns(size_t(shownWidth) * 3);
  auto addRow = [&](uint32_t row, const uint8_t* p) {
    AddLevels(columns.data(), p, columns.size());
    if ((row + 1) % factor) return;
    const uint32_t n = factor * factor;
    TColor32* out = target->ScanLine(int(row / factor));
    const uint16_t* c = columns.data();
    for (uint32_t tx = 0; tx < outWidth; ++tx) {
      uint32_t red = 0, green = 0, blue = 0;
      for (uint32_t k = 0; k < factor; ++k, c += 3) red += c[0], green += c[1], blue += c[2];
      out[tx] = 0xFF000000u | (red / n) << 16 | (green / n) << 8 | (blue / n);
    }
    std::fill(columns.begin(), columns.end(), uint16_t(0));
  };

  z_stream z{};
  if (inflateInit(&z) != Z_OK) BadPng("inflate");
  struct TInflateEnd {
    z_stream* z;
    ~TInflateEnd() { inflateEnd(z); }
  } ended{&z};
  std::vector<uint8_t> chunk;
  bool seenData = false, streamEnd = false;
  for (;;) {
    uint8_t head[8];
    if (file.Read(head, 8) != 8) BadPng("ends before its end chunk");
    const uint32_t length = PngBe32(head);
    if (length > 0x7FFFFFFFu) BadPng("chunk length");
    chunk.resize(size_t(length) + 4);
    if (file.Read(chunk.data(), int64_t(chunk.size())) != int64_t(chunk.size())) BadPng("ends inside a chunk");
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, chunk.data(), uInt(length));
    if (PngBe32(chunk.data() + length) != (crc & 0xFFFFFFFFu)) BadPng("checksum");
    const uint8_t* d = chunk.data();
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "PLTE", 4) == 0) {
      if (length % 3 || length > 768) BadPng("palette");
      for (uint32_t i = 0; i < length / 3; ++i) std::memcpy(&palette[i * 4], d + i * 3, 3);
    } else if (std::memcmp(head + 4, "tRNS", 4) == 0) {
      if (h.colour == 3) {
        for (uint32_t i = 0; i < std::min<uint32_t>(length, 256); ++i) palette[i * 4 + 3] = d[i];
      } else if (h.colour == 0 && length >= 2) {
        keyed = true;
        key[0] = uint16_t(d[0] << 8 | d[1]);
      } else if (h.colour == 2 && length >= 6) {
        keyed = true;
        for (int c = 0; c < 3; ++c) key[c] = uint16_t(d[c * 2] << 8 | d[c * 2 + 1]);
      }
    } else if (std::memcmp(head + 4, "IDAT", 4) == 0) {
      seenData = true;
      if (streamEnd) continue;
      z.next_in = chunk.data();
      z.avail_in = length;
      while (z.avail_in > 0 && !streamEnd) {
        // No more rows than the picture has are read.
        const size_t room = std::min(batch.size(), size_t(h.height - y) * rowBytes);
        z.next_out = batch.data() + filled;
        z.avail_out = uInt(room - filled);
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) BadPng("data (zlib " + std::to_string(rc) + ")");
        filled = room - z.avail_out;
        streamEnd = rc == Z_STREAM_END;
        const size_t whole = filled / rowBytes;
        for (size_t i = 0; i < whole; ++i, ++y) {
          uint8_t* row = batch.data() + i * rowBytes;
          Unfilter(row[0], row + 1, (i ? row - rowBytes : above.data()) + 1, stride, bpp);
          if (y < shownHeight) {
            if (plainRgb && !keyed) {
              addRow(y, row + 1);
            } else {
              convert(row + 1);
              addRow(y, rgb.data());
            }
          }
        }
        if (whole > 0) {
          std::memcpy(above.data(), batch.data() + (whole - 1) * rowBytes, rowBytes);
          // The part of a row not yet whole goes to the batch's start.
          std::memmove(batch.data(), batch.data() + whole * rowBytes, filled - whole * rowBytes);
          filled -= whole * rowBytes;
        }
        if (y == h.height) streamEnd = true;  // rows beyond the picture are not read
        if (whole == 0 && rc == Z_BUF_ERROR) break;
      }
    } else if (!(head[4] & 0x20)) {
      BadPng("unknown critical chunk");
    }
  }
  if (!seenData || y < h.height) BadPng("ends before its picture data");
}

}  // namespace kelnor
