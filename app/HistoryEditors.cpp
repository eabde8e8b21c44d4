/*
 * Edits the remembered texts of a history combo box in a modal dialog, one form for filters and
 * one for search texts. THistoryEditor holds a working copy: Load fills it from the combo, the
 * edit methods change its rows and note the kind of change in LastEdit, and Apply writes the rows
 * back and uses that code to pick the selected item. THistoryEditForm mirrors this state in its
 * controls and passes clicks on to it. The derived forms choose the combos and call FormCreate
 * last in their constructors. Until Apply runs, the combo keeps its old texts.
 */
#include "app/HistoryEditors.h"

#include <algorithm>
#include <cmath>

#include "app/ControlBuilders.h"
#include "app/Dialogs.h"
#include "framework/base/Guards.h"

namespace kelnor {

using build::Make;
using build::NewSheet;

KELNOR_IMPLEMENT(THistoryEditForm, TForm)
KELNOR_IMPLEMENT(TFilterForm, THistoryEditForm)
KELNOR_IMPLEMENT(TZoekForm, THistoryEditForm)

namespace {

bool SameTextWide(const WideString& a, const WideString& b) { return WideCompareText(a, b) == 0; }

// Copies the texts out, so later changes to the rows do not touch the combo's own list.
std::vector<WideString> ComboItems(TsbHstcbo* combo) {
  std::vector<WideString> items;
  TUniStrings* list = combo->Items();
  for (int i = 0; i < list->Count(); ++i) items.push_back(list->Get(i));
  return items;
}

}  // namespace

// ---- THistoryEditor -----------------------------------------------------------------

THistoryEditor::THistoryEditor(bool filter) : LastEdit(filter ? heFilterNone : heMerge), filter_(filter) {}

// The suffix brings its own leading space: with 3 rows, " filters aan wezig" gives "3 filters aan
// wezig".
WideString THistoryEditor::CountText(const char* suffix) const {
  return AnsiToWide(IntToStr(static_cast<int64_t>(Rows.size())) + suffix);
}

void THistoryEditor::Load(TsbHstcbo* combo, bool linked) {
  Rows = ComboItems(combo);
  // A combo whose length lies outside the limits is brought within them here, before the value
  // reaches the spin edit.
  HistoryLength = std::clamp(combo->MaxHistoryLength(), kMinHistoryLength, kMaxHistoryLength);
  if (filter_)
    Status = CountText(linked ? " filters aan wezig tbv gekoppelde bestanden"
                              : " filters aan wezig tbv bestanden in materiaalmap");
  else
    Status = CountText(" zoekteksten aanwezig");
  LastEdit = NoneCode();
  // With -1 Replace does nothing until a row has been clicked.
  SelectedIndex = -1;
}

// A row outside the list leaves status, selection and edit text as they were.
void THistoryEditor::RowClick(int row) {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return;
  Status = CountText(filter_ ? " filters aan wezig" : " Zoekteksten aanwezig");
  SelectedIndex = row;
  Edit = Rows[static_cast<size_t>(row)];
}

// Compares with the same WideCompareText that Merge uses, so adding, replacing and merging agree
// on which texts are equal.
bool THistoryEditor::IsDuplicate(const WideString& text) const {
  return std::any_of(Rows.begin(), Rows.end(), [&](const WideString& r) { return SameTextWide(r, text); });
}

// Appends at the end, which is where Apply looks for the new item. A refusal also replaces the
// code of an earlier edit by NoneCode(), so Apply then no longer selects an item on account of
// that earlier edit.
bool THistoryEditor::Add() {
  LastEdit = heAdd;
  if (IsDuplicate(Edit)) {
    Status = filter_ ? L"Dit filter bestaat al" : L"Deze zoektekst bestaat al";
    LastEdit = NoneCode();
    return false;
  }
  Rows.push_back(Edit);
  return true;
}

bool THistoryEditor::Replace() {
  // Without a chosen row the call ends before LastEdit and Status change, so an earlier edit still
  // decides what Apply selects.
  if (SelectedIndex == -1) return false;
  LastEdit = heReplace;
  // The row being replaced still counts, so its own text is refused too;
  // so is a row that no longer exists.
  if (SelectedIndex < 0 || SelectedIndex >= static_cast<int>(Rows.size()) || IsDuplicate(Edit)) {
    Status = filter_ ? L"Dit filter bestaat al" : L"Deze zoektekst bestaat al";
    LastEdit = NoneCode();
    return false;
  }
  Rows[static_cast<size_t>(SelectedIndex)] = Edit;
  return true;
}

// The row comes from the caller and not from SelectedIndex. It is checked before the question is
// asked, so a list without a selection (-1) gives no message box; an answer other than Yes changes
// nothing.
bool THistoryEditor::Delete(int currentRow) {
  if (currentRow < 0 || currentRow >= static_cast<int>(Rows.size())) return false;
  const char* question = filter_ ? "Weet u zeker dat u het geselecteerde filter wilt verwijderen?"
                                 : "Weet u zeker dat u de geselecteerde zoektekst wilt verwijderen?";
  if (KelnorMessage(question, kmConfirmation) != IDYES) return false;
  LastEdit = heDelete;
  Rows.erase(Rows.begin() + currentRow);
  Edit.clear();
  Status = CountText(filter_ ? " filters aan wezig" : " zoekteksten aan wezig");
  return true;
}

bool THistoryEditor::DeleteAll() {
  const char* question = filter_ ? "Weet u zeker dat u alle filters wilt verwijderen?"
                                 : "Weet u zeker dat u alle zoekteksten wilt verwijderen?";
  if (KelnorMessage(question, kmConfirmation) != IDYES) return false;
  LastEdit = heDeleteAll;
  Rows.clear();
  Edit.clear();
  Status = CountText(filter_ ? " filters aan wezig" : " zoekteksten aan wezig");
  return true;
}

// Both lists are read from the combos and the result replaces Rows; a null combo is skipped. The
// other combo goes first, so where two texts compare equal its spelling is the one kept. For
// example, other {b*, a*} and edited {a*, c*} collect to b*, a*, c* and sort to a*, b*, c*.
// Nothing is written to a combo here.
void THistoryEditor::Merge(TsbHstcbo* edited, TsbHstcbo* other) {
  if (!filter_) return;
  std::vector<WideString> merged;
  for (TsbHstcbo* combo : {other, edited}) {
    if (!combo) continue;
    for (const WideString& s : ComboItems(combo))
      if (std::none_of(merged.begin(), merged.end(), [&](const WideString& m) { return SameTextWide(m, s); }))
        merged.push_back(s);
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const WideString& a, const WideString& b) { return WideCompareText(a, b) < 0; });
  Rows = std::move(merged);
  LastEdit = heMerge;
}

