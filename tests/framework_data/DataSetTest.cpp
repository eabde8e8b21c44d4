#include <gtest/gtest.h>

#include "ArrayDataSet.h"
#include "framework/data/FormatSettings.h"

using namespace kelnor;
using kelnor::test::TArrayDataSet;
using kelnor::test::TRecordingLink;

namespace {

template <class F>
AnsiString DbErrorOf(F f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

// A table of files: Naam, Grootte.
class Files : public ::testing::Test {
 protected:
  Files() {
    ds_.FieldDefs()->Add("Naam", ftString, 20);
    ds_.FieldDefs()->Add("Grootte", ftInteger);
    ds_.Open();
    naam_ = ds_.FieldByName("Naam");
    grootte_ = ds_.FieldByName("Grootte");
  }

  void AppendRow(const AnsiString& name, int size) {
    ds_.Append();
    naam_->SetAsString(name);
    grootte_->SetAsInteger(size);
    ds_.Post();
  }

  // The names from the first record to the end.
  std::vector<AnsiString> Walk() {
    std::vector<AnsiString> names;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) names.push_back(naam_->AsString());
    return names;
  }

  TArrayDataSet ds_;
  TField* naam_;
  TField* grootte_;
};

using Names = std::vector<AnsiString>;

}  // namespace

// ---- The buffer protocol: append, walk, edit, cancel, delete --------------------------

TEST_F(Files, AppendThreeRowsAndWalkThem) {
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_TRUE(ds_.Bof());
  EXPECT_TRUE(ds_.Eof());
  AppendRow("a.jpg", 10);
  AppendRow("b.jpg", 20);
  AppendRow("c.jpg", 30);
  // After a post the posted record is current.
  EXPECT_EQ(naam_->AsString(), "c.jpg");
  EXPECT_EQ(ds_.RecordCount(), 3);
  EXPECT_EQ(Walk(), (Names{"a.jpg", "b.jpg", "c.jpg"}));
  // Next at the end stays on the last record and sets Eof.
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(naam_->AsString(), "c.jpg");
  EXPECT_EQ(ds_.RecNo(), 3);

  ds_.First();
  EXPECT_TRUE(ds_.Bof());
  EXPECT_FALSE(ds_.Eof());
  EXPECT_EQ(ds_.RecNo(), 1);
  ds_.Prior();
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(naam_->AsString(), "a.jpg");

  ds_.Last();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(naam_->AsString(), "c.jpg");
  Names backwards;
  for (; !ds_.Bof(); ds_.Prior()) backwards.push_back(naam_->AsString());
  EXPECT_EQ(backwards, (Names{"c.jpg", "b.jpg", "a.jpg"}));

  ds_.First();
  EXPECT_EQ(ds_.MoveBy(5), 2);
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ds_.MoveBy(-1), -1);
  EXPECT_EQ(naam_->AsString(), "b.jpg");
  ds_.SetRecNo(1);
  EXPECT_EQ(naam_->AsString(), "a.jpg");
}

TEST_F(Files, EditPostsOrCancelsAndInsertGoesBeforeTheCurrentRecord) {
  AppendRow("a", 1);
  AppendRow("b", 2);
  AppendRow("c", 3);
  ds_.First();
  ds_.Next();

  ds_.Edit();
  EXPECT_EQ(ds_.State(), dsEdit);
  naam_->SetAsString("B-gewijzigd");
  EXPECT_TRUE(ds_.Modified());
  ds_.Cancel();
  EXPECT_EQ(ds_.State(), dsBrowse);
  EXPECT_EQ(naam_->AsString(), "b");  // the stored value comes back

  ds_.Edit();
  naam_->SetAsString("B2");
  ds_.Post();
  EXPECT_EQ(naam_->AsString(), "B2");
  EXPECT_EQ(Walk(), (Names{"a", "B2", "c"}));

  // Insert lands before the current record and becomes current.
  ds_.First();
  ds_.Next();
  ds_.Insert();
  naam_->SetAsString("tussen");
  ds_.Post();
  EXPECT_EQ(naam_->AsString(), "tussen");
  EXPECT_EQ(ds_.RecNo(), 2);
  EXPECT_EQ(Walk(), (Names{"a", "tussen", "B2", "c"}));

  // Cancelling an insert goes back to the record it started from.
  ds_.First();
  ds_.Next();
  ds_.Next();
  ds_.Insert();
  naam_->SetAsString("weg");
  ds_.Cancel();
  EXPECT_EQ(naam_->AsString(), "B2");
  // Cancelling an append goes back to the last record.
  ds_.Append();
  ds_.Cancel();
  EXPECT_EQ(naam_->AsString(), "c");
  EXPECT_EQ(ds_.StoredCount(), 4);

  // Moving away from an edited record posts it; an untouched edit is cancelled.
  ds_.First();
  ds_.Edit();
  grootte_->SetAsInteger(99);
  ds_.Next();
  EXPECT_EQ(ds_.State(), dsBrowse);
  ds_.First();
  EXPECT_EQ(grootte_->AsInteger(), 99);
  int posts = ds_.PostCount;
  ds_.Edit();
  ds_.Next();
  EXPECT_EQ(ds_.PostCount, posts);
}

