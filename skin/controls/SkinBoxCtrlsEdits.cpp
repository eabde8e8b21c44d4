// The edits that live inside skinned controls.
#include <windowsx.h>

#include "framework/base/FreedWatch.h"
#include "framework/ui/Clipbrd.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "unicode/UniStdCtrls.h"

namespace kelnor {

namespace {

// One pointer shared by every edit, read anew on each menu request, so a change of hook takes
// effect with the next request.
TskEditMenuHook* editMenuHook = nullptr;

// The program's own texts of the context menu, used when the skin has none.
struct MenuText {
  const char* name;
  const char* fallback;
};
constexpr MenuText kUndo{"EDIT_UNDO", "Undo"}, kCut{"EDIT_CUT", "Cut"}, kCopy{"EDIT_COPY", "Copy"},
    kPaste{"EDIT_PASTE", "Paste"}, kDelete{"EDIT_DELETE", "Delete"}, kSelectAll{"EDIT_SELECTALL", "Select All"};

// The skin's text is widened in the charset the skin's texts are given in.
WideString MenuCaption(TskSkinData* skin, const MenuText& t) {
  // The skin's string wins only when it is not empty. A null skin, a skin without string data and
  // an empty string all end at the built-in fallback.
  if (skin && skin->ResourceStrData()) {
    const WideString s = skin->ResourceStrData()->GetWideResStr(t.name);
    if (!s.empty()) return s;
  }
  return AnsiToWide(t.fallback);
}

}  // namespace

TskEditMenuHook* EditMenuHook() { return editMenuHook; }
void SetEditMenuHook(TskEditMenuHook* hook) { editMenuHook = hook; }

// ---- TskCustomEdit ------------------------------------------------------------------

KELNOR_IMPLEMENT(TskCustomEdit, TCustomMaskEdit)

TskCustomEdit::TskCustomEdit(TComponent* owner) : TCustomMaskEdit(owner) {
  SetControlStyle(ControlStyle() | csOpaque);
}

TskCustomEdit::~TskCustomEdit() {
  Destroying();
  FreeContextMenu();
}

// Works with no menu as well, since deleting null does nothing. Resetting the pointer lets this
// run again from a rebuild, a finished command or the destructor.
void TskCustomEdit::FreeContextMenu() {
  delete contextMenu_;
  contextMenu_ = nullptr;
}

void TskCustomEdit::Notification(TComponent* component, TOperation operation) {
  TCustomMaskEdit::Notification(component, operation);
  // The menu can be destroyed by others before the edit. Dropping the pointer here keeps
  // FreeContextMenu from deleting it a second time.
  if (operation == opRemove && component == contextMenu_) contextMenu_ = nullptr;
}

void TskCustomEdit::CreateWindowHandle(const TCreateParams& params) { WideEditCreateWindowHandle(this, params); }

void TskCustomEdit::CreateParams(TCreateParams& params) {
  TCustomMaskEdit::CreateParams(params);
  params.Style &= ~WS_BORDER;
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
  if (transparentMode_) params.ExStyle |= WS_EX_TRANSPARENT;
  // ES_PASSWORD works only in a single-line edit control, so the two styles exclude each other and
  // a password character decides which one is set.
  if (PasswordChar())
    params.Style |= ES_PASSWORD;
  else
    params.Style |= ES_MULTILINE;
}

// WS_EX_TRANSPARENT is put in by CreateParams, so the flag must be stored before the window is
// recreated.
void TskCustomEdit::SwitchTransparency(bool on) {
  transparentMode_ = on;
  RecreateWnd();
}

// A transparent edit shows its parent's picture, so the parent must repaint the area underneath
// before the edit draws its text again. Without that, old letters would stay visible below the new
// ones.
void TskCustomEdit::Invalidate() {
  if (!transparentMode_) {
    TCustomMaskEdit::Invalidate();
    return;
  }
  if (!Parent() || !HandleAllocated()) return;
  if (Parent()->HandleAllocated()) {
    RECT r;
    GetClientRect(Handle(), &r);
    // Converts both corners of the rectangle at once. For a borderless 80 by 20 edit at (10, 5) in
    // its parent, (0, 0, 80, 20) becomes (10, 5, 90, 25).
    MapWindowPoints(Handle(), Parent()->Handle(), reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(Parent()->Handle(), &r, TRUE);
  }
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TskCustomEdit::Change() {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TCustomMaskEdit::Change();
  if (self.Freed()) return;
  if (transparentMode_) Invalidate();
}

void TskCustomEdit::WMSetFont(TMessage& m) {
  // The control takes the font first, because a font change can reset the margins. They are then
  // set to 2 pixels on the left and 0 on the right.
  DefaultHandler(m);
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 0));
}

void TskCustomEdit::WMChar(TMessage& m) {
  const char c = static_cast<char>(m.WParam);
  if (c == VK_ESCAPE || c == VK_RETURN) {
    // The form's dialog keys: they never reach the text.
    char key = c;
    const TFreedWatch self{this};
    if (OnKeyPress && !TearingDown()) OnKeyPress(this, key);
    if (self.Freed()) return;
    // Escape first undoes a changed masked entry, as the incomplete-entry
    // error tells the user; with nothing to undo it is the form's.
    if (key == VK_ESCAPE && IsMasked() && !ReadOnly() && !skinReadOnly_ && HandleAllocated() && Modified()) {
      Reset();
      return;
    }
    if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, static_cast<WPARAM>(c), m.LParam);
    return;
  }
  if (skinReadOnly_) return;
  TCustomMaskEdit::WMChar(m);
}

