// Metafiles of every kind the preview's metafile test plays, made in
// memory: the builders of enhanced and Windows records and files, and the
// named cases (each a file, the side of its picture, and what the loader
// must make of it). The preview test loads them; bench_metafile_costs
// times them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace metafile_cases {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

inline Bytes Words(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) Put32(b, v);
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

inline Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float f : values) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
  }
  return b;
}

inline Bytes Emr(uint32_t type, const Bytes& fields) {
  Bytes r;
  Put32(r, type);
  Put32(r, uint32_t(8 + fields.size()));
  r.insert(r.end(), fields.begin(), fields.end());
  return r;
}

inline Bytes Bounds() { return Words({0, 0, 99, 99}); }

// An enhanced metafile of side x side pixels at 96 dpi (a logical unit a
// pixel), `handles` objects in its table, a red brush made as object 1 and
// selected, the records, the end.
inline Bytes EmfFile(const std::vector<Bytes>& records, int side = 100, uint16_t handles = 3) {
  Bytes body = Cat({Emr(EMR_CREATEBRUSHINDIRECT, Words({1, BS_SOLID, RGB(255, 0, 0), 0})),
                    Emr(EMR_SELECTOBJECT, Words({1}))});
  for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
  const Bytes end = Emr(EMR_EOF, Words({0, 16, 20}));
  body.insert(body.end(), end.begin(), end.end());
  const uint32_t frame = uint32_t(side * 2540 / 96);
  Bytes header = Words({0, 0, uint32_t(side - 1), uint32_t(side - 1), 0, 0, frame, frame, ENHMETA_SIGNATURE, 0x10000});
  Put32(header, uint32_t(88 + body.size()));
  Put32(header, uint32_t(4 + records.size()));
  Put16(header, handles);
  Put16(header, 0);
  for (uint32_t v : {0u, 0u, 0u, 960u, 960u, 254u, 254u}) Put32(header, v);
  return Cat({Emr(EMR_HEADER, header), body});
}

// A 24-bit bitmap of w x h (its 40-byte header, then its rows).
inline Bytes Dib24(int w, int h) {
  Bytes b = Words({40, uint32_t(w), uint32_t(h)});
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  b.resize(b.size() + size_t(((w * 24 + 31) / 32) * 4) * size_t(h), 0x40);
  return b;
}

// A run-length bitmap of w x h in 8 bits with two colours: its header and
// table (48 bytes), then `data`.
inline Bytes Rle8(int w, int h, const Bytes& data) {
  Bytes b = Words({40, uint32_t(w), uint32_t(h)});
  Put16(b, 1);
  Put16(b, 8);
  for (uint32_t v : {uint32_t(BI_RLE8), uint32_t(data.size()), 0u, 0u, 2u, 0u}) Put32(b, v);
  Put32(b, 0x00FF0000);
  Put32(b, 0x000000FF);
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4) b.push_back(0);
  return b;
}

// A blank run-length picture of w x h: its end at once (the system makes
// the whole picture of two bytes).
inline Bytes BlankRle8(int w, int h) { return Rle8(w, h, {0, 1}); }

// An EMR_STRETCHDIBITS of `dib` (its header of headerBytes) into the box
// x, y, cx, cy.
inline Bytes StretchDibits(const Bytes& dib, uint32_t headerBytes, int x, int y, int cx, int cy, int w, int h) {
  const uint32_t bits = uint32_t(dib.size()) - headerBytes;
  return Emr(EMR_STRETCHDIBITS, Cat({Bounds(), Words({uint32_t(x), uint32_t(y), 0, 0, uint32_t(w), uint32_t(h), 80,
                                                      headerBytes, 80 + headerBytes, bits, DIB_RGB_COLORS, SRCCOPY,
                                                      uint32_t(cx), uint32_t(cy)}),
                                     dib}));
}

