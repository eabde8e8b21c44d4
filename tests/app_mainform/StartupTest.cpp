// Start-up, settings and the fresh start of the main window.
#include <algorithm>
#include <functional>

#include "MainFormFixture.h"
#include "framework/base/Guards.h"
#include "framework/ui/ShortCut.h"
#include "unicode/UniStringList.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

const char* const kNoProgramFolder = "Tavrine programmafolder [none] bestaat niet";
const char* const kInstallTemplate = "Installeer svp sjabloon: gekoppelde_bestanden,\r\nzie help hoe dat moet.";
const char* const kFreshQuestion =
    "Bij een Frisse Start worden alle bewaarde gegevens verwijderd, behalve de filter-items,\r"
    "tevens wordt het programma gesloten,\r"
    "druk [Ja of Nee] [Yes of No] ";
const char* const kCannotDelete = "Kan het bestand: Kelnor2.ini niet verwijderen";

std::vector<std::wstring> ItemsOf(TsbHstcbo* c) {
  std::vector<std::wstring> out;
  for (int i = 0; i < c->Items()->Count(); ++i) out.push_back(c->Items()->Get(i));
  return out;
}

// The lines of a settings file with the values cut off: its sections and
// keys in the order the file holds them.
std::vector<std::string> KeyLayout(const AnsiString& path) {
  std::vector<std::string> out;
  TStringList lines;
  lines.LoadFromFile(path);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string l = Trim(lines.Get(i));
    if (!l.empty()) out.push_back(l.substr(0, l.find('=')));
  }
  return out;
}

using StartupTest = MainFormTest;

