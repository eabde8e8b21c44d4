/*
 * Builds byte-indexed character tables from the user's locale and answers text questions from
 * them. BuildStringTables fills the class bits and both case maps before GlobalStringManager
 * creates the manager, so the searches can index the tables without a check of their own. Text is
 * handled byte by byte as unsigned char, which keeps codes from 128 up from becoming negative
 * indexes. Registration ties the shared manager's creation and release to program start and stop.
 */
#include "support/StrMan.h"

#include "framework/base/Startup.h"

namespace kelnor {

KELNOR_IMPLEMENT(TStringManager, TObject)

uint16_t CharClassTable[256];
unsigned char UpperCaseMap[256];
unsigned char LowerCaseMap[256];

namespace {
bool g_tablesBuilt = false;
TStringManager* g_manager = nullptr;

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }
}  // namespace

void BuildStringTables() {
  if (g_tablesBuilt) return;
  g_tablesBuilt = true;
  char upper[256], lower[256];
  for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<char>(c);
  // The explicit length converts all 256 bytes, including the zero at index 0 that would end a C
  // string.
  CharUpperBuffA(upper, 256);
  CharLowerBuffA(lower, 256);
  for (int c = 0; c < 256; ++c) {
    UpperCaseMap[c] = static_cast<unsigned char>(upper[c]);
    LowerCaseMap[c] = static_cast<unsigned char>(lower[c]);
  }
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    WORD type = 0;
    GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, &ch, 1, &type);
    uint16_t flags = 0;
    if (type & C1_UPPER) flags |= ccUpper;
    if (type & C1_LOWER) flags |= ccLower;
    if (type & C1_PUNCT) flags |= ccPunct;
    const bool digit = InRange(c, 48, 57);
    if (InRange(c, 65, 90)) flags |= ccAsciiUpper;
    if (InRange(c, 97, 122)) flags |= ccAsciiLower;
    if (digit) flags |= ccDigit;
    // The ranges overlap on purpose: '5' (53) gets ccDigit, ccSign, ccNumber and ccFloat, while
    // ',' (44) gets ccNumber, ccFloat and ccAsciiDelim but not ccSign.
    if (digit || c == 43 || c == 45) flags |= ccSign;
    if (digit || InRange(c, 43, 46)) flags |= ccNumber;
    if (digit || InRange(c, 43, 46) || c == 69 || c == 101) flags |= ccFloat;
    if (InRange(c, 1, 47) || InRange(c, 58, 64) || InRange(c, 91, 95) || InRange(c, 123, 126)) flags |= ccAsciiDelim;
    if (InRange(c, 0, 31)) flags |= ccControl;
    CharClassTable[c] = flags;
  }
}

TStringManager* GlobalStringManager() {
  if (!g_manager) {
    BuildStringTables();
    g_manager = new TStringManager;
  }
  return g_manager;
}

void RegisterStrManUnit() {
  // After the thread locale and formats are set, so the tables follow the user.
  RegisterUnit("support.StrMan", urFormats + 21, [] { GlobalStringManager(); },
               [] { FreeAndNil(g_manager); });
}

bool TStringManager::HasCharOfClass(const AnsiString& text, uint16_t mask) const {
  for (unsigned char c : text)
    if (CharClassTable[c] & mask) return true;
  return false;
}

bool TStringManager::HasUpperCase(const AnsiString& text) const { return HasCharOfClass(text, ccUpper); }

bool TStringManager::IsBlank(const AnsiString& text) const {
  for (unsigned char c : text)
    if (c > 32) return false;
  return true;
}

// Compares through UpperCaseMap, so case is ignored by the locale's rules, while delimiters are
// tested on the raw bytes. For "cat" in "a cat" from 1, p stops at 3, position 2 is a delimiter if
// the set holds the blank, and after is 6, past the length 5, so 3 is returned.
int TStringManager::FindWord(const AnsiString& word, const AnsiString& text, int start,
                             const TCharSet& delimiters) const {
  const int wordLen = Length(word);
  const int textLen = Length(text);
  if (wordLen == 0) return 0;
  if (start < 1) start = 1;
  if (textLen + 1 < wordLen + start) return 0;
  auto at = [](const AnsiString& s, int pos) { return static_cast<unsigned char>(s[static_cast<size_t>(pos - 1)]); };
  const unsigned char first = UpperCaseMap[at(word, 1)];
  for (int p = start; p <= textLen; ++p) {
    if (UpperCaseMap[at(text, p)] != first) continue;
    // The byte before p counts even when it lies before start, so a search begun inside a word
    // does not take its tail for a whole word.
    if (p != 1 && !delimiters.test(at(text, p - 1))) continue;
    // Later positions leave even less room, so the search can end here; this also keeps the inner
    // loop inside text.
    if (textLen + 1 < wordLen + p) return 0;
    bool same = true;
    for (int i = 2; i <= wordLen; ++i) {
      if (UpperCaseMap[at(word, i)] != UpperCaseMap[at(text, p + i - 1)]) {
        same = false;
        break;
      }
    }
    if (!same) continue;
    const int after = p + wordLen;
    if (after > textLen) return p;
    if (delimiters.test(at(text, after))) return p;
  }
  return 0;
}

bool TStringManager::ContainsWord(const AnsiString& word, const AnsiString& text, const TCharSet& delimiters) const {
  return FindWord(word, text, 1, delimiters) > 0;
}

AnsiString TStringManager::FormatDate(const AnsiString& format, TDateTime date) const {
  return FormatDateTime(format.empty() ? FormatSettings().ShortDateFormat : format, date);
}

}  // namespace kelnor
