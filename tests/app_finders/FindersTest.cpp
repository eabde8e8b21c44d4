// The duplicate finder and the found-files viewer, each on a hidden form.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <random>

#include "tests/common/ListViewTexts.h"
#include "../common/TempTree.h"
#include "app/DuplicateFinder.h"
#include "app/FoundFilesViewer.h"
#include "app/GeneralRoutines.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "listview/GdiplusBase.h"

using namespace kelnor;
using kelnor::test::TempTree;

namespace {

struct Box {
  AnsiString text, caption;
};

class FindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStart();
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    form = new TForm(nullptr);
    form->SetBounds(10, 10, 820, 600);
    form->HandleNeeded();
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
      boxes.push_back(Box{text, caption});
      return IDOK;
    };
    Seams().MessageBoxW = [this](HWND, const WideString& text, const WideString& caption, UINT) {
      boxes.push_back(Box{WideToAnsi(text), WideToAnsi(caption)});
      return IDOK;
    };
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
  }
  TSeamGuard guard;
  TForm* form = nullptr;
  TKelnorState S;
  std::vector<Box> boxes;
};

std::vector<AnsiString> Paths(TDuplicateFinderPane* pane) {
  std::vector<AnsiString> r;
  for (int i = 0; i < pane->RowCount(); ++i) {
    auto f = pane->RowFields(i);
    r.push_back(f[1] + f[0]);
  }
  return r;
}

}  // namespace

TEST_F(FindersTest, DuplicateFinderListsRepeatedNamesAndWholeWordMatches) {
  TempTree tree;
  for (const char* f : {"a\\Foto.jpg", "b\\foto.JPG", "c\\oude foto.jpg", "c\\mijnfoto.jpg", "d\\uniek.txt",
                        "e\\met;punt.txt", "f\\met;punt.txt"})
    tree.Write(f);
  AnsiString dupFolder = "[none]";
  auto* pane = new TDuplicateFinderPane(form, S, form, dupFolder);
  AnsiString renamePath;
  pane->RenamePath = &renamePath;
  // Clicking a column before any search does nothing.
  pane->ColumnClick(2);
  EXPECT_EQ(pane->LastSortColumn(), 0);

  pane->FindDuplicateNames(tree.Root());
  const AnsiString r = tree.Root();
  std::vector<AnsiString> listed = Paths(pane);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<AnsiString>{r + "a\\Foto.jpg", r + "b\\foto.JPG", r + "c\\oude foto.jpg",
                                             r + "e\\met;punt.txt", r + "f\\met;punt.txt"}));
  // Sorted by name after the search (letters folded).
  std::vector<AnsiString> names;
  for (int i = 0; i < pane->RowCount(); ++i) names.push_back(LowerCase(pane->RowFields(i)[0]));
  EXPECT_EQ(names, (std::vector<AnsiString>{"foto.jpg", "foto.jpg", "met;punt.txt", "met;punt.txt", "oude foto.jpg"}));
  // A ';' in a name stays in its field: name, folder, date, size.
  auto f = pane->RowFields(2);
  EXPECT_EQ(f[0], "met;punt.txt");
  EXPECT_TRUE(f[1] == r + "e\\" || f[1] == r + "f\\");
  EXPECT_FALSE(f[2].empty());
  EXPECT_EQ(f[3], "1 bytes");
  EXPECT_EQ(pane->ListView()->Items()->Count(), 5);
  EXPECT_EQ(pane->ListView()->Items()->Item(2)->Caption(), "met;punt.txt");
  EXPECT_EQ(pane->ListView()->Items()->Item(2)->SubItems()->Get(0), f[1]);
  EXPECT_EQ(pane->CountLine(), "5 dubbele bestanden gevonden");
  EXPECT_EQ(pane->SearchLine(), "er wordt in map " + r + " met 7 bestanden naar dubbelen gezocht");
  EXPECT_TRUE(boxes.empty());

  // The clicked row gives the rename path.
  pane->ListView()->SetItemIndex(2);
  pane->RowClick();
  EXPECT_EQ(renamePath, f[1] + "met;punt.txt");
  EXPECT_EQ(pane->ClickedLine(), "2: " + f[1] + "met;punt.txt");

  // The same column again reverses; another column sorts ascending.
  pane->ColumnClick(0);
  EXPECT_FALSE(pane->SortAscending());
  EXPECT_EQ(pane->RowFields(0)[0], "oude foto.jpg");
  EXPECT_EQ(LowerCase(pane->RowFields(4)[0]), "foto.jpg");
  pane->ColumnClick(1);
  EXPECT_TRUE(pane->SortAscending());
  EXPECT_EQ(Paths(pane).front(), r + "a\\Foto.jpg");
  EXPECT_EQ(pane->TimeLine().rfind("gesorteerd", 0), 0u);
}