TEST_F(StartupTest, FirstRunWithAnEmptySettingsFolder) {
  ASSERT_FALSE(DirectoryExists(SettingsFolder));
  TMainForm& f = Open();
  EXPECT_TRUE(DirectoryExists(SettingsFolder));
  EXPECT_EQ(f.State().SettingsFilePath, IniPath);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{kNoProgramFolder});
  EXPECT_FALSE(f.State().StartingUp);
  EXPECT_EQ(f.lbActDB->Caption(), "Stamboom: [none]");
  EXPECT_EQ(f.Caption(), "Kelnor 2.20");
  EXPECT_EQ(f.SbTitleBar1->WideCaption(), L"Kelnor 2.20");
  // Sortable HTML exports load the table-sorting script from the help pages.
  const AnsiString script = f.SortScriptAddress;
  EXPECT_EQ(script.substr(script.size() - std::min<size_t>(script.size(), 18)), "/help/sorttable.js") << script;
  // The status item tells whether the spreadsheet program is there.
  const bool excel = f.State().ExcelInstalled;
  EXPECT_EQ(f.lbExcelFound->Color(), static_cast<TColor>(excel ? RGB(0, 255, 0) : RGB(255, 0, 0)));
  EXPECT_EQ(f.lbExcelFound->WideHint(), excel ? L"Excel is op uw computer geinstalleerd"
                                          : L"Excel is niet op uw computer geinstalleerd");
  EXPECT_EQ(f.StatusItem(sbMode)->WideCaption(), L"Expert-mode");
  // Skinned controls inside skinned panels and group boxes, which have no
  // colour of their own, paint with the first real colour above them.
  for (TControl* c : std::initializer_list<TControl*>{f.lbActDB, f.cbLoadatStart, f.rgOutPut, f.Preview->PanelText()})
    EXPECT_EQ(SbBackColor(c), clBtnFace) << c->Name();
  // Defaults went into the controls.
  EXPECT_EQ(f.ClientWidth(), 1130);
  EXPECT_EQ(f.ClientHeight(), 700);
  EXPECT_EQ(f.edToevoeging->Text(), "_ntv");
  EXPECT_TRUE(f.cbViewerActief->Checked());
  EXPECT_FALSE(f.cbLoadatStart->Checked());
  EXPECT_EQ(f.cFilterDocs->MaxHistoryLength(), 15);
  EXPECT_EQ(f.Backup->Controls().rgZipWhat->ItemIndex(), 2);
  EXPECT_EQ(f.Backup->Controls().lbMateCompressie->Caption(), "[ 6 ]");
  EXPECT_EQ(f.edEigenText->Text(), "eigen tekst voor Tavirne Link");
  EXPECT_TRUE(f.State().ExpertModeOn);
  EXPECT_FALSE(f.Backup->Controls().tabBackupNames->TabVisible());

  // First show: the template is missing, so its message and page follow;
  // the material list stays closed.
  Messages.clear();
  f.FirstActivation();
  EXPECT_EQ(Texts(), std::vector<AnsiString>{kInstallTemplate});
  EXPECT_EQ(f.ActiveOutputTab(), TOutputTab::Template);
  EXPECT_TRUE(f.TabInstSjabloon->TabVisible());
  EXPECT_FALSE(f.tabGevonden->TabVisible());
  EXPECT_FALSE(f.tabVindDubbeleBestanden->TabVisible());
  EXPECT_FALSE(f.State().MaterialScanned);
  EXPECT_EQ(f.ListBoxDocs->Count(), 0);
  // Ctrl+S does nothing.
  EXPECT_TRUE(f.Act_BewaarVerschil->Execute());

  ASSERT_FALSE(FileExists(IniPath));
  CloseForm();
  ASSERT_TRUE(FileExists(IniPath));
  EXPECT_EQ(SectionsOf(IniPath), (std::vector<AnsiString>{"[Window]", "[options]", "[extract]", "[backup]"}));
  EXPECT_EQ(Stored("Window", "Width"), "1130");
  EXPECT_EQ(Stored("Window", "Height"), "700");
  EXPECT_EQ(Stored("options", "skinnummer"), "Leopard");
  EXPECT_EQ(Stored("options", "MatMap"), "[none]");
  EXPECT_EQ(Stored("Options", "cTavrineMap"), "[none]");
  // A new file's keys stand in the order the window and its panes write
  // them; the preview's word wrap and scales among the window's own.
  const std::vector<std::string> layout = KeyLayout(IniPath);
  const std::vector<std::string> windowAndOptions = {
      "[Window]", "Top", "Left", "Height", "Width",
      "[options]", "leftPanel", "LVdf", "col1", "col2", "col3", "col4", "col5", "rgOutPut", "MatMap", "vkMap",
      "cTavrineMap", "cExtract2Folder", "skinnummer", "rgSelecteer", "cbWordWrap", "cbTextEditor", "rgToevoeging",
      "edToevoeging", "cbUsePreSuffix", "setSimpleMode", "cbLoadatStart", "cbViewerActief",
      "cFilterMaxHistoryLength", "cZoekMaxHistoryLength", "cbSearchCaseSensDocs", "cbFilterCaseSensDocs",
      "cbFilterCaseGekop", "kol1", "kol2", "kol3", "kol4", "kol5", "kol6", "rgWelkeTextSoort", "rbWelkeSep",
      "cbSortCols", "cbShowImage", "cbDocSize", "rbBeeldVullend", "rbPercentage", "iScaleMat", "iScaleDoc",
      "cbInterneTavrineLink", "edEigenText", "DupFolder", "rgExcelOutPutTypes", "cbColAtributes", "[extract]"};
  ASSERT_GE(layout.size(), windowAndOptions.size());
  EXPECT_EQ(std::vector<std::string>(layout.begin(), layout.begin() + static_cast<long>(windowAndOptions.size())),
            windowAndOptions);
  // The search history is written even when empty.
  EXPECT_TRUE(FileExists(DatPath));
}

