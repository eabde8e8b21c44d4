#include "app/TextEncoding.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

namespace kelnor {

namespace {

// The UTF-8 of bytes up to an incomplete last sequence: valid when every
// complete sequence is well-formed and what follows the last one could
// start a character (a lead byte and the continuation bytes it allows so
// far); whole is where that incomplete sequence starts (the end when there
// is none).
struct TUtf8Shape {
  bool valid = false;
  bool beyondAscii = false;
  size_t whole = 0;
};

TUtf8Shape Utf8ShapeOf(std::string_view bytes) {
  TUtf8Shape shape;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint32_t value, least;
    if (c >= 0xC2 && c <= 0xDF)
      length = 2, value = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      length = 3, value = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      length = 4, value = c & 0x07, least = 0x10000;
    else
      return shape;
    if (i + length > n) {
      // The text ends inside this character: what there is of it must be
      // what a character allows (its second byte keeps to the range that
      // rules out longer forms, surrogates and values beyond U+10FFFF).
      for (size_t k = i + 1; k < n; ++k)
        if ((b[k] & 0xC0) != 0x80) return shape;
      if (i + 1 < n) {
        const unsigned second = b[i + 1];
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
          return shape;
      }
      shape.valid = true;
      shape.whole = i;
      return shape;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return shape;
      value = (value << 6) | (b[i + k] & 0x3F);
    }
    // No longer form than needed, no surrogate halves, nothing beyond U+10FFFF.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return shape;
    shape.beyondAscii = true;
    i += length;
  }
  shape.valid = true;
  shape.whole = n;
  return shape;
}

bool IsUtf16Encoding(TTextEncoding e) { return e == TTextEncoding::Utf16LE || e == TTextEncoding::Utf16BE; }
bool IsUtf32Encoding(TTextEncoding e) { return e == TTextEncoding::Utf32LE || e == TTextEncoding::Utf32BE; }

// UTF-32 of one byte order: two units at least, every unit a character
// of text (below U+110000; no surrogate half, NUL, other control than
// tabs and line ends, private or non-character), and not so in the other
// byte order as well.
bool HasUtf32Shape(const unsigned char* b, size_t count, bool bigEndian) {
  if (count < 8 || count % 4 != 0) return false;
  auto valid = [&](size_t i, bool big) {
    const uint32_t v = big ? uint32_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]
                           : uint32_t(b[i + 3]) << 24 | b[i + 2] << 16 | b[i + 1] << 8 | b[i];
    if (v < 0x20) return (v >= 0x09 && v <= 0x0D) || v == 0x1A;
    if (v >= 0x7F && v < 0xA0) return false;
    if ((v >= 0xE000 && v <= 0xF8FF) || (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE) return false;
    return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF) && v < 0xF0000;
  };
  bool otherOrder = true;
  for (size_t i = 0; i < count; i += 4) {
    if (!valid(i, bigEndian)) return false;
    otherOrder = otherOrder && valid(i, !bigEndian);
  }
  return !otherOrder;
}

// The script a UTF-16 unit's high byte belongs to, coarsely: the letters
// below U+0100 and those up to U+02FF, then each block of 256 of the
// alphabets up to U+1FFF, the punctuation and symbols, CJK (its symbols,
// kana and ideographs, compatibility forms and full widths), Hangul; the
// rest by its high byte.
uint8_t ScriptOfHighByte(unsigned hi) {
  if (hi <= 0x02) return hi == 0 ? 0 : 1;
  if (hi <= 0x1F) return static_cast<uint8_t>(hi);
  if (hi <= 0x2D) return 0x20;
  if (hi <= 0x9F || hi == 0xF9 || hi == 0xFA || hi == 0xFF) return 0x4E;
  if (hi >= 0xAC && hi <= 0xD7) return 0xAC;
  return static_cast<uint8_t>(hi);
}

bool IsAsciiPrintable(unsigned c) { return c >= 0x20 && c <= 0x7E; }
bool IsLineOrTab(unsigned c) { return c == 0x09 || c == 0x0A || c == 0x0D; }
// A control character no text in a code page holds (tabs, line and page
// ends and the end-of-file mark of old texts aside).
bool IsControlByte(unsigned c) { return c > 0 && c < 0x20 && !IsLineOrTab(c) && c != 0x0C && c != 0x1A; }

