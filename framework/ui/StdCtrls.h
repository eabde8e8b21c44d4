// The standard controls: labels, edits and memos, buttons, check boxes and
// radio buttons, group boxes, combo boxes and list boxes. The windowed
// ones are the system classes ("EDIT", "BUTTON", "COMBOBOX", "LISTBOX")
// under our own window procedure; their notifications come back to them
// reflected (CN_COMMAND, CN_DRAWITEM, CN_MEASUREITEM).
#pragma once

#include <vector>

#include "framework/base/Alignment.h"
#include "framework/base/Strings.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"

namespace kelnor {

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// Controls know only the first two border styles of a form.
using TBorderStyle = TFormBorderStyle;

// Owner-draw state of an item (a set of the ODS_ flags).
enum : unsigned {
  // The values equal the Windows ODS_ bits one for one, so an item state can be tested against
  // them without a table. The gap before 4096 is the system's own: ODS_COMBOBOXEDIT is 0x1000. A
  // selected row with the focus has 1 + 16 = 17, so test single bits with & and do not compare the
  // whole set.
  odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32,
  odHotLight = 64, odInactive = 128, odNoAccel = 256, odNoFocusRect = 512, odComboBoxEdit = 4096,
};
using TOwnerDrawState = unsigned;
TOwnerDrawState OwnerDrawStateOf(UINT itemState);

// ---- Label ----------------------------------------------------------------------------

class TCustomLabel : public TGraphicControl {
  KELNOR_CLASS(TCustomLabel, TGraphicControl)
 public:
  explicit TCustomLabel(TComponent* owner = nullptr);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  // There is no field behind this property. It is the absence of csOpaque in controlStyle_, so
  // code that changes that flag directly changes the answer here too.
  bool Transparent() const { return (controlStyle_ & csOpaque) == 0; }
  void SetTransparent(bool v);
  // Ends a text that does not fit with "..." (single line only).
  bool EndEllipsis() const { return endEllipsis_; }
  void SetEndEllipsis(bool v);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return focusControl_; }
  // The label does not own this control: it keeps a bare pointer and declares no destructor to
  // free it. The control may go first, so the pointer has to be dropped when Notification reports
  // its removal.
  void SetFocusControl(TWinControl* c);
  void SetAutoSize(bool v) override;

 protected:
  void Paint() override;
  // Both sizes are passed by reference so that the label can put its own measurements in place of
  // the proposed ones. The measuring goes with DoDrawText and DT_CALCRECT, so an override of
  // DoDrawText has to honour that flag and write the size to its rectangle, or the size and the
  // picture disagree.
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  // Draws (or, with DT_CALCRECT in flags, measures) the caption.
  virtual void DoDrawText(RECT& rect, UINT flags);
  // Virtual so that a descendant can show a text other than the caption. Painting and measuring
  // must both use the same text.
  virtual AnsiString GetLabelText();
  void Notification(TComponent* c, TOperation op) override;

 protected:
  // The measured size of a caption depends on its text and on its font, which is why the label
  // listens for both changes.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar))
  void CMTextChanged(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMDialogChar(TMessage& m);

 private:
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  bool endEllipsis_ = false;
  // While this is true an ampersand marks the accelerator instead of being shown: "&Name" appears
  // as Name with the N underlined.
  bool showAccelChar_ = true;
  TWinControl* focusControl_ = nullptr;
};

// Adds nothing but a class of its own and inherits the constructors. Behaviour shared by all
// labels belongs in TCustomLabel; the other short classes that only inherit constructors follow
// the same pattern.
class TLabel : public TCustomLabel {
  KELNOR_CLASS(TLabel, TCustomLabel)
 public:
  using TCustomLabel::TCustomLabel;
};

// ---- Edit and memo --------------------------------------------------------------------

class TCustomEdit : public TWinControl {
  KELNOR_CLASS(TCustomEdit, TWinControl)
 public:
  explicit TCustomEdit(TComponent* owner = nullptr);

