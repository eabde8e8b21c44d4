// The file-name finder: categories, proposals and the batch rename, first on
// the finder's state, then through the dialog's own handlers.
#include <memory>

#include "NamesFixture.h"
#include "app/NameFinder.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// Names in the code page of the tests' locale (1252).
const char* const kEmile = "\xC9mile.jpg";                    // Émile.jpg
const char* const kCreme = "Cr\xE8me br\xFBl\xE9" "e.JPG";    // Crème brûlée.JPG

const char* const kClickRename = "Klik aub op de hernoem-knop";
const char* const kSelectRows = "AUB een of meer bestandsnamen selecteren";

TEST(NameRulesTest, CollapseRuns) {
  const struct {
    const char* text;
    char c;
    const char* result;
  } cases[] = {
      {"a__b", '_', "a_b"},  {"__a", '_', "_a"},   {"a___", '_', "a_"}, {"a_b_c", '_', "a_b_c"},
      {"a  b", ' ', "a b"},  {"a--b__c", '-', "a-b__c"}, {"", '_', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CollapseRuns(c.text, c.c), c.result) << c.text;
}

TEST(NameRulesTest, ProposalTable) {
  const struct {
    const char* name;
    int category;
    int replacement;
    const char* proposal;
  } cases[] = {
      // Runs of blanks, leading and trailing blanks, "_." to ".".
      {"foto  1 .jpg", ncSpaces, rcUnderscore, "foto_1.jpg"},
      {"foto  1 .jpg", ncSpaces, rcDash, "foto-1-.jpg"},
      {"foto  1 .jpg", ncSpaces, rcEmpty, "foto1.jpg"},
      {" foto.jpg", ncSpaces, rcUnderscore, "foto.jpg"},
      {"  foto .jpg  ", ncSpaces, rcUnderscore, "foto.jpg"},
      {"a__b c.jpg", ncSpaces, rcUnderscore, "a_b_c.jpg"},
      {"foto_ a.jpg", ncSpaces, rcDash, "foto_-a.jpg"},
      {"foto_.jpg", ncSpaces, rcDash, "foto.jpg"},  // the "_." rule in every mode
      {"a\tb c.txt", ncSpaces, rcUnderscore, "a\tb_c.txt"},
      // Capitals: only A-Z are lower-cased.
      {"FOTO.JPG", ncCapitals, rcUnderscore, "foto.jpg"},
      {kEmile, ncCapitals, rcUnderscore, kEmile},
      // Diacritics under each category's rule.
      {kCreme, ncDiacritics, rcUnderscore, "Creme brulee.JPG"},
      {kCreme, ncSpaces, rcUnderscore, "Cr\xE8me_br\xFBl\xE9" "e.JPG"},
      {kCreme, ncCapitalExt, rcUnderscore, "Cr\xE8me br\xFBl\xE9" "e.jpg"},
      {"\x8A\x8E\x9A\x9E\x9F\xFF\xC5\xD1.txt", ncDiacritics, rcUnderscore, "SZszYyAN.txt"},
      {"\xC6" "ble\xF8\xDF\x8C.txt", ncDiacritics, rcUnderscore, "\xC6" "ble\xF8\xDF\x8C.txt"},  // Æ ø ß Œ stay
      // Upper-case extensions: only the extension changes.
      {"Foto.JPG", ncCapitalExt, rcUnderscore, "Foto.jpg"},
      {"archief.TAR.GZ", ncCapitalExt, rcUnderscore, "archief.TAR.gz"},
      {"lower.txt", ncLowerOnly, rcUnderscore, "lower.txt"},
      // Characters the code page lacks (path texts): Latin ones by their
      // base or nearest letter, Greek transliterated, the letters of other
      // scripts kept; the other categories leave them as they are.
      {"1921_<U+0141>\xF3" "d<U+017A>_W\xF3jcik.jpg", ncDiacritics, rcUnderscore, "1921_Lodz_Wojcik.jpg"},
      {"<U+0396><U+03C9><U+03AE>_<U+03A0><U+03B1><U+03C0><U+03B1><U+03B4><U+03BF><U+03C0><U+03BF><U+03CD><U+03BB>"
       "<U+03BF><U+03C5>.jpg",
       ncDiacritics, rcUnderscore, "Zoi_Papadopoulou.jpg"},
      {"<U+0398><U+039F><U+03A5>.jpg", ncDiacritics, rcUnderscore, "ThOU.jpg"},
      {"<U+4E2D> <U+1F600>.jpg", ncDiacritics, rcUnderscore, "<U+4E2D> <U+1F600>.jpg"},
      // Иванов Пётр, שלום, محمد: not diacritics, nothing changes.
      {"<U+0418><U+0432><U+0430><U+043D><U+043E><U+0432> <U+041F><U+0451><U+0442><U+0440>.txt", ncDiacritics,
       rcUnderscore, "<U+0418><U+0432><U+0430><U+043D><U+043E><U+0432> <U+041F><U+0451><U+0442><U+0440>.txt"},
      {"<U+05E9><U+05DC><U+05D5><U+05DD>.txt", ncDiacritics, rcUnderscore, "<U+05E9><U+05DC><U+05D5><U+05DD>.txt"},
      {"<U+0645><U+062D><U+0645><U+062F>.txt", ncDiacritics, rcUnderscore, "<U+0645><U+062D><U+0645><U+062F>.txt"},
      // A separate accent after a Latin letter goes as its precomposed
      // letter does, also where Unicode has no such letter (x and U+0301);
      // after a Cyrillic letter it stays with it.
      {"Cafe<U+0301>.txt", ncDiacritics, rcUnderscore, "Cafe.txt"},
      {"Cre<U+0300>me x<U+0301><U+0302>.txt", ncDiacritics, rcUnderscore, "Creme x.txt"},
      {"<U+041F><U+0435><U+0308><U+0442><U+0440>.txt", ncDiacritics, rcUnderscore,
       "<U+041F><U+0435><U+0308><U+0442><U+0440>.txt"},
      {"<U+0150>rs \x9A" "a<U+0148>.txt", ncDiacritics, rcUnderscore, "Ors san.txt"},  // Őrs šaň
      {"<U+03BF><U+0301><U+03C5>.txt", ncDiacritics, rcUnderscore, "ou.txt"},
      {"FOTO_<U+0141>.JPG", ncCapitals, rcUnderscore, "foto_<U+0141>.jpg"},
      {"<U+0141> a.JPG", ncCapitalExt, rcUnderscore, "<U+0141> a.jpg"},
      {"<U+0141> a.JPG", ncSpaces, rcUnderscore, "<U+0141>_a.JPG"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProposeName(c.name, c.category, c.replacement), c.proposal) << c.name << " " << c.category;
}

TEST(NameRulesTest, CategoryTable) {
  // Columns: spaces, diacritics, capitals, capital extension, only lower case.
  const struct {
    const char* name;
    bool in[5];
  } cases[] = {
      {" foto.jpg", {true, false, false, false, true}},
      {"foto.jpg", {false, false, false, false, true}},
      {"Foto.jpg", {false, false, true, false, false}},
      {"foto.Jpg", {false, false, true, true, false}},
      {"README", {false, false, true, false, false}},
      {kEmile, {false, true, true, false, true}},  // É is a capital, but not one of A-Z
      {kCreme, {true, true, true, true, false}},
      {"\xE6" "ble \xF8.txt", {true, false, false, false, true}},  // æ and ø are no diacritics
      {"stra\xDF" "e.txt", {false, false, false, false, true}},
      {"foto.\xC9XT", {false, true, true, true, false}},
      // Path texts: a character the code page lacks counts as a diacritic,
      // and the "U" of its "<U+hex>" as no capital.
      {"<U+0142>\xF3" "d<U+017A>.jpg", {false, true, false, false, true}},
      {"Foto <U+0396>.JPG", {true, true, true, true, false}},
      // A capital the code page lacks is a capital: Ζωή, not ωή.
      {"<U+0396><U+03C9><U+03AE>.jpg", {false, true, true, false, true}},
      {"<U+03C9><U+03AE>.jpg", {false, true, false, false, true}},
      {"foto.<U+0141>", {false, true, true, true, true}},
      // Letters of other scripts are no diacritics; a separate accent after
      // a Latin letter is one.
      {"<U+0418><U+0432><U+0430><U+043D>.txt", {false, false, true, false, true}},
      {"<U+05E9><U+05DC><U+05D5><U+05DD>.txt", {false, false, false, false, true}},
      {"<U+5F20><U+4F1F>.txt", {false, false, false, false, true}},
      {"cafe<U+0301>.txt", {false, true, false, false, true}},
  };
  const int categories[] = {ncSpaces, ncDiacritics, ncCapitals, ncCapitalExt, ncLowerOnly};
  for (const auto& c : cases)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(NameInCategory(c.name, categories[k]), c.in[k]) << c.name << " in " << categories[k];
  EXPECT_FALSE(NameInCategory("a b", ncNone));
}

class NameFinderTest : public NamesTest {};

TEST_F(NameFinderTest, ListsTheMaterialFilesOfACategoryWithoutTheDrive) {
  Files({"a b.jpg", "sub\\c d.txt", "Plain.txt", "low.txt"});
  TNameFinder finder(S);
  finder.List(ncSpaces);
  ASSERT_EQ(finder.FoundList()->Count(), 2);
  const AnsiString noDrive = Mat.substr(3);
  EXPECT_EQ(finder.FoundList()->Get(0), noDrive + "a b.jpg");
  EXPECT_EQ(finder.FoundList()->Get(1), noDrive + "sub\\c d.txt");
  EXPECT_EQ(finder.FoundPath(1), Mat + "sub\\c d.txt");
  EXPECT_FALSE(finder.HasProposals());

  finder.Propose(rcUnderscore);
  ASSERT_EQ(finder.ProposalList()->Count(), 2);
  EXPECT_EQ(finder.ProposalPath(1), Mat + "sub\\c_d.txt");
  // A new category empties the proposals; "only lower case" proposes nothing.
  finder.List(ncLowerOnly);
  EXPECT_EQ(finder.FoundList()->Count(), 3);  // no letter of A-Z in "a b.jpg", "low.txt", "c d.txt"
  EXPECT_FALSE(finder.CanPropose());
  finder.Propose(rcUnderscore);
  EXPECT_FALSE(finder.HasProposals());
}

TEST_F(NameFinderTest, RenamesTheSelectedRowsAndReportsEachFailure) {
  Files({"a b.jpg", "a  b.jpg", "c d.txt", "e f.txt", "g h.txt", "sub\\i j.txt"});
  TNameFinder finder(S);
  finder.List(ncSpaces);
  finder.Propose(rcUnderscore);
  ASSERT_EQ(finder.FoundList()->Count(), 6);
  std::vector<int> rows;
  int unselected = -1;
  for (int i = 0; i < finder.FoundList()->Count(); ++i) {
    if (NameAfterLastBackslash(finder.FoundList()->Get(i)) == "g h.txt")
      unselected = i;
    else
      rows.push_back(i);
  }
  ASSERT_GE(unselected, 0);
  // A file another program holds open cannot be renamed.
  HANDLE held = CreateFileA((Mat + "e f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // An archive listed earlier had another drive: renames keep to the
  // material folder's own.
  S.ArchiveDrivePrefix = "Q:\\";
  S.MaterialDrivePrefix = "Q:\\";

  const TNameRenameRun run = finder.Rename(rows, true);
  CloseHandle(held);

  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Caption, "hernoemen bestanden met diakrieten");
  EXPECT_EQ(Boxes[0].Text,
            "Weet u zeker dat u de bestanden wilt hernoemen?\r\n(deze actie kan niet ongedaan worden gemaakt)");
  EXPECT_EQ(Boxes[0].Flags, UINT(MB_OKCANCEL | MB_ICONQUESTION));
  EXPECT_TRUE(run.Ran);
  EXPECT_EQ(run.Attempted, 5);
  EXPECT_EQ(run.Renamed, 3);
  ASSERT_EQ(run.Failures.size(), 2u);
  // One of the two names that both become "a_b.jpg" had to stay.
  const bool firstStayed = Exists("a b.jpg");
  EXPECT_NE(firstStayed, Exists("a  b.jpg"));
  EXPECT_EQ(Content("a_b.jpg"), firstStayed ? "a  b.jpg" : "a b.jpg");
  EXPECT_EQ(Content("c_d.txt"), "c d.txt");
  EXPECT_EQ(Content("sub\\i_j.txt"), "sub\\i j.txt");
  EXPECT_EQ(Content("e f.txt"), "e f.txt");
  EXPECT_FALSE(Exists("e_f.txt"));
  EXPECT_EQ(Content("g h.txt"), "g h.txt") << "an unselected row is left alone";
  const std::string report = Boxes[1].Text;
  EXPECT_EQ(report.find("Er is een fout ontstaan bij het hernoemen van 2 van de 5 bestanden"), 0u) << report;
  EXPECT_NE(report.find(Mat + "e f.txt  ->  e_f.txt"), std::string::npos) << report;
  EXPECT_NE(report.find("de nieuwe naam bestaat al"), std::string::npos) << report;
  EXPECT_EQ(Boxes[1].Flags & MB_ICONMASK, UINT(MB_ICONERROR));
  // The folder was scanned again: the list holds the new names.
  EXPECT_GE(S.MaterialFileList->IndexOf(Mat.substr(3) + "c_d.txt"), 0);
  EXPECT_LT(S.MaterialFileList->IndexOf(Mat.substr(3) + "c d.txt"), 0);
  EXPECT_EQ(S.MaterialDrivePrefix, Mat.substr(0, 3));
}

TEST_F(NameFinderTest, RenameStopsBeforeAnythingWithoutProposalsSelectionOrOk) {
  Files({"a b.jpg", "low.txt"});
  TNameFinder finder(S);
  int reloads = 0;
  finder.OnReload = [&] { ++reloads; };

  finder.List(ncLowerOnly);
  EXPECT_FALSE(finder.Rename({0}, false).Ran);
  finder.List(ncSpaces);
  EXPECT_FALSE(finder.Rename({0}, true).Ran);  // no proposals yet
  finder.Propose(rcUnderscore);
  EXPECT_FALSE(finder.Rename({}, true).Ran);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kClickRename, kClickRename, kSelectRows}));

  Boxes.clear();
  Answers = {IDCANCEL};
  EXPECT_FALSE(finder.Rename({0}, true).Ran);
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(Exists("a b.jpg"));
  EXPECT_EQ(reloads, 0);
}

