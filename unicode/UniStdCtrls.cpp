/*
 * Gives combo boxes, list boxes and edits wide text over framework controls that keep ANSI text.
 * Each item list picks its source call by call: the saved copy while the control has no window,
 * the framework's ANSI list when the window is not Unicode, else wide messages to the window.
 * DestroyWnd moves items and selection into that saved copy and CreateWnd puts them back, so the
 * two must stay in step. Typed characters reach a combo through its hooked edit child or, for
 * drop-down lists, through WndProc, and both ways end in SelectMatch. The edit helpers at the end
 * count in wide characters and convert to byte positions on an ANSI platform.
 */
#include "UniStdCtrls.h"

#include <algorithm>

#include "UniActnList.h"
#include "UniInternal.h"
#include "UniSysUtils.h"
#include "UniWindows.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/WindowProps.h"

namespace kelnor {

// The value is a 32-bit millisecond count that wraps, so callers should compare two readings by
// unsigned subtraction and not by order.
DWORD UniTicks() { return Seams().TickCount ? Seams().TickCount() : GetTickCount(); }

namespace {

// The combo box of an edit inside it, read for every message of that edit.
TCachedWindowProp& ComboChildProp() {
  // Made on first use and never freed, so a child window that still gets messages while the
  // process ends finds a live object.
  static auto* p = new TCachedWindowProp(L"KelnorUniComboChild");
  return *p;
}

// Reads one line in two steps: its length, then the text into a buffer with one more place for the
// terminator. Only the length query decides found. The result is cut to what the second message
// reports and at the first null: a reported length of 5 gives a buffer of 6, and if 3 characters
// then arrive the string ends up with 3.
WideString ItemTextW(HWND wnd, UINT lenMsg, UINT textMsg, int index, bool& found) {
  LRESULT n = SendMessageW(wnd, lenMsg, static_cast<WPARAM>(index), 0);
  found = n >= 0;
  if (n < 0) return WideString();
  WideString s(static_cast<size_t>(n) + 1, L'\0');
  LRESULT got = SendMessageW(wnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  if (got < 0) return WideString();
  s.resize(std::min(s.size() - 1, static_cast<size_t>(got)));
  size_t end = s.find(L'\0');
  if (end != WideString::npos) s.resize(end);
  return s;
}

// The wide length of the first n bytes of an ANSI text, and back.
int WidePos(const AnsiString& ansi, int n) {
  // Converting just the first n bytes and counting the result maps a byte position to a wide one.
  // With a double-byte code page, 4 bytes holding two characters give 2. A negative n counts as 0,
  // and an n past the end stops at the end.
  return static_cast<int>(AnsiToWide(ansi.substr(0, static_cast<size_t>(std::max(0, n)))).size());
}
int AnsiPos(const WideString& wide, int n) {
  return static_cast<int>(WideToAnsi(wide.substr(0, static_cast<size_t>(std::max(0, n)))).size());
}

// Both failure results of the insert messages, the general error (-1) and lack of space (-2), are
// negative, while a good result is the index of the new line.
void CheckInserted(LRESULT r) {
  if (r < 0) throw EOutOfResources("Unable to insert a line");
}

// A key handler's new 8-bit character replaces a packed wide one.
void TakeKey(TMessage& m, char key) {
  // Only the low byte is compared. A handler that leaves the key alone therefore leaves the whole
  // packed character in place, and one that changes it gives up the wide character for its own
  // 8-bit one.
  if (static_cast<unsigned char>(key) != (m.WParam & 0xFF)) m.WParam = static_cast<unsigned char>(key);
}

}  // namespace

// ---- Combo box items -----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TUniComboBoxStrings, TUniStrings)

WideString TUniComboBoxStrings::Get(int index) const {
  // Between two windows the saved copy is the only place the items live, so it is asked before
  // anything that would go to a window.
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->Get(index);
  if (!combo_->Unicode()) return AnsiToWide(combo_->TCustomComboBox::Items()->Get(index));
  bool found = false;
  return ItemTextW(combo_->Handle(), CB_GETLBTEXTLEN, CB_GETLBTEXT, index, found);
}

int TUniComboBoxStrings::GetCount() const {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->Count();
  return combo_->TCustomComboBox::Items()->Count();
}

TObject* TUniComboBoxStrings::GetObject(int index) const {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->GetObject(index);
  return combo_->TCustomComboBox::Items()->GetObject(index);
}

void TUniComboBoxStrings::PutObject(int index, TObject* o) {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->PutObject(index, o);
  combo_->TCustomComboBox::Items()->PutObject(index, o);
}

int TUniComboBoxStrings::Add(const WideString& s) {
  // Making the window first lets CreateWnd put back saved items, so the new line joins them in the
  // window and not in a second list. The index returned is where the combo placed the line, which
  // in a sorted one need not be the end.
  if (UnicodePlatform) combo_->HandleNeeded();
  if (!combo_->Unicode()) return combo_->TCustomComboBox::Items()->Add(WideToAnsi(s));
  LRESULT r = SendMessageW(combo_->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  CheckInserted(r);
  return static_cast<int>(r);
}

// Null means there is no wide list window to talk to, and callers then go through the combo box
// itself line by line.
HWND TUniComboBoxStrings::ListWindow() const {
  if (!combo_->HandleAllocated() || !combo_->Unicode()) return nullptr;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(combo_->Handle(), &info) ? info.hwndList : nullptr;
}

std::vector<WideString> TUniComboBoxStrings::GetAll() const {
  std::vector<WideString> texts;
  HWND list = ListWindow();
  const int n = GetCount();
  texts.reserve(size_t(std::max(n, 0)));
  bool found = false;
  // Reading from the list window directly spares the trip through the combo for each line. Without
  // a window the list is null and Get answers from the saved items.
  for (int i = 0; i < n; ++i) texts.push_back(list ? ItemTextW(list, LB_GETTEXTLEN, LB_GETTEXT, i, found) : Get(i));
  return texts;
}

void TUniComboBoxStrings::AddMany(const std::vector<WideString>& texts) {
  if (texts.empty()) return;
  if (UnicodePlatform) combo_->HandleNeeded();
  // Without redrawing after each line: a list that draws and sets its
  // scroll bar per line takes ten times as long to fill.
  TWideStringsUpdateLock update(this);
  // A combo that changes the case of its texts does so on its own way in.
  HWND list = ListWindow();
  // Dropping the list window here sends the texts through Add below, so the combo still sees each
  // one and can change its case.
  if (list && (GetWindowLongPtrW(combo_->Handle(), GWL_STYLE) & (CBS_LOWERCASE | CBS_UPPERCASE))) list = nullptr;
  if (!list) {
    for (const WideString& s : texts) Add(s);
    return;
  }
  // Each text counts with its terminator: "ab" and "c" need (3 + 2) * 2 = 10 bytes with 2-byte
  // characters. The reservation only speeds up the filling, so its result is not looked at; each
  // insertion is checked by itself.
  size_t bytes = 0;
  for (const WideString& s : texts) bytes += (s.size() + 1) * sizeof(wchar_t);
  SendMessageW(list, LB_INITSTORAGE, texts.size(), static_cast<LPARAM>(bytes));
  for (const WideString& s : texts) CheckInserted(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())));
}

void TUniComboBoxStrings::Insert(int index, const WideString& s) {
  if (UnicodePlatform) combo_->HandleNeeded();
  if (!combo_->Unicode()) return combo_->TCustomComboBox::Items()->Insert(index, WideToAnsi(s));
  // Unlike adding, inserting at an index does not sort, and an index of -1 appends the line.
  CheckInserted(SendMessageW(combo_->Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())));
}

