// The preview's text view: a text file read as the preview shows it (its
// encoding judged, its lines ended alike, its first part only where the
// edit control's layout of the whole would take too long) and the memo it
// shows in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Strings.h"
#include "framework/ui/StdCtrls.h"
#include "support/SxMemo.h"

namespace kelnor {

// The preview's memo: a wide window, so a text decoded from UTF-8 shows
// every letter. Ctrl+A selects the whole text.
//
// Under Wine the edit control's wrapped layout of a combining mark followed
// by a tab (an export of pointed Hebrew names) writes outside its heap
// blocks and ends the program: the window gets a zero-width space between
// such a mark and its tab, and only there. Nothing outside the window
// sees it: the window's text as read (WM_GETTEXT), the selection's
// positions (EM_GETSEL, EM_SETSEL) and every copy (WM_COPY, WM_CUT, the
// context menu's) are the file's own characters.
class TPreviewMemo : public TSxMemo {
 public:
  explicit TPreviewMemo(TComponent* owner);
  void WndProc(TMessage& m) override;

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;

 private:
  size_t ToText(size_t window) const;
  size_t ToWindow(size_t text) const;
  // The text's characters from..to (positions in the text).
  std::wstring TextPart(size_t from, size_t to);
  void CopySelection();
  // The window's positions of the spaces it was given, ascending.
  std::vector<size_t> added_;
};

// The most of a text file the preview reads: its first part is shown.
constexpr int64_t PreviewMaxTextBytes = 128 << 10;
// What the preview lets the edit control's layout of a shown text cost, in
// the units of PreviewLayoutCost: within a second of processor time on the
// machine the prices were measured on (180 to 380 units a microsecond
// under load, most texts 250 to 330); 128 KB of Dutch lines cost some 109
// million, and every text of the benchmark's corpus that laid out whole
// within half a second at most 145 million.
constexpr uint64_t PreviewLayoutBudget = 180000000;
// The units a shown text (its lines ended by CR LF) costs the edit
// control to lay out wrapped, priced character by character (see the
// definition); with budgetEnd, the count stops where it first passes
// PreviewLayoutBudget and *budgetEnd is where the shown part ends there
// (on a whole character, not between CR and LF; the text's size when it
// stays within).
uint64_t PreviewLayoutCost(const WideString& text, size_t* budgetEnd = nullptr);
// The same with the characters the memo's face draws without a fruitless
// search of the font fallback given (PreviewGlyphMap; null: the preview's
// own face's).
uint64_t PreviewLayoutCost(const WideString& text, size_t* budgetEnd, const std::vector<bool>* glyphs);
// The faces the system's font links join to a face (the registry's
// SystemLink entry for it), in their order.
std::vector<std::wstring> LinkedFaces(const std::wstring& face);
// For each character of the first 65,536, whether the edit control draws
// it in the face without a fruitless search of the font fallback: the face
// has it, a face its links name has it, or (an ideograph) the face of the
// system's fallback for the ideographs has it. Every character when the
// system has no such face.
std::vector<bool> PreviewGlyphMap(const std::wstring& face);
// A text file the preview cannot read; the message says why in the
// user's words (TextUnreadableReason).
KELNOR_EXCEPTION(ETextUnreadable, Exception)
// Why a text file cannot be read, by the system's error code: not found,
// its folder not found, in use or locked by another program, no access,
// the drive not ready, or the code of any other failure.
AnsiString TextUnreadableReason(DWORD error);
// The text of a file as the preview's memo would hold it whole (see
// LoadPreviewText; its first maxBytes, decoded, NULs as blanks, every line
// ended by CR LF), before the layout's budget cuts it; cut: the file goes
// on after maxBytes. Throws ETextUnreadable where the file cannot be
// opened or read (a folder, missing, in use, ...).
WideString ReadPreviewText(const AnsiString& path, int64_t maxBytes, bool& cut);
// Loads a text file into the memo as the preview shows it. The byte-order
// mark chooses the encoding (FF FE 00 00 UTF-32 little-endian, 00 00 FE FF
// big-endian, FF FE UTF-16 little-endian, FE FF big-endian, EF BB BF
// UTF-8); a file without one is judged by the shape of its bytes
// (JudgeTextEncoding: UTF-8, UTF-32 or UTF-16 of either byte order, or the
// code page). Each NUL shows as a blank, and CR, LF and CR LF each end a
// line. Of a file larger than maxBytes (0: no limit) only its first
// maxBytes are read (and the bytes that finish a character cut there, to
// judge the encoding); and the text shown ends where the edit control
// would need more than about a second to lay it out wrapped
// (PreviewLayoutCost: it takes time by the square of a line's length, by
// tabs, marks in long words and shaped scripts). The part shown ends on a whole
// character; the result says whether it is the whole file and, when not,
// what cut it: the layout's time where the read part itself is cut (the
// stricter cut, whatever the file's size), else the size limit.
enum class TTextCut { None, Size, Layout };
TTextCut LoadPreviewText(const AnsiString& path, TCustomMemo* memo, int64_t maxBytes = PreviewMaxTextBytes);

}  // namespace kelnor