  // Like the other inline getters here, this reads a field and does not ask the window. An
  // EM_SETREADONLY sent straight to the window would leave the field behind, so changes have to go
  // through the setter.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  // Starts at 0. For the system edit a limit of 0 means its own largest length, not an empty text.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  // Zero means that no password character is set and the text is shown as typed.
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase v);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  bool AutoSelect() const { return autoSelect_; }
  // Stores the flag only; the present selection stays as it is.
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  // Not a plain field read like the getters above. The system edit keeps a modify flag of its own
  // and sets it when the user types, so modified_ alone cannot answer for a live window.
  bool Modified();
  void SetModified(bool v);

  // The selection has no field in this class, because the user moves it in the window at any time.
  // It is given as a start and a length where the system edit works with a start and an end: a
  // selection from 3 to 8 is SelStart 3 and SelLength 5.
  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  AnsiString SelText();
  void SetSelText(const AnsiString& s);
  void SelectAll();
  void ClearSelection();
  void Clear();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  bool CanUndo();
  void Undo();
  void ClearUndo();

  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  // A window can be destroyed and made again during the life of the control. What is not part of
  // the window styles, such as the length limit or the modify flag, has to be given to each new
  // window after it exists.
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Change();
  void DoEnter() override;
  // A single-line system edit sends EN_CHANGE when its text is set with WM_SETTEXT, but a
  // multiline one does not. Keep this in mind when changing how a text set by the program leads to
  // Change, since edits and memos share this method.
  void SetTextValue(const WideString& s) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand))
  void CNCommand(TMessage& m);

 protected:
  bool changeSeen_ = false;
  bool readOnly_ = false;
  int maxLength_ = 0;
  char passwordChar_ = 0;
  TEditCharCase charCase_ = ecNormal;
  bool hideSelection_ = true;
  bool autoSelect_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  bool modified_ = false;
  bool creating_ = false;
};

class TEdit : public TCustomEdit {
  KELNOR_CLASS(TEdit, TCustomEdit)
 public:
  using TCustomEdit::TCustomEdit;
};

class TCustomMemo;

// The lines of a memo, read from and written to its window.
class TMemoStrings : public TStrings {
  KELNOR_CLASS(TMemoStrings, TStrings)
 public:
  // Holds no text itself, only a pointer back to the memo, which it does not own. It must not be
  // used after the memo is gone.
  explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
  // The overrides cover texts but not objects: an edit window has no place to keep an object
  // beside a line, unlike the item data of combo boxes and list boxes.
  int Count() const override;
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;
  AnsiString Text() const override;
  void SetText(const AnsiString& text) override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TCustomMemo* memo_;
};

class TCustomMemo : public TCustomEdit {
  KELNOR_CLASS(TCustomMemo, TCustomEdit)
 public:
  explicit TCustomMemo(TComponent* owner = nullptr);
  ~TCustomMemo() override;

  TStrings* Lines() const { return lines_; }
  // The contents go through Assign and lines_ itself is not replaced, so a pointer obtained from
  // Lines() stays good and the caller keeps s.
  void SetLines(TStrings* s) { lines_->Assign(s); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v);
  bool WordWrap() const { return wordWrap_; }
  // A multiline system edit wraps only when it has neither WS_HSCROLL nor ES_AUTOHSCROLL. Wrapping
  // and a horizontal scroll bar (ssHorizontal or ssBoth) therefore exclude each other in the
  // window, and both are settled when the window is created.
  void SetWordWrap(bool v);
  bool WantReturns() const { return wantReturns_; }
  // This flag and wantTabs_ are only stored, with no change to the window, because they matter at
  // the moment a key arrives.
  void SetWantReturns(bool v) { wantReturns_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  // Zero-based line and column of the caret.
  POINT CaretPos();

 protected:
  void CreateParams(TCreateParams& params) override;
  void KeyPress(char& key) override;

 protected:
  // Windows asks with WM_GETDLGCODE which keys a control wants for itself. The answer decides
  // whether Tab and Enter reach the memo or serve the form's navigation.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_GETDLGCODE, WMGetDlgCode))
  void WMGetDlgCode(TMessage& m);

 private:
  // Has no initializer, so the constructor has to set it before anything else runs; SetLines uses
  // it without a null test.
  TMemoStrings* lines_;
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
};

class TMemo : public TCustomMemo {
  KELNOR_CLASS(TMemo, TCustomMemo)
 public:
  using TCustomMemo::TCustomMemo;
};

// ---- Buttons --------------------------------------------------------------------------

class TButtonControl : public TWinControl {
  KELNOR_CLASS(TButtonControl, TWinControl)
 public:
  explicit TButtonControl(TComponent* owner = nullptr);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);

