// The string manager: blank and upper-case tests, whole-word search and
// date formatting over character tables built once from the user's locale.
#pragma once

#include <bitset>
#include <cstdint>

#include "framework/base/SysUtils.h"

namespace kelnor {

// A set of 8-bit character codes.
using TCharSet = std::bitset<256>;

// Character class bits of CharClassTable.
enum : uint16_t {
  ccUpper = 1,         // upper case by the locale
  ccLower = 2,         // lower case by the locale
  ccAsciiUpper = 4,    // A to Z
  ccAsciiLower = 8,    // a to z
  ccPunct = 16,        // punctuation by the locale
  ccDigit = 32,        // 0 to 9
  ccSign = 64,         // + - and digits
  ccNumber = 128,      // + , - . and digits
  ccFloat = 256,       // + , - . digits E e
  ccAsciiDelim = 512,  // ASCII controls, blank and ASCII punctuation
  ccControl = 1024,    // codes 0 to 31
};

// Built once from the user's locale (BuildStringTables), read-only after.
extern uint16_t CharClassTable[256];
extern unsigned char UpperCaseMap[256];
extern unsigned char LowerCaseMap[256];

class TStringManager : public TObject {
  KELNOR_CLASS(TStringManager, TObject)
 public:
  bool HasCharOfClass(const AnsiString& text, uint16_t mask) const;
  bool HasUpperCase(const AnsiString& text) const;
  bool IsBlank(const AnsiString& text) const;
  // 1-based position of the first whole-word hit at or after start, or 0.
  int FindWord(const AnsiString& word, const AnsiString& text, int start, const TCharSet& delimiters) const;
  bool ContainsWord(const AnsiString& word, const AnsiString& text, const TCharSet& delimiters) const;
  // An empty format means the user's short date format.
  AnsiString FormatDate(const AnsiString& format, TDateTime date) const;
};

// Fills the tables from the user's locale (once; later calls do nothing).
void BuildStringTables();
// The one string manager; made with the tables on first use when the
// unit has not started yet.
TStringManager* GlobalStringManager();

// Registers the unit's start (tables, manager) and stop (free the manager).
void RegisterStrManUnit();

}  // namespace kelnor
