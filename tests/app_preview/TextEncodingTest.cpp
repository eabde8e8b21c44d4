// Texts in the preview whose encoding the file does not name by the usual
// marks: UTF-16 without a mark and UTF-32 with one, texts in the code page
// or in UTF-8 that must not pass for UTF-16; a character that the size
// limit cuts in two; and the caption of a text cut short under a long name,
// on the screen.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "app/TextEncoding.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

std::wstring ShownInMemoWindow(TPreviewPane* pane) {
  const int length = GetWindowTextLengthW(pane->Memo()->Handle());
  std::wstring window(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(pane->Memo()->Handle(), window.data(), length + 1);
  window.resize(static_cast<size_t>(length));
  return window;
}

// UTF-16 little-endian bytes of a wide text, without a mark.
std::string BytesUtf16LE(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

// UTF-32 bytes of code points, with the mark of their byte order first.
std::string BytesUtf32(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (char32_t c : U"\uFEFF" + text)
    for (int k = 0; k < 4; ++k) bytes += char(c >> (bigEndian ? 24 - 8 * k : 8 * k));
  return bytes;
}

// ASCII lines of exactly n bytes (CR LF ends each full line).
std::string AsciiLines(size_t n) {
  std::string text;
  for (int line = 1; text.size() < n; ++line) text += "Regel " + std::to_string(line) + " van de akte te Zwolle.\r\n";
  text.resize(n);
  return text;
}

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The short texts that decided the judgement of a text without a mark,
// each read as Python's codecs read it. Texts in the code page whose bytes
// chance shapes as UTF-16 without a zero byte (accents beside tabs and
// punctuation, single letters between tabs, capitals as Hangul) or as a
// UTF-8 character cut at the end (a letter before a dash, quote, half or
// euro sign) stay in the code page; UTF-8 cut in its last character is
// UTF-8 after other letters beyond ASCII or at the preview's own limit.
// UTF-16 of either byte order: CJK with the ideographic space and the
// ideograph one (zero low bytes), kana, Japanese with its comma (a control
// byte no code page text holds), names of an alphabet, and a letter beside
// a comma. A Sinhala name alone has the bytes of single characters of the
// code page on lines ended by CR: it reads as that list. Three ideographs
// without such a byte, and a syllable and a full stop in four bytes, are
// what a code page text can be by chance (the second with a NUL at its
// end): they stay in the code page.
TEST(TextJudgement, TheShortTextsThatDecidedIt) {
  using E = TTextEncoding;
  struct Case {
    const char* what;
    std::string bytes;
    size_t cutAt;  // 0: the whole file; else the preview's limit
    E encoding;
  };
  const Case cases[] = {
      {"cp1252 accents and tabs (main: UTF-16 ideographs)", std::string("\xC5sa\x09\xE2g\xE9\x09" "Fr\xE9" "d\xE9ric", 16), 0, E::CodePage},
      {"cp1252 letter before an ellipsis at the end (main: UTF-8 without it)", std::string("Getuige: Zo\xEB\x85", 13), 0, E::CodePage},
      {"cp1252 letter before a closing quote", std::string("Pieter Zo\xEB\x94", 11), 0, E::CodePage},
      {"cp1252 a word of two non-ASCII bytes", std::string("\xE4\x97", 2), 0, E::CodePage},
      {"cp1252 letter before a half", std::string("(\x09" "caf\xE9\xBD", 7), 0, E::CodePage},
      {"cp1252 punctuation and single letters (main: UTF-16)", std::string("\x85; zoon \x95 \xE9 ca. 1751", 20), 0, E::CodePage},
      {"cp1252 single letters (main: UTF-16)", std::string("ca. 1931, \xF1 \xF6  :", 16), 0, E::CodePage},
      {"cp1250 names (main: UTF-16 big-endian)", std::string("\xC8" "apek; \x9A \x9F\x0Avan Ma\xB3gorzata\x94", 26), 0, E::CodePage},
      {"cp1252 single letters between tabs: an Indic alphabet by chance", std::string(")\x09\x09\xE7\x09\xFB \xFD", 8), 0, E::CodePage},
      {"cp1252 single letters and a line end", std::string("\xED \xF3 \x96 \xE5\x0A", 8), 0, E::CodePage},
      {"cp1252 capitals: Hangul by chance", std::string("\xC0\xC1\xC2\xC3", 4), 0, E::CodePage},
      {"cp1252 all ASCII of even length", std::string("Bush hid the facts", 18), 0, E::CodePage},
      {"three ideographs without a sign: chance makes them", std::string("\x8Bs\xC0y\xF1\x82", 6), 0, E::CodePage},
      {"a syllable and a full stop, four bytes: a code page text and a NUL", std::string("\xDD\xC0.\x00", 4), 0, E::CodePage},
      {"UTF-8 cut in its last character after other letters", std::string("\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82", 10), 0, E::Utf8},
      {"UTF-8 cut by the preview's limit", std::string("prijs 5 \xE2\x82\xAC, klaar", 18), 9, E::Utf8},
      {"family register lines", std::string("PO\xE4\x85\x00" "0*Y\xCE\x90\x0D\x00\x0A\x00" "4\x92(g\x00" "0\xB1\x82P[\x0D\x00\x0A\x00\xD8\x9AKj\x00" "0\x00N\xCE\x90\x0D\x00\x0A\x00", 42), 0, E::Utf16LE},
      {"a name and a date", std::string("\x8Bs\x00" "0\xC0y\xF1\x82\x00" "0\x00N]N\x07" "0\x00Nt^", 20), 0, E::Utf16LE},
      {"a name with the ideographic space", std::string("Ng\x00" "0\x00N\x0D\x00\x0A\x00", 10), 0, E::Utf16LE},
      {"the first three numerals", std::string("\x00N\x8CN\x09N", 6), 0, E::Utf16LE},
      {"kana with the ideographic space", std::string("\x84" "0~0`0\x00" "0_0\x8D" "0F0", 14), 0, E::Utf16LE},
      {"Japanese without a zero byte", std::string("8bM|\x04\x8B,gk0\x88" "0\x8C" "0p0\x01" "0q\x5C" "0u*Y\xCE\x90o0", 28), 0, E::Utf16LE},
      {"a Sinhala name alone, or six code page characters on lines ended by CR (main: UTF-16)",
       std::string("\xC3\x0D\xD4\x0D\xB1\x0D\xD2\x0D\xBD\x0D\xCF\x0D", 12), 0, E::CodePage},
      {"a Cyrillic name", std::string("\x18\x04" "2\x04" "0\x04=\x04", 8), 0, E::Utf16LE},
      {"a Chinese name of two ideographs", std::string(" _\x1FO", 4), 0, E::Utf16LE},
      {"an Arabic name", std::string("#\x06-\x06" "E\x06/\x06", 8), 0, E::Utf16LE},
      {"a letter and a comma", std::string("0\x04,\x00", 4), 0, E::Utf16LE},
      {"family register lines", std::string("OP\x85\xE4" "0\x00Y*\x90\xCE\x00\x0D\x00\x0A\x92" "4g(0\x00\x82\xB1[P\x00\x0D\x00\x0A\x9A\xD8jK0\x00N\x00\x90\xCE\x00\x0D\x00\x0A", 42), 0, E::Utf16BE},
      {"a name and a date", std::string("s\x8B" "0\x00y\xC0\x82\xF1" "0\x00N\x00N]0\x07N\x00^t", 20), 0, E::Utf16BE},
      {"a name with the ideographic space", std::string("gN0\x00N\x00\x00\x0D\x00\x0A", 10), 0, E::Utf16BE},
      {"the first three numerals", std::string("N\x00N\x8CN\x09", 6), 0, E::Utf16BE},
      {"kana with the ideographic space", std::string("0\x84" "0~0`0\x00" "0_0\x8D" "0F", 14), 0, E::Utf16BE},
      {"Japanese without a zero byte", std::string("b8|M\x8B\x04g,0k0\x88" "0\x8C" "0p0\x01\x5Cqu0Y*\x90\xCE" "0o", 28), 0, E::Utf16BE},
      {"a Sinhala name alone, big-endian, or code page characters after CRs (main: UTF-16)",
       std::string("\x0D\xC3\x0D\xD4\x0D\xB1\x0D\xD2\x0D\xBD\x0D\xCF", 12), 0, E::CodePage},
      {"a Cyrillic name", std::string("\x04\x18\x04" "2\x04" "0\x04=", 8), 0, E::Utf16BE},
      {"a Chinese name of two ideographs", std::string("_ O\x1F", 4), 0, E::Utf16BE},
      {"an Arabic name", std::string("\x06#\x06-\x06" "E\x06/", 8), 0, E::Utf16BE},
      {"a letter and a comma", std::string("\x04" "0\x00,", 4), 0, E::Utf16BE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool cut = c.cutAt != 0;
    const TTextJudgement j = JudgeTextEncoding(c.bytes, cut ? c.cutAt : c.bytes.size(), cut);
    EXPECT_EQ(int(j.encoding), int(c.encoding));
  }
}

// UTF-16 bytes of a wide text in either byte order, without a mark.
std::string BytesUtf16(const std::wstring& text, bool bigEndian) {
  std::string bytes;
  for (wchar_t c : text) {
    bytes += char(bigEndian ? c >> 8 : c & 0xFF);
    bytes += char(bigEndian ? c & 0xFF : c >> 8);
  }
  return bytes;
}

// The lists and names that decided the judgement beside the rules before
// it, each as Python's codecs write it. Lists of single characters on
// lines or between tabs (numbers, answers, accented letters, Cyrillic and
// Greek ones) stay in the code page in both byte orders (they read as
// Gurmukhi, Devanagari, Gujarati or Bengali "words"), as do code page
// texts whose pairs of bytes read as ideographs. UTF-16 reads right in
// both byte orders: names of ideographs with the ideographic space or of
// Hangul with blanks, Telugu and Kannada words (high byte 0x0C, a page end
// in the code page), polytonic Greek (two blocks of one script), Indic
// names between blanks, runs of ideographs and kana without a control
// byte, a list in UTF-16 (which reads as UTF-32 of unassigned planes) and
// digits (whose "0" and NUL read as the ideographic space). Names of two
// to seven ideographs or Indic letters without a zero byte and without a
// control byte are what the code page gives by chance: they stay in it.
// Lists whose single characters alternate between kinds (numbered yes/no
// answers, numbered letters) read as Gurmukhi or Devanagari words before,
// and lists on lines ended by CR alone (old Macintosh programs) as
// Malayalam or Sinhala: they stay in the code page, and read as UTF-16 of
// either byte order when they are (a Malayalam name whose consonant's low
// byte is a control character still does; a Sinhala or Malayalam name
// alone without one is that list's bytes); so do names followed by a line end or a tab, whose bytes
// were well-formed UTF-8 too (the ideograph one among them).
TEST(TextJudgement, TheListsAndNamesThatDecidedIt) {
  using E = TTextEncoding;
  struct Case {
    const char* what;
    std::string bytes;
    E encoding;
  };
  std::vector<Case> cases = {
      {"digits on lines", "1\n2\n3\n4\n5\n6\n", E::CodePage},
      {"digits on lines, other order", "\n1\n2\n3\n4\n5\n6", E::CodePage},
      {"letters between tabs", "a\tb\tc\td\te\tf\t", E::CodePage},
      {"letters between tabs, other order", "\ta\tb\tc\td\te\tf", E::CodePage},
      {"accents on lines", "\xE9\n\xE8\n\xE0\n\xE7\n\xFC\n\xF6\n", E::CodePage},
      {"accents on lines, other order", "\n\xE9\n\xE8\n\xE0\n\xE7\n\xFC\n\xF6", E::CodePage},
      {"answers on lines", "J\nN\nJ\nJ\nN\nJ\nN\n", E::CodePage},
      {"grades on lines", "7\n8\n6\n9\n5\n7\n8\n", E::CodePage},
      {"cp1251 letters between tabs", "\xE7\t\xE7\t\xE5\t\xE1\t\xE1\t\xE0\t\xE6\t", E::CodePage},
      {"cp1253 letters between tabs", "\xE2\t\xE3\t\xE8\t\xE1\t\xE6\t\xE1\t\xE1\t", E::CodePage},
      {"cp1250 capitals on lines", "\xDC\n\xD6\n\xC9\n\xC9\n\xDC\n\xDC\n\xC9\n", E::CodePage},
      {"cp1254 letters and punctuation: ideographs by chance", "n v1:\xDE" "5\xF6t-m7;\xFDo\xF6v4lg:\xC7", E::CodePage},
      {"cp1254 letters, digits and a tab: ideographs by chance", "hmh\tfk8pcoe587e\xC7" "e3", E::CodePage},
      {"ASCII between tabs: ideographs by chance", "x\tx\tv\tv\tx\tv\tx\tx\tv\t", E::CodePage},
      {"numbered answers on lines (main: Gurmukhi)", "1\nJ\n2\nN\n3\nJ\n", E::CodePage},
      {"numbered capitals on lines (main: Gurmukhi)", "1\nA\n2\nB\n3\nC\n", E::CodePage},
      {"lettered digits on lines (main: Gurmukhi)", "a\n1\nb\n2\nc\n3\n", E::CodePage},
      {"numbered letters between tabs (main: Devanagari)", "1\ta\t2\tb\t3\tc\t", E::CodePage},
      {"numbered answers on lines, other order", "\n1\nJ\n2\nN\n3\nJ", E::CodePage},
      {"letters on lines ended by CR (main: Malayalam)", "a\rb\rc\rd\re\rf\r", E::CodePage},
      {"letters on lines ended by CR, other order (main: Malayalam)", "\ra\rb\rc\rd\re\rf", E::CodePage},
      {"digits on lines ended by CR (main: Malayalam)", "1\r2\r3\r4\r5\r6\r", E::CodePage},
      {"accents on lines ended by CR (main: Sinhala)", "\xE9\r\xE8\r\xE0\r\xE7\r\xFC\r\xF6\r", E::CodePage},
      {"accents on lines ended by CR, other order (main: Sinhala)", "\r\xE9\r\xE8\r\xE0\r\xE7\r\xFC\r\xF6",
       E::CodePage},
      {"numbered answers on lines ended by CR (main: Malayalam)", "1\rJ\r2\rN\r3\rJ\r", E::CodePage},
  };
  struct Wide {
    const char* what;
    std::wstring text;
    bool told;  // false: the code page's by chance
  };
  const Wide wides[] = {
      {"a name with the ideographic space", L"\u9234\u6728\u3000\u82b1\u5b50", true},
      {"a surname and the ideographic space", L"\u4f50\u85e4\u3000", true},
      {"the head of a family register", L"\u7b46\u982d\u8005\u3000\u5c71\u7530\u592a\u90ce", true},
      {"a Korean name with a blank", L"\uc544\ub4e4 \uae40\ubbfc\uc900", true},
      {"a Telugu word", L"\u0c24\u0c46\u0c32\u0c41\u0c17\u0c41", true},
      {"a Kannada word", L"\u0c95\u0ca8\u0ccd\u0ca8\u0ca1", true},
      {"a Kannada place", L"\u0cac\u0cc6\u0c82\u0c97\u0cb3\u0cc2\u0cb0\u0cc1", true},
      {"a polytonic Greek word", L"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9", true},
      {"a polytonic Greek letter twice", L"\u1f41\u1f41", true},
      {"Hindi names between blanks", L"\u0926\u093f\u0932\u094d\u0932\u0940 \u0915\u0943\u0937\u094d\u0923 \u0926\u0947\u0935\u0940", true},
      {"Gujarati words between blanks", L"\u0a85\u0aae\u0aa6\u0abe\u0ab5\u0abe\u0aa6 \u0aae\u0acb\u0ab9\u0aa8\u0aa6\u0abe\u0ab8", true},
      {"ideographs and kana without a control byte",
       L"\u5c71\u7530\u592a\u90ce\u3055\u304f\u3089\u3055\u304f\u3089\u4f50\u85e4\u305f\u306a\u304b", true},
      {"ideographs without a control byte",
       L"\u5289\u9673\u5927\u6587\u5ee3\u5dde\u65cf\u8b5c\u9673\u5927\u6587\u5f35\u5049\u5ee3\u5dde", true},
      {"accents on lines in UTF-16", L"\u00e9\n\u00e8\n\u00e0\n", true},
      {"numbered answers on lines in UTF-16", L"1\nJ\n2\nN\n3\nJ\n", true},
      {"numbered letters between tabs in UTF-16", L"1\ta\t2\tb\t3\tc\t", true},
      {"ideographs on lines in UTF-16 (main: UTF-8)", L"\u5c71\r\n\u7530\r\n\u91d1\r\n", true},
      {"a name and a line end (main: UTF-8)", L"\u5c71\u7530\u3000\u592a\u90ce\r\n", true},
      {"a name and a tab (main: UTF-8 or the code page)", L"\u5c71\u7530\u3000\u592a\u90ce\t", true},
      {"a name with the ideograph one and a line feed (main: UTF-8)", L"\u5c71\u7530\u3000\u4e00\u90ce\n", true},
      {"a name without a blank and a line end (main: the code page)", L"\u9234\u6728\u4e00\u90ce\r\n", true},
      {"a Korean name without a blank and a line end (main: the code page)", L"\uae40\ubbfc\uc900\r\n", true},
      {"digits in UTF-16", L"46097", true},
      {"accents on lines ended by CR in UTF-16", L"\u00e9\r\u00e8\r\u00e0\r\u00e7\r\u00fc\r\u00f6\r", true},
      {"numbered answers on lines ended by CR in UTF-16", L"1\rJ\r2\rN\r3\rJ\r", true},
      {"Sinhala letters on lines ended by CR in UTF-16", L"\u0dc3\r\u0dd4\r\u0db1\r", true},
      {"a Malayalam name with a consonant whose low byte is a control", L"\u0d15\u0d47\u0d30\u0d33\u0d02", true},
      {"a Sinhala name alone (the code page's list on CR lines)", L"\u0dc3\u0dd4\u0db1\u0dd2\u0dbd\u0dcf", false},
      {"four ideographs", L"\u5c71\u7530\u82b1\u5b50", false},
      {"three ideographs", L"\u9673\u5927\u6587", false},
      {"three Devanagari letters", L"\u0930\u093e\u092e", false},
  };
  for (const Wide& w : wides)
    for (bool big : {false, true})
      cases.push_back({w.what, BytesUtf16(w.text, big), w.told ? (big ? E::Utf16BE : E::Utf16LE) : E::CodePage});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.encoding == E::Utf16BE ? " (big-endian)" : ""));
    const TTextJudgement j = JudgeTextEncoding(c.bytes, c.bytes.size(), false);
    EXPECT_EQ(int(j.encoding), int(c.encoding));
  }
}

