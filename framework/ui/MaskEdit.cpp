// The masked edit. The window holds the edit text (literals and blanks in
// place) and runs in overwrite mode: every change the user makes goes
// through the mask here and is written back whole, so the window never
// holds a text the mask does not allow.
#include "framework/ui/MaskEdit.h"

#include <algorithm>

#include "framework/ui/Clipbrd.h"

namespace kelnor {

KELNOR_IMPLEMENT(EMaskEditError, Exception)
KELNOR_IMPLEMENT(TCustomMaskEdit, TCustomEdit)
KELNOR_IMPLEMENT(TMaskEdit, TCustomMaskEdit)

namespace {

bool IsRequired(wchar_t maskChar) {
  return maskChar == L'L' || maskChar == L'A' || maskChar == L'C' || maskChar == L'0';
}

wchar_t ToWide(char c) {
  const WideString w = AnsiToWide(AnsiString(1, c));
  return w.empty() ? L'\0' : w[0];
}

wchar_t ConvertCase(wchar_t c, int conversion) {
  wchar_t buf[2] = {c, 0};
  if (conversion == 1) CharUpperBuffW(buf, 1);
  if (conversion == 2) CharLowerBuffW(buf, 1);
  return buf[0];
}

constexpr const char* kIncompleteMessage =
    "Invalid input value: the entry is incomplete. Fill in every required position, or press Escape to "
    "abandon the changes";

}  // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const TEditMask& mask) {
  if (mask == editMask_) return;
  const WideString text = GetText();
  editMask_ = mask;
  ParseMask();
  TCustomEdit::SetTextValue(IsMasked() ? Format(text, saveLiterals_) : text);
  savedEditText_ = EditText();
}

void TCustomMaskEdit::ParseMask() {
  positions_.clear();
  saveLiterals_ = true;
  blank_ = L'_';
  const WideString mask = AnsiToWide(editMask_);
  // The fields end at the first two separators outside an escape.
  WideString fields[3];
  int field = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const wchar_t c = mask[i];
    if (field == 0 && c == L'\\' && i + 1 < mask.size()) {
      fields[0] += c;
      fields[0] += mask[++i];
    } else if (c == L';' && field < 2) {
      ++field;
    } else {
      fields[field] += c;
    }
  }
  if (!fields[1].empty() && fields[1][0] == L'0') saveLiterals_ = false;
  if (!fields[2].empty()) blank_ = fields[2][0];

  const WideString& m = fields[0];
  int conversion = 0;
  const TFormatSettings& fs = FormatSettings();
  for (size_t i = 0; i < m.size(); ++i) {
    const wchar_t c = m[i];
    Position p;
    p.caseConversion = conversion;
    switch (c) {
      case L'>':
        conversion = 1;
        continue;
      case L'<':
        if (i + 1 < m.size() && m[i + 1] == L'>') {
          conversion = 0;
          ++i;
        } else {
          conversion = 2;
        }
        continue;
      case L'!':
        continue;
      case L'\\':
        p.literal = true;
        p.ch = i + 1 < m.size() ? m[++i] : c;
        break;
      case L'L': case L'l': case L'A': case L'a': case L'C': case L'c':
      case L'0': case L'9': case L'#':
        p.ch = c;
        break;
      case L':':
        p.literal = true;
        p.ch = ToWide(fs.TimeSeparator);
        break;
      case L'/':
        p.literal = true;
        p.ch = ToWide(fs.DateSeparator);
        break;
      case L'_':
        p.literal = true;
        p.ch = L' ';
        break;
      default:
        p.literal = true;
        p.ch = c;
        break;
    }
    positions_.push_back(p);
  }
}

