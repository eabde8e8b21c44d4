// The combo box's edit style: the inner edit over the item area, the
// filter its messages pass through, and completion from the items.
#include "framework/base/Guards.h"
#include "skin/controls/SkinComboBox.h"
#include "skin/controls/SkinComboBoxInternal.h"

namespace kelnor {

using namespace combo_detail;

void TskSkinCustomComboBox::SetStyle(TskSkinCustomComboBoxStyle value) {
  // Running the switch again would put a second edit beside the first.
  if (value == style_) return;
  // The new style is stored before the edit is made or freed, so code reached from those steps
  // already sees it.
  style_ = value;
  // The focus is read now because rebuilding the window further down loses it.
  const bool hadFocus = Focused();
  if (value == spcbEditStyle) {
    CreateEdit();
    // At run time the edit takes over the control's tab stop, so Tab stops once and lands where
    // the typing goes. A control without a tab stop gives the edit none either.
    if (!Designing()) {
      if (TabStop()) {
        SetTabStop(false);
        edit_->SetTabStop(true);
      } else {
        edit_->SetTabStop(false);
      }
    }
    edit_->SetText(WideText());
  } else if (edit_) {
    FreeEdit();
  }
  CalcRects();
  if (HandleAllocated()) RecreateWnd();
  // The new window has lost the focus the control had: it goes to the edit.
  if (edit_ && hadFocus && edit_->CanFocus()) edit_->SetFocus();
  Repaint();
}

void TskSkinCustomComboBox::CreateEdit() {
  TskCustomEdit* e = useNumericEdit_ ? new TskSkinNumEdit(this) : new TskCustomEdit(this);
  edit_ = e;
  e->SetParent(this);
  e->SetColor(defaultColor_);
  // The size is not left to the edit: CalcRects sets its bounds from the item area and the font
  // height.
  e->SetAutoSize(false);
  e->SetHideSelection(hideSelection_);
  e->SetVisible(true);
  // The edit's own procedure has to be saved before it is replaced: EditWindowProc passes messages
  // on to it, and FreeEdit puts it back before deleting the edit.
  oldEditProc_ = e->WindowProc();
  e->SetWindowProc(TWndMethod(this, &TskSkinCustomComboBox::EditWindowProc));
  e->CancelModeEvent = TskCancelModeEvent(this, &TskSkinCustomComboBox::EditCancelMode);
  e->OnChange = TNotifyEvent(this, &TskSkinCustomComboBox::EditChange);
  e->OnKeyDown = TKeyEvent(this, &TskSkinCustomComboBox::EditKeyDown);
  e->OnKeyPress = TKeyPressEvent(this, &TskSkinCustomComboBox::EditKeyPress);
  e->OnKeyUp = TKeyEvent(this, &TskSkinCustomComboBox::EditKeyUp);
  e->SetCharCase(charCase_);
  const bool record = skinRecordIndex_ != -1 && hasComboRecord_;
  TFont* f = e->Font();
  if (record) {
    f->SetStyle(fontStyle_);
    f->SetColor(fontColor_);
    f->SetHeight(fontHeight_);
    f->SetName(fontName_);
  } else {
    f->SetName(Font()->Name());
    f->SetStyle(Font()->Style());
    f->SetColor(Font()->Color());
    f->SetHeight(Font()->Height());
  }
  if (record) e->SwitchTransparency(true);
  // The areas are worked out only after the font is set, because AdjustEditHeight measures the
  // edit's font.
  CalcRects();
}

// The pointer is cleared before the edit is hidden. Messages sent while it goes away then find no
// edit in EditWindowProc and pass straight to the old procedure, and EditChange returns at once.
void TskSkinCustomComboBox::FreeEdit() {
  if (!edit_) return;
  TskCustomEdit* e = edit_;
  edit_ = nullptr;
  e->SetVisible(false);
  e->SetWindowProc(oldEditProc_);
  delete e;
}

// Moving to one of the combo box's own parts keeps the list open; anything else, or no known
// cause, closes it without accepting the row.
void TskSkinCustomComboBox::EditCancelMode(TControl* causing) {
  if (!causing || !IsOwnPart(causing)) CloseList(false);
}

// The edit's key events are raised as the combo box's own, with the combo box as sender, so a
// handler need not know that an inner edit exists.
void TskSkinCustomComboBox::EditKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (OnKeyDown && !TearingDown()) OnKeyDown(this, key, shift);
}

void TskSkinCustomComboBox::EditKeyPress(TObject*, char& key) {
  if (OnKeyPress && !TearingDown()) OnKeyPress(this, key);
}

void TskSkinCustomComboBox::EditKeyUp(TObject*, WORD& key, TShiftState shift) {
  if (OnKeyUp && !TearingDown()) OnKeyUp(this, key, shift);
}

// An index of 0 or -1 has no row above it and changes nothing. Without update only the list's row
// moves, and text and OnClick are left alone.
void TskSkinCustomComboBox::EditSelectPrior(bool update) {
  const int i = list_->ItemIndex();
  if (i <= 0) return;
  list_->SetItemIndex(i - 1);
  if (!update) return;
  SetText(ItemText(i - 1));
  if (edit_) edit_->SelectAll();
  if (OnClick && !TearingDown()) OnClick(this);
}

