/*
 * Wraps the system's EDIT, BUTTON, COMBOBOX and LISTBOX windows as controls, and paints labels and
 * group boxes itself. Settings live in fields, so they can be set before a window exists;
 * CreateParams turns them into window styles and CreateWnd sends the rest as messages. DestroyWnd
 * saves what the window held, so that RecreateWnd can apply a changed style without losing it.
 * Notifications arrive in CNCommand and end in events such as Click and Change. The strings
 * classes hold no items: they work on their control's window, or on a saved list while a combo or
 * list box has none.
 */
#include "framework/ui/StdCtrls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

namespace {

// Size of a text in a font, without a window to draw on.
RECT MeasureText(TFont* font, const AnsiString& text, UINT flags, int maxWidth) {
  // The screen's DC is enough for measuring. DT_CALCRECT makes DrawText compute the rectangle and
  // draw nothing: maxWidth is where a text with DT_WORDBREAK wraps, and the height comes back in
  // bottom.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  RECT r{0, 0, maxWidth, 0};
  // An empty text is measured as one space, so the result still has the height of a line.
  AnsiString t = text.empty() ? AnsiString(" ") : text;
  ::DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &r, flags | DT_CALCRECT);
  // The font is selected out before the DC is given back, so that no DC holds on to a font its
  // owner may delete.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return r;
}

int FontTextHeight(TFont* font) { return MeasureText(font, "0", DT_SINGLELINE, 1000).bottom; }

// Visible and enabled up to the form, whether or not the form is shown.
bool UsableOnForm(TControl* c) {
  for (; c; c = c->Parent()) {
    if (dynamic_cast<TCustomForm*>(c)) return c->Enabled();
    if (!c->Visible() || !c->Enabled()) return false;
  }
  // Reached when the chain of parents holds no form, and for a null control.
  return true;
}

// Asks for the length first and then for the text, since the text message does not tell the size
// of the buffer. Combo and list box share this by passing their own pair of messages. A negative
// answer (CB_ERR and LB_ERR are both -1) gives an empty string.
AnsiString WindowItemText(HWND wnd, UINT lenMsg, UINT textMsg, int index) {
  // A Unicode window is asked in wide text: the system's translation of an
  // ANSI item-text request goes through a fixed buffer that a long item
  // overruns.
  if (IsWindowUnicode(wnd)) {
    LRESULT n = SendMessageW(wnd, lenMsg, static_cast<WPARAM>(index), 0);
    if (n < 0) return AnsiString();
    // One character more than the length, for the terminator that the window writes.
    WideString s(static_cast<size_t>(n) + 1, L'\0');
    n = SendMessageW(wnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    if (n < 0) return AnsiString();
    // The length a window reports may be larger than the text turns out to be, so the string is
    // cut at the terminator really written.
    s.resize(wcslen(s.c_str()));
    return WideToAnsi(s);
  }
  LRESULT n = SendMessageA(wnd, lenMsg, static_cast<WPARAM>(index), 0);
  if (n < 0) return AnsiString();
  AnsiString s(static_cast<size_t>(n) + 1, '\0');
  n = SendMessageA(wnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  if (n < 0) return AnsiString();
  s.resize(strlen(s.c_str()));
  return s;
}

// The typed character of a WM_CHAR as the framework's 8-bit key handlers
// see it: a Unicode window's character in the code page (one it lacks as
// "?").
char KeyOfTyped(HWND wnd, WPARAM typed) {
  // Characters below 0x80 are taken over as they are, and in an ANSI window wParam is a byte of
  // the code page already.
  if (typed < 0x80 || !IsWindowUnicode(wnd)) return static_cast<char>(typed);
  const AnsiString narrow = WideToAnsi(WideString(1, static_cast<wchar_t>(typed)));
  // A character that takes two bytes in the code page does not fit into a char, so it becomes "?"
  // as well.
  return narrow.size() == 1 ? narrow[0] : '?';
}

// The character a WM_CHAR hands on after the key handlers: the one typed,
// unless a handler changed it.
WPARAM TypedAfterKeyHandlers(HWND wnd, WPARAM typed, char key) {
  // Compared in the narrowed form that the handlers were given. Where the code page turns U+0141
  // into "L", an untouched key is still "L" and the full U+0141 goes on; compared with the wide
  // value, it would look changed and the letter would be lost.
  if (key == KeyOfTyped(wnd, typed)) return typed;
  // Through unsigned char, so that a key of 0x80 or more is not sign-extended into wParam.
  if (!IsWindowUnicode(wnd)) return static_cast<unsigned char>(key);
  return static_cast<WPARAM>(AnsiToWide(AnsiString(1, key))[0]);
}

// Turns a lone CR, a lone LF and a CR LF pair each into one CR LF, the break at which an EDIT
// window starts a new line: "a\nb\rc" becomes "a\r\nb\r\nc".
AnsiString AdjustLineBreaks(const AnsiString& s) {
  AnsiString r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      r += "\r\n";
      // Steps over the LF of a pair, which would otherwise give a second break.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += "\r\n";
    } else {
      r += c;
    }
  }
  return r;
}

// A counter set in Seams replaces the system's, so the search timeout of ListAutoComplete can run
// on another clock.
DWORD Ticks() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }

}  // namespace

// Translates bit by bit instead of casting, so the framework's flags need not have the values of
// the system's ODS_ bits. Bits without a counterpart are dropped.
TOwnerDrawState OwnerDrawStateOf(UINT s) {
  TOwnerDrawState r = 0;
  if (s & ODS_SELECTED) r |= odSelected;
  if (s & ODS_GRAYED) r |= odGrayed;
  if (s & ODS_DISABLED) r |= odDisabled;
  if (s & ODS_CHECKED) r |= odChecked;
  if (s & ODS_FOCUS) r |= odFocused;
  if (s & ODS_DEFAULT) r |= odDefault;
  if (s & ODS_HOTLIGHT) r |= odHotLight;
  if (s & ODS_INACTIVE) r |= odInactive;
  if (s & ODS_NOACCEL) r |= odNoAccel;
  if (s & ODS_NOFOCUSRECT) r |= odNoFocusRect;
  if (s & ODS_COMBOBOXEDIT) r |= odComboBoxEdit;
  return r;
}

// ---- TCustomLabel -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomLabel, TGraphicControl)
KELNOR_IMPLEMENT(TLabel, TCustomLabel)

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ |= csOpaque | csReplicatable;
  width_ = 65;
  height_ = 17;
  autoSize_ = true;
}

AnsiString TCustomLabel::GetLabelText() { return Text(); }

void TCustomLabel::DoDrawText(RECT& rect, UINT flags) {
  AnsiString text = GetLabelText();
  // A rectangle calculated for no text would have no height, so a space is added. A lone "&"
  // counts as no text when it is read as a prefix.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += " ";
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  TCanvas* c = Canvas();
  // The font is assigned anew on each call, because drawing a disabled label changes the colour of
  // the canvas font.
  c->Font()->Assign(font_);
  // A disabled label is drawn twice: in the highlight colour one pixel to the right and down, then
  // in the shadow colour in its place, which makes it look engraved. The first call works on a
  // copy, so with DT_CALCRECT the caller's rectangle gets its size from the last call alone.
  if (!enabled_) {
    RECT shifted = rect;
    OffsetRect(&shifted, 1, 1);
    c->Font()->SetColor(clBtnHighlight);
    c->DrawText(text, shifted, flags);
    c->Font()->SetColor(clBtnShadow);
  }
  c->DrawText(text, rect, flags);
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  RECT r{0, 0, width_, height_};
  if (!Transparent()) {
    c->Brush()->SetColor(color_);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
  }
  c->Brush()->SetStyle(bsClear);
  UINT flags = DT_EXPANDTABS;
  if (wordWrap_) flags |= DT_WORDBREAK;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  // The ellipsis goes with a single line, so word wrap switches it off.
  if (endEllipsis_ && !wordWrap_) flags |= DT_END_ELLIPSIS | DT_SINGLELINE;
  // DrawText aligns vertically only for single lines, so the text is measured and the rectangle
  // moved instead. In a label 50 high, a text of 20 gets its top at 30 for tlBottom and at 15 when
  // centred.
  if (layout_ != tlTop) {
    RECT calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    if (layout_ == tlBottom)
      OffsetRect(&r, 0, height_ - h);
    else
      OffsetRect(&r, 0, (height_ - h) / 2);
    r.bottom = r.top + h;
  }
  DoDrawText(r, flags);
}

bool TCustomLabel::CanAutoSize(int& w, int& h) {
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | (showAccelChar_ ? 0 : DT_NOPREFIX);
  AnsiString text = GetLabelText();
  if (text.empty() || (showAccelChar_ && text == "&")) text += " ";
  // With word wrap the width is given and only the height follows from the text. Without it the
  // width is just a large bound, and the text's own width is used.
  RECT r = MeasureText(font_, text, flags, wordWrap_ ? width_ : 32000);
  w = wordWrap_ ? width_ : r.right - r.left;
  h = r.bottom - r.top;
  return true;
}

void TCustomLabel::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  if (v) AdjustSize();
}

// Fits the bounds to the text again. Changes of font, word wrap and accelerator display come
// through here too, as they alter the measured size; the message is not read, so an empty one will
// do.
void TCustomLabel::CMTextChanged(TMessage&) {
  Invalidate();
  if (autoSize_) {
    int w = width_, h = height_;
    CanAutoSize(w, h);
    int left = left_;
    // A right- or centre-aligned label grows from its right edge or centre.
    if (alignment_ == taRightJustify) left += width_ - w;
    // Half of the difference goes to each side: when the width grows from 65 to 85, left moves by
    // (65 - 85) / 2 = -10 and the centre stays where it was.
    if (alignment_ == taCenter) left += (width_ - w) / 2;
    SetBounds(left, top_, w, h);
  }
}

