/*
 * Compiles a wildcard mask into a list of elements and tests whether a text fits it as a whole.
 * MatchWildcardMask runs the full path: it composes mask and text, rewrites the mask's backslash
 * escapes with EscapeMaskText, builds the elements with CompileWildcardMask and hands them to
 * TMaskMatcher. Escaping must come before compiling, because the compiler looks for bare mask
 * characters and restores the escaped ones later. Groups become nested lists that share one
 * element count, and the matcher walks them recursively with remembered outcomes and a step
 * budget. Passing a bound throws EMaskError. The AnsiString overloads widen bytes to units and use
 * the same code.
 */
#include "app/supermsk.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <algorithm>
#include <cwchar>
#include <unordered_map>

#include <windows.h>

namespace kelnor {

// Compiling throws this for too deep nesting or too many elements, matching for too many steps, so
// a caller has to expect it from both. The numbers in the first two texts are typed out and have
// to agree with MaxMaskNesting and MaxMaskElements.
KELNOR_IMPLEMENT(EMaskError, Exception)

const char* const EMaskNestingText =
    "Het filter is te ingewikkeld: het heeft meer dan 500 groepen binnen elkaar. Maak het filter eenvoudiger.";
const char* const EMaskElementsText =
    "Het filter is te ingewikkeld: het heeft meer dan 2000 onderdelen. Maak het filter eenvoudiger.";
const char* const EMaskCostText =
    "Het filter is te ingewikkeld om namen mee te vergelijken. Maak het filter eenvoudiger.";

namespace {

constexpr int32_t Unlimited = INT32_MAX;

// Lists the characters that open a group or stand for something by themselves. The closers ")",
// ">", "]" and "}" are absent, and so is ";": outside a group they are ordinary text.
bool IsMaskChar(wchar_t c) {
  switch (c) {
    case '#': case '%': case '(': case '*': case '<': case '?': case '[': case '{': case '|':
      return true;
    default:
      return false;
  }
}

int HexValue(wchar_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pieces of text between ";" separators, in order.
std::vector<WideString> SplitMask(const WideString& text, bool honourGroups) {
  // There is always at least one piece, and a separator at the end adds an empty one: "a;b;" gives
  // "a", "b" and "".
  std::vector<WideString> pieces(1);
  std::vector<wchar_t> awaited;  // closing characters of the open levels, innermost last
  for (wchar_t c : text) {
    if (honourGroups) {
      // The closer is tested before the openers because "|" closes with the character that opened
      // it; the other way round a second "|" would open another level. With groups honoured,
      // "{a;b};c" gives "{a;b}" and "c".
      if (!awaited.empty() && c == awaited.back()) {
        awaited.pop_back();
        pieces.back() += c;
        continue;
      }
      wchar_t closer = 0;
      switch (c) {
        case '(': closer = ')'; break;
        case '<': closer = '>'; break;
        case '[': closer = ']'; break;
        case '{': closer = '}'; break;
        case '|': closer = '|'; break;
        default: break;
      }
      if (closer) {
        awaited.push_back(closer);
        pieces.back() += c;
        continue;
      }
    }
    if (c == ';' && awaited.empty())
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// The text as bytes for the number parsers; a unit beyond ASCII becomes a
// byte no number holds, so the text is then refused as before.
std::string AsciiDigitsOf(const WideString& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '\x7f';
  return out;
}

// A decimal integer with an optional sign; false for anything else.
bool ParseDecimal(const WideString& wide, int32_t& value) {
  if (wide.empty()) return false;
  const std::string s = AsciiDigitsOf(wide);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars accepts a minus but no plus, so a plus is skipped here. On overflow or trailing
  // characters the result is false, and value may have been changed all the same ("5x" stores 5),
  // so callers must go by the result.
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

// A number with "." as decimal point: optional sign, digits, optional
// fraction and exponent. Locale-independent.
bool ParseNumber(const WideString& wideText, double& value) {
  const std::string text = AsciiDigitsOf(wideText);
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string s = text.substr(b, e - b);
  size_t i = 0;
  bool negative = false;
  // The sign is kept apart and applied at the end; the digits after it are checked by hand before
  // from_chars sees them, which also keeps out words such as "inf" and "nan".
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = 0;
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Refuses a text without a digit in its mantissa, such as "", "-" or ".".
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  std::string body = s.substr(start);
  // Gives from_chars a digit on both sides of the point or no point at all: ".5" becomes "0.5",
  // "5." becomes "5" and "5.e3" becomes "5e3".
  if (!body.empty() && body[0] == '.') body.insert(body.begin(), '0');
  size_t dotE = body.find_first_of("eE");
  size_t dot = body.find('.');
  if (dot != std::string::npos && (dot + 1 == body.size() || dot + 1 == dotE)) body.erase(dot, 1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // A number out of the range of a double, such as "1e999", is refused here; value is left as it
  // was.
  if (ec != std::errc() || ptr != body.data() + body.size()) return false;
  value = negative ? -v : v;
  return true;
}

// Every state's outcome is remembered (failure, or the characters the
// successful path consumed), so masks with many runs ("*a*a*a*b") and
// nested negations finish in polynomial time instead of retrying the same
// positions; a step budget bounds what is left.
class TMaskMatcher {
 public:
  // Matches the elements from index on against b up to e. On success the characters consumed are
  // added to acc; on failure acc is unchanged. Past the last element, text may remain only when
  // prefix or leftover is set.
  bool Match(const aWildcard& list, size_t index, const wchar_t* b, const wchar_t* e, bool prefix, bool leftover,
             int64_t& acc) {
    if (index >= list.size()) return leftover || b == e || prefix;
    // The end e belongs to the key because a negated group tries its sub-mask on ever longer
    // pieces from the same b, and the answers differ.
    Key key{&list, index, b, e, prefix, leftover};
    if (auto known = results_.find(key); known != results_.end()) {
      if (known->second < 0) return false;
      acc += known->second;
      return true;
    }
    int64_t gained = 0;
    bool ok = MatchElement(list, index, b, e, prefix, leftover, gained);
    // Failure is stored as -1, which no consumed count can be, since those start at 0.
    results_.emplace(key, ok ? gained : -1);
    if (ok) acc += gained;
    return ok;
  }

 private:
  struct Key {
    const aWildcard* list;
    size_t index;
    const wchar_t* b;
    const wchar_t* e;
    bool prefix;
    bool leftover;
    bool operator==(const Key& o) const {
      return list == o.list && index == o.index && b == o.b && e == o.e && prefix == o.prefix &&
             leftover == o.leftover;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<const void*>()(k.list);
      auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
      mix(k.index);
      mix(std::hash<const void*>()(k.b));
      mix(std::hash<const void*>()(k.e));
      mix((k.prefix ? 1u : 0u) | (k.leftover ? 2u : 0u));
      return h;
    }
  };

  static bool InRanges(const std::vector<TWideRange>& ranges, wchar_t c) {
    for (const TWideRange& r : ranges)
      if (r.first <= c && c <= r.second) return true;
    return false;
  }
  // A class with no allowed characters at all allows every one, so "[!a]" fits anything but "a".
  // An exclusion wins over a permission: "[az;!q]" refuses "q".
  static bool Fits(const WildcardRec& el, wchar_t c) {
    const bool allowed = (el.AllowedSet.none() && el.AllowedWide.empty()) ||
                         (c < 256 ? el.AllowedSet.test(c) : InRanges(el.AllowedWide, c));
    return allowed && !(c < 256 ? el.ExcludedSet.test(c) : InRanges(el.ExcludedWide, c));
  }
  // The characters of a class's must set not yet met in the run.
  struct TMustLeft {
    std::bitset<256> narrow;
    std::vector<wchar_t> wide;
    // Meeting a character again changes nothing. The wide list can hold a character twice when "?"
    // pieces overlap, so all its copies are removed at once.
    void Meet(wchar_t c) {
      if (c < 256) narrow.reset(c);
      else wide.erase(std::remove(wide.begin(), wide.end(), c), wide.end());
    }
    bool Empty() const { return narrow.none() && wide.empty(); }
  };

  // Matches the element at index and the rest of the list; on success
  // gained holds the characters consumed from b on.
  bool MatchElement(const aWildcard& list, size_t index, const wchar_t* b, const wchar_t* e, bool prefix, bool leftover,
                    int64_t& gained) {
    const WildcardRec& el = *list[index];
    const int64_t len = e - b;
    Step();
    // Continue with the next element after k characters.
    auto next = [&](int64_t k) {
      // Counted here as well as in MatchElement, so attempts answered from the remembered outcomes
      // also use up the budget.
      Step();
      int64_t rest = 0;
      if (!Match(list, index + 1, b + k, e, prefix, leftover, rest)) return false;
      gained = k + rest;
      return true;
    };
    // At the end of the text a required element fails and an optional one takes nothing, whatever
    // its kind. The cases below can therefore rely on at least one character at b.
    if (len == 0) return el.Required ? false : next(0);

    switch (el.Kind) {
      case wkLiteral: {
        int64_t n = static_cast<int64_t>(el.Literal.size());
        // The length test comes first so that the comparison stays within the text. Units are
        // compared as they are, so case counts.
        if (n > len || std::wmemcmp(b, el.Literal.data(), static_cast<size_t>(n)) != 0) return false;
        return next(n);
      }
      case wkOneChar:
        return next(1);
      case wkRun:
        // Tries the shortest run first and lengthens it until the rest of the mask fits. A "%"
        // starts at one character, a "*" at none.
        for (int64_t k = el.Required ? 1 : 0; k <= len; ++k)
          if (next(k)) return true;
        return false;
      case wkClass: {
        if (el.Required && len < el.MinCount) return false;
        TMustLeft must{el.MustSet, el.MustWide};
        // A greedy class takes its longest run and does not retry shorter ones: "[I*:az]b" fails
        // on "aab" because the class also takes the "b", while "[*:az]b" matches with "aa". As the
        // last element a class can take the longest run too, since nothing after it needs the
        // characters.
        if (el.Greedy || index + 1 == list.size()) {
          int64_t taken = 0;
          while (taken < el.MaxCount && taken < len && Fits(el, b[taken])) {
            must.Meet(b[taken]);
            ++taken;
          }
          if (taken >= el.MinCount && must.Empty() && next(taken)) return true;
        } else {
          for (int64_t k = 1; k <= el.MaxCount && k <= len; ++k) {
            const wchar_t c = b[k - 1];
            if (!Fits(el, c)) break;
            must.Meet(c);
            // A run counts once it is long enough and has met each must character; until then the
            // loop goes on without trying the rest of the mask.
            if (k >= el.MinCount && must.Empty() && next(k)) return true;
          }
        }
        // An optional class falls back to taking nothing, after the longer runs have failed.
        return el.Required ? false : next(0);
      }
      case wkAlternatives: {
        // A sub-mask may stop before e only when more elements follow or the caller allows a
        // remainder. So "{jpg;png}" refuses "jpgx", while "{jpg;png}*" accepts it, the "*" taking
        // the "x".
        bool subLeftover = leftover || index + 1 < list.size();
        for (const aWildcard& sub : el.SubMasks) {
          int64_t a = 0;
          if (Match(sub, 0, b, e, prefix, subLeftover, a) && next(a)) return true;
        }
        return false;
      }
      case wkNegated: {
        // A run of characters that the group's mask does not match as a
        // whole, followed by what the rest of the mask matches.
        if (el.SubMasks.empty()) return false;
        const aWildcard& sub = el.SubMasks.front();
        for (int64_t k = 1; k <= len; ++k) {
          int64_t a = 0;
          // The sub-mask has to cover exactly the k characters, so both flags are false. With
          // "<jpg>" on "jpg", lengths 1 and 2 leave text over and length 3 is what the group
          // forbids, so it fails; on "jpeg" length 4 is accepted.
          if (!Match(sub, 0, b, b + k, false, false, a) && next(k)) return true;
        }
        return false;
      }
      case wkNumber: {
        int64_t taken = 0;
        // Collects the number in the form ParseNumber reads, while taken counts the original
        // characters. With "(1;2000;,;.)" the text "1.234,5" gives "1234.5" and taken 7: the "."
        // is an extra character and is skipped, the "," becomes the decimal point.
        WideString number;
        while (taken < len) {
          const wchar_t c = b[taken];
          if (c == '-' || (c >= '0' && c <= '9'))
            number += c;
          else if (c == el.DecimalChar)
            number += L'.';
          else if (el.Literal.find(c) == WideString::npos)
            break;
          ++taken;
        }
        double value = 0;
        // The longest run of number characters is the one tried; there is no retry with fewer
        // digits. Both limits are included.
        if (taken > 0 && !number.empty() && ParseNumber(number, value) && el.NumMin <= value &&
            value <= el.NumMax)
          return next(taken);
        return false;
      }
      case wkRepeated: {
        int64_t pos = 0;
        if (!el.SubMasks.empty()) {
          const aWildcard& sub = el.SubMasks.front();
          while (pos < len) {
            // Match adds to its last argument, so starting reached at pos makes it an offset from
            // b. With "|ab|c" on "ababc" pos goes 0, 2, 4, the third try fails, and the rest of
            // the mask is matched from "c".
            int64_t reached = pos;
            if (!Match(sub, 0, b + pos, e, true, true, reached)) break;
            // A sub-mask that can match without consuming anything would
            // repeat for ever; the repetition stops there.
            if (reached <= pos) break;
            pos = reached;
          }
        }
        return next(pos);
      }
      default:
        return false;
    }
  }

  // Counts one step of the match and refuses a mask that takes too many.
  void Step() {
    if (++steps_ > MaxMaskMatchSteps) throw EMaskError(EMaskCostText);
  }

  // The keys hold addresses of the compiled lists and of the text, so one matcher serves one list
  // and one text, and neither may change while it is in use.
  std::unordered_map<Key, int64_t, KeyHash> results_;
  int64_t steps_ = 0;
};

}  // namespace

// Rewrites an escape as "\$" and two hexadecimal digits, which hold no mask character or
// separator: "\*" becomes "\$2A" and "\s" becomes "\$20". Apply it once: a second pass turns
// "\$2A" into "\$242A", which reads back as the text "$2A".
WideString EscapeMaskText(const WideString& mask) {
  static const char hex[] = "0123456789ABCDEF";
  WideString out;
  for (size_t i = 0; i < mask.size(); ++i) {
    const wchar_t c = mask[i];
    // A backslash at the very end has nothing to escape and is copied; UnescapeMaskText drops it
    // later.
    if (c != '\\' || i + 1 >= mask.size()) {
      out += c;
      continue;
    }
    const wchar_t d = mask[++i];
    unsigned code;
    switch (d) {
      case 'c': code = 13; break;
      case 'l': code = 10; break;
      case 's': code = 32; break;
      case 't': code = 9; break;
      default: code = d; break;
    }
    // A character beyond two hexadecimal digits is no mask character
    // (those are all ASCII): it stays escaped as it was typed.
    if (code > 0xFF) {
      out += L'\\';
      out += d;
      continue;
    }
    out += L"\\$";
    out += hex[code >> 4];
    out += hex[code & 15];
  }
  return out;
}

// Undoes EscapeMaskText. A backslash before anything but "$" with two hexadecimal digits just
// gives the next character, which covers the characters that were left escaped as typed.
WideString UnescapeMaskText(const WideString& piece) {
  WideString out;
  for (size_t i = 0; i < piece.size(); ++i) {
    const wchar_t c = piece[i];
    if (c != L'\\') {
      out += c;
      continue;
    }
    if (i + 1 >= piece.size()) break;  // a backslash at the very end is dropped
    if (piece[i + 1] == '$' && i + 3 < piece.size() && HexValue(piece[i + 2]) >= 0 && HexValue(piece[i + 3]) >= 0) {
      out += static_cast<wchar_t>(HexValue(piece[i + 2]) * 16 + HexValue(piece[i + 3]));
      i += 3;
    } else {
      out += piece[++i];
    }
  }
  return out;
}

// n counts from 1. A part that is missing and a part that is empty both give an empty text, so a
// caller cannot tell them apart.
WideString MaskPart(const WideString& text, int n, bool honourGroups) {
  if (n < 1) return WideString();
  std::vector<WideString> pieces = SplitMask(text, honourGroups);
  if (static_cast<size_t>(n) > pieces.size()) return WideString();
  return pieces[static_cast<size_t>(n) - 1];
}

// The list owns the element. The pointer stays valid while more elements are added, because the
// list holds pointers and not the records themselves.
WildcardRec* AddWildcardElement(aWildcard& list) {
  list.push_back(std::make_unique<WildcardRec>());
  return list.back().get();
}

void FreeWildcardElements(aWildcard& list) { list.clear(); }

// Reads "count:pieces", as in "[2-4:az;!q]": two to four letters from a to z, but no q. Without a
// colon the class takes exactly one character.
void CompileClassElement(aWildcard& list, const WideString& classText) {
  WildcardRec* el = AddWildcardElement(list);
  el->Kind = wkClass;
  el->Required = true;
  el->MaxCount = 1;
  el->MinCount = 1;
  el->Greedy = false;
  WideString parts = classText;
  // An escaped colon is "\$3A" by now, so it is not taken for the end of the count.
  size_t colon = classText.find(':');
  if (colon != WideString::npos) {
    WideString count = classText.substr(0, colon);
    parts = classText.substr(colon + 1);
    if (!count.empty() && (count[0] == 'E' || count[0] == 'e')) {
      count.erase(0, 1);
    } else if (!count.empty() && (count[0] == 'I' || count[0] == 'i')) {
      el->Greedy = true;
      count.erase(0, 1);
    }
    if (count.empty()) {
      // No count, or the option letter alone: the character is optional.
      el->MinCount = 0;
      el->MaxCount = 1;
    } else if (count == L"*") {
      el->MinCount = 0;
      el->MaxCount = Unlimited;
    } else if (count == L"%") {
      el->MinCount = 1;
      el->MaxCount = Unlimited;
    } else if (count == L"?") {
      el->MinCount = 1;
      // With a dash, a side that is no number gets a default: "2-" means two or more, "-3" means
      // one to three. A single number is both minimum and maximum, and a count that cannot be read
      // becomes 1.
      el->MaxCount = 1;
    } else if (size_t dash = count.find('-'); dash != WideString::npos) {
      int32_t v = 0;
      el->MinCount = ParseDecimal(count.substr(0, dash), v) ? v : 1;
      el->MaxCount = ParseDecimal(count.substr(dash + 1), v) ? v : Unlimited;
    } else {
      int32_t v = 0;
      el->MinCount = el->MaxCount = ParseDecimal(count, v) ? v : 1;
    }
    el->Required = el->MinCount > 0;
  }
  for (const WideString& rawPiece : SplitMask(parts, false)) {
    // An empty piece ends the list: in "a;;b" the "b" is not read.
    if (rawPiece.empty()) break;
    std::bitset<256>* target = &el->AllowedSet;
    std::vector<TWideRange>* wideTarget = &el->AllowedWide;
    bool must = false;
    WideString piece = rawPiece;
    // The prefix is read before unescaping, so an escaped "!" or "?" is an ordinary member of the
    // class. A "?" piece allows its characters and also demands that each occurs in the run.
    if (piece[0] == '!') {
      target = &el->ExcludedSet;
      wideTarget = &el->ExcludedWide;
      piece.erase(0, 1);
    } else if (piece[0] == '?') {
      must = true;
      piece.erase(0, 1);
    }
    piece = UnescapeMaskText(piece);
    // Characters below 256 go into the sets, the others into ranges.
    auto put = [&](wchar_t from, wchar_t to) {
      for (unsigned c = from; c <= to && c < 256; ++c) {
        target->set(c);
        if (must) el->MustSet.set(c);
      }
      if (to < 256) return;
      // A range across the border is divided: from U+00E0 to U+0150, the units up to U+00FF go
      // into the set and U+0100 to U+0150 into the ranges.
      const wchar_t wideFrom = from < 256 ? wchar_t(256) : from;
      wideTarget->emplace_back(wideFrom, to);
      // The counter is unsigned and not wchar_t, because a 16-bit counter would wrap to 0 after
      // U+FFFF and the loop would not end.
      if (must)
        for (unsigned c = wideFrom; c <= to; ++c) el->MustWide.push_back(static_cast<wchar_t>(c));
    };
    // Two ascending characters are a range, anything else a plain list: "az" means a to z, "za"
    // means just those two, "abc" those three.
    if (piece.size() == 2 && piece[0] < piece[1]) {
      put(piece[0], piece[1]);
    } else {
      for (wchar_t c : piece) put(c, c);
    }
  }
}

void CompileNumberElement(aWildcard& list, const WideString& numberText) {
  WideString minText = UnescapeMaskText(MaskPart(numberText, 1, false));
  WideString maxText = UnescapeMaskText(MaskPart(numberText, 2, false));
  WideString decimalText = UnescapeMaskText(MaskPart(numberText, 3, false));
  WideString extra = UnescapeMaskText(MaskPart(numberText, 4, false));
  double lo = 0, hi = 0;
  // Limits that are no numbers, or a decimal mark of more than one character, add no element, so
  // the group has no effect: "(a;b)x" compiles to the literal "x" alone.
  if (!ParseNumber(minText, lo) || !ParseNumber(maxText, hi) || decimalText.size() > 1) return;
  WildcardRec* el = AddWildcardElement(list);
  el->Kind = wkNumber;
  el->Required = true;
  el->NumMin = lo;
  el->NumMax = hi;
  // The third part is the decimal mark, "." when it is left out. The fourth holds characters that
  // may stand between the digits and are ignored; it is kept in Literal.
  el->DecimalChar = decimalText.empty() ? L'.' : decimalText[0];
  el->Literal = extra;
}

namespace {

// What one compile has made so far, for its bounds.
struct TCompileBounds {
  // One instance is passed through all levels of a compile, so elements inside nested groups count
  // together with the outer ones.
  int elements = 0;
};

void CompileMaskLevel(aWildcard& list, const WideString& m, int depth, TCompileBounds& bounds);

// Compiles a group's text one level deeper.
void CompileGroup(aWildcard& list, const WideString& m, int depth, TCompileBounds& bounds) {
  // Tested before going deeper, so the recursion never passes MaxMaskNesting levels.
  if (depth + 1 > MaxMaskNesting) throw EMaskError(EMaskNestingText);
  CompileMaskLevel(list, m, depth + 1, bounds);
}

}  // namespace

// The mask must already have gone through EscapeMaskText. In a raw "\*" the star would still be
// seen as a mask character: the backslash would be dropped and a run compiled. Elements already in
// list are removed.
void CompileWildcardMask(aWildcard& list, const WideString& m) {
  TCompileBounds bounds;
  CompileMaskLevel(list, m, 0, bounds);
}

namespace {

// Collects ordinary characters until a mask character turns up. For example "foto[2:09]*.jpg"
// gives the literal "foto", a class of two digits, a run and the literal ".jpg".
void CompileMaskLevel(aWildcard& list, const WideString& m, int depth, TCompileBounds& bounds) {
  FreeWildcardElements(list);
  // Every element this level adds counts against the bound (a class or
  // number element adds at most one).
  auto counted = [&bounds]() {
    // Called before the element is added, so the one beyond the bound is never made.
    if (++bounds.elements > MaxMaskElements) throw EMaskError(EMaskElementsText);
  };
  WideString pending;
  auto flushLiteral = [&]() {
    if (pending.empty()) return;
    // The whole literal is kept, however long, so a typed exact file name
    // still matches itself.
    WideString literal = UnescapeMaskText(pending);
    pending.clear();
    if (literal.empty()) return;
    counted();
    WildcardRec* el = AddWildcardElement(list);
    el->Kind = wkLiteral;
    el->Literal = literal;
    el->MaxCount = static_cast<int32_t>(literal.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : literal.size());
    el->Required = true;
  };
  size_t i = 0;
  while (i < m.size()) {
    const wchar_t c = m[i];
    if (!IsMaskChar(c)) {
      pending += c;
      ++i;
      continue;
    }
    // The text before a mask character has to become an element first, to keep the order. It also
    // stays when the group turns out to be open: "ab[cd" leaves the literal "ab".
    flushLiteral();
    switch (c) {
      case '?': {
        counted();
        WildcardRec* el = AddWildcardElement(list);
        el->Kind = wkOneChar;
        el->Required = true;
        ++i;
        break;
      }
      case '*':
      case '%': {
        counted();
        WildcardRec* el = AddWildcardElement(list);
        el->Kind = wkRun;
        el->Required = c == '%';
        ++i;
        break;
      }
      case '#': {
        // One or more digits.
        counted();
        WildcardRec* el = AddWildcardElement(list);
        el->Kind = wkClass;
        el->Required = true;
        // The same characters and counts as "[%:09]": ASCII digits only.
        for (char d = '0'; d <= '9'; ++d) el->AllowedSet.set(static_cast<unsigned char>(d));
        el->MinCount = 1;
        el->MaxCount = Unlimited;
        ++i;
        break;
      }
      case '[':
      case '(':
      case '|': {
        const wchar_t closer = c == '[' ? ']' : c == '(' ? ')' : '|';
        // These groups end at the first closer and do not nest in their own kind; a closer meant
        // as text inside them must be escaped.
        size_t close = m.find(closer, i + 1);
        if (close == WideString::npos) return;  // an open group drops the rest
        WideString inner = m.substr(i + 1, close - i - 1);
        counted();
        if (c == '[') {
          CompileClassElement(list, inner);
        } else if (c == '(') {
          CompileNumberElement(list, inner);
        } else {
          WildcardRec* el = AddWildcardElement(list);
          el->Kind = wkRepeated;
          el->Required = false;
          el->SubMasks.emplace_back();
          CompileGroup(el->SubMasks.back(), inner, depth, bounds);
        }
        i = close + 1;
        break;
      }
      case '<':
      case '{': {
        // Negated and alternative groups may nest in each other, so the closers still due are kept
        // in a stack. A closer counts only for the innermost open group.
        std::vector<wchar_t> awaited{c == '<' ? L'>' : L'}'};
        size_t j = i + 1;
        for (; j < m.size(); ++j) {
          const wchar_t d = m[j];
          if (d == awaited.back()) {
            awaited.pop_back();
            if (awaited.empty()) break;
          } else if (d == '<' || d == '{') {
            awaited.push_back(d == '<' ? L'>' : L'}');
            // Refused at once, before any level is compiled.
            if (depth + static_cast<int>(awaited.size()) > MaxMaskNesting) throw EMaskError(EMaskNestingText);
          }
        }
        if (!awaited.empty()) return;  // an open group drops the rest
        WideString inner = m.substr(i + 1, j - i - 1);
        counted();
        WildcardRec* el = AddWildcardElement(list);
        el->Required = true;
        if (c == '<') {
          el->Kind = wkNegated;
          el->SubMasks.emplace_back();
          CompileGroup(el->SubMasks.back(), inner, depth, bounds);
        } else {
          el->Kind = wkAlternatives;
          // Groups are honoured so that inner separators stay with their group: "a;{b;c}" gives
          // the alternatives "a" and "{b;c}". An empty piece ends the alternatives, and a group
          // without any matches nothing.
          for (const WideString& piece : SplitMask(inner, true)) {
            if (piece.empty()) break;
            el->SubMasks.emplace_back();
            CompileGroup(el->SubMasks.back(), piece, depth, bounds);
          }
        }
        i = j + 1;
        break;
      }
      default:
        ++i;
        break;
    }
  }
  // Adds the text after the last mask character, or the whole mask when it has none.
  flushLiteral();
}

}  // namespace

// Adds to consumed, so the caller sets it first; it is unchanged when the match fails. A negative
// index starts at the first element. Each call uses a new matcher, because remembered outcomes
// hold for this text only.
bool MatchWildcardElements(const aWildcard& list, int index, const WideString& text, bool prefix, bool leftover,
                           int64_t& consumed) {
  TMaskMatcher matcher;
  return matcher.Match(list, index < 0 ? 0 : static_cast<size_t>(index), text.data(), text.data() + text.size(),
                       prefix, leftover, consumed);
}

// ---- Normal forms ----------------------------------------------------------------

namespace {

// The system's normaliser (Windows Vista on: kernel32, and normaliz.dll),
// found at run time; FoldStringW is the fallback where it is missing.
using TNormalizeString = int(WINAPI*)(int form, LPCWSTR source, int sourceLength, LPWSTR target, int targetLength);

// Looked up once and kept for the life of the program, which is why a library loaded here is not
// released: the stored pointer leads into it.
TNormalizeString SystemNormalizer() {
  static const TNormalizeString normalizer = [] {
    for (const wchar_t* dll : {L"kernel32.dll", L"normaliz.dll"}) {
      HMODULE module = GetModuleHandleW(dll);
      if (!module) module = LoadLibraryW(dll);
      if (!module) continue;
      if (FARPROC f = GetProcAddress(module, "NormalizeString"))
        return reinterpret_cast<TNormalizeString>(reinterpret_cast<void*>(f));
    }
    return static_cast<TNormalizeString>(nullptr);
  }();
  return normalizer;
}

constexpr int kComposedForm = 1;    // NormalizationC
constexpr int kDecomposedForm = 2;  // NormalizationD

// Gives the text back unchanged when it is empty, very long or cannot be converted, so matching
// goes on with what was typed. The length limit leaves room for the buffer size to grow within an
// int. foldFlags are used by the fallback alone.
WideString Normalized(const WideString& text, int form, DWORD foldFlags) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX / 4)) return text;
  const int length = static_cast<int>(text.size());
  if (TNormalizeString normalize = SystemNormalizer()) {
    int size = normalize(form, text.data(), length, nullptr, 0);
    // The first answer is an estimate; a short buffer gives a better one.
    for (int tries = 0; tries < 4 && size > 0; ++tries) {
      WideString out(static_cast<size_t>(size), L'\0');
      const int n = normalize(form, text.data(), length, out.data(), size);
      if (n > 0) {
        out.resize(static_cast<size_t>(n));
        return out;
      }
      // Another error than a short buffer, such as a surrogate without its partner, will not go
      // away with more room.
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return text;
      size = n < 0 ? -n : size * 2;
    }
    return text;
  }
  const int size = FoldStringW(foldFlags, text.data(), length, nullptr, 0);
  if (size <= 0) return text;
  WideString out(static_cast<size_t>(size), L'\0');
  const int n = FoldStringW(foldFlags, text.data(), length, out.data(), size);
  if (n <= 0) return text;
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

WideString ComposedText(const WideString& text) {
  // Combining marks start at U+0300 and lower units are already composed, so ordinary names skip
  // the system call.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x300; })) return text;
  return Normalized(text, kComposedForm, MAP_PRECOMPOSED);
}

WideString DecomposedText(const WideString& text) {
  // The first character that splits into a letter and a mark is U+00C0; below it there is nothing
  // to do.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0xC0; })) return text;
  return Normalized(text, kDecomposedForm, MAP_COMPOSITE);
}

// Composing both sides lets a name with "e" plus a combining accent match a mask typed with the
// single letter, and lets "?" take it as one character. The mask is composed before escaping,
// because afterwards the mark would follow hexadecimal digits and not its letter. The whole text
// must fit, and case is not folded.
bool MatchWildcardMask(const WideString& text, const WideString& mask) {
  aWildcard list;
  CompileWildcardMask(list, EscapeMaskText(ComposedText(mask)));
  int64_t consumed = 0;
  bool result = MatchWildcardElements(list, 0, ComposedText(text), false, false, consumed);
  FreeWildcardElements(list);
  return result;
}

// ---- Byte texts ----------------------------------------------------------------
// A byte text is matched as units of the same values, so classes and ranges
// keep their byte order.

namespace {

WideString UnitsOf(const AnsiString& text) {
  WideString out(text.size(), L'\0');
  // The cast through unsigned char keeps bytes from 128 on at 128 to 255; sign extension would
  // move them out of the sets.
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  return out;
}

// Narrowing loses nothing for the callers here: their units come from UnitsOf, and escaping,
// unescaping and splitting produce none above 255.
AnsiString BytesOf(const WideString& units) {
  AnsiString out(units.size(), '\0');
  for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(units[i]);
  return out;
}

}  // namespace

// These units all lie below U+0300, so ComposedText leaves them alone and the bytes are compared
// as they came.
bool MatchWildcardMask(const AnsiString& text, const AnsiString& mask) {
  return MatchWildcardMask(UnitsOf(text), UnitsOf(mask));
}

AnsiString EscapeMaskText(const AnsiString& mask) { return BytesOf(EscapeMaskText(UnitsOf(mask))); }
AnsiString UnescapeMaskText(const AnsiString& piece) { return BytesOf(UnescapeMaskText(UnitsOf(piece))); }
void CompileWildcardMask(aWildcard& list, const AnsiString& preparedMask) {
  CompileWildcardMask(list, UnitsOf(preparedMask));
}
AnsiString MaskPart(const AnsiString& text, int n, bool honourGroups) {
  return BytesOf(MaskPart(UnitsOf(text), n, honourGroups));
}
void CompileClassElement(aWildcard& list, const AnsiString& classText) {
  CompileClassElement(list, UnitsOf(classText));
}
void CompileNumberElement(aWildcard& list, const AnsiString& numberText) {
  CompileNumberElement(list, UnitsOf(numberText));
}
bool MatchWildcardElements(const aWildcard& list, int index, const AnsiString& text, bool prefix, bool leftover,
                           int64_t& consumed) {
  return MatchWildcardElements(list, index, UnitsOf(text), prefix, leftover, consumed);
}

}  // namespace kelnor