void TUniComboBoxStrings::Delete(int index) {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->Delete(index);
  combo_->TCustomComboBox::Items()->Delete(index);
}

void TUniComboBoxStrings::Clear() {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->Clear();
  if (!combo_->Unicode()) return combo_->TCustomComboBox::Items()->Clear();
  // Resetting the content also empties the edit, so the typed text is read first and put back
  // afterwards.
  WideString text = combo_->WideText();
  SendMessageW(combo_->Handle(), CB_RESETCONTENT, 0, 0);
  WideControlSetText(combo_, text);
  combo_->Invalidate();
}

int TUniComboBoxStrings::IndexOf(const WideString& s) const {
  if (!combo_->HandleAllocated() && combo_->savedItems_) return combo_->savedItems_->IndexOf(s);
  if (!combo_->Unicode()) return combo_->TCustomComboBox::Items()->IndexOf(WideToAnsi(s));
  // Starting at -1 searches the whole list. The comparison covers the full line but ignores case,
  // and the error result -1 doubles as "not found".
  return static_cast<int>(
      SendMessageW(combo_->Handle(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str())));
}

void TUniComboBoxStrings::SetUpdateState(bool updating) {
  // Without a window there is nothing to switch off; CreateWnd looks at the update count and
  // starts a new window without redrawing if an update is still open.
  if (!combo_->HandleAllocated()) return;
  SendMessageW(combo_->Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) combo_->Invalidate();
}

// ---- Combo box -----------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TUniCustomComboBox, TCustomComboBox)
KELNOR_IMPLEMENT(TUniComboBox, TUniCustomComboBox)

TUniCustomComboBox::TUniCustomComboBox(TComponent* owner) : TCustomComboBox(owner) {
  items_ = new TUniComboBoxStrings(this);
}

TUniCustomComboBox::~TUniCustomComboBox() {
  // The window must go while items_ is still alive, because DestroyWnd reads through it. The saved
  // items come last, since DestroyWnd may also replace them.
  Destroying();
  DestroyHandle();
  delete items_;
  delete savedItems_;
}

void TUniCustomComboBox::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, "COMBOBOX");
}