// Puts the working copy into the combo: first the length limit, then the items, then the selection
// that suits the last edit, and at the end the stored history. The selection has to wait for the
// refill, because its index refers to the new items.
void THistoryEditor::Apply(TsbHstcbo* combo) const {
  combo->SetMaxHistoryLength(HistoryLength);
  TUniStrings* items = combo->Items();
  {
    TWideStringsUpdateLock lock(items);
    items->Clear();
    for (const WideString& r : Rows) items->Add(r);
  }
  // Taken from the combo after the refill, so the indexes below are checked against what it really
  // holds.
  const int count = items->Count();
  switch (LastEdit) {
    case heAdd:
      // Add appended the row, so it is the last one: with 4 items, index 3.
      if (count > 0) combo->SetItemIndex(count - 1);
      break;
    case heReplace:
      if (SelectedIndex >= 0 && SelectedIndex < count) combo->SetItemIndex(SelectedIndex);
      break;
    case heDelete:
      if (count > 0) combo->SetItemIndex(0);
      break;
    case heDeleteAll:
      combo->SetItemIndex(-1);
      combo->SetText(L"");
      break;
    case heMerge:
      // The filter_ test matters because an editor for search texts starts with heMerge as its
      // code, without any merge having taken place.
      if (filter_ && count > 0) combo->SetItemIndex(0);
      break;
    default: break;
  }
  // Repeats the selected item's text in the edit part, so that the two agree; without a selection
  // the text is left alone.
  if (combo->ItemIndex() >= 0) combo->SetText(items->Get(combo->ItemIndex()));
  // Written now, so that a history emptied here stays empty even when the
  // combo is not saved again before the program ends.
  combo->StoreHistory();
}

