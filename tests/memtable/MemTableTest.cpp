/*
 * Drives an in-memory table through its dataset interface and checks what comes back after writes,
 * moves, deletes, filters and reopening. Each test builds its own tables, so no state passes from
 * one test to another. The usual path is to define fields, open, append and post rows, then move
 * the cursor and read the current record through its fields. Field definitions go in before Open,
 * and stored fields are written only between Append, Insert or Edit and the Post or Cancel that
 * ends it. Many tests share one row layout in which Grootte is 1000 times the row number, so a
 * single integer tells which record the cursor stands on.
 */
#include "MemTableTestUtil.h"
#include "framework/data/FormatSettings.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The five fields a list export loads.
void DefineTableFields(TmdMemTable& t) {
  t.FieldDefs()->Add("Bestandsnaam", ftString, 80);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  // The size of 10 matters: the export test writes a longer text here and expects it to be cut at
  // the tenth character.
  t.FieldDefs()->Add("Extensie", ftString, 10);
  t.FieldDefs()->Add("Pad", ftString, 80);
}

// Derives every value from i, so a reader can recompute the row. For i = 7 that gives
// bestand7.txt, 8 January 2024, 7000 and C:\map1\. The new row is posted and stays the current
// record, which the bookmark and posting tests rely on.
void AppendFile(TmdMemTable& t, int i) {
  t.Append();
  t.FieldByName("Bestandsnaam")->SetAsString("bestand" + IntToStr(i) + ".txt");
  t.FieldByName("Datum")->SetAsDateTime(EncodeDate(2024, 1, 1) + i);
  t.FieldByName("Grootte")->SetAsInteger(1000 * i);
  t.FieldByName("Extensie")->SetAsString(".txt");
  t.FieldByName("Pad")->SetAsString("C:\\map" + IntToStr(i % 3) + "\\");
  t.Post();
}

// The parameter is the performance mode. The fixture holds no table, because the mode has to be
// set on each test's own table before it is opened.
class ExportTable : public ::testing::TestWithParam<TmdPerformance> {};

TEST_P(ExportTable, TwentyFiveRowsReadBackInOrder) {
  TmdMemTable t;
  t.SetPerformance(GetParam());
  DefineTableFields(t);
  t.Open();
  // Counting from 1 keeps i equal to RecNo in the read loop below.
  for (int i = 1; i <= 25; ++i) AppendFile(t, i);
  EXPECT_EQ(t.RecordCount(), 25);
  EXPECT_EQ(t.FieldCount(), 5);
  EXPECT_EQ(t.FieldByName("Pad")->Size(), 80);
  int i = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    ++i;
    EXPECT_EQ(t.RecNo(), i);
    EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "bestand" + IntToStr(i) + ".txt");
    EXPECT_EQ(t.FieldByName("Datum")->AsDateTime(), EncodeDate(2024, 1, 1) + i);
    EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 1000 * i);
    EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\map" + IntToStr(i % 3) + "\\");
  }
  // Guards against a loop that ends early: the checks inside it would all pass on too few rows.
  EXPECT_EQ(i, 25);
  // Long texts are cut to the field size.
  t.Last();
  t.Edit();
  t.FieldByName("Extensie")->SetAsString(".heel-lange-extensie");
  t.Post();
  // The written text has 20 characters and the field holds 10, so the cut falls in the middle of a
  // word and no error is raised.
  EXPECT_EQ(t.FieldByName("Extensie")->AsString(), ".heel-lang");
  t.Close();
  // The count is taken after reopening because RecordCount raises an error on a closed table.
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);  // closing clears the records
}

INSTANTIATE_TEST_SUITE_P(Performance, ExportTable, ::testing::Values(mtpfFast, mtpfBalanced, mtpfSmall));