// The order matters: the text is read first, then the window is made and its edit hooked, then
// items and selection return, and the text is set last because selecting an item overwrites it.
void TUniCustomComboBox::CreateWnd() {
  WideString text = WideText();  // kept from the last window
  TCustomComboBox::CreateWnd();
  if (!Unicode()) return;
  HWND wnd = Handle();
  // The edit child: our wide procedure in front of the edit's own, set
  // through the wide function so that the child stays Unicode.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  edit_ = nullptr;
  // Only the simple and drop-down styles have an edit to hook; a drop-down list has none and gets
  // its keys in WndProc.
  if (Style() <= csSimple && GetComboBoxInfo(wnd, &info) && info.hwndItem && info.hwndItem != wnd) {
    wchar_t cls[64] = {};
    GetClassNameW(info.hwndItem, cls, 64);
    WNDCLASSW wc{};
    // The procedure to call on to comes from the window class, not from the window, so whatever
    // procedure the child carries at this moment is passed over. If the class cannot be found, the
    // child stays unhooked and edit_ stays null.
    if (GetClassInfoW(nullptr, cls, &wc)) {
      edit_ = info.hwndItem;
      editProc_ = wc.lpfnWndProc;
      // The property must be there before the procedure is swapped: ChildProc finds its combo
      // through it and would otherwise hand messages to the default window procedure, past the
      // edit's own.
      ComboChildProp().Set(edit_, this);
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TUniCustomComboBox::ChildProc));
    }
  }
  // A window made while the items are being updated starts the update
  // without redrawing too; the end of the update redraws it.
  if (items_->UpdateCount() > 0) SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
  if (savedItems_) {
    // The member is cleared at once and the local pointer owns the list from here, so it is freed
    // even when an item throws.
    TUniStringList* s = savedItems_;
    savedItems_ = nullptr;
    auto done = ScopeExit([&] { delete s; });
    for (int i = 0; i < s->Count(); ++i) {
      // A sorted combo may place the line somewhere other than i, so the object is attached at the
      // index the message returned.
      LRESULT at = SendMessageW(wnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->Get(i).c_str()));
      if (at >= 0) SendMessageW(wnd, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(s->GetObject(i)));
    }
  }
  if (savedItemIndex_ >= 0) {
    int n = items_->Count();
    // The index is held to the lines that came back: a saved 4 with 3 items selects 2. With no
    // items it becomes -1, which clears the selection.
    SendMessageW(wnd, CB_SETCURSEL, static_cast<WPARAM>(std::min(savedItemIndex_, n - 1)), 0);
  }
  savedItemIndex_ = -1;
  // Restoring the selection put an item's text into the edit.
  if (Style() <= csSimple) WideControlSetText(this, text);
}

void TUniCustomComboBox::DestroyWnd() {
  // With no window, an ANSI window or a control being torn down there is nothing to carry over, so
  // the framework's way is enough.
  if (!HandleAllocated() || !Unicode() || TearingDown()) {
    TCustomComboBox::DestroyWnd();
    return;
  }
  // The window takes its items and text with it: keep them for the next one.
  WideString text = WideControlGetText(this);
  int n = items_->Count();
  if (n > 0) {
    // The copy is built in a local list while the window still answers for the items. Selection
    // and lines must both be read before the reset below, which drops them.
    auto* saved = new TUniStringList();
    for (int i = 0; i < n; ++i) saved->AddObject(items_->Get(i), items_->GetObject(i));
    savedItemIndex_ = ItemIndex();
    SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
    delete savedItems_;
    savedItems_ = saved;
  }
  if (edit_) {
    // The edit gets its own procedure back before its window is destroyed, so its last messages no
    // longer pass through this object.
    if (IsWindow(edit_)) SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
    ComboChildProp().Remove(edit_);
  }
  edit_ = nullptr;
  TCustomComboBox::DestroyWnd();
  // Stored after the window is gone, for the next CreateWnd to pick up through WideText().
  WideControlStoreText(this, text);
}

// Finds the combo by the window property and hands the message to its ChildMessage. Exceptions
// stop here, since they must not travel through the system's message dispatch; the message then
// counts as answered with 0.
LRESULT CALLBACK TUniCustomComboBox::ChildProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* combo = static_cast<TUniCustomComboBox*>(ComboChildProp().Get(wnd));
  if (!combo) return DefWindowProcW(wnd, msg, wParam, lParam);
  WNDPROC proc = combo->editProc_;
  // This is the last message the child gets. The hook and property are removed first, and the
  // edit's procedure, read beforehand, still sees the message so that it can clean up.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    ComboChildProp().Remove(wnd);
    if (combo->edit_ == wnd) combo->edit_ = nullptr;
    return CallWindowProcW(proc, wnd, msg, wParam, lParam);
  }
  try {
    return combo->ChildMessage(wnd, msg, wParam, lParam);
  } catch (...) {
    if (Application) Application->HandleException(combo);
  }
  return 0;
}