 protected:
  // Neutral answers for buttons without a check mark: a push button reads as unchecked and ignores
  // being set. Check boxes and radio buttons override both.
  virtual bool GetChecked() { return false; }
  virtual void SetChecked(bool) {}
  void CreateParams(TCreateParams& params) override;
  bool wordWrap_ = false;
  bool clicksDisabled_ = false;
};

class TButton : public TButtonControl {
  KELNOR_CLASS(TButton, TButtonControl)
 public:
  explicit TButton(TComponent* owner = nullptr);
  // Enter anywhere on the form clicks the default button, Escape the cancel button.
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  // Stores the flag only. It needs no change to the window, because a cancel button looks like any
  // other, whereas a default button is drawn with its own style.
  void SetCancel(bool v) { cancel_ = v; }
  // Clicking sets the form's ModalResult to this value (when not mrNone).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  // The place where a click takes effect, whether it came from the button's window, from a key or
  // from a direct call. The modal result belongs here rather than in CNCommand so that no kind of
  // click misses it.
  void Click() override;

 protected:
  void CreateParams(TCreateParams& params) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey))
  void CNCommand(TMessage& m);
  void CMDialogKey(TMessage& m);

 private:
  void SetButtonStyle(bool isDefault);
  bool default_ = false;
  bool cancel_ = false;
  bool active_ = false;
  TModalResult modalResult_ = mrNone;
};

class TCustomCheckBox : public TButtonControl {
  KELNOR_CLASS(TCustomCheckBox, TButtonControl)
 public:
  explicit TCustomCheckBox(TComponent* owner = nullptr);
  // False for a grayed box as well as an unchecked one; use State() to tell the two apart.
  bool Checked() { return State() == cbChecked; }
  // Leaves no room for the third state: SetChecked(false) on a grayed box makes it cbUnchecked, so
  // copying Checked() from one box to another loses cbGrayed.
  void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State();
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return allowGrayed_; }
  // Only stores the flag. A box that is already grayed stays grayed when this is turned off.
  void SetAllowGrayed(bool v) { allowGrayed_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

 protected:
  bool GetChecked() override { return Checked(); }
  void CreateParams(TCreateParams& params) override;
  // The check mark is not a creation style; it is set by a message once the window exists. Each
  // new window therefore has to be given state_ again.
  void CreateWnd() override;
  virtual void Toggle();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand))
  void CNCommand(TMessage& m);

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  KELNOR_CLASS(TCheckBox, TCustomCheckBox)
 public:
  using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
  KELNOR_CLASS(TRadioButton, TButtonControl)
 public:
  explicit TRadioButton(TComponent* owner = nullptr);
  // Reads the field without asking the window, so every change of the mark, by click or by
  // program, has to be brought into checked_.
  bool Checked() const { return checked_; }
  void SetChecked(bool v) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

 protected:
  bool GetChecked() override { return checked_; }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand))
  void CNCommand(TMessage& m);

 private:
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// ---- Group box ------------------------------------------------------------------------

class TCustomGroupBox : public TCustomControl {
  KELNOR_CLASS(TCustomGroupBox, TCustomControl)
 public:
  explicit TCustomGroupBox(TComponent* owner = nullptr);