// ---- THistoryEditForm -----------------------------------------------------------------

THistoryEditForm::THistoryEditForm(TComponent* owner, bool filter, TsbHstcbo* edited, bool linked)
    : TForm(owner), editor_(filter), edited_(edited), linked_(linked) {
  SetBorderStyle(bsDialog);
  // The filter dialog is wider: its help page shows the longest mask
  // example on one line in the fixed-pitch font.
  const int width = filter ? 636 : 520;
  SetClientSize(width, 420);
  SetCaption(filter ? "Filters bewerken" : "Zoekteksten bewerken");
  if (filter)
    SetPosition(poDesktopCenter);
  else
    SetBounds(200, 150, Width(), Height());

  // The bar's 44 pixels and the page control's 376 make up the client height of 420. The bar is
  // aligned to the bottom and the page control takes the rest, so both follow when FitHelpPage
  // enlarges the dialog.
  ButtonBar = Make<TSbPanel>(this, this, 0, 0, width, 44);
  ButtonBar->SetAlign(alBottom);
  BtnOk = Make<TSbButton>(this, ButtonBar, width - 204, 8, 90, 28, "OK");
  BtnOk->SetDefault(true);
  BtnOk->OnClick = TNotifyEvent(this, &THistoryEditForm::BtnOkClick);
  BtnCancel = Make<TSbButton>(this, ButtonBar, width - 104, 8, 90, 28, "Cancel");
  BtnCancel->SetCancel(true);
  BtnCancel->SetModalResult(mrCancel);

  PageControl = Make<TSbTabControl>(this, this, 0, 0, width, 376);
  PageControl->SetAlign(alClient);
  tabAanpassen = NewSheet(PageControl, "Aanpassen");
  // The help page must stay the second sheet: FitHelpPage shows it by index 1. A null tabHelp
  // marks the dialog without help.
  if (filter) tabHelp = NewSheet(PageControl, "Filter help");
  else tabHelp = nullptr;
  TWinControl* p = tabAanpassen;

  Make<TSbLabel>(this, p, 12, 12, 200, 16, filter ? "Aantal te bewaren filters:" : "Aantal te bewaren zoekteksten:");
  seMaxCountFilter = Make<TSbSpinEdit>(this, p, 214, 9, 70, 21);
  seMaxCountFilter->SpinOptions()->SetMinValue(kMinHistoryLength);
  seMaxCountFilter->SpinOptions()->SetMaxValue(kMaxHistoryLength);
  // The 15 is plain text, not derived from kMinHistoryLength; a change of that constant needs a
  // change here too.
  Make<TSbLabel>(this, p, 292, 12, 200, 16, "(minimum waarde is 15 stuks)");
  Make<TSbLabel>(this, p, 12, 40, 200, 16, filter ? "Beschikbare filters:" : "Beschikbare zoekteksten:");
  // The list and the edit take the width the buttons on the right leave.
  const int listWidth = width - 200;
  lbFilters = Make<TSbListBox>(this, p, 12, 58, listWidth, 180);
  lbFilters->OnClick = TNotifyEvent(this, &THistoryEditForm::lbFiltersClick);
  lbFilters->OnKeyUp = TKeyEvent(this, &THistoryEditForm::lbKeyUp);
  Make<TSbLabel>(this, p, 12, 244, 200, 16, filter ? "Filtertekst:" : "Zoektekst:");
  EditNewEncoding = Make<TSbEdit>(this, p, 12, 262, listWidth, 21);
  EditNewEncoding->OnChange = TNotifyEvent(this, &THistoryEditForm::EditChange);
  SbLabel3 = Make<TSbLabel>(this, p, 12, 290, width - 30, 16);

  // The button column starts 12 pixels right of the list: at width 636 the list runs from 12 to
  // 448 and the buttons from 460 to 620.
  BtnReplace = Make<TSbButton>(this, p, width - 176, 58, 160, 26, "  Vervang");
  BtnReplace->OnClick = TNotifyEvent(this, &THistoryEditForm::BtnReplaceClick);
  BtnAdd = Make<TSbButton>(this, p, width - 176, 90, 160, 26, "  Voeg toe");
  BtnAdd->OnClick = TNotifyEvent(this, &THistoryEditForm::BtnAddClick);
  BtnDelete = Make<TSbButton>(this, p, width - 176, 122, 160, 26, "  Verwijder");
  BtnDelete->OnClick = TNotifyEvent(this, &THistoryEditForm::BtnDeleteClick);
  BtnDelAll = Make<TSbButton>(this, p, width - 176, 154, 160, 26, "  Verwijder alles");
  BtnDelAll->OnClick = TNotifyEvent(this, &THistoryEditForm::BtnDelAllClick);

  if (tabHelp) {
    MemoPanel1 = new TMemoPanel(this);
    MemoPanel1->SetParent(tabHelp);
    MemoPanel1->SetAutoSize(false);
    MemoPanel1->SetAlign(alClient);
    MemoPanel1->Font()->SetName("Courier New");
    MemoPanel1->Font()->SetSize(8);
    MemoPanel1->Font()->SetPitch(fpFixed);
    for (const AnsiString& line : FilterHelpLines()) MemoPanel1->Lines()->Add(line);
    FitHelpPage();
  }
}

