// PNG files written independently of the codec, with zlib: every colour
// type, depth and interlace, chunk by chunk, with a known pixel pattern.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, the order PNG uses for its integers: 45455 is 0xB18F and becomes 00
// 00 B1 8F.
inline void PutBE32(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 24));
  b.push_back(uint8_t(v >> 16));
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

// The type must be four characters long. With badCrc the lowest bit of the checksum is flipped,
// which makes it wrong whatever the data is.
inline void AddChunk(Bytes& file, const std::string& type, const Bytes& data, bool badCrc = false) {
  PutBE32(file, uint32_t(data.size()));
  // Set after the length has been written: the checksum covers type and data but not the length,
  // just as the length counts the data alone.
  size_t start = file.size();
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), data.begin(), data.end());
  uint32_t crc = uint32_t(crc32(0, file.data() + start, uInt(file.size() - start)));
  PutBE32(file, badCrc ? crc ^ 1 : crc);
}

inline Bytes Signature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

// The values are written unchecked, so a test can also build headers that PNG does not allow. The
// only fixed byte is the filter method, 0.
inline Bytes Ihdr(uint32_t w, uint32_t h, int depth, int ct, int interlace, int compression = 0) {
  Bytes d;
  PutBE32(d, w);
  PutBE32(d, h);
  d.push_back(uint8_t(depth));
  d.push_back(uint8_t(ct));
  d.push_back(uint8_t(compression));
  d.push_back(0);
  d.push_back(uint8_t(interlace));
  return d;
}

inline Bytes Deflate(const Bytes& raw, int level = 6) {
  // n goes in as the capacity of the buffer and comes back from compress2 as the length really
  // used, to which the buffer is then cut.
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), level);
  out.resize(n);
  return out;
}

inline int Channels(int ct) { return ct == 0 ? 1 : ct == 2 ? 3 : ct == 3 ? 1 : ct == 4 ? 2 : 4; }

// The sample of channel c of pixel (x, y).
inline int Sample(int x, int y, int c, int depth) {
  // For x = 1, y = 2, c = 0 this is 7 + 26 + 0 + 2 = 35. At depth 4 that leaves 3; at depth 16 it
  // gives 35 * 257 + 3 = 0x2326, whose two bytes differ, so a swap of them shows.
  int v = x * 7 + y * 13 + c * 29 + (x * y) % 5;
  if (depth == 16) return (v * 257 + x * 3) & 0xFFFF;
  return v & ((1 << depth) - 1);
}

inline uint8_t To8(int v, int depth) {
  if (depth == 16) return uint8_t(v >> 8);
  // Stretches the range to 0..255. The division has no remainder at depths 1, 2, 4 and 8: at depth
  // 2, 2 becomes 170.
  return uint8_t(v * 255 / ((1 << depth) - 1));
}

// Palette entry i as r, g, b.
inline void PaletteColour(int i, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = uint8_t(i * 3);
  // Different for each of the 256 possible entries, so no two of them share a colour even where
  // red and blue wrap around.
  g = uint8_t(255 - i);
  b = uint8_t((i * 7) & 0xFF);
}

// Below depth 8 the first sample lands in the high bits: 1, 2, 3 at depth 2 give 0x40 | 0x20 |
// 0x0C = 0x6C. The caller starts bit at 0 for each row, and the unused bits of the last byte stay
// 0.
inline void PackSample(Bytes& row, size_t& bit, int v, int depth) {
  if (depth == 16) {
    row.push_back(uint8_t(v >> 8));
    row.push_back(uint8_t(v));
    return;
  }
  if (depth == 8) {
    row.push_back(uint8_t(v));
    return;
  }
  if (bit % 8 == 0) row.push_back(0);
  row.back() |= uint8_t(v << (8 - depth - bit % 8));
  bit += depth;
}

// Picks the neighbour closest to a + b - c; on a tie a goes before b and b before c, the order a
// decoder relies on. With a = 10, b = 20, c = 12 the target is 18, so b is taken.
inline int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters the row with type f against prev.
inline Bytes FilterRow(const Bytes& row, const Bytes& prev, int f, int bpp) {
  Bytes out(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    // Works on unfiltered bytes; left of the first pixel they count as 0. prev must be as long as
    // row.
    int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = prev[i], c = i >= size_t(bpp) ? prev[i - bpp] : 0;
    int pred = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? Paeth(a, b, c) : 0;
    // The difference wraps modulo 256: 5 - 10 is stored as 251, and adding 10 gives 5 again.
    out[i] = uint8_t(row[i] - pred);
  }
  return out;
}