// Takes a character from the edit through three stages: the key handler, auto-completion, then the
// edit's own procedure. Each stage may consume it. Messages other than characters go straight to
// the edit, apart from the menu keys EditMenuKey takes.
LRESULT TUniCustomComboBox::ChildMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Characters from an input method are sent again as ordinary ones, so they pass the key handler
  // and auto-completion too.
  if (msg == WM_IME_CHAR) return SendMessageW(wnd, WM_CHAR, wParam, lParam);
  if (EditMenuKey(msg, wParam, lParam)) return 0;
  if (msg != WM_CHAR) return CallWindowProcW(editProc_, wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  // A filled high word is taken as a message that is packed already and must not be packed twice.
  if (HIWORD(m.WParam) == 0) PackWideCharMessage(m);
  bool consumed = false;
  {
    // The key message is whole again on every path.
    auto unpack = ScopeExit([&] { UnpackWideCharMessage(m); });
    char key = static_cast<char>(m.WParam & 0xFF);
    if (OnKeyPress && !TearingDown()) OnKeyPress(this, key);
    if (key == 0) {
      consumed = true;
    } else {
      TakeKey(m, key);
      // Completion works on a copy because it writes a 0 over a character it used. The original
      // keeps the key for the checks and the edit below.
      TMessage copy = m;
      ComboEditAutoComplete(copy);
      consumed = GetWideCharFromMessage(copy) == 0;
    }
  }
  if (consumed) return 0;
  // Enter (13) and Escape (27) only close an open list; the edit does not see them.
  if ((m.WParam == 13 || m.WParam == 27) && DroppedDown()) {
    SetDroppedDown(false);
    return 0;
  }
  return CallWindowProcW(editProc_, wnd, WM_CHAR, m.WParam, lParam);
}

void TUniCustomComboBox::ComboEditAutoComplete(TMessage& m) {
  EditKeyPress(m, AutoCompleteKeepTypedText(), AutoCompleteUniqueOnly());
}

// Completes the edit's text for one typed character and leaves 0 in the message when the character
// was used. Backspace (8) and Escape (27) pass unchanged, and Tab (9) passes after closing an
// automatically opened list.
void TUniCustomComboBox::EditKeyPress(TMessage& m, bool keepTyped, bool uniqueOnly) {
  if (Style() > csSimple)
    throw EUniInternalError(
        "Internal Error: UniCombo_AutoCompleteKeyPress is only for csSimple and csDropDown style combo boxes.");
  if (!AutoComplete()) return;
  wchar_t ch = GetWideCharFromMessage(m);
  if (ch == 8 || ch == 27) {
    // left as they are
  } else if (ch == 9) {
    if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
  } else {
    if (AutoDropDown() && !DroppedDown()) DropDownKeepText();
    WideString text = WideControlGetText(this);
    int start = WideSelStart(), length = WideSelLength();
    // Completion runs only when the selection, or the caret, reaches the end of the text, so
    // typing in the middle is left alone. With "apple" showing and "ple" selected, start 2 plus
    // length 3 equals 5; typing p then searches for "app".
    if (start + length == static_cast<int>(text.size()) &&
        SelectMatch(text.substr(0, static_cast<size_t>(start)) + ch, keepTyped, uniqueOnly))
      ch = 0;
  }
  InitWideCharMessage(m, ch);
}

// Type-ahead for combos without an edit: the typed characters gather in searchText_, since no text
// on screen holds them. A character that finds an item is set to 0; others are left for the caller
// to pass on.
void TUniCustomComboBox::ListKeyPress(TMessage& m) {
  wchar_t ch = GetWideCharFromMessage(m);
  if (ch == 27) return;
  if (ch == 8) {
    if (!searchText_.empty()) searchText_.pop_back();
  } else if (ch == 9) {
    if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
  } else {
    if (AutoDropDown() && !DroppedDown()) SetDroppedDown(true);
    DWORD now = UniTicks();
    // After a pause of 1250 ms a new search begins. The unsigned difference stays right when the
    // clock wraps: from 0xFFFFFF00 to 0x00000100 is 512 ms, so the search goes on.
    if (now - lastSearchTime_ >= 1250) searchText_.clear();
    lastSearchTime_ = now;
    if (SelectMatch(searchText_ + ch, true, false)) {
      // The character is kept only when it leads to an item. After "ab", an x that matches nothing
      // leaves "ab", and the next letter can still continue the search.
      searchText_ += ch;
      ch = 0;
    }
  }
  InitWideCharMessage(m, ch);
}

// Finds the next item beginning with the text, ignoring case. The search starts after the given
// index and wraps round to the top, so -1 covers the list from its first line; -1 as result means
// no match.
int TUniCustomComboBox::FindString(int start, const WideString& text) {
  if (Unicode())
    return static_cast<int>(
        SendMessageW(Handle(), CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text.c_str())));
  AnsiString narrow = WideToAnsi(text);
  return static_cast<int>(
      SendMessageA(Handle(), CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(narrow.c_str())));
}

bool TUniCustomComboBox::SelectMatch(const WideString& text, bool keepTyped, bool uniqueOnly) {
  int index = FindString(-1, text);
  // Searching on from the match comes back to it only when no other item fits. With "apple" and
  // "apricot", "ap" finds 0 and then 1, so it is refused; "app" finds 0 both times and is taken.
  if (uniqueOnly && index >= 0 && FindString(index, text) != index) index = -1;
  if (index < 0) return false;
  WideString item = items_->Get(index);
  // Must be worked out before the selection moves, or the item would be compared with itself. A
  // drop-down combo compares texts, because its edit may hold text that belongs to no item.
  bool changed = Style() == csDropDown ? CompareStringW(LOCALE_USER_DEFAULT, 0, WideControlGetText(this).c_str(), -1, item.c_str(), -1) !=
                                             CSTR_EQUAL
                                       : index != ItemIndex();
  if (AutoCloseUp() && items_->IndexOf(text) >= 0) SetDroppedDown(false);
  SetItemIndex(index);
  if (Style() <= csSimple) {
    // Keeps the letters as the user typed them and takes only the rest from the item: "AP"
    // matching "apple" shows "APple".
    WideString shown = keepTyped && item.size() >= text.size() ? text + item.substr(text.size()) : item;
    WideControlSetText(this, shown);
    // Selects from the end of the typed part to the end of the text (-1), so the next character
    // replaces the suggested rest and EditKeyPress finds the typed prefix before the selection.
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(text.size(), -1));
  }
  if (changed) {
    Click();
    Select();
  }
  return true;
}