// The bytes of a wide text in a code page (Windows-1252, the suite's) or
// UTF-8; empty when the code page lacks one of its characters.
std::string BytesInCodePage(const std::wstring& text, UINT codePage) {
  if (text.empty()) return std::string();
  BOOL lacked = FALSE;
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* lackedAt = codePage == CP_UTF8 ? nullptr : &lacked;
  const int n = WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), nullptr, 0, nullptr, lackedAt);
  std::string bytes(size_t(std::max(n, 0)), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), bytes.data(), n, nullptr, lackedAt);
  return lacked ? std::string() : bytes;
}

// Every list of single characters of two kinds (digits, capitals, small
// letters, punctuation, Latin-1's letters, the code page's signs, Cyrillic,
// Greek, Hebrew, Arabic, Devanagari, ideographs, kana, Hangul, ideographs
// beyond the first plane), taking turns or in any order, two to twelve of
// them, each followed or preceded by a line feed, CR LF or a tab, or with
// those between them: in the code page (where it holds the characters)
// and in UTF-8 it reads as written, in UTF-16 of either byte order as
// UTF-16; also on lines ended by CR alone, whose bytes in the code page
// read as Sinhala or Malayalam before. And
// names of ideographs, kana or Hangul, with the ideographic space, a
// blank or none between family and given name, each followed by a line
// end or a tab, one or three of them, read as UTF-16 of their byte order.
TEST(TextJudgement, EveryListOfSingleCharactersAndEveryNameOnALineReadsAsWritten) {
  using E = TTextEncoding;
  const std::pair<const char*, std::wstring> kinds[] = {
      {"digits", L"0123456789"},
      {"capitals", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"small letters", L"abcdefghijklmnopqrstuvwxyz"},
      {"punctuation", L"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
      {"Latin-1 letters",
       L"\u00c0\u00c5\u00c7\u00c9\u00d1\u00d6\u00d8\u00dc\u00df\u00e0\u00e5\u00e7\u00e9\u00ef\u00f1\u00f6\u00f8\u00fc"
       L"\u00ff"},
      {"code page signs",
       L"\u20ac\u201a\u0192\u2026\u2020\u2030\u0160\u2039\u0152\u2018\u201d\u2022\u2013\u2014\u2122\u00a1\u00a7\u00a9"
       L"\u00ab\u00b0\u00b1\u00bd\u00bf"},
      {"Cyrillic", L"\u0410\u0411\u0416\u0430\u0431\u0436\u044f\u0451\u0456"},
      {"Greek", L"\u0391\u03a9\u03b1\u03b2\u03c9\u03ac\u1f08"},
      {"Hebrew", L"\u05d0\u05d1\u05e9\u05ea\u05da"},
      {"Arabic", L"\u0627\u0628\u0645\u064a\u0647"},
      {"Devanagari", L"\u0915\u0930\u092e\u0905\u0939"},
      {"ideographs", L"\u5c71\u7530\u91d1\u4e00\u5927\u3007"},
      {"kana", L"\u3042\u3055\u30a2\u30b5\u30f3"},
      {"Hangul", L"\uae40\ubbfc\uc900\uc774\ubc15"},
      {"ideographs beyond the first plane", L"\U00020000\U0002a6d6\U0002a700"},
  };
  // The characters of a kind: surrogate pairs stay whole.
  auto characters = [](const std::wstring& kind) {
    std::vector<std::wstring> out;
    for (size_t i = 0; i < kind.size(); ++i)
      out.push_back(kind[i] >= 0xD800 && kind[i] <= 0xDBFF ? kind.substr(i++, 2) : kind.substr(i, 1));
    return out;
  };
  int judged = 0, misjudged = 0;
  auto expect = [&](const std::string& bytes, E want, const std::string& what) {
    if (bytes.empty()) return;
    ++judged;
    const E got = JudgeTextEncoding(bytes, bytes.size(), false).encoding;
    if (got == want) return;
    if (++misjudged <= 20) ADD_FAILURE() << what << ": judged " << int(got) << ", not " << int(want);
  };
  const wchar_t* separators[] = {L"\n", L"\r\n", L"\t", L"\r"};
  unsigned seed = 1;
  for (const auto& first : kinds)
    for (const auto& second : kinds) {
      const std::vector<std::wstring> a = characters(first.second), b = characters(second.second);
      for (const wchar_t* separator : separators)
        for (int place = 0; place < 3; ++place)  // after each, before each, between them
          for (const bool turns : {true, false})
            for (int count = 2; count <= 12; ++count) {
              std::wstring text;
              for (int i = 0; i < count; ++i) {
                seed = seed * 1103515245u + 12345u;
                const bool fromSecond = turns ? i % 2 == 1 : (seed >> 16) & 1;
                const auto& from = fromSecond ? b : a;
                if (place == 1 || (place == 2 && i > 0)) text += separator;
                text += from[(seed >> 8) % from.size()];
                if (place == 0) text += separator;
              }
              const std::string what = std::string(first.first) + " and " + second.first + ", " +
                                       std::to_string(count) + ", separator " + std::to_string(int(separator[0])) +
                                       (separator[1] ? " and LF" : "") + ", place " + std::to_string(place) +
                                       (turns ? ", taking turns" : "");
              const bool ascii = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
              expect(BytesInCodePage(text, 1252), E::CodePage, what + " in the code page");
              expect(BytesInCodePage(text, CP_UTF8), ascii ? E::CodePage : E::Utf8, what + " in UTF-8");
              expect(BytesUtf16(text, false), E::Utf16LE, what + " in UTF-16");
              expect(BytesUtf16(text, true), E::Utf16BE, what + " in UTF-16 big-endian");
            }
    }
  const wchar_t* families[] = {L"\u5c71\u7530", L"\u9234\u6728", L"\u9ad8\u6a4b", L"\u6e21\u8fba", L"\u5f35", L"\u9673",
                               L"\u6b27\u9633", L"\u91d1",       L"\uae40",       L"\ubc15",       L"\ucd5c"};
  const wchar_t* givens[] = {L"\u592a\u90ce",       L"\u4e00\u90ce",       L"\u82b1\u5b50",
                             L"\u3055\u304f\u3089", L"\u30d2\u30ed\u30b7", L"\u5049",
                             L"\u5927\u6587",       L"\ubbfc\uc900",       L"\uc11c\uc5f0"};
  for (const wchar_t* family : families)
    for (const wchar_t* given : givens) {
      // Not a Korean family name beside a Japanese or Chinese given name.
      if ((family[0] >= 0xAC00) != (given[0] >= 0xAC00)) continue;
      for (const wchar_t* blank : {L"\u3000", L" ", L""})
        for (const wchar_t* end : {L"\r\n", L"\n", L"\t", L"\r"})
          for (const int lines : {1, 3}) {
            std::wstring text;
            for (int i = 0; i < lines; ++i) text += std::wstring(family) + blank + given + end;
            const std::string what = "name " + std::to_string(int(family[0])) + "/" + std::to_string(int(given[0])) +
                                     ", blank " + std::to_string(int(blank[0])) + ", end " +
                                     std::to_string(int(end[0])) + ", lines " + std::to_string(lines);
            expect(BytesUtf16(text, false), E::Utf16LE, what);
            expect(BytesUtf16(text, true), E::Utf16BE, what + ", big-endian");
          }
    }
  std::printf("%d lists and names judged, %d misjudged\n", judged, misjudged);
  EXPECT_EQ(misjudged, 0);
}

// UTF-16 without a mark as Windows programs write it, and UTF-32 with its
// mark in either byte order, show their letters: no blank between them.
TEST_F(PreviewTest, Utf16WithoutAMarkAndUtf32ShowTheirLetters) {
  const std::wstring names =
      L"Gr\u00fc\u00df \u0141\u00f3d\u017a \u0396\u03c9\u03ae \u0418\u0432\u0430\u043d\u043e\u0432";
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"utf16-zonder-bom.txt", BytesUtf16LE(L"Akte van M\u00fcller\r\n" + names + L"\r\n"),
       L"Akte van M\u00fcller\r\n" + names + L"\r\n"},
      {"utf16-kort.txt", BytesUtf16LE(L"Hallo"), L"Hallo"},
      {"utf16-zonder-bom-paar.txt", BytesUtf16LE(L"noot \U0001D11E, klaar"), L"noot \U0001D11E, klaar"},
      {"utf32le.txt", BytesUtf32(U"Akte van M\u00fcller\r\n\u0141\u00f3d\u017a \U0001D11E", false),
       L"Akte van M\u00fcller\r\n\u0141\u00f3d\u017a \U0001D11E"},
      {"utf32be.txt", BytesUtf32(U"Zwolle\n\u0418\u0432\u0430\u043d", true), L"Zwolle\r\n\u0418\u0432\u0430\u043d"},
      // A value that is no character shows as the replacement mark; a
      // part of a unit at the end is no character.
      {"utf32-fout.txt", BytesUtf32(U"a", false) + std::string("\x00\x00\x11\x00", 4) + "b\0\0", L"a\uFFFD"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    TempFolder::WriteBytes(Temp.File(c.name), c.bytes);
    files.push_back(c.name);
  }
  MaterialRows(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(static_cast<int>(i));
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text) << WideToAnsi(Pane->NaamLabel()->WideCaption());
    EXPECT_EQ(ShownInMemoWindow(Pane), cases[i].shown);
  }
}

