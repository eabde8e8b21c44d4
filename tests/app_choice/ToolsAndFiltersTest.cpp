// Reports that are true and filters that change nothing when refused: the
// marker tools through their buttons, a filter text the matcher refuses
// through "Filter aan" and Enter, and the filter and search histories that
// keep texts outside the code page.
#include "ChoiceFixture.h"
#include "app/supermsk.h"
#include "framework/base/Stream.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

const std::vector<AnsiString> kToolFiles = {"a_brief.txt", "b_foto.jpg", "c_kaart.png", "d_akte.pdf"};

class ToolsAndFiltersTest : public ChoiceTest {
 public:
  TMainForm& Start() {
    MakeInstallation(kToolFiles);
    TMainForm& f = OpenShown();
    f.Act_VindBestanden->Execute();
    Pump();
    Messages.clear();
    return f;
  }
  AnsiString Status() const { return WideToAnsi(Form->StatusItem(sbRenamePreSuffix)->WideCaption()); }
  std::vector<AnsiString> Rows(TStrings* list) const {
    std::vector<AnsiString> out;
    for (int i = 0; i < list->Count(); ++i) out.push_back(list->Get(i));
    return out;
  }
};

// "Verwijder toevoeging" right after "Voeg toevoeging toe": the collected
// line names the file with its marker, so the marker comes off and the
// report is true. Once nothing carries the marker, the report says so.
TEST_F(ToolsAndFiltersTest, RemovingTheMarkerRightAfterAddingItRemovesIt) {
  TMainForm& f = Start();
  f.Act_AddPreSuffix->Execute();
  Pump();
  ClickControl(f.cbUsePreSuffix);
  ASSERT_TRUE(f.cbUsePreSuffix->Checked());
  f.SelectMainTab(TMainTab::Lists);
  Pump();
  Click(f.ListBoxDocs, RowOf("b_foto.jpg"));
  f.SelectMainTab(TMainTab::Markers);
  Pump();
  ClickControl(f.BtnRename);  // "Verzamel bestanden voor toevoeging"
  ASSERT_EQ(Rows(f.kwdMemo->Lines()), std::vector<AnsiString>{MaterialFolder + "b_foto.jpg"});

  ClickControl(f.BtnAddToevoeging);
  EXPECT_TRUE(FileExists(MaterialFolder + "b_foto_ntv.jpg"));
  EXPECT_EQ(Status(), "alle voor- of achtervoegsels zijn toegevoegd");
  EXPECT_EQ(Rows(f.kwdMemo->Lines()), std::vector<AnsiString>{MaterialFolder + "b_foto_ntv.jpg"});

  ClickControl(f.BtnDelToevoeging);
  EXPECT_TRUE(FileExists(MaterialFolder + "b_foto.jpg"));
  EXPECT_FALSE(FileExists(MaterialFolder + "b_foto_ntv.jpg"));
  EXPECT_EQ(Status(), "alle voor- of achtervoegsels zijn verwijderd");
  EXPECT_EQ(Rows(f.kwdMemo->Lines()), std::vector<AnsiString>{MaterialFolder + "b_foto.jpg"});
  EXPECT_TRUE(Messages.empty());

  // Nothing left with the marker: no success is claimed.
  ClickControl(f.BtnDelToevoeging);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{"Geen van de verzamelde bestanden heeft de toevoeging _ntv"});
  EXPECT_EQ(Status(), "er zijn geen voor- of achtervoegsels verwijderd");
  EXPECT_TRUE(FileExists(MaterialFolder + "b_foto.jpg"));
}