void TCustomLabel::CMFontChanged(TMessage& m) {
  TControl::CMFontChanged(m);
  CMTextChanged(m);
}

void TCustomLabel::CMDialogChar(TMessage& m) {
  if (!focusControl_ || !enabled_ || !showAccelChar_) return;
  if (IsAccelChar(static_cast<wchar_t>(m.WParam), WideText()) && (KeyDataToShiftState(m.LParam) & ssAlt)) {
    // Result is set only when the focus can really move; otherwise the key stays unclaimed.
    if (focusControl_->CanFocus()) {
      focusControl_->SetFocus();
      m.Result = 1;
    }
  }
}

void TCustomLabel::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout v) {
  if (v == layout_) return;
  layout_ = v;
  Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  TMessage m{};
  CMTextChanged(m);
}
void TCustomLabel::SetTransparent(bool v) {
  if (v == Transparent()) return;
  if (v)
    controlStyle_ &= ~csOpaque;
  else
    controlStyle_ |= csOpaque;
  Invalidate();
}
void TCustomLabel::SetEndEllipsis(bool v) {
  if (v == endEllipsis_) return;
  endEllipsis_ = v;
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
  if (v == showAccelChar_) return;
  showAccelChar_ = v;
  TMessage m{};
  CMTextChanged(m);
}
void TCustomLabel::SetFocusControl(TWinControl* c) {
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = c;
  if (c) c->FreeNotification(this);
}
void TCustomLabel::Notification(TComponent* c, TOperation op) {
  TGraphicControl::Notification(c, op);
  // The control is being freed, and FreeNotification brought the news here. Without this step the
  // next accelerator press would use a dangling pointer.
  if (op == opRemove && c == focusControl_) focusControl_ = nullptr;
}

// ---- TCustomEdit ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomEdit, TWinControl)
KELNOR_IMPLEMENT(TEdit, TCustomEdit)

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  width_ = 121;
  height_ = 21;
  tabStop_ = true;
  parentColor_ = false;
  color_ = clWindow;
  // color_ is written as a field here, without its setter, so the brush is given the colour by
  // hand.
  brush_->SetColor(color_);
}

// What is set here holds for the life of the window. Read-only state and password character can
// also be changed by message later, while border, letter case and hidden selection are changed by
// making a new window.
void TCustomEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "EDIT");
  p.Style |= ES_AUTOHSCROLL | ES_LEFT;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
  if (readOnly_) p.Style |= ES_READONLY;
  if (!hideSelection_) p.Style |= ES_NOHIDESEL;
  if (charCase_ == ecUpperCase) p.Style |= ES_UPPERCASE;
  if (charCase_ == ecLowerCase) p.Style |= ES_LOWERCASE;
  if (passwordChar_) p.Style |= ES_PASSWORD;
}

void TCustomEdit::CreateWnd() {
  // creating_ mutes CNCommand while the window is made, so the text it starts with does not reach
  // OnChange as if it had been edited. The guard lowers the flag also when the creation throws.
  creating_ = true;
  {
    auto cleanup = ScopeExit([&] { creating_ = false; });
    TWinControl::CreateWnd();
  }
  // These are messages and not styles, so they can be sent only once the window exists. The
  // modified flag is the one that DestroyWnd took from the window before.
  SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (passwordChar_) SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
  SendMessageA(handle_, EM_SETMODIFY, modified_, 0);
}

void TCustomEdit::DestroyWnd() {
  // Read before the window goes, so that Modified() and the next CreateWnd carry on with the same
  // value.
  if (handle_) modified_ = SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0;
  TWinControl::DestroyWnd();
}

void TCustomEdit::SetTextValue(const WideString& s) {
  // Setting a text has to raise OnChange once, whoever reports it. When the window sends EN_CHANGE
  // during the call, CNCommand raises it and sets changeSeen_; if the flag is still false
  // afterwards, nobody has reported yet.
  changeSeen_ = false;
  TWinControl::SetTextValue(s);
  // Without a window, and for a multi-line edit (which does not notify on
  // WM_SETTEXT), the change is reported here.
  if (!changeSeen_) Change();
}

void TCustomEdit::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == EN_CHANGE && !creating_) {
    changeSeen_ = true;
    Change();
  }
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // Selects the text when the focus comes by keyboard or code. While the left button is down the
  // user is placing the caret, and selecting everything would override that.
  if (autoSelect_ && !(controlState_ & csLButtonDown) && handle_ &&
      !(GetWindowLongA(handle_, GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == readOnly_) return;
  readOnly_ = v;
  if (handle_) SendMessageA(handle_, EM_SETREADONLY, v, 0);
}

void TCustomEdit::SetMaxLength(int v) {
  if (v == maxLength_) return;
  maxLength_ = v;
  if (handle_) SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(v), 0);
}