// Real texts in the code page and in UTF-8, of even length and short
// (those the system's statistics are known to misjudge elsewhere), and
// texts with a stray NUL, which the system's own test takes for UTF-16:
// each shows as it is written, never as UTF-16.
TEST_F(PreviewTest, TextsInTheCodePageOrUtf8NeverPassForUtf16) {
  struct Case {
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"Bush hid the facts", L"Bush hid the facts"},
      {"this app can break", L"this app can break"},
      {"hhhh hhh hhh hhhhh", L"hhhh hhh hhh hhhhh"},
      {"Akte van Jan", L"Akte van Jan"},
      {"ab", L"ab"},
      {"Hi\r\n", L"Hi\r\n"},
      {"Geboren te Zwolle, 12 maart 1898.\r\n", L"Geboren te Zwolle, 12 maart 1898.\r\n"},
      {"acht letters", L"acht letters"},
      {"een twee drie vier vijf zes", L"een twee drie vier vijf zes"},
      // The code page.
      {"M\xFCller \xE9\xE9n", L"M\u00fcller \u00e9\u00e9n"},
      {"Ca\xF1" "ada \xE0 la cr\xE8me", L"Ca\u00f1ada \u00e0 la cr\u00e8me"},
      {"\xC0\xC1\xC2\xC3", L"\u00c0\u00c1\u00c2\u00c3"},
      // UTF-8.
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", L"\u0141\u00f3d\u017a"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2",
       L"\u0418\u0432\u0430\u043d \u0418\u0432\u0430\u043d\u043e\u0432"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", L"\u65e5\u672c\u8a9e"},
      {"caf\xC3\xA9 cr\xC3\xA8me", L"caf\u00e9 cr\u00e8me"},
      // A stray NUL shows as a blank.
      {std::string("Jan\0Jansen\r\n", 12), L"Jan Jansen\r\n"},
      {std::string("Akt\0 van Jansen te Zwolle.", 26), L"Akt  van Jansen te Zwolle."},
      {std::string("M\xFCl\0ler ", 8), L"M\u00fcl ler "},
      {std::string("Naam\0\0\0\0Jansen\0\0\0\0\0\0", 20), L"Naam    Jansen      "},
  };
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    files.push_back("tekst" + std::to_string(i) + ".txt");
    TempFolder::WriteBytes(Temp.File(files.back()), cases[i].bytes);
  }
  MaterialRows(files);
  int misjudged = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].bytes);
    const std::string& b = cases[i].bytes;
    misjudged += IsTextUnicode(b.data(), static_cast<int>(b.size()), nullptr) != FALSE;
    SelectMaterial(static_cast<int>(i));
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text) << WideToAnsi(Pane->NaamLabel()->WideCaption());
    EXPECT_EQ(ShownInMemoWindow(Pane), cases[i].shown);
  }
  std::printf("the system's test takes %d of %zu texts for UTF-16\n", misjudged, std::size(cases));
  EXPECT_GT(misjudged, 0) << "the table holds no text the system's test misjudges";
}

