// The file the user chose is the file acted on: whatever changes the rows
// of the material list (filter, search, rename, delete, marker, a new scan,
// closing the export), the selection stays on the same files or is
// cleared, and the Delete key then asks about the chosen file only.
#include <algorithm>

#include "ChoiceFixture.h"
#include "app/Hernaam_Unit.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ExtCtrls.h"
#include "imaging/PngImage.h"
#include "tests/common/PreviewWait.h"
#include "tests/common/TempTree.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

// The full list shows these in this order; the filter *19??_* keeps 1910
// to 1960, so row 3 holds 1910_Haarlem... in the full list and
// 1953_krantenknipsel.jpg in the filtered one.
const std::vector<AnsiString> kFiles = {"0_index.txt",         "1800_kaart.jpg",
                                        "1890_doopakte.jpg",   "1910_Haarlem_blad_45_Bakker.png",
                                        "1923_familie.jpg",    "1937_trouwfoto.jpg",
                                        "1953_krantenknipsel.jpg", "1960_huis.jpg",
                                        "brief.txt"};

const char* const kNothingSelected =
    "Er is geen bestand geselecteerd: selecteer eerst het bestand dat u wilt verwijderen.";

class SelectionTest : public ChoiceTest {
 public:
  // A fresh installation and window, the list computed.
  TMainForm& Start(const std::vector<AnsiString>& linked = {}) {
    CloseForm();
    kelnor::test::RemoveTree(Root);
    ForceDirectories(Root);
    Recycled.clear();
    Answers.clear();
    MakeInstallation(kFiles, linked, !linked.empty());
    WritePictures();
    TMainForm& f = OpenShown();
    if (!linked.empty()) f.Act_OpenDocsFile->Execute();
    f.Act_VindBestanden->Execute();
    Pump();
    Messages.clear();
    return f;
  }
  // The pictures are real ones, each of its own width, so the caption's
  // dimensions tell which file the preview holds.
  // A renamed file keeps its picture: the name after the year decides.
  static int WidthOf(const AnsiString& name) {
    auto tail = [](const AnsiString& n) { return n.substr(n.find('_') == AnsiString::npos ? 0 : n.find('_')); };
    for (size_t i = 0; i < kFiles.size(); ++i)
      if (tail(kFiles[i]) == tail(name)) return 10 + static_cast<int>(i);
    return 0;
  }
  void WritePictures() {
    for (const AnsiString& name : kFiles) {
      const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
      const bool jpg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
      if (!png && !jpg) continue;
      TBitmap bmp;
      bmp.SetPixelFormat(pf24bit);
      bmp.SetSize(WidthOf(name), 6);
      RECT all{0, 0, bmp.Width(), 6};
      bmp.Canvas()->Brush()->SetColor(clTeal);
      bmp.Canvas()->FillRect(all);
      if (png) {
        TPNGObject picture;
        picture.Assign(&bmp);
        picture.SaveToFile(MaterialFolder + name);
      } else {
        TJPEGImage picture;
        picture.Assign(&bmp);
        picture.SaveToFile(MaterialFolder + name);
      }
    }
  }
  void ClickName(const AnsiString& name, bool ctrl = false) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    Click(Form->ListBoxDocs, row, ctrl);
  }
  void Filter(bool on) {
    Form->cFilterDocs->SetText(L"*19??_*");
    ClickControl(on ? static_cast<TControl*>(Form->btnFilterAanDocs) : Form->BtnFilterUitDocs);
    ASSERT_EQ(Form->S.FilterActive, on);
  }
  // Runs trigger; when it shows the rename dialog, the dialog gets the new
  // name and its rename button is pressed.
  void RenameTo(const std::function<void()>& trigger, const wchar_t* newName) {
    bool seen = false;
    TTimer timer(nullptr);
    timer.SetInterval(20);
    timer.SetOnTimer([&](TObject* t) {
      for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<THernaamForm*>(Form->Components(i))) {
          static_cast<TTimer*>(t)->SetEnabled(false);
          seen = true;
          d->HernaamEdit->SetText(newName);
          PostMessageA(d->BtnRename->Handle(), BM_CLICK, 0, 0);
          return;
        }
    });
    trigger();
    timer.SetEnabled(false);
    Pump();
    ASSERT_TRUE(seen) << "no rename dialog";
  }
};

