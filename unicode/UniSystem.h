// The layer's default code page, wide resource strings, and the conversions
// between wide strings and byte strings: UTF-7 (RFC 2152), UTF-8 and any
// Windows code page.
#pragma once

#include <cstdint>
#include <string>

#include "framework/base/Object.h"

namespace kelnor {

// The code page this layer converts with when none is given: 3 (the thread's
// ANSI code page) on the NT family from version 5 on, otherwise the default
// ANSI code page of the thread locale. Fixed by StartUniSystem.
extern UINT DefaultUserCodePage;
void StartUniSystem();
// Registers the start-up of the wide text units with the unit registry, to
// run right after the locale and formats and before any form exists.
void RegisterUnicodeUnits();

// A locale's default ANSI code page; GetACP when the locale gives no number.
UINT CodePageOfLocale(LCID locale);

// A resource string: a string-table id of a module, or (an identifier of
// 65536 or more) the address of a literal byte string, UTF-8 when it begins
// with EF BB BF.
struct TResStringRec {
  HMODULE* Module = nullptr;
  uintptr_t Identifier = 0;
};
WideString WideLoadResString(const TResStringRec* rec);

// UTF-8. Characters beyond the basic plane (surrogate pairs) are four-byte
// sequences; a lone surrogate is written as a three-byte sequence of its
// own, and three-byte surrogate sequences are read back as units.
std::string WideToUTF8(const WideString& s);
// Malformed input (a bad or cut-off sequence) gives an empty string; callers
// take the empty result as "not UTF-8".
WideString UTF8ToWide(const std::string& s);
// The same, but a byte that begins no valid sequence is taken on its own as
// a character of the system ANSI code page, so no text is lost.
WideString UTF8ToWideLenient(const std::string& s);

// UTF-7 (RFC 2152), optional direct characters written as they are. Decoding
// malformed text raises EUniGeneralError "Invalid UTF7".
std::string WideToUTF7(const WideString& s);
WideString UTF7ToWide(const std::string& s);

// 65000 is UTF-7, 65001 UTF-8, any other number a Windows code page (what the
// system does with characters it cannot map stands).
WideString CodePageToWide(const std::string& s, UINT codePage);
std::string WideToCodePage(const WideString& s, UINT codePage);

// Swaps the two bytes of each unit, up to the first zero unit.
void SwapUTF16Bytes(wchar_t* buffer);

}  // namespace kelnor