// A character that the size limit cuts in two is left out, and the text
// keeps its encoding: a text in UTF-8 whose only character beyond ASCII is
// the cut one is no text in the code page. Cuts inside two-, three- and
// four-byte UTF-8 characters with and without a mark, inside a surrogate
// pair of UTF-16 with and without a mark, and a code page letter at the
// limit that starts no UTF-8 character.
TEST_F(PreviewTest, ACharacterCutByTheLimitIsLeftOutAndKeepsTheEncoding) {
  const size_t limit = size_t(PreviewMaxTextBytes);
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring shown;
  };
  std::vector<Case> cases;
  // The character's bytes start `inside` bytes before the limit.
  auto utf8 = [&](const char* name, const std::string& mark, const std::string& lead, const std::wstring& leadShown,
                  const std::string& character, size_t inside) {
    const std::string filler = AsciiLines(limit - inside - mark.size() - lead.size());
    cases.push_back({name, mark + lead + filler + character + " en verder\r\n", leadShown + Widened(filler)});
  };
  const std::string e2 = "\xC3\xA9", euro3 = "\xE2\x82\xAC", clef4 = "\xF0\x9D\x84\x9E";
  const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n";
  const std::wstring lodzShown = L"\u0141\u00f3d\u017a\r\n";
  utf8("twee-1.txt", "", "", L"", e2, 1);
  utf8("drie-1.txt", "", "", L"", euro3, 1);
  utf8("drie-2.txt", "", "", L"", euro3, 2);
  utf8("vier-1.txt", "", "", L"", clef4, 1);
  utf8("vier-2.txt", "", "", L"", clef4, 2);
  utf8("vier-3.txt", "", "", L"", clef4, 3);
  utf8("lodz-vier-2.txt", "", lodz, lodzShown, clef4, 2);
  utf8("bom-twee-1.txt", "\xEF\xBB\xBF", "", L"", e2, 1);
  utf8("bom-vier-3.txt", "\xEF\xBB\xBF", "", L"", clef4, 3);
  // UTF-16: the lead surrogate is the last unit within the limit.
  for (const bool mark : {true, false}) {
    const std::wstring filler = Widened(AsciiLines((limit - (mark ? 4 : 2)) / 2));
    std::string bytes = (mark ? std::string("\xFF\xFE") : std::string()) + BytesUtf16LE(filler + L"\U0001D11E verder");
    cases.push_back({mark ? "utf16-paar.txt" : "utf16-zonder-bom-paar.txt", bytes, filler});
  }
  // A letter of the code page just before the limit, followed by ASCII: no
  // UTF-8 character, so it stays.
  {
    const std::string filler = AsciiLines(limit - 1);
    cases.push_back({"ansi-e.txt", filler + "\xE9tje\r\n", Widened(filler) + L"\u00e9"});
  }
  std::vector<std::string> files;
  for (const Case& c : cases) {
    ASSERT_GT(c.bytes.size(), limit);
    TempFolder::WriteBytes(Temp.File(c.name), c.bytes);
    files.push_back(c.name);
  }
  MaterialRows(files);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(static_cast<int>(i));
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text) << WideToAnsi(Pane->NaamLabel()->WideCaption());
    const std::wstring shown = ShownInMemoWindow(Pane);
    EXPECT_EQ(shown.size(), cases[i].shown.size());
    // The end shows what went wrong.
    const size_t tail = std::min<size_t>(shown.size(), 12);
    EXPECT_EQ(WideToAnsi(shown.substr(shown.size() - tail)),
              WideToAnsi(cases[i].shown.substr(cases[i].shown.size() - std::min(cases[i].shown.size(), tail))));
    EXPECT_TRUE(shown == cases[i].shown);
    EXPECT_EQ(Pane->NaamLabel()->WideCaption().find(L"  [alleen het begin getoond] "), 0u);
  }
}