 protected:
  // Takes the client area by reference and shrinks it, so that aligned child controls stay clear
  // of the frame and the caption.
  void AdjustClientRect(RECT& rect) override;
  // The frame and caption are drawn here: this is a TCustomControl, not a system BUTTON window. A
  // new caption therefore needs a repaint, which is why CM_TEXTCHANGED is handled.
  void Paint() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage& m);
};

class TGroupBox : public TCustomGroupBox {
  KELNOR_CLASS(TGroupBox, TCustomGroupBox)
 public:
  using TCustomGroupBox::TCustomGroupBox;
};

// ---- Combo box ------------------------------------------------------------------------

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

using TDrawItemEvent = TEvent<void(TWinControl* Control, int Index, RECT Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TEvent<void(TWinControl* Control, int Index, int& Height)>;

class TCustomComboBox;

// The items of a combo box, kept in its window (and across a new window).
class TComboBoxStrings : public TStrings {
  KELNOR_CLASS(TComboBoxStrings, TStrings)
 public:
  explicit TComboBoxStrings(TCustomComboBox* combo) : combo_(combo) {}
  // The items have two homes: the window while it exists, and the combo box's saved_ list while it
  // does not. A change to one of these methods has to hold for both.
  int Count() const override;
  AnsiString Get(int index) const override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;
  // In a sorted combo box the window chooses the place, so use the returned index and not Count()
  // - 1. Adding "b" to "a" and "c" gives 1, while the last index is then 2.
  int Add(const AnsiString& s) override;
  int IndexOf(const AnsiString& s) const override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TCustomComboBox* combo_;
};

class TCustomComboBox : public TWinControl {
  KELNOR_CLASS(TCustomComboBox, TWinControl)
 public:
  explicit TCustomComboBox(TComponent* owner = nullptr);
  ~TCustomComboBox() override;

  TStrings* Items() const { return items_; }
  void SetItems(TStrings* s) { items_->Assign(s); }
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle v);
  // -1 means that no item is chosen, the same value savedIndex_ starts with.
  int ItemIndex();
  void SetItemIndex(int v);
  bool DroppedDown();
  void SetDroppedDown(bool v);
  int DropDownCount() const { return dropDownCount_; }
  // Only stored, so a list that is already open keeps its size.
  void SetDropDownCount(int v) { dropDownCount_ = v; }
  int ItemHeight();
  void SetItemHeight(int v);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase v);
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool v) { autoComplete_ = v; }
  bool AutoDropDown() const { return autoDropDown_; }
  void SetAutoDropDown(bool v) { autoDropDown_ = v; }
  bool AutoCloseUp() const { return autoCloseUp_; }
  void SetAutoCloseUp(bool v) { autoCloseUp_ = v; }
  // The selection is that of the child edit. A drop-down list (csDropDownList) has no edit and so
  // no text selection.
  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  AnsiString SelText();
  void SelectAll();
  void Clear();
  // The child edit (styles with an edit) and the list of the combo.
  HWND EditHandle();
  HWND ListHandle();
  TCanvas* Canvas() const { return canvas_; }

  // Separate from OnSelect because typing in the edit changes the text without choosing an item.
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  // The event carries no canvas. A handler draws through Canvas() of the combo box, which it
  // reaches from Control by a cast.
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

 protected:
  void CreateParams(TCreateParams& params) override;
  // The order matters when a new window is filled: first the items, then the index. A window
  // without items refuses any index, so setting savedIndex_ first would lose the choice.
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;
  void SetTextValue(const WideString& s) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  virtual void DrawItem(int index, const RECT& rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // Completes the typed text from the items with the character typed (in
  // wide form, whole); true when it was used.
  virtual bool EditAutoComplete(wchar_t typed);
  // For styles without an edit. There is no visible text to complete, so the characters typed so
  // far have to be remembered in searchText_.
  virtual bool ListAutoComplete(wchar_t typed);
  // Messages of the child edit; the default passes them to its own procedure.
  virtual void EditWndProc(TMessage& m);
  // Alt and a letter typed in the child edit: the edit's own procedure
  // would look for a menu of its window and find none, so the combo box
  // answers the menu key as every other control does. True when the
  // message was the menu key.
  bool EditMenuKey(UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand)
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(CN_MEASUREITEM, CNMeasureItem))
  void CNCommand(TMessage& m);
  // Windows can ask for item -1, as when an empty combo box gets the focus. Such an index must not
  // be used to fetch a text.
  void CNDrawItem(TMessage& m);
  // For a fixed item height Windows asks while the window is still being created, so the answer
  // has to come from fields such as itemHeight_ and not from the window.
  void CNMeasureItem(TMessage& m);

 private:
  friend class TComboBoxStrings;
  // Static because Windows calls a plain function that has no this; the combo box has to be found
  // from the window handle. Messages go from here to EditWndProc, and from there by default to
  // editOldProc_.
  static LRESULT CALLBACK EditSubclassProc(HWND, UINT, WPARAM, LPARAM);
  bool SelectMatch(const WideString& text, bool keepTyped);
  TComboBoxStrings* items_;
  TStringList* saved_ = nullptr;  // items while there is no window
  int savedIndex_ = -1;
  TControlCanvas* canvas_;
  TComboBoxStyle style_ = csDropDown;
  int dropDownCount_ = 8;
  int itemHeight_ = 16;
  int maxLength_ = 0;
  bool sorted_ = false;
  TEditCharCase charCase_ = ecNormal;
  bool autoComplete_ = true;
  bool autoDropDown_ = false;
  bool autoCloseUp_ = false;
  // The child edit lives and dies with the combo box's window. This handle and editOldProc_ belong
  // together and have to be taken anew for each window.
  HWND editWnd_ = nullptr;
  WNDPROC editOldProc_ = nullptr;
  WideString searchText_;
  // Tells a pause in typing from a continued search. Keep the subtraction unsigned, so that it
  // survives the wrap of the tick counter: from 4294967291 to 5 is 10 ms.
  DWORD lastSearchTick_ = 0;
  bool filling_ = false;
};