TEST_F(NameFinderTest, CaseOnlyRenameOfAnExtension) {
  Files({"Foto.JPG", "b.txt"});
  TNameFinder finder(S);
  finder.List(ncCapitalExt);
  finder.Propose(rcUnderscore);
  ASSERT_EQ(finder.ProposalList()->Count(), 1);
  const TNameRenameRun run = finder.Rename({0}, true);
  EXPECT_EQ(run.Renamed, 1);
  EXPECT_TRUE(run.Failures.empty());
  EXPECT_EQ(StoredName("Foto.jpg"), "Foto.jpg");
  EXPECT_EQ(Content("Foto.jpg"), "Foto.JPG");
}

TEST_F(NameFinderTest, ProposalsEqualToTheNameAreNotRenamed) {
  Files({kEmile});
  TNameFinder finder(S);
  int reloads = 0;
  finder.OnReload = [&] { ++reloads; };
  finder.List(ncCapitals);
  finder.Propose(rcUnderscore);
  const TNameRenameRun run = finder.Rename({0}, true);
  EXPECT_TRUE(run.Ran);
  EXPECT_EQ(run.Attempted, 0);
  EXPECT_EQ(Boxes.size(), 1u) << "only the question";
  EXPECT_EQ(reloads, 0);
}

TEST_F(NameFinderTest, ActivationTriesTheScanOncePerOpening) {
  S.MaterialFolder = Tree.Root() + "ontbreekt\\";
  TNameFinder finder(S);
  int scans = 0;
  finder.OnScan = [&] { ++scans; };
  finder.ScanOnce();
  finder.ScanOnce();
  EXPECT_EQ(scans, 1);
  TNameFinder next(S);
  next.OnScan = [&] { ++scans; };
  next.ScanOnce();
  EXPECT_EQ(scans, 2);
  S.MaterialScanned = true;
  TNameFinder scanned(S);
  scanned.OnScan = [&] { ++scans; };
  scanned.ScanOnce();
  EXPECT_EQ(scans, 2);
}