void TskCustomEdit::WMKeyDown(TMessage& m) {
  // Delete arrives as a key press without a character message, so the check in WMChar can't stop
  // it. Arrows and other navigation keys still pass.
  if (skinReadOnly_ && m.WParam == VK_DELETE) return;
  TCustomMaskEdit::WMKeyDown(m);
  if (transparentMode_) Invalidate();
}

// Serves cut, paste, clear and undo alike; when read-only, the message is swallowed before the
// control sees it. WM_COPY is not routed here, so copying stays possible.
void TskCustomEdit::WMEditChange(TMessage& m) {
  if (skinReadOnly_) return;
  TCustomMaskEdit::WMEditCommand(m);
  if (transparentMode_) Invalidate();
}

// Not subject to SkinReadOnly: the program can still set the text of an edit the user can't
// change.
void TskCustomEdit::WMSetText(TMessage& m) {
  DefaultHandler(m);
  if (transparentMode_) Invalidate();
}

// After a move, a different part of the parent's picture lies behind the text.
void TskCustomEdit::WMMove(TMessage& m) {
  DefaultHandler(m);
  if (transparentMode_) Invalidate();
}

void TskCustomEdit::WMKillFocus(TMessage& m) {
  TCustomMaskEdit::WMKillFocus(m);
  if (transparentMode_) Invalidate();
}

void TskCustomEdit::WMSetFocus(TMessage& m) {
  TCustomMaskEdit::WMSetFocus(m);
  if (transparentMode_) Invalidate();
  if (AutoSelect()) SelectAll();
}

void TskCustomEdit::WMLButtonDown(TMessage& m) {
  TCustomMaskEdit::WMLButtonDown(m);
  leftButtonDown_ = true;
  if (transparentMode_) Invalidate();
}

void TskCustomEdit::WMLButtonUp(TMessage& m) {
  TCustomMaskEdit::WMLButtonUp(m);
  leftButtonDown_ = false;
}

void TskCustomEdit::WMMouseMove(TMessage& m) {
  TCustomMaskEdit::WMMouseMove(m);
  // The selection grows over a transparent background.
  if (leftButtonDown_ && transparentMode_) Invalidate();
}

void TskCustomEdit::WMEraseBkgnd(TMessage& m) {
  if (transparentMode_) {
    Invalidate();
    // A nonzero result tells Windows the background is done, so nothing is filled over the
    // parent's picture.
    m.Result = 1;
    return;
  }
  TCustomMaskEdit::WMEraseBkgnd(m);
}