class TComboBox : public TCustomComboBox {
  KELNOR_CLASS(TComboBox, TCustomComboBox)
 public:
  using TCustomComboBox::TCustomComboBox;
};

// ---- List box -------------------------------------------------------------------------

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

using TLBGetDataEvent = TEvent<void(TWinControl* Control, int Index, AnsiString& Data)>;
using TLBGetDataObjectEvent = TEvent<void(TWinControl* Control, int Index, TObject*& DataObject)>;
using TLBFindDataEvent = TEvent<int(TWinControl* Control, const AnsiString& FindString)>;

class TCustomListBox;

// The items of a list box, kept in its window (and across a new window).
// Of a virtual list box only Count and the texts from OnData are known.
class TListBoxStrings : public TStrings {
  KELNOR_CLASS(TListBoxStrings, TStrings)
 public:
  explicit TListBoxStrings(TCustomListBox* box) : box_(box) {}
  int Count() const override;
  AnsiString Get(int index) const override;
  // A list box window has no message that replaces a text in place, so a new text means deleting
  // the row and inserting another. The row's object and its selection do not survive that by
  // themselves.
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;
  // As with the combo box, a sorted window chooses the place, so rely on the returned index.
  int Add(const AnsiString& s) override;
  int IndexOf(const AnsiString& s) const override;
  // A row is more than its text: its object has to travel with it, here and in Move.
  void Exchange(int a, int b) override;
  void Move(int from, int to) override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TCustomListBox* box_;
};

class TCustomListBox : public TWinControl {
  KELNOR_CLASS(TCustomListBox, TWinControl)
 public:
  explicit TCustomListBox(TComponent* owner = nullptr);
  ~TCustomListBox() override;