// Every key the window keeps: stored, loaded into its control, written back.
TEST_F(StartupTest, SettingsRoundTripOverEveryKey) {
  struct Key {
    const char* section;
    const char* key;
    const char* stored;
    const char* expected;  // written back; nullptr: as stored
  };
  const Key keys[] = {
      {"options", "skinnummer", "Human", nullptr},
      {"Window", "Top", "40", nullptr},
      {"Window", "Left", "50", nullptr},
      {"Window", "Height", "600", nullptr},
      {"Window", "Width", "1000", nullptr},
      {"options", "leftPanel", "380", nullptr},
      {"options", "col1", "300", nullptr},
      {"options", "col2", "140", nullptr},
      {"options", "col3", "80", nullptr},
      {"options", "col4", "55", nullptr},
      {"options", "col5", "400", nullptr},
      {"options", "rgOutPut", "1", nullptr},
      {"Options", "cTavrineMap", "X:\\Geen\\Tavrine", nullptr},
      {"Options", "MatMap", "X:\\Geen\\Materiaal\\", nullptr},
      {"Options", "vkMap", "X:\\Geen\\Backup\\", nullptr},
      // Replaced by the extract target at load.
      {"Options", "cExtract2Folder", "X:\\Oud\\", "X:\\Uitpak\\"},
      {"options", "cbWordWrap", "0", nullptr},
      {"options", "cbTextEditor", "0", nullptr},
      {"options", "rgToevoeging", "1", nullptr},
      // Written without blanks at the ends.
      {"options", "edToevoeging", "  _oud ", "_oud"},
      {"options", "rgSelecteer", "2", nullptr},
      {"options", "cbUsePreSuffix", "1", nullptr},
      {"options", "cbLoadatStart", "1", nullptr},
      {"options", "cbViewerActief", "0", nullptr},
      {"options", "cFilterMaxHistoryLength", "25", nullptr},
      {"options", "cZoekMaxHistoryLength", "30", nullptr},
      {"options", "cbSearchCaseSensDocs", "1", nullptr},
      {"options", "cbFilterCaseSensDocs", "1", nullptr},
      {"options", "cbFilterCaseGekop", "1", nullptr},
      {"options", "kol1", "200", nullptr},
      {"options", "kol2", "91", nullptr},
      {"options", "kol3", "66", nullptr},
      {"options", "kol4", "67", nullptr},
      {"options", "kol5", "116", nullptr},
      {"options", "kol6", "600", nullptr},
      {"extract", "cbUsePaths", "0", nullptr},
      {"extract", "cbToMatMap", "1", nullptr},
      {"extract", "CBSelectedFiles", "1", nullptr},
      {"extract", "rgOptions", "3", nullptr},
      {"extract", "edExtractTo", "X:\\Uitpak\\", nullptr},
      {"extract", "cbMaakLog", "1", nullptr},
      {"backup", "cbMaakLog1", "1", nullptr},
      {"backup", "rgZipWhat", "0", nullptr},
      {"backup", "rgZipExtensie", "1", nullptr},
      {"backup", "tbZipCompression", "9", nullptr},
      // Replaced in the edit by the edit's own key; the text is kept.
      {"backup", "cBackupFilename", "familie", nullptr},
      {"backup", "cbInclusiefDatabase", "1", nullptr},
      {"backup", "edDrive", "1", nullptr},
      {"backup", "cbIncDatabase", "1", nullptr},
      {"backup", "rgBackupPath", "1", nullptr},
      {"backup", "edBackupPath", "X:\\Eigen\\", nullptr},
      // Written from the own-folder edit.
      {"backup", "cAndersPad", "X:\\Ander\\", "X:\\Eigen\\"},
      {"backup", "edBackupFileName", "familie_2024", nullptr},
      {"backup", "cbStandVKmap", "0", nullptr},
      {"options", "rgWelkeTextSoort", "4", nullptr},
      {"options", "rbWelkeSep", "2", nullptr},
      {"options", "cbSortCols", "0", nullptr},
      {"options", "cbShowImage", "0", nullptr},
      {"options", "cbDocSize", "3", nullptr},
      {"options", "rbBeeldVullend", "0", nullptr},
      {"options", "rbPercentage", "1", nullptr},
      {"options", "iScaleMat", "0,75", nullptr},
      {"options", "iScaleDoc", "1,25", nullptr},
      {"options", "cbInterneTavrineLink", "1", nullptr},
      {"options", "edEigenText", "mijn tekst", nullptr},
      {"options", "DupFolder", "X:\\Dubbel\\", nullptr},
      {"options", "rgExcelOutPutTypes", "1", nullptr},
      {"options", "cbColAtributes", "1", nullptr},
  };
  for (const Key& k : keys) Setting(k.section, k.key, k.stored);
  TMainForm& f = Open();
  // A few controls, to see that the values went where they belong.
  EXPECT_EQ(f.rgOutPut->ItemIndex(), 1);
  EXPECT_EQ(f.Backup->Controls().rgOptions->ItemIndex(), 3);
  EXPECT_EQ(f.Backup->Controls().tbZipCompression->Position(), 9);
  EXPECT_EQ(f.Backup->Controls().lbMateCompressie->Caption(), "[ 9 ]");
  EXPECT_EQ(f.Backup->Controls().edBackupFileName->Text(), "familie_2024");
  EXPECT_EQ(f.Backup->Controls().edBackupPath->Text(), "X:\\Eigen\\");
  EXPECT_EQ(f.State().ExtractFolder, "X:\\Uitpak\\");
  EXPECT_EQ(f.State().OwnBackupFolder, "X:\\Ander\\");
  EXPECT_EQ(f.edKelnorMap->Text(), "X:\\Geen\\Materiaal\\");
  EXPECT_EQ(f.Backup->Controls().lbActVK->Caption(), "Materiaalmap: X:\\Geen\\Materiaal\\");
  EXPECT_EQ(f.cZoekDocs->MaxHistoryLength(), 30);
  EXPECT_EQ(f.cFilterGekop->MaxHistoryLength(), 25);
  EXPECT_DOUBLE_EQ(f.Preview->MaterialScale(), 0.75);
  EXPECT_TRUE(f.Backup->Controls().tabBackupNames->TabVisible());
  CloseForm();
  for (const Key& k : keys) {
    SCOPED_TRACE(std::string(k.section) + "/" + k.key);
    EXPECT_EQ(Stored(k.section, k.key), k.expected ? k.expected : k.stored);
  }
  // Keys only written.
  EXPECT_EQ(Stored("options", "LVdf"), "dd-mm-yyyy");
  EXPECT_EQ(Stored("options", "setSimpleMode"), "0");
  EXPECT_EQ(Stored("backup", "cBackupPath"), "X:\\Geen\\Backup\\");
  // "Options" and "options" are one section.
  EXPECT_EQ(SectionsOf(IniPath), (std::vector<AnsiString>{"[options]", "[Window]", "[extract]", "[backup]"}));
}