// A text written over another leaves nothing of the longer one behind, in
// the edit, in the stored record and in a key; a validation handler reads
// the whole value being written. Inline and separately kept texts alike.
TEST(MemTable, TextWritesReplaceTheWholeValue) {
  for (TmdPerformance performance : {mtpfFast, mtpfBalanced}) {
    SCOPED_TRACE(performance);
    TmdMemTable t;
    t.SetPerformance(performance);
    DefineTableFields(t);
    t.Open();
    TField* name = t.FieldByName("Bestandsnaam");
    TField* ext = t.FieldByName("Extensie");
    t.Append();
    name->SetAsString("een-heel-lange-bestandsnaam.jpeg");
    // The shorter text follows the longer one within the same edit, so bytes left in the edit
    // buffer would show up before any post.
    name->SetAsString("ab");
    ext->SetAsString(".jpeg");
    ext->SetAsString(".c");
    EXPECT_EQ(name->AsString(), "ab");
    t.Post();
    t.Append();
    // Exactly the field size, so the second record uses the full width. Moving back to the first
    // record must then give "ab" with nothing of this text behind it.
    name->SetAsString(std::string(80, 'z'));
    t.Post();
    t.First();
    EXPECT_EQ(name->AsString(), "ab");
    EXPECT_EQ(ext->AsString(), ".c");
    t.Edit();
    name->SetAsString("");
    name->SetAsString("c");
    AnsiString seen;
    // The handler runs inside SetAsString and reads the field itself. It must already see "aa",
    // not the "c" written just before.
    name->OnValidate = [&](TField* f) { seen = f->AsString(); };
    name->SetAsString("aa");
    EXPECT_EQ(seen, "aa");
    // The handler refers to the local variable seen, which is destroyed before the table, so it is
    // taken off as soon as it has served.
    name->OnValidate = nullptr;
    t.Post();
    EXPECT_EQ(name->AsString(), "aa");
    t.AddIndex("opNaam", "Bestandsnaam", 0);
    t.SetIndexFieldNames("Bestandsnaam");
    EXPECT_TRUE(t.FindKey({Variant(AnsiString("aa"))}));
    // "a" is only the beginning of the stored "aa", and a key search must match the whole value.
    EXPECT_FALSE(t.FindKey({Variant(AnsiString("a"))}));
    EXPECT_TRUE(t.FindKey({Variant(AnsiString(std::string(80, 'z')))}));
    EXPECT_EQ(name->AsString(), std::string(80, 'z'));
  }
}

// A field write tells of itself with and without a link, with controls on
// and off: OnChange, the record counts as modified, calculated fields follow
// during the edit, and a link hears the field.
TEST(MemTable, FieldWritesAreHeardWithAndWithoutLinks) {
  TmdMemTable t;
  // Only N gets a field definition. Dubbel is calculated, so it exists as a field object without a
  // stored column.
  t.FieldDefs()->Add("N", ftInteger);
  TField* n = new TIntegerField(&t);
  n->SetFieldName("N");
  n->SetDataSet(&t);
  TField* twice = new TIntegerField(&t);
  twice->SetFieldName("Dubbel");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&t);
  t.OnCalcFields = [](TDataSet* d) { d->FieldByName("Dubbel")->SetAsInteger(d->FieldByName("N")->AsInteger() * 2); };
  t.Open();
  int changes = 0;
  n->OnChange = [&](TField*) { ++changes; };
  TDataSource source;
  std::vector<AnsiString> heard;
  // The field is null when a change does not concern one single field, such as a move to another
  // record. Only named fields are collected.
  source.OnDataChange = [&](TObject*, TField* f) {
    if (f) heard.push_back(f->FieldName());
  };
  for (int linked = 0; linked < 2; ++linked) {
    for (int quiet = 0; quiet < 2; ++quiet) {
      // The trace number runs from 0 to 3, where 3 means linked with controls disabled.
      SCOPED_TRACE(linked * 2 + quiet);
      source.SetDataSet(linked ? &t : nullptr);
      // Reset after SetDataSet, so that whatever the linking itself reports is not counted.
      changes = 0;
      heard.clear();
      if (quiet) t.DisableControls();
      t.Append();
      EXPECT_FALSE(t.Modified());
      n->SetAsInteger(21);
      EXPECT_TRUE(t.Modified());
      EXPECT_EQ(twice->AsInteger(), 42);
      n->SetAsInteger(4);
      EXPECT_EQ(twice->AsInteger(), 8);
      t.CheckBrowseMode();  // modified: posts
      if (quiet) t.EnableControls();
      EXPECT_EQ(changes, 2);
      // Two writes to N give two entries, and only in the linked pass with controls enabled. The
      // recalculated Dubbel is not reported by name.
      EXPECT_EQ(heard, linked && !quiet ? (std::vector<AnsiString>{"N", "N"}) : std::vector<AnsiString>{});
    }
  }
  // Each of the four passes posts one record.
  EXPECT_EQ(t.RecordCount(), 4);
}