// How the shape of a text's bytes, read as UTF-16 of one byte order,
// speaks for that reading. A text in the code page read so gives units of
// two of its characters side by side: mostly printable ASCII in both
// bytes, its NULs a zero byte at either place, its letters beyond ASCII
// private, surrogate or control characters. Real UTF-16 gives zero high
// bytes to its letters below U+0100, puts the rest in one script's block
// (a control character's byte in the code page), and its CJK and Hangul
// units have low bytes of every value.
struct TUtf16Shape {
  bool fits = false;
  int64_t gathering = 0;  // how much more its units gather by script than by low byte
};

// paddedEnd: the last unit's high byte (little-endian) was a zero at the
// end of the text, which may be padding after a text in the code page: it
// counts only when zero high bytes stand before it too.
TUtf16Shape Utf16ShapeOf(const unsigned char* b, size_t count, bool bigEndian, bool cut, bool paddedEnd) {
  TUtf16Shape shape;
  const size_t units = count / 2;
  if (units == 0) return shape;
  std::array<uint32_t, 256> byHigh{}, byLow{}, byScript{};
  size_t zeroHigh = 0, zeroLow = 0, odd = 0;
  size_t speaksFor = 0, asciiPairs2 = 0;  // asciiPairs2: half units
  size_t lineHigh = 0;
  size_t wide = 0, wideLow = 0, wideBelowA1 = 0;
  // Of a text without a zero byte: the units by script, those with a byte
  // no code page text holds, and those of an alphabet whose high byte is
  // a tab or line end (with the low bytes they take).
  std::array<uint32_t, 256> byGroup{};
  size_t grouped = 0, signs = 0, tabAlphabet = 0, zeroBytes = 0;
  std::bitset<256> tabLows;
  size_t plainLetters = 0, alphabetLetters = 0;
  auto seenWide = std::make_unique<std::bitset<65536>>();
  bool trailDue = false;
  const size_t lowAt = bigEndian ? 1 : 0, highAt = bigEndian ? 0 : 1;
  for (size_t i = 0; i < units; ++i) {
    const unsigned lo = b[2 * i + lowAt], hi = b[2 * i + highAt];
    const unsigned unit = hi << 8 | lo;
    if (unit == 0) return shape;  // a NUL inside the text
    const bool lead = hi >= 0xD8 && hi <= 0xDB, trail = hi >= 0xDC && hi <= 0xDF;
    if (trail != trailDue) return shape;
    trailDue = lead;
    // How the units beyond U+00FF gather, those with a zero low byte
    // aside (they count against below).
    if (hi != 0 && lo != 0) {
      ++byHigh[hi];
      ++byLow[lo];
      ++byScript[ScriptOfHighByte(hi)];
    }
    zeroBytes += (lo == 0) + (hi == 0);
    if (hi != 0) {
      const uint8_t group = ScriptOfHighByte(hi);
      if (group != 0x20) ++byGroup[group], ++grouped;
    }
    signs += IsControlByte(lo) || IsControlByte(hi);
    if (IsLineOrTab(hi) && !IsLineOrTab(lo)) {
      ++tabAlphabet;
      tabLows.set(lo);
    }
    // The ideographic space and the ideograph one (in every date) have a
    // zero low byte: CJK's own, and they speak for it (a text in the code
    // page gives them only as a NUL before a "0" or an "N").
    if (unit == 0x3000 || unit == 0x4E00) {
      ++speaksFor;
      continue;
    }
    const bool printableLow = IsAsciiPrintable(lo);
    // Letters, digits, blanks, tabs, line and page ends and the end-of-file
    // mark of old texts; other controls, DEL and the C1 controls are no
    // text.
    const bool textBelow100 = printableLow || lo >= 0xA0 || (lo >= 0x09 && lo <= 0x0D) || lo == 0x1A;
    // A letter of Latin-1 or of an alphabet whose block's high byte is a
    // control character of the code page.
    if ((hi == 0 && textBelow100) || (hi < 0x20 && !IsLineOrTab(hi) && lo != 0 && !IsLineOrTab(lo))) {
      ++plainLetters;
      alphabetLetters += hi != 0;
    }
    if (hi == 0 && paddedEnd && !bigEndian && i + 1 == units && zeroHigh == 0) {
      if (!textBelow100) ++odd;
    } else if (hi == 0) {
      ++zeroHigh;
      if (textBelow100)
        ++speaksFor;
      else
        ++odd;
    } else if (lo == 0) {
      ++zeroLow;
    } else if (hi < 0x20 && !IsLineOrTab(hi)) {
      // A control character in the code page: an alphabet's letter.
      ++speaksFor;
    } else if (IsLineOrTab(hi) && !IsLineOrTab(lo)) {
      // A tab or line end beside another character, or a letter of an
      // Indic script: the gathering of the high bytes tells.
      ++lineHigh;
    } else if (IsLineOrTab(lo) || IsLineOrTab(hi)) {
      // A line end or tab beside a character of the code page: no sign.
    } else if (printableLow && IsAsciiPrintable(hi)) {
      // Two printable ASCII characters; among CJK's units (from U+3400)
      // one in three or so is such a unit, so those weigh half.
      asciiPairs2 += hi < 0x30 ? 2 : 1;
    } else if (!printableLow) {
      ++speaksFor;
    }
    if ((unit >= 0xE000 && unit <= 0xF8FF) || (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE) ++odd;
    if (((hi >= 0x34 && hi <= 0x9F) || (hi >= 0xAC && hi <= 0xD7)) && !seenWide->test(unit)) {
      seenWide->set(unit);
      ++wide;
      wideLow += lo < 0x40;
      wideBelowA1 += lo < 0xA1;
    }
  }
  if (trailDue && !cut) return shape;
  // Hardly a control or private character.
  if (odd * 64 > units) return shape;
  auto pairsOf = [](const std::array<uint32_t, 256>& counts) {
    int64_t sum = 0;
    for (uint32_t c : counts) sum += int64_t(c) * (int64_t(c) - 1);
    return sum;
  };
  if (zeroBytes == 0) {
    // Without a zero byte the text has no ASCII and no Latin-1 letter, and
    // a text in a code page of one byte per character, read two bytes at a
    // time, gives units of any script and any shape: UTF-16 only where
    // chance cannot make it. Every unit a character, all of one script
    // (punctuation aside), and bytes that no code page text holds: control
    // characters (an alphabet's high byte, or CJK's low bytes, one in nine
    // or so, its commas and full stops among them), or else every unit a
    // letter of an alphabet whose high byte is a tab or line end (Indic
    // scripts, Sinhala): by chance that needs single characters between
    // tabs or line ends all through, so six letters at least, of three
    // kinds.
    const uint32_t most = *std::max_element(byGroup.begin(), byGroup.end());
    const bool oneScript = grouped > 0 && most == grouped;
    const bool signed_ = signs > 0 && signs * 32 >= units;
    const bool tabScript = units >= 6 && tabAlphabet == units && tabLows.count() >= 3;
    if (odd > 0 || !oneScript || !(signed_ || tabScript)) return shape;
    if (wide >= 8 && wideBelowA1 == 0) return shape;
    // Of the two byte orders the one whose high bytes gather more than its
    // low bytes (an alphabet's block) is the text's; between two as short
    // as a name, the one with fewer units of punctuation.
    shape.fits = true;
    shape.gathering = pairsOf(byHigh) - pairsOf(byLow) + int64_t(grouped);
    return shape;
  }
  const int64_t sameHigh = pairsOf(byHigh), sameLow = pairsOf(byLow), sameScript = pairsOf(byScript);
  // The units beyond U+00FF gather by script at least as much as by low byte.
  if (sameScript < sameLow) return shape;
  // High bytes of one value far more often than low bytes: a script's
  // block (kana, an alphabet), whatever the low bytes look like.
  const bool gathered = units >= 4 && sameHigh >= 8 * sameLow + int64_t(units);
  if (gathered) speaksFor += lineHigh;
  // Units that speak for UTF-16 outweigh those that speak against it (a
  // zero low byte twice: it is where the code page's NULs and the other
  // byte order put theirs), by two at least, and are a quarter of all.
  const size_t against2 = 4 * zeroLow + (gathered ? 0 : asciiPairs2);
  // A text as short as a letter and a blank is UTF-16 when each of its
  // units is a letter of Latin-1 or of such an alphabet, of both kinds: a
  // code page text would need control characters beside its NULs.
  const bool plain = plainLetters == units && alphabetLetters > 0 && alphabetLetters < units;
  if (!plain && (2 * speaksFor < against2 + 4 || 4 * speaksFor < units)) return shape;
  // The two-byte code pages of East Asia read as UTF-16 give CJK or
  // Hangul units whose low bytes never fall below 0x40 (0xA1 in most);
  // real ones take every value.
  if ((wide >= 8 && wideBelowA1 == 0) || (wide >= 16 && wideLow == 0) || (wide >= 48 && wideLow * 8 < wide))
    return shape;
  shape.fits = true;
  shape.gathering = sameScript - sameLow;
  return shape;
}

// The characters of a UTF-32 text: those beyond the basic plane as
// surrogate pairs, values that are no character as the replacement mark.
void DecodeUtf32(const char* data, size_t count, bool bigEndian, WideString& decoded) {
  decoded.reserve(count / 4);
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  for (size_t i = 0; i + 4 <= count; i += 4) {
    const uint32_t v = bigEndian ? uint32_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]
                                 : uint32_t(b[i + 3]) << 24 | b[i + 2] << 16 | b[i + 1] << 8 | b[i];
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      decoded += L'\uFFFD';
    } else if (v >= 0x10000) {
      decoded += static_cast<wchar_t>(0xD800 + ((v - 0x10000) >> 10));
      decoded += static_cast<wchar_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      decoded += static_cast<wchar_t>(v);
    }
  }
}

}  // namespace

