/*
 * Finds files that share a name under a folder and shows them in a sortable list. A search walks
 * the folder, notes the second and later paths of each name, then goes over the walk again to
 * bring in the first path too, and keeps the hits as quoted, semicolon-separated rows in
 * S.DuplicateRows. The list view holds only a row count and asks for the fields when it needs
 * them, so rows and count belong together. Searching and sorting pump messages as they go, which
 * lets S.StopRequested be set halfway.
 */
#include "app/DuplicateFinder.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "app/ControlBuilders.h"
#include "app/Dialogs.h"
#include "app/PathListView.h"
#include "app/GeneralRoutines.h"
#include "app/MaterialScan.h"
#include "app/NewCSV.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "support/StrMan.h"
#include "unicode/UniSysUtils.h"

namespace kelnor {

namespace {

// Control characters, the blank and ASCII punctuation except the grave accent.
const TCharSet& WordDelimiterChars() {
  // Built once, at the first call. Letters, digits, the grave accent and every code from 127 up
  // stay word characters; the backslash, the dot, the underscore and the blank delimit.
  static const TCharSet set = [] {
    TCharSet s;
    for (int c = 1; c <= 126; ++c)
      if ((c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 95) || (c >= 123)) s.set(static_cast<size_t>(c));
    return s;
  }();
  return set;
}

// Sorting goes with dupIgnore: a string list looks for duplicates on Add only while it is sorted.
std::unique_ptr<TStringList> SortedList() {
  auto l = std::make_unique<TStringList>();
  l->SetDuplicates(dupIgnore);
  l->SetSorted(true);
  return l;
}

}  // namespace

// The direct form of the search: each path is tested against each name, so the work grows with
// their product. A false return from step ends it at once and leaves result partly filled.
bool CollectDuplicatePathsByWords(TStrings* scan, TStrings* later, TStrings* result,
                                  const std::function<bool(int)>& step) {
  result->Assign(later);
  TStringManager* sm = GlobalStringManager();
  std::vector<AnsiString> names;
  for (int k = 0; k < later->Count(); ++k) names.push_back(ExtractFileName(later->Get(k)));
  for (int i = 0; i < scan->Count(); ++i) {
    if (step && !step(i)) return false;
    const AnsiString p = scan->Get(i);
    for (const AnsiString& name : names)
      if (sm->ContainsWord(name, p, WordDelimiterChars())) result->Add(p);
  }
  return true;
}

// Looks each path's pieces up in a hash set of names, so the time hardly depends on how many names
// there are. As in the form by words, result starts as a copy of later and false means that step
// stopped the search.
bool CollectDuplicatePaths(TStrings* scan, TStrings* later, TStrings* result, const std::function<bool(int)>& step) {
  result->Assign(later);
  GlobalStringManager();  // the case table
  // A name stands in a path as a whole word exactly when the path's text
  // from a word start (the first character, or one after a delimiter) to a
  // word end (the last character, or one before a delimiter) equals it, case
  // folded as the whole-word search folds it. So each path is cut at its
  // delimiters and only those pieces are looked up among the names.
  auto fold = [](std::string_view s) {
    std::string f(s);
    for (char& c : f) c = static_cast<char>(UpperCaseMap[static_cast<unsigned char>(c)]);
    return f;
  };
  std::unordered_set<std::string> names;
  size_t longest = 0;
  for (int k = 0; k < later->Count(); ++k) {
    std::string n = fold(ExtractFileName(later->Get(k)));
    // An empty name can't equal a piece, since pieces hold at least one character.
    if (n.empty()) continue;
    longest = std::max(longest, n.size());
    names.insert(std::move(n));
  }
  const TCharSet& delim = WordDelimiterChars();
  std::vector<size_t> starts, ends;
  for (int i = 0; i < scan->Count(); ++i) {
    if (step && !step(i)) return false;
    const AnsiString& p = scan->Get(i);
    // Comes after step, so the progress and a stop still work when there is nothing to look up.
    if (names.empty()) continue;
    const std::string f = fold(p);
    const size_t n = f.size();
    starts.clear();
    ends.clear();
    for (size_t k = 0; k < n; ++k) {
      // Ends are stored one past the last character. For a\b.c the starts are 0, 2 and 4 and the
      // ends 1, 3 and 5; the piece from 2 to 5 is b.c, a name with its delimiter inside.
      if (k == 0 || delim.test(static_cast<unsigned char>(p[k - 1]))) starts.push_back(k);
      if (k + 1 == n || delim.test(static_cast<unsigned char>(p[k + 1]))) ends.push_back(k + 1);
    }
    bool found = false;
    for (size_t s : starts) {
      // Both lists ascend. The search begins at the first end beyond the start, so no piece is
      // empty, and stops once a piece is longer than the longest name, as later ends only make it
      // longer.
      for (auto e = std::upper_bound(ends.begin(), ends.end(), s); e != ends.end() && *e - s <= longest; ++e) {
        if (names.count(f.substr(s, *e - s))) {
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (found) result->Add(p);
  }
  return true;
}

// The quotes keep a semicolon in a name inside its field. The order of name, folder, date and size
// is also the order of the list's columns, which the sort and the drawing rely on.
AnsiString DuplicateRowText(const AnsiString& name, const AnsiString& folder, const AnsiString& date,
                            const AnsiString& size) {
  return "\"" + name + "\";\"" + folder + "\";\"" + date + "\";\"" + size + "\"";
}

std::vector<AnsiString> SplitDuplicateRow(const AnsiString& row) {
  TNewCSV csv;
  csv.SetSeparator(";");
  csv.SetDQ('"');
  csv.SetSourceString(row);
  std::vector<AnsiString> f;
  for (int i = 0; i < csv.FieldList()->Count(); ++i) f.push_back(csv.FieldList()->Get(i));
  // Pads a short row with empty fields and leaves a longer one as it is, so callers may read f[0]
  // to f[3] without a check.
  f.resize(std::max<size_t>(f.size(), 4));
  return f;
}

AnsiString SortTimeText(DWORD ms) {
  if (ms <= 1000) return "gesorteerd: " + IntToStr(ms) + " ms";
  // The remainder needs its leading zeros: 2045 ms leaves 45, which has to read 2.045 and not
  // 2.45. Exactly 1000 ms is still shown in milliseconds.
  AnsiString rest = IntToStr(ms % 1000);
  while (rest.size() < 3) rest = "0" + rest;
  return "gesorteerd in: " + IntToStr(ms / 1000) + "." + rest + " sec";
}

// ---- TDuplicateFinderPane -------------------------------------------------------------------

KELNOR_IMPLEMENT(TDuplicateFinderPane, TComponent)

using build::Make;

TDuplicateFinderPane::TDuplicateFinderPane(TComponent* owner, TKelnorState& state, TWinControl* parent,
                                           AnsiString& dupFolder)
    : TComponent(owner), S(state), dupFolder_(dupFolder) {
  BtnFindDubMateriaal = Make<TSbButton>(this, parent, 8, 8, 330, 27, "Zoek naar dubbele bestanden in materiaalfolder");
  BtnFindDubMateriaal->OnClick = TNotifyEvent(this, &TDuplicateFinderPane::BtnFindDubMateriaalClick);
  SbSpeedButton4 = Make<TSbButton>(this, parent, 346, 8, 200, 27, "Zoek in andere folders ...");
  SbSpeedButton4->OnClick = TNotifyEvent(this, &TDuplicateFinderPane::SbSpeedButton4Click);
  SbSpeedButton4->SetVisible(false);
  lbEscape = Make<TSbLabel>(this, parent, 560, 14, 240, 16, "Druk de Escape-knop om te stoppen");
  lbEscape->Font()->SetColor(clRed);
  SbLabel17 = Make<TSbLabel>(this, parent, 8, 42, 700, 16);
  SbLabel15 = Make<TSbLabel>(this, parent, 8, 60, 300, 16);
  lbTijd = Make<TSbLabel>(this, parent, 320, 60, 240, 16);
  SbLabel5 = Make<TSbLabel>(this, parent, 8, 78, 700, 16);
  Gauge = Make<TSbProgressBar>(this, parent, 8, 98, 400, 16);
  Gauge->SetVisible(false);

  LVDupMat = new TPathListView(this);
  LVDupMat->SetParent(parent);
  LVDupMat->SetBounds(8, 120, 760, 400);
  LVDupMat->SetViewStyle(vsReport);
  LVDupMat->SetReadOnly(true);
  LVDupMat->SetMultiSelect(true);
  LVDupMat->SetRowSelect(true);
  LVDupMat->SetGridLines(true);
  LVDupMat->SetHideSelection(false);
  LVDupMat->Font()->SetName("Verdana");
  // The view stores no row texts. It is given a count through SetCount and fetches each row
  // through LVDupMatData.
  LVDupMat->SetOwnerData(true);
  struct Col {
    const char* caption;
    int width;
    TAlignment align;
  };
  // Name and folder are sized to what they hold (see SizeColumnsToContent).
  for (const Col& c : {Col{"Bestandsnaam", 200, taLeftJustify}, Col{"Pad", 360, taLeftJustify},
                       Col{"Datum", 90, taLeftJustify}, Col{"Grootte", 60, taRightJustify}}) {
    TListColumn* col = LVDupMat->Columns()->Add();
    col->SetCaption(c.caption);
    col->SetWidth(c.width);
    col->SetAlignment(c.align);
  }
  LVDupMat->OnData = TLVDataEvent(this, &TDuplicateFinderPane::LVDupMatData);
  LVDupMat->OnColumnClick = TLVColumnClickEvent(this, &TDuplicateFinderPane::LVDupMatColumnClick);
  LVDupMat->OnClick = TNotifyEvent(this, &TDuplicateFinderPane::LVDupMatClick);
  LVDupMat->OnKeyUp = TKeyEvent(this, &TDuplicateFinderPane::LVDupMatKeyUp);
  SizeColumnsToContent();
}

TDuplicateFinderPane::~TDuplicateFinderPane() = default;

int TDuplicateFinderPane::RowCount() const { return S.DuplicateRows->Count(); }

// Does no range check of its own; RowClick and LVDupMatData check the row before they call it.
std::vector<AnsiString> TDuplicateFinderPane::RowFields(int row) const {
  return SplitDuplicateRow(S.DuplicateRows->Get(row));
}

AnsiString TDuplicateFinderPane::SearchLine() const { return SbLabel17->Caption(); }
AnsiString TDuplicateFinderPane::CountLine() const { return SbLabel15->Caption(); }
AnsiString TDuplicateFinderPane::ClickedLine() const { return SbLabel5->Caption(); }
AnsiString TDuplicateFinderPane::TimeLine() const { return lbTijd->Caption(); }

// Handlers can run in here, so a loop that calls it has to look at S.StopRequested afterwards, and
// anything that starts a search or a sort has to test Busy first.
void TDuplicateFinderPane::Pump() {
  if (OnPump)
    OnPump();
  else if (Application)
    Application->ProcessMessages();
}

void TDuplicateFinderPane::SizeColumnsToContent() {
  // The widest name and folder decide; the caption still fits when the list is empty.
  // Without a window there is nothing to measure yet: the next fill sizes them.
  if (!LVDupMat->HandleAllocated()) return;
  for (int i = 0; i < 2; ++i) LVDupMat->Columns()->Items(i)->SetWidth(LVSCW_AUTOSIZE_USEHEADER);
}

void TDuplicateFinderPane::Status(const AnsiString& text) {
  if (OnStatus) OnStatus(text);
}

// Shows its box once per search. ListDuplicates reports a stop itself and FindDuplicateNames sees
// the same request again at its end; the flag, cleared when a search starts, holds back the second
// box.
void TDuplicateFinderPane::ReportStop() {
  if (stopReported_) return;
  stopReported_ = true;
  Seams().MessageBox(GetParentForm(LVDupMat) ? GetParentForm(LVDupMat)->Handle() : nullptr,
                     "Actie door de gebruiker gestopt", "Zoeken naar dubbelen", MB_OK | MB_ICONINFORMATION);
}

// Call it after changing searching_ or sortInProgress_, as the buttons follow the state at that
// moment.
void TDuplicateFinderPane::UpdateButtons() {
  const bool idle = !Busy();
  BtnFindDubMateriaal->SetEnabled(idle);
  SbSpeedButton4->SetEnabled(idle);
}

void TDuplicateFinderPane::BtnFindDubMateriaalClick(TObject*) {
  if (Busy()) return;
  SbLabel5->SetCaption(L"");
  SbLabel15->SetCaption(L"");
  SbLabel17->SetCaption(L"");
  // Only the count in the view goes to zero; the texts in S.DuplicateRows stay until
  // ListDuplicates replaces them.
  LVDupMat->Items()->SetCount(0);
  FindDuplicateNames(S.MaterialFolder);
}

void TDuplicateFinderPane::SbSpeedButton4Click(TObject*) {
  if (Busy()) return;
  AnsiString folder = dupFolder_;
  if (!ChooseFolder("Selecteer map/folder", folder)) return;
  SbLabel15->SetCaption(L"");
  SbLabel17->SetCaption(L"");
  LVDupMat->Items()->SetCount(0);
  // Remembered only once the dialog was confirmed; a cancel returns before the old result is
  // cleared from the screen.
  dupFolder_ = folder;
  FindDuplicateNames(folder);
}

// Walks the folder and splits the paths by name: the first path of a name only puts the name in
// names, each further one goes to later. With a\x.jpg and b\x.jpg, later holds b\x.jpg, and
// ListDuplicates finds a\x.jpg again through the name. The scope guards undo the state in reverse
// order, so the pane stays busy until after a stop is reported.
void TDuplicateFinderPane::FindDuplicateNames(const AnsiString& folder) {
  if (S.StartingUp || Busy()) return;
  searching_ = true;
  UpdateButtons();
  auto idle = ScopeExit([&] {
    searching_ = false;
    UpdateButtons();
  });
  searchStarted_ = true;
  S.StopRequested = false;
  stopReported_ = false;
  TCursor oldCursor = crDefault;
  if (Screen) oldCursor = Screen->Cursor();
  if (Screen) Screen->SetCursor(crHourGlass);
  auto scan = std::make_unique<TStringList>();
  auto later = std::make_unique<TStringList>();
  auto names = std::make_unique<TStringList>();
  // Find is a binary search and needs the sorted list. Add is reached only for a name Find did not
  // see, so dupError guards a case that should not come up.
  names->SetSorted(true);
  names->SetDuplicates(dupError);
  Gauge->SetPosition(0);
  Gauge->SetVisible(true);
  lbTijd->SetCaption(L"");
  {
    // The cursor and the gauge come back on every path, after the list.
    auto restore = ScopeExit([&] {
      Gauge->SetVisible(false);
      if (Screen) Screen->SetCursor(oldCursor);
    });
    {
      // The search line is shown on every path, before the list is made.
      auto searchLine = ScopeExit([&] {
        SbLabel17->SetCaption(WidePathOf("er wordt in map " + folder + " met " + IntToStr(scan->Count()) +
                                         " bestanden naar dubbelen gezocht"));
      });
      FindFilesRecursive(scan.get(), folder, "*.*");
      const int n = scan->Count();
      for (int i = 0; i < n; ++i) {
        Pump();
        // The division is done in double; in whole numbers i / n would be 0 throughout. File 50 of
        // 200 gives 25.
        Gauge->SetPosition(static_cast<int>(Round(static_cast<double>(i) / n * 100)));
        if (S.StopRequested) break;
        const AnsiString name = ExtractFileName(scan->Get(i));
        int at = 0;
        if (names->Find(name, at))
          later->Add(scan->Get(i));
        else
          names->Add(name);
      }
    }
    if (!S.StopRequested) ListDuplicates(scan.get(), later.get());
  }
  if (S.StopRequested) ReportStop();
}

// Fills S.DuplicateRows from the search and sorts it by name. A stop during the search leaves the
// earlier rows as they were and puts dots in the labels.
void TDuplicateFinderPane::ListDuplicates(TStrings* scan, TStrings* later) {
  // A path in later turns up twice, once copied at the start and once because it contains its own
  // name, and should give one row.
  auto result = SortedList();
  S.StopRequested = false;
  Gauge->SetPosition(0);
  const int n = scan->Count();
  bool done = CollectDuplicatePaths(scan, later, result.get(), [&](int i) {
    Pump();
    Gauge->SetPosition(static_cast<int>(Round(static_cast<double>(i) / n * 100)));
    return !S.StopRequested;
  });
  if (!done) {
    ReportStop();
    SbLabel17->SetCaption(L"...");
    SbLabel15->SetCaption(L"...");
    lbTijd->SetCaption(L"...");
    return;
  }
  if (result->Count() == 0) {
    KelnorMessage("Geen dubbele bestanden gevonden", kmInformation);
  } else {
    S.DuplicateRows->Clear();
    for (int i = 0; i < result->Count(); ++i) {
      const AnsiString e = result->Get(i);
      AnsiString date;
      try {
        date = GlobalStringManager()->FormatDate("", GetFileDateTime(e));
      } catch (const Exception&) {
        // A file gone since the walk: no date.
      }
      S.DuplicateRows->Add(DuplicateRowText(ExtractFileName(e), ExtractFilePath(e), date, FormatSizeText(e)));
    }
    // The count is set after the rows are complete, because from then on the view may ask for any
    // of them.
    LVDupMat->Items()->SetCount(S.DuplicateRows->Count());
  }
  SbLabel15->SetCaption(IntToStr(LVDupMat->Items()->Count()) + " dubbele bestanden gevonden");
  sortAscending_ = true;
  SortDuplicateList(0);
}

// Sorts in three passes: take the key of column c from each row, sort the keys, then rewrite the
// rows in key order. A sort that is already running makes the call return without effect.
void TDuplicateFinderPane::SortDuplicateList(int c) {
  if (sortInProgress_) return;
  sortInProgress_ = true;
  UpdateButtons();
  const DWORD start = Seams().TickCount();
  S.StopRequested = false;
  TCursor oldCursor = crDefault;
  if (Screen) oldCursor = Screen->Cursor();
  LVDupMat->Items()->BeginUpdate();
  if (Screen) Screen->SetCursor(crHourGlass);
  Status("ogenblik ...");
  // work keeps the old order while S.DuplicateRows is overwritten; reading from that list itself
  // would meet rows already replaced. backup is what a stop puts back.
  TStringList work, backup, keys;
  work.Assign(S.DuplicateRows.get());
  backup.Assign(S.DuplicateRows.get());
  bool stopped = false;
  auto finish = [&](bool withTime) {
    // For an empty list the last index would be -1; the lower bound makes it 0.
    LVDupMat->UpdateItems(0, std::max(0, S.DuplicateRows->Count() - 1));
    SizeColumnsToContent();
    LVDupMat->Invalidate();
    sortInProgress_ = false;
    UpdateButtons();
    LVDupMat->Items()->EndUpdate();
    Status("het sorteren is klaar");
    if (Screen) Screen->SetCursor(oldCursor);
    if (withTime) lbTijd->SetCaption(SortTimeText(Seams().TickCount() - start));
  };
  bool withTime = true;  // a stop by the user shows no sort time
  // Runs on a normal end, on the return after a stop and on an exception, so the update lock, the
  // cursor and the busy flag are always released. withTime is read at that moment, which lets the
  // stop below still change it.
  auto done = ScopeExit([&] { finish(withTime); });
  {
    const AnsiString pass = "kolom " + IntToStr(c + 1) + "wordt gesorteerd ... doorloop ";
    Status(pass + "1 # 3");
    for (int k = 0; k < S.DuplicateRows->Count() && !stopped; ++k) {
      if (S.StopRequested) {
        stopped = true;
        break;
      }
      Pump();
      AnsiString key;
      try {
        key = SplitDuplicateRow(S.DuplicateRows->Get(k)).at(static_cast<size_t>(c));
      } catch (...) {
        key.clear();
      }
      // The object slot carries the row's old index as a plain number, not a pointer to follow.
      // The third pass depends on it staying with its key during the sort.
      keys.AddObject(key, reinterpret_cast<TObject*>(static_cast<intptr_t>(k)));
    }
    if (!stopped) {
      Status(pass + "2 # 3");
      if (sortAscending_)
        QuickSortAsc(&keys);
      else
        QuickSortDesc(&keys);
      Status(pass + "3 # 3");
      for (int k = 0; k < keys.Count(); ++k) {
        if (S.StopRequested) {
          stopped = true;
          break;
        }
        Pump();
        int from = static_cast<int>(reinterpret_cast<intptr_t>(keys.Objects(k)));
        // If the sorted keys carry 2, 0 and 1, row 0 gets old row 2, row 1 old row 0 and row 2 old
        // row 1.
        if (from >= 0 && from < work.Count() && k < S.DuplicateRows->Count()) S.DuplicateRows->Put(k, work.Get(from));
      }
    }
    if (stopped) {
      // A stop in the third pass leaves some rows overwritten, so the whole old order comes back.
      S.DuplicateRows->Assign(&backup);
      KelnorMessage("Door gebruiker gestopt", kmInformation);
      withTime = false;
      return;
    }
  }
}

void TDuplicateFinderPane::ColumnClick(int column) {
  if (!searchStarted_ || Busy()) return;
  // A second click on the same column turns the order round and another column starts ascending:
  // after ascending on 2, a click on 2 gives descending, the next ascending again.
  sortAscending_ = !(sortAscending_ && column == lastSortColumn_);
  lastSortColumn_ = column;
  SortDuplicateList(column);
}

void TDuplicateFinderPane::RowClick() {
  int row = LVDupMat->ItemIndex();
  if (row < 0 || row >= S.DuplicateRows->Count()) return;
  std::vector<AnsiString> f = RowFields(row);
  // The folder was stored with its closing backslash, so the two parts join without a separator.
  AnsiString path = f[1] + f[0];
  if (RenamePath) *RenamePath = path;
  SbLabel5->SetCaption(WidePathOf(IntToStr(row) + ": " + path));
}

void TDuplicateFinderPane::LVDupMatData(TObject*, TListItem* item) {
  int row = item->Index();
  // An index outside the rows leaves the item empty instead of reading past the list.
  if (row < 0 || row >= S.DuplicateRows->Count()) return;
  std::vector<AnsiString> f = RowFields(row);
  item->SetCaption(f[0]);
  for (size_t i = 1; i < 4; ++i) item->SubItems()->Add(f[i]);
}

void TDuplicateFinderPane::LVDupMatColumnClick(TObject*, TListColumn* column) { ColumnClick(column->Index()); }

void TDuplicateFinderPane::LVDupMatClick(TObject*) { RowClick(); }

void TDuplicateFinderPane::LVDupMatKeyUp(TObject*, WORD& key, TShiftState) {
  // F2 acts when the key is released, and only with exactly one row selected, since a rename
  // concerns one file.
  if (key == VK_F2 && LVDupMat->SelCount() == 1 && OnRename) OnRename();
}

}  // namespace kelnor