TEST_F(Files, DeleteMovesToTheNextRecordOrTheLast) {
  AppendRow("a", 1);
  AppendRow("b", 2);
  AppendRow("c", 3);
  ds_.First();
  ds_.Next();
  ds_.Delete();
  EXPECT_EQ(naam_->AsString(), "c");
  ds_.Delete();
  EXPECT_EQ(naam_->AsString(), "a");
  EXPECT_EQ(ds_.RecordCount(), 1);
  ds_.Delete();
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_TRUE(ds_.Eof());
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(DbErrorOf([&] { ds_.Delete(); }), "Cannot perform this operation on an empty dataset");
  // Editing an empty dataset starts an insert.
  ds_.Edit();
  EXPECT_EQ(ds_.State(), dsInsert);
  naam_->SetAsString("nieuw");
  ds_.Post();
  EXPECT_EQ(Walk(), (Names{"nieuw"}));
  // Deleting during an insert only cancels it.
  ds_.Insert();
  ds_.Delete();
  EXPECT_EQ(ds_.StoredCount(), 1);
}

TEST_F(Files, InsertRecordAndAppendRecordAndClose) {
  ds_.AppendRecord({Variant("b"), Variant(2)});
  ds_.AppendRecord({Variant("c"), Variant(3)});
  ds_.First();
  ds_.InsertRecord({Variant("a"), Variant(1)});
  EXPECT_EQ(naam_->AsString(), "a");
  EXPECT_EQ(Walk(), (Names{"a", "b", "c"}));
  EXPECT_EQ(ds_.FieldValues("Naam;Grootte")[1].AsInteger(), 3);

  // Closing drops a pending edit without posting it.
  ds_.Edit();
  naam_->SetAsString("niet bewaard");
  int posts = ds_.PostCount;
  ds_.Close();
  EXPECT_EQ(ds_.PostCount, posts);
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.FieldCount(), 0);  // default fields go with the close
  EXPECT_EQ(DbErrorOf([&] { ds_.RecordCount(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(DbErrorOf([&] { ds_.First(); }), "Cannot perform this operation on a closed dataset");
  ds_.Open();
  naam_ = ds_.FieldByName("Naam");
  ds_.Last();
  EXPECT_EQ(naam_->AsString(), "c");
}

// ---- Bookmarks -----------------------------------------------------------------------

TEST_F(Files, BookmarkAndReturn) {
  AppendRow("a", 1);
  AppendRow("b", 2);
  AppendRow("c", 3);
  ds_.First();
  ds_.Next();
  TBookmark bm = ds_.GetBookmark();
  ASSERT_EQ(static_cast<int>(bm.size()), ds_.BookmarkSize());
  ds_.Last();
  TBookmark last = ds_.GetBookmark();
  EXPECT_LT(ds_.CompareBookmarks(bm, last), 0);
  EXPECT_EQ(ds_.CompareBookmarks(bm, bm), 0);
  ds_.GotoBookmark(bm);
  EXPECT_EQ(naam_->AsString(), "b");
  EXPECT_FALSE(ds_.Eof());
  EXPECT_TRUE(ds_.BookmarkValid(bm));

  // No bookmark while a new record is being made.
  ds_.Append();
  EXPECT_TRUE(ds_.GetBookmark().empty());
  ds_.Cancel();

  // The bookmarked record goes: the bookmark is invalid and going there fails.
  ds_.GotoBookmark(bm);
  ds_.Delete();
  EXPECT_FALSE(ds_.BookmarkValid(bm));
  EXPECT_THROW(ds_.GotoBookmark(bm), EDatabaseError);
  ds_.GotoBookmark(last);
  EXPECT_EQ(naam_->AsString(), "c");
}

// ---- Events ------------------------------------------------------------------------

TEST_F(Files, EventsComeInTheirOrder) {
  std::vector<AnsiString> log;
  auto note = [&](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
  ds_.BeforeInsert = note("BeforeInsert");
  ds_.AfterInsert = note("AfterInsert");
  ds_.OnNewRecord = [&](TDataSet* ds) {
    log.push_back("OnNewRecord");
    ds->FieldByName("Grootte")->SetAsInteger(-1);  // a default value
  };
  ds_.BeforePost = note("BeforePost");
  ds_.AfterPost = note("AfterPost");
  ds_.BeforeEdit = note("BeforeEdit");
  ds_.AfterEdit = note("AfterEdit");
  ds_.BeforeCancel = note("BeforeCancel");
  ds_.AfterCancel = note("AfterCancel");
  ds_.BeforeDelete = note("BeforeDelete");
  ds_.AfterDelete = note("AfterDelete");
  ds_.BeforeScroll = note("BeforeScroll");
  ds_.AfterScroll = note("AfterScroll");

  ds_.Append();
  EXPECT_EQ(grootte_->AsInteger(), -1);
  EXPECT_FALSE(ds_.Modified());  // OnNewRecord's values do not count as changes
  naam_->SetAsString("a");
  ds_.Post();
  ds_.Edit();
  ds_.Cancel();
  ds_.Delete();
  EXPECT_EQ(log, (Names{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                        "BeforePost", "AfterPost", "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                        "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));

  // A failing OnNewRecord leaves no half-made record behind.
  ds_.OnNewRecord = [](TDataSet*) { throw EDatabaseError("geen nieuw record"); };
  EXPECT_THROW(ds_.Append(), EDatabaseError);
  EXPECT_EQ(ds_.State(), dsBrowse);
  EXPECT_EQ(ds_.StoredCount(), 0);

  std::vector<AnsiString> life;
  TArrayDataSet other;
  other.FieldDefs()->Add("X", ftInteger);
  other.BeforeOpen = [&](TDataSet*) { life.push_back("BeforeOpen"); };
  other.AfterOpen = [&](TDataSet*) { life.push_back("AfterOpen"); };
  other.BeforeClose = [&](TDataSet*) { life.push_back("BeforeClose"); };
  other.AfterClose = [&](TDataSet*) { life.push_back("AfterClose"); };
  other.Open();
  other.Open();
  other.Close();
  other.Close();
  EXPECT_EQ(life, (Names{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
}

TEST_F(Files, PostErrorHandlerMayRetryOrAbort) {
  int attempts = 0;
  ds_.BeforePost = [&](TDataSet*) {};
  ds_.OnPostError = [&](TDataSet* ds, EDatabaseError&, TDataAction& action) {
    ++attempts;
    if (attempts == 1) {
      ds->FieldByName("Naam")->SetAsString("gerepareerd");
      action = daRetry;
    } else {
      action = daAbort;
    }
  };
  naam_->SetRequired(true);
  ds_.Append();
  ds_.Post();  // fails once on the required field, then the handler mends it
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(naam_->AsString(), "gerepareerd");
  ds_.Append();
  EXPECT_THROW(ds_.Post(), EAbort);  // the handler gives up silently
  EXPECT_EQ(ds_.State(), dsInsert);
  ds_.Cancel();
}

// ---- Data sources and links ----------------------------------------------------------

TEST_F(Files, LinksFollowTheDataSetAndDisableControlsSilencesThem) {
  AppendRow("a", 1);
  AppendRow("b", 2);
  AppendRow("c", 3);
  TDataSource source;
  std::vector<AnsiString> changes;
  source.OnDataChange = [&](TObject*, TField* f) { changes.push_back(f ? f->FieldName() : "record"); };
  source.SetDataSet(&ds_);
  EXPECT_EQ(source.State(), dsBrowse);
  TRecordingLink link;
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.DataSet(), &ds_);
  link.Heard.clear();
  changes.clear();

  ds_.First();
  ds_.Next();
  ds_.Edit();
  naam_->SetAsString("B");
  ds_.Post();
  EXPECT_EQ(link.Heard, (Names{"changed", "scrolled 1", "editing", "record ", "record Naam", "browsing", "changed"}));
  EXPECT_EQ(changes, (Names{"record", "record", "record", "Naam", "record"}));
  // An append and its post: the links hear each step.
  link.Heard.clear();
  ds_.Append();
  naam_->SetAsString("D");
  ds_.Post();
  EXPECT_EQ(link.Heard, (Names{"editing", "changed", "record Naam", "browsing", "changed"}));

  // Nothing reaches the links while controls are disabled; one change after.
  link.Heard.clear();
  {
    TDisableControlsGuard quiet(&ds_);
    ds_.First();
    ds_.Next();
    ds_.Next();
    ds_.Edit();
    naam_->SetAsString("C");
    ds_.Post();
    EXPECT_TRUE(ds_.ControlsDisabled());
    EXPECT_TRUE(link.Heard.empty());
  }
  EXPECT_FALSE(ds_.ControlsDisabled());
  EXPECT_EQ(link.Heard, (Names{"changed"}));

  // AutoEdit: a link may start editing through its source.
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds_.State(), dsEdit);
  ds_.Cancel();
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());

  // Switching the source off makes the link inactive.
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.State(), dsInactive);
  source.SetEnabled(true);
  ds_.Close();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.Heard.back(), "inactive");
}

TEST(DataSource, ForgetsAFreedDataSetAndRefusesCircles) {
  TDataSource source;
  TRecordingLink link;
  link.SetDataSource(&source);
  {
    TArrayDataSet ds;
    ds.FieldDefs()->Add("X", ftInteger);
    ds.Open();
    source.SetDataSet(&ds);
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());

  // A detail cannot be its own master.
  TArrayDataSet a;
  TDataSource sourceA;
  sourceA.SetDataSet(&a);
  EXPECT_THROW(a.SetMasterSource(&sourceA), EDatabaseError);
}

TEST(MasterDetail, TheDetailFollowsTheMaster) {
  TArrayDataSet master, detail;
  master.FieldDefs()->Add("Id", ftInteger);
  master.FieldDefs()->Add("Map", ftString, 10);
  detail.FieldDefs()->Add("MapId", ftInteger);
  detail.FieldDefs()->Add("Bestand", ftString, 10);
  master.Open();
  detail.Open();
  master.AppendRecord({Variant(1), Variant("foto")});
  master.AppendRecord({Variant(2), Variant("tekst")});
  detail.AppendRecord({Variant(1), Variant("a.jpg")});
  detail.AppendRecord({Variant(2), Variant("b.txt")});
  detail.AppendRecord({Variant(1), Variant("c.jpg")});
  detail.AppendRecord({Variant(2), Variant("d.txt")});

  TDataSource masterSource;
  masterSource.SetDataSet(&master);
  detail.SetDetailField("MapId");
  detail.SetMasterFields("Id");
  master.First();
  detail.SetMasterSource(&masterSource);
  auto files = [&] {
    Names names;
    for (detail.First(); !detail.Eof(); detail.Next()) names.push_back(detail.FieldByName("Bestand")->AsString());
    return names;
  };
  EXPECT_EQ(files(), (Names{"a.jpg", "c.jpg"}));
  EXPECT_EQ(detail.RecordCount(), 2);
  master.Next();
  EXPECT_EQ(detail.FieldByName("Bestand")->AsString(), "b.txt");
  EXPECT_EQ(files(), (Names{"b.txt", "d.txt"}));

  // Changing the master field moves the detail with it.
  master.Edit();
  master.FieldByName("Id")->SetAsInteger(1);
  EXPECT_EQ(detail.FieldByName("Bestand")->AsString(), "a.jpg");
  master.Cancel();
  EXPECT_EQ(detail.FieldByName("Bestand")->AsString(), "b.txt");
  // A change of another master field leaves the detail alone.
  master.Edit();
  detail.Last();
  master.FieldByName("Map")->SetAsString("anders");
  EXPECT_EQ(detail.FieldByName("Bestand")->AsString(), "d.txt");
  master.Cancel();

  // With the master's controls disabled the detail does not follow.
  {
    TDisableControlsGuard quiet(&master);
    master.First();
    EXPECT_EQ(detail.FieldByName("MapId")->AsInteger(), 2);
  }
  EXPECT_EQ(detail.FieldByName("MapId")->AsInteger(), 1);

  // Closing the master lifts the restriction.
  master.Close();
  EXPECT_EQ(detail.RecordCount(), 4);
}

// ---- Calculated and lookup fields ------------------------------------------------------

TEST(CalculatedFields, ComputedOnEveryFetchAndAfterAChange) {
  TArrayDataSet maps;
  maps.FieldDefs()->Add("Id", ftInteger);
  maps.FieldDefs()->Add("Map", ftString, 10);
  maps.Open();
  maps.AppendRecord({Variant(1), Variant("foto")});
  maps.AppendRecord({Variant(2), Variant("tekst")});

  TArrayDataSet ds;
  ds.FieldDefs()->Add("Naam", ftString, 20);
  ds.FieldDefs()->Add("Grootte", ftInteger);
  ds.FieldDefs()->Add("MapId", ftInteger);
  // Persistent fields: two data fields, a calculated and a lookup field.
  auto* naam = new TStringField(&ds);
  naam->SetFieldName("Naam");
  naam->SetDataSet(&ds);
  auto* mapId = new TIntegerField(&ds);
  mapId->SetFieldName("MapId");
  mapId->SetDataSet(&ds);
  auto* grootte = new TIntegerField(&ds);
  grootte->SetFieldName("Grootte");
  grootte->SetDataSet(&ds);
  auto* kb = new TFloatField(&ds);
  kb->SetFieldName("KB");
  kb->SetFieldKind(fkCalculated);
  kb->SetDataSet(&ds);
  auto* map = new TStringField(&ds);
  map->SetFieldName("Map");
  map->SetSize(10);
  map->SetFieldKind(fkLookup);
  map->SetLookupDataSet(&maps);
  map->SetKeyFields("MapId");
  map->SetLookupKeyFields("Id");
  map->SetLookupResultField("Map");
  map->SetDataSet(&ds);
  int calcs = 0;
  ds.OnCalcFields = [&](TDataSet* d) {
    ++calcs;
    if (!d->FieldByName("Grootte")->IsNull())
      d->FieldByName("KB")->SetAsFloat(d->FieldByName("Grootte")->AsInteger() / 1024.0);
  };
  ds.Open();
  EXPECT_EQ(ds.CalcFieldsSize(), (kb->DataSize() + 1) + (map->DataSize() + 1));
  EXPECT_LT(kb->FieldNo(), 1);
  ds.AppendRecord({Variant("a"), Variant(2), Variant(2048)});
  EXPECT_EQ(kb->AsFloat(), 2.0);
  EXPECT_EQ(map->AsString(), "tekst");
  ds.Edit();
  grootte->SetAsInteger(512);
  EXPECT_EQ(kb->AsFloat(), 0.5);  // recomputed after the change
  ds.FieldByName("MapId")->SetAsInteger(1);
  EXPECT_EQ(map->AsString(), "foto");
  ds.FieldByName("MapId")->SetAsInteger(9);
  EXPECT_TRUE(map->IsNull());  // no master row: null
  ds.Cancel();
  EXPECT_EQ(kb->AsFloat(), 2.0);
  EXPECT_GT(calcs, 0);
  // Calculated fields cannot be written while browsing either.
  EXPECT_THROW(kb->SetAsFloat(1), EDatabaseError);

  // A lookup field without its settings stops the open.
  TArrayDataSet bad;
  bad.SetName("Fout");
  bad.FieldDefs()->Add("Id", ftInteger);
  auto* id = new TIntegerField(&bad);
  id->SetFieldName("Id");
  id->SetDataSet(&bad);
  auto* lk = new TStringField(&bad);
  lk->SetFieldName("L");
  lk->SetFieldKind(fkLookup);
  lk->SetDataSet(&bad);
  EXPECT_EQ(DbErrorOf([&] { bad.Open(); }), "Fout: Lookup information for field 'L' is incomplete");
}

// ---- Searching, filters, keys and ranges ----------------------------------------------------

TEST_F(Files, LocateLookupFilterAndKeys) {
  AppendRow("Beta", 2);
  AppendRow("alfa", 1);
  AppendRow("gamma", 3);
  AppendRow("Alfabet", 4);

  EXPECT_TRUE(ds_.Locate("Naam", Variant("gamma"), 0));
  EXPECT_EQ(grootte_->AsInteger(), 3);
  EXPECT_FALSE(ds_.Locate("Naam", Variant("ALFA"), 0));
  EXPECT_EQ(grootte_->AsInteger(), 3);  // no move when not found
  EXPECT_TRUE(ds_.Locate("Naam", Variant("ALFAB"), loCaseInsensitive | loPartialKey));
  EXPECT_EQ(grootte_->AsInteger(), 4);
  EXPECT_TRUE(ds_.Locate("Naam;Grootte", VarArrayOf({Variant("alfa"), Variant(1)}), 0));
  EXPECT_EQ(ds_.Lookup("Grootte", Variant(2), "Naam").AsString(), "Beta");
  EXPECT_TRUE(ds_.Lookup("Grootte", Variant(9), "Naam").IsNull());
  EXPECT_EQ(naam_->AsString(), "alfa");  // lookup leaves the cursor alone

  // The filter event decides which records exist.
  ds_.OnFilterRecord = [](TDataSet* ds, bool& accept) {
    EXPECT_EQ(ds->State(), dsFilter);
    accept = ds->FieldByName("Grootte")->AsInteger() % 2 == 0;
  };
  ds_.SetFilteredValue(true);
  EXPECT_EQ(Walk(), (Names{"Beta", "Alfabet"}));
  EXPECT_EQ(ds_.RecordCount(), 2);
  ds_.SetFilteredValue(false);
  EXPECT_EQ(ds_.RecordCount(), 4);

  // FindKey fills the lookup key buffer through the index field.
  ds_.SetIndexFieldName("Grootte");
  EXPECT_TRUE(ds_.FindKey({Variant(3)}));
  EXPECT_EQ(naam_->AsString(), "gamma");
  EXPECT_EQ(ds_.State(), dsBrowse);
  EXPECT_FALSE(ds_.FindKey({Variant(7)}));
  EXPECT_EQ(naam_->AsString(), "gamma");
  ds_.FindNearest({Variant(0)});
  EXPECT_EQ(naam_->AsString(), "Beta");

  // SetKey / GotoKey: the index field writes the key buffer in the set-key state.
  ds_.SetKey();
  EXPECT_EQ(ds_.State(), dsSetKey);
  EXPECT_TRUE(grootte_->CanModify());
  EXPECT_FALSE(naam_->CanModify());
  grootte_->SetAsInteger(4);
  EXPECT_EQ(grootte_->AsInteger(), 4);  // read from the key buffer
  EXPECT_TRUE(ds_.GotoKey());
  EXPECT_EQ(naam_->AsString(), "Alfabet");

  // A range keeps the records whose key lies between two keys.
  ds_.SetRange({Variant(2)}, {Variant(3)});
  EXPECT_EQ(Walk(), (Names{"Beta", "gamma"}));
  ds_.CancelRange();
  EXPECT_EQ(ds_.RecordCount(), 4);

  // Without an index field there is nothing to search in.
  ds_.SetIndexFieldName("");
  EXPECT_EQ(DbErrorOf([&] { ds_.FindKey({Variant(1)}); }), "No index currently active");
}
