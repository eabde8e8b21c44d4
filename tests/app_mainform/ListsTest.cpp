// "Vind bestanden", the search and the filters of the result lists, the
// tab changes, on a hidden main window over a small installation.
#include "MainFormFixture.h"
#include "app/LinkedDocs.h"
#include "app/MaterialScan.h"
#include "tests/common/RealInput.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// Shown in this order (sorted by path).
const std::vector<AnsiString> kFiles = {"a_foto.jpg", "b_jpgfoto.png", "c_tekst.txt", "d_vakantie.jpg",
                                        "mapjpg\\e_los.txt"};

class ListsTest : public MainFormTest {
 protected:
  TMainForm& OpenOver(const std::vector<AnsiString>& linked = {}, bool withExport = false) {
    MakeInstallation(kFiles, linked, withExport);
    TMainForm& f = Open();
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0].Text);
    return f;
  }
  // The engine alone over the same installation.
  void Engine(TKelnorState& e, bool loadExport) {
    e.SettingsFilePath = Root + "engine.ini";
    e.ProgramFolder = ProgramFolder;
    e.MaterialFolder = MaterialFolder;
    e.ExportPathEdit = ExportPath;
    if (loadExport) {
      ASSERT_TRUE(kelnor::OpenDocsFile(e));
    }
    ASSERT_TRUE(kelnor::BepaalNietgekoppeldeBestanden(e));
  }
  void Search(const wchar_t* text) {
    if (Form->cZoekDocs->WideText() != text) {
      Form->cZoekDocs->SetText(text);
      Form->cZoekDocsChange(Form->cZoekDocs);
    }
    Form->BtnZoekenDocs->Click();
  }
};

TEST_F(ListsTest, VindBestandenGivesTheEnginesCountLineAndRows) {
  TMainForm& f = OpenOver({"a_foto.jpg", "mapjpg\\e_los.txt", "weg.jpg"}, true);
  ASSERT_TRUE(f.Act_VindBestanden->Execute());
  TKelnorState plain;
  Engine(plain, false);
  EXPECT_EQ(f.lbDocsAantal->Caption(), plain.CountLine);
  EXPECT_EQ(f.lbDocsAantal->Caption(), "  5 stuks [alle bestanden]");
  EXPECT_EQ(f.ListBoxDocs->Count(), plain.ShownPathList->Count());
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), "Bestanden in Materiaalmap:");
  EXPECT_TRUE(f.State().MaterialScanned);
  EXPECT_EQ(f.ActiveOutputTab(), TOutputTab::Files);
  EXPECT_EQ(RowText(f.ListBoxDocs, 1), "b_jpgfoto.png ");

  // With the export loaded: the linked and missing lists, and the unlinked files.
  f.OpenDocsFile(&f);
  EXPECT_EQ(f.ListBoxDocs2->Count(), 2);
  EXPECT_EQ(f.NEListBox->Items()->Count(), 1);
  EXPECT_TRUE(f.TabNEFiles->TabVisible());
  f.BepaalNietgekoppeldeBestanden(&f);
  TKelnorState linked;
  Engine(linked, true);
  EXPECT_EQ(f.lbDocsAantal->Caption(), linked.CountLine);
  EXPECT_EQ(f.lbDocsAantal->Caption(), "  3 stuks [alle niet gekoppelde bestanden]");
  EXPECT_EQ(f.ListBoxDocs->Count(), 3);
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), "Niet gekoppelde bestanden:");

  // Paths shown: rows are full paths, the count stays.
  Choose(f.rgOutPut, 1);
  EXPECT_EQ(RowText(f.ListBoxDocs, 0), linked.ShownPathList->Get(0));
  EXPECT_EQ(f.ListBoxDocs->Count(), 3);

  // Closing the material list empties it.
  f.SluitMateriaal(&f);
  EXPECT_EQ(f.ListBoxDocs->Count(), 0);
  EXPECT_FALSE(f.State().MaterialScanned);
  EXPECT_EQ(f.lbDocsAantal->Caption(), "");
}