// Names outside the code page: a folder "Gdańsk" beside "Gdansk" is
// walked, and "Łódź" is no duplicate of "Lódz"; each row's path names its
// own file (its date and size are read).
TEST_F(FindersTest, DuplicateFinderWalksNamesOutsideTheCodePage) {
  TempTree tree;
  for (const wchar_t* f : {L"Gda\u0144sk\\akte.jpg", L"Gdansk\\akte.jpg", L"a\\\u0141\u00f3d\u017a.jpg",
                           L"b\\L\u00f3dz.jpg", L"c\\\u0396\u03c9\u03ae.jpg", L"d\\\u0396\u03c9\u03ae.jpg"})
    ASSERT_TRUE(kelnor::test::WriteWideBelow(tree.Root(), f, "12"));
  AnsiString dupFolder = "[none]";
  auto* pane = new TDuplicateFinderPane(form, S, form, dupFolder);
  pane->FindDuplicateNames(tree.Root());
  std::vector<std::wstring> listed;
  for (int i = 0; i < pane->RowCount(); ++i) {
    const auto f = pane->RowFields(i);
    listed.push_back(WidePathOf(f[1] + f[0]));
    EXPECT_FALSE(f[2].empty()) << f[0];
    EXPECT_EQ(f[3], "2 bytes") << f[0];
  }
  std::sort(listed.begin(), listed.end());
  const std::wstring r = AnsiToWide(tree.Root());
  EXPECT_EQ(listed, (std::vector<std::wstring>{r + L"Gdansk\\akte.jpg", r + L"Gda\u0144sk\\akte.jpg",
                                               r + L"c\\\u0396\u03c9\u03ae.jpg", r + L"d\\\u0396\u03c9\u03ae.jpg"}));
  EXPECT_EQ(pane->SearchLine(), "er wordt in map " + tree.Root() + " met 6 bestanden naar dubbelen gezocht");
  // The list shows each name and folder in its own letters, not the
  // "<U+hex>" stand-ins of its path text.
  TListView* lv = pane->ListView();
  ASSERT_TRUE(lv->HandleAllocated());
  std::vector<std::wstring> shown;
  for (int i = 0; i < lv->Items()->Count(); ++i)
    shown.push_back(kelnor::test::ListRowTextW(lv->Handle(), i, 1) + kelnor::test::ListRowTextW(lv->Handle(), i, 0));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, listed);
}