TEST_F(StartupTest, OwnBackupKeysAreLeftAloneWithTavrinesFolder) {
  Setting("backup", "rgBackupPath", "0");
  Setting("backup", "edBackupPath", "X:\\Eigen\\");
  Setting("backup", "cAndersPad", "X:\\Ander\\");
  Setting("Options", "vkMap", "X:\\Tavrine\\Backup\\");
  TMainForm& f = Open();
  EXPECT_EQ(f.Backup->Controls().edBackupPath->Text(), "X:\\Tavrine\\Backup\\");
  f.Backup->Controls().edBackupPath->SetText(L"X:\\Iets\\");
  CloseForm();
  EXPECT_EQ(Stored("backup", "edBackupPath"), "X:\\Eigen\\");
  EXPECT_EQ(Stored("backup", "cAndersPad"), "X:\\Ander\\");
}

// A drive index saved on a machine with more drives is kept inside the
// current drive list, and an unreadable one gives the first drive.
TEST_F(StartupTest, SavedDriveIndexIsClampedToTheDriveList) {
  struct Case {
    const char* stored;
    bool last;  // expect the last drive, else the first
  };
  for (const Case& c : {Case{"99", true}, Case{"-5", false}, Case{"abc", false}}) {
    SCOPED_TRACE(c.stored);
    Setting("backup", "edDrive", c.stored);
    TMainForm& f = Open();
    const int count = f.Backup->Controls().edDrive->Items()->Count();
    ASSERT_GT(count, 0);
    const int want = c.last ? count - 1 : 0;
    EXPECT_EQ(f.Backup->Controls().edDrive->ItemIndex(), want);
    EXPECT_EQ(f.Backup->Controls().edDrive->WideText(), f.Backup->Controls().edDrive->Items()->Get(want));
    CloseForm();
    EXPECT_EQ(Stored("backup", "edDrive"), IntToStr(want));
  }
}