// The raw (filtered) image data of the pattern; rows use filter y % 5.
inline Bytes RawData(int w, int h, int depth, int ct, int interlace) {
  const int ch = Channels(ct);
  // At least 1, because filters work on whole bytes: RGB at depth 16 gives 6, while grey at depth
  // 1 would give 0.
  const int bpp = std::max(1, ch * depth / 8);
  // First column, column step, first row and row step of the seven Adam7 passes.
  static const int cs[7] = {0, 4, 0, 2, 0, 1, 0}, cst[7] = {8, 8, 4, 4, 2, 2, 1}, rs[7] = {0, 0, 4, 0, 2, 0, 1},
                   rst[7] = {8, 8, 8, 4, 4, 2, 2};
  Bytes raw;
  int passes = interlace ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    int c0 = interlace ? cs[p] : 0, cstep = interlace ? cst[p] : 1, r0 = interlace ? rs[p] : 0,
        rstep = interlace ? rst[p] : 1;
    // Counts the columns of this pass, rounded up. In the second pass (start 4, step 8) a width of
    // 5 gives 1 and a width of 4 gives 0; such a pass is skipped, or its rows would leave stray
    // filter bytes.
    int pw = (w + cstep - c0 - 1) / cstep;
    if (pw <= 0) continue;
    Bytes prev;
    for (int y = r0; y < h; y += rstep) {
      Bytes row;
      size_t bit = 0;
      for (int k = 0; k < pw; ++k)
        for (int c = 0; c < ch; ++c) PackSample(row, bit, Sample(c0 + k * cstep, y, c, depth), depth);
      // The first row of each pass is filtered against zeros, not against the last row of the pass
      // before.
      if (prev.empty()) prev.assign(row.size(), 0);
      int f = y % 5;
      raw.push_back(uint8_t(f));
      Bytes fr = FilterRow(row, prev, f, bpp);
      raw.insert(raw.end(), fr.begin(), fr.end());
      prev = row;
    }
  }
  return raw;
}

// With the defaults a file holds just the header, the image data and the end chunk, plus a palette
// for colour type 3.
struct FixtureOptions {
  bool trns = false;      // tRNS: palette entry 1 transparent, or the colour of pixel (keyX, keyY)
  bool gamma = false;     // gAMA 45455
  bool text = false;      // tEXt, zTXt and tIME
  int idatPieces = 1;     // image data split over this many IDAT chunks
  int keyX = 0, keyY = 0;
};

// The order of the chunks matters: PNG wants gAMA before the palette, and tRNS after the palette
// but before the image data.
inline Bytes MakePng(int w, int h, int depth, int ct, int interlace, const FixtureOptions& o = {}) {
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(w, h, depth, ct, interlace));
  if (o.gamma) {
    Bytes g;
    PutBE32(g, 45455);
    AddChunk(f, "gAMA", g);
  }
  if (o.text) {
    std::string t = "Title";
    Bytes d(t.begin(), t.end());
    d.push_back(0);
    std::string v = "Kelnor test";
    d.insert(d.end(), v.begin(), v.end());
    AddChunk(f, "tEXt", d);
    // The first 0 ends the keyword, the second is the compression method.
    Bytes z = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    std::string zt = "compressed comment text";
    Bytes packed = Deflate(Bytes(zt.begin(), zt.end()));
    z.insert(z.end(), packed.begin(), packed.end());
    AddChunk(f, "zTXt", z);
    AddChunk(f, "tIME", {0x07, 0xE8, 5, 17, 12, 30, 45});
  }
  if (ct == 3) {
    Bytes pal;
    for (int i = 0; i < (1 << depth); ++i) {
      uint8_t r, g, b;
      PaletteColour(i, r, g, b);
      pal.push_back(r);
      pal.push_back(g);
      pal.push_back(b);
    }
    AddChunk(f, "PLTE", pal);
  }
  if (o.trns) {
    Bytes t;
    if (ct == 3) {
      // Entry 0 is opaque and entry 1 transparent; entries beyond the end of the list count as
      // opaque.
      t = {255, 0};
    } else if (ct == 0) {
      // PNG stores the key as two bytes per sample at every depth, so the high byte is 0 below
      // depth 16.
      t = {uint8_t(Sample(o.keyX, o.keyY, 0, depth) >> 8), uint8_t(Sample(o.keyX, o.keyY, 0, depth))};
    } else if (ct == 2) {
      for (int c = 0; c < 3; ++c) {
        t.push_back(uint8_t(Sample(o.keyX, o.keyY, c, depth) >> 8));
        t.push_back(uint8_t(Sample(o.keyX, o.keyY, c, depth)));
      }
    }
    AddChunk(f, "tRNS", t);
  }
  Bytes z = Deflate(RawData(w, h, depth, ct, interlace));
  // Rounded up so that nothing is left over: 10 bytes in 3 pieces become 4, 4 and 2. The cuts
  // ignore row boundaries, so a reader has to join the pieces into one zlib stream.
  size_t piece = (z.size() + o.idatPieces - 1) / o.idatPieces;
  for (size_t at = 0; at < z.size(); at += piece)
    AddChunk(f, "IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + piece)));
  AddChunk(f, "IEND", {});
  return f;
}

}  // namespace pngtest