TEST_F(FindersTest, EscapeStopsTheSortAndTheSearch) {
  TempTree tree;
  for (const char* f : {"x\\b.txt", "y\\b.txt", "x\\a.txt", "y\\a.txt"}) tree.Write(f);
  AnsiString dupFolder;
  auto* pane = new TDuplicateFinderPane(form, S, form, dupFolder);
  pane->FindDuplicateNames(tree.Root());
  ASSERT_EQ(pane->RowCount(), 4);
  std::vector<AnsiString> before = Paths(pane);
  // Escape during the sort: the rows keep their order.
  pane->OnPump = [&] { S.StopRequested = true; };
  pane->ColumnClick(0);
  EXPECT_EQ(Paths(pane), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Door gebruiker gestopt");
  EXPECT_FALSE(pane->SortInProgress());
  // Escape during the search: one message, an empty list.
  boxes.clear();
  pane->ListView()->Items()->SetCount(0);
  pane->FindDuplicateNames(tree.Root());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Actie door de gebruiker gestopt");
  EXPECT_EQ(boxes[0].caption, "Zoeken naar dubbelen");
  EXPECT_EQ(pane->ListView()->Items()->Count(), 0);
}

// Width of a text in the list view's own font, as the control would draw it.
int ListTextWidth(TListView* lv, const AnsiString& text) {
  HDC dc = GetDC(lv->Handle());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(lv->Handle(), WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(lv->Handle(), dc);
  return size.cx;
}

TEST_F(FindersTest, NameAndFolderColumnsFitTheirContent) {
  TempTree tree;
  const AnsiString longName = "een heel erg lange bestandsnaam met veel woorden erin om te meten.txt";
  const AnsiString longFolder = "een map met een naam die veel breder is dan de kolom ooit vast was gezet";
  tree.Write(longFolder + "\\" + longName);
  tree.Write("b\\" + longName);
  AnsiString dupFolder;
  auto* pane = new TDuplicateFinderPane(form, S, form, dupFolder);
  TListView* lv = pane->ListView();
  pane->FindDuplicateNames(tree.Root());
  ASSERT_EQ(pane->RowCount(), 2);
  const int nameWidth = ListTextWidth(lv, longName);
  const int folderWidth = ListTextWidth(lv, tree.Root() + longFolder + "\\");
  EXPECT_GE(lv->Columns()->Items(0)->Width(), nameWidth);
  EXPECT_LT(lv->Columns()->Items(0)->Width(), nameWidth + 40);
  EXPECT_GE(lv->Columns()->Items(1)->Width(), folderWidth);
  EXPECT_LT(lv->Columns()->Items(1)->Width(), folderWidth + 40);
  // Date and size keep their widths.
  EXPECT_EQ(lv->Columns()->Items(2)->Width(), 90);
  EXPECT_EQ(lv->Columns()->Items(3)->Width(), 60);

  // Short names shrink the columns again, but never below their captions.
  TempTree small;
  small.Write("a\\x.txt");
  small.Write("b\\x.txt");
  pane->FindDuplicateNames(small.Root());
  ASSERT_EQ(pane->RowCount(), 2);
  EXPECT_LT(lv->Columns()->Items(0)->Width(), nameWidth);
  EXPECT_GE(lv->Columns()->Items(0)->Width(), ListTextWidth(lv, "Bestandsnaam"));
  EXPECT_GE(lv->Columns()->Items(1)->Width(), ListTextWidth(lv, small.Root() + "a\\"));
}

TEST_F(FindersTest, NoDuplicatesSaysSo) {
  TempTree tree;
  tree.Write("a\\een.txt");
  tree.Write("b\\twee.txt");
  AnsiString dupFolder;
  auto* pane = new TDuplicateFinderPane(form, S, form, dupFolder);
  pane->FindDuplicateNames(tree.Root());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Geen dubbele bestanden gevonden");
  EXPECT_EQ(pane->CountLine(), "0 dubbele bestanden gevonden");
}

TEST_F(FindersTest, FastSecondPassGivesTheWholeWordRows) {
  // Paths built from a small vocabulary so that names repeat and stand in
  // other paths, with and without word delimiters around them.
  std::mt19937 rng(7);
  const char* parts[] = {"foto", "Foto", "brief", "a", "b-c", "oude foto", "x.y", "mijn"};
  const char* seps[] = {"\\", " ", "_", "-", "", "."};
  TStringList scan, later;
  TStringList names;
  names.SetSorted(true);
  for (int i = 0; i < 400; ++i) {
    AnsiString p = "C:\\m";
    int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) p += AnsiString(seps[rng() % 6]) + parts[rng() % 8];
    p += AnsiString("\\") + parts[rng() % 8] + (rng() % 2 ? ".jpg" : ".txt");
    scan.Add(p);
    int at;
    if (names.Find(ExtractFileName(p), at))
      later.Add(p);
    else
      names.Add(ExtractFileName(p));
  }
  auto sorted = [] {
    auto l = std::make_unique<TStringList>();
    l->SetDuplicates(dupIgnore);
    l->SetSorted(true);
    return l;
  };
  auto fast = sorted(), slow = sorted();
  CollectDuplicatePaths(&scan, &later, fast.get());
  CollectDuplicatePathsByWords(&scan, &later, slow.get());
  EXPECT_GT(later.Count(), 10);
  EXPECT_EQ(fast->Text(), slow->Text());
  // Stopping leaves the result partial and says so.
  auto stopped = sorted();
  EXPECT_FALSE(CollectDuplicatePaths(&scan, &later, stopped.get(), [](int i) { return i < 3; }));
}

TEST_F(FindersTest, SortTimeTexts) {
  EXPECT_EQ(SortTimeText(999), "gesorteerd: 999 ms");
  EXPECT_EQ(SortTimeText(1000), "gesorteerd: 1000 ms");
  EXPECT_EQ(SortTimeText(1050), "gesorteerd in: 1.050 sec");
  EXPECT_EQ(SortTimeText(2005), "gesorteerd in: 2.005 sec");
  EXPECT_EQ(DuplicateRowText("a;b", "C:\\x\\", "1-2-2020", "9 bytes"), "\"a;b\";\"C:\\x\\\";\"1-2-2020\";\"9 bytes\"");
}

TEST_F(FindersTest, FoundFilesLoadAndCategoryCounts) {
  TempTree tree;
  char oldDir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, oldDir);
  // The current folder is one of the user's (an open dialog may leave it
  // anywhere), holding a file of the category filter's working name.
  CreateDirectoryA((tree.Root() + "werkmap").c_str(), nullptr);
  const AnsiString users = tree.Write("werkmap\\_temp_001.csv", "van de gebruiker");
  SetCurrentDirectoryA((tree.Root() + "werkmap").c_str());
  S.SettingsFilePath = tree.Root() + "Kelnor2.ini";
  const std::string rows =
      "Familie.tvx\tStamboom\t9.0\t120\t1-2-2020\tC:\\Stamboom\\Familie.tvx\r\n"
      "Oud.tvx\tSTAMBOOM\t8.0\t12\t1-2-2019\tC:\\oud\\Oud.tvx\r\n"
      "Backup.tvrf\tVeiligh.Kopie\t9.0\t\t3-2-2020\tC:\\bk\\Backup.tvrf\r\n"
      "Tavrine.ini\tConfiguratie\t\t\t3-2-2020\tC:\\prog\\Tavrine.ini\r\n"
      "Help.chm\tHelpbestand\t\t\t3-2-2020\tC:\\prog\\Help.chm\r\n"
      "\"Een\tnaam.txt\"\tTekst\t\t\t3-2-2020\tC:\\stamboom\\docs\\x.txt\r\n"
      "Kort.txt\tTekst\t1.0\r\n";
  AnsiString path = tree.Write("gevonden.txt", rows);
  auto* pane = new TFoundFilesPane(form, S, form);
  EXPECT_FALSE(pane->CategoryGroup()->Enabled());
  // A short line no longer stops the rebuild: its missing fields are empty.
  pane->LoadFoundFiles(path);
  THtmlListView* lv = pane->ListView();
  // The list keeps its rows in the order of the names, whatever the file's order.
  auto captions = [lv] {
    std::vector<AnsiString> v;
    for (int i = 0; i < lv->Items()->Count(); ++i) v.push_back(lv->Items()->Item(i)->Caption());
    return v;
  };
  const std::vector<AnsiString> byName = {"Backup.tvrf", "Een\tnaam.txt", "Familie.tvx", "Help.chm",
                                          "Kort.txt",    "Oud.tvx",        "Tavrine.ini"};
  EXPECT_EQ(captions(), byName);
  ASSERT_EQ(pane->Rows()->Count(), 7);
  EXPECT_EQ(pane->Rows()->Get(4), "Kort.txt\tTekst\t1.0\t\t\t");
  EXPECT_EQ(pane->CountLine(), "7 Tavrine bestanden gevonden in: gevonden.txt");
  EXPECT_EQ(pane->CodeLine(), "nog niets gevonden");
  EXPECT_TRUE(pane->CategoryGroup()->Enabled());

  StoreDialogName(path, "LFNG", S.SettingsFilePath);
  struct Case {
    TFoundFilesCategory category;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {TFoundFilesCategory::FamilyTree, 3, " stamboombestanden gevonden in: "},  // also the folder "stamboom"
      {TFoundFilesCategory::Backup, 1, " veiligheidskopieen gevonden in: "},
      {TFoundFilesCategory::Configuration, 1, " configuratiebestanden gevonden in: "},
      {TFoundFilesCategory::Help, 1, " helpbestanden gevonden in: "},
      {TFoundFilesCategory::All, 7, " Tavrine bestanden gevonden in: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pane->ShowCategory(c.category);
    EXPECT_EQ(lv->Items()->Count(), c.count);
    EXPECT_EQ(pane->CountLine(), IntToStr(c.count) + c.text + "gevonden.txt");
  }
  // A name holding a TAB keeps it through the category view.
  EXPECT_EQ(captions(), byName);
  EXPECT_EQ(lv->Items()->Item(1)->SubItems()->Get(0), "Tekst");
  // The filter's working file lies beside the settings; the user's file of
  // that name in the current folder is left alone.
  EXPECT_TRUE(FileExists(tree.Root() + "_temp_001.csv"));
  EXPECT_EQ(kelnor::test::ReadBytes(users), "van de gebruiker");

  // A backup row shows its folder; another row empties the line.
  pane->ShowCategory(TFoundFilesCategory::Backup);
  lv->SetItemIndex(0);
  pane->HtmlListViewClick(lv);
  EXPECT_EQ(pane->CodeLine(), "C:\\bk\\Backup.tvrf");
  pane->ShowCategory(TFoundFilesCategory::All);
  lv->SetItemIndex(2);
  pane->HtmlListViewClick(lv);
  EXPECT_EQ(pane->CodeLine(), "");
  bool allow = true;
  pane->HtmlListViewEditing(lv, lv->Items()->Item(0), allow);
  EXPECT_FALSE(allow);

  // "SbButton1" lists the selected family-tree files and deselects all.
  lv->Items()->Item(1)->SetSelected(true);
  lv->Items()->Item(2)->SetSelected(true);
  pane->SbButton1Click(nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "\rC:\\Stamboom\\Familie.tvx");
  EXPECT_EQ(lv->SelCount(), 0);

  // An unreadable file: the list keeps its rows.
  EXPECT_THROW(pane->LoadFoundFiles(tree.Root() + "ontbreekt.txt"), Exception);
  EXPECT_EQ(lv->Items()->Count(), 7);
  SetCurrentDirectoryA(oldDir);
}