  TStrings* Items() const { return items_; }
  void SetItems(TStrings* s) { items_->Assign(s); }
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle v);
  // Decides where rows come from. For these two styles the window holds no texts, so code that
  // reads rows has to go through DoGetData and not through item messages.
  bool IsVirtual() const { return style_ == lbVirtual || style_ == lbVirtualOwnerDraw; }
  // Number of rows of a virtual list box (the item count otherwise).
  int Count();
  // Meant for the virtual styles: a list box that keeps its own items gets its count from them,
  // and its window refuses LB_SETCOUNT.
  void SetCount(int v);
  int ItemIndex();
  void SetItemIndex(int v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extendedSelect_; }
  // Starts true while multiSelect_ starts false, so a new list box still allows one selected row;
  // the flag describes how several rows are selected.
  void SetExtendedSelect(bool v);
  bool Selected(int index);
  void SetSelected(int index, bool v);
  int SelCount();
  void SelectAll();
  void ClearSelection();
  void DeleteSelected();
  int TopIndex();
  void SetTopIndex(int v);
  int ItemHeight();
  void SetItemHeight(int v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool v);
  int Columns() const { return columns_; }
  void SetColumns(int v);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int v);
  // Width the list can be scrolled to (LB_SETHORIZONTALEXTENT); 0: none.
  int ScrollWidth();
  void SetScrollWidth(int v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  // Row under a client point; -1 (or the nearest row with existing false) when none.
  int ItemAtPos(POINT p, bool existing);
  RECT ItemRect(int index);
  void Clear();
  TCanvas* Canvas() const { return canvas_; }

  // The handler writes the row's text into Data, and OnDataObject works the same way for the
  // object. OnDataFind goes the other way, from a text to its row.
  TLBGetDataEvent OnData;
  TLBGetDataObjectEvent OnDataObject;
  TLBFindDataEvent OnDataFind;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  // Text and object of a row, from the window or (virtual) from the events.
  virtual AnsiString DoGetData(int index);
  virtual TObject* DoGetDataObject(int index);
  virtual int DoFindData(const AnsiString& data);
  // True when the window's item-text messages carry wide text.
  bool WideItemTexts() const;

 protected:
  bool DragsAfterPress() const override { return true; }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;
  virtual void DrawItem(int index, const RECT& rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // LB_GETITEMDATA / LB_SETITEMDATA, kept apart so a descendant can hold its own data.
  virtual LRESULT GetItemData(int index);
  // An LRESULT is as wide as a pointer, so an object pointer fits in 32-bit and 64-bit programs.
  // Do not narrow it to int.
  virtual void SetItemData(int index, LRESULT data);
  virtual void ResetContent();
  // A descendant that keeps its own item data has to override this and ResetContent together with
  // GetItemData and SetItemData. Otherwise its data falls out of step with the rows after a
  // deletion.
  virtual void DeleteString(int index);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand)
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(CN_MEASUREITEM, CNMeasureItem))
  void CNCommand(TMessage& m);
  // The item can be -1 when an empty list box has the focus; there is then no row to read.
  void CNDrawItem(TMessage& m);
  void CNMeasureItem(TMessage& m);

 protected:
  friend class TListBoxStrings;
  TListBoxStrings* items_;
  TStringList* saved_ = nullptr;  // items while there is no window
  // The scroll position and the chosen row belong to the window, so they are kept here until a new
  // one exists. They can be put back only after the items.
  int savedTop_ = 0, savedIndex_ = -1;
  int count_ = 0;                 // virtual row count
  TControlCanvas* canvas_;
  TListBoxStyle style_ = lbStandard;
  bool multiSelect_ = false;
  bool extendedSelect_ = true;
  bool sorted_ = false;
  bool integralHeight_ = false;
  int itemHeight_ = 16;
  int columns_ = 0;
  int tabWidth_ = 0;
  int scrollWidth_ = 0;
  TBorderStyle borderStyle_ = bsSingle;
  bool moving_ = false;
};

class TListBox : public TCustomListBox {
  KELNOR_CLASS(TListBox, TCustomListBox)
 public:
  using TCustomListBox::TCustomListBox;
};

}  // namespace kelnor
