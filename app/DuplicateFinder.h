// The duplicate finder on the main tab "Vind dubbele bestanden": files under
// a folder whose file name occurs more than once in that tree (and files
// whose path holds such a name as a whole word), with folder, date and size
// in a virtual list that sorts by any column; Escape stops a search or a
// sort, F2 renames the clicked row. While a search or a sort runs, no other
// search or sort starts.
//
// TDuplicateFinderPane is a component owned by the main window: it builds
// its controls on the tab sheet it is given and keeps the finder's state.
#pragma once

#include <functional>
#include <memory>

#include "app/KelnorState.h"
#include "framework/ui/ComCtrls.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTextObjects.h"

namespace kelnor {

// The second pass: result starts as the later occurrences, then every path
// of scan in which the file name of a later occurrence stands as a whole
// word (case ignored, delimited by the string manager's word delimiters) is
// added. step(i) runs before path i and returns false to stop; the return
// value is false when stopped. result must be a sorted list without
// duplicates.
bool CollectDuplicatePaths(TStrings* scan, TStrings* later, TStrings* result,
                           const std::function<bool(int)>& step = nullptr);
// The same by testing every path against every later occurrence: the way
// the rows were first defined, kept to check the fast one against.
bool CollectDuplicatePathsByWords(TStrings* scan, TStrings* later, TStrings* result,
                                  const std::function<bool(int)>& step = nullptr);
// One row: the four fields quoted, separated by ';', so that a ';' in a file
// name stays in its field (a '"' cannot occur in a Windows file name).
AnsiString DuplicateRowText(const AnsiString& name, const AnsiString& folder, const AnsiString& date,
                            const AnsiString& size);
// The fields of a row (four, empty ones for a short row).
std::vector<AnsiString> SplitDuplicateRow(const AnsiString& row);
// "gesorteerd: 999 ms" or "gesorteerd in: 2.005 sec".
AnsiString SortTimeText(DWORD ms);

class TDuplicateFinderPane : public TComponent {
  KELNOR_CLASS(TDuplicateFinderPane, TComponent)
 public:
  // Builds the controls on parent; state gives the material folder, the
  // shared rows and the stop flag; dupFolder is the window's setting.
  TDuplicateFinderPane(TComponent* owner, TKelnorState& state, TWinControl* parent, AnsiString& dupFolder);
  ~TDuplicateFinderPane() override;

  // The buttons' handlers.
  void BtnFindDubMateriaalClick(TObject* sender);
  void SbSpeedButton4Click(TObject* sender);
  // The walk and both passes over folder.
  void FindDuplicateNames(const AnsiString& folder);
  void SortDuplicateList(int column);
  void ColumnClick(int column);
  void RowClick();

  // Typed accessors.
  TListView* ListView() const { return LVDupMat; }
  int RowCount() const;
  std::vector<AnsiString> RowFields(int row) const;
  AnsiString SearchLine() const;
  AnsiString CountLine() const;
  AnsiString ClickedLine() const;
  AnsiString TimeLine() const;
  bool SortAscending() const { return sortAscending_; }
  int LastSortColumn() const { return lastSortColumn_; }
  bool SortInProgress() const { return sortInProgress_; }
  // A search or a sort runs (and pumps messages): no other may start, so
  // the rows of two searches never mix.
  bool Busy() const { return searching_ || sortInProgress_; }
  bool SearchStarted() const { return searchStarted_; }
  TSbButton* FindButton() const { return BtnFindDubMateriaal; }
  TSbButton* OtherFolderButton() const { return SbSpeedButton4; }

  // The status line item (sort progress); empty: not shown.
  std::function<void(const AnsiString&)> OnStatus;
  // F2 on one selected row: the window's rename dialog on RenamePath().
  std::function<void()> OnRename;
  // The path F2 renames (the clicked row's folder and name).
  AnsiString* RenamePath = nullptr;
  // Called once per scanned file and sorted row (the window processes its
  // messages there, so that Escape is seen); null: Application's.
  std::function<void()> OnPump;

 private:
  void ListDuplicates(TStrings* scan, TStrings* later);
  void LVDupMatData(TObject* sender, TListItem* item);
  void LVDupMatColumnClick(TObject* sender, TListColumn* column);
  void LVDupMatClick(TObject* sender);
  void LVDupMatKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void Pump();
  void Status(const AnsiString& text);
  void SizeColumnsToContent();
  void ReportStop();
  // Enables the search buttons when no search or sort runs.
  void UpdateButtons();

  TKelnorState& S;
  AnsiString& dupFolder_;
  bool sortAscending_ = true;
  int lastSortColumn_ = 0;
  bool sortInProgress_ = false;
  bool searchStarted_ = false;
  bool searching_ = false;
  bool stopReported_ = false;

  TSbButton* BtnFindDubMateriaal;
  TSbButton* SbSpeedButton4;
  TListView* LVDupMat;
  TSbProgressBar* Gauge;
  TSbLabel* lbEscape;
  TSbLabel *SbLabel17, *SbLabel15, *SbLabel5, *lbTijd;
};

}  // namespace kelnor
