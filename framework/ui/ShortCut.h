// Keyboard shortcuts: a virtual key plus shift flags in one WORD, and
// their English key names ("Ctrl+F", "F2", "Del", "Esc", "Enter").
#pragma once

#include <windows.h>

#include "framework/base/Object.h"

namespace kelnor {

using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// ShiftState bits as the controls use them (ssShift 1, ssAlt 2, ssCtrl 4).
TShortCut ShortCut(WORD key, unsigned shift);
void ShortCutToKey(TShortCut sc, WORD& key, unsigned& shift);
AnsiString ShortCutToText(TShortCut sc);
// 0 for text that is not a shortcut.
TShortCut TextToShortCut(const AnsiString& text);

}  // namespace kelnor