// Opening the list can make the combo replace the edit's text with a matching item, so text and
// selection are read before and restored after.
void TUniCustomComboBox::DropDownKeepText() {
  WideString text = WideControlGetText(this);
  int start = WideSelStart(), length = WideSelLength();
  SetDroppedDown(true);
  WideControlSetText(this, text);
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + length));
}

void TUniCustomComboBox::WndProc(TMessage& m) {
  // A drop-down list has no edit child, so its characters arrive here and go through the key
  // handler and ListKeyPress. What neither consumes goes to the default handler directly, past the
  // framework's own key handling.
  if (m.Msg == WM_CHAR && Style() >= csDropDownList && AutoComplete() && Unicode()) {
    char key = static_cast<char>(m.WParam & 0xFF);
    if (OnKeyPress && !TearingDown()) OnKeyPress(this, key);
    if (key == 0) {
      m.Result = 0;
      return;
    }
    TakeKey(m, key);
    ListKeyPress(m);
    if (GetWideCharFromMessage(m) == 0) {
      m.Result = 0;
      return;
    }
    DefaultHandler(m);
    return;
  }
  TCustomComboBox::WndProc(m);
}

void TUniCustomComboBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == CBN_SELCHANGE && Unicode()) {
    int i = ItemIndex();
    // The notification comes before the edit shows the chosen item, so the text is set first and
    // the handlers called below already see the new one.
    if (i >= 0) WideControlSetText(this, items_->Get(i));
    Click();
    Select();
    return;
  }
  TCustomComboBox::CNCommand(m);
}

void TUniCustomComboBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  Canvas()->FillRect(rect);
  // A negative index means there is no item to show, and only the background is painted.
  if (index >= 0) WideCanvasTextOut(Canvas(), rect.left + 2, rect.top, items_->Get(index));
}

void TUniCustomComboBox::ActionChange(TObject* sender, bool checkDefaults) {
  WideControlActionChange(this, sender, checkDefaults);
  TCustomComboBox::ActionChange(sender, checkDefaults);
}

TControlActionLink* TUniCustomComboBox::CreateActionLink() { return CreateWideActionLink(this); }

void TUniCustomComboBox::DefineProperties(TFiler* filer) {
  TCustomComboBox::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

int TUniCustomComboBox::WideSelStart() {
  if (Unicode()) {
    DWORD start = 0;
    SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
  }
  return WidePos(TControl::Text(), SelStart());
}

int TUniCustomComboBox::WideSelLength() {
  if (Unicode()) {
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
  }
  AnsiString text = TControl::Text();
  int s = SelStart();
  // Both ends are converted from the start of the text and subtracted. In double-byte text, a
  // selection of bytes 2 to 4 becomes 2 - 1 = 1 character.
  return WidePos(text, s + SelLength()) - WidePos(text, s);
}

void TUniCustomComboBox::SetWideSelStart(int v) {
  // An ANSI combo expects byte positions, so the wide one is converted. Passing the same position
  // twice sets the caret and selects nothing.
  int pos = Unicode() ? v : AnsiPos(WideControlGetText(this), v);
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(pos, pos));
}

void TUniCustomComboBox::SetWideSelLength(int v) {
  if (Unicode()) {
    int start = WideSelStart();
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + v));
    return;
  }
  WideString text = WideControlGetText(this);
  int start = WideSelStart();
  // The length in bytes depends on which characters are selected, so it is measured on the text
  // from the selection's start. The start is held to the text's size because substr throws beyond
  // it.
  SetSelLength(AnsiPos(text.substr(static_cast<size_t>(std::min<int>(start, static_cast<int>(text.size())))), v));
}

WideString TUniCustomComboBox::WideSelText() {
  if (!Unicode()) return AnsiToWide(SelText());
  if (Style() >= csDropDownList) return WideString();
  WideString text = WideControlGetText(this);
  size_t start = static_cast<size_t>(WideSelStart());
  if (start >= text.size()) return WideString();
  return text.substr(start, static_cast<size_t>(WideSelLength()));
}

void TUniCustomComboBox::AddItem(const WideString& item, TObject* object) { items_->AddObject(item, object); }

void TUniCustomComboBox::CopySelection(TWinControl* destination) {
  int i = ItemIndex();
  if (i >= 0) WideListControlAddItem(destination, items_->Get(i), items_->GetObject(i));
}

// ---- List box items ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TUniListBoxStrings, TUniStrings)