TEST_F(StartupTest, FreshStartTable) {
  struct Case {
    const char* name;
    int answer;
    bool iniBefore;  // a settings file exists when the user asks
    std::vector<AnsiString> messages;
    bool iniAfterClose;
  };
  const Case cases[] = {
      {"yes", IDYES, true, {kFreshQuestion}, false},
      {"yes without settings file", IDYES, false, {kFreshQuestion, kCannotDelete}, false},
      {"no", IDNO, true, {kFreshQuestion}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(IniPath.c_str());
    DeleteFileA(DatPath.c_str());
    Setting("options", "rgOutPut", "1");
    TMainForm& f = Open();
    f.cZoekDocs->SetText(L"zoek mij");
    f.rgOutPut->SetItemIndex(0);
    if (!c.iniBefore) DeleteFileA(IniPath.c_str());
    // The history file exists before: a fresh start keeps it.
    f.cFilterDocs->SetText(L"*.jpg");
    f.cFilterDocs->SaveHistory();
    const std::string historyBefore = ReadBytes(DatPath);
    Messages.clear();
    Answers = {c.answer};
    f.FrisseStart(&f);
    EXPECT_EQ(Texts(), c.messages);
    EXPECT_EQ(Messages[0].Flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(f.State().FreshStart, c.answer == IDYES);
    if (c.answer == IDYES) {
      EXPECT_FALSE(FileExists(IniPath));
    }
    CloseForm();
    EXPECT_EQ(FileExists(IniPath), c.iniAfterClose);
    if (c.answer == IDYES) {
      EXPECT_EQ(ReadBytes(DatPath), historyBefore);
      // The next run starts from the defaults with the histories of before.
      TMainForm& g = Open();
      EXPECT_EQ(g.rgOutPut->ItemIndex(), 0);
      EXPECT_EQ(ItemsOf(g.cFilterDocs), std::vector<std::wstring>{L"*.jpg"});
      CloseForm();
    } else {
      EXPECT_EQ(Stored("options", "rgOutPut"), "0");
    }
  }
}

// The three histories come back exactly as they were (quotes, blanks and
// wide characters included), and a second save writes the same bytes.
TEST_F(StartupTest, HistoriesSurviveSaveAndLoadUnchanged) {
  const std::vector<std::wstring> zoek = {L"\"tussen aanhalingstekens\"", L"  blanco's rondom  ", L"a=b",
                                          L"\"half", L"Ω wide ë"};
  const std::vector<std::wstring> filterDocs = {L"*.jpg", L" *.png"};
  const std::vector<std::wstring> filterGekop = {L"*foto*\"", L"x"};
  {
    TMainForm& f = Open();
    for (auto it = zoek.rbegin(); it != zoek.rend(); ++it) f.cZoekDocs->AddToHistory(*it);
    for (auto it = filterDocs.rbegin(); it != filterDocs.rend(); ++it) f.cFilterDocs->AddToHistory(*it);
    for (auto it = filterGekop.rbegin(); it != filterGekop.rend(); ++it) f.cFilterGekop->AddToHistory(*it);
    CloseForm();
  }
  const std::string first = ReadBytes(DatPath);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.substr(0, 2), "\xFF\xFE");
  {
    TMainForm& f = Open();
    EXPECT_EQ(ItemsOf(f.cZoekDocs), zoek);
    EXPECT_EQ(ItemsOf(f.cFilterDocs), filterDocs);
    EXPECT_EQ(ItemsOf(f.cFilterGekop), filterGekop);
    EXPECT_EQ(f.cZoekDocs->WideText(), zoek[0]);
    CloseForm();
  }
  EXPECT_EQ(ReadBytes(DatPath), first);
  // The sections stand in the order in which the boxes save at close.
  TUniStringList lines;
  lines.LoadFromFile(AnsiToWide(DatPath));
  std::vector<std::wstring> sections;
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines.Get(i).empty() && lines.Get(i)[0] == L'[') sections.push_back(lines.Get(i));
  EXPECT_EQ(sections, (std::vector<std::wstring>{L"[FilterTextDocs]", L"[FilterTextGekop]", L"[ZoekText]"}));
}

TEST_F(StartupTest, ActionsCarryTheirShortcuts) {
  TMainForm& f = Open();
  EXPECT_EQ(f.Act_VindBestanden->ShortCut(), ShortCut('F', ssCtrl));
  EXPECT_EQ(f.Act_SluitProgramma->ShortCut(), ShortCut('Q', ssCtrl));
  EXPECT_EQ(f.Act_BewaarVerschil->ShortCut(), ShortCut('S', ssCtrl));
  EXPECT_EQ(f.Act_OpenBackup->ShortCut(), ShortCut('O', ssCtrl));
}