void TCustomEdit::SetPasswordChar(char c) {
  if (c == passwordChar_) return;
  passwordChar_ = c;
  if (handle_) {
    SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
    Invalidate();
  }
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (v == charCase_) return;
  charCase_ = v;
  // CreateParams applies the case as a window style, so a new window is made. DestroyWnd and
  // CreateWnd carry the modified flag across.
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool v) {
  if (v == hideSelection_) return;
  hideSelection_ = v;
  RecreateWnd();
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

bool TCustomEdit::Modified() {
  // The window owns the flag while it exists, since typing sets it there. modified_ answers only
  // for the time without a window.
  if (handle_) return SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0;
  return modified_;
}

void TCustomEdit::SetModified(bool v) {
  modified_ = v;
  if (handle_) SendMessageA(handle_, EM_SETMODIFY, v, 0);
}

int TCustomEdit::SelStart() {
  DWORD s = 0, e = 0;
  // The positions are taken through the two pointers, as the return value packs them into 16 bits
  // each and cannot tell positions above 65535.
  SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return static_cast<int>(s);
}

void TCustomEdit::SetSelStart(int v) { SendMessageA(Handle(), EM_SETSEL, v, v); }

int TCustomEdit::SelLength() {
  DWORD s = 0, e = 0;
  SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return static_cast<int>(e - s);
}

void TCustomEdit::SetSelLength(int v) {
  // The length counts from the present start, so the start has to be set first: SetSelStart leaves
  // an empty selection behind.
  int s = SelStart();
  SendMessageA(Handle(), EM_SETSEL, s, s + v);
}

AnsiString TCustomEdit::SelText() {
  DWORD s = 0, e = 0;
  SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  AnsiString t = Text();
  // Nothing to cut when the selection starts at the end of the text; for a start beyond it, substr
  // would throw.
  if (s >= t.size()) return AnsiString();
  return t.substr(s, e - s);
}

void TCustomEdit::SetSelText(const AnsiString& s) {
  // The 0 in wParam makes this a replacement that Undo cannot take back.
  SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

// From 0 to -1 is the edit's way of saying the whole text.
void TCustomEdit::SelectAll() { SendMessageA(Handle(), EM_SETSEL, 0, -1); }
void TCustomEdit::ClearSelection() { SendMessageA(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::Clear() { SetText(AnsiString()); }
void TCustomEdit::CopyToClipboard() { SendMessageA(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageA(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageA(Handle(), WM_PASTE, 0, 0); }
bool TCustomEdit::CanUndo() { return handle_ && SendMessageA(handle_, EM_CANUNDO, 0, 0) != 0; }
// The undo buffer lives in the window, so without one there is nothing to take back.
void TCustomEdit::Undo() {
  if (handle_) SendMessageA(handle_, WM_UNDO, 0, 0);
}
void TCustomEdit::ClearUndo() {
  if (handle_) SendMessageA(handle_, EM_EMPTYUNDOBUFFER, 0, 0);
}

// ---- TMemoStrings / TCustomMemo -------------------------------------------------------------

KELNOR_IMPLEMENT(TMemoStrings, TStrings)

int TMemoStrings::Count() const {
  HWND h = memo_->Handle();
  // An edit reports at least one line, even when it is empty. "a\r\nb\r\n" gives 3 with a last
  // line of length 0, so the result is 2; an empty memo gives 1, and the result is 0.
  int n = static_cast<int>(SendMessageA(h, EM_GETLINECOUNT, 0, 0));
  // A last empty line (the text ends with a line break) is no line.
  LRESULT lastStart = SendMessageA(h, EM_LINEINDEX, n - 1, 0);
  // EM_LINELENGTH takes a character position and not a line number, which is why the start of the
  // line is asked for first, here and in the methods below.
  if (n > 0 && SendMessageA(h, EM_LINELENGTH, lastStart, 0) == 0) --n;
  return n;
}

AnsiString TMemoStrings::Get(int index) const {
  HWND h = memo_->Handle();
  LRESULT start = SendMessageA(h, EM_LINEINDEX, index, 0);
  // A negative index is tested on its own, because EM_LINEINDEX reads -1 as the line with the
  // caret and would give a valid answer.
  if (index < 0 || start < 0) Error("List index out of bounds (%d)", index);
  LRESULT len = SendMessageA(h, EM_LINELENGTH, start, 0);
  if (len <= 0) return AnsiString();
  if (IsWindowUnicode(h)) {
    // A Unicode window's line in its own form: its length counts wide
    // characters, which a code page of two-byte letters may outgrow.
    WideString line(static_cast<size_t>(std::max<LRESULT>(len, 1)) + 1, L'\0');
    // EM_GETLINE reads the buffer's size from its first word, so the size is limited to what a
    // word can hold. It writes no terminator; the length comes from the count it returns.
    line[0] = static_cast<wchar_t>(std::min<size_t>(line.size(), 0xFFFF));
    LRESULT got = SendMessageW(h, EM_GETLINE, index, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min(got, len))));
    return WideToAnsi(line);
  }
  // At least three bytes, so that the word with the size fits in even for a line of one character.
  AnsiString s(static_cast<size_t>(std::max<LRESULT>(len, 2)) + 1, '\0');
  *reinterpret_cast<WORD*>(s.data()) = static_cast<WORD>(std::min<size_t>(s.size(), 0xFFFF));
  LRESULT got = SendMessageA(h, EM_GETLINE, index, reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min(got, len))));
  return s;
}

void TMemoStrings::Put(int index, const AnsiString& s) {
  HWND h = memo_->Handle();
  LRESULT start = SendMessageA(h, EM_LINEINDEX, index, 0);
  if (index < 0 || start < 0) Error("List index out of bounds (%d)", index);
  LRESULT len = SendMessageA(h, EM_LINELENGTH, start, 0);
  // The selection stops before the line's break, so only the text is replaced and the next line
  // stays a line of its own.
  SendMessageA(h, EM_SETSEL, start, start + len);
  SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TMemoStrings::Clear() { memo_->Clear(); }

void TMemoStrings::Delete(int index) {
  HWND h = memo_->Handle();
  LRESULT start = SendMessageA(h, EM_LINEINDEX, index, 0);
  if (index < 0 || start < 0) Error("List index out of bounds (%d)", index);
  LRESULT end = SendMessageA(h, EM_LINEINDEX, index + 1, 0);
  if (end < 0) end = start + SendMessageA(h, EM_LINELENGTH, start, 0);
  SendMessageA(h, EM_SETSEL, start, end);
  SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
}

void TMemoStrings::Insert(int index, const AnsiString& s) {
  if (index < 0) Error("List index out of bounds (%d)", index);
  HWND h = memo_->Handle();
  LRESULT start = SendMessageA(h, EM_LINEINDEX, index, 0);
  AnsiString line;
  // When a line with this index exists, the new one goes before it and brings its own break. The
  // empty line after a final break counts here: inserting "b" at index 1 into "a\r\n" gives
  // "a\r\nb\r\n".
  if (start >= 0) {
    line = s + "\r\n";
  } else {
    // After the last line, which has no line break yet.
    start = SendMessageA(h, EM_LINEINDEX, index - 1, 0);
    if (start < 0) Error("List index out of bounds (%d)", index);
    // In a memo holding just "a", index 1 leads to position 0 + 1 = 1, where the break and then
    // the new text are put.
    start += SendMessageA(h, EM_LINELENGTH, start, 0);
    line = "\r\n" + s;
  }
  // Start and end are equal, so nothing is selected and the replacement only inserts.
  SendMessageA(h, EM_SETSEL, start, start);
  SendMessageA(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

AnsiString TMemoStrings::Text() const { return memo_->Text(); }

void TMemoStrings::SetText(const AnsiString& text) { memo_->SetText(AdjustLineBreaks(text)); }

void TMemoStrings::SetUpdateState(bool updating) {
  if (!memo_->HandleAllocated()) return;
  // Painting stays off while updates are grouped. What changed meanwhile was not drawn, so the end
  // of the update invalidates the whole control.
  SendMessageA(memo_->Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) memo_->Invalidate();
}

KELNOR_IMPLEMENT(TCustomMemo, TCustomEdit)
KELNOR_IMPLEMENT(TMemo, TCustomMemo)

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) {
  width_ = 185;
  height_ = 89;
  autoSize_ = false;
  lines_ = new TMemoStrings(this);
}

TCustomMemo::~TCustomMemo() {
  // The window goes while the memo and its lines still exist; messages sent during its destruction
  // would otherwise meet a half-destroyed object.
  DestroyHandle();
  delete lines_;
}

void TCustomMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  // Takes back the single-line defaults of TCustomEdit. ES_AUTOHSCROLL returns below where lines
  // may run past the right edge.
  p.Style &= ~(ES_AUTOHSCROLL | ES_LEFT);
  p.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_CLIPCHILDREN;
  if (alignment_ == taRightJustify) p.Style |= ES_RIGHT;
  if (alignment_ == taCenter) p.Style |= ES_CENTER;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.Style |= WS_HSCROLL;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
  // Without word wrap (or with a horizontal bar) lines scroll sideways.
  if (!wordWrap_ || scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.Style |= ES_AUTOHSCROLL;
}

void TCustomMemo::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
  if (v == scrollBars_) return;
  scrollBars_ = v;
  RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  RecreateWnd();
}

POINT TCustomMemo::CaretPos() {
  HWND h = Handle();
  int start = SelStart();
  LRESULT line = SendMessageA(h, EM_LINEFROMCHAR, start, 0);
  LRESULT first = SendMessageA(h, EM_LINEINDEX, line, 0);
  return POINT{static_cast<LONG>(start - first), static_cast<LONG>(line)};
}

void TCustomMemo::WMGetDlgCode(TMessage& m) {
  // The edit answers first, then the memo corrects the bits it decides itself. Without
  // DLGC_WANTALLKEYS the Enter key is left to the dialog, where a default button can take it.
  DefaultHandler(m);
  if (wantTabs_)
    m.Result |= DLGC_WANTTAB;
  else
    m.Result &= ~DLGC_WANTTAB;
  if (!wantReturns_) m.Result &= ~DLGC_WANTALLKEYS;
}

void TCustomMemo::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  // Goes with WMGetDlgCode: an Enter that arrives as a character all the same is set to 0, so that
  // it makes no line break.
  if (key == '\r' && !wantReturns_) key = 0;
}

// ---- Buttons --------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TButtonControl, TWinControl)

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  controlStyle_ &= ~csClickEvents;  // clicks come from BN_CLICKED
  tabStop_ = true;
}

void TButtonControl::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  if (wordWrap_) p.Style |= BS_MULTILINE;
}

void TButtonControl::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  RecreateWnd();
}

KELNOR_IMPLEMENT(TButton, TButtonControl)

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  width_ = 75;
  height_ = 25;
}

void TButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  p.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetButtonStyle(bool isDefault) {
  // Changes the look of the existing window and asks for a redraw. default_ is left alone, so the
  // default frame can be shown or taken away without changing which button is the default.
  if (handle_) SendMessageA(handle_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  SetButtonStyle(v);
}

void TButton::Click() {
  // Set before the inherited Click, so whatever that call runs finds the result in place and can
  // still replace it.
  if (TCustomForm* form = GetParentForm(this); form && modalResult_ != mrNone) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

void TButton::CMDialogKey(TMessage& m) {
  // Enter belongs to the focused button, else to the default one.
  bool active = default_;
  if (TCustomForm* f = GetParentForm(this)) {
    if (auto* focused = dynamic_cast<TButton*>(f->ActiveControl())) active = focused == this;
  }
  // Escape goes by cancel_, whichever control has the focus. With Shift, Ctrl or Alt down neither
  // key counts, and a hidden or disabled button passes the key on.
  if (((m.WParam == VK_RETURN && active) || (m.WParam == VK_ESCAPE && cancel_)) &&
      (KeyDataToShiftState(m.LParam) & (ssShift | ssCtrl | ssAlt)) == 0 && UsableOnForm(this)) {
    Click();
    m.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(m);
}

KELNOR_IMPLEMENT(TCustomCheckBox, TButtonControl)
KELNOR_IMPLEMENT(TCheckBox, TCustomCheckBox)

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  width_ = 97;
  height_ = 17;
}

void TCustomCheckBox::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // Not the automatic style: the window only reports a click, and Toggle picks the next state. An
  // automatic box would change its mark by itself, and state_ would fall behind.
  p.Style |= BS_3STATE;
  if (alignment_ == taLeftJustify) p.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // Sent directly, as SetState would return early for the state already stored. The enum's numbers
  // go out as BST_ values, so the order of TCheckBoxState matters.
  SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

TCheckBoxState TCustomCheckBox::State() { return state_; }

void TCustomCheckBox::SetState(TCheckBoxState v) {
  if (v == state_) return;
  state_ = v;
  if (handle_) SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(v), 0);
  // A state set by code counts as a click too, unless clicksDisabled_ is up. state_ and the window
  // are already new here, so a handler reads the new value.
  if (!clicksDisabled_) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      // The cycle runs unchecked, grayed, checked and back. Without allowGrayed_ the gray step is
      // left out, but a box that code has set to gray still goes on to checked.
      SetState(allowGrayed_ ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCustomCheckBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
}

KELNOR_IMPLEMENT(TRadioButton, TButtonControl)

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  width_ = 113;
  height_ = 17;
  // No tab stop until checked: SetChecked moves the tab stop along with the mark, so that Tab
  // enters a group at its checked button.
  tabStop_ = false;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  // Not the automatic style, so that SetChecked alone decides which button of the group carries
  // the mark.
  p.Style |= BS_RADIOBUTTON;
  if (alignment_ == taLeftJustify) p.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  SetTabStop(v);
  if (handle_) SendMessageA(handle_, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
  // Unchecking ends here. It raises no Click and leaves the siblings alone, which also keeps the
  // loop below from calling itself on through the group.
  if (!v) return;
  // One radio button per parent is checked.
  if (parent_) {
    for (int i = 0; i < parent_->ControlCount(); ++i) {
      // The group is made of the direct children of one parent; for other kinds of control the
      // cast gives null and they are skipped.
      auto* other = dynamic_cast<TRadioButton*>(parent_->Controls(i));
      if (other && other != this) other->SetChecked(false);
    }
  }
  // Comes last, when the group is consistent again, so a handler sees just this button checked.
  if (!clicksDisabled_) Click();
}

void TRadioButton::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  RecreateWnd();
}

void TRadioButton::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
    case BN_CLICKED:
      // Clicking the button that is checked already ends in the early return of SetChecked, and so
      // raises no Click.
      SetChecked(true);
      break;
    case BN_DOUBLECLICKED:
      DblClick();
      break;
    default:
      break;
  }
}