// In transparent mode the null brush leaves the background unfilled, and the transparent
// background mode keeps boxes from being drawn behind the letters. The static variant arrives when
// the edit is disabled or read-only.
void TskCustomEdit::CNCtlColor(TMessage& m) {
  if (!transparentMode_) {
    TCustomMaskEdit::CNCtlColor(m);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void TskCustomEdit::CMCancelMode(TMessage& m) {
  DefaultHandler(m);
  if (CancelModeEvent) CancelModeEvent(reinterpret_cast<TControl*>(m.LParam));
}

bool TskCustomEdit::HasSelection() {
  // Both stay 0 without a window, which reads as no selection. The end is exclusive: selecting
  // "23" in "12345" gives 1 and 3, while a bare caret gives equal values.
  DWORD start = 0, end = 0;
  if (HandleAllocated()) SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start < end;
}

void TskCustomEdit::BuildContextMenu() {
  FreeContextMenu();
  TskEditMenuHook* hook = editMenuHook;
  if (!hook) return;
  TCustomForm* parentForm = GetParentForm(this);
  TCustomForm* form = parentForm;
  // For an MDI child the menu is shown for the main form, but the skin texts below still come from
  // the child itself.
  if (form && form->FormStyle() == fsMDIChild && Application->MainForm()) form = Application->MainForm();
  contextMenu_ = hook->NewSkinPopupMenu(this, form);
  if (!contextMenu_) return;
  // Asks for the opRemove notice that Notification uses to clear the pointer.
  contextMenu_->FreeNotification(this);
  TskSkinData* skin = parentForm ? hook->FormSkinData(parentForm) : nullptr;
  DWORD start = 0, end = 0;
  if (HandleAllocated()) SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selected = start < end;
  const int length = static_cast<int>(WideText().size());
  bool clipboardText = IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT);
  auto add = [&](const WideString& caption, bool enabled, void (TskCustomEdit::*action)()) {
    auto* item = new TMenuItem(contextMenu_);
    item->SetCaption(caption);
    item->SetEnabled(enabled);
    // Capturing this is sound because the destructor frees the menu, and its items with it.
    // Separators pass a null action and get no handler.
    if (action) item->OnClick = [this, action](TObject*) { (this->*action)(); };
    contextMenu_->Items()->Add(item);
  };
  add(MenuCaption(skin, kUndo), CanUndo(), &TskCustomEdit::Undo);
  add(L"-", true, nullptr);
  add(MenuCaption(skin, kCut), selected && !skinReadOnly_, &TskCustomEdit::CutToClipboard);
  add(MenuCaption(skin, kCopy), selected, &TskCustomEdit::CopyToClipboard);
  add(MenuCaption(skin, kPaste), clipboardText && !skinReadOnly_, &TskCustomEdit::PasteFromClipboard);
  add(MenuCaption(skin, kDelete), selected && !skinReadOnly_, &TskCustomEdit::ClearSelection);
  add(L"-", true, nullptr);
  // With five characters, only a selection from 0 to 5 disables the item. Empty text gives 0, 0
  // and length 0, so it is disabled there too.
  const bool allSelected = start == 0 && static_cast<int>(end) == length;
  add(MenuCaption(skin, kSelectAll), !allSelected, &TskCustomEdit::SelectAll);
}

void TskCustomEdit::WMContextMenu(TMessage& m) {
  // Without the skinned menus (or with a menu of the edit's own) the
  // platform's handling shows the standard menu.
  if (PopupMenu() || !editMenuHook) {
    TCustomMaskEdit::WMContextMenu(m);
    return;
  }
  BuildContextMenu();
  if (!contextMenu_) return;
  POINT at{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  if (at.x < 0 || at.y < 0) {
    // A keyboard request: the centre of the edit.
    at = POINT{Width() / 2, Height() / 2};
    if (HandleAllocated()) ::ClientToScreen(Handle(), &at);
  }
  TCustomForm* form = GetParentForm(this);
  if (form && form->FormStyle() == fsMDIChild && Application->MainForm()) form = Application->MainForm();
  editMenuHook->PopupFromEdit(contextMenu_, form, at);
}

// The menu has to outlive the click, since its item's handler is still running then. If no item is
// chosen, it stays until the next request or the destructor.
void TskCustomEdit::WMMenuCommandDone(TMessage&) { FreeContextMenu(); }

// ---- TskSkinNumEdit -----------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinNumEdit, TskCustomEdit)

TskSkinNumEdit::TskSkinNumEdit(TComponent* owner) : TskCustomEdit(owner) {}

bool TskSkinNumEdit::AcceptNumChar(char c) {
  // Unsigned, so that characters from 128 up don't turn negative and pass as control characters.
  const unsigned char u = static_cast<unsigned char>(c);
  const char separator = FormatSettings().DecimalSeparator;
  const bool control = u < 32 && c != '\r';
  bool valid = control || c == '-' || (c >= '0' && c <= '9') || (floatMode_ && c == separator);
  // With typing off, Backspace and all printable characters are refused, while other control codes
  // such as Ctrl+C (3) still pass.
  if (!allowTyping_ && valid && (c == '\b' || u >= 32)) valid = false;
  const AnsiString text = Text();
  // One separator and one minus at most: in float mode with "." as separator, "1.5" refuses
  // another "." but still takes a "-".
  if (valid && floatMode_ && c == separator && text.find(separator) != AnsiString::npos) valid = false;
  if (valid && c == '-' && text.find('-') != AnsiString::npos) valid = false;
  return valid;
}

void TskSkinNumEdit::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_UP) {
    if (OnStepUp) OnStepUp(this);
    // Zeroing the key marks it as handled even when no step handler is set, and the base class
    // never sees it.
    key = 0;
    return;
  }
  if (key == VK_DOWN) {
    if (OnStepDown) OnStepDown(this);
    key = 0;
    return;
  }
  TskCustomEdit::KeyDown(key, shift);
}

// A refused character is zeroed and answered with a beep, so the base class and its key handling
// are skipped.
void TskSkinNumEdit::KeyPress(char& key) {
  if (!AcceptNumChar(key)) {
    key = 0;
    MessageBeep(MB_OK);
  }
  if (key) TskCustomEdit::KeyPress(key);
}

void TskSkinNumEdit::WMMouseWheel(TMessage& m) {
  // The wheel distance is the signed high word; without the cast to short, 0xFF88 would read as
  // 65416 instead of -120.
  const short delta = static_cast<short>(HIWORD(m.WParam));
  if (delta < 0) {
    if (OnStepUp) OnStepUp(this);
  } else {
    if (OnStepDown) OnStepDown(this);
  }
  m.Result = 1;
}

void TskSkinNumEdit::CMMouseEnter(TMessage& m) {
  TskCustomEdit::CMMouseEnter(m);
  if (OnEditMouseEnter && !TearingDown()) OnEditMouseEnter(this);
}

void TskSkinNumEdit::CMMouseLeave(TMessage& m) {
  TskCustomEdit::CMMouseLeave(m);
  if (OnEditMouseLeave && !TearingDown()) OnEditMouseLeave(this);
}

}  // namespace kelnor
