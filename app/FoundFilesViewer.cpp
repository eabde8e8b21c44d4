/*
 * Loads a TAB-separated result file into a list view and shows it again by category.
 * LoadFoundFiles lets the list view parse the file, then copies its rows into S.FoundFilesRows,
 * which stays the full set. ShowCategory filters that set into a working file and reloads the list
 * view from it, so choosing another category never loses rows. The category filter stays disabled
 * until a load has given at least one row. Dialog folder, name and filter index are kept in the
 * settings file.
 */
#include "app/FoundFilesViewer.h"

#include <shlobj.h>

#include "app/ControlBuilders.h"
#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/MyIniUtils.h"
#include "app/PathListView.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "unicode/UniSysUtils.h"

namespace kelnor {

using build::Make;

namespace {

// Indexed by the value of TFoundFilesCategory, as is kCategoryTexts below, so both must keep the
// order of the enum. The first entry is not searched for: FilterFoundFiles takes every row at
// index 0.
const char* const kCategoryWords[] = {"", "Stamboom", "Veiligh.Kopie", "Configuratie", "Helpbestand"};
const char* const kCategoryTexts[] = {" Tavrine bestanden gevonden in: ", " stamboombestanden gevonden in: ",
                                      " veiligheidskopieen gevonden in: ", " configuratiebestanden gevonden in: ",
                                      " helpbestanden gevonden in: "};

// Changes only the bytes A to Z, by adding 32 ('K' 75 becomes 'k' 107). Accented letters keep
// their case.
AnsiString LowerAZ(AnsiString s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Ends in one backslash, or is empty when the shell gives no folder. FALSE means that a missing
// folder is not created.
AnsiString DocumentsFolder() {
  wchar_t buf[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, buf, CSIDL_PERSONAL, FALSE)) return IncludeSingleBackslash(PathTextOf(buf));
  return AnsiString();
}

}  // namespace

// The target is cleared before the source is read, so the two must be different lists. The word is
// sought in the whole row, not just in the kind column: a row whose path holds "stamboom" is also
// kept for FamilyTree.
void FilterFoundFiles(TStrings* source, TFoundFilesCategory category, TStrings* target) {
  target->Clear();
  const int c = static_cast<int>(category);
  const AnsiString word = LowerAZ(kCategoryWords[c]);
  for (int i = 0; i < source->Count(); ++i)
    if (c == 0 || LowerAZ(source->Get(i)).find(word) != AnsiString::npos) target->Add(source->Get(i));
}

KELNOR_IMPLEMENT(TFoundFilesPane, TComponent)

TFoundFilesPane::TFoundFilesPane(TComponent* owner, TKelnorState& state, TWinControl* parent)
    : TComponent(owner), S(state) {
  // The controls below are owned by this pane but placed on parent, which the caller supplies.
  BtnOpenGevonden = Make<TSbButton>(this, parent, 8, 8, 130, 27, "  Open ...");
  BtnOpenGevonden->SetHint(L"open bestand met opgeslagen data van de Nardivex");
  BtnOpenGevonden->OnClick = TNotifyEvent(this, &TFoundFilesPane::BtnOpenGevondenClick);
  BtnCopyTo = Make<TSbButton>(this, parent, 8, 40, 130, 27, "  Kopieër naar ...");
  BtnCopyTo->SetHint(L"Kopieër geslecteerde bestanden naar een map naar keuze");
  BtnCopyTo->OnClick = TNotifyEvent(this, &TFoundFilesPane::BtnCopyToClick);
  SbButton1 = Make<TSbButton>(this, parent, 8, 72, 130, 27, "SbButton1");
  SbButton1->OnClick = TNotifyEvent(this, &TFoundFilesPane::SbButton1Click);
  BtnOpenContaining = Make<TSbButton>(this, parent, 8, 104, 130, 27, "Open containing folder");
  rgFilterBestanden = Make<TSbRadioGroup>(this, parent, 150, 4, 420, 70, "Filter gevonden bestanden op:");
  rgFilterBestanden->SetColumns(3);
  // The order must be that of TFoundFilesCategory, because Category() casts the item index
  // straight to the enum.
  for (const char* i : {"alles", "stamboom", "(VK) veiligheidskopie", "configuraties", "helpbestanden"})
    rgFilterBestanden->Items()->Add(AnsiToWide(i));
  // Set before OnClick is assigned, so this first choice cannot start ShowCategory while the list
  // view does not exist yet.
  rgFilterBestanden->SetItemIndex(0);
  // There are no rows to filter yet; LoadFoundFiles enables the group.
  rgFilterBestanden->SetEnabled(false);
  rgFilterBestanden->OnClick = TNotifyEvent(this, &TFoundFilesPane::rgFilterBestandenClick);
  lbAantal = Make<TSbLabel>(this, parent, 150, 80, 600, 16, "...");
  lbCode = Make<TSbLabel>(this, parent, 150, 100, 600, 16, "Code:");

  TabControl2 = new TSbTabControl(this);
  TabControl2->SetParent(parent);
  TabControl2->SetBounds(0, 136, 800, 420);
  TSbTabItem* found = TabControl2->Add(L"Gevonden bestanden");
  tabInhoudVK = TabControl2->Add(L"Inhoud (VK) veiligheidskopie");
  TWinControl* page = TabControl2->GetPage(found);
  HtmlListView = new THtmlListView(this);
  HtmlListView->SetParent(page);
  HtmlListView->SetAlign(alClient);
  HtmlListView->SetViewStyle(vsReport);
  HtmlListView->SetGridLines(true);
  HtmlListView->SetRowSelect(true);
  HtmlListView->SetMultiSelect(true);
  HtmlListView->SetHideSelection(false);
  HtmlListView->SetHotTrack(true);
  HtmlListView->SetFlatScrollBars(true);
  HtmlListView->SetSortType(stText);
  HtmlListView->PrintSettings()->DateFormat = "dd/mm/yyyy";
  HtmlListView->PrintSettings()->PageNumSep = "/";
  HtmlListView->ProgressSettings()->SetValueFormat("%d%%");
  HtmlListView->DetailView()->Font()->SetColor(clBlue);
  struct Col {
    const char* caption;
    int width;
  };
  // The first column is the item's caption and the others are its SubItems, one lower: "soort" is
  // SubItems 0 and "map" is SubItems 4. The click handlers rely on these positions.
  for (const Col& c : {Col{"naam", 220}, Col{"soort", 90}, Col{"versie", 65}, Col{"#personen", 50}, Col{"datum", 115},
                       Col{"map", 338}}) {
    TListColumn* col = HtmlListView->Columns()->Add();
    col->SetCaption(c.caption);
    col->SetWidth(c.width);
  }
  HtmlListView->OnClick = TNotifyEvent(this, &TFoundFilesPane::HtmlListViewClick);
  HtmlListView->OnEditing = TLVEditingEvent(this, &TFoundFilesPane::HtmlListViewEditing);

  ListViewVK = new TPathListView(this);
  ListViewVK->SetParent(TabControl2->GetPage(tabInhoudVK));
  ListViewVK->SetAlign(alClient);
  ListViewVK->SetViewStyle(vsReport);
  for (const char* c : {"Bestandsnaam", "Datum", "Grootte", "Packed", "Ratio", "Ext", "Pad"})
    ListViewVK->Columns()->Add()->SetCaption(c);
  TabControl2->SetActiveTabIndex(0);
}

TFoundFilesPane::~TFoundFilesPane() = default;

// No choice (-1) or an index outside 0 to 4 counts as All, so the result can index the category
// tables.
TFoundFilesCategory TFoundFilesPane::Category() const {
  int i = rgFilterBestanden->ItemIndex();
  return i >= 0 && i <= 4 ? static_cast<TFoundFilesCategory>(i) : TFoundFilesCategory::All;
}

AnsiString TFoundFilesPane::CountLine() const { return lbAantal->Caption(); }
AnsiString TFoundFilesPane::CodeLine() const { return lbCode->Caption(); }

// A column that does not exist leaves its width at 0.
std::array<int, 6> TFoundFilesPane::ColumnWidths() const {
  std::array<int, 6> w{};
  for (int i = 0; i < 6 && i < HtmlListView->Columns()->Count(); ++i) w[static_cast<size_t>(i)] = HtmlListView->Columns()->Items(i)->Width();
  return w;
}

void TFoundFilesPane::SetColumnWidths(const std::array<int, 6>& widths) {
  for (int i = 0; i < 6 && i < HtmlListView->Columns()->Count(); ++i)
    HtmlListView->Columns()->Items(i)->SetWidth(widths[static_cast<size_t>(i)]);
}

// Takes the choice from the radio group at the moment of the call, so it has to be called again
// after the choice changes.
void TFoundFilesPane::UpdateIdle() {
  if (tabInhoudVK) tabInhoudVK->SetEnabled(Category() == TFoundFilesCategory::Backup);
}

// The dialog starts with the folder, filter and name of the previous time. A cancelled dialog
// returns before anything is stored or loaded.
void TFoundFilesPane::BtnOpenGevondenClick(TObject*) {
  TDialogRequest req;
  req.Kind = TDialogRequest::dkOpen;
  req.Owner = GetActiveWindow();
  req.Title = "Open gevonden bestanden";
  req.Filter = "Gevonden bestanden (*.txt)|*.txt|CSV bestanden [*.csv]|*.csv|alle bestanden [*.*]|*.*";
  req.InitialDir = LoadDialogFolder("LOPG", S.SettingsFilePath);
  req.FilterIndex = LoadDialogFilterIndex("LIPG", S.SettingsFilePath);
  req.FileName = LoadDialogName("LFNG", S.SettingsFilePath);
  if (!Seams().FileDialog || !Seams().FileDialog(req)) return;
  // Stored before loading, so the choice is remembered even if LoadFoundFiles raises. ShowCategory
  // later reads the name back under "LFNG" for its count line.
  StoreDialogFolder(req.FileName, "LOPG", S.SettingsFilePath);
  StoreDialogFilterIndex(req.FilterIndex, "LIPG", S.SettingsFilePath);
  StoreDialogName(req.FileName, "LFNG", S.SettingsFilePath);
  LoadFoundFiles(req.FileName);
}

void TFoundFilesPane::LoadFoundFiles(const AnsiString& path) {
  lbCode->SetCaption(L"nog niets gevonden");
  {
    // Unreadable: the error goes to the message loop, the list keeps its rows.
    TStringList probe;
    // Reads the file once just to see whether it can be read. This must precede the Clear below,
    // or a failure would leave an empty list.
    probe.LoadFromFile(path);
  }
  HtmlListView->Items()->Clear();
  HtmlListView->SetDelimiter('\t');
  HtmlListView->LoadFromDelimitedFile(path);
  const int n = HtmlListView->Items()->Count();
  lbAantal->SetCaption(WidePathOf(IntToStr(n) + kCategoryTexts[0] + ExtractFileName(path)));
  // Six fields per row; fields a short line does not have are empty. A
  // field holding a TAB is quoted, so that the category view reads it back
  // as one field.
  auto field = [](const AnsiString& f) { return f.find('\t') == AnsiString::npos ? f : "\"" + f + "\""; };
  // The rows are rebuilt from the parsed items, not from the file's text, so that each has six
  // fields. An item with a caption and two subitems becomes "a<TAB>b<TAB>c" followed by three more
  // TABs, which stand before three empty fields.
  S.FoundFilesRows->Clear();
  for (int i = 0; i < n; ++i) {
    TListItem* it = HtmlListView->Items()->Item(i);
    AnsiString row = field(it->Caption());
    for (int k = 0; k < 5; ++k) row += "\t" + field(k < it->SubItems()->Count() ? it->SubItems()->Get(k) : AnsiString());
    S.FoundFilesRows->Add(row);
  }
  if (n > 0) rgFilterBestanden->SetEnabled(true);
}

void TFoundFilesPane::rgFilterBestandenClick(TObject*) { ShowCategory(Category()); }

// Filters the stored rows, not those on screen, so going from one category to another or back to
// All works without opening the result file again.
void TFoundFilesPane::ShowCategory(TFoundFilesCategory category) {
  TStringList rows;
  FilterFoundFiles(S.FoundFilesRows.get(), category, &rows);
  // A working file beside the settings, a folder Kelnor owns: the current
  // folder may be one of the user's (an open dialog leaves it there), and a
  // file of this name there would be replaced.
  const AnsiString temp = ExtractFilePath(S.SettingsFilePath) + "_temp_001.csv";
  rows.SaveToFile(temp);
  {
    // The guard lives only within these braces, so the update has ended before the count is read
    // for the caption.
    TUpdateGuard update(HtmlListView->Items());
    HtmlListView->Items()->Clear();
    HtmlListView->SetDelimiter('\t');
    HtmlListView->LoadFromDelimitedFile(temp);
  }
  const AnsiString file = LoadDialogName("LFNG", S.SettingsFilePath);
  lbAantal->SetCaption(
      WidePathOf(IntToStr(HtmlListView->Items()->Count()) + kCategoryTexts[static_cast<int>(category)] + file));
}

// Shows the "map" field for a backup row and clears the line for another kind. Without rows or a
// selection the line keeps its text.
void TFoundFilesPane::HtmlListViewClick(TObject*) {
  if (HtmlListView->Items()->Count() == 0) return;
  TListItem* sel = HtmlListView->Selected();
  if (!sel) return;
  AnsiString kind = sel->SubItems()->Count() > 0 ? sel->SubItems()->Get(0) : AnsiString();
  if (LowerCase(kind) == "veiligh.kopie")
    lbCode->SetCaption(sel->SubItems()->Count() > 4 ? sel->SubItems()->Get(4) : AnsiString());
  else
    lbCode->SetCaption(L"");
}

// Refuses editing in the list, so the shown text stays equal to the stored rows.
void TFoundFilesPane::HtmlListViewEditing(TObject*, TListItem*, bool& allowEdit) { allowEdit = false; }

void TFoundFilesPane::BtnCopyToClick(TObject*) {
  AnsiString folder;
  // The documents folder is the default while no folder has been stored. Cancelling the choice
  // below leaves the setting as it was.
  IniReadString("options", "DocsMap", DocumentsFolder(), folder, S.SettingsFilePath);
  if (!ChooseFolder("Selecteer map voor Tavrine-bestanden", folder)) return;
  Seams().MessageBox(GetActiveWindow(), folder, "", MB_OK);
  IniWriteString("options", "DocsMap", folder, S.SettingsFilePath);
}

void TFoundFilesPane::SbButton1Click(TObject*) {
  AnsiString text;
  // Selected() gives one selected row at a time. Deselecting it at the end of the pass is what
  // brings up the next one and ends the loop; afterwards nothing is selected.
  while (TListItem* sel = HtmlListView->Selected()) {
    AnsiString map = sel->SubItems()->Count() > 4 ? sel->SubItems()->Get(4) : AnsiString();
    AnsiString ext = LowerCase(ExtractFileExt(map));
    // The "map" field is tested by its extension, case ignored. Accepted paths are each preceded
    // by a carriage return, so the text starts with one.
    if (ext == ".tvx" || ext == ".tvr" || ext == ".tvrf") text += "\r" + map;
    sel->SetSelected(false);
  }
  Seams().MessageBox(GetActiveWindow(), text, "", MB_OK);
}

}  // namespace kelnor