TEST_F(ListsTest, SearchSequence) {
  struct Step {
    const wchar_t* text;
    int caseSensitive;        // -1 leaves the check box alone
    bool paths;
    std::vector<int> selected;
    int nextStart;            // SelectedFileIndex afterwards
    const char* message;      // nullptr: a hit, no message
  };
  const Step steps[] = {
      {L"jpg", -1, false, {0}, 1, nullptr},
      {L"jpg", -1, false, {1}, 2, nullptr},
      {L"jpg", -1, false, {3}, 4, nullptr},
      // After the last hit: the message, the hit stays selected, the start stays.
      {L"jpg", -1, false, {3}, 4, "Zoektekst: jpg niet gevonden"},
      {L"jpg", -1, false, {3}, 4, "Zoektekst: jpg niet gevonden"},
      // A new text starts at the top; letter case is ignored.
      {L"JPG", -1, false, {0}, 1, nullptr},
      // A click on the case check box starts at the top too; a search that
      // finds nothing leaves the selection as it was.
      {L"JPG", 1, false, {0}, 0, "Zoektekst: JPG niet gevonden"},
      // A trailing blank matches only at the end of a name.
      {L"jpg ", 0, false, {0}, 1, nullptr},
      {L"jpg ", -1, false, {3}, 4, nullptr},
      // Names are searched even with paths shown; a folder name is no hit.
      {L"mapjpg", -1, true, {3}, 0, "Zoektekst: mapjpg niet gevonden"},
      {L"los", -1, true, {4}, 5, nullptr},
      // One past the last row: the next search finds nothing and keeps the hit.
      {L"los", -1, true, {4}, 5, "Zoektekst: los niet gevonden"},
      {L"", -1, true, {4}, 0, "Zoektekst:  niet gevonden"},
  };
  TMainForm& f = OpenOver();
  f.BepaalNietgekoppeldeBestanden(&f);
  ASSERT_EQ(f.ListBoxDocs->Count(), 5);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    // As the user does: a click toggles the box and runs its handler.
    if (s.caseSensitive >= 0 && f.cbSearchCaseSensDocs->Checked() != (s.caseSensitive == 1))
      f.cbSearchCaseSensDocs->Click();
    if (f.rgOutPut->ItemIndex() != (s.paths ? 1 : 0)) Choose(f.rgOutPut, s.paths ? 1 : 0);
    Messages.clear();
    Search(s.text);
    EXPECT_EQ(SelectedRows(), s.selected);
    EXPECT_EQ(f.SelectedFileIndex, s.nextStart);
    if (s.message)
      EXPECT_EQ(Texts(), std::vector<AnsiString>{s.message});
    else
      EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(f.BtnZoekenDocs->Enabled());
  }
  // Every search text went into the history.
  EXPECT_EQ(f.cZoekDocs->Items()->Get(0), L"los");
  EXPECT_GE(f.cZoekDocs->Items()->Count(), 4);
}

// The start index can stand one past the last row after a hit there; the
// tab switch, a right-click and a search must cope with it, and with an
// index further out.
TEST_F(ListsTest, StartIndexPastTheLastRowIsGuarded) {
  TMainForm& f = OpenOver();
  f.BepaalNietgekoppeldeBestanden(&f);
  Search(L"los");
  ASSERT_EQ(f.SelectedFileIndex, 5);
  f.Preview->NaamLabel()->SetCaption(L"");
  f.SelectOutputTab(TOutputTab::Linked);
  EXPECT_NO_THROW(f.SelectOutputTab(TOutputTab::Files));
  // The caption comes from the preview of the list's current row, never
  // from the start index past the end.
  const AnsiString current = "  " + f.S.ShownNameList->Get(f.ListBoxDocs->ItemIndex());
  EXPECT_EQ(f.Preview->NaamLabel()->Caption().substr(0, current.size()), current);
  // A right-click takes the row under the pointer.
  RightDown(f.ListBoxDocs, 5, 1);
  EXPECT_EQ(f.SelectedFileIndex, f.ListBoxDocs->TopIndex());
  // Far outside: the search reports "niet gevonden" and the button stays usable.
  f.SelectedFileIndex = 99;
  Messages.clear();
  f.BtnZoekenDocs->Click();
  EXPECT_EQ(Texts(), std::vector<AnsiString>{"Zoektekst: los niet gevonden"});
  EXPECT_TRUE(f.BtnZoekenDocs->Enabled());
  // Opening the containing folder and the file use the list's selected
  // row, not the start index.
  ClickRow(f.ListBoxDocs, 2);
  f.SelectedFileIndex = 3;
  f.OpenContFolder(&f);
  DoubleClickRow(f.ListBoxDocs, 2);
  EXPECT_EQ(Opened, (std::vector<AnsiString>{MaterialFolder, f.State().ShownPathList->Get(2)}));
}