TEST(MemTable, NullsRecNoAndWriteStates) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  // Opening leaves the table browsing, so a field write without Append or Edit is refused.
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("Grootte")->SetAsInteger(1); }), "Dataset is not in edit mode.");
  for (int i = 1; i <= 4; ++i) {
    t.Append();
    t.FieldByName("Grootte")->SetAsInteger(i);
    // Only record 2 gets a text written here, and it is empty. The other records leave the field
    // untouched and therefore null.
    if (i == 2) t.FieldByName("Extensie")->SetAsString("");
    t.Post();
  }
  t.First();
  EXPECT_TRUE(t.FieldByName("Bestandsnaam")->IsNull());
  t.Next();
  EXPECT_FALSE(t.FieldByName("Extensie")->IsNull());  // written, though empty
  t.SetRecNo(3);
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 3);
  // With four records, 0 and 9 are both out of range. Such numbers raise no error and leave the
  // cursor on record 3.
  t.SetRecNo(0);
  t.SetRecNo(9);
  EXPECT_EQ(t.RecNo(), 3);
  // Insert lands before the current record.
  t.Insert();
  t.FieldByName("Grootte")->SetAsInteger(99);
  t.Post();
  std::vector<int> order;
  for (t.First(); !t.Eof(); t.Next()) order.push_back(t.FieldByName("Grootte")->AsInteger());
  // The cursor stood on 3 at the Insert, so 99 comes between 2 and 3.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 99, 3, 4}));
  t.Close();
  EXPECT_EQ(ErrorOf([&] { t.RecordCount(); }), "Cannot perform this operation on a closed dataset");
}

// Block reading walks the records without telling the links; a size of 0
// or -1 ends it and shows the record the walk stands on, any other starts it.
TEST(MemTable, BlockReadingStartsAndEndsBySize) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  for (int i = 1; i <= 4; ++i) AppendFile(t, i);
  TDataSource source;
  source.SetDataSet(&t);
  int told = 0;
  source.OnDataChange = [&](TObject*, TField*) { ++told; };
  // Each pair is a size that starts block reading and one that ends it. The -2 shows that a
  // negative size other than -1 starts it too.
  const struct {
    int start, end;
  } sizes[] = {{5, 0}, {-2, -1}, {1, 0}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.start);
    t.First();
    // Cleared after First, because that move may reach the link as well.
    told = 0;
    t.SetBlockReadSize(c.start);
    EXPECT_EQ(t.State(), dsBlockRead);
    t.Next();
    t.Next();
    // First and two calls of Next lead to the third row, and its fields are readable while the
    // links stay silent.
    EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 3000);
    EXPECT_EQ(told, 0);
    t.SetBlockReadSize(c.end);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 3000);
    EXPECT_GT(told, 0);
  }
}

TEST(MemTable, ReadOnlyFieldsAndTables) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  // The label differs from the field name so that the error text shows which of the two it uses.
  t.FieldByName("Pad")->SetDisplayLabel("Map");
  t.FieldByName("Pad")->SetReadOnly(true);
  t.Append();
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("Pad")->SetAsString("x"); }), "Field Map is read only");
  t.SetSkipReadOnlyCheck(true);  // as loads do
  t.FieldByName("Pad")->SetAsString("x");
  t.SetSkipReadOnlyCheck(false);
  t.Post();
  EXPECT_EQ(t.FieldByName("Pad")->AsString(), "x");
  t.SetReadOnly(true);
  EXPECT_FALSE(t.CanModify());
}

TEST(MemTable, AutoIncStartsAtItsMinimum) {
  TmdMemTable t;
  t.FieldDefs()->Add("Nr", ftAutoInc);
  t.FieldDefs()->Add("Naam", ftString, 10);
  // Set before Open. The minimum itself is the first number handed out, so the two rows get 10 and
  // 11 without Nr being written.
  t.SetAutoIncMinValue(10);
  t.Open();
  for (int i = 0; i < 2; ++i) {
    t.Append();
    t.FieldByName("Naam")->SetAsString("n");
    t.Post();
  }
  t.First();
  EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 10);
  t.Next();
  EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 11);
}

// Clearing an open table leaves it open and ready for new rows. On a closed table the call is
// allowed too, and the table can be redefined afterwards.
TEST(MemTable, ClearRecordsOnOpenAndClosedTables) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  for (int i = 1; i <= 3; ++i) AppendFile(t, i);
  t.ClearRecords();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  AppendFile(t, 7);
  EXPECT_EQ(t.RecordCount(), 1);
  t.Close();
  t.ClearRecords();
  // Without this the second DefineTableFields would add the same five names again.
  t.FieldDefs()->Clear();
  DefineTableFields(t);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
}

