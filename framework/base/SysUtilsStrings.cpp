// SysUtils: code pages and strings.
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Seams.h"

namespace kelnor {

// ============================================================================
// Code pages
// ============================================================================
WideString AnsiToWide(const AnsiString& s, UINT codePage) {
  // A zero length makes MultiByteToWideChar fail, so empty input is answered before the call.
  if (s.empty()) return WideString();
  // With a null buffer the call only measures. The length is passed explicitly, so no terminator
  // is expected or counted and n is exactly the number of wide characters the second call writes.
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  WideString w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

AnsiString WideToAnsi(const WideString& s, UINT codePage) {
  if (s.empty()) return AnsiString();
  int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  AnsiString a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), a.data(), n, nullptr, nullptr);
  return a;
}

AnsiString WideToUtf8(const WideString& s) { return WideToAnsi(s, CP_UTF8); }
WideString Utf8ToWide(const std::string& s) { return AnsiToWide(s, CP_UTF8); }
// This conversion and Utf8ToAnsi below both go through UTF-16, so a character the ANSI code page
// lacks does not survive the way to ANSI.
AnsiString AnsiToUtf8(const AnsiString& s) { return WideToUtf8(AnsiToWide(s)); }
AnsiString Utf8ToAnsi(const std::string& s) { return WideToAnsi(Utf8ToWide(s)); }

// ============================================================================
// Strings
// ============================================================================
int Pos(const AnsiString& sub, const AnsiString& s) { return PosEx(sub, s, 1); }