TEST_F(ListsTest, MaterialFilterSequence) {
  TMainForm& f = OpenOver();
  f.BepaalNietgekoppeldeBestanden(&f);
  ASSERT_EQ(f.ListBoxDocs->Count(), 5);
  f.SelectedFileIndex = 3;
  f.cFilterDocs->SetText(L"*.jpg");
  f.btnFilterAanDocs->Click();
  EXPECT_TRUE(f.State().FilterActive);
  EXPECT_EQ(f.ListBoxDocs->Count(), 2);
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), "Bestanden in Materiaalmap (gefilterd):");
  EXPECT_EQ(f.lbDocsAantal->Caption(), "  2 stuks [alle bestanden]");
  EXPECT_EQ(f.SelectedFileIndex, 0);
  EXPECT_EQ(f.cFilterDocs->Items()->Get(0), L"*.jpg");
  EXPECT_NE(ReadBytes(DatPath).find("F\0_\0000\0=\0*\0.\0j\0p\0g\0", 0, 18), std::string::npos);

  // A mask without a match: an empty list and the status text.
  f.cFilterDocs->SetText(L"*.pdf");
  KeyUp(f.cFilterDocs, VK_RETURN);
  EXPECT_EQ(f.ListBoxDocs->Count(), 0);
  EXPECT_EQ(WideToAnsi(f.StatusItem(sbVullijst)->WideCaption()), "Geen match gevonden");

  f.BtnFilterUitDocs->Click();
  EXPECT_FALSE(f.State().FilterActive);
  EXPECT_EQ(f.ListBoxDocs->Count(), 5);
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), "Bestanden in Materiaalmap:");

  // Enter with a single row recomputes without switching the filter on.
  f.edToevoeging->SetText(L"los");
  Choose(f.rgSelecteer, 2);
  ASSERT_EQ(f.ListBoxDocs->Count(), 1);
  f.cFilterDocs->SetText(L"*.jpg");
  KeyUp(f.cFilterDocs, VK_RETURN);
  EXPECT_FALSE(f.State().FilterActive);
  EXPECT_EQ(f.ListBoxDocs->Count(), 1);
  // Any other key does nothing at all.
  f.State().FilterActive = true;
  f.cFilterDocs->SetText(L"*.doc");
  KeyUp(f.cFilterDocs, 'A');
  EXPECT_EQ(f.ListBoxDocs->Count(), 1);
  EXPECT_NE(f.cFilterDocs->Items()->Get(0), L"*.doc");
}

TEST_F(ListsTest, LinkedFilterSequence) {
  struct Step {
    const wchar_t* mask;  // nullptr: "Filter uit"
    bool paths;
    bool caseSensitive;
    int rows;
    const char* caption;
    bool active;
    const char* message;
  };
  const Step steps[] = {
      {L"*.JPG", false, false, 2, "2 gekoppelde bestanden [gefilterd]", true, nullptr},
      {L"*jpg*", false, false, 2, "2 gekoppelde bestanden [gefilterd]", true, nullptr},
      {L"*jpg*", true, false, 3, "3 gekoppelde bestanden [gefilterd]", true, nullptr},
      {L" *los* ", true, false, 1, "1 gekoppelde bestanden [gefilterd]", true, nullptr},
      {L"*.JPG", false, true, 3, "3 gekoppelde bestanden", false, "Geen match gevonden met dit filter-item"},
      {L"*.jpg", false, true, 2, "2 gekoppelde bestanden [gefilterd]", true, nullptr},
      {nullptr, false, false, 3, "3 gekoppelde bestanden", false, nullptr},
  };
  TMainForm& f = OpenOver({"a_foto.jpg", "mapjpg\\e_los.txt", "d_vakantie.jpg", "weg.jpg"}, true);
  f.OpenDocsFile(&f);
  ASSERT_TRUE(f.State().DocsFileLoaded);
  ASSERT_EQ(f.ListBoxDocs2->Count(), 3);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    f.rgOutPut->SetItemIndex(s.paths ? 1 : 0);
    f.cbFilterCaseGekop->SetChecked(s.caseSensitive);
    Messages.clear();
    if (s.mask) {
      f.cFilterGekop->SetText(s.mask);
      KeyUp(f.cFilterGekop, VK_RETURN);
    } else {
      f.BtnFilterUitGekop->Click();
    }
    EXPECT_EQ(f.ListBoxDocs2->Count(), s.rows);
    EXPECT_EQ(f.State().LinkedPathList->Count(), s.rows);
    EXPECT_EQ(f.State().LinkedNameList->Count(), s.rows);
    EXPECT_EQ(f.lbGekoppeldeBestanden->Caption(), s.caption);
    EXPECT_EQ(f.State().LinkedFilterActive, s.active);
    if (s.message)
      EXPECT_EQ(Texts(), std::vector<AnsiString>{s.message});
    else
      EXPECT_TRUE(Messages.empty());
    // The two lists stay parallel.
    for (int i = 0; i < f.State().LinkedPathList->Count(); ++i)
      EXPECT_EQ(NameAfterLastBackslash(f.State().LinkedPathList->Get(i)), f.State().LinkedNameList->Get(i));
  }
  EXPECT_EQ(f.cFilterGekop->Items()->Get(0), L"*.jpg");
}

