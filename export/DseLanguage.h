// The export engine's message, caption and dialog texts, English by
// default. They are variables so that a program may translate the engine
// before an export; the engine asks for them by message number.
#pragma once

#include "framework/base/SysUtils.h"

namespace kelnor {

constexpr int DseLanguageTextCount = 173;

// The numbered texts (0 to 172); numbers 52 to 60 are empty.
extern AnsiString DseLanguageTexts[DseLanguageTextCount];
// Texts the engine uses without a number.
extern AnsiString SDseBooleanTrue;    // default logical-value texts of the data formats
extern AnsiString SDseBooleanFalse;
extern AnsiString SDseMappingField;   // prefixes of numbered column entries of a saved export settings file
extern AnsiString SDseMappingText;
extern AnsiString SDseMaxRowCount;    // the worksheet row limit, with %d

// Texts of the wizard, the saved-export-settings dialog and the file checks
// of the full export kit. Kelnor shows none of these dialogs, but the texts
// stay with the others so that a translation of the engine stays whole. The
// saved settings are called "settings" here, as everywhere else in Kelnor.
constexpr int DseSpareTextCount = 16;
extern AnsiString DseSpareTexts[DseSpareTextCount];

// The text of a message number; numbers without a text (52 to 60, any
// number above 172, negative numbers) give an empty text.
AnsiString DseDefaultText(int id);

}  // namespace kelnor
