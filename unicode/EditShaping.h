// Keeps the text of an edit window within what the system's text layout
// can take under Wine.
//
// Wine's edit control lays out each line through its script-string
// analysis. For text of the simple scripts it skips the glyph lookup and
// hands the character codes to the positioning step as if they were glyph
// numbers; the font's mark-to-ligature and mark-to-mark attachment then
// look at the glyph before the first one of a run, far outside the run, and
// the process ends. So a line that starts with a character whose code
// equals the number of such a mark glyph in the edit's font (U+02DC "˜" or
// U+02BE "ʾ" in a common sans-serif font) ends the program that shows it.
//
// The guard sits before the edit's own window procedure: before text
// reaches the window (set, typed, pasted or replaced) and before a font is
// given to it, it checks the characters against the font's mark glyph
// numbers, and where they meet it gives the window another installed font
// of the same size and weight whose marks they do not meet, preferring the
// one that has glyphs for the most of them. The text itself is never
// changed. The font the control asked for comes back once a new text no
// longer needs another one. On Windows itself nothing changes.
#pragma once

#include <windows.h>

#include <set>
#include <string_view>

namespace kelnor {

// True when the running system lays out edit text in the way described
// above (Wine); the guard does nothing elsewhere.
bool EditLayoutNeedsShapingGuard();

// Puts the guard on an edit window (its class "EDIT") made with a wide
// window procedure, before it is given its text or font.
void GuardEditShaping(HWND edit);
// True when the guard sits on the window.
bool EditShapingGuarded(HWND edit);

// Called by the window procedure of a guarded window with each message
// before and after the edit's own procedure (def) sees it; the first may
// change the font handle of a WM_SETFONT.
void EditShapingBeforeMessage(HWND edit, WNDPROC def, UINT msg, WPARAM& wParam, LPARAM lParam);
void EditShapingAfterMessage(HWND edit, WNDPROC def, UINT msg);

// Calls the edit's own procedure with the message, with the guard's steps
// around it when the window is guarded.
LRESULT CallGuardedEditProc(WNDPROC def, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

// The numbers of the glyphs of a font that the attachment of marks to
// ligatures and marks to marks can move (read from its positioning table);
// empty for a font without one.
std::set<unsigned> FontMarkGlyphs(HFONT font);

// True when a text shown in the font could end the layout: one of its
// characters' codes is the number of such a mark glyph.
bool TextMeetsFontMarks(HFONT font, std::wstring_view text);

}  // namespace kelnor
