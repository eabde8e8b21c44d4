// The message boxes of the main job: Dutch texts, information and warnings
// with OK, questions with Yes and No. All go through the message-box seam.
#pragma once

#include "framework/base/Seams.h"

namespace kelnor {

inline const AnsiString kApplicationTitle = "Kelnor twee punt Nul";

enum TKelnorMsgKind { kmInformation, kmWarning, kmError, kmConfirmation };

// Shows text with OK (or Yes and No for a confirmation); returns the button.
int KelnorMessage(const AnsiString& text, TKelnorMsgKind kind);

// A message box grows with its longest line: a text the user typed, quoted
// in a message, is cut to this many characters, the last three "...".
constexpr size_t kLongestQuotedText = 80;
WideString ShortenedForMessage(const WideString& text);

// Opens a file, folder or web address with its program (the shell's
// "open"). When the shell reports that it could not, says so in an error
// box that names the target and the reason; true when it opened.
bool OpenWithProgram(const AnsiString& target, HWND owner = nullptr);
// Why the shell could not open something, in Dutch, from its result code.
AnsiString ShellFailureText(intptr_t code);

// The message-box seam for a text that may name files by path text (see
// framework/base/Files.h): such a text is shown wide, with the names'
// own characters.
int ShowMessageBox(HWND owner, const AnsiString& text, const AnsiString& caption, UINT flags);

// The shell's folder dialog with a title, starting at folder ("[none]" or
// empty: no start folder). True with folder set to the choice when the user
// chose one; a cancel leaves folder alone.
bool ChooseFolder(const AnsiString& title, AnsiString& folder);

}  // namespace kelnor
