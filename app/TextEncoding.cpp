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
// tabs and line ends, private or non-character, nothing in the planes 4
// to 13, where no character is assigned), and not so in the other byte
// order as well. (UTF-16 of single characters each on its line, "\xE9\0\n\0",
// reads as such unassigned ones.)
bool HasUtf32Shape(const unsigned char* b, size_t count, bool bigEndian) {
  if (count < 8 || count % 4 != 0) return false;
  auto valid = [&](size_t i, bool big) {
    const uint32_t v = big ? uint32_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]
                           : uint32_t(b[i + 3]) << 24 | b[i + 2] << 16 | b[i + 1] << 8 | b[i];
    if (v < 0x20) return (v >= 0x09 && v <= 0x0D) || v == 0x1A;
    if (v >= 0x7F && v < 0xA0) return false;
    if ((v >= 0xE000 && v <= 0xF8FF) || (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE) return false;
    return !(v >= 0xD800 && v <= 0xDFFF) && (v < 0x40000 || (v >= 0xE0000 && v < 0xF0000));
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
  // Greek's accented letters of old (polytonic) stand in a block of their
  // own, the Latin ones of Vietnamese and transliteration likewise.
  if (hi == 0x1F) return 0x03;
  if (hi == 0x1E) return 1;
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

// What a unit of an Indic alphabet is, by its place in its block of 128:
// from Devanagari to Malayalam the blocks keep one order (signs, vowels,
// consonants, vowel signs and the virama, more consonants and vowels,
// dandas, digits, then a few letters or signs of the script's own).
enum class TIndicKind { Letter, Sign, Danda, Digit, Other };

TIndicKind IndicKindOf(unsigned unit) {
  const unsigned o = unit & 0x7F;
  if (o <= 0x03 || (o >= 0x3A && o <= 0x3C) || (o >= 0x3E && o <= 0x4F) || (o >= 0x51 && o <= 0x57) || o == 0x62 ||
      o == 0x63)
    return TIndicKind::Sign;
  if (o == 0x64 || o == 0x65) return TIndicKind::Danda;
  if (o >= 0x66 && o <= 0x6F) return TIndicKind::Digit;
  // Devanagari's and Gurmukhi's last places hold letters, Bengali's and
  // Gujarati's two letters and then signs of currency and numbers.
  if (o >= 0x70) return (unit & 0x80) ? (o <= 0x71 ? TIndicKind::Letter : TIndicKind::Other) : TIndicKind::Letter;
  return TIndicKind::Letter;
}

// The kind of character a byte is in the code page, for a list of single
// characters: ASCII digits, ASCII letters, other ASCII, the letters from
// 0xC0 (Latin-1's accented ones, Cyrillic's, Greek's, ...), the rest.
int ListKindOf(unsigned c) {
  if (c >= '0' && c <= '9') return 0;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return 1;
  if (IsAsciiPrintable(c)) return 2;
  if (c >= 0xC0) return 3;
  return 4;
}

// Whether units of one Indic block (high byte a tab or a line feed) make a
// word: it begins with a letter, has its vowel signs after letters and
// dandas only at its end and no digits among its letters; listKinds
// gathers the kinds of the code page's characters its low bytes are.
bool IsIndicWord(const unsigned char* b, size_t units, size_t lowAt, size_t highAt, std::bitset<5>& listKinds) {
  TIndicKind before = TIndicKind::Other;
  bool ended = false;
  for (size_t i = 0; i < units; ++i) {
    const unsigned lo = b[2 * i + lowAt], hi = b[2 * i + highAt];
    listKinds.set(ListKindOf(lo));
    const TIndicKind kind = IndicKindOf(hi << 8 | lo);
    if (kind == TIndicKind::Digit || kind == TIndicKind::Other) return false;
    if (kind == TIndicKind::Danda) {
      if (i == 0) return false;
      ended = true;
    } else if (ended) {
      return false;
    } else if (kind == TIndicKind::Sign && before != TIndicKind::Letter && before != TIndicKind::Sign) {
      return false;
    }
    before = kind;
  }
  return true;
}

bool IsListOfOneKind(const std::bitset<5>& listKinds) { return listKinds.count() == 1 && !listKinds.test(4); }

// Whether every run of units whose high byte is a tab or a line feed (and
// whose low byte is none) makes an Indic word, and all of them together
// are not single characters of one kind.
bool AreIndicWords(const unsigned char* b, size_t units, size_t lowAt, size_t highAt) {
  std::bitset<5> listKinds;
  size_t runs = 0;
  for (size_t i = 0; i < units;) {
    auto inRun = [&](size_t k) {
      const unsigned lo = b[2 * k + lowAt], hi = b[2 * k + highAt];
      return IsLineOrTab(hi) && !IsLineOrTab(lo);
    };
    if (!inRun(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < units && inRun(end) && b[2 * end + highAt] == b[2 * i + highAt]) ++end;
    ++runs;
    // Lines ended by CR alone are rare: Malayalam's and Sinhala's runs
    // (whose block keeps another order) count as they stand.
    if (b[2 * i + highAt] != 0x0D && !IsIndicWord(b + 2 * i, end - i, lowAt, highAt, listKinds)) return false;
    i = end;
  }
  return runs > 0 && !IsListOfOneKind(listKinds);
}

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
  // A shape only UTF-16 gives: a name of ideographs, kana or Hangul with
  // blanks or line ends, or a list of single characters on lines or
  // between tabs. It outweighs the other byte order's shape, and UTF-8's
  // (which a name's bytes can have too).
  bool decisive = false;
};

// An ideograph (the unified ones, their extension A and the compatibility
// ones) or a letter of kana.
bool IsIdeographOrKana(unsigned unit) {
  return (unit >= 0x3041 && unit <= 0x30FF) || (unit >= 0x3400 && unit <= 0x9FFF) || (unit >= 0xF900 && unit <= 0xFAFF);
}
bool IsHangulSyllable(unsigned unit) { return unit >= 0xAC00 && unit <= 0xD7A3; }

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
  // Of a text without a zero byte: the units by script, and those with a
  // byte no code page text holds.
  std::array<uint32_t, 256> byGroup{};
  size_t grouped = 0, signs = 0, zeroBytes = 0, alphabetHigh = 0;
  size_t plainLetters = 0, alphabetLetters = 0;
  // Units of ideographs and kana, of the ideographic space, and those of
  // ideographs whose low byte is below 0x40.
  size_t ideographs = 0, ideographsLowBelow40 = 0, kana = 0, syllables = 0, blanks = 0;
  auto seenWide = std::make_unique<std::bitset<65536>>();
  // Of a list of single characters: its items (a surrogate pair one), its
  // tabs and line ends, and whether no two items stand side by side.
  size_t items = 0, separators = 0;
  bool list = true, itemBefore = false;
  bool trailDue = false;
  const size_t lowAt = bigEndian ? 1 : 0, highAt = bigEndian ? 0 : 1;
  for (size_t i = 0; i < units; ++i) {
    const unsigned lo = b[2 * i + lowAt], hi = b[2 * i + highAt];
    const unsigned unit = hi << 8 | lo;
    if (unit == 0) return shape;  // a NUL inside the text
    const bool lead = hi >= 0xD8 && hi <= 0xDB, trail = hi >= 0xDC && hi <= 0xDF;
    if (trail != trailDue) return shape;
    trailDue = lead;
    if (hi == 0 && IsLineOrTab(lo)) {
      ++separators;
      itemBefore = false;
    } else if (!trail) {
      ++items;
      list = list && !itemBefore;
      itemBefore = true;
    }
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
    // A page end as every other byte is no code page text either: the
    // high byte of Telugu and Kannada.
    signs += IsControlByte(lo) || IsControlByte(hi) || hi == 0x0C;
    alphabetHigh += hi < 0x20;
    // The ideographic space and the ideograph one (in every date) have a
    // zero low byte: CJK's own, and they speak for it (a text in the code
    // page gives them only as a NUL before a "0" or an "N").
    blanks += unit == 0x3000 || unit == 0x0020;
    // (A zero low byte beside an ASCII character is a NUL of the code page;
    // but for the ideograph one, which many a name holds: "\u4e00\u90ce".)
    const bool asciiNul = lo == 0 && hi < 0x80 && unit != 0x4E00;
    syllables += IsHangulSyllable(unit);
    if (IsIdeographOrKana(unit) && !asciiNul) {
      ++ideographs;
      ideographsLowBelow40 += lo < 0x40 && unit >= 0x4E00;
      kana += unit < 0x3100;
    }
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
  const int64_t sameHigh = pairsOf(byHigh), sameLow = pairsOf(byLow), sameScript = pairsOf(byScript);
  // Single characters each on its line or between tabs ("1\nJ\n2\nN\n",
  // "\u00e9\t\u5c71\t"), two at least: a text in the code page would need a
  // NUL beside every tab and line end, at the same place each time.
  if (list && items >= 2 && separators > 0) {
    shape.fits = shape.decisive = true;
    shape.gathering = sameScript - sameLow;
    return shape;
  }
  if (zeroBytes == 0) {
    // Without a zero byte the text has no ASCII and no Latin-1 letter, and
    // a text in a code page of one byte per character, read two bytes at a
    // time, gives units of any script and any shape: UTF-16 only where
    // chance cannot make it. Every unit a character, all of one script
    // (punctuation aside), and bytes that no code page text holds: control
    // characters (an alphabet's high byte, or CJK's low bytes, one in nine
    // or so, its commas and full stops among them). Where every high byte
    // is a tab, a line feed or a CR (Devanagari, Bengali, Gurmukhi,
    // Gujarati; Malayalam, Sinhala) the text is a list of single
    // characters of the code page, each on its line or between tabs,
    // whatever their kinds and order ("1\nJ\n2\nN\n", "a\t1\tb\t2\t", and
    // "1\rJ\r2\rN\r" as old Macintosh programs end lines): no word of those
    // alphabets without a blank tells itself from one.
    const uint32_t most = *std::max_element(byGroup.begin(), byGroup.end());
    const bool oneScript = grouped > 0 && most == grouped;
    const bool signed_ = signs > 0 && signs * 32 >= units;
    // Or a run of eight ideographs and kana at least, one of them with a
    // low byte below 0x40 (the two-byte code pages of East Asia, read so,
    // give low bytes from 0x40 up, their second bytes, or from 0x81, their
    // first), with units that speak for UTF-16 outweighing the pairs of
    // printable ASCII (which a text in the code page read so gives; among
    // ideographs one unit in four or five is such a pair), or
    // a quarter of kana with high bytes that gather far more than the low
    // ones (kana's block: a "0" every other byte of a code page text).
    const bool ideographRun =
        units >= 8 && ideographs == units && ideographsLowBelow40 > 0 &&
        ((2 * speaksFor >= asciiPairs2 + 4 && 4 * speaksFor >= units && 3 * asciiPairs2 <= units) ||
         (4 * kana >= units && pairsOf(byHigh) >= 8 * pairsOf(byLow) + int64_t(units)));
    if (odd > 0 || !oneScript || !(signed_ || ideographRun)) return shape;
    if (wide >= 8 && wideBelowA1 == 0) return shape;
    // Of the two byte orders the one whose high bytes gather more than its
    // low bytes (an alphabet's block) is the text's; between two as short
    // as a name, the one with fewer units of punctuation; and between two
    // alike (a letter twice), the one of an alphabet's block.
    shape.fits = true;
    shape.gathering = 2 * (pairsOf(byHigh) - pairsOf(byLow) + int64_t(grouped)) + (alphabetHigh == units);
    return shape;
  }
  // The units beyond U+00FF gather by script at least as much as by low byte.
  if (sameScript < sameLow) return shape;
  // High bytes of one value far more often than low bytes: a script's
  // block (kana, an alphabet), whatever the low bytes look like.
  const bool gathered = units >= 4 && sameHigh >= 8 * sameLow + int64_t(units);
  // So do words of an Indic alphabet whose high byte is a tab or a line
  // end, between blanks or ASCII (whose NULs no code page text holds).
  if (gathered || (lineHigh > 0 && AreIndicWords(b, units, lowAt, highAt))) speaksFor += lineHigh;
  // Units that speak for UTF-16 outweigh those that speak against it (a
  // zero low byte twice: it is where the code page's NULs and the other
  // byte order put theirs), by two at least, and are a quarter of all.
  const size_t against2 = 4 * zeroLow + (gathered ? 0 : asciiPairs2);
  // A text as short as a letter and a blank is UTF-16 when each of its
  // units is a letter of Latin-1 or of such an alphabet, of both kinds: a
  // code page text would need control characters beside its NULs.
  const bool plain = plainLetters == units && alphabetLetters > 0 && alphabetLetters < units;
  // Names of ideographs and kana, or of Hangul, two letters at least (none
  // with a zero low byte beside an ASCII high byte), with blanks, tabs or
  // line ends between or after them ("\u4f50\u85e4\u3000",
  // "\uc544\ub4e4 \uae40", "\u5c71\u7530\u3000\u592a\u90ce\r\n"): a code
  // page text would need a NUL beside a "0", a blank, a tab or a line end
  // among characters that pair so (and the two-byte code pages of East
  // Asia give no NUL at all).
  const size_t letters = ideographs + syllables;
  const bool ideographicName = blanks + separators > 0 && letters >= 2 && (ideographs == 0 || syllables == 0) &&
                               letters + blanks + separators == units;
  if (!plain && !ideographicName && (2 * speaksFor < against2 + 4 || 4 * speaksFor < units)) return shape;
  // The two-byte code pages of East Asia read as UTF-16 give CJK or
  // Hangul units whose low bytes never fall below 0x40 (0xA1 in most);
  // real ones take every value.
  if (!ideographicName &&
      ((wide >= 8 && wideBelowA1 == 0) || (wide >= 16 && wideLow == 0) || (wide >= 48 && wideLow * 8 < wide)))
    return shape;
  shape.fits = true;
  shape.gathering = sameScript - sameLow;
  shape.decisive = ideographicName;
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
  const bool anyNul = std::find(b, b + judged, 0) != b + judged;
  bool isUtf8 = false;
  if (utf8.valid) {
    isUtf8 = utf8.beyondAscii;
    if (!isUtf8 && utf8.whole < judged) {
      // Only the cut last character goes beyond ASCII: UTF-8 where the
      // preview's own limit cut the text (at the file's end a letter of the
      // code page followed by a dash, a quote or the euro sign has that
      // shape: "Zo\xEB\x85"), when more than its lead byte stands and no
      // NUL says the text is of wider units.
      isUtf8 = cut && judged - utf8.whole >= 2 && !anyNul;
    }
  }
  auto judgedUtf8 = [&] {
    j.encoding = TTextEncoding::Utf8;
    j.count = std::min(kept, utf8.whole);
    if (cut) j.count = WholeCharacters(bytes, 0, kept, TTextEncoding::Utf8);
    return j;
  };
  // UTF-8 that holds a NUL is UTF-16 where that reads as a name of
  // ideographs with blanks or line ends or as a list of single
  // characters, whose bytes can be well-formed UTF-8 too
  // ("\x71\x5C\x30\x75\x00\x30\x2A\x59\xCE\x90\x0D\x00\x0A\x00").
  if (isUtf8 && !anyNul) return judgedUtf8();

  // UTF-32 or UTF-16 by the shape of the whole text. The NULs at its end
  // are padding (one NUL, or many): the shape is judged before them, and
  // they stay characters of the text. A text cut short is judged on its
  // whole units.
  size_t last = kept;
  while (last > 0 && b[last - 1] == 0) --last;
  if (last > 0) {
    const size_t body32 = cut ? kept & ~size_t(3) : (last + 3) & ~size_t(3);
    const size_t body16 = cut ? kept & ~size_t(1) : (last + 1) & ~size_t(1);
    if (!isUtf8 && body32 <= kept) {
      if (HasUtf32Shape(b, body32, false))
        j.encoding = TTextEncoding::Utf32LE;
      else if (HasUtf32Shape(b, body32, true))
        j.encoding = TTextEncoding::Utf32BE;
    }
    if (j.encoding == TTextEncoding::CodePage && body16 <= kept) {
      const bool paddedEnd = !cut && body16 > last;
      const TUtf16Shape le = Utf16ShapeOf(b, body16, false, cut, paddedEnd);
      const TUtf16Shape be = Utf16ShapeOf(b, body16, true, cut, paddedEnd);
      if (le.fits &&
          (!be.fits || (le.decisive && !be.decisive) || (le.decisive == be.decisive && le.gathering >= be.gathering)))
        j.encoding = TTextEncoding::Utf16LE;
      else if (be.fits)
        j.encoding = TTextEncoding::Utf16BE;
      if (isUtf8 && !(j.encoding == TTextEncoding::Utf16LE ? le : be).decisive) j.encoding = TTextEncoding::CodePage;
    }
  }
  if (j.encoding != TTextEncoding::CodePage) {
    j.count = WholeCharacters(bytes, 0, kept, j.encoding);
    return j;
  }
  if (isUtf8) return judgedUtf8();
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