TEST_F(ListsTest, MainTabChangeTable) {
  struct Case {
    TMainTab tab;
    TPreviewKind previewKind;
    bool duplicateMode;
    int leftPage;
  };
  const Case cases[] = {
      // No preview shown yet: the duplicate tab still renames its own rows.
      {TMainTab::Duplicates, TPreviewKind::None, true, 0},
      {TMainTab::Lists, TPreviewKind::None, false, 0},
      {TMainTab::Backup, TPreviewKind::None, false, 1},
      {TMainTab::Duplicates, TPreviewKind::Image, true, 0},
      {TMainTab::BigViewer, TPreviewKind::Text, false, 0},
      {TMainTab::Lists, TPreviewKind::Image, false, 0},
  };
  TMainForm& f = OpenOver();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(IndexOf(c.tab)) + "/" + std::to_string(static_cast<int>(c.previewKind)));
    f.Preview->SetKind(c.previewKind);
    f.DuplicateRenamePath = "X:\\oud.jpg";
    f.SelectMainTab(c.tab);
    EXPECT_EQ(f.State().DuplicateRenameMode, c.duplicateMode);
    if (c.duplicateMode) {
      EXPECT_EQ(f.DuplicateRenamePath, "");
    }
    EXPECT_EQ(f.PageControlEx1->ActivePageIndex(), c.leftPage);
  }
}

TEST_F(ListsTest, OutputTabsAndInformationPage) {
  TMainForm& f = OpenOver({"a_foto.jpg"}, true);
  f.GetInformatie(&f);
  EXPECT_EQ(f.ActiveOutputTab(), TOutputTab::Info);
  EXPECT_TRUE(f.TabItemInfo->TabVisible());
  ASSERT_GE(f.Memo1->Lines()->Count(), 10);
  EXPECT_EQ(f.Memo1->Lines()->Get(2), "          Tavrine-map: " + ProgramFolder);
  EXPECT_EQ(f.Memo1->Lines()->Get(3), "      Tavrine-profiel: Profiel");
  // A scroll-only viewer: Page Down, typed into it, scrolls the text and
  // leaves no caret to move.
  for (int i = 0; i < 200; ++i) f.Memo1->Lines()->Add("regel " + IntToStr(i));
  f.Memo1->SetFocus();
  SendMessageA(f.Memo1->Handle(), EM_SETSEL, 0, 0);
  SendMessageA(f.Memo1->Handle(), EM_SCROLLCARET, 0, 0);
  ASSERT_EQ(SendMessageA(f.Memo1->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  PostMessageA(f.Memo1->Handle(), WM_KEYDOWN, VK_NEXT, 1);
  kelnor::test::PumpUntil([&] { return SendMessageA(f.Memo1->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0) != 0; });
  EXPECT_GT(SendMessageA(f.Memo1->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  DWORD selStart = 1;
  SendMessageA(f.Memo1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), 0);
  EXPECT_EQ(selStart, 0u);
  f.BtnSluitInfoClick(&f);
  EXPECT_EQ(f.ActiveOutputTab(), TOutputTab::Files);
  EXPECT_FALSE(f.TabItemInfo->TabVisible());
  // The option panel follows the list tab.
  f.OpenDocsFile(&f);
  f.SelectOutputTab(TOutputTab::Linked);
  EXPECT_TRUE(f.PnFilterDocs->Visible());
  EXPECT_FALSE(f.PnFilterMat->Visible());
  EXPECT_EQ(f.pnSaveControls->Parent(), f.TABOpslaan2);
  f.SelectOutputTab(TOutputTab::Files);
  EXPECT_FALSE(f.PnFilterDocs->Visible());
  EXPECT_TRUE(f.PnFilterMat->Visible());
  EXPECT_EQ(f.pnSaveControls->Parent(), f.TABOpslaan1);
  // The material folder opens unless it is a bare drive or missing.
  Opened.clear();
  f.OpenMatMap(&f);
  EXPECT_EQ(Opened.size(), 1u);
}

}  // namespace
}  // namespace kelnor_test