// Of a text cut short under a name too long for the caption line, the
// screen shows the note that only its beginning is shown, and the name
// after it: the line shows on its left what the note and the name's first
// words alone show there.
TEST_F(PreviewTest, TheNoteOfATextCutShortShowsBeforeALongName) {
  const std::string name = "Akte van de familie Mulder-Lodewijkx te Zwolle en Kampen 1898.txt";
  TempFolder::WriteBytes(Temp.File(name), AsciiLines(size_t(PreviewMaxTextBytes) + 1000));
  MaterialRows({name});
  SelectMaterial(0);
  Pane->ShowImage();
  TSbLabel* label = Pane->NaamLabel();
  const std::wstring caption = label->WideCaption();
  EXPECT_EQ(caption.find(L"  [alleen het begin getoond] Akte van de familie"), 0u) << WideToAnsi(caption);
  kelnor::test::ShowInFront(Form.get());
  kelnor::test::PumpInput();
  kelnor::test::TRootPicture shown("preview_cut_note.png");
  ASSERT_TRUE(shown.Ok());
  // What the line shows with the note and the name's first words alone.
  label->SetCaption(L"  [alleen het begin getoond] Akte van");
  label->Repaint();
  kelnor::test::PumpInput();
  kelnor::test::TRootPicture alone("preview_cut_note_alone.png");
  ASSERT_TRUE(alone.Ok());
  const int w = label->ClientWidth(), h = label->ClientHeight();
  const COLORREF ground = alone.At(label, w - 2, h / 2);
  // The ink of the short caption ends where the text ends.
  int inkEnd = 0, inkOfShown = 0;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      if (alone.At(label, x, y) != ground) inkEnd = x + 1;
      inkOfShown += shown.At(label, x, y) != ground;
    }
  std::printf("caption line %dx%d, the note and the first words end at %d\n", w, h, inkEnd);
  ASSERT_GT(inkEnd, w / 3) << "the note shows no text";
  ASSERT_LT(inkEnd, w - 20);
  int differing = 0;
  for (int x = 0; x < inkEnd; ++x)
    for (int y = 0; y < h; ++y) differing += shown.At(label, x, y) != alone.At(label, x, y);
  EXPECT_EQ(differing, 0) << "the caption line does not start with the note and the name";
  // The long caption goes on to the line's end, cut there.
  int inkBeyond = 0;
  for (int x = inkEnd + 8; x < w; ++x)
    for (int y = 0; y < h; ++y) inkBeyond += shown.At(label, x, y) != ground;
  EXPECT_GT(inkBeyond, 0) << inkOfShown;
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Texts in UTF-8, UTF-16 and UTF-32 of both byte orders, with and without
// a mark, and in the code page, with NULs at odd and even places, NUL
// characters, odd lengths and unpaired surrogates, made by make_texts.py
// with what Python's codecs decode of each (by the encoding its bytes
// leave no doubt about; the code page where they do): the memo shows the
// same letters.
TEST_F(PreviewTest, EveryEncodingShowsWhatItsReferenceDecoderReads) {
  const std::string folder = "texts\\";
  std::ifstream manifest(folder + "manifest.txt");
  std::string name, encoding;
  int count = 0;
  while (manifest >> name >> encoding) {
    SCOPED_TRACE(name + " (" + encoding + ")");
    const std::string shown = ReadFileBytes(folder + name + ".shown");
    std::wstring want(shown.size() / 2, L'\0');
    for (size_t i = 0; i < want.size(); ++i)
      want[i] = wchar_t(uint8_t(shown[2 * i]) | uint8_t(shown[2 * i + 1]) << 8);
    LoadPreviewText(ExpandFileName(folder + name + ".txt"), Pane->Memo());
    EXPECT_EQ(ShownInMemoWindow(Pane), want);
    ++count;
  }
  EXPECT_GE(count, 50) << "the fixture script made no texts";
}

}  // namespace kelnor_test