bool TCustomMaskEdit::Accept(wchar_t& c, const Position& p) const {
  if (p.literal) return false;
  const wchar_t v = ConvertCase(c, p.caseConversion);
  bool ok = false;
  switch (p.ch) {
    case L'L': case L'l': ok = IsCharAlphaW(v); break;
    case L'A': case L'a': ok = IsCharAlphaNumericW(v); break;
    case L'C': case L'c': ok = v >= L' '; break;
    case L'0': case L'9': ok = v >= L'0' && v <= L'9'; break;
    case L'#': ok = (v >= L'0' && v <= L'9') || v == L'+' || v == L'-'; break;
    default: break;
  }
  // A space or the blank character leaves the position empty.
  if (!ok || v == L' ' || v == blank_) return false;
  c = v;
  return true;
}

WideString TCustomMaskEdit::Format(const WideString& text, bool withLiterals) const {
  WideString edit;
  size_t next = 0;
  for (int i = 0; i < Count(); ++i) {
    const Position& p = positions_[static_cast<size_t>(i)];
    if (p.literal) {
      edit += p.ch;
      if (withLiterals) ++next;
      continue;
    }
    wchar_t c = next < text.size() ? text[next] : blank_;
    ++next;
    edit += Accept(c, p) ? c : blank_;
  }
  return edit;
}

WideString TCustomMaskEdit::CurrentEditText() {
  const WideString shown = TCustomEdit::GetText();
  if (static_cast<int>(shown.size()) == Count()) return shown;
  return Format(shown, true);
}

WideString TCustomMaskEdit::EditText() { return IsMasked() ? CurrentEditText() : TCustomEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const WideString& s) {
  if (!IsMasked()) {
    SetText(s);
    return;
  }
  const WideString edit = Format(s, true);
  if (edit == CurrentEditText()) return;
  TCustomEdit::SetTextValue(edit);
  savedEditText_ = edit;
  Perform(CM_TEXTCHANGED);
}

WideString TCustomMaskEdit::GetText() {
  if (!IsMasked()) return TCustomEdit::GetText();
  const WideString edit = CurrentEditText();
  WideString text;
  for (int i = 0; i < Count(); ++i) {
    const Position& p = positions_[static_cast<size_t>(i)];
    if (p.literal) {
      if (saveLiterals_) text += p.ch;
    } else {
      const wchar_t c = edit[static_cast<size_t>(i)];
      text += c == blank_ ? L' ' : c;
    }
  }
  return text;
}

void TCustomMaskEdit::SetTextValue(const WideString& s) {
  if (!IsMasked()) {
    TCustomEdit::SetTextValue(s);
    return;
  }
  const WideString edit = Format(s, saveLiterals_);
  TCustomEdit::SetTextValue(edit);
  savedEditText_ = edit;
}

int TCustomMaskEdit::NextOpen(int from) const {
  while (from < Count() && positions_[static_cast<size_t>(from)].literal) ++from;
  return from;
}

int TCustomMaskEdit::PreviousOpen(int before) const {
  for (int i = before - 1; i >= 0; --i)
    if (!positions_[static_cast<size_t>(i)].literal) return i;
  return -1;
}

int TCustomMaskEdit::FirstMissing(const WideString& edit) const {
  for (int i = 0; i < Count(); ++i) {
    const Position& p = positions_[static_cast<size_t>(i)];
    if (!p.literal && IsRequired(p.ch) && edit[static_cast<size_t>(i)] == blank_) return i;
  }
  return -1;
}

void TCustomMaskEdit::BlankRange(WideString& edit, int from, int to) const {
  for (int i = std::max(from, 0); i < std::min(to, Count()); ++i)
    if (!positions_[static_cast<size_t>(i)].literal) edit[static_cast<size_t>(i)] = blank_;
}

void TCustomMaskEdit::GetSelection(int& start, int& end) {
  DWORD s = 0, e = 0;
  if (HandleAllocated()) SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = std::min(static_cast<int>(s), Count());
  end = std::min(static_cast<int>(e), Count());
}