// ---- The dialog ----------------------------------------------------------------------

class SpaceFormTest : public NamesTest {
 protected:
  std::unique_ptr<TSpaceForm> Open() {
    auto form = std::make_unique<TSpaceForm>(nullptr, S);
    form->HandleNeeded();
    form->FormActivate(form.get());
    form->IdleUpdate();
    return form;
  }
  static std::string Caption(TSbCustomControl* c) { return c->Caption(); }
  static std::string Row(TListBox* box, int row) { return box->DoGetData(row); }
};

// A material folder named outside the code page stands with its own
// letters in the window's title (which the skin draws), not as the
// "<U+hex>" of its path text.
TEST_F(SpaceFormTest, TheTitleShowsTheMaterialFolderWithItsOwnLetters) {
  const std::wstring folder = AnsiToWide(Tree.Root()) + L"\u0141\u00f3d\u017a \u0396\u03c9\u03ae\\";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  S.MaterialFolder = PathTextOf(folder);
  ReloadMatFolder(S);
  auto f = Open();
  const std::wstring want = L"Kelnor 2.20 - 0 bestanden uit materiaalmap  " + folder + L"  te onderzoeken";
  EXPECT_EQ(f->WideCaption(), want);
}

TEST_F(SpaceFormTest, CategoryProposalAndReplacementThroughTheControls) {
  Files({"a b.jpg", "sub\\c  d.txt", "Plain.txt", kCreme});
  auto f = Open();
  EXPECT_EQ(f->Caption(), "Kelnor 2.20 - 4 bestanden uit materiaalmap  " + Mat + "  te onderzoeken");
  EXPECT_TRUE(f->ClientPanel->Enabled());
  EXPECT_FALSE(f->BtnRename->Enabled());
  EXPECT_FALSE(f->VervangFrame->Visible());

  f->VindAfwijkingen(f->BtnSpaties);
  f->IdleUpdate();
  EXPECT_EQ(f->ListBox1->Count(), 3);
  EXPECT_EQ(Caption(f->SbLabel4), "3 bestanden met spaties");
  EXPECT_EQ(Caption(f->SbLabel1), "...");
  EXPECT_EQ(Caption(f->BtnRename), "Maak voorstel hernoemen bestanden met spaties");
  EXPECT_TRUE(f->BtnRename->Enabled());
  EXPECT_TRUE(f->VervangFrame->Visible());
  EXPECT_TRUE(f->BtnSpaties->Checked());
  EXPECT_FALSE(f->BtnHoofdletters->Checked());
  EXPECT_EQ(f->ListBox1->ItemIndex(), 0);
  const int sub = Row(f->ListBox1, 2) == "c  d.txt" ? 2 : Row(f->ListBox1, 1) == "c  d.txt" ? 1 : 0;
  ASSERT_EQ(Row(f->ListBox1, sub), "c  d.txt");
  EXPECT_EQ(Caption(f->lbPad), "pad: " + Mat + "sub\\");

  f->BtnRenameClick(f->BtnRename);
  EXPECT_EQ(Caption(f->SbLabel1), "voorstel spaties");
  ASSERT_EQ(f->ListBox2->Count(), 3);
  EXPECT_EQ(Row(f->ListBox2, sub), "c_d.txt");
  // Another replacement character recomputes the proposals at once.
  f->cboxVervangteken->SetItemIndex(2);
  f->cboxVervangtekenClick(f->cboxVervangteken);
  EXPECT_EQ(Caption(f->lbNaam), "streepje");
  EXPECT_EQ(Row(f->ListBox2, sub), "c-d.txt");
  f->cboxVervangteken->SetItemIndex(0);
  f->cboxVervangtekenClick(f->cboxVervangteken);
  EXPECT_EQ(Caption(f->lbNaam), "leeg");
  EXPECT_EQ(Row(f->ListBox2, sub), "cd.txt");

  // A double click shows old and new name; a click on the memo hides them.
  f->ListBox2->SetItemIndex(sub);
  f->ListBoxDblClick(f->ListBox2);
  EXPECT_TRUE(f->kwdMemo1->Visible());
  EXPECT_EQ(f->kwdMemo1->Lines()->Get(0), "c  d.txt");
  EXPECT_EQ(f->kwdMemo1->Lines()->Get(1), "cd.txt");
  f->kwdMemo1Click(f->kwdMemo1);
  EXPECT_FALSE(f->kwdMemo1->Visible());

  SavePicture(f.get(), "name_finder.png");
  // Another category: the proposals are gone.
  f->VindAfwijkingen(f->BtnExtensies);
  f->IdleUpdate();
  EXPECT_EQ(Caption(f->SbLabel4), "1 extensies met hoofdletters");
  EXPECT_EQ(f->ListBox2->Count(), 0);
  EXPECT_TRUE(f->BtnExtensies->Checked());
  EXPECT_FALSE(f->BtnSpaties->Checked());
  EXPECT_FALSE(f->VervangFrame->Visible());
}

