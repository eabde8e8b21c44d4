// Delete to the Recycle Bin, collecting files and adding or removing the
// marker, over a small material folder.
#include "ToolsFixture.h"
#include "app/MarkerTools.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

class MarkerToolsTest : public ToolsTest {
 protected:
  // Files moved to the Recycle Bin through the hook are deleted here.
  void RecordRecycling(int result = 0) {
    Seams().RecycleFiles = [this, result](HWND, const std::vector<AnsiString>& files, unsigned) {
      for (const auto& f : files) {
        Recycled.push_back(f);
        if (result == 0) DeleteFileA(f.c_str());
      }
      return result;
    };
  }
  std::vector<std::string> Recycled;
};

TEST_F(MarkerToolsTest, DeleteAsksAndRecyclesExactlyOneRow) {
  Files({"a.jpg", "b.jpg"});
  RecordRecycling();

  // Two rows or none selected: no file is asked about or deleted, and the
  // message says why.
  EXPECT_FALSE(VerwijderBestand(S, AllRows()));
  EXPECT_FALSE(VerwijderBestand(S, {}));
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0].Text, "Er zijn 2" + kSeveralSelectedToDeleteText);
  EXPECT_EQ(Messages[1].Text, kNothingSelectedToDeleteText);
  EXPECT_TRUE(Recycled.empty());
  EXPECT_EQ(View.Previewed, 0);
  Messages.clear();

  // One row, the confirmation cancelled: nothing deleted, preview again.
  Answers = {IDCANCEL};
  EXPECT_FALSE(VerwijderBestand(S, {RowOf("a.jpg")}));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, "Weet u zeker dat u dit bestand [a.jpg] wilt verwijderen?");
  EXPECT_EQ(Messages[0].Flags & MB_TYPEMASK, UINT(MB_OKCANCEL));
  EXPECT_TRUE(Recycled.empty());
  EXPECT_TRUE(Exists("a.jpg"));

  // One row, OK: to the Recycle Bin, rescanned, previewed.
  Messages.clear();
  Answers = {IDOK};
  EXPECT_TRUE(VerwijderBestand(S, {RowOf("a.jpg")}));
  EXPECT_EQ(Recycled, std::vector<std::string>{Mat + "a.jpg"});
  EXPECT_FALSE(Exists("a.jpg"));
  EXPECT_EQ(RowOf("a.jpg"), -1) << "rescanned";
  // No other file is selected in the deleted one's place, the last renamed
  // one neither.
  EXPECT_EQ(View.Reselected, 0);
  EXPECT_EQ(View.Previewed, 1);
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(MarkerToolsTest, DeleteRefusedByTheShellSaysSoAndKeepsTheList) {
  Files({"a.jpg"});
  RecordRecycling(ERROR_ACCESS_DENIED);
  Answers = {IDOK};
  EXPECT_FALSE(VerwijderBestand(S, {0}));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Weet u zeker dat u dit bestand [a.jpg] wilt verwijderen?",
                                                       "Kan het bestand niet verwijderen"}));
  EXPECT_TRUE(Exists("a.jpg"));
  EXPECT_EQ(View.Reselected, 0) << "no rescan";
  EXPECT_EQ(View.Previewed, 1);
}

TEST_F(MarkerToolsTest, CollectAddAndRemoveSuffix) {
  Files({"foto.jpg", "al_ntv.jpg", "brief.txt", "beeld_NTV.jpg"});
  TStringList collected;
  EXPECT_FALSE(BtnRenameClick(S, {}, collected));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Er zijn geen items geselecteerd om er iets mee te doen."});

  ASSERT_TRUE(BtnRenameClick(S, AllRows(), collected));
  EXPECT_EQ(collected.Count(), 4);
  EXPECT_EQ(View.Status.back(), "4 bestanden om te hernamen");

  // The file that carries the marker already is dropped; capitals count.
  const TMarkerRun added = BtnAddToevoegingClick(S, collected);
  EXPECT_TRUE(added.Ran);
  EXPECT_EQ(added.Attempted, 3);
  EXPECT_EQ(added.Failed, 0);
  EXPECT_EQ(collected.Count(), 3);
  EXPECT_TRUE(Exists("foto_ntv.jpg"));
  EXPECT_TRUE(Exists("brief_ntv.txt"));
  EXPECT_TRUE(Exists("beeld_NTV_ntv.jpg"));
  EXPECT_TRUE(Exists("al_ntv.jpg"));
  EXPECT_EQ(View.Status.back(), "alle voor- of achtervoegsels zijn toegevoegd");
  EXPECT_EQ(View.Reloaded, 1);

  // Removing works on the names now on disk; lines without the marker stay.
  collected.Clear();
  for (const char* n : {"foto_ntv.jpg", "al_ntv.jpg", "brief.txt"}) collected.Add(Mat + n);
  const TMarkerRun removed = BtnDelToevoegingClick(S, collected);
  EXPECT_EQ(removed.Attempted, 2);
  EXPECT_EQ(removed.Failed, 0);
  EXPECT_EQ(collected.Count(), 3) << "the memo keeps its lines";
  EXPECT_TRUE(Exists("foto.jpg"));
  EXPECT_TRUE(Exists("al.jpg"));
  EXPECT_EQ(View.Status.back(), "alle voor- of achtervoegsels zijn verwijderd");
}

TEST_F(MarkerToolsTest, PrefixAndANameThatIsOnlyTheMarker) {
  Files({"foto.jpg", "_ntv.jpg"});
  S.MarkerIsPrefix = true;
  TStringList collected;
  collected.Add(Mat + "foto.jpg");
  BtnAddToevoegingClick(S, collected);
  EXPECT_TRUE(Exists("_ntvfoto.jpg"));

  S.MarkerIsPrefix = false;
  collected.Clear();
  collected.Add(Mat + "_ntv.jpg");
  BtnDelToevoegingClick(S, collected);
  EXPECT_TRUE(Exists(".jpg"));
}

TEST_F(MarkerToolsTest, BatchReportsHowManyRenamesFailed) {
  // The target of one rename exists already and must survive.
  Files({"a.jpg", "b.jpg", "b_ntv.jpg"});
  TStringList collected;
  collected.Add(Mat + "a.jpg");
  collected.Add(Mat + "b.jpg");
  collected.Add(Mat + "weg.jpg");  // gone from disk meanwhile
  const TMarkerRun run = BtnAddToevoegingClick(S, collected);
  EXPECT_EQ(run.Attempted, 3);
  EXPECT_EQ(run.Failed, 2);
  EXPECT_EQ(View.Status.back(), "niet alle voor- of achtervoegsels zijn toegevoegd: 2 van 3 bestanden niet hernoemd");
  EXPECT_TRUE(Exists("a_ntv.jpg"));
  EXPECT_EQ(Content("b_ntv.jpg"), "b_ntv.jpg");
  EXPECT_EQ(Content("b.jpg"), "b.jpg");

  // An empty list: the message and nothing else.
  collected.Clear();
  Messages.clear();
  EXPECT_FALSE(BtnDelToevoegingClick(S, collected).Ran);
  EXPECT_FALSE(BtnAddToevoegingClick(S, collected).Ran);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Er zijn geen bestanden aanwezig om te bewerken",
                                                       "Er zijn geen bestanden aanwezig om te bewerken"}));
}

}  // namespace
}  // namespace kelnor_test
