// The duplicate finder reached from the main window: its hidden menu item,
// Escape released anywhere in the window, and the sort progress on the
// status bar.
#include <algorithm>

#include "MainFormFixture.h"
#include "app/DuplicateFinder.h"
#include "framework/base/SysUtils.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

class DuplicatesTest : public MainFormTest {
 protected:
  // A folder with two names that occur twice each.
  AnsiString MakeDuplicates() {
    for (const char* f : {"dub\\a\\foto.jpg", "dub\\b\\foto.jpg", "dub\\a\\brief.txt", "dub\\c\\brief.txt"})
      Write(f);
    return Root + "\\dub";
  }
  std::vector<AnsiString> Paths(TDuplicateFinderPane* pane) {
    std::vector<AnsiString> out;
    for (int i = 0; i < pane->RowCount(); ++i) out.push_back(pane->RowFields(i)[1] + pane->RowFields(i)[0]);
    return out;
  }
  AnsiString HintText() { return WideToAnsi(Form->HintItem->WideCaption()); }
};

TEST_F(DuplicatesTest, HiddenMenuItemShowsAndActivatesTheTab) {
  TMainForm& f = Open();
  // The first activation hides the tab; nothing offers the finder unless
  // the item is made visible.
  f.FirstActivation();
  EXPECT_FALSE(f.mnDuplicates->Visible());
  EXPECT_FALSE(f.tabVindDubbeleBestanden->TabVisible());
  EXPECT_FALSE(f.Duplicates->OtherFolderButton()->Visible());
  f.mnDuplicates->PerformClick();
  EXPECT_TRUE(f.tabVindDubbeleBestanden->TabVisible());
  EXPECT_EQ(f.ActiveMainTab(), TMainTab::Duplicates);
}

TEST_F(DuplicatesTest, SortProgressGoesToTheStatusBar) {
  TMainForm& f = Open();
  f.mnDuplicates->PerformClick();
  f.Duplicates->FindDuplicateNames(MakeDuplicates());
  ASSERT_EQ(f.Duplicates->RowCount(), 4);
  std::vector<AnsiString> seen;
  f.Duplicates->OnPump = [&] {
    if (seen.empty() || seen.back() != HintText()) seen.push_back(HintText());
  };
  f.Duplicates->ColumnClick(1);
  // Pass 2 sorts in one go without pumping, so only passes 1 and 3 are seen
  // while rows are handled.
  EXPECT_EQ(seen, (std::vector<AnsiString>{"kolom 2wordt gesorteerd ... doorloop 1 # 3",
                                           "kolom 2wordt gesorteerd ... doorloop 3 # 3"}));
  EXPECT_EQ(HintText(), "het sorteren is klaar");
  EXPECT_EQ(f.Duplicates->TimeLine().rfind("gesorteerd", 0), 0u);
}

TEST_F(DuplicatesTest, EscapeReleasedInTheWindowStopsASort) {
  TMainForm& f = Open();
  f.mnDuplicates->PerformClick();
  f.Duplicates->FindDuplicateNames(MakeDuplicates());
  ASSERT_EQ(f.Duplicates->RowCount(), 4);
  std::vector<AnsiString> before = Paths(f.Duplicates);
  const AnsiString timeBefore = f.Duplicates->TimeLine();
  Messages.clear();
  // Escape goes up over the finder's list while the sort pumps messages:
  // the window previews the key and asks the work to stop.
  int pumps = 0;
  f.Duplicates->OnPump = [&] {
    if (++pumps == 2) KeyUp(f.Duplicates->ListView(), VK_ESCAPE);
  };
  f.Duplicates->ColumnClick(1);
  EXPECT_EQ(pumps, 2);  // the third row is never reached
  EXPECT_EQ(Paths(f.Duplicates), before);
  ASSERT_EQ(Texts(), std::vector<AnsiString>{"Door gebruiker gestopt"});
  EXPECT_EQ(HintText(), "het sorteren is klaar");
  EXPECT_FALSE(f.Duplicates->SortInProgress());
  EXPECT_EQ(f.Duplicates->TimeLine(), timeBefore);  // a stop writes no time

  // Another key does not stop anything; a new sort clears the request.
  Messages.clear();
  f.Duplicates->OnPump = [&] { KeyUp(f.Duplicates->ListView(), VK_RETURN); };
  f.Duplicates->ColumnClick(1);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(HintText(), "het sorteren is klaar");
  EXPECT_EQ(f.Duplicates->RowCount(), 4);
}

}  // namespace
}  // namespace kelnor_test