WideString TUniListBoxStrings::Get(int index) const {
  // A virtual box holds no lines of its own, so its text comes from the data handlers whether or
  // not a window exists.
  if (box_->IsVirtual()) {
    bool found = false;
    return box_->ListBoxItemDataText(index, found);
  }
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->Get(index);
  if (!box_->Unicode()) return AnsiToWide(box_->TCustomListBox::Items()->Get(index));
  bool found = false;
  WideString s = ItemTextW(box_->Handle(), LB_GETTEXTLEN, LB_GETTEXT, index, found);
  if (!found) Error("List index out of bounds (%d)", index);
  return s;
}

int TUniListBoxStrings::GetCount() const {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->Count();
  return box_->Count();
}

TObject* TUniListBoxStrings::GetObject(int index) const {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->GetObject(index);
  return box_->TCustomListBox::Items()->GetObject(index);
}

void TUniListBoxStrings::PutObject(int index, TObject* o) {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->PutObject(index, o);
  box_->TCustomListBox::Items()->PutObject(index, o);
}

// A list box has no message to change a line's text, so the line is deleted and inserted again at
// the same index, with its data and the selection put back. Inserting does not sort, so the index
// stays valid.
void TUniListBoxStrings::Put(int index, const WideString& s) {
  if (box_->IsVirtual()) return;
  if (!box_->Unicode()) return box_->TCustomListBox::Items()->Put(index, WideToAnsi(s));
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  int sel = box_->ItemIndex();
  LRESULT data = box_->GetItemData(index);
  // The data is taken off before the line is deleted, so the deletion finds no object attached to
  // it.
  box_->SetItemData(index, 0);
  Delete(index);
  Insert(index, s);
  box_->SetItemData(index, data);
  box_->SetItemIndex(sel);
}

int TUniListBoxStrings::Add(const WideString& s) {
  if (UnicodePlatform) box_->HandleNeeded();
  if (!box_->Unicode()) return box_->TCustomListBox::Items()->Add(WideToAnsi(s));
  LRESULT r = SendMessageW(box_->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  CheckInserted(r);
  return static_cast<int>(r);
}

void TUniListBoxStrings::Insert(int index, const WideString& s) {
  if (UnicodePlatform) box_->HandleNeeded();
  if (!box_->Unicode()) return box_->TCustomListBox::Items()->Insert(index, WideToAnsi(s));
  CheckInserted(SendMessageW(box_->Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())));
}

void TUniListBoxStrings::Delete(int index) {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->Delete(index);
  box_->TCustomListBox::Items()->Delete(index);
}

void TUniListBoxStrings::Clear() {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->Clear();
  box_->TCustomListBox::Items()->Clear();
}

int TUniListBoxStrings::IndexOf(const WideString& s) const {
  if (!box_->HandleAllocated() && box_->savedItems_) return box_->savedItems_->IndexOf(s);
  if (!box_->Unicode() || box_->IsVirtual()) return box_->TCustomListBox::Items()->IndexOf(WideToAnsi(s));
  return static_cast<int>(
      SendMessageW(box_->Handle(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str())));
}

void TUniListBoxStrings::Exchange(int index1, int index2) {
  if (box_->IsVirtual()) return;
  TWideStringsUpdateLock lock(this);
  int sel = box_->ItemIndex();
  // Both texts and objects are read before the first change. Put leaves a line's object where it
  // was, so the objects are exchanged separately, and the selection follows its text to the other
  // index.
  WideString a = Get(index1), b = Get(index2);
  TObject* oa = GetObject(index1);
  TObject* ob = GetObject(index2);
  Put(index1, b);
  PutObject(index1, ob);
  Put(index2, a);
  PutObject(index2, oa);
  if (sel == index1)
    box_->SetItemIndex(index2);
  else if (sel == index2)
    box_->SetItemIndex(index1);
}

void TUniListBoxStrings::Move(int curIndex, int newIndex) {
  if (box_->IsVirtual() || curIndex == newIndex) return;
  TWideStringsUpdateLock lock(this);
  box_->moving_ = true;
  // Resets the flag even when reading or inserting throws, so the box does not stay marked as
  // moving.
  auto done = ScopeExit([&] { box_->moving_ = false; });
  WideString s = Get(curIndex);
  TObject* o = GetObject(curIndex);
  PutObject(curIndex, nullptr);
  Delete(curIndex);
  // The new index counts after the removal: moving 1 to 3 in A B C D leaves A C D and then gives A
  // C D B.
  InsertObject(newIndex, s, o);
}

void TUniListBoxStrings::SetUpdateState(bool updating) {
  if (!box_->HandleAllocated()) return;
  SendMessageW(box_->Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) box_->Invalidate();
}

// ---- List box ------------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TUniCustomListBox, TCustomListBox)
KELNOR_IMPLEMENT(TUniListBox, TUniCustomListBox)

TUniCustomListBox::TUniCustomListBox(TComponent* owner) : TCustomListBox(owner) {
  items_ = new TUniListBoxStrings(this);
}

TUniCustomListBox::~TUniCustomListBox() {
  Destroying();
  DestroyHandle();
  delete items_;
  delete savedItems_;
}

void TUniCustomListBox::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, "LISTBOX");
}

void TUniCustomListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  // Saved items are put back only into a Unicode window; otherwise they stay saved.
  if (!savedItems_ || !Unicode()) return;
  HWND wnd = Handle();
  TUniStringList* s = savedItems_;
  savedItems_ = nullptr;
  auto done = ScopeExit([&] { delete s; });
  for (int i = 0; i < s->Count(); ++i) {
    LRESULT at = SendMessageW(wnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->Get(i).c_str()));
    // The object follows the index the box returned, since a sorted box may not put the line at i.
    if (at >= 0) SetItemData(static_cast<int>(at), reinterpret_cast<LRESULT>(s->GetObject(i)));
  }
  SendMessageW(wnd, LB_SETTOPINDEX, static_cast<WPARAM>(savedTopIndex_), 0);
  SetItemIndex(savedItemIndex_);
  savedTopIndex_ = 0;
  savedItemIndex_ = -1;
}

void TUniCustomListBox::DestroyWnd() {
  // A virtual box has no lines to keep and an empty one nothing to save. Otherwise lines, top line
  // and selection are all read before the reset empties the window.
  if (HandleAllocated() && Unicode() && !IsVirtual() && !TearingDown() && items_->Count() > 0) {
    auto* saved = new TUniStringList();
    for (int i = 0; i < items_->Count(); ++i) saved->AddObject(items_->Get(i), items_->GetObject(i));
    savedTopIndex_ = static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0));
    savedItemIndex_ = ItemIndex();
    SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
    delete savedItems_;
    savedItems_ = saved;
  }
  TCustomListBox::DestroyWnd();
}

// Asks the wide handler first and the framework's ANSI one only when there is no wide one. An
// index out of range, or no handler at all, leaves found false.
WideString TUniCustomListBox::ListBoxItemDataText(int index, bool& found) {
  found = false;
  if (index < 0 || index >= Count()) return WideString();
  WideString data;
  if (OnData) {
    OnData(this, index, data);
    found = true;
  } else if (TCustomListBox::OnData) {
    AnsiString ansi;
    TCustomListBox::OnData(this, index, ansi);
    data = AnsiToWide(ansi);
    found = true;
  }
  return data;
}

void TUniCustomListBox::WndProc(TMessage& m) {
  // The window of a virtual box has no strings to return, so both text messages are answered from
  // the data handlers. The result counts characters for a Unicode window and bytes for an ANSI
  // one, without the terminator that is copied along; the sender's buffer must have room for it.
  if (IsVirtual() && HandleAllocated() && (m.Msg == LB_GETTEXT || m.Msg == LB_GETTEXTLEN)) {
    bool found = false;
    WideString text = ListBoxItemDataText(static_cast<int>(m.WParam), found);
    if (!found) {
      m.Result = LB_ERR;
      return;
    }
    if (Unicode()) {
      if (m.Msg == LB_GETTEXT && m.LParam)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, reinterpret_cast<wchar_t*>(m.LParam));
      m.Result = static_cast<LRESULT>(text.size());
    } else {
      AnsiString narrow = WideToAnsi(text);
      if (m.Msg == LB_GETTEXT && m.LParam)
        std::copy(narrow.c_str(), narrow.c_str() + narrow.size() + 1, reinterpret_cast<char*>(m.LParam));
      m.Result = static_cast<LRESULT>(narrow.size());
    }
    return;
  }
  TCustomListBox::WndProc(m);
}

void TUniCustomListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (TCustomListBox::OnDrawItem) {
    TCustomListBox::OnDrawItem(this, index, rect, state);
    return;
  }
  Canvas()->FillRect(rect);
  if (index < items_->Count()) {
    // The 2-pixel margin sits where the text starts: the right edge when
    // the list aligns right to left.
    RECT r = rect;
    if (UseRightToLeftAlignment())
      r.right -= 2;
    else
      r.left += 2;
    WideString s = items_->Get(index);
    HDC dc = Canvas()->Handle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Canvas()->Font()->Color()));
    WideDrawText(dc, s.c_str(), static_cast<int>(s.size()), &r,
                 DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
  }
}

void TUniCustomListBox::ActionChange(TObject* sender, bool checkDefaults) {
  WideControlActionChange(this, sender, checkDefaults);
  TCustomListBox::ActionChange(sender, checkDefaults);
}

TControlActionLink* TUniCustomListBox::CreateActionLink() { return CreateWideActionLink(this); }

void TUniCustomListBox::DefineProperties(TFiler* filer) {
  TCustomListBox::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TUniCustomListBox::AddItem(const WideString& item, TObject* object) { items_->AddObject(item, object); }

void TUniCustomListBox::CopySelection(TWinControl* destination) {
  // With multiple selection the item index tells only which line has the focus, so each line is
  // asked whether it is selected.
  if (MultiSelect()) {
    for (int i = 0; i < items_->Count(); ++i)
      if (Selected(i)) WideListControlAddItem(destination, items_->Get(i), items_->GetObject(i));
  } else if (ItemIndex() >= 0) {
    WideListControlAddItem(destination, items_->Get(ItemIndex()), items_->GetObject(ItemIndex()));
  }
}

void WideListControlAddItem(TWinControl* control, const WideString& item, TObject* object) {
  // The wide interface is tried first, because a control that also derives from a framework list
  // class would otherwise get its text narrowed. A control of none of these kinds is left
  // unchanged.
  if (auto* wide = dynamic_cast<IWideListControl*>(control)) {
    wide->AddItem(item, object);
  } else if (auto* list = dynamic_cast<TCustomListBox*>(control)) {
    list->Items()->AddObject(WideToAnsi(item), object);
  } else if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
    combo->Items()->AddObject(WideToAnsi(item), object);
  }
}