TEST_F(SpaceFormTest, OnlyLowerCaseOffersNoProposal) {
  Files({"low.txt", "Up.txt"});
  auto f = Open();
  f->VindAfwijkingen(f->BtnKleineLetters);
  f->IdleUpdate();
  EXPECT_EQ(Caption(f->SbLabel4), "1 bestanden alleen in kleine letters");
  EXPECT_FALSE(f->BtnRename->Enabled());
  f->BtnAccoordClick(f->BtnAccoord);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kClickRename});
}

TEST_F(SpaceFormTest, FailedRowsStayListedAndSelectedAfterTheRescan) {
  Files({"a b.jpg", "a_b.jpg", "c d.txt", "e f.txt"});
  auto f = Open();
  f->VindAfwijkingen(f->BtnSpaties);
  f->IdleUpdate();
  f->BtnRenameClick(f->BtnRename);
  ASSERT_EQ(f->ListBox2->Count(), 3);
  // Ctrl+A in the right list selects every row.
  WORD key = 'A';
  f->ListBox2KeyUp(f->ListBox2, key, ssCtrl);
  EXPECT_EQ(f->ListBox2->SelCount(), 3);
  f->ListBox2->SetSelected(2, false);  // "e f.txt" stays as it is

  f->BtnAccoordClick(f->BtnAccoord);
  EXPECT_EQ(f->LastRun().Renamed, 1);
  ASSERT_EQ(f->LastRun().Failures.size(), 1u);
  EXPECT_EQ(Content("a b.jpg"), "a b.jpg");
  EXPECT_EQ(Content("a_b.jpg"), "a_b.jpg");
  EXPECT_EQ(Content("c_d.txt"), "c d.txt");
  // Listed again: the failed row and the unselected one; the failed row is
  // selected again for another try.
  ASSERT_EQ(f->ListBox1->Count(), 2);
  EXPECT_EQ(Row(f->ListBox1, 0), "a b.jpg");
  EXPECT_EQ(Row(f->ListBox1, 1), "e f.txt");
  ASSERT_EQ(f->ListBox2->Count(), 2);
  EXPECT_TRUE(f->ListBox2->Selected(0));
  EXPECT_FALSE(f->ListBox2->Selected(1));
}

TEST_F(SpaceFormTest, WithoutAScannedFolderTheDialogStaysDisabled) {
  S.MaterialFolder = Tree.Root() + "ontbreekt\\";
  auto form = std::make_unique<TSpaceForm>(nullptr, S);
  int scans = 0;
  form->Finder().OnScan = [&] { ++scans; };
  form->FormActivate(form.get());
  form->FormActivate(form.get());  // a message box closed: no second try
  form->IdleUpdate();
  EXPECT_EQ(scans, 1);
  EXPECT_FALSE(form->ClientPanel->Enabled());
}

}  // namespace
}  // namespace kelnor_test
