// A single-line edit that takes its input through an edit mask: fixed
// literal characters the user types over, and positions that accept only
// letters, digits or any character, shown with a blank character while
// empty.
#pragma once

#include <vector>

#include "framework/ui/StdCtrls.h"

namespace kelnor {

// An edit mask: "mask;save literals;blank". The mask field holds
//   L letter (required)        l letter (optional)
//   A letter or digit (req.)   a letter or digit (optional)
//   C any character (req.)     c any character (optional)
//   0 digit (required)         9 digit (optional)
//   # digit, "+" or "-" (optional)
//   > upper case from here     < lower case from here     <> no conversion
//   \ the next character is a literal
//   : the time separator       / the date separator       _ a space
// and every other character stands for itself (a literal). "!" is accepted
// and has no effect. The second field is "0" when the literals stay out of
// Text (anything else, or nothing, keeps them); the third field is the
// character shown in empty positions ("_" when absent).
using TEditMask = AnsiString;
// The text of a masked edit: the entered characters (empty positions read
// as spaces), with the literals when the mask keeps them.
using TMaskedText = AnsiString;

KELNOR_EXCEPTION(EMaskEditError, Exception)

// Posted to a masked edit whose entry was left incomplete: it takes the
// focus back and reports the error.
constexpr UINT CM_MASKINCOMPLETE = CM_BASE + 90;

class TCustomMaskEdit : public TCustomEdit {
  KELNOR_CLASS(TCustomMaskEdit, TCustomEdit)
 public:
  explicit TCustomMaskEdit(TComponent* owner = nullptr);

  const TEditMask& EditMask() const { return editMask_; }
  // A new mask re-formats the current text through it; an empty mask makes
  // the control a plain edit again.
  void SetEditMask(const TEditMask& mask);
  bool IsMasked() const { return !positions_.empty(); }
  // The text as the window shows it: literals included, empty positions
  // shown with the blank character. Without a mask, the text.
  WideString EditText();
  // Takes the text as it would be shown (literals in place, the blank
  // character or a space for an empty position).
  void SetEditText(const WideString& s);
  // The character shown in empty positions, and whether Text keeps the
  // literals.
  wchar_t MaskBlank() const { return blank_; }
  bool MaskSavesLiterals() const { return saveLiterals_; }
  // Raises EMaskEditError when a required position is empty, with the caret
  // on the first such position. An unmasked edit always passes.
  virtual void ValidateEdit();
  // Undoes the user's changes since the text was last set or the edit took
  // the focus.
  void Reset();

 protected:
  WideString GetText() override;
  void SetTextValue(const WideString& s) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoEnter() override;
  // Keeps the edit text, not Text, for the next window.
  void DestroyWnd() override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_CUT, WMEditCommand)
    KELNOR_MESSAGE(WM_PASTE, WMEditCommand)
    KELNOR_MESSAGE(WM_CLEAR, WMEditCommand)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(CM_MASKINCOMPLETE, CMMaskIncomplete))
  // Cut, paste and clear go through the mask; the window's own handling
  // without one.
  void WMEditCommand(TMessage& m);
  // Leaving a changed, incomplete entry for another control of the same
  // window brings the focus back with an error.
  void WMKillFocus(TMessage& m);
  void CMMaskIncomplete(TMessage& m);

 private:
  struct Position {
    bool literal = false;
    wchar_t ch = 0;  // the literal, or the mask character
    int caseConversion = 0;  // 0 none, 1 upper, 2 lower
  };
  void ParseMask();
  int Count() const { return static_cast<int>(positions_.size()); }
  // Whether c, converted for the position, may stand there; converts it.
  bool Accept(wchar_t& c, const Position& p) const;
  // text → edit text, reading literals in place (withLiterals) or pouring
  // the characters into the open positions.
  WideString Format(const WideString& text, bool withLiterals) const;
  // The edit text of the window (without one, the edit text kept for the
  // next), brought to the mask's length.
  WideString CurrentEditText();
  int NextOpen(int from) const;
  int PreviousOpen(int before) const;
  // The first required position left empty, or -1.
  int FirstMissing(const WideString& edit) const;
  void BlankRange(WideString& edit, int from, int to) const;
  // Empties the selected positions when there is a selection (true); edit
  // is the current text and start the selection's start either way.
  bool BlankSelection(WideString& edit, int& start);
  // Writes a user's change to the window with the caret at caret.
  void Apply(const WideString& edit, int caret);
  void GetSelection(int& start, int& end);
  void TypeChar(wchar_t c);
  void Backspace();
  void DeleteForward();
  void PasteText(const WideString& text);

  TEditMask editMask_;
  std::vector<Position> positions_;
  bool saveLiterals_ = true;
  wchar_t blank_ = L'_';
  // The edit text to go back to on Reset.
  WideString savedEditText_;
  bool validationPosted_ = false;
};

class TMaskEdit : public TCustomMaskEdit {
  KELNOR_CLASS(TMaskEdit, TCustomMaskEdit)
 public:
  using TCustomMaskEdit::TCustomMaskEdit;
};

}  // namespace kelnor