int PosEx(const AnsiString& sub, const AnsiString& s, int offset) {
  // Positions count from 1, and 0 means not found. PosEx("b", "abcb", 3) searches from index 2,
  // finds index 3 and returns 4. An empty sub is never found.
  if (sub.empty() || offset < 1 || offset > Length(s)) return 0;
  size_t p = s.find(sub, static_cast<size_t>(offset - 1));
  return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
  size_t p = s.find_last_of(delimiters);
  return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

AnsiString Copy(const AnsiString& s, int index, int count) {
  // The start is clamped but count is not shortened, so Copy("hello", -2, 3) gives "hel".
  if (index < 1) index = 1;
  // The test on index also keeps substr from throwing for a start past the end; a count that is
  // too large is simply cut off there.
  if (count <= 0 || index > Length(s)) return AnsiString();
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Delete(AnsiString& s, int index, int count) {
  // Unlike Copy, an index below 1 is not clamped here: the string stays as it is.
  if (index < 1 || index > Length(s) || count <= 0) return;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Insert(const AnsiString& sub, AnsiString& s, int index) {
  if (index < 1) index = 1;
  // Length(s) + 1 is the position behind the last character, so any larger index appends.
  if (index > Length(s) + 1) index = Length(s) + 1;
  s.insert(static_cast<size_t>(index - 1), sub);
}

AnsiString StringOfChar(char c, int count) {
  return count > 0 ? AnsiString(static_cast<size_t>(count), c) : AnsiString();
}

namespace {
// The cast matters where char is signed: bytes from 0x80 up would be negative and count as blank.
// Control characters such as tab and line feed do count.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

AnsiString TrimLeft(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
  AnsiString r(1, quote);
  for (char c : s) {
    r += c;
    // A quote inside the text is doubled, so with a single quote it's becomes 'it''s'.
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
  if (s.empty()) return s;
  AnsiString result;
  size_t i = 0;
  if (s[0] == quote) {
    i = 1;
    while (i < s.size()) {
      if (s[i] == quote) {
        // A doubled quote stands for one quote character and the scan goes on; a lone one ends the
        // quoted text.
        if (i + 1 < s.size() && s[i + 1] == quote) {
          result += quote;
          i += 2;
          continue;
        }
        ++i;  // the closing quote
        break;
      }
      result += s[i++];
    }
  }
  // Being at the end does not prove that a closing quote was met: 'abc without one also stops
  // here, so the test below looks at the last character too. For '' the result is rightly empty.
  bool atEnd = i >= s.size();
  // Text that is not one properly quoted string comes back as it was.
  if ((result.empty() || atEnd) && (s[0] != quote || s.back() != quote || s.size() < 2)) return s;
  return result;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         int flags) {
  // An empty pattern would match without moving from forward, and replacing all would never end.
  if (oldPattern.empty()) return s;
  bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // Upper-casing works in place and keeps the byte count, so a position found in searchIn is valid
  // in s as well. The output is copied from s and keeps its case.
  AnsiString searchIn = ignoreCase ? AnsiUpperCase(s) : s;
  AnsiString pattern = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  AnsiString result;
  size_t from = 0;
  while (true) {
    size_t p = searchIn.find(pattern, from);
    if (p == AnsiString::npos) break;
    result.append(s, from, p - from);
    result += newPattern;
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing all "aa" in "aaa" by "b" gives "ba".
    from = p + pattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s, from, AnsiString::npos);
  return result;
}

AnsiString UpperCase(const AnsiString& s) {
  AnsiString r = s;
  // Only the ASCII letters change; AnsiUpperCase is the one that follows the system's locale.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

AnsiString LowerCase(const AnsiString& s) {
  AnsiString r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

int CompareStr(const AnsiString& a, const AnsiString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so 0xE9 sorts behind 'z'. After an equal common part the
    // shorter string comes first.
    int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(const AnsiString& a, const AnsiString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    // Letters are folded to upper case, which decides the order against the characters between the
    // two cases: '_' (95) sorts behind 'a' (folded to 65).
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

AnsiString AnsiUpperCase(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
  // CompareStringA answers 1, 2 or 3 for less, equal and greater; taking off 2 gives the usual -1,
  // 0 and 1. The other locale comparisons here do the same.
  return CompareStringA(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

// Returns a key whose plain byte order matches the locale's order of the texts, so that sorting
// many texts needs one locale call pair per text and not one per comparison.
std::string AnsiSortKey(const AnsiString& s, bool ignoreCase) {
  const DWORD flags = LCMAP_SORTKEY | (ignoreCase ? NORM_IGNORECASE : 0);
  const int len = static_cast<int>(s.size());
  int n = LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), len, nullptr, 0);
  // Empty text ends here too, as LCMapStringA rejects a zero length; its empty key sorts before
  // the others.
  if (n <= 0) return std::string();
  std::string key(static_cast<size_t>(n), '\0');
  n = LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), len, key.data(), n);
  key.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return key;
}

namespace {
// For printable ASCII without the hyphen and the apostrophe (which the
// locale's word sort weighs apart), comparing without case is comparing the
// characters' primary weights in turn. Their order is read from the locale
// once; 0 marks a character outside that set.
const std::array<unsigned char, 256>& PlainAsciiRanks() {
  static const std::array<unsigned char, 256> ranks = [] {
    std::array<unsigned char, 256> r{};
    std::vector<char> chars;
    for (int c = 0x20; c < 0x7F; ++c)
      if (c != '-' && c != '\'') chars.push_back(static_cast<char>(c));
    auto cmp = [](char a, char b) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &a, 1, &b, 1) - 2;
    };
    std::stable_sort(chars.begin(), chars.end(), [&](char a, char b) { return cmp(a, b) < 0; });
    unsigned char rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      // The rank rises only when the locale sees a difference, so 'a' and 'A' share one. The 93
      // characters give at most rank 93, which fits a byte and leaves 0 free as the marker.
      if (i == 0 || cmp(chars[i - 1], chars[i]) != 0) ++rank;
      r[static_cast<unsigned char>(chars[i])] = rank;
    }
    return r;
  }();
  return ranks;
}
}  // namespace

std::vector<std::string> AnsiSortKeys(const std::vector<const AnsiString*>& texts, bool ignoreCase) {
  std::vector<std::string> keys(texts.size());
  // The ranks hold no case, so the short way serves only comparisons that ignore it.
  bool plain = ignoreCase;
  const auto& ranks = PlainAsciiRanks();
  for (size_t i = 0; plain && i < texts.size(); ++i) {
    std::string& key = keys[i];
    key.resize(texts[i]->size());
    for (size_t k = 0; k < key.size(); ++k) {
      const unsigned char r = ranks[static_cast<unsigned char>((*texts[i])[k])];
      // A single character outside the set ends the short way for the whole list, because rank
      // keys and locale keys cannot be compared with each other.
      if (r == 0) {
        plain = false;
        break;
      }
      key[k] = static_cast<char>(r);
    }
  }
  // Overwrites the rank keys already filled in, so that the returned keys are of one kind.
  if (!plain)
    for (size_t i = 0; i < texts.size(); ++i) keys[i] = AnsiSortKey(*texts[i], ignoreCase);
  return keys;
}

bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) == 0; }
int AnsiPos(const AnsiString& sub, const AnsiString& s) { return Pos(sub, s); }

bool AnsiStartsText(const AnsiString& sub, const AnsiString& s) {
  return sub.size() <= s.size() && AnsiSameText(sub, s.substr(0, sub.size()));
}

bool AnsiEndsText(const AnsiString& sub, const AnsiString& s) {
  return sub.size() <= s.size() && AnsiSameText(sub, s.substr(s.size() - sub.size()));
}

bool AnsiContainsText(const AnsiString& s, const AnsiString& sub) {
  // An empty sub counts as contained, and needs its own test because Pos reports 0 for it.
  return sub.empty() || AnsiPos(AnsiUpperCase(sub), AnsiUpperCase(s)) > 0;
}

int WideCompareText(const WideString& a, const WideString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

int WideCompareStr(const WideString& a, const WideString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

WideString WideUpperCase(const WideString& s) {
  WideString r = s;
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

WideString WideLowerCase(const WideString& s) {
  WideString r = s;
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

}  // namespace kelnor
