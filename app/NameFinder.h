// "Vind- en hernoemstation": lists the material files whose names are
// awkward in one of five ways (blanks, diacritics, capitals, capital
// extensions, only lower case), proposes a new name for each, and renames
// the rows the user selects, then rescans the material folder.
//
// TNameFinder is the finder's state and steps on TKelnorState, without any
// window; TSpaceForm is the modal dialog over it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/KelnorState.h"
#include "app/MarkerTools.h"
#include "framework/ui/Forms.h"
#include "framework/ui/Menus.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "support/SxMemo.h"

namespace kelnor {

// The categories; the values are the tags of their buttons.
enum : int {
  ncNone = -1,
  ncSpaces = 10,
  ncCapitals = 20,
  ncLowerOnly = 30,
  ncDiacritics = 40,
  ncCapitalExt = 50,
};

// The replacement of a blank (the item of "Vervangteken voor spatie:").
enum : int { rcEmpty = 0, rcUnderscore = 1, rcDash = 2 };

// The text with every run of two or more c reduced to one c.
AnsiString CollapseRuns(const AnsiString& text, char c);
// True when the name has something ReplaceDiacritics changes: one of the 58
// letters of the diacritics table (code page 1252), or in a name that holds
// characters the code page lacks (a path text's "<U+hex>",
// framework/base/Files.h), another Latin letter with an accent, an accent
// written as a separate mark after a Latin letter, or a Greek letter.
// Letters such as Æ, Ø, ß and Œ, and the letters of other scripts, do not
// count.
bool HasDiacritics(const AnsiString& name);
// Each letter of the table replaced by its plain letter. In a name with
// characters the code page lacks, judged in composed form (a letter and its
// separate accents as one): a Latin letter the code page lacks becomes its
// base letter (ő as o) or the code page's nearest letter (Ł as L), and
// loses accents it still carries; a Greek letter is transliterated; the
// letters of other scripts (Cyrillic, Hebrew, Arabic, Chinese, ...) and
// every other character stay as written.
AnsiString ReplaceDiacritics(const AnsiString& name);
// Whether a file name (with extension, no folder) belongs to a category.
bool NameInCategory(const AnsiString& name, int category);
// The proposed new file name; replacement counts for blanks only.
// Category "only lower case" proposes nothing (the name itself).
AnsiString ProposeName(const AnsiString& name, int category, int replacement = rcUnderscore);

// Texts of a category: after the count in the left header, the caption of
// the proposal button, the right header after proposals. Empty for none.
AnsiString CategoryCountText(int category);
AnsiString ProposalButtonCaption(int category);
AnsiString ProposalHeaderText(int category);

// One rename of a batch that did not happen.
struct TNameRenameFailure {
  int Row = -1;        // the row of both lists
  AnsiString OldPath;  // full paths
  AnsiString NewPath;
  AnsiString Reason;   // Dutch, for the report
};

// What a batch of renames did.
struct TNameRenameRun {
  bool Ran = false;     // false: not started (a message said why, or Cancel)
  int Attempted = 0;    // rows whose proposal differs from the name
  int Renamed = 0;
  std::vector<TNameRenameFailure> Failures;
};

class TNameFinder {
 public:
  explicit TNameFinder(TKelnorState& state);
  TNameFinder(const TNameFinder&) = delete;
  TNameFinder& operator=(const TNameFinder&) = delete;

  // The entries as MaterialFileList holds them (without the drive prefix).
  TStringList* FoundList() const { return found_.get(); }
  TStringList* ProposalList() const { return proposals_.get(); }
  int SpaceCategory() const { return category_; }
  bool HasProposals() const { return proposals_->Count() > 0; }
  // A proposal can be made: rows listed in a category other than "only
  // lower case".
  bool CanPropose() const;