// Each change of the list, then Delete: the preview's caption and the
// question name the file the user chose, or, with nothing chosen any more,
// nothing is named and no file is asked about. Each case is a test of its
// own, so that the table can run in several programs side by side.
struct ListChange {
  const char* change;
  std::vector<AnsiString> linked;  // a loaded export linking these
  std::function<void(SelectionTest&, TMainForm&)> steps;
  const char* asked;  // nullptr: no question, the nothing-selected message
};

const std::vector<ListChange>& ListChanges() {
  static const std::vector<ListChange> cases = {
      {"filter on",
       {},
       [](SelectionTest& t, TMainForm&) {
         t.ClickName("1910_Haarlem_blad_45_Bakker.png");
         t.Filter(true);
       },
       "1910_Haarlem_blad_45_Bakker.png"},
      {"filter off",
       {},
       [](SelectionTest& t, TMainForm&) {
         t.Filter(true);
         t.ClickName("1953_krantenknipsel.jpg");
         t.Filter(false);
       },
       "1953_krantenknipsel.jpg"},
      {"search",
       {},
       [](SelectionTest& t, TMainForm& f) {
         t.ClickName("brief.txt");
         t.ClickName("0_index.txt", true);  // the search starts at the row clicked last
         f.cZoekDocs->SetText(L"trouw");
         t.ClickControl(f.BtnZoekenDocs);
       },
       "1937_trouwfoto.jpg"},
      {"rename",
       {},
       [](SelectionTest& t, TMainForm& f) {
         t.ClickName("1923_familie.jpg");
         t.RenameTo([&] { t.Key(f.ListBoxDocs, VK_F2); }, L"1924_familie.jpg");
       },
       "1924_familie.jpg"},
      {"delete",
       {},
       [](SelectionTest& t, TMainForm& f) {
         t.ClickName("1910_Haarlem_blad_45_Bakker.png");
         t.Answers.push_back(IDOK);
         t.Key(f.ListBoxDocs, VK_DELETE);
         ASSERT_EQ(t.Recycled.size(), 1u);
         EXPECT_EQ(t.Recycled[0], t.MaterialFolder + "1910_Haarlem_blad_45_Bakker.png");
         t.Messages.clear();
       },
       nullptr},
      {"marker",
       {},
       [](SelectionTest& t, TMainForm& f) {
         f.cbUsePreSuffix->SetChecked(true);
         t.ClickName("1960_huis.jpg");
         f.BtnRename->Click();  // collect
         ASSERT_EQ(f.kwdMemo->Lines()->Count(), 1);
         t.ClickName("brief.txt");
         f.BtnAddToevoeging->Click();
         ASSERT_GE(t.RowOf("1960_huis_ntv.jpg"), 0);
       },
       "brief.txt"},
      {"find files",
       {},
       [](SelectionTest& t, TMainForm& f) {
         t.ClickName("1937_trouwfoto.jpg");
         t.ClickName("1937_trouwfoto.jpg", true);  // off again: nothing chosen
         t.ClickName("1890_doopakte.jpg", true);
         t.ClickControl(f.BtnFindFiles);  // "Vind bestanden"
       },
       "1890_doopakte.jpg"},
      {"rescan",
       {},
       [](SelectionTest& t, TMainForm& f) {
         t.ClickName("1923_familie.jpg");
         t.Write("Materiaal\\1000_nieuw.jpg");
         f.Act_HerlaadMat->Execute();
         ASSERT_GE(t.RowOf("1000_nieuw.jpg"), 0);
       },
       "1923_familie.jpg"},
      {"export closed",
       {"1800_kaart.jpg", "1890_doopakte.jpg"},
       [](SelectionTest& t, TMainForm& f) {
         ASSERT_EQ(t.RowOf("1800_kaart.jpg"), -1) << "linked files are not listed";
         t.ClickName("1910_Haarlem_blad_45_Bakker.png");
         f.SbItem6->PerformClick();  // "Sluit gekoppelde-documenten"
         ASSERT_GE(t.RowOf("1800_kaart.jpg"), 0);
       },
       "1910_Haarlem_blad_45_Bakker.png"},
  };
  return cases;
}