// The windows of the form (itself included) that are shown but still wait
// for a paint.
std::vector<std::string> Unpainted(HWND form) {
  std::vector<std::string> out;
  auto check = [&out](HWND w) {
    if (!IsWindowVisible(w) || !GetUpdateRect(w, nullptr, FALSE)) return;
    char cls[128] = {};
    GetClassNameA(w, cls, sizeof cls);
    out.push_back(cls);
  };
  check(form);
  EnumChildWindows(
      form,
      [](HWND w, LPARAM p) -> BOOL {
        (*reinterpret_cast<decltype(check)*>(p))(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&check));
  return out;
}

// What the first activation does after laying the window out (the template
// question here, the material scan) may take long without a look at the
// message queue: the whole window is painted before it starts, or the user
// sees it half drawn meanwhile.
TEST_F(StartupTest, WindowIsPaintedBeforeTheFirstActivationsWork) {
  TMainForm& f = Open();
  f.Show();
  Messages.clear();
  const auto answer = Seams().MessageBox;
  bool asked = false;
  std::vector<std::string> unpainted;
  Seams().MessageBox = [&](HWND owner, const AnsiString& text, const AnsiString& caption, UINT flags) {
    asked = true;
    unpainted = Unpainted(f.Handle());
    return answer(owner, text, caption, flags);
  };
  f.FirstActivation();
  ASSERT_TRUE(asked);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{kInstallTemplate});
  EXPECT_TRUE(unpainted.empty()) << unpainted.size() << " windows unpainted, the first: " << unpainted.front();
}

// Hands every call on to the window and counts the rebuilds of the shown
// material list (the outermost of nested announcements).
struct TCountingView : TKelnorView {
  explicit TCountingView(TKelnorView& window) : Window(window) {}
  TKelnorView& Window;
  int Rebuilds = 0;
  int Depth = 0;
  // Called at the start of each rebuild.
  std::function<void()> OnRebuild;
  void SelectOutputTab(TOutputTab tab) override { Window.SelectOutputTab(tab); }
  void ShowOutputTab(TOutputTab tab) override { Window.ShowOutputTab(tab); }
  void ClearPreview() override { Window.ClearPreview(); }
  void SetBusy(bool busy) override { Window.SetBusy(busy); }
  void MaterialFolderEditChanged(const AnsiString& folder) override { Window.MaterialFolderEditChanged(folder); }
  void MaterialCountChanged(int count) override { Window.MaterialCountChanged(count); }
  void MaterialListChanging() override {
    if (Depth++ == 0) {
      ++Rebuilds;
      if (OnRebuild) OnRebuild();
    }
    Window.MaterialListChanging();
  }
  void MaterialListChanged() override {
    --Depth;
    Window.MaterialListChanged();
  }
  void LinkedCountChanged(int count) override { Window.LinkedCountChanged(count); }
  void MaterialReloaded() override { Window.MaterialReloaded(); }
  void ReselectRenamedFile() override { Window.ReselectRenamedFile(); }
  void ShowImage() override { Window.ShowImage(); }
  void RenameStatusChanged(const AnsiString& text) override { Window.RenameStatusChanged(text); }
};

// Shown as the program shows it (its first activation runs inside the
// showing), the window loads the material list once, with its controls
// shown and its place no longer covered (the list fills in on a window the
// user already sees whole); it ends up on the screen as an ordinary window,
// and a second showing loads nothing again.
TEST_F(StartupTest, ShowingTheWindowLoadsTheListOnce) {
  MakeInstallation({"a.jpg", "b.txt", "sub\\c.pdf"});
  Setting("options", "cbLoadatStart", "1");
  TMainForm& f = Open();
  TCountingView counting(f);
  f.S.View = &counting;
  auto restore = ScopeExit([&] { f.S.View = &f; });
  bool coveredAtLoad = true, listShownAtLoad = false;
  counting.OnRebuild = [&] {
    coveredAtLoad = f.Covered();
    listShownAtLoad = IsWindowVisible(f.ListBoxDocs->Handle()) != FALSE;
  };
  f.Show();
  for (int i = 0; i < 400 && !f.Activated; ++i) {
    Application->ProcessMessages();
    Sleep(5);
  }
  ASSERT_TRUE(f.Activated) << "the window was never activated";
  Application->ProcessMessages();
  EXPECT_EQ(counting.Rebuilds, 1);
  EXPECT_FALSE(coveredAtLoad);
  EXPECT_TRUE(listShownAtLoad);
  EXPECT_EQ(f.ListBoxDocs->Count(), 3);
  EXPECT_TRUE(IsWindowVisible(f.Handle()));
  EXPECT_FALSE(f.Covered());
  EXPECT_EQ(GetWindowLongPtrA(f.Handle(), GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TOPMOST), 0);
  f.Hide();
  f.Show();
  Application->ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(f.Handle()));
  EXPECT_EQ(counting.Rebuilds, 1);
}

}  // namespace
}  // namespace kelnor_test