// ---- TCustomGroupBox --------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomGroupBox, TCustomControl)
KELNOR_IMPLEMENT(TGroupBox, TCustomGroupBox)

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ |= csAcceptsControls;
  width_ = 185;
  height_ = 105;
}

void TCustomGroupBox::AdjustClientRect(RECT& r) {
  // The children's area begins below the caption and keeps 2 pixels away from the edges: with a
  // font 13 high the top moves down by 15, and the other sides move in by 2.
  r.top += FontTextHeight(font_);
  InflateRect(&r, -2, -2);
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  RECT all{0, 0, width_, height_};
  c->Brush()->SetColor(color_);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(all);
  int h = c->TextHeight("0");
  // The top edge of the frame lies near half the text height, so that its line meets the caption
  // in the middle: for h = 13 it is at 5.
  RECT frame{0, h / 2 - 1, width_, height_};
  DrawEdge(c->Handle(), &frame, EDGE_ETCHED, BF_RECT);
  AnsiString text = Text();
  if (!text.empty()) {
    RECT tr{0, 0, 0, 0};
    c->DrawText(text, tr, DT_CALCRECT | DT_SINGLELINE);
    OffsetRect(&tr, 8, 0);
    // Filling the caption's rectangle first opens a gap in the frame line, and the text is then
    // drawn into it with a clear brush.
    c->FillRect(tr);
    c->Brush()->SetStyle(bsClear);
    if (!enabled_) c->Font()->SetColor(clGrayText);
    c->DrawText(text, tr, DT_SINGLELINE);
  }
}

void TCustomGroupBox::CMTextChanged(TMessage&) {
  Invalidate();
  Realign();
}

// ---- TComboBoxStrings / TCustomComboBox ----------------------------------------------------------

KELNOR_IMPLEMENT(TComboBoxStrings, TStrings)

namespace {
// Keeps the items of a combo or list box while it has no window. Equal items are accepted, as the
// windows accept them; this is set before sorting is switched on, since it rules what a sorted
// list does with duplicates.
TStringList* NewSavedList(bool sorted) {
  auto* l = new TStringList();
  l->SetDuplicates(dupAccept);
  if (sorted) l->SetSorted(true);
  return l;
}
}  // namespace

int TComboBoxStrings::Count() const {
  // The items are in one place at a time: in the window while there is one, otherwise in saved_,
  // which is made for the first item and is null until then. The other methods choose by the same
  // test.
  if (!combo_->HandleAllocated()) return combo_->saved_ ? combo_->saved_->Count() : 0;
  return static_cast<int>(SendMessageA(combo_->handle_, CB_GETCOUNT, 0, 0));
}

AnsiString TComboBoxStrings::Get(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  // Without a saved list Count() is 0, so an index that has passed the check above means that
  // saved_ exists.
  if (!combo_->HandleAllocated()) return combo_->saved_->Get(index);
  return WindowItemText(combo_->handle_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

TObject* TComboBoxStrings::GetObject(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!combo_->HandleAllocated()) return combo_->saved_->GetObject(index);
  return reinterpret_cast<TObject*>(SendMessageA(combo_->handle_, CB_GETITEMDATA, index, 0));
}

void TComboBoxStrings::PutObject(int index, TObject* o) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!combo_->HandleAllocated()) {
    combo_->saved_->PutObject(index, o);
    return;
  }
  SendMessageA(combo_->handle_, CB_SETITEMDATA, index, reinterpret_cast<LPARAM>(o));
}

void TComboBoxStrings::Clear() {
  if (!combo_->HandleAllocated()) {
    if (combo_->saved_) combo_->saved_->Clear();
    combo_->savedIndex_ = -1;
    return;
  }
  // The edit keeps what it shows.
  AnsiString text = combo_->Text();
  SendMessageA(combo_->handle_, CB_RESETCONTENT, 0, 0);
  // CB_RESETCONTENT empties the edit along with the list, so the text is put back. The styles up
  // to csSimple are those with an edit; this test, here and further down, relies on the order of
  // TComboBoxStyle.
  if (combo_->style_ <= csSimple) SetWindowTextA(combo_->handle_, text.c_str());
  combo_->Invalidate();
}

void TComboBoxStrings::Delete(int index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!combo_->HandleAllocated()) {
    combo_->saved_->Delete(index);
    return;
  }
  SendMessageA(combo_->handle_, CB_DELETESTRING, index, 0);
}

void TComboBoxStrings::Insert(int index, const AnsiString& s) {
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  if (!combo_->HandleAllocated()) {
    if (!combo_->saved_) combo_->saved_ = NewSavedList(combo_->sorted_);
    // In a sorted list the order decides the place and the index has no say, so the item is added
    // instead.
    if (combo_->saved_->Sorted())
      combo_->saved_->Add(s);
    else
      combo_->saved_->Insert(index, s);
    return;
  }
  if (SendMessageA(combo_->handle_, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(s.c_str())) < 0)
    throw EOutOfResources("Unable to insert a line");
}

int TComboBoxStrings::Add(const AnsiString& s) {
  if (!combo_->HandleAllocated()) {
    if (!combo_->saved_) combo_->saved_ = NewSavedList(combo_->sorted_);
    return combo_->saved_->Add(s);
  }
  LRESULT r = SendMessageA(combo_->handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  // The negative answers are CB_ERR and CB_ERRSPACE. Any other is the place the item got, which
  // need not be the last one in a sorted combo.
  if (r < 0) throw EOutOfResources("Unable to insert a line");
  return static_cast<int>(r);
}

int TComboBoxStrings::IndexOf(const AnsiString& s) const {
  if (!combo_->HandleAllocated()) return combo_->saved_ ? combo_->saved_->IndexOf(s) : -1;
  // A start of -1 searches from the first item. CB_ERR is -1 too, so "not found" needs no
  // translation.
  return static_cast<int>(SendMessageA(combo_->handle_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(s.c_str())));
}

void TComboBoxStrings::SetUpdateState(bool updating) {
  if (!combo_->HandleAllocated()) return;
  SendMessageA(combo_->handle_, WM_SETREDRAW, !updating, 0);
  if (!updating) combo_->Invalidate();
}

KELNOR_IMPLEMENT(TCustomComboBox, TWinControl)
KELNOR_IMPLEMENT(TComboBox, TCustomComboBox)

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  // Assigned and not added, so the flags chosen by the base constructor are replaced.
  controlStyle_ = csCaptureMouse | csSetCaption | csDoubleClicks | csFixedHeight | csReflector;
  width_ = 145;
  height_ = 21;
  tabStop_ = true;
  parentColor_ = false;
  color_ = clWindow;
  brush_->SetColor(color_);
  items_ = new TComboBoxStrings(this);
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TCustomComboBox::~TCustomComboBox() {
  // The window goes first, while the lists and the canvas that its messages may reach still exist.
  DestroyHandle();
  delete items_;
  delete saved_;
  delete canvas_;
}

void TCustomComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "COMBOBOX");
  p.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown: p.Style |= CBS_DROPDOWN; break;
    case csSimple: p.Style |= CBS_SIMPLE; break;
    case csDropDownList: p.Style |= CBS_DROPDOWNLIST; break;
    // CBS_HASSTRINGS makes an owner-drawn combo keep its texts, which TComboBoxStrings reads back
    // with CB_GETLBTEXT.
    case csOwnerDrawFixed: p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; break;
    case csOwnerDrawVariable: p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS; break;
  }
  if (sorted_) p.Style |= CBS_SORT;
  if (charCase_ == ecUpperCase) p.Style |= CBS_UPPERCASE;
  if (charCase_ == ecLowerCase) p.Style |= CBS_LOWERCASE;
  // The window's height includes the list that drops down.
  if (style_ != csSimple) p.Height = height_ + itemHeight_ * dropDownCount_ + 2;
}

void TCustomComboBox::CreateWnd() {
  // While filling_ is up, CNCommand holds back CBN_EDITCHANGE, so filling the new window does not
  // look like typing.
  filling_ = true;
  auto filled = ScopeExit([&] { filling_ = false; });
  WideString text = text_;
  TWinControl::CreateWnd();
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
    // Index 0 sets the height of the list's rows, and -1 that of the box's own field.
    SendMessageA(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
    SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
  }
  if (maxLength_) SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (saved_) {
    TStringList* s = saved_;
    // Cleared before the items are sent: from here on the window holds them, and the old list is
    // only emptied into it.
    saved_ = nullptr;
    for (int i = 0; i < s->Count(); ++i) {
      LRESULT at = SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->Get(i).c_str()));
      // The object goes to the place that CB_ADDSTRING returned and not to i, since a sorted
      // window may have put the item elsewhere.
      if (at >= 0) SendMessageA(handle_, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(s->GetObject(i)));
    }
    delete s;
  }
  if (savedIndex_ >= 0) SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(savedIndex_), 0);
  // With an item selected, CB_SETCURSEL has already filled the edit. Only a text that belongs to
  // no selected item is written back by hand.
  if (style_ <= csSimple && savedIndex_ < 0) SetWindowTextW(handle_, text.c_str());
  savedIndex_ = -1;
  // The edit of the combo gets our procedure for key handling and completion.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  editWnd_ = nullptr;
  if (style_ <= csSimple && GetComboBoxInfo(handle_, &info) && info.hwndItem && info.hwndItem != handle_) {
    editWnd_ = info.hwndItem;
    // The property leads EditSubclassProc from the edit's handle back to this combo. It is set
    // before the procedure is exchanged, so no message arrives there without it.
    SetPropA(editWnd_, "KelnorComboEdit", this);
    // Set through the call of the edit's own kind, so that a Unicode edit
    // stays one and typed letters reach it whole.
    const auto proc = reinterpret_cast<LONG_PTR>(&TCustomComboBox::EditSubclassProc);
    editOldProc_ = reinterpret_cast<WNDPROC>(IsWindowUnicode(editWnd_)
                                                 ? SetWindowLongPtrW(editWnd_, GWLP_WNDPROC, proc)
                                                 : SetWindowLongPtrA(editWnd_, GWLP_WNDPROC, proc));
  }
}

