// The duplicate finder: its hidden menu item sits in "Bestand", and a click
// on the search button while a sort pumps messages starts no second search,
// so the list never holds rows of two searches.
#include <set>

#include "ChoiceFixture.h"
#include "app/DuplicateFinder.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

class DuplicateFinderTest : public ChoiceTest {};

// A left click on a column header of a list view, posted to its header.
void ClickHeader(TListView* lv, int column) {
  const HWND header = reinterpret_cast<HWND>(SendMessageA(lv->Handle(), LVM_GETHEADER, 0, 0));
  RECT r{};
  SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(header, WM_LBUTTONUP, 0, at);
}

TEST_F(DuplicateFinderTest, ASearchClickedDuringASortStartsNoSecondSearch) {
  MakeInstallation({"a\\foto.jpg", "b\\foto.jpg", "a\\brief.txt", "c\\brief.txt", "uniek.txt"});
  TMainForm& f = OpenShown();
  // The hidden item of the menu "Bestand" shows the tab.
  int at = -1;
  for (int i = 0; i < f.mnBestand->CountChildren(); ++i)
    if (f.mnBestand->ChildAt(i) == f.mnDuplicates) at = i;
  EXPECT_GE(at, 0) << "not in Bestand";
  EXPECT_FALSE(f.mnDuplicates->Visible());
  f.mnDuplicates->PerformClick();
  Pump();
  TDuplicateFinderPane* pane = f.Duplicates;
  ClickControl(pane->FindButton());
  ASSERT_EQ(pane->RowCount(), 4);
  std::set<AnsiString> first;
  for (int i = 0; i < pane->RowCount(); ++i) first.insert(pane->RowFields(i)[1] + pane->RowFields(i)[0]);

  // While the sort by "Pad" pumps messages, more duplicates appear on disk
  // and the search button is clicked.
  bool clicked = false, enabledThen = true;
  pane->OnPump = [&] {
    if (pane->SortInProgress() && !clicked) {
      clicked = true;
      enabledThen = pane->FindButton()->Enabled();
      Write("Materiaal\\d\\kaart.png");
      Write("Materiaal\\e\\kaart.png");
      const HWND button = pane->FindButton()->Handle();
      PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    Application->ProcessMessages();
  };
  ClickHeader(pane->ListView(), 1);
  ASSERT_TRUE(PumpUntil([&] { return clicked && !pane->Busy(); }));
  Pump();
  pane->OnPump = nullptr;
  EXPECT_FALSE(enabledThen) << "the search button is off while the sort runs";
  EXPECT_TRUE(pane->FindButton()->Enabled());
  // The rows of the first search, each once, sorted by folder.
  std::vector<AnsiString> folders;
  std::set<AnsiString> rows;
  for (int i = 0; i < pane->RowCount(); ++i) {
    rows.insert(pane->RowFields(i)[1] + pane->RowFields(i)[0]);
    folders.push_back(pane->RowFields(i)[1]);
  }
  EXPECT_EQ(pane->RowCount(), 4);
  EXPECT_EQ(rows, first);
  EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));
  EXPECT_EQ(pane->LastSortColumn(), 1);

  // Afterwards a search sees the new files.
  ClickControl(pane->FindButton());
  EXPECT_EQ(pane->RowCount(), 6);
}

}  // namespace
}  // namespace kelnor_choice