bool IsStrictUtf8(std::string_view bytes, bool& beyondAscii) {
  const TUtf8Shape shape = Utf8ShapeOf(bytes);
  beyondAscii = shape.beyondAscii;
  return shape.valid && shape.whole == bytes.size();
}

size_t WholeCharacters(std::string_view bytes, size_t from, size_t count, TTextEncoding encoding) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
  if (IsUtf32Encoding(encoding)) return count & ~size_t(3);
  if (IsUtf16Encoding(encoding)) {
    count &= ~size_t(1);
    if (count >= 2) {
      const size_t hi = encoding == TTextEncoding::Utf16LE ? count - 1 : count - 2;
      if (b[hi] >= 0xD8 && b[hi] <= 0xDB) count -= 2;  // a lead surrogate without its trail
    }
    return count;
  }
  // Back to the start of the last sequence; keep it when it is complete.
  size_t start = count;
  while (start > 0 && count - start < 4 && (b[start - 1] & 0xC0) == 0x80) --start;
  if (start > 0 && b[start - 1] >= 0xC0) {
    const unsigned lead = b[start - 1];
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (count - (start - 1) < length) count = start - 1;
  }
  return count;
}

TTextJudgement JudgeTextEncoding(std::string_view bytes, size_t kept, bool cut) {
  TTextJudgement j;
  kept = std::min(kept, bytes.size());
  auto startsWith = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
  // The byte-order mark names the encoding (UTF-32's before UTF-16's, which
  // begins it).
  if (startsWith("\xFF\xFE\0\0", 4))
    j.encoding = TTextEncoding::Utf32LE, j.from = 4;
  else if (startsWith("\0\0\xFE\xFF", 4))
    j.encoding = TTextEncoding::Utf32BE, j.from = 4;
  else if (startsWith("\xFF\xFE", 2))
    j.encoding = TTextEncoding::Utf16LE, j.from = 2;
  else if (startsWith("\xFE\xFF", 2))
    j.encoding = TTextEncoding::Utf16BE, j.from = 2;
  else if (startsWith("\xEF\xBB\xBF", 3))
    j.encoding = TTextEncoding::Utf8, j.from = 3;
  if (j.from > 0) {
    j.from = std::min(j.from, kept);
    // A text ends on a whole character: one the limit or the file's end
    // cuts is left out, as is a part of a unit at the end.
    j.count = WholeCharacters(bytes, j.from, kept - j.from, j.encoding);
    return j;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());

  // UTF-8 beyond ASCII. Of a text cut short, a character the cut splits is
  // judged whole (its bytes after the cut were read too) and then left out.
  size_t judged = kept;
  if (cut) {
    const size_t whole = WholeCharacters(bytes, 0, kept, TTextEncoding::Utf8);
    if (whole < kept) {
      const unsigned lead = b[whole];
      judged = std::min(bytes.size(), whole + (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2));
    }
  }
  const TUtf8Shape utf8 = Utf8ShapeOf(bytes.substr(0, judged));
  if (utf8.valid) {
    bool isUtf8 = utf8.beyondAscii;
    if (!isUtf8 && utf8.whole < judged) {
      // Only the cut last character goes beyond ASCII: UTF-8 where the
      // preview's own limit cut the text (at the file's end a letter of the
      // code page followed by a dash, a quote or the euro sign has that
      // shape: "Zo\xEB\x85"), when more than its lead byte stands and no
      // NUL says the text is of wider units.
      isUtf8 = cut && judged - utf8.whole >= 2 && std::find(b, b + judged, 0) == b + judged;
    }
    if (isUtf8) {
      j.encoding = TTextEncoding::Utf8;
      j.count = std::min(kept, utf8.whole);
      if (cut) j.count = WholeCharacters(bytes, 0, kept, TTextEncoding::Utf8);
      return j;
    }
  }

  // UTF-32 or UTF-16 by the shape of the whole text. The NULs at its end
  // are padding (one NUL, or many): the shape is judged before them, and
  // they stay characters of the text. A text cut short is judged on its
  // whole units.
  size_t last = kept;
  while (last > 0 && b[last - 1] == 0) --last;
  if (last > 0) {
    const size_t body32 = cut ? kept & ~size_t(3) : (last + 3) & ~size_t(3);
    const size_t body16 = cut ? kept & ~size_t(1) : (last + 1) & ~size_t(1);
    if (body32 <= kept) {
      if (HasUtf32Shape(b, body32, false))
        j.encoding = TTextEncoding::Utf32LE;
      else if (HasUtf32Shape(b, body32, true))
        j.encoding = TTextEncoding::Utf32BE;
    }
    if (j.encoding == TTextEncoding::CodePage && body16 <= kept) {
      const bool paddedEnd = !cut && body16 > last;
      const TUtf16Shape le = Utf16ShapeOf(b, body16, false, cut, paddedEnd);
      const TUtf16Shape be = Utf16ShapeOf(b, body16, true, cut, paddedEnd);
      if (le.fits && (!be.fits || le.gathering >= be.gathering))
        j.encoding = TTextEncoding::Utf16LE;
      else if (be.fits)
        j.encoding = TTextEncoding::Utf16BE;
    }
  }
  if (j.encoding != TTextEncoding::CodePage) {
    j.count = WholeCharacters(bytes, 0, kept, j.encoding);
    return j;
  }
  // The code page: its bytes stand each for itself, stray NULs and all.
  j.count = kept;
  return j;
}