void TskSkinCustomComboBox::EditSelectNext(bool update) {
  const int i = list_->ItemIndex();
  // With nothing selected the index is -1, so the step leads to row 0. In an empty list the test
  // reads -1 >= -1 and returns.
  if (i >= Items()->Count() - 1) return;
  list_->SetItemIndex(i + 1);
  if (!update) return;
  SetText(ItemText(i + 1));
  if (edit_) edit_->SelectAll();
  if (OnClick && !TearingDown()) OnClick(this);
}

void TskSkinCustomComboBox::EditChange(TObject*) {
  if (!edit_) return;
  updatingFromEdit_ = true;
  // The flag is lowered on every way out, also when a handler throws.
  auto done = ScopeExit([this] { updatingFromEdit_ = false; });
  const WideString text = edit_->WideText();
  if (!text.empty()) {
    const int found = FindPrefix(-1, text);
    if (found >= 0) {
      // With completion the matching row is selected; without it the list only scrolls to the
      // match, which needs an existing window.
      if (autoComplete_)
        list_->SetItemIndex(found);
      else if (list_->ListBox()->HandleAllocated())
        list_->ListBox()->SetTopIndex(found);
    }
  }
  SetText(edit_->WideText());
}

void TskSkinCustomComboBox::AutoCompleteEdit() {
  const DWORD now = ClockTicks();
  // A key released within 200 ms of the last completion starts no new one. The unsigned difference
  // stays right when the tick counter wraps.
  if (now - lastSearchTime_ <= 200) return;
  lastSearchTime_ = now;
  const WideString text = WideText();
  if (text.empty() || !edit_) return;
  const int found = text.size() == 1 ? FindPrefix(list_->ItemIndex(), text) : FindPrefix(-1, text);
  if (found < 0) return;
  const int typed = static_cast<int>(text.size());
  SetItemIndex(found);
  // Selecting runs OnClick and Change, and a handler there may have switched the style and freed
  // the edit.
  if (!edit_) return;
  // The typed part stays; the completed tail is selected.
  edit_->SetSelStart(typed);
  edit_->SetSelLength(static_cast<int>(edit_->WideText().size()) - typed);
}

// Breaking out of the switch hands the message on to the edit's own procedure; returning from
// inside it means that the edit must not see it, or has already seen it.
void TskSkinCustomComboBox::EditWindowProc(TMessage& m) {
  if (!edit_) {
    oldEditProc_(m);
    return;
  }
  switch (m.Msg) {
    case WM_SETFOCUS:
      if (HasActiveSkinRect()) {
        SetEditColor(activeFontColor_);
        Invalidate();
      }
      break;
    case WM_KILLFOCUS:
      CloseList(false);
      if (HasActiveSkinRect()) {
        SetEditColor(fontColor_);
        Invalidate();
      }
      break;
    case WM_KEYDOWN:
      switch (m.WParam) {
        case VK_RETURN:
          if (droppedDown_) CloseList(true);
          break;
        case VK_ESCAPE:
          if (droppedDown_) CloseList(false);
          break;
        case VK_PRIOR:
          if (droppedDown_) list_->SetItemIndex(std::max(0, list_->ItemIndex() - dropDownCount_ - 1));
          break;
        case VK_NEXT:
          if (droppedDown_)
            list_->SetItemIndex(std::min(Items()->Count() - 1, list_->ItemIndex() + dropDownCount_ - 1));
          break;
        // The edit does not get the Up and Down keys, which would also move its caret.
        case VK_UP:
          EditSelectPrior(true);
          return;
        case VK_DOWN:
          EditSelectNext(true);
          return;
        default:
          break;
      }
      break;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
      const BYTE charset = GetTextCharset();
      const bool doubleByte =
          charset == SHIFTJIS_CHARSET || charset == GB2312_CHARSET || charset == CHINESEBIG5_CHARSET;
      // Key releases with Alt held matter only for the double-byte character sets.
      if (m.Msg == WM_SYSKEYUP && !doubleByte) break;
      const WPARAM key = m.WParam;
      if (doubleByte) {
        if (key == VK_DELETE || key == VK_BACK) break;
        if (edit_->HandleAllocated())
          SendMessageA(edit_->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(""));
      } else if (key < 48) {
        break;
      }
      // The edit handles the release first; completion then works on its text, and the return
      // keeps the message from being passed on twice.
      oldEditProc_(m);
      if (autoComplete_) AutoCompleteEdit();
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (droppedDown_) CloseList(false);
      break;
    case WM_MOUSEWHEEL:
      // The wheel distance is signed, and negative means towards the user, so one row down. While
      // the list is open only its row moves; the text and OnClick wait.
      if (static_cast<short>(HIWORD(m.WParam)) < 0)
        EditSelectNext(!droppedDown_);
      else
        EditSelectPrior(!droppedDown_);
      break;
    default:
      break;
  }
  oldEditProc_(m);
}

}  // namespace kelnor
