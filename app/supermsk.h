// The wildcard masks of the list filters: "*", "?", "%", "#", character
// classes with repeat counts ("[3:az]"), number ranges ("(1900;1999)"),
// alternatives ("{jpg;png}"), negated groups ("<...>"), repeated groups
// ("|...|") and backslash escapes. A mask must consume the whole text;
// literal characters compare case-sensitively. Masks and texts are matched
// as UTF-16 units, so a name outside the code page is filtered on its own
// letters; a byte text is matched as units of its byte values.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/base/Exception.h"
#include "framework/base/Object.h"

namespace kelnor {

// A mask too deep, too long or too costly to match: typed or pasted filter
// texts end in this error (with a Dutch message for the user) instead of
// exhausting the stack or the time of the window thread.
KELNOR_EXCEPTION(EMaskError, Exception)

// Groups inside groups beyond this many levels are refused.
constexpr int MaxMaskNesting = 500;
// A compiled mask holds at most this many elements, sub-masks included.
constexpr int MaxMaskElements = 2000;
// One match may take at most this many steps (elements tried and lengths
// looked at); a costlier mask (deeply nested negations over a long text)
// is refused.
constexpr int64_t MaxMaskMatchSteps = 1000000;

extern const char* const EMaskNestingText;
extern const char* const EMaskElementsText;
extern const char* const EMaskCostText;

struct WildcardRec;
// A range of UTF-16 units, both ends included.
using TWideRange = std::pair<wchar_t, wchar_t>;
// A compiled mask: its elements in order.
using aWildcard = std::vector<std::unique_ptr<WildcardRec>>;

enum TWildcardKind : uint8_t {
  wkLiteral = 0,       // Literal, exactly
  wkOneChar = 1,       // "?"
  wkRun = 2,           // "*" (may be empty) or "%" (Required: at least one)
  wkClass = 3,         // "[count:parts]" and "#"
  wkAlternatives = 4,  // "{a;b;c}"
  wkNegated = 5,       // "<mask>"
  wkNumber = 6,        // "(min;max;decimal;extra)"
  wkRepeated = 7,      // "|mask|"
};

struct WildcardRec {
  WideString Literal;               // literal text; for numbers the extra characters
  std::vector<aWildcard> SubMasks;  // alternatives, negated group, repeated group
  bool Required = false;            // must consume at least one character
  uint8_t Kind = wkLiteral;
  std::bitset<256> AllowedSet;  // empty: every character is allowed
  std::bitset<256> ExcludedSet;
  std::bitset<256> MustSet;     // each must occur in the run
  // The same for characters from 256 on.
  std::vector<TWideRange> AllowedWide;
  std::vector<TWideRange> ExcludedWide;
  std::vector<wchar_t> MustWide;
  double NumMin = 0;
  double NumMax = 0;
  wchar_t DecimalChar = L'.';
  int32_t MaxCount = 0;  // literal: its length; class: the largest run
  int32_t MinCount = 0;  // class: the smallest run
  bool Greedy = false;   // class: longest run first
};

// Text and mask are compared in the composed normal form (ComposedText).
bool MatchWildcardMask(const WideString& text, const WideString& mask);
bool MatchWildcardMask(const AnsiString& text, const AnsiString& mask);

// The text in composed normal form (canonical composition): a letter
// written as its base letter and separate accents, as some systems write
// names ("e" and U+0301), becomes the one precomposed letter ("\u00e9")
// where Unicode has one. Names, search texts and masks are compared in this
// form, so both writings of a name are the same name. A text of characters
// below U+0300 is its own form; a text that is not valid UTF-16 stays as
// it is.
WideString ComposedText(const WideString& text);
// The canonical decomposition: each precomposed letter as its base letter
// followed by its accents.
WideString DecomposedText(const WideString& text);

// Turns every escaped character into "\$hh" so it cannot act as a mask
// character while compiling; "\c", "\l", "\s", "\t" are CR, LF, space, tab.
WideString EscapeMaskText(const WideString& mask);
AnsiString EscapeMaskText(const AnsiString& mask);
// Turns a piece of a prepared mask back into plain text.
WideString UnescapeMaskText(const WideString& piece);
AnsiString UnescapeMaskText(const AnsiString& piece);
// Compiles a prepared mask into list (emptied first). Raises EMaskError
// beyond MaxMaskNesting levels of groups or MaxMaskElements elements.
void CompileWildcardMask(aWildcard& list, const WideString& preparedMask);
void CompileWildcardMask(aWildcard& list, const AnsiString& preparedMask);
// The n-th (from 1) piece between ";" separators; with honourGroups a ";"
// inside brackets, braces, parentheses, angle brackets or bars belongs to
// the piece. Beyond the last piece: the empty text.
WideString MaskPart(const WideString& text, int n, bool honourGroups);
AnsiString MaskPart(const AnsiString& text, int n, bool honourGroups);
WildcardRec* AddWildcardElement(aWildcard& list);
void CompileClassElement(aWildcard& list, const WideString& classText);
void CompileClassElement(aWildcard& list, const AnsiString& classText);
// Adds nothing when the minimum, maximum or decimal character is invalid.
void CompileNumberElement(aWildcard& list, const WideString& numberText);
void CompileNumberElement(aWildcard& list, const AnsiString& numberText);
// Matches text from the element at index on. With prefix the mask need not
// consume the whole text; with leftover the end of the list accepts any
// rest. On success consumed grows by the characters the match consumed.
// Raises EMaskError when the match would take more than MaxMaskMatchSteps.
bool MatchWildcardElements(const aWildcard& list, int index, const WideString& text, bool prefix, bool leftover,
                           int64_t& consumed);
bool MatchWildcardElements(const aWildcard& list, int index, const AnsiString& text, bool prefix, bool leftover,
                           int64_t& consumed);
void FreeWildcardElements(aWildcard& list);

}  // namespace kelnor