void TCustomComboBox::DestroyWnd() {
  if (handle_) {
    // The items are kept for the next window, unless the combo goes for good:
    // then fetching them, one message an item, is wasted time.
    int n = TearingDown() ? 0 : static_cast<int>(SendMessageA(handle_, CB_GETCOUNT, 0, 0));
    if (n > 0) {
      delete saved_;
      // Filled unsorted, so that the texts and objects go in just as the window gives them;
      // sorting is switched on once all are in.
      saved_ = NewSavedList(false);
      for (int i = 0; i < n; ++i)
        saved_->AddObject(WindowItemText(handle_, CB_GETLBTEXTLEN, CB_GETLBTEXT, i),
                          reinterpret_cast<TObject*>(SendMessageA(handle_, CB_GETITEMDATA, i, 0)));
      if (sorted_) saved_->SetSorted(true);
    }
    // CB_ERR, which is -1, stands for no selection, and makes the next CreateWnd restore the
    // edit's text instead.
    savedIndex_ = static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
    // The edit gets its own procedure back before the window is destroyed, so its last messages no
    // longer come through this combo.
    if (editWnd_ && IsWindow(editWnd_)) {
      if (IsWindowUnicode(editWnd_))
        SetWindowLongPtrW(editWnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editOldProc_));
      else
        SetWindowLongPtrA(editWnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editOldProc_));
      RemovePropA(editWnd_, "KelnorComboEdit");
    }
    editWnd_ = nullptr;
  }
  TWinControl::DestroyWnd();
}

LRESULT CALLBACK TCustomComboBox::EditSubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  const bool wide = IsWindowUnicode(wnd);
  auto* combo = static_cast<TCustomComboBox*>(GetPropA(wnd, "KelnorComboEdit"));
  // Without the property the edit is tied to no combo, and the former procedure, known only to the
  // combo, is out of reach. The default procedure is what remains.
  if (!combo) return wide ? DefWindowProcW(wnd, msg, wp, lp) : DefWindowProcA(wnd, msg, wp, lp);
  WNDPROC old = combo->editOldProc_;
  TMessage m{msg, wp, lp, 0};
  // An exception must not travel through the system's message dispatch, so it ends here and goes
  // to the application's handler.
  try {
    // The last message a window gets. old was read beforehand, so the edit's own procedure still
    // receives it after the ties to the combo are cut.
    if (msg == WM_NCDESTROY) {
      if (wide)
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      else
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemovePropA(wnd, "KelnorComboEdit");
      if (combo->editWnd_ == wnd) combo->editWnd_ = nullptr;
      return wide ? CallWindowProcW(old, wnd, msg, wp, lp) : CallWindowProcA(old, wnd, msg, wp, lp);
    }
    combo->EditWndProc(m);
  } catch (...) {
    if (Application) Application->HandleException(combo);
  }
  return m.Result;
}

bool TCustomComboBox::EditMenuKey(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of the command for itself, so they are masked off before the
  // comparison.
  if (msg != WM_SYSCOMMAND || (wParam & 0xFFF0) != SC_KEYMENU || TearingDown()) return false;
  // The combo box's own handling ends in its window's default one, so the
  // edit does not see the key a second time.
  Perform(WM_SYSCOMMAND, wParam, lParam);
  return true;
}

void TCustomComboBox::EditWndProc(TMessage& m) {
  if (EditMenuKey(m.Msg, m.WParam, m.LParam)) {
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_CHAR) {
    char key = KeyOfTyped(editWnd_, m.WParam);
    if (OnKeyPress) {
      // The handler may free the combo, its parent or its form.
      const TFreedWatch self{this};
      OnKeyPress(this, key);
      if (self.Freed()) return;
    }
    // A handler that sets the key to 0 has used it up: neither the completion nor the edit sees
    // it.
    if (key == 0) return;
    // The completion goes on with the letter typed whole, not the key
    // handlers' narrowed view of it (a best-fit "L" for "\u0141").
    m.WParam = TypedAfterKeyHandlers(editWnd_, m.WParam, key);
    // On true the completion has written the text itself, new letter included; passing the
    // character on would type it twice.
    if (autoComplete_ && EditAutoComplete(CharOfCharMessage(m.WParam, IsWindowUnicode(editWnd_)))) return;
    // Enter and Escape close an open list and go no further.
    if ((key == '\r' || key == 27) && DroppedDown()) {
      SetDroppedDown(false);
      return;
    }
  }
  // The rest goes to the edit's former procedure, by the call of the window's own kind, so that
  // characters are not converted on the way.
  m.Result = IsWindowUnicode(editWnd_) ? CallWindowProcW(editOldProc_, editWnd_, m.Msg, m.WParam, m.LParam)
                                       : CallWindowProcA(editOldProc_, editWnd_, m.Msg, m.WParam, m.LParam);
}

bool TCustomComboBox::SelectMatch(const WideString& text, bool keepTyped) {
  // Searched and compared in wide text: a letter outside the code page
  // matches no item its narrowed form would.
  int idx = static_cast<int>(
      SendMessageW(Handle(), CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  if (idx < 0) return false;
  const WideString item = AnsiToWide(items_->Get(idx));
  // Worked out before the selection changes. A csDropDown combo can show an item's text without
  // having the item selected, so there the texts are compared; the other styles compare the index.
  bool changed = style_ == csDropDown ? WideText() != item : idx != ItemIndex();
  // The list closes only when the typed text is a whole item, not while it is just the beginning
  // of one.
  if (autoCloseUp_ &&
      SendMessageW(handle_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) >= 0)
    SetDroppedDown(false);
  SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(idx), 0);
  if (style_ <= csSimple) {
    // keepTyped keeps the letters as they were typed and takes only the rest from the item: "be"
    // finds "Berlin" and shows "berlin". The part from position 2 on is then selected, so that the
    // next letter replaces it.
    WideString shown = keepTyped && item.size() >= text.size() ? text + item.substr(text.size()) : item;
    SetWindowTextW(handle_, shown.c_str());
    SendMessageW(handle_, CB_SETEDITSEL, 0, MAKELPARAM(text.size(), -1));
  }
  // A selection made by CB_SETCURSEL brings no CBN_SELCHANGE, so the events are raised here, and
  // only when something has really changed.
  if (changed) {
    Click();
    Select();
  }
  return true;
}

bool TCustomComboBox::EditAutoComplete(wchar_t typed) {
  // Backspace and Escape go to the edit alone; completing after a Backspace would bring back what
  // was just deleted.
  if (typed == 8 || typed == 27) return false;
  if (typed == '\t') {
    if (autoDropDown_ && DroppedDown()) SetDroppedDown(false);
    return false;
  }
  if (typed < 32) return false;
  // Opening the list may change the text and the selection of the edit, so both are remembered and
  // put back.
  if (autoDropDown_ && !DroppedDown()) {
    WideString t = WideText();
    int s = SelStart(), l = SelLength();
    SetDroppedDown(true);
    SetWindowTextW(handle_, t.c_str());
    SendMessageW(handle_, CB_SETEDITSEL, 0, MAKELPARAM(s, s + l));
  }
  WideString text = WideText();
  int s = SelStart(), l = SelLength();
  // Completes only when nothing follows the selection. In "berlin" with "lin" selected, 3 + 3
  // reaches the end, and typing "n" searches for "bern". With the caret in the middle of a text
  // the letter is simply inserted.
  if (s + l != static_cast<int>(text.size())) return false;
  return SelectMatch(text.substr(0, static_cast<size_t>(s)) + typed, true);
}

bool TCustomComboBox::ListAutoComplete(wchar_t typed) {
  if (typed == 8) {
    // Shortens the gathered beginning by one letter but selects nothing anew.
    if (!searchText_.empty()) searchText_.pop_back();
    return false;
  }
  if (typed == '\t') {
    if (autoDropDown_ && DroppedDown()) SetDroppedDown(false);
    return false;
  }
  if (typed == 27 || typed < 32) return false;
  if (autoDropDown_ && !DroppedDown()) SetDroppedDown(true);
  DWORD now = Ticks();
  // A pause of 1250 ms starts a new search. The difference is unsigned and so holds across the
  // wrap of the tick counter: from 0xFFFFFF00 to 0x100 it is 512 ms.
  if (now - lastSearchTick_ >= 1250) searchText_.clear();
  lastSearchTick_ = now;
  // Only a letter that finds an item joins searchText_. With "be" gathered and no item beginning
  // with "bex", the "x" is dropped and the next letter is tried after "be" again.
  if (SelectMatch(searchText_ + typed, true)) {
    searchText_ += typed;
    return true;
  }
  return false;
}

void TCustomComboBox::WndProc(TMessage& m) {
  // The user turned to another control of the form (a press, the focus) or
  // the form lost the activation: an open list closes, choosing nothing.
  // The system list closes on its own only when the focus leaves the box.
  if (m.Msg == CM_CANCELMODE && reinterpret_cast<TControl*>(m.LParam) != this && handle_ &&
      SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0))
    SendMessageW(handle_, CB_SHOWDROPDOWN, FALSE, 0);
  // The list-only styles have no edit whose procedure could catch the typing, so the character
  // arrives here and takes the same steps as in EditWndProc.
  if (m.Msg == WM_CHAR && style_ >= csDropDownList && autoComplete_) {
    char key = KeyOfTyped(handle_, m.WParam);
    if (OnKeyPress) {
      const TFreedWatch self{this};
      OnKeyPress(this, key);
      if (self.Freed()) return;
    }
    if (key == 0) {
      m.Result = 0;
      return;
    }
    m.WParam = TypedAfterKeyHandlers(handle_, m.WParam, key);
    if (ListAutoComplete(CharOfCharMessage(m.WParam, IsWindowUnicode(handle_)))) {
      m.Result = 0;
      return;
    }
    // Goes past TWinControl::WndProc to the default handling, since OnKeyPress has already been
    // called above.
    DefaultHandler(m);
    return;
  }
  TWinControl::WndProc(m);
}