// A filter text beyond the matcher's bounds is refused with its message;
// the list, its caption and the filter buttons stay as they were, for the
// material list (button and Enter) and for the linked list.
TEST_F(ToolsAndFiltersTest, ARefusedFilterLeavesTheListAsItWas) {
  const AnsiString tooDeep = AnsiString(600, '<') + "a" + AnsiString(600, '>');
  MakeInstallation(kToolFiles, {"a_brief.txt", "b_foto.jpg"}, true);
  TMainForm& f = OpenShown();
  f.Act_OpenDocsFile->Execute();
  f.Act_VindBestanden->Execute();
  Pump();
  // A working filter first: the refused one must keep its rows.
  f.cFilterDocs->SetText(L"*.pdf");
  ClickControl(f.btnFilterAanDocs);
  ASSERT_EQ(Rows(f.S.ShownNameList.get()), std::vector<AnsiString>{"d_akte.pdf "});
  const AnsiString caption = f.lbNietGekopFiles->Caption();
  Click(f.ListBoxDocs, 0);
  Messages.clear();

  // Enter with the filter on (the pressed "Filter aan" does not click again).
  f.cFilterDocs->SetText(tooDeep);
  Key(f.cFilterDocs, VK_RETURN);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{EMaskNestingText});
  EXPECT_EQ(Rows(f.S.ShownNameList.get()), std::vector<AnsiString>{"d_akte.pdf "});
  EXPECT_EQ(f.ListBoxDocs->Count(), 1);
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), caption);
  EXPECT_TRUE(f.S.FilterActive);
  EXPECT_EQ(SelectedNames(), std::vector<AnsiString>{"d_akte.pdf"});
  Messages.clear();
  // Off, then "Filter aan" with the refused text: the list stays unfiltered.
  ClickControl(f.BtnFilterUitDocs);
  ASSERT_EQ(f.ListBoxDocs->Count(), 2) << "the two linked files are not listed";
  f.cFilterDocs->SetText(tooDeep);
  ClickControl(f.btnFilterAanDocs);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{EMaskNestingText});
  EXPECT_FALSE(f.S.FilterActive);
  EXPECT_EQ(f.lbNietGekopFiles->Caption(), "Niet gekoppelde bestanden:");
  Messages.clear();

  // The linked list.
  f.SelectOutputTab(TOutputTab::Linked);
  Pump();
  ASSERT_EQ(f.ListBoxDocs2->Count(), 2);
  f.cFilterGekop->SetText(tooDeep);
  ClickControl(f.BtnFilterAanGekop);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{EMaskNestingText});
  EXPECT_EQ(f.ListBoxDocs2->Count(), 2);
  EXPECT_EQ(f.S.LinkedPathList->Count(), 2);
  EXPECT_FALSE(f.S.LinkedFilterActive);
  EXPECT_TRUE(f.BtnFilterUitGekop->Checked());
}

// Filter and search texts with characters outside the code page reach the
// histories (and their file) as typed, not as "?". The file is kept under
// "written\" for the outside check.
TEST_F(ToolsAndFiltersTest, HistoriesKeepTextsOutsideTheCodePage) {
  const WideString filter = L"*\u0141\u00f3d\u017a*";   // Łódź
  const WideString search = L"\u03a9mega";              // Ωmega
  const WideString linked = L"*\u010ce\u0161*";          // Češ
  MakeInstallation({"a.txt", "b.txt", "c.txt"}, {"a.txt"}, true);
  TMainForm& f = OpenShown();
  f.Act_OpenDocsFile->Execute();
  f.Act_VindBestanden->Execute();
  Pump();
  f.cFilterDocs->SetText(filter);
  ClickControl(f.btnFilterAanDocs);
  ClickControl(f.BtnFilterUitDocs);
  f.cZoekDocs->SetText(search);
  ClickControl(f.BtnZoekenDocs);
  f.SelectOutputTab(TOutputTab::Linked);
  Pump();
  f.cFilterGekop->SetText(linked);
  ClickControl(f.BtnFilterAanGekop);

  EXPECT_EQ(f.cFilterDocs->Items()->Get(0), filter);
  EXPECT_EQ(f.cZoekDocs->Items()->Get(0), search);
  EXPECT_EQ(f.cFilterGekop->Items()->Get(0), linked);
  CloseForm();
  ForceDirectories("written");
  ASSERT_TRUE(CopyFileA(DatPath.c_str(), "written\\Kelnor2.dat", FALSE));
}

}  // namespace
}  // namespace kelnor_choice