void TCustomMaskEdit::Apply(const WideString& edit, int caret) {
  HWND h = Handle();
  if (edit != CurrentEditText()) {
    // A multi-line window does not report WM_SETTEXT as a change.
    changeSeen_ = false;
    SetWindowTextW(h, edit.c_str());
    SendMessageA(h, EM_SETMODIFY, TRUE, 0);
    if (!changeSeen_) Change();
  }
  SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(caret), static_cast<LPARAM>(caret));
  SendMessageA(h, EM_SCROLLCARET, 0, 0);
}

void TCustomMaskEdit::TypeChar(wchar_t c) {
  WideString edit = CurrentEditText();
  int start = 0, end = 0;
  GetSelection(start, end);
  // Typing the literal that stands at the caret steps over it.
  if (start == end && start < Count() && positions_[static_cast<size_t>(start)].literal &&
      positions_[static_cast<size_t>(start)].ch == c) {
    Apply(edit, NextOpen(start + 1));
    return;
  }
  const int at = NextOpen(start);
  // A space empties the position; anything else must fit it.
  const bool clears = c == L' ' || c == blank_;
  if (at >= Count() || (!clears && !Accept(c, positions_[static_cast<size_t>(at)]))) {
    MessageBeep(MB_OK);
    return;
  }
  BlankRange(edit, start, end);
  edit[static_cast<size_t>(at)] = clears ? blank_ : c;
  Apply(edit, NextOpen(at + 1));
}

bool TCustomMaskEdit::BlankSelection(WideString& edit, int& start) {
  edit = CurrentEditText();
  int end = 0;
  GetSelection(start, end);
  if (start >= end) return false;
  BlankRange(edit, start, end);
  Apply(edit, start);
  return true;
}

void TCustomMaskEdit::Backspace() {
  WideString edit;
  int start = 0;
  if (BlankSelection(edit, start)) return;
  const int at = PreviousOpen(start);
  if (at < 0) return;
  edit[static_cast<size_t>(at)] = blank_;
  Apply(edit, at);
}

void TCustomMaskEdit::DeleteForward() {
  WideString edit;
  int start = 0;
  if (BlankSelection(edit, start)) return;
  // Overwrite mode: the position is emptied and the caret moves on, so that
  // Delete held down clears forward.
  const int at = NextOpen(start);
  if (at >= Count()) return;
  edit[static_cast<size_t>(at)] = blank_;
  Apply(edit, NextOpen(at + 1));
}

void TCustomMaskEdit::PasteText(const WideString& text) {
  WideString edit = CurrentEditText();
  int start = 0, end = 0;
  GetSelection(start, end);
  BlankRange(edit, start, end);
  int at = start;
  for (wchar_t c : text) {
    if (at >= Count()) break;
    const Position& here = positions_[static_cast<size_t>(at)];
    if (here.literal && here.ch == c) {
      ++at;
      continue;
    }
    const int open = NextOpen(at);
    if (open >= Count()) break;
    // A space empties its position; characters the mask refuses are left out.
    if (c == L' ' || c == blank_) {
      edit[static_cast<size_t>(open)] = blank_;
      at = open + 1;
    } else if (Accept(c, positions_[static_cast<size_t>(open)])) {
      edit[static_cast<size_t>(open)] = c;
      at = open + 1;
    }
  }
  Apply(edit, NextOpen(at));
}

void TCustomMaskEdit::KeyDown(WORD& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (!IsMasked() || key == 0 || !HandleAllocated()) return;
  const bool plain = !(shift & (ssShift | ssCtrl | ssAlt));
  int start = 0, end = 0;
  switch (key) {
    case VK_DELETE:
      if (readOnly_) return;
      if (shift & ssShift)
        CutToClipboard();
      else
        DeleteForward();
      key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
      // The caret moves between the open positions, over the literals.
      if (!plain) return;
      GetSelection(start, end);
      if (key == VK_HOME) {
        start = NextOpen(0);
      } else if (key == VK_LEFT) {
        const int to = start < end ? start : PreviousOpen(start);
        start = to < 0 ? NextOpen(0) : to;
      } else {
        start = NextOpen(start < end ? end : std::min(start + 1, Count()));
      }
      SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start));
      key = 0;
      break;
    default:
      break;
  }
}

void TCustomMaskEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  if (!IsMasked() || key == 0 || readOnly_ || !HandleAllocated()) return;
  const unsigned char u = static_cast<unsigned char>(key);
  if (key == '\b') {
    Backspace();
    key = 0;
  } else if (key == VK_ESCAPE) {
    if (Modified()) {
      Reset();
      key = 0;
    }
  } else if (u >= 32) {
    TypeChar(ToWide(key));
    key = 0;
  }
  // Other control characters (copy, cut, paste) reach the window, which
  // turns them into the messages handled above.
}

void TCustomMaskEdit::DoEnter() {
  // Changes still pending (the focus came back to an incomplete entry) keep
  // the text they started from.
  if (IsMasked() && !Modified()) savedEditText_ = CurrentEditText();
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::DestroyWnd() {
  // Without a window the stored text stands for the window's, so it must be
  // the edit text too. The base stores Text, where an empty position reads
  // as a space (a blank that would then pass the check) and literals left out
  // of Text would shift the characters behind them.
  const bool keep = IsMasked() && HandleAllocated();
  const WideString edit = keep ? CurrentEditText() : WideString();
  TCustomEdit::DestroyWnd();
  if (keep) text_ = edit;
}

void TCustomMaskEdit::Reset() {
  if (!IsMasked()) return;
  if (!HandleAllocated()) {
    TCustomEdit::SetTextValue(savedEditText_);
    return;
  }
  Apply(savedEditText_, 0);
  SendMessageA(Handle(), EM_SETMODIFY, FALSE, 0);
  SelectAll();
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  const int missing = FirstMissing(CurrentEditText());
  if (missing < 0) return;
  if (HandleAllocated())
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(missing), static_cast<LPARAM>(missing + 1));
  throw EMaskEditError(kIncompleteMessage);
}

void TCustomMaskEdit::WMEditCommand(TMessage& m) {
  if (!IsMasked() || readOnly_ || !HandleAllocated()) {
    DefaultHandler(m);
    return;
  }
  int start = 0, end = 0;
  switch (m.Msg) {
    case WM_CUT:
    case WM_CLEAR: {
      GetSelection(start, end);
      if (start >= end) return;
      if (m.Msg == WM_CUT) CopyToClipboard();
      WideString edit = CurrentEditText();
      BlankRange(edit, start, end);
      Apply(edit, start);
      break;
    }
    case WM_PASTE:
      if (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT))
        PasteText(AnsiToWide(Clipboard()->AsText()));
      break;
    default:
      DefaultHandler(m);
      break;
  }
}

void TCustomMaskEdit::WMKillFocus(TMessage& m) {
  // Only a move to another control of the same window is checked: switching
  // to another program or a message box leaves the entry as it is.
  HWND to = reinterpret_cast<HWND>(m.WParam);
  const bool withinWindow = to && HandleAllocated() && GetAncestor(to, GA_ROOT) == GetAncestor(Handle(), GA_ROOT);
  if (IsMasked() && withinWindow && !TearingDown() && Modified() && FirstMissing(CurrentEditText()) >= 0) {
    // The focus goes back once the move has finished; the exit is not
    // reported, as the edit has not really been left.
    DefaultHandler(m);
    if (!validationPosted_) {
      validationPosted_ = true;
      PostMessageA(Handle(), CM_MASKINCOMPLETE, 0, 0);
    }
    return;
  }
  TCustomEdit::WMKillFocus(m);
}

void TCustomMaskEdit::CMMaskIncomplete(TMessage&) {
  validationPosted_ = false;
  if (TearingDown() || !IsMasked() || !Modified() || FirstMissing(CurrentEditText()) < 0) return;
  if (CanFocus()) SetFocus();
  ValidateEdit();
}

}  // namespace kelnor