// Bookmarks are checked against the store: a bookmark of a deleted record,
// of a record whose slot was reused, or from before ClearRecords is
// invalid and going to it fails cleanly.
TEST(MemTable, BookmarksAfterDeleteReuseAndClear) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  for (int i = 1; i <= 5; ++i) AppendFile(t, i);
  t.SetRecNo(2);
  TBookmark second = t.GetBookmark();
  t.SetRecNo(4);
  TBookmark fourth = t.GetBookmark();
  EXPECT_TRUE(t.BookmarkValid(second));
  EXPECT_EQ(t.CompareBookmarks(second, fourth), -1);
  EXPECT_EQ(t.CompareBookmarks(fourth, second), 1);
  t.GotoBookmark(second);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 2000);

  t.Delete();  // the second row
  EXPECT_FALSE(t.BookmarkValid(second));
  EXPECT_EQ(ErrorOf([&] { t.GotoBookmark(second); }), "Bookmark -200 not found.");
  AppendFile(t, 6);  // takes the freed slot
  EXPECT_FALSE(t.BookmarkValid(second));
  EXPECT_THROW(t.GotoBookmark(second), EMemTableError);
  // Deleting one record and reusing its slot must not disturb bookmarks of other records.
  EXPECT_TRUE(t.BookmarkValid(fourth));
  t.GotoBookmark(fourth);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 4000);

  t.ClearRecords();
  AppendFile(t, 1);
  AppendFile(t, 2);
  AppendFile(t, 3);
  AppendFile(t, 4);  // the same slots and unique numbers again
  EXPECT_FALSE(t.BookmarkValid(fourth));
  EXPECT_THROW(t.GotoBookmark(fourth), EMemTableError);
  // Comparing is no test of validity: the result is 0 although BookmarkValid has just refused the
  // old bookmark.
  EXPECT_EQ(t.CompareBookmarks(fourth, t.GetBookmark()), 0);
}

TEST(MemTable, FilterRangeAndKeys) {
  TmdMemTable t;
  DefineTableFields(t);
  t.Open();
  for (int i = 1; i <= 30; ++i) AppendFile(t, i);
  // Keeps the even rows, 2000 up to 30000, which is 15 of the 30.
  t.OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Grootte")->AsInteger() % 2000 == 0; };
  t.SetFilteredValue(true);
  EXPECT_EQ(t.RecordCount(), 15);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 2000);
  t.SetFilteredValue(false);
  EXPECT_EQ(t.RecordCount(), 30);
  // FindNext applies the filter even while Filtered is off.
  t.First();
  ASSERT_TRUE(t.FindNext());
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 2000);

  t.AddIndex("opPad", "Pad;Grootte", 0);
  t.SetIndexFieldNames("Pad;Grootte");
  // Rows 1, 4, 7 and so on up to 28 lie in map1. Of these 4000 falls below the range and 22000
  // above it, which leaves the five from 7000 to 19000.
  t.SetRange({Variant("C:\\map1\\"), Variant(5000)}, {Variant("C:\\map1\\"), Variant(20000)});
  std::vector<int> sizes;
  for (t.First(); !t.Eof(); t.Next()) sizes.push_back(t.FieldByName("Grootte")->AsInteger());
  EXPECT_EQ(sizes, (std::vector<int>{7000, 10000, 13000, 16000, 19000}));
  EXPECT_EQ(t.RecordCount(), 5);
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 30);
  EXPECT_TRUE(t.FindKey({Variant("C:\\map2\\"), Variant(8000)}));
  EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "bestand8.txt");
  EXPECT_FALSE(t.FindKey({Variant("C:\\map2\\"), Variant(8001)}));
  // No key equals 8001, so the cursor goes to the next higher one. Within map2 that is row 11,
  // since 11 % 3 is 2.
  t.FindNearest({Variant("C:\\map2\\"), Variant(8001)});
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 11000);
}