// Needs the memo, the help page and the six buttons it moves, so the constructor calls it last and
// only for the filter dialog.
void THistoryEditForm::FitHelpPage() {
  // The font's lines are as tall and its letters as wide as the system
  // makes them (Courier New at 8 points takes 13 pixels a line on one
  // display and 15 on another): the dialog grows until the help page holds
  // every line whole, and never shrinks below its designed size.
  HDC dc = GetDC(nullptr);
  // A device context measures with the font selected into it, so the memo's font goes in first.
  // The old one is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, MemoPanel1->Font()->Handle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int widest = 0;
  for (const AnsiString& line : FilterHelpLines()) {
    SIZE size{};
    GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int lines = static_cast<int>(FilterHelpLines().size());
  // The help fills its page, which is laid out only while it is shown: it
  // is shown for the measure and the page shown before comes back.
  const int shown = PageControl->ActiveTabIndex();
  // Restores the page on both ways out, the early return below included.
  auto back = ScopeExit([&] { PageControl->SetActiveTabIndex(shown); });
  PageControl->SetActiveTabIndex(1);
  // A page that is already large enough gives a negative difference, which becomes 0. The 27 help
  // lines need 351 pixels at 13 a line, but 405 at 15, more than the page control's designed 376,
  // so the dialog then grows.
  const int growWidth = std::max(0, widest - MemoPanel1->Width());
  const int growHeight = std::max(0, lines * static_cast<int>(tm.tmHeight) - MemoPanel1->Height());
  if (growWidth == 0 && growHeight == 0) return;
  SetClientSize(ClientWidth() + growWidth, ClientHeight() + growHeight);
  // The buttons on the right of the first page and of the button bar keep
  // their distance to the right edge.
  for (TControl* c : {static_cast<TControl*>(BtnReplace), static_cast<TControl*>(BtnAdd),
                      static_cast<TControl*>(BtnDelete), static_cast<TControl*>(BtnDelAll),
                      static_cast<TControl*>(BtnOk), static_cast<TControl*>(BtnCancel)})
    c->SetLeft(c->Left() + growWidth);
}

// Runs while the form's members still exist; IdleUpdate leaves the buttons alone once
// TearingDown() is true.
THistoryEditForm::~THistoryEditForm() { Destroying(); }

// Called by the derived constructors once their own controls and handlers are in place, not by the
// base constructor. Load must come first, as the lines after it show what it read.
void THistoryEditForm::FormCreate(TObject*) {
  editor_.Load(edited_, linked_);
  seMaxCountFilter->SetValue(editor_.HistoryLength);
  PageControl->SetActiveTabIndex(0);
  ShowEditor();
}

// Brings list, status and edit field in line with the editor. The list is rebuilt as a whole, so a
// caller that wants a row selected sets it afterwards, as BtnReplaceClick does.
void THistoryEditForm::ShowEditor() {
  TUniStrings* items = lbFilters->Items();
  {
    TWideStringsUpdateLock lock(items);
    items->Clear();
    for (const WideString& r : editor_.Rows) items->Add(r);
  }
  SbLabel3->SetCaption(editor_.Status);
  // Skipped when the field already holds the text, so that typed text is not written over itself.
  if (EditNewEncoding->WideText() != editor_.Edit) EditNewEncoding->SetText(editor_.Edit);
}

void THistoryEditForm::lbFiltersClick(TObject*) {
  const int row = lbFilters->ItemIndex();
  if (row < 0) return;
  editor_.RowClick(row);
  SbLabel3->SetCaption(editor_.Status);
  EditNewEncoding->SetText(editor_.Edit);
}

// Tied to the list alone, so the Delete key in the edit field does not remove a row.
void THistoryEditForm::lbKeyUp(TObject* sender, WORD& key, TShiftState) {
  if (key == VK_DELETE) BtnDeleteClick(sender);
}

void THistoryEditForm::EditChange(TObject*) { editor_.Edit = EditNewEncoding->WideText(); }

void THistoryEditForm::BtnAddClick(TObject*) {
  editor_.Edit = EditNewEncoding->WideText();
  // The result is not needed: ShowEditor shows the new row after a success and the refusal's
  // status after a duplicate.
  editor_.Add();
  ShowEditor();
}

void THistoryEditForm::BtnReplaceClick(TObject*) {
  editor_.Edit = EditNewEncoding->WideText();
  // Kept so that the same row can be selected again after ShowEditor has refilled the list.
  const int row = editor_.SelectedIndex;
  if (editor_.Replace()) {
    ShowEditor();
    lbFilters->SetItemIndex(row);
  } else {
    SbLabel3->SetCaption(editor_.Status);
  }
}

void THistoryEditForm::BtnDeleteClick(TObject*) {
  if (editor_.Delete(lbFilters->ItemIndex())) ShowEditor();
}

void THistoryEditForm::BtnDelAllClick(TObject*) {
  if (editor_.DeleteAll()) ShowEditor();
}

// The number of texts to keep is read from the spin edit only at this point. The value is rounded
// to a whole number, halves away from zero (20.5 becomes 21), and then held within the limits.
void THistoryEditForm::BtnOkClick(TObject*) {
  editor_.HistoryLength = static_cast<int>(std::lround(static_cast<double>(seMaxCountFilter->Value())));
  editor_.HistoryLength = std::clamp(editor_.HistoryLength, kMinHistoryLength, kMaxHistoryLength);
  editor_.Apply(edited_);
  SetModalResult(mrOk);
}

void THistoryEditForm::UpdateActions() {
  TForm::UpdateActions();
  IdleUpdate();
}

void THistoryEditForm::IdleUpdate() {
  if (TearingDown()) return;
  BtnReplace->SetEnabled(editor_.CanReplace());
  BtnDelete->SetEnabled(editor_.CanDelete());
  BtnAdd->SetEnabled(editor_.CanAdd());
}

// ---- TFilterForm, TZoekForm ---------------------------------------------------------------

TFilterForm::TFilterForm(TComponent* owner, TsbHstcbo* cFilterDocs, TsbHstcbo* cFilterGekop, int outputTab)
    : THistoryEditForm(owner, true, outputTab == 1 ? cFilterGekop : cFilterDocs, outputTab == 1),
      other_(outputTab == 1 ? cFilterDocs : cFilterGekop) {
  // Tab 1 edits the linked files' filters and merges in those of the material folder; another tab
  // does the reverse. The caption therefore names the combo that is not being edited.
  BtnVoegSamen = Make<TSbButton>(this, tabAanpassen, 12, 314, 320, 26,
                                 linked_ ? "Samenvoegen met filters van materiaal map"
                                         : "Samenvoegen met filters van gekoppelde bestanden");
  BtnVoegSamen->OnClick = TNotifyEvent(this, &TFilterForm::BtnVoegSamenClick);
  FormCreate(this);
}

// Changes just the rows on show; the edited combo gets them at OK, and the other combo is read but
// not written.
void TFilterForm::BtnVoegSamenClick(TObject*) {
  editor_.Merge(edited_, other_);
  ShowEditor();
}

TZoekForm::TZoekForm(TComponent* owner, TsbHstcbo* cZoekDocs) : THistoryEditForm(owner, false, cZoekDocs, false) {
  ButtonBar->OnClick = TNotifyEvent(this, &TZoekForm::ButtonBarClick);
  FormCreate(this);
}

// A click on the bar itself stores the edits as OK does, but sets no modal result, so the dialog
// stays open.
void TZoekForm::ButtonBarClick(TObject*) {
  editor_.HistoryLength = static_cast<int>(std::lround(static_cast<double>(seMaxCountFilter->Value())));
  editor_.HistoryLength = std::clamp(editor_.HistoryLength, kMinHistoryLength, kMaxHistoryLength);
  editor_.Apply(edited_);
}

// Built at the first call and kept until the program ends, so the reference stays valid. The memo
// is filled and measured from this same list, so a line added here is counted in the dialog's size
// too. The texts show doubled backslashes because a backslash is the escape sign in a mask.
const std::vector<AnsiString>& FilterHelpLines() {
  static const std::vector<AnsiString> lines = {
      " ? - 1 welke letter dan ook kl?sen geeft bv klasen klusen maar nooit klaasen of klaassen",
      " * - 0 of meer letters kl*sen geeft bv klassen klaasen klaassen ",
      " * - 0 of meer letters kl*sen* geeft bv klossende klaasens klaassens maar ook klasen ",
      " % - 1 of meer letters hem% geeft bv hema hemd hemden maar nooit hem",
      " # - 1 of meer cijfers ('0'...'9')",
      "",
      " {xyz;abcd;123}   - een woord 'xyz' of 'abcd' of '123'",
      " {[3:09];-[2:09]} - 3 getallen of '-' en 2 getallen",
      "",
      " {a*;*0}               - iets start met een 'a' of eindigt met '0'",
      " {a{bc;de};fgh}        - 'abc' of 'ade' of 'fgh'",
      " {jansen*;klaassen*}   - die met jansen en klaassen beginnen",
      " {*jansen*;*klaassen*} - die jansen en klaassen bevatten",
      "",
      " <{jansen*;klaassen*}>   - exclusief die met jansen en klaassen beginnen",
      " <{*jansen*;*klaassen*}> - exclusief die jansen en klaassen bevatten",
      "",
      " de volgende tekens moeten 'ge\xEB" "scaped' worden: ? * % # [ ] { } < > ( ) \\ | ; !",
      " \\* - zoeken naar *",
      " \\\\ - zoeken naar \\",
      " \\? - zoeken naar ?",
      " \\s - zoeken naar spatie (#$20)",
      " \\t - zoeken naar tab    (#$9)",
      " \\c - zoeken naar CR     (#$0D)",
      " \\l - zoeken naar LF     (#$0A)",
      " naar een pad zoeken: d:\\\\materiaal\\\\documenten*",
      " of zo:               *\\\\documenten\\\\huwelijk*",
  };
  return lines;
}

// The dialog keeps plain pointers to both combos, so they must outlive the call. It is freed on
// return, also when ShowModal raises; the result is mrOk after OK and mrCancel after Cancel.
int EditFilterHistory(TComponent* owner, TsbHstcbo* cFilterDocs, TsbHstcbo* cFilterGekop, int outputTab) {
  std::unique_ptr<TFilterForm> dialog(new TFilterForm(owner, cFilterDocs, cFilterGekop, outputTab));
  return dialog->ShowModal();
}

int EditSearchHistory(TComponent* owner, TsbHstcbo* cZoekDocs) {
  std::unique_ptr<TZoekForm> dialog(new TZoekForm(owner, cZoekDocs));
  return dialog->ShowModal();
}

}  // namespace kelnor