class SelectionChangeTest : public SelectionTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(SelectionChangeTest, AfterEveryChangeOfTheListDeleteNamesTheChosenFile) {
  const ListChange& c = ListChanges()[GetParam()];
  TMainForm& f = Start(c.linked);
  c.steps(*this, f);
  if (HasFatalFailure()) return;
  Pump();
  ASSERT_TRUE(kelnor::test::WaitForPreviewPicture(f.Preview));
  // The caption under the preview names the chosen file, or nothing
  // when no file is chosen any more.
  const AnsiString caption = WideToAnsi(f.Preview->NaamLabel()->WideCaption());
  if (c.asked) {
    EXPECT_EQ(caption.rfind(AnsiString("  ") + c.asked + "  [", 0), 0u) << caption;
    const AnsiString asked = c.asked;
    if (asked.substr(asked.size() - 4) != ".txt") {
      EXPECT_NE(caption.find("[ bxh " + IntToStr(WidthOf(asked)) + "x6 pixels]"), AnsiString::npos) << caption;
    }
  } else
    EXPECT_EQ(caption, "");
  Messages.clear();
  const size_t recycled = Recycled.size();
  Key(f.ListBoxDocs, VK_DELETE);  // the question is declined
  if (c.asked) {
    EXPECT_EQ(AskedToDelete(), c.asked) << (Messages.empty() ? "" : Messages.back().Text);
    EXPECT_EQ(SelectedNames(), std::vector<AnsiString>{c.asked});
  } else {
    EXPECT_EQ(AskedToDelete(), "");
    EXPECT_EQ(Texts(), std::vector<AnsiString>{kNothingSelected});
    EXPECT_TRUE(SelectedNames().empty());
  }
  EXPECT_EQ(Recycled.size(), recycled);
}

// The case's name: its change, spaces as underscores ("filter_on").
INSTANTIATE_TEST_SUITE_P(ListChanges, SelectionChangeTest, ::testing::Range<size_t>(0, ListChanges().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = ListChanges()[info.param].change;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The report: filter on, the 4th row clicked, filter off, that file
// clicked off again. Nothing is selected, so Delete names nothing and
// nothing goes to the Recycle Bin, also when every question is answered OK.
TEST_F(SelectionTest, AFileNeverClickedIsNeverDeleted) {
  TMainForm& f = Start();
  Filter(true);
  ASSERT_EQ(RowOf("1953_krantenknipsel.jpg"), 3);
  Click(f.ListBoxDocs, 3);
  Filter(false);
  ASSERT_EQ(RowOf("1910_Haarlem_blad_45_Bakker.png"), 3);
  EXPECT_EQ(SelectedNames(), std::vector<AnsiString>{"1953_krantenknipsel.jpg"});
  ClickName("1953_krantenknipsel.jpg", true);
  EXPECT_TRUE(SelectedNames().empty());
  for (int i = 0; i < 3; ++i) Answers.push_back(IDOK);
  Key(f.ListBoxDocs, VK_DELETE);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{kNothingSelected});
  EXPECT_TRUE(Recycled.empty());
  EXPECT_TRUE(FileExists(MaterialFolder + "1910_Haarlem_blad_45_Bakker.png"));
}

// With two rows highlighted Delete says why it asks about neither; a
// right-click on a third row makes that the one the popup acts on.
TEST_F(SelectionTest, SeveralRowsAndTheRightClick) {
  TMainForm& f = Start();
  ClickName("0_index.txt");
  ClickName("1890_doopakte.jpg", true);
  ASSERT_EQ(SelectedNames(), (std::vector<AnsiString>{"0_index.txt", "1890_doopakte.jpg"}));
  Key(f.ListBoxDocs, VK_DELETE);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{"Er zijn 2 bestanden geselecteerd: Kelnor verwijdert een bestand "
                                             "tegelijk, selecteer alleen het bestand dat u wilt verwijderen."});
  EXPECT_EQ(AskedToDelete(), "");

  // A right-click inside the selection keeps it (the marker tools collect
  // every selected row); outside it, the clicked row is the only one.
  RightDown(f.ListBoxDocs, RowOf("1890_doopakte.jpg"));
  EXPECT_EQ(SelectedNames().size(), 2u);
  RightDown(f.ListBoxDocs, RowOf("brief.txt"));
  EXPECT_EQ(SelectedNames(), std::vector<AnsiString>{"brief.txt"});
  Messages.clear();
  f.Act_DeleteSelectedFile->Execute();  // the popup's "Verwijder bestand"
  EXPECT_EQ(AskedToDelete(), "brief.txt");
  EXPECT_TRUE(Recycled.empty());
}

