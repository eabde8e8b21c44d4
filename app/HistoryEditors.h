// The editors of the filter and search histories: "Filters bewerken" for
// the filter combo boxes of the material and linked lists, "Zoekteksten
// bewerken" for the search combo box. Both edit a copy of the combo's items
// as a list (add, replace, delete, delete all, merge both filter histories,
// history length); OK writes the list back into the combo and its history
// file, Cancel discards every edit.
//
// THistoryEditor is the editing state without a window; THistoryEditForm is
// the dialog over it, TFilterForm and TZoekForm its two kinds.
#pragma once

#include <vector>

#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "support/textpanel.h"

namespace kelnor {

// The last successful edit. The filter editor says "none" with 5, the
// search editor, which has no merge, with 4.
enum : int { heAdd = 0, heReplace = 1, heDelete = 2, heDeleteAll = 3, heMerge = 4, heFilterNone = 5 };

// The limits of the history length the editors accept.
inline constexpr int kMinHistoryLength = 15;
inline constexpr int kMaxHistoryLength = 1000;

class THistoryEditor {
 public:
  // filter: the filter editor's texts and codes, else the search editor's.
  explicit THistoryEditor(bool filter);

  // Takes the combo's items and history length. linked: the combo is the
  // linked list's filter (only the count text differs).
  void Load(TsbHstcbo* combo, bool linked = false);
  // A click on row (a current row of the list): the row goes into the edit.
  void RowClick(int row);
  // "  Voeg toe": appends the edit's text unless it is already there
  // (capitals do not count). False when refused.
  bool Add();
  // "  Vervang": the clicked row gets the edit's text unless that text is
  // already there, the row's own text included. False when refused.
  bool Replace();
  // "  Verwijder" / Delete key on the current row: asks Yes or No first.
  bool Delete(int currentRow);
  // "  Verwijder alles": asks Yes or No first.
  bool DeleteAll();
  // Merge (filter editor only): the union of both combos' stored items,
  // sorted without regard to case, each text once; edits made so far in
  // the editor are not taken.
  void Merge(TsbHstcbo* edited, TsbHstcbo* other);
  // OK: the combo's history length and items become the editor's, the
  // selection follows the last edit, and the history file is written.
  void Apply(TsbHstcbo* combo) const;

  int NoneCode() const { return filter_ ? heFilterNone : heMerge; }
  bool IsFilter() const { return filter_; }
  // The idle rules of the buttons.
  bool CanReplace() const { return SelectedIndex != -1; }
  bool CanDelete() const { return SelectedIndex != -1; }
  bool CanAdd() const { return !Edit.empty() || SelectedIndex != -1; }

  std::vector<WideString> Rows;
  WideString Edit;         // the edit's text
  WideString Status;       // SbLabel3
  int SelectedIndex = -1;  // the row last clicked
  int LastEdit;
  int HistoryLength = kMinHistoryLength;

 private:
  // True when text is a row already (without regard to case).
  bool IsDuplicate(const WideString& text) const;
  WideString CountText(const char* suffix) const;
  bool filter_;
};

// The common dialog of both editors; the kind decides texts and controls.
class THistoryEditForm : public TForm {
  KELNOR_CLASS(THistoryEditForm, TForm)
 public:
  ~THistoryEditForm() override;

  THistoryEditor& Editor() { return editor_; }
  // The combo the dialog edits.
  TsbHstcbo* EditedCombo() const { return edited_; }

  void FormCreate(TObject* sender);
  void lbFiltersClick(TObject* sender);
  void lbKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void EditChange(TObject* sender);
  void BtnAddClick(TObject* sender);
  void BtnReplaceClick(TObject* sender);
  void BtnDeleteClick(TObject* sender);
  void BtnDelAllClick(TObject* sender);
  void BtnOkClick(TObject* sender);
  // The dialog's idle rules (run from UpdateActions).
  void IdleUpdate();
  void UpdateActions() override;

  TSbTabControl* PageControl;
  TSbTabSheet *tabAanpassen, *tabHelp;
  TSbSpinEdit* seMaxCountFilter;
  TSbListBox* lbFilters;
  TSbEdit* EditNewEncoding;
  TSbLabel* SbLabel3;
  TSbButton *BtnReplace, *BtnAdd, *BtnDelete, *BtnDelAll, *BtnOk, *BtnCancel;
  TSbPanel* ButtonBar;
  // The help on masks, a label edited as lines (only the filter dialog).
  TMemoPanel* MemoPanel1 = nullptr;
  // Grows the dialog until the help page shows every line whole in the
  // help's font (done at creation; again after the font changed).
  void FitHelpPage();

 protected:
  THistoryEditForm(TComponent* owner, bool filter, TsbHstcbo* edited, bool linked);
  // Shows the editor's rows and status.
  void ShowEditor();

  THistoryEditor editor_;
  TsbHstcbo* edited_;
  bool linked_;
};

// "Filters bewerken". outputTab is the main window's active output tab:
// the linked list's tab (1) edits cFilterGekop, every other tab the
// material list's cFilterDocs.
class TFilterForm : public THistoryEditForm {
  KELNOR_CLASS(TFilterForm, THistoryEditForm)
 public:
  TFilterForm(TComponent* owner, TsbHstcbo* cFilterDocs, TsbHstcbo* cFilterGekop, int outputTab);
  void BtnVoegSamenClick(TObject* sender);
  bool EditsMaterialFilters() const { return !linked_; }

  TSbButton* BtnVoegSamen;

 private:
  TsbHstcbo* other_;
};

// "Zoekteksten bewerken" for cZoekDocs. A click on the empty part of the
// button bar applies without closing.
class TZoekForm : public THistoryEditForm {
  KELNOR_CLASS(TZoekForm, THistoryEditForm)
 public:
  TZoekForm(TComponent* owner, TsbHstcbo* cZoekDocs);
  void ButtonBarClick(TObject* sender);
};

// The help text of the filter editor, one line per entry.
const std::vector<AnsiString>& FilterHelpLines();

// Show the dialogs modally and free them; the modal result.
int EditFilterHistory(TComponent* owner, TsbHstcbo* cFilterDocs, TsbHstcbo* cFilterGekop, int outputTab);
int EditSearchHistory(TComponent* owner, TsbHstcbo* cZoekDocs);

}  // namespace kelnor