WideString DecodeJudgedText(std::string_view bytes, const TTextJudgement& judgement) {
  const TTextEncoding encoding = judgement.encoding;
  const size_t count = judgement.count;
  WideString decoded;
  const char* data = bytes.data() + judgement.from;
  if (encoding == TTextEncoding::Utf32LE || encoding == TTextEncoding::Utf32BE) {
    DecodeUtf32(data, count, encoding == TTextEncoding::Utf32BE, decoded);
  } else if (encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE) {
    decoded.resize(count / 2);
    const bool big = encoding == TTextEncoding::Utf16BE;
    for (size_t i = 0; i < decoded.size(); ++i) {
      const auto lo = static_cast<unsigned char>(data[2 * i + (big ? 1 : 0)]);
      const auto hi = static_cast<unsigned char>(data[2 * i + (big ? 0 : 1)]);
      decoded[i] = static_cast<wchar_t>(lo | hi << 8);
    }
  } else if (count > 0) {
    const UINT codePage = encoding == TTextEncoding::Utf8 ? CP_UTF8 : CP_ACP;
    const int n = MultiByteToWideChar(codePage, 0, data, static_cast<int>(count), nullptr, 0);
    decoded.resize(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) MultiByteToWideChar(codePage, 0, data, static_cast<int>(count), decoded.data(), n);
  }
  return decoded;
}

}  // namespace kelnor