// F2 and "Open bestand" act on the selected file, not on the row a
// Ctrl-click left current after taking it out of the selection.
TEST_F(SelectionTest, RenameAndOpenTakeTheSelectedRowNotTheCurrentOne) {
  TMainForm& f = Start();
  ClickName("1890_doopakte.jpg");
  ClickName("1960_huis.jpg", true);
  ClickName("1960_huis.jpg", true);  // off again; it stays the current row
  ASSERT_EQ(f.ListBoxDocs->ItemIndex(), RowOf("1960_huis.jpg"));
  ASSERT_EQ(SelectedNames(), std::vector<AnsiString>{"1890_doopakte.jpg"});
  RenameTo([&] { Key(f.ListBoxDocs, VK_F2); }, L"1891_doopakte.jpg");
  EXPECT_TRUE(FileExists(MaterialFolder + "1891_doopakte.jpg"));
  EXPECT_TRUE(FileExists(MaterialFolder + "1960_huis.jpg"));
  EXPECT_EQ(SelectedNames(), std::vector<AnsiString>{"1891_doopakte.jpg"});

  ClickName("brief.txt", true);
  ClickName("brief.txt", true);
  ASSERT_EQ(SelectedNames(), std::vector<AnsiString>{"1891_doopakte.jpg"});
  f.ListBoxDocsDblClick(f.ListBoxDocs);  // the popup's "Open bestand"
  EXPECT_EQ(Opened, std::vector<AnsiString>{MaterialFolder + "1891_doopakte.jpg"});
}

// The linked list keeps its row on the same document when its filter goes
// on or off.
TEST_F(SelectionTest, TheLinkedListFollowsItsDocumentThroughItsFilter) {
  TMainForm& f = Start({"1800_kaart.jpg", "1890_doopakte.jpg", "1953_krantenknipsel.jpg"});
  f.SelectOutputTab(TOutputTab::Linked);
  Pump();
  Click(f.ListBoxDocs2, 2);
  ASSERT_EQ(f.SelectedLinkedIndex, 2);
  f.cFilterGekop->SetText(L"*9*");
  ClickControl(f.BtnFilterAanGekop);
  ASSERT_EQ(f.ListBoxDocs2->Count(), 2);
  EXPECT_EQ(f.ListBoxDocs2->ItemIndex(), 1);
  EXPECT_EQ(f.SelectedLinkedIndex, 1);
  ClickControl(f.BtnFilterUitGekop);
  ASSERT_EQ(f.ListBoxDocs2->Count(), 3);
  EXPECT_EQ(f.ListBoxDocs2->ItemIndex(), 2);
  EXPECT_EQ(f.S.LinkedPathList->Get(f.ListBoxDocs2->ItemIndex()), MaterialFolder + "1953_krantenknipsel.jpg");
}

}  // namespace
}  // namespace kelnor_choice