// ---- Edit helpers --------------------------------------------------------------------------------

void WideEditCreateWindowHandle(TCustomEdit* edit, const TCreateParams& params) {
  // An ANSI edit made read-only from the start does not show double-byte
  // text on a Far-East system; it is made read-only once it exists.
  if (!UnicodePlatform && FarEastLocale && (params.Style & ES_READONLY)) {
    // The style is dropped from a copy, as the caller's parameters are constant, and the window is
    // switched to read-only by message below.
    TCreateParams writable = params;
    writable.Style &= ~static_cast<DWORD>(ES_READONLY);
    CreateUnicodeWindowHandle(edit, writable, "EDIT");
    SendMessageA(edit->Handle(), EM_SETREADONLY, TRUE, 0);
    return;
  }
  CreateUnicodeWindowHandle(edit, params, "EDIT");
}

int WideEditGetSelStart(TCustomEdit* edit) {
  if (!UnicodePlatform) return WidePos(edit->TControl::Text(), edit->SelStart());
  DWORD start = 0;
  // The position comes through the pointer because the message's own result has only 16 bits for
  // each end.
  SendMessageW(edit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<int>(start);
}

int WideEditGetSelLength(TCustomEdit* edit) {
  if (!UnicodePlatform) return static_cast<int>(AnsiToWide(edit->SelText()).size());
  DWORD start = 0, end = 0;
  SendMessageW(edit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void WideEditSetSelStart(TCustomEdit* edit, int position) {
  if (!UnicodePlatform) return edit->SetSelStart(AnsiPos(WideControlGetText(edit), position));
  SendMessageW(edit->Handle(), EM_SETSEL, static_cast<WPARAM>(position), static_cast<LPARAM>(position));
}

void WideEditSetSelLength(TCustomEdit* edit, int length) {
  if (!UnicodePlatform) {
    WideString text = WideControlGetText(edit);
    // Held to the text's size, since substr throws when the start lies beyond the end.
    size_t start = std::min(text.size(), static_cast<size_t>(WideEditGetSelStart(edit)));
    return edit->SetSelLength(AnsiPos(text.substr(start), length));
  }
  int start = WideEditGetSelStart(edit);
  SendMessageW(edit->Handle(), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(start + length));
}

WideString WideEditGetSelText(TCustomEdit* edit) {
  if (!UnicodePlatform) return AnsiToWide(edit->SelText());
  WideString text = WideControlGetText(edit);
  size_t start = static_cast<size_t>(WideEditGetSelStart(edit));
  if (start >= text.size()) return WideString();
  return text.substr(start, static_cast<size_t>(WideEditGetSelLength(edit)));
}

namespace {
// The framework's property holds one byte, so a wider character is represented there by an
// asterisk: U+25CF becomes '*', while '#' stays '#'.
char AnsiPasswordChar(wchar_t c) { return c < 256 ? static_cast<char>(c) : '*'; }
}  // namespace

// Finds out whether the framework's property was changed on its own. With U+25CF stored, a
// property of '*' still agrees and the wide character is returned; a property of '#' does not, and
// '#' replaces it. The cast through unsigned char keeps 0xE9 at 0x00E9 instead of extending its
// sign.
wchar_t WideEditGetPasswordChar(TCustomEdit* edit, wchar_t& stored) {
  if (edit->PasswordChar() != AnsiPasswordChar(stored))
    stored = static_cast<wchar_t>(static_cast<unsigned char>(edit->PasswordChar()));
  return stored;
}

void WideEditSetPasswordChar(TCustomEdit* edit, wchar_t& stored, wchar_t ch) {
  if (ch == WideEditGetPasswordChar(edit, stored)) return;
  stored = ch;
  // A reference to the control's own field: clearing it makes the control look windowless while
  // the framework takes the narrow character, and the scope exit puts the window back even if that
  // throws.
  HWND& handle = WinControlAccess::Handle(edit);
  HWND wnd = handle;
  bool wide = UnicodePlatform && wnd;
  {
    // The framework must not touch the window: the wide character follows.
    if (wide) handle = nullptr;
    auto restore = ScopeExit([&] { handle = wnd; });
    edit->SetPasswordChar(AnsiPasswordChar(ch));
  }
  if (wide) {
    // Sent only after the handle is restored, so the wide character is the last one the window
    // receives.
    SendMessageW(wnd, EM_SETPASSWORDCHAR, ch, 0);
    edit->Invalidate();
  }
}

// Gives an existing window the stored wide character, first brought in line with the framework's
// property. Without a window, or on an ANSI platform, it does nothing.
void WideEditApplyPasswordChar(TCustomEdit* edit, wchar_t& stored) {
  if (UnicodePlatform && edit->HandleAllocated())
    SendMessageW(edit->Handle(), EM_SETPASSWORDCHAR, WideEditGetPasswordChar(edit, stored), 0);
}

}  // namespace kelnor