void TCustomComboBox::SetTextValue(const WideString& s) {
  // For a text that is no item IndexOf gives -1, and SetItemIndex then takes the selection away.
  if (style_ >= csDropDownList && handle_) {
    // A list-only combo shows an item or nothing.
    SetItemIndex(items_->IndexOf(WideToAnsi(s)));
    return;
  }
  TWinControl::SetTextValue(s);
}

void TCustomComboBox::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
    case CBN_DBLCLK:
      DblClick();
      break;
    case CBN_EDITCHANGE:
      if (!filling_) Change();
      break;
    case CBN_DROPDOWN:
      DropDown();
      break;
    case CBN_CLOSEUP:
      CloseUp();
      break;
    case CBN_SELCHANGE: {
      int i = ItemIndex();
      // CBN_SELCHANGE comes before the edit shows the new item. The text is set here, so that
      // handlers of Click and Select already read the new one.
      if (i >= 0 && style_ <= csSimple) SetWindowTextA(handle_, items_->Get(i).c_str());
      Click();
      Select();
      break;
    }
    default:
      break;
  }
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  // OnChange hears of a selection only when no OnSelect handler is set.
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  // An index of -1 stands for the box's field with nothing selected, where only the background is
  // drawn.
  if (index >= 0 && index < items_->Count()) canvas_->TextOut(rect.left + 2, rect.top, items_->Get(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  TOwnerDrawState state = OwnerDrawStateOf(d->itemState);
  TCanvasOnDC guard(canvas_, d->hDC, font_, color_);
  // Rows of the list show the selection colours whenever they are selected, the box's own field
  // only while the combo has the focus.
  if ((state & odSelected) && !(state & odComboBoxEdit && !Focused())) {
    canvas_->Brush()->SetColor(clHighlight);
    canvas_->Font()->SetColor(clHighlightText);
  }
  int index = static_cast<int>(d->itemID);
  DrawItem(index, d->rcItem, state);
  // Drawn after the item: DrawFocusRect inverts what is there, and an item painted later would
  // cover it.
  if (state & odFocused) DrawFocusRect(d->hDC, &d->rcItem);
  m.Result = 1;
}

void TCustomComboBox::CNMeasureItem(TMessage& m) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  // The value OnMeasureItem starts from, and the answer when no handler changes it. Fixed rows do
  // not ask the handler.
  int h = itemHeight_;
  if (style_ == csOwnerDrawVariable) MeasureItem(static_cast<int>(mi->itemID), h);
  mi->itemHeight = static_cast<UINT>(h);
  m.Result = 1;
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (v == style_) return;
  style_ = v;
  RecreateWnd();
}

int TCustomComboBox::ItemIndex() {
  // savedIndex_ counts only while there is no window; CreateWnd uses it up and resets it to -1.
  if (!handle_) return savedIndex_;
  return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int v) {
  if (!handle_) {
    savedIndex_ = v;
    return;
  }
  // The index already selected is not sent again, as CB_SETCURSEL would also overwrite what the
  // edit shows.
  if (ItemIndex() != v) SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(v), 0);
}

bool TCustomComboBox::DroppedDown() { return handle_ && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TCustomComboBox::SetDroppedDown(bool v) { SendMessageA(Handle(), CB_SHOWDROPDOWN, v, 0); }

int TCustomComboBox::ItemHeight() {
  // Owner-drawn rows are as high as itemHeight_ says; for the other styles the window sets the
  // height, so it is asked.
  if (handle_ && style_ != csOwnerDrawFixed && style_ != csOwnerDrawVariable)
    return static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomComboBox::SetItemHeight(int v) {
  if (v <= 0 || v == itemHeight_) return;
  itemHeight_ = v;
  RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int v) {
  if (v < 0) v = 0;
  maxLength_ = v;
  if (handle_) SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(v), 0);
}

void TCustomComboBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  // Without a window the items are in saved_ and are sorted here; an existing window gets CBS_SORT
  // by being made anew.
  if (saved_) saved_->SetSorted(v);
  RecreateWnd();
}

void TCustomComboBox::SetCharCase(TEditCharCase v) {
  if (v == charCase_) return;
  charCase_ = v;
  RecreateWnd();
}

int TCustomComboBox::SelStart() {
  DWORD s = 0;
  // Either pointer may be null when only the other end of the selection is wanted.
  SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), 0);
  return static_cast<int>(s);
}

void TCustomComboBox::SetSelStart(int v) { SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(v, v)); }

int TCustomComboBox::SelLength() {
  DWORD s = 0, e = 0;
  SendMessageA(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return static_cast<int>(e - s);
}

void TCustomComboBox::SetSelLength(int v) {
  int s = SelStart();
  SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(s, s + v));
}

AnsiString TCustomComboBox::SelText() {
  if (style_ >= csDropDownList) return AnsiString();
  int s = SelStart(), l = SelLength();
  AnsiString t = Text();
  if (s >= static_cast<int>(t.size())) return AnsiString();
  return t.substr(static_cast<size_t>(s), static_cast<size_t>(l));
}

void TCustomComboBox::SelectAll() { SendMessageA(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); }

void TCustomComboBox::Clear() {
  // items_->Clear() puts back the text it finds in the edit, which is empty by then.
  SetText(AnsiString());
  items_->Clear();
}

HWND TCustomComboBox::EditHandle() {
  // CreateWnd fills in editWnd_, so the window has to exist before it is read. For the list-only
  // styles the result is null.
  HandleNeeded();
  return editWnd_;
}

HWND TCustomComboBox::ListHandle() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(Handle(), &info)) return nullptr;
  return info.hwndList;
}

// ---- TListBoxStrings / TCustomListBox ------------------------------------------------------------

KELNOR_IMPLEMENT(TListBoxStrings, TStrings)

int TListBoxStrings::Count() const { return box_->Count(); }

AnsiString TListBoxStrings::Get(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  // A virtual list box stores no texts: OnData supplies them when they are asked for, and the
  // methods below that change single items do nothing for it.
  if (box_->IsVirtual()) return box_->DoGetData(index);
  if (!box_->HandleAllocated()) return box_->saved_->Get(index);
  return WindowItemText(box_->handle_, LB_GETTEXTLEN, LB_GETTEXT, index);
}

void TListBoxStrings::Put(int index, const AnsiString& s) {
  if (box_->IsVirtual()) return;
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!box_->HandleAllocated()) {
    TObject* o = box_->saved_->GetObject(index);
    box_->saved_->Delete(index);
    box_->saved_->InsertObject(index, s, o);
    return;
  }
  // The item keeps its data and the list its selection.
  int sel = box_->ItemIndex();
  LRESULT data = box_->GetItemData(index);
  // Delete and Insert together stand in for a message that would change an item's text.
  // LB_INSERTSTRING does not sort, so the index still names the item when its data is put back.
  box_->SetItemData(index, 0);
  Delete(index);
  Insert(index, s);
  box_->SetItemData(index, data);
  box_->SetItemIndex(sel);
}

TObject* TListBoxStrings::GetObject(int index) const {
  if (box_->IsVirtual()) return box_->DoGetDataObject(index);
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!box_->HandleAllocated()) return box_->saved_->GetObject(index);
  return reinterpret_cast<TObject*>(box_->GetItemData(index));
}

void TListBoxStrings::PutObject(int index, TObject* o) {
  if (box_->IsVirtual()) return;
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!box_->HandleAllocated()) {
    box_->saved_->PutObject(index, o);
    return;
  }
  box_->SetItemData(index, reinterpret_cast<LRESULT>(o));
}

void TListBoxStrings::Clear() { box_->ResetContent(); }

void TListBoxStrings::Delete(int index) {
  if (box_->IsVirtual()) return;
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  if (!box_->HandleAllocated()) {
    box_->saved_->Delete(index);
    return;
  }
  box_->DeleteString(index);
}

void TListBoxStrings::Insert(int index, const AnsiString& s) {
  if (box_->IsVirtual()) return;
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  if (!box_->HandleAllocated()) {
    if (!box_->saved_) box_->saved_ = NewSavedList(box_->sorted_);
    if (box_->saved_->Sorted())
      box_->saved_->Add(s);
    else
      box_->saved_->Insert(index, s);
    return;
  }
  if (SendMessageA(box_->handle_, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(s.c_str())) < 0)
    throw EOutOfResources("Unable to insert a line");
}

