// The wide combo box and list box: the framework's controls with a Unicode
// window, wide items (TUniStrings), wide text, hint and autocomplete; and
// the wide edit helpers the skinned wide edits call.
#pragma once

#include <vector>

#include "UniControls.h"
#include "UniStringList.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

class TUniCustomComboBox;
class TUniCustomListBox;

// A list control that takes wide items.
class IWideListControl {
 public:
  virtual ~IWideListControl() = default;
  virtual void AddItem(const WideString& item, TObject* object) = 0;
};

// The items of a wide combo box: in its window (wide messages), or kept
// while it has none.
class TUniComboBoxStrings : public TUniStrings {
  KELNOR_CLASS(TUniComboBoxStrings, TUniStrings)
 public:
  explicit TUniComboBoxStrings(TUniCustomComboBox* combo) : combo_(combo) {}
  WideString Get(int index) const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  // Raises EOutOfResources "Unable to insert a line" when the window refuses.
  int Add(const WideString& s) override;
  // Appends the texts as Add does one by one, in a fraction of the time:
  // room is made for them first and they go straight to the list window
  // (each message through the combo's own procedure costs far more).
  void AddMany(const std::vector<WideString>& texts);
  // Every text, in order, as Get gives them one by one, read straight from
  // the list window.
  std::vector<WideString> GetAll() const;
  void Insert(int index, const WideString& s) override;
  void Delete(int index) override;
  // Keeps the text shown in the edit.
  void Clear() override;
  int IndexOf(const WideString& s) const override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  // The list window of a Unicode combo box, or null.
  HWND ListWindow() const;
  TUniCustomComboBox* combo_;
};

class TUniCustomComboBox : public TCustomComboBox, public IWideListControl {
  KELNOR_CLASS(TUniCustomComboBox, TCustomComboBox)
 public:
  explicit TUniCustomComboBox(TComponent* owner = nullptr);
  ~TUniCustomComboBox() override;

  TUniStrings* Items() const { return items_; }
  void SetItems(TWideStrings* s) { items_->Assign(s); }
  // The wide text and hint are the control's own (WideText, SetText,
  // WideHint, SetHint of the text model).

  // Selection in UTF-16 positions of the wide text.
  int WideSelStart();
  void SetWideSelStart(int v);
  int WideSelLength();
  void SetWideSelLength(int v);
  // Empty for the list-only styles.
  WideString WideSelText();

  void AddItem(const WideString& item, TObject* object) override;
  // Adds the selected item to another list control.
  void CopySelection(TWinControl* destination);

  // The combo's own autocomplete: keep the typed characters' case, and match
  // the first item (not only a unique one). A descendant may answer differently.
  virtual bool AutoCompleteKeepTypedText() { return true; }
  virtual bool AutoCompleteUniqueOnly() { return false; }
  // Completes the typed text of the edit; clears the character of m when
  // the key is used.
  virtual void ComboEditAutoComplete(TMessage& m);

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;
  void DefineProperties(TFiler* filer) override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLink* CreateActionLink() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_COMMAND, CNCommand))
  void CNCommand(TMessage& m);

 private:
  friend class TUniComboBoxStrings;
  static LRESULT CALLBACK ChildProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT ChildMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void EditKeyPress(TMessage& m, bool keepTyped, bool uniqueOnly);
  void ListKeyPress(TMessage& m);
  bool SelectMatch(const WideString& text, bool keepTyped, bool uniqueOnly);
  int FindString(int start, const WideString& text);
  void DropDownKeepText();
  bool Unicode() { return IsUnicodeControlWindow(this); }

  TUniComboBoxStrings* items_;
  TUniStringList* savedItems_ = nullptr;
  int savedItemIndex_ = -1;
  WideString searchText_;
  DWORD lastSearchTime_ = 0;
  HWND edit_ = nullptr;
  WNDPROC editProc_ = nullptr;
};

class TUniComboBox : public TUniCustomComboBox {
  KELNOR_CLASS(TUniComboBox, TUniCustomComboBox)
 public:
  using TUniCustomComboBox::TUniCustomComboBox;
};

using TLBGetWideDataEvent = TEvent<void(TWinControl* Control, int Index, WideString& Data)>;

class TUniListBoxStrings : public TUniStrings {
  KELNOR_CLASS(TUniListBoxStrings, TUniStrings)
 public:
  explicit TUniListBoxStrings(TUniCustomListBox* box) : box_(box) {}
  // An index outside the items raises "List index out of bounds (%d)".
  WideString Get(int index) const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  // The item keeps its object and the list its selection.
  void Put(int index, const WideString& s) override;
  int Add(const WideString& s) override;
  void Insert(int index, const WideString& s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const WideString& s) const override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TUniCustomListBox* box_;
};

class TUniCustomListBox : public TCustomListBox, public IWideListControl {
  KELNOR_CLASS(TUniCustomListBox, TCustomListBox)
 public:
  explicit TUniCustomListBox(TComponent* owner = nullptr);
  ~TUniCustomListBox() override;

  TUniStrings* Items() const { return items_; }
  void SetItems(TWideStrings* s) { items_->Assign(s); }
  void AddItem(const WideString& item, TObject* object) override;
  // Adds the selected items (every one with MultiSelect) to another list control.
  void CopySelection(TWinControl* destination);
  // The text of a row of a virtual list box: the wide OnData, else the
  // ANSI one widened; empty with neither or outside the rows.
  WideString ListBoxItemDataText(int index, bool& found);

  // The wide data event of a virtual list box.
  TLBGetWideDataEvent OnData;

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;
  void DrawItem(int index, const RECT& rect, TOwnerDrawState state) override;
  void DefineProperties(TFiler* filer) override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  TControlActionLink* CreateActionLink() override;

 private:
  friend class TUniListBoxStrings;
  bool Unicode() { return IsUnicodeControlWindow(this); }
  TUniListBoxStrings* items_;
  TUniStringList* savedItems_ = nullptr;
  int savedTopIndex_ = 0;
  int savedItemIndex_ = -1;
};

class TUniListBox : public TUniCustomListBox {
  KELNOR_CLASS(TUniListBox, TUniCustomListBox)
 public:
  using TUniCustomListBox::TUniCustomListBox;
};

// Adds an item to a list control: wide when it takes wide items, else narrowed.
void WideListControlAddItem(TWinControl* control, const WideString& item, TObject* object);

// The wide edit helpers (an edit with a Unicode window).
void WideEditCreateWindowHandle(TCustomEdit* edit, const TCreateParams& params);
int WideEditGetSelStart(TCustomEdit* edit);
int WideEditGetSelLength(TCustomEdit* edit);
void WideEditSetSelStart(TCustomEdit* edit, int position);
void WideEditSetSelLength(TCustomEdit* edit, int length);
WideString WideEditGetSelText(TCustomEdit* edit);
// The stored wide password character, unless the edit's ANSI one was
// changed since (then that one, widened, replaces it).
wchar_t WideEditGetPasswordChar(TCustomEdit* edit, wchar_t& stored);
void WideEditSetPasswordChar(TCustomEdit* edit, wchar_t& stored, wchar_t ch);
void WideEditApplyPasswordChar(TCustomEdit* edit, wchar_t& stored);

}  // namespace kelnor
