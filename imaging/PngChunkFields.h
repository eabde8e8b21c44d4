// The chunk bodies that the PNG image's chunks and the skin's PNG layers
// share: how a chunk's named fields are read from its data and written back.
// Each works on any chunk class with Data(), DataSize() and ResizeData() and
// the fields it names; what a family does around them (raising, the owner's
// settings, framing) stays with the family.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/PngShared.h"

namespace kelnor::pngfields {

// IHDR: the thirteen bytes; the caller checks that there are thirteen.
template <class C>
void ReadHeader(C& c) {
  const uint8_t* d = c.Data();
  c.Width = ReadBE32(d);
  c.Height = ReadBE32(d + 4);
  c.BitDepth = d[8];
  c.ColorType = d[9];
  c.CompressionMethod = d[10];
  c.FilterMethod = d[11];
  c.InterlaceMethod = d[12];
}

template <class C>
void WriteHeader(C& c, uint8_t interlace) {
  c.ResizeData(13);
  uint8_t* d = c.Data();
  PutBE32(d, c.Width);
  PutBE32(d + 4, c.Height);
  d[8] = c.BitDepth;
  d[9] = c.ColorType;
  d[10] = c.CompressionMethod;
  d[11] = c.FilterMethod;
  d[12] = interlace;
}

// tRNS: whether the values make one colour fully transparent (grey and RGB
// keys always; a palette when exactly one entry is below 255 and it is 0).
// Other colour types leave the flag as it is.
template <class C>
void ReadBitTransparency(C& c, uint8_t colorType) {
  if (colorType == 0 || colorType == 2) {  // grey, RGB
    c.BitTransparency = true;
  } else if (colorType == 3) {  // palette
    int below = 0, zero = 0;
    for (uint32_t i = 0; i < c.DataSize(); ++i) {
      below += c.PaletteValues[i] < 255;
      zero += c.PaletteValues[i] == 0;
    }
    c.BitTransparency = below == 1 && zero == 1;
  }
}

// The key of a grey or RGB picture is written the way the samples are:
// 16-bit samples leave as their high byte with a zero low byte, and RGB
// samples pass through the gamma table and back. A key written raw would
// name a colour no written pixel has, and a reader would show the
// transparent pixels.
template <class C>
void EncodeTransparentKey(C& c, bool rgb, uint8_t bitDepth, const uint8_t* gamma, const uint8_t* inverseGamma) {
  for (uint32_t i = 0; i + 1 < c.DataSize(); i += 2) {
    uint8_t* k = c.Data() + i;
    if (bitDepth == 16) {
      k[0] = rgb ? inverseGamma[gamma[k[0]]] : k[0];
      k[1] = 0;
    } else if (bitDepth == 8 && rgb) {
      k[1] = inverseGamma[gamma[k[1]]];
    }
  }
}

// The DIB of a 2-bit grey picture holds 4-bit levels (v becomes 5 × v), and
// the picture is written at depth 4: its transparent key moves along.
template <class C>
void WidenTransparentKey(C& trns) {
  const int key = ((trns.PaletteValues[0] << 8) | trns.PaletteValues[1]) & 3;
  trns.PaletteValues[0] = 0;
  trns.PaletteValues[1] = uint8_t(key * 5);
  std::memcpy(trns.Data(), trns.PaletteValues, 2);
}

// tIME: seven bytes, the year big-endian.
template <class C>
void ReadTime(C& c) {
  if (c.DataSize() != 7) return;
  const uint8_t* d = c.Data();
  c.Year = uint16_t((d[0] << 8) | d[1]);
  c.Month = d[2];
  c.Day = d[3];
  c.Hour = d[4];
  c.Minute = d[5];
  c.Second = d[6];
}

template <class C>
void WriteTime(C& c) {
  c.ResizeData(7);
  uint8_t* d = c.Data();
  d[0] = uint8_t(c.Year >> 8);
  d[1] = uint8_t(c.Year);
  d[2] = c.Month;
  d[3] = c.Day;
  d[4] = c.Hour;
  d[5] = c.Minute;
  d[6] = c.Second;
}

template <class C>
void CopyTime(C& to, const C& from) {
  to.Year = from.Year;
  to.Month = from.Month;
  to.Day = from.Day;
  to.Hour = from.Hour;
  to.Minute = from.Minute;
  to.Second = from.Second;
}

// tEXt: keyword, zero, text.
template <class C>
void ReadText(C& c) {
  if (c.DataSize() <= 2) return;
  const char* d = reinterpret_cast<const char*>(c.Data());
  const char* end = d + c.DataSize();
  const char* zero = std::find(d, end, '\0');
  c.Keyword.assign(d, zero);
  c.Text = zero < end ? decltype(c.Text)(zero + 1, end) : decltype(c.Text)();
}

template <class C>
void WriteText(C& c) {
  auto s = c.Keyword;
  s.push_back('\0');
  s += c.Text;
  c.ResizeData(uint32_t(s.size()));
  std::memcpy(c.Data(), s.data(), s.size());
}

// zTXt: keyword, zero, method 0, the text deflated. After ReadText.
template <class C>
void ReadCompressedText(C& c) {
  if (c.DataSize() <= 3) return;
  c.Text.clear();
  std::string text;
  if (InflateChunkText(c.Data(), c.DataSize(), text)) c.Text = text;
}

// False when the text cannot be deflated: the chunk is then left out.
template <class C>
bool WriteCompressedText(C& c, int level) {
  if (c.Text.empty()) c.Text.assign(1, ' ');
  uLongf bound = compressBound(uLong(c.Text.size()));
  std::vector<uint8_t> packed(bound);
  if (compress2(packed.data(), &bound, reinterpret_cast<const Bytef*>(c.Text.data()), uLong(c.Text.size()), level) !=
      Z_OK)
    return false;
  auto head = c.Keyword;
  head.append(2, '\0');  // end of keyword, compression method 0
  c.ResizeData(uint32_t(head.size() + bound));
  std::memcpy(c.Data(), head.data(), head.size());
  std::memcpy(c.Data() + head.size(), packed.data(), bound);
  return true;
}

}  // namespace kelnor::pngfields