int TListBoxStrings::Add(const AnsiString& s) {
  if (box_->IsVirtual()) return -1;
  if (!box_->HandleAllocated()) {
    if (!box_->saved_) box_->saved_ = NewSavedList(box_->sorted_);
    return box_->saved_->Add(s);
  }
  LRESULT r = SendMessageA(box_->handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  if (r < 0) throw EOutOfResources("Unable to insert a line");
  return static_cast<int>(r);
}

int TListBoxStrings::IndexOf(const AnsiString& s) const {
  if (box_->IsVirtual()) return box_->DoFindData(s);
  if (!box_->HandleAllocated()) return box_->saved_ ? box_->saved_->IndexOf(s) : -1;
  return static_cast<int>(SendMessageA(box_->handle_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(s.c_str())));
}

void TListBoxStrings::Exchange(int a, int b) {
  if (box_->IsVirtual()) return;
  TUpdateGuard update(this);
  int sel = box_->ItemIndex();
  // Both texts and objects are read before anything is written, because the first Put already
  // replaces one of them.
  AnsiString ta = Get(a), tb = Get(b);
  TObject* oa = GetObject(a);
  TObject* ob = GetObject(b);
  Put(a, tb);
  PutObject(a, ob);
  Put(b, ta);
  PutObject(b, oa);
  // The selection follows the item and not the row: with row 2 selected, exchanging 2 and 5 leaves
  // 5 selected.
  if (sel == a)
    box_->SetItemIndex(b);
  else if (sel == b)
    box_->SetItemIndex(a);
}

void TListBoxStrings::Move(int from, int to) {
  if (box_->IsVirtual() || from == to) return;
  BeginUpdate();
  box_->moving_ = true;
  // The flag and the update are taken back on every way out, also when one of the steps below
  // throws.
  auto cleanup = ScopeExit([&] {
    box_->moving_ = false;
    EndUpdate();
  });
  AnsiString s = Get(from);
  TObject* o = GetObject(from);
  // The object is taken off the row before the row is deleted, and handed to the new row by
  // InsertObject.
  PutObject(from, nullptr);
  Delete(from);
  // The target counts in the list without the moved item: in A B C D, moving 0 to 2 leaves B C D
  // and gives B C A D.
  InsertObject(to, s, o);
}

void TListBoxStrings::SetUpdateState(bool updating) {
  if (!box_->HandleAllocated()) return;
  SendMessageA(box_->handle_, WM_SETREDRAW, !updating, 0);
  if (!updating) box_->Invalidate();
}

KELNOR_IMPLEMENT(TCustomListBox, TWinControl)
KELNOR_IMPLEMENT(TListBox, TCustomListBox)

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = csSetCaption | csDoubleClicks | csReflector;
  width_ = 121;
  height_ = 97;
  tabStop_ = true;
  parentColor_ = false;
  color_ = clWindow;
  brush_->SetColor(color_);
  items_ = new TListBoxStrings(this);
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
}

TCustomListBox::~TCustomListBox() {
  DestroyHandle();
  delete items_;
  delete saved_;
  delete canvas_;
}

void TCustomListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "LISTBOX");
  p.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY;
  switch (style_) {
    case lbStandard: p.Style |= LBS_HASSTRINGS; break;
    case lbOwnerDrawFixed: p.Style |= LBS_HASSTRINGS | LBS_OWNERDRAWFIXED; break;
    case lbOwnerDrawVariable: p.Style |= LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE; break;
    case lbVirtual:
    // LBS_NODATA needs fixed owner drawing and goes with neither LBS_HASSTRINGS nor LBS_SORT,
    // which is why sorted_ is ignored for the virtual styles below.
    case lbVirtualOwnerDraw: p.Style |= LBS_NODATA | LBS_OWNERDRAWFIXED; break;
  }
  if (sorted_ && !IsVirtual()) p.Style |= LBS_SORT;
  // extendedSelect_ counts only together with multiSelect_: it chooses between selecting ranges
  // with Shift and Ctrl and toggling one item with each click.
  if (multiSelect_) p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (!integralHeight_) p.Style |= LBS_NOINTEGRALHEIGHT;
  if (tabWidth_) p.Style |= LBS_USETABSTOPS;
  if (columns_) p.Style |= LBS_MULTICOLUMN;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // A standard list takes its row height from the font, and a variable one asks for each item
  // through CNMeasureItem.
  if (style_ != lbStandard && style_ != lbOwnerDrawVariable) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, itemHeight_);
  // A single value makes the window repeat its tab stops at that distance along the line.
  if (tabWidth_) SendMessageA(handle_, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabWidth_));
  // The columns share the width: a box 121 wide with 3 columns gets 40 for each. The lower limit
  // of 1 holds when there are more columns than pixels.
  if (columns_) SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, width_ / columns_)), 0);
  if (scrollWidth_) SendMessageA(handle_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(scrollWidth_), 0);
  if (IsVirtual()) {
    SendMessageA(handle_, LB_SETCOUNT, static_cast<WPARAM>(count_), 0);
  } else if (saved_) {
    TStringList* s = saved_;
    saved_ = nullptr;
    for (int i = 0; i < s->Count(); ++i) {
      LRESULT at = SendMessageA(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->Get(i).c_str()));
      // The place comes from the window, as it may differ from i when the list sorts.
      if (at >= 0) SetItemData(static_cast<int>(at), reinterpret_cast<LRESULT>(s->GetObject(i)));
    }
    delete s;
  }
  if (savedTop_ > 0) SendMessageA(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(savedTop_), 0);
  // The window exists by now, so SetItemIndex reaches it instead of storing the value again. The
  // saved values are then reset, as the window answers from here on.
  if (savedIndex_ >= 0) SetItemIndex(savedIndex_);
  savedTop_ = 0;
  savedIndex_ = -1;
}