// An EMR_ALPHABLEND of a bitmap (offBits and cbBits as given).
inline Bytes AlphaBlend(const Bytes& dib, uint32_t headerBytes, uint32_t offBits, uint32_t cbBits, int w, int h) {
  return Emr(EMR_ALPHABLEND, Cat({Bounds(), Words({0, 0, 50, 50, 0x00FF0000, 0, 0}), Floats({1, 0, 0, 1, 0, 0}),
                                  Words({0, DIB_RGB_COLORS, 108, headerBytes, offBits, cbBits, uint32_t(w), uint32_t(h)}),
                                  dib}));
}

// A POLYTEXTOUTW of one text of n characters (its string after the
// record's fixed part), with options and the offset of its spacing.
inline Bytes PolyTextOut(uint32_t n, uint32_t options, uint32_t dxAt, uint32_t spacingBytes) {
  Bytes text(size_t(n) * 2, 'a');
  Bytes spacing(spacingBytes, 8);
  return Emr(EMR_POLYTEXTOUTW, Cat({Bounds(), Words({GM_COMPATIBLE, 0, 0, 1}),
                                    Words({10, 10, n, 80, options, 0, 0, 99, 99, dxAt}), text, spacing}));
}

// ---- Windows metafiles ----

inline Bytes Wmr(uint16_t function, std::initializer_list<uint16_t> params, const Bytes& tail = {}) {
  Bytes r;
  Put32(r, uint32_t(3 + params.size() + tail.size() / 2));
  Put16(r, function);
  for (uint16_t p : params) Put16(r, p);
  r.insert(r.end(), tail.begin(), tail.end());
  return r;
}

// A placeable Windows metafile of side x side pixels (96 units an inch):
// its window, a red brush as object 0 selected, the records, the end.
inline Bytes WmfFile(const std::vector<Bytes>& records, int side = 100, uint16_t objects = 2) {
  Bytes body = Cat({Wmr(0x020B, {0, 0}), Wmr(0x020C, {uint16_t(side), uint16_t(side)}),
                    Wmr(0x02FC, {BS_SOLID, 0x00FF, 0x0000, 0}), Wmr(0x012D, {0})});
  for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
  const Bytes end = Wmr(0x0000, {});
  body.insert(body.end(), end.begin(), end.end());
  Bytes head;
  Put32(head, 0x9AC6CDD7);
  for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(side), uint16_t(side), uint16_t(96),
                     uint16_t(0), uint16_t(0)})
    Put16(head, v);
  uint16_t sum = 0;
  for (size_t i = 0; i < head.size(); i += 2) sum ^= uint16_t(head[i] | head[i + 1] << 8);
  Put16(head, sum);
  Put16(head, 1);
  Put16(head, 9);
  Put16(head, 0x300);
  Put32(head, uint32_t((18 + body.size()) / 2));
  Put16(head, objects);
  Put32(head, 16);
  Put16(head, 0);
  return Cat({head, body});
}

struct NamedCase {
  const char* name;
  const char* ext;
  Bytes bytes;
  int side;
  const char* outcome;  // "shown", "refused" or "either"
  const char* says;     // a part of the reason of a refusal
};