TEST(MemTable, MasterDetail) {
  TmdMemTable master, detail;
  master.FieldDefs()->Add("Map", ftString, 20);
  master.Open();
  for (const char* m : {"a", "b"}) {
    master.Append();
    master.FieldByName("Map")->SetAsString(m);
    master.Post();
  }
  detail.FieldDefs()->Add("Map", ftString, 20);
  detail.FieldDefs()->Add("Naam", ftString, 20);
  detail.Open();
  for (auto [m, n] : {std::pair{"a", "a1"}, {"b", "b1"}, {"a", "a2"}}) {
    detail.Append();
    detail.FieldByName("Map")->SetAsString(m);
    detail.FieldByName("Naam")->SetAsString(n);
    detail.Post();
  }
  TDataSource source;
  source.SetDataSet(&master);
  // The source points back at the detail table itself. Only the start of the message is compared,
  // hence the position 0.
  EXPECT_EQ(ErrorOf([&] {
              TDataSource own;
              own.SetDataSet(&detail);
              detail.SetMasterSource(&own);
            }).find("Selfreferencing master/detail relations not allowed."),
            0u);
  detail.SetDetailFields("Map");
  detail.SetMasterSource(&source);
  detail.SetMasterFields("Map");
  master.First();
  // Moving the master narrows the detail to rows with the same Map value: a1 and a2 here, then b1
  // alone after Next.
  EXPECT_EQ(detail.RecordCount(), 2);
  EXPECT_EQ(detail.FieldByName("Naam")->AsString(), "a1");
  master.Next();
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_EQ(detail.FieldByName("Naam")->AsString(), "b1");
  detail.Append();  // a new detail takes the master's value
  detail.FieldByName("Naam")->SetAsString("b2");
  detail.Post();
  EXPECT_EQ(detail.FieldByName("Map")->AsString(), "b");
  EXPECT_EQ(detail.RecordCount(), 2);
}

TEST(MemTable, MemoAndLongTextValues) {
  TmdMemTable t;
  t.SetPerformance(mtpfBalanced);
  t.FieldDefs()->Add("Notitie", ftMemo);
  t.FieldDefs()->Add("Pad", ftString, 80);
  t.Open();
  t.Append();
  t.FieldByName("Notitie")->SetAsString("een lange notitie");
  t.FieldByName("Pad")->SetAsString("C:\\een\\");
  t.Post();
  t.Append();
  t.FieldByName("Pad")->SetAsString("C:\\twee\\");
  t.Post();
  t.First();
  EXPECT_EQ(t.FieldByName("Notitie")->AsString(), "een lange notitie");
  t.Edit();
  t.FieldByName("Notitie")->SetAsString("anders");
  t.FieldByName("Pad")->SetAsString("C:\\drie\\");
  // Cancel has to bring back both the memo and the string, although each was overwritten during
  // the edit.
  t.Cancel();
  EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\een\\");
  EXPECT_EQ(t.FieldByName("Notitie")->AsString(), "een lange notitie");
  t.Edit();
  t.FieldByName("Pad")->SetAsString("C:\\vier\\");
  t.Post();
  t.Next();
  // The second record never had a memo written, so it must read as null and not show the first
  // record's text.
  EXPECT_TRUE(t.FieldByName("Notitie")->IsNull());
  t.First();
  EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\vier\\");
  EXPECT_TRUE(t.Locate("Pad", Variant("C:\\TWEE\\"), loCaseInsensitive));
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 1);
}

}  // namespace

// A posted new record stays the current one without a fetch from the store
// when nobody heard of the post: its values, place in the current index and
// bookmark must still be those a fetch gives, with controls on or off.
TEST(MemTable, PostedRecordIsCurrentAsFetched) {
  for (bool quiet : {false, true}) {
    TmdMemTable t;
    DefineTableFields(t);
    t.Open();
    t.AddIndex("opGrootte", "Grootte", 0);
    t.SetIndexName("opGrootte");
    if (quiet) t.DisableControls();
    // The rows arrive out of index order. 3 is alone at place 1, 1 goes before it at place 1, and
    // 2 lands between them at place 2.
    for (int i : {3, 1, 2}) {
      AppendFile(t, i);
      EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 1000 * i);
      EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "bestand" + IntToStr(i) + ".txt");
      EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\map" + IntToStr(i % 3) + "\\");
      EXPECT_EQ(t.RecNo(), i == 3 ? 1 : i);  // in size order among those so far
      TBookmark here = t.GetBookmark();
      ASSERT_FALSE(here.empty());
      // Moves the cursor away first, so that returning through the bookmark has to find the record
      // again. This takes effect for row 2, the only one not already in first place.
      t.First();
      t.GotoBookmark(here);
      EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 1000 * i);
    }
    if (quiet) t.EnableControls();
    t.First();
    EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 1000);
    t.Edit();
    t.FieldByName("Extensie")->SetAsString(".doc");
    t.Post();
    EXPECT_EQ(t.FieldByName("Extensie")->AsString(), ".doc");
    EXPECT_EQ(t.RecordCount(), 3);
  }
}