void TCustomListBox::DestroyWnd() {
  if (handle_) {
    if (!IsVirtual()) {
      // Kept for the next window; a list box that goes for good keeps none.
      int n = TearingDown() ? 0 : static_cast<int>(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
      delete saved_;
      saved_ = nullptr;
      if (n > 0) {
        saved_ = NewSavedList(false);
        for (int i = 0; i < n; ++i)
          saved_->AddObject(WindowItemText(handle_, LB_GETTEXTLEN, LB_GETTEXT, i),
                            reinterpret_cast<TObject*>(GetItemData(i)));
        if (sorted_) saved_->SetSorted(true);
      }
    } else {
      // Rows of a virtual list have no content to save; their number is enough to bring them back.
      count_ = static_cast<int>(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
    }
    savedTop_ = static_cast<int>(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0));
    savedIndex_ = ItemIndex();
  }
  TWinControl::DestroyWnd();
}

void TCustomListBox::WndProc(TMessage& m) {
  // A window with LBS_NODATA holds no texts, so requests for them and searches are answered here,
  // from OnData and OnDataFind. The senders need not know that the list is virtual.
  if (IsVirtual() && handle_) {
    switch (m.Msg) {
      case LB_GETTEXT:
      case LB_GETTEXTLEN: {
        int index = static_cast<int>(m.WParam);
        if (index < 0 || index >= Count()) {
          m.Result = LB_ERR;
          return;
        }
        AnsiString s = DoGetData(index);
        if (WideItemTexts()) {
          // A Unicode window's requests come in wide form.
          const WideString wide = AnsiToWide(s);
          if (m.Msg == LB_GETTEXT && m.LParam)
            std::memcpy(reinterpret_cast<wchar_t*>(m.LParam), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
          // In characters and without the terminator, which the copy above does include.
          // LB_GETTEXT does not tell the size of the buffer, so the sender has to make room
          // according to LB_GETTEXTLEN first.
          m.Result = static_cast<LRESULT>(wide.size());
          return;
        }
        if (m.Msg == LB_GETTEXT && m.LParam) std::memcpy(reinterpret_cast<char*>(m.LParam), s.c_str(), s.size() + 1);
        m.Result = static_cast<LRESULT>(s.size());
        return;
      }
      case LB_FINDSTRING:
      case LB_FINDSTRINGEXACT:
        if (!m.LParam)
          m.Result = LB_ERR;
        else if (WideItemTexts())
          m.Result = DoFindData(WideToAnsi(reinterpret_cast<const wchar_t*>(m.LParam)));
        else
          m.Result = DoFindData(reinterpret_cast<const char*>(m.LParam));
        return;
      default:
        break;
    }
  }
  TWinControl::WndProc(m);
}

bool TCustomListBox::WideItemTexts() const {
  // Windows hands a list's item-text messages on in the window's form only
  // where the items are texts: a list of its own strings or not drawn by
  // its owner.
  if (!windowIsUnicode_) return false;
  const LONG style = GetWindowLongW(handle_, GWL_STYLE);
  return (style & LBS_HASSTRINGS) || !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
}

AnsiString TCustomListBox::DoGetData(int index) {
  // TListBoxStrings::Get calls this method only for a virtual list, so the two do not call each
  // other in a circle.
  if (!IsVirtual()) return items_->Get(index);
  AnsiString s;
  if (OnData) OnData(this, index, s);
  return s;
}

TObject* TCustomListBox::DoGetDataObject(int index) {
  TObject* o = nullptr;
  if (OnDataObject) OnDataObject(this, index, o);
  return o;
}

int TCustomListBox::DoFindData(const AnsiString& data) {
  if (OnDataFind) return OnDataFind(this, data);
  // The same value as LB_ERR, so WndProc can return it unchanged as the answer to a search.
  return -1;
}

LRESULT TCustomListBox::GetItemData(int index) { return SendMessageA(Handle(), LB_GETITEMDATA, index, 0); }

void TCustomListBox::SetItemData(int index, LRESULT data) { SendMessageA(Handle(), LB_SETITEMDATA, index, data); }

void TCustomListBox::ResetContent() {
  if (IsVirtual()) {
    SetCount(0);
    return;
  }
  if (!handle_) {
    if (saved_) saved_->Clear();
    // The remembered index goes along with the items, or the next window would select a row of a
    // list filled later.
    savedIndex_ = -1;
    return;
  }
  SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
}

void TCustomListBox::DeleteString(int index) { SendMessageA(Handle(), LB_DELETESTRING, index, 0); }

void TCustomListBox::CNCommand(TMessage& m) {
  // These notifications are sent because CreateParams sets LBS_NOTIFY.
  switch (HIWORD(m.WParam)) {
    case LBN_SELCHANGE:
      Click();
      break;
    case LBN_DBLCLK:
      DblClick();
      break;
    default:
      break;
  }
}

void TCustomListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  if (index >= 0 && index < Count()) {
    RECT r = rect;
    r.left += 2;
    AnsiString s = DoGetData(index);
    canvas_->DrawText(s, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::CNDrawItem(TMessage& m) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  TOwnerDrawState state = OwnerDrawStateOf(d->itemState);
  TCanvasOnDC guard(canvas_, d->hDC, font_, color_);
  if (state & odSelected) {
    canvas_->Brush()->SetColor(clHighlight);
    canvas_->Font()->SetColor(clHighlightText);
  }
  int index = static_cast<int>(d->itemID);
  // itemID is -1 when an empty list has the focus. Then there is no item to draw, but the
  // background and the focus rectangle still are.
  if (index >= 0) {
    DrawItem(index, d->rcItem, state);
  } else {
    canvas_->FillRect(d->rcItem);
  }
  if (state & odFocused) DrawFocusRect(d->hDC, &d->rcItem);
  m.Result = 1;
}

void TCustomListBox::CNMeasureItem(TMessage& m) {
  auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  int h = itemHeight_;
  if (style_ == lbOwnerDrawVariable) MeasureItem(static_cast<int>(mi->itemID), h);
  mi->itemHeight = static_cast<UINT>(h);
  m.Result = 1;
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
  if (v == style_) return;
  bool wasVirtual = IsVirtual();
  style_ = v;
  if (wasVirtual != IsVirtual()) {
    // Items and rows do not carry over between the two kinds.
    delete saved_;
    saved_ = nullptr;
    count_ = 0;
    // style_ already has its new value when the window is remade, so DestroyWnd would read the old
    // window by the rules of the new kind. Emptied first, the window gives it nothing to keep.
    if (handle_) SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
  }
  RecreateWnd();
}

int TCustomListBox::Count() {
  if (IsVirtual()) return handle_ ? static_cast<int>(SendMessageA(handle_, LB_GETCOUNT, 0, 0)) : count_;
  if (!handle_) return saved_ ? saved_->Count() : 0;
  return static_cast<int>(SendMessageA(handle_, LB_GETCOUNT, 0, 0));
}

void TCustomListBox::SetCount(int v) {
  // With real items the number of rows follows from the items, so it cannot be set apart from
  // them.
  if (!IsVirtual()) throw EInvalidOperation("Setting Count is only allowed for a virtual list box");
  if (v < 0) v = 0;
  count_ = v;
  if (handle_) SendMessageA(handle_, LB_SETCOUNT, static_cast<WPARAM>(v), 0);
}

int TCustomListBox::ItemIndex() {
  if (!handle_) return savedIndex_;
  // A multi-select list has no single selected row, so the row with the caret stands for it, in
  // SetItemIndex as well. Moving the caret there selects nothing.
  if (multiSelect_) return static_cast<int>(SendMessageA(handle_, LB_GETCARETINDEX, 0, 0));
  return static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int v) {
  if (!handle_) {
    savedIndex_ = v;
    return;
  }
  if (ItemIndex() == v) return;
  if (multiSelect_)
    SendMessageA(handle_, LB_SETCARETINDEX, static_cast<WPARAM>(v), FALSE);
  else
    SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(v), 0);
}

void TCustomListBox::SetMultiSelect(bool v) {
  if (v == multiSelect_) return;
  multiSelect_ = v;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool v) {
  if (v == extendedSelect_) return;
  extendedSelect_ = v;
  RecreateWnd();
}

bool TCustomListBox::Selected(int index) {
  // With nothing selected ItemIndex() is -1, and without the first test an index of -1 would count
  // as selected.
  if (!multiSelect_) return index >= 0 && ItemIndex() == index;
  LRESULT r = SendMessageA(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0);
  if (r < 0) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return r != 0;
}

void TCustomListBox::SetSelected(int index, bool v) {
  // Only one row can be selected here, so taking the mark from a row that does not have it must
  // leave the selection alone.
  if (!multiSelect_) {
    if (v)
      SetItemIndex(index);
    else if (ItemIndex() == index)
      SetItemIndex(-1);
    return;
  }
  if (SendMessageA(Handle(), LB_SETSEL, v, static_cast<LPARAM>(index)) < 0)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TCustomListBox::SelCount() {
  // -1 says that the count does not apply, which differs from 0, a multi-select list with nothing
  // selected.
  if (!multiSelect_) return -1;
  return static_cast<int>(SendMessageA(Handle(), LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::SelectAll() {
  // An index of -1 means every row. A single-select list has no such state and is left as it is.
  if (multiSelect_) SendMessageA(Handle(), LB_SETSEL, TRUE, -1);
}

void TCustomListBox::ClearSelection() {
  if (multiSelect_)
    SendMessageA(Handle(), LB_SETSEL, FALSE, -1);
  else
    SetItemIndex(-1);
}

void TCustomListBox::DeleteSelected() {
  if (IsVirtual()) return;
  if (multiSelect_) {
    // From the last row to the first, so that a deletion moves only rows already visited. Going
    // upwards with 1 and 2 selected, deleting 1 would turn 2 into 1, and it would be missed.
    for (int i = Count() - 1; i >= 0; --i)
      if (Selected(i)) items_->Delete(i);
  } else if (int i = ItemIndex(); i >= 0) {
    items_->Delete(i);
  }
}

int TCustomListBox::TopIndex() {
  if (!handle_) return savedTop_;
  return static_cast<int>(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int v) {
  if (!handle_) {
    savedTop_ = v;
    return;
  }
  SendMessageA(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(v), 0);
}

int TCustomListBox::ItemHeight() {
  if (handle_ && style_ == lbStandard) return static_cast<int>(SendMessageA(handle_, LB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomListBox::SetItemHeight(int v) {
  if (v <= 0 || v == itemHeight_) return;
  itemHeight_ = v;
  RecreateWnd();
}

void TCustomListBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  if (saved_) saved_->SetSorted(v);
  RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool v) {
  if (v == integralHeight_) return;
  integralHeight_ = v;
  RecreateWnd();
}

void TCustomListBox::SetColumns(int v) {
  if (v == columns_ || v < 0) return;
  // Only the step between no columns and some changes a window style. From 3 to 4 columns the
  // window stays, and in a box 121 wide the column width goes from 40 to 30.
  bool recreate = (columns_ == 0) != (v == 0);
  columns_ = v;
  if (recreate)
    RecreateWnd();
  else if (handle_ && v)
    SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, width_ / v)), 0);
}

void TCustomListBox::SetTabWidth(int v) {
  if (v == tabWidth_ || v < 0) return;
  tabWidth_ = v;
  // The tab width takes a style and a message, LBS_USETABSTOPS and LB_SETTABSTOPS, and making a
  // new window applies both.
  RecreateWnd();
}

int TCustomListBox::ScrollWidth() {
  if (handle_) return static_cast<int>(SendMessageA(handle_, LB_GETHORIZONTALEXTENT, 0, 0));
  return scrollWidth_;
}

void TCustomListBox::SetScrollWidth(int v) {
  if (v < 0) v = 0;
  scrollWidth_ = v;
  if (handle_) SendMessageA(handle_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(v), 0);
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

int TCustomListBox::ItemAtPos(POINT p, bool existing) {
  HWND h = Handle();
  RECT client;
  GetClientRect(h, &client);
  int n = Count();
  if (PtInRect(&client, p)) {
    // Rows above the first visible one cannot be hit, so the search starts there.
    for (int i = TopIndex(); i < n; ++i) {
      RECT r{};
      if (SendMessageA(h, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) break;
      if (PtInRect(&r, p)) return i;
      // In a single column the rows from here on lie below the visible area. With several columns
      // they continue at the top of the next one, so the search has to go on.
      if (r.top >= client.bottom && !columns_) break;
    }
    // The point lies in the client area but on no row. Count() is then the place where a new item
    // would go; outside the client area the answer is -1 either way.
    if (!existing) return n;
  }
  return -1;
}

RECT TCustomListBox::ItemRect(int index) {
  RECT r{};
  int n = Count();
  if (index == 0 || index < n) {
    SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  } else if (index == n && n > 0) {
    SendMessageA(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(n - 1), reinterpret_cast<LPARAM>(&r));
    // The row after the last one is taken to be as high as the last and to lie right below it: 32
    // to 48 becomes 48 to 64. This suits the Count() that ItemAtPos gives for the space below the
    // rows.
    OffsetRect(&r, 0, r.bottom - r.top);
  }
  return r;
}

void TCustomListBox::Clear() { items_->Clear(); }

}  // namespace kelnor