inline std::vector<NamedCase> NamedCases() {
  std::vector<NamedCase> cases;
  const Bytes dib = Dib24(2, 2);
  // The pixels' offset 0 with 256 MB: the playback copies from the
  // record's start; a run-length bitmap the playback makes no bits for.
  cases.push_back({"alphablend-bits-at-0-of-256-MB", ".emf", EmfFile({AlphaBlend(dib, 40, 0, 256u << 20, 2, 2)}),
                   100, "refused", "binnen zijn eigen 108 bytes velden"});
  cases.push_back({"alphablend-run-length", ".emf",
                   EmfFile({AlphaBlend(Rle8(2, 2, {2, 1, 0, 0, 2, 1, 0, 1}), 48, 156, 8, 2, 2)}), 100, "refused",
                   "compressie 1, die dit record niet tekent"});
  cases.push_back({"alphablend-sound", ".emf", EmfFile({AlphaBlend(dib, 40, 148, 16, 2, 2)}), 100, "shown", ""});
  // Spacing at offset 0: read from the record's start, 8 bytes a letter.
  cases.push_back({"polytextoutw-spacing-at-0", ".emf", EmfFile({PolyTextOut(200, ETO_PDY, 0, 0)}), 100, "refused",
                   "tekenafstanden"});
  cases.push_back({"polytextoutw-sound", ".emf", EmfFile({PolyTextOut(4, 0, 88, 16)}), 100, "shown", ""});
  // Restores of states never saved: not played.
  for (uint32_t level : {0x80000000u, 0u, 5u, 0xFFFFFFFEu})
    cases.push_back({"restoredc-of-no-saved-state", ".emf",
                     EmfFile({Emr(EMR_SAVEDC, {}), Emr(EMR_RESTOREDC, Words({level})),
                              Emr(EMR_RECTANGLE, Words({10, 10, 90, 90}))}),
                     100, "shown", ""});
  // Nested saved states beyond what drawings nest: refused before playing.
  {
    std::vector<Bytes> saves(1000000, Emr(EMR_SAVEDC, {}));
    cases.push_back({"savedc-1000000-nested", ".emf", EmfFile(saves), 100, "refused", "meer dan 1024 toestanden"});
    std::vector<Bytes> old(1000000, Wmr(0x001E, {}));
    cases.push_back({"savedc-1000000-nested", ".wmf", WmfFile(old), 100, "refused", "meer dan 1024 toestanden"});
  }
  // The palette's selection (the conversion reads its number from beyond
  // the parameter) and the region frame (its sizes read as object
  // numbers): not played.
  cases.push_back({"selectpalette-later-parameter", ".wmf", WmfFile({Wmr(0x0234, {0, 0x7000})}), 100, "shown", ""});
  cases.push_back({"selectpalette-one-parameter", ".wmf", WmfFile({Wmr(0x0234, {0})}), 100, "shown", ""});
  cases.push_back({"frameregion-later-parameters", ".wmf",
                   WmfFile({Wmr(0x06FF, {0, 6, 0, 0, 64, 1, 2, 0, 0, 99, 99, 2, 0, 99, 0, 99, 2}),
                            Wmr(0x0429, {1, 0, 0x7000, 0x7001})}),
                   100, "shown", ""});
  // Run-length pixels of 6 bytes: the conversion's record would not be a
  // multiple of four.
  {
    const Bytes rle = Rle8(2, 1, {2, 1, 0, 0, 0, 1});
    Bytes six = rle;
    six.resize(six.size() - 2);  // the 6 bytes, no padding
    cases.push_back({"stretchdib-run-length-of-6-bytes", ".wmf",
                     WmfFile({Wmr(0x0F43, {0x0020, 0x00CC, DIB_RGB_COLORS, 1, 2, 0, 0, 80, 80, 10, 10}, six)}), 100,
                     "shown", ""});
    cases.push_back({"dibstretchblt-run-length-of-6-bytes", ".wmf",
                     WmfFile({Wmr(0x0B41, {0x0020, 0x00CC, 1, 2, 0, 0, 80, 80, 10, 10}, six)}), 100, "shown", ""});
  }
  // A parallelogram blit without its mask: not played.
  cases.push_back({"plgblt-without-mask", ".emf",
                   EmfFile({Emr(EMR_PLGBLT, Cat({Bounds(), Words({0, 0, 50, 0, 0, 50, 0, 0, 1, 1000000}),
                                                 Floats({1, 0, 0, 1, 0, 0}),
                                                 Words({0, DIB_RGB_COLORS, 140, 40, 180, 4, 0, 0, 0, 0, 0, 0, 0}),
                                                 Dib24(1, 1)}))}),
                   100, "shown", ""});
  // Run-length pictures expanded whole: beyond the pixels any picture in a
  // drawing has, and a hundred of 4,096 square drawn into one pixel.
  {
    const Bytes big = BlankRle8(8192, 8192);
    cases.push_back({"stretchdibits-run-length-8192-square", ".emf",
                     EmfFile({StretchDibits(big, 48, 0, 0, 1, 1, 8192, 8192)}), 100, "refused",
                     "8192 x 8192 pixels"});
    const Bytes large = BlankRle8(4096, 4096);
    std::vector<Bytes> hundred(100, StretchDibits(large, 48, 0, 0, 1, 1, 4096, 4096));
    cases.push_back({"stretchdibits-100-run-length-4096-square-into-a-pixel", ".emf", EmfFile(hundred), 100,
                     "refused", "te veel tekenwerk"});
  }
  // Regions whose header says 1 x 1 and whose rectangle covers the picture.
  {
    std::vector<Bytes> inverts;
    for (int i = 0; i < 1000; ++i)
      inverts.push_back(Emr(EMR_INVERTRGN, Cat({Bounds(), Words({48, 32, RDH_RECTANGLES, 1, 16, 0, 0, 1, 1}),
                                                Words({0, 0, 2000, 2000})})));
    cases.push_back({"invertrgn-1000-header-1x1", ".emf", EmfFile(inverts, 2000), 2000, "refused",
                     "te veel tekenwerk"});
  }
  // A clip region of 100,000 small rectangles (the system joins each with
  // those before it), and one of 2,000 as a drawing may clip by.
  for (const uint32_t n : {100000u, 2000u}) {
    Bytes rects;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t x = (k % 250) * 4, y = (k / 250) * 2;
      for (uint32_t v : {x, y, x + 2, y + 1}) Put32(rects, v);
    }
    Bytes region = Cat({Words({uint32_t(32 + rects.size()), RGN_COPY, 32, RDH_RECTANGLES, n, n * 16, 0, 0, 1000, 800}),
                        rects});
    const bool many = n == 100000;
    cases.push_back({many ? "clip-region-100000-rectangles" : "clip-region-2000-rectangles", ".emf",
                     EmfFile({Emr(EMR_EXTSELECTCLIPRGN, region), Emr(EMR_RECTANGLE, Words({0, 0, 999, 799}))}, 1000),
                     1000, many ? "refused" : "shown", many ? "te veel tekenwerk" : ""});
  }
  // A path of 5,000 points widened by a mitered pen of 3,000 units.
  {
    Bytes points;
    for (int i = 0; i < 5000; ++i) {
      Put16(points, uint16_t(i % 2 ? 990 : 10));
      Put16(points, uint16_t(i / 5));
    }
    const Bytes pen = Emr(EMR_EXTCREATEPEN, Words({2, 0, 0, 0, 0, PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER, 3000,
                                                   BS_SOLID, 0, 0, 0}));
    cases.push_back({"widened-path-5000-points-3000-pen", ".emf",
                     EmfFile({pen, Emr(EMR_SELECTOBJECT, Words({2})), Emr(EMR_SETMITERLIMIT, Floats({1000})),
                              Emr(EMR_BEGINPATH, {}), Emr(EMR_POLYLINE16, Cat({Bounds(), Words({5000}), points})),
                              Emr(EMR_ENDPATH, {}), Emr(EMR_WIDENPATH, {}), Emr(EMR_FILLPATH, Bounds())},
                             1000),
                     1000, "either", ""});
  }
  // A picture of 1 x 1 stretched over the whole of a large frame, 63
  // times.
  {
    std::vector<Bytes> stretches(63, StretchDibits(Dib24(1, 1), 40, 0, 0, 4000, 4000, 1, 1));
    cases.push_back({"stretchdibits-63-over-16-megapixels", ".emf", EmfFile(stretches, 4000), 4000, "refused",
                     "te veel tekenwerk"});
  }
  return cases;
}

}  // namespace metafile_cases
