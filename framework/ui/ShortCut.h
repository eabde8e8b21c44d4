// Keyboard shortcuts: a virtual key plus shift flags in one WORD, and
// their English key names ("Ctrl+F", "F2", "Del", "Esc", "Enter"); the
// characters keys type, and the accelerators of captions they match.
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

// The default ANSI code page of the current keyboard layout's language: the
// code page of the characters that ANSI windows and the ANSI message loop
// receive. 0 when it cannot be determined or is not a valid code page.
UINT KeyboardCodePage();

// The character a character message carries, as UTF-16. A wide window gets
// it as it is; an ANSI window (and the ANSI message loop) gets one byte of
// the keyboard's code page.
wchar_t CharOfCharMessage(WPARAM ch, bool wide);

// The character a key types under the current keyboard layout, upper-cased
// as a key cap shows it, or 0 for a key that types none: function keys,
// navigation keys, and the number pad while Alt is held (Alt with number-pad
// digits composes a character code). Key codes are no characters: F7 shares
// its code with "v", the number pad's 1 with "a".
wchar_t CharOfKey(WORD key);

// The accelerator of a caption: the character after a single '&' ("&&" is a
// plain ampersand), or 0.
wchar_t AccelCharOf(const WideString& caption);

// Whether two characters are the same regardless of case.
bool SameCharIgnoringCase(wchar_t a, wchar_t b);

// Whether the character is the caption's accelerator, regardless of case.
bool IsAccelChar(wchar_t ch, const WideString& caption);

}  // namespace kelnor