  // At activation: scans the material folder when it is not scanned, but
  // tries only once for this finder (a failing scan reports itself in a
  // message box whose closing activates the dialog again).
  void ScanOnce();
  // Fills FoundList with the material files of a category; empties the
  // proposals.
  void List(int category);
  // Fills ProposalList, one entry per entry of FoundList.
  void Propose(int replacement);
  // Renames the rows (ascending, rows of both lists) after an OK. Stops
  // with a message when there are no proposals, proposeEnabled is false, or
  // no row is given. A rename that fails is listed and the batch goes on;
  // afterwards one message names every failure, and the material folder
  // is scanned anew when anything was tried.
  TNameRenameRun Rename(const std::vector<int>& rows, bool proposeEnabled);
  // The full path of entry i of FoundList / ProposalList, on the material
  // folder's own drive.
  AnsiString FoundPath(int i) const;
  AnsiString ProposalPath(int i) const;
  // The material folder's own drive prefix, such as C:\ .
  AnsiString Drive() const;

  // The rescan after renames and the scan at activation; empty: the plain
  // steps on the state (the main window gives its own, which also updates
  // its lists).
  std::function<void()> OnReload;
  std::function<void()> OnScan;

 private:
  TKelnorState& S;
  std::unique_ptr<TStringList> found_;
  std::unique_ptr<TStringList> proposals_;
  int category_ = ncNone;
  bool scanTried_ = false;
};

// The modal dialog. Its controls sit on one client panel, which the idle
// rules enable only while the material folder is scanned.
class TSpaceForm : public TForm {
  KELNOR_CLASS(TSpaceForm, TForm)
 public:
  TSpaceForm(TComponent* owner, TKelnorState& state);
  ~TSpaceForm() override;

  TNameFinder& Finder() { return *finder_; }

  void FormCreate(TObject* sender);
  void FormActivate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  // The dialog's own idle rules (run from UpdateActions).
  void IdleUpdate();
  void VindAfwijkingen(TObject* sender);
  void BtnRenameClick(TObject* sender);
  void BtnAccoordClick(TObject* sender);
  void cboxVervangtekenClick(TObject* sender);
  void ListBox1Data(TWinControl* control, int index, AnsiString& data);
  void ListBox2Data(TWinControl* control, int index, AnsiString& data);
  void ListBox1DrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state);
  void ListBox1Click(TObject* sender);
  void ListBox2Click(TObject* sender);
  void ListBoxDblClick(TObject* sender);
  void kwdMemo1Click(TObject* sender);
  void ListBox2KeyUp(TObject* sender, WORD& key, TShiftState shift);
  void SbItem1Click(TObject* sender);

  // The category buttons in their order from the top.
  TSbSpeedButton* CategoryButton(int category) const;
  // The rows selected in the right list, ascending.
  std::vector<int> SelectedProposalRows();
  const TNameRenameRun& LastRun() const { return lastRun_; }

  void UpdateActions() override;

  TSbPanel* ClientPanel;
  TSbSpeedButton *BtnSpaties, *BtnDiakrieten, *BtnHoofdletters, *BtnExtensies, *BtnKleineLetters;
  TListBox *ListBox1, *ListBox2;
  TSbLabel *SbLabel4, *lbPad, *SbLabel1, *lbPad1, *lbVervangteken, *lbNaam;
  TPathListMemo* kwdMemo1;
  TSbButton *BtnRename, *BtnAccoord, *BtnOk;
  TSbComboBox* cboxVervangteken;
  TSbPanel* VervangFrame;
  TMainMenu* Menu1;

 private:
  void SetExtent(TListBox* box, TStrings* list);
  void ShowRows();

  TKelnorState& S;
  std::unique_ptr<TNameFinder> finder_;
  int leftRow_ = -1;   // the row last made current in the left list
  int rightRow_ = -1;  // and in the right list
  TNameRenameRun lastRun_;
};

// "Vind bestanden met spaties etc ...": shows the dialog modally and frees
// it. reload and scan are the window's steps (empty: the plain ones).
int ShowNameFinder(TKelnorState& s, TComponent* owner, std::function<void()> reload = nullptr,
                   std::function<void()> scan = nullptr);

}  // namespace kelnor
