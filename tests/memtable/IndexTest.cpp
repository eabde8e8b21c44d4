/*
 * Tests how the table's indexes order records, follow changes and serve searches. The fixture
 * tests add a few records, make an index current by name and compare the whole order as
 * "naam/nummer" strings. The larger tests fill their own tables and check them against something
 * independent: a sorted multiset, a second index that takes another comparison path, or the
 * system's locale comparison. Random data comes from fixed seeds, so a failing step can be
 * repeated. Walking a table moves its cursor, so tests that need a particular record search for it
 * again afterwards.
 */
#include <random>
#include <set>

#include "MemTableTestUtil.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A table of files: Naam (string), Nummer (integer).
class Indexed : public ::testing::Test {
 protected:
  Indexed() {
    t_.FieldDefs()->Add("Naam", ftString, 20);
    t_.FieldDefs()->Add("Nummer", ftInteger);
    t_.Open();
  }
  void Add(const AnsiString& naam, int nummer) {
    t_.Append();
    t_.FieldByName("Naam")->SetAsString(naam);
    t_.FieldByName("Nummer")->SetAsInteger(nummer);
    t_.Post();
  }
  // "naam/nummer" of every record in the current order.
  std::vector<AnsiString> Rows() {
    std::vector<AnsiString> out;
    t_.First();
    while (!t_.Eof()) {
      out.push_back(t_.FieldByName("Naam")->AsString() + "/" + t_.FieldByName("Nummer")->AsString());
      t_.Next();
    }
    return out;
  }
  TmdMemTable t_;
};

TEST_F(Indexed, SortedIndexOrdersAndKeepsOrderThroughChanges) {
  Add("peer", 3);
  Add("Appel", 1);
  Add("banaan", 2);
  t_.AddIndex("opNaam", "Naam", mtcoCaseInsensitive);
  t_.SetIndexName("opNaam");
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"Appel/1", "banaan/2", "peer/3"}));
  EXPECT_EQ(t_.IndexFieldNames(), "Naam");
  // A new record lands in key order; a changed key moves.
  Add("citroen", 4);
  // Locate makes the record current, and Edit then works on that record. Its key goes from the
  // last place in the index to the first, so it must really move and not just be rewritten where
  // it stands.
  ASSERT_TRUE(t_.Locate("Naam", Variant("peer"), 0));
  t_.Edit();
  t_.FieldByName("Naam")->SetAsString("aardbei");
  t_.Post();
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"aardbei/3", "Appel/1", "banaan/2", "citroen/4"}));
  // Back to the order of adding.
  t_.SetIndexName("");
  // The list equals the sorted one by coincidence: the record added first is the one now called
  // aardbei. The empty IndexFieldNames below is what shows that no index is current any more.
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"aardbei/3", "Appel/1", "banaan/2", "citroen/4"}));
  EXPECT_EQ(t_.IndexFieldNames(), "");
}

TEST_F(Indexed, RowOrderAfterEditsAndDeletes) {
  for (int i = 1; i <= 5; ++i) Add("r" + IntToStr(i), i);
  t_.AddIndex("opNummerAf", "Nummer", mtcoDescending);
  t_.SetIndexName("opNummerAf");
  EXPECT_EQ(Rows().front(), "r5/5");
  ASSERT_TRUE(t_.Locate("Nummer", Variant(3), 0));
  // The delete happens while the descending index is current, but the record must leave the order
  // of adding as well, which is why both orders are read afterwards.
  t_.Delete();
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"r5/5", "r4/4", "r2/2", "r1/1"}));
  t_.SetIndexName("");
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"r1/1", "r2/2", "r4/4", "r5/5"}));
}

// With versioning, an index that holds deleted records keeps a deleted
// record; one that its state kept out so far comes in at its key's place.
TEST_F(Indexed, DeletedRecordsJoinAnIndexThatHoldsThemInKeyOrder) {
  t_.SetEnableVersioning(true);
  Add("peer", 3);
  Add("Appel", 1);
  Add("banaan", 2);
  Add("citroen", 4);
  TmdCommon* s = t_.Store();
  // The record pointers are taken in order of adding, before anything is deleted. The index
  // entries are compared with them by identity, so a copy of a record in an index would fail the
  // test.
  const PmdRecord peer = s->RecordAt(0), appel = s->RecordAt(1), banaan = s->RecordAt(2), citroen = s->RecordAt(3);
  // A status set holds one bit per update status, at the position of the enum value. 15 sets the
  // lowest four bits.
  const TmdUpdateStatusSet deletedOnly = 1u << mtusDeleted, all = 15;
  t_.AddIndexWithStatus("weg", "Naam", mtcoCaseInsensitive, deletedOnly);
  t_.AddIndexWithStatus("alles", "Naam", mtcoCaseInsensitive, all);
  auto entries = [&](const char* name) {
    std::vector<PmdRecord> out;
    TmdIndex* index = t_.Indexes()->GetByName(name);
    for (int i = 0; i < index->Count(); ++i) out.push_back(index->Entry(i));
    return out;
  };
  ASSERT_TRUE(entries("weg").empty());
  // The deletes run in an order that differs from the key order. An index that merely appended
  // would hold peer, banaan, Appel; inserting by key gives Appel, banaan, peer.
  for (const char* naam : {"peer", "banaan", "Appel"}) {
    ASSERT_TRUE(t_.Locate("Naam", Variant(naam), 0)) << naam;
    t_.Delete();
  }
  EXPECT_EQ(entries("weg"), (std::vector<PmdRecord>{appel, banaan, peer}));
  // Records the index held already stay where they are, once.
  EXPECT_EQ(entries("alles"), (std::vector<PmdRecord>{appel, banaan, citroen, peer}));
  // Deleted records stay in the store and in these two indexes, yet an ordinary walk of the table
  // no longer shows them.
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"citroen/4"}));
}

// An insert among equal keys goes in front of the whole group, so records with the same key read
// from newest to oldest. NonKeyChangeKeepsPosition relies on this to notice a needless move.
TEST_F(Indexed, EqualKeysGoBeforeExistingEqualOnes) {
  t_.AddIndex("opNummer", "Nummer", 0);
  t_.SetIndexName("opNummer");
  Add("eerste", 1);
  Add("tweede", 1);
  Add("derde", 1);
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"derde/1", "tweede/1", "eerste/1"}));
}

TEST_F(Indexed, NonKeyChangeKeepsPosition) {
  t_.AddIndex("opNummer", "Nummer", 0);
  t_.SetIndexName("opNummer");
  for (int i = 0; i < 30; ++i) Add("n" + IntToStr(i), i % 7);
  std::vector<AnsiString> before = Rows();
  // Record numbers start at 1, so this is element 9 of the list. Keys 0 and 1 have five records
  // each, which makes record 10 the last of key 1, namely n1. If the edit took it out and inserted
  // it again, it would land before its equals, at 6.
  t_.SetRecNo(10);
  AnsiString was = t_.FieldByName("Naam")->AsString();
  t_.Edit();
  t_.FieldByName("Naam")->SetAsString(was + "x");
  t_.Post();
  EXPECT_EQ(t_.RecNo(), 10);
  std::vector<AnsiString> after = Rows();
  // Only the name is expected to change, so the number is copied from the new row: everything
  // after its slash.
  before[9] = was + "x/" + after[9].substr(after[9].find('/') + 1);
  EXPECT_EQ(after, before);
}

TEST_F(Indexed, UniqueIndexRefusesADuplicateButTakesTheSameRecordAgain) {
  Add("a", 1);
  Add("b", 2);
  t_.AddIndex("uniek", "Nummer", mtcoUnique);
  t_.Append();
  t_.FieldByName("Naam")->SetAsString("c");
  t_.FieldByName("Nummer")->SetAsInteger(2);
  EXPECT_EQ(ErrorOf([&] { t_.Post(); }), "Duplicate index value. Operation aborted.");
  // A refused Post leaves the new record pending in insert state, so Cancel is needed before the
  // table can be used further. The count of 2 then shows that nothing of it remains.
  EXPECT_EQ(t_.State(), dsInsert);
  t_.Cancel();
  EXPECT_EQ(t_.RecordCount(), 2);
  // Re-posting a record unchanged is fine; taking another's key is not.
  ASSERT_TRUE(t_.Locate("Naam", Variant("b"), 0));
  t_.Edit();
  // The record's own entry already holds key 2, so the duplicate check must not count a record as
  // its own duplicate.
  t_.Post();
  t_.Edit();
  t_.FieldByName("Nummer")->SetAsInteger(1);
  EXPECT_THROW(t_.Post(), EMemTableDupKey);
  t_.Cancel();
  EXPECT_EQ(Rows(), (std::vector<AnsiString>{"a/1", "b/2"}));
  // An index that cannot be built on the present records is not kept.
  t_.RemoveIndex("uniek");
  // With the unique index gone a second 2 is accepted, and that makes the next AddIndex fail. The
  // failure must undo both halves: the definition in IndexDefs and the index itself.
  Add("c", 2);
  EXPECT_THROW(t_.AddIndex("weer", "Nummer", mtcoUnique), EMemTableDupKey);
  EXPECT_EQ(t_.IndexDefs()->IndexOf("weer"), -1);
  EXPECT_EQ(t_.Indexes()->GetByName("weer"), nullptr);
}

TEST_F(Indexed, LocateBuildsAnAutomaticIndexFromTwentyOneRecords) {
  t_.SetAutoAddIndexes(true);
  // Numbers fall as the names rise: n10 has 90 and n15 has 85. The record added later, n20,
  // continues the row with 80, so 5 is certain to be absent.
  for (int i = 0; i < 20; ++i) Add("n" + IntToStr(i), 100 - i);
  t_.AddIndex("opNaam", "Naam", 0);  // the current index must be sorted and large enough
  t_.SetIndexName("opNaam");
  ASSERT_TRUE(t_.Locate("Nummer", Variant(90), 0));
  EXPECT_EQ(t_.FieldByName("Naam")->AsString(), "n10");
  for (int i = 0; i < t_.Indexes()->Count(); ++i)
    EXPECT_NE(t_.Indexes()->Items(i)->Name().rfind("__MT__AUTO_", 0), 0u) << "20 records: a scan";
  // This is the twenty-first record, which takes the table over the limit. The next Locate on
  // Nummer creates the index and fills it with all records present, not only those added from now
  // on.
  Add("n20", 80);
  ASSERT_TRUE(t_.Locate("Nummer", Variant(85), 0));
  EXPECT_EQ(t_.FieldByName("Naam")->AsString(), "n15");
  TmdIndex* autoIndex = t_.Indexes()->GetByName("__MT__AUTO_Nummer");
  ASSERT_NE(autoIndex, nullptr);
  EXPECT_EQ(autoIndex->Count(), 21);
  EXPECT_FALSE(t_.Locate("Nummer", Variant(5), 0));
  // Case-insensitive and partial searches.
  EXPECT_TRUE(t_.Locate("Naam", Variant("N2"), loCaseInsensitive | loPartialKey));
  // Both n2 and n20 begin with the searched text. The search must stop at n2, the first of them in
  // the current order by name.
  EXPECT_EQ(t_.FieldByName("Naam")->AsString(), "n2");
  EXPECT_EQ(t_.Lookup("Naam", Variant("n3"), "Nummer").AsInteger(), 97);
  EXPECT_TRUE(t_.Lookup("Naam", Variant("geen"), "Nummer").IsNull());
}

TEST_F(Indexed, LocateMessages) {
  Add("a", 1);
  // Two field names need an array of two values; a single value is refused instead of being
  // applied to the first field. The last check passes the same fields with a matching array.
  EXPECT_EQ(ErrorOf([&] { t_.Locate("Naam;Nummer", Variant("a"), 0); }), "More fields than values");
  EXPECT_EQ(ErrorOf([&] { t_.Locate("", Variant("a"), 0); }), "There must be at least one field");
  EXPECT_TRUE(t_.Locate("Naam;Nummer", VarArrayOf({Variant("a"), Variant(1)}), 0));
}

// Inserts, edits and deletes at random against a plain model, with
// FindKey and FindNearest checked after each step.
TEST(IndexModel, RandomChangesAgreeWithASortedModel) {
  TmdMemTable t;
  t.FieldDefs()->Add("Sleutel", ftInteger);
  t.FieldDefs()->Add("Id", ftInteger);
  t.Open();
  t.AddIndex("opSleutel", "Sleutel", 0);
  t.SetIndexFieldNames("Sleutel");
  std::multiset<std::pair<int, int>> model;  // (key, id)
  std::mt19937 rng(28);
  int nextId = 0;
  for (int step = 0; step < 600; ++step) {
    int op = static_cast<int>(rng() % 10);
    int key = static_cast<int>(rng() % 60);
    // Of the ten draws, 0 to 4 insert, 5 and 7 delete, 6 changes a key, and 8 and 9 only search.
    // An empty model always inserts, since there is nothing to pick. Insert and Append alternate
    // by parity, and both must place the record by its key.
    if (op < 5 || model.empty()) {
      if (op % 2) t.Insert();
      else t.Append();
      t.FieldByName("Sleutel")->SetAsInteger(key);
      t.FieldByName("Id")->SetAsInteger(nextId);
      t.Post();
      model.insert({key, nextId++});
    } else if (op < 8) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      // Keys repeat, but ids are handed out once, so the search by Id hits exactly the record that
      // the model picked.
      ASSERT_TRUE(t.Locate("Id", Variant(it->second), 0));
      if (op == 6) {
        t.Edit();
        t.FieldByName("Sleutel")->SetAsInteger(key);
        t.Post();
        // Inserting into a multiset leaves its iterators valid, so the old pair can still be read
        // here and erased below. If the new key equals the old one, two equal pairs exist for a
        // moment and one is removed.
        model.insert({key, it->second});
      } else {
        t.Delete();
      }
      model.erase(it);
    }
    ASSERT_EQ(t.RecordCount(), static_cast<int>(model.size())) << step;
    int probe = static_cast<int>(rng() % 62);
    // Ids start at 0, so the pair (probe, -1) sorts before all real pairs with that key, and
    // lower_bound gives the first of them or the next higher key. Probes run to 61 and keys to 59,
    // so some searches are certain to fail.
    bool inModel = model.lower_bound({probe, -1}) != model.end() && model.lower_bound({probe, -1})->first == probe;
    bool found = t.FindKey({Variant(probe)});
    ASSERT_EQ(found, inModel) << "step " << step << " key " << probe;
    if (found) {
      EXPECT_EQ(t.FieldByName("Sleutel")->AsInteger(), probe);
    }
    t.FindNearest({Variant(probe)});
    auto nearest = model.lower_bound({probe, -1});
    // When the probe lies above all keys there is no nearest record to compare with, and the
    // position of the cursor is left unchecked.
    if (nearest != model.end()) {
      ASSERT_EQ(t.FieldByName("Sleutel")->AsInteger(), nearest->first) << step;
    }
  }
  // The whole order agrees.
  std::vector<int> keys, expected;
  for (t.First(); !t.Eof(); t.Next()) keys.push_back(t.FieldByName("Sleutel")->AsInteger());
  // Only keys are compared. Among equal keys the model sorts by id while the table puts the newest
  // first, so the ids would not line up.
  for (const auto& [k, id] : model) expected.push_back(k);
  EXPECT_EQ(keys, expected);
}

}  // namespace

namespace {

// Integer keys are sorted and searched on the numbers directly; the order
// must be the general comparison's (checked against a two-field index whose
// second field is always null, which takes the general path).
TEST(IndexModel, IntegerKeysSortLikeTheGeneralComparison) {
  TmdMemTable t;
  t.FieldDefs()->Add("Nummer", ftInteger);
  t.FieldDefs()->Add("Id", ftInteger);
  t.FieldDefs()->Add("Leeg", ftString, 5);
  t.Open();
  std::mt19937 rng(5);
  std::set<int> present;
  for (int i = 0; i < 200; ++i) {
    t.Append();
    // About one record in eight keeps a null key. The others run from -20 to 19, so negative
    // numbers and many duplicates take part.
    if (rng() % 8) {
      int v = static_cast<int>(rng() % 40) - 20;
      t.FieldByName("Nummer")->SetAsInteger(v);
      present.insert(v);
    }
    t.FieldByName("Id")->SetAsInteger(i);
    t.Post();
  }
  auto order = [&](const AnsiString& index) {
    t.SetIndexName(index);
    std::vector<int> ids;
    for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("Id")->AsInteger());
    return ids;
  };
  for (TmdMemTableCompareOptions o : {0u, static_cast<unsigned>(mtcoDescending)}) {
    t.AddIndex("snel", "Nummer", o);
    t.AddIndex("algemeen", "Nummer;Leeg", o);
    // Comparing ids and not keys means that records with equal or null keys must also come in the
    // same order from both indexes.
    EXPECT_EQ(order("snel"), order("algemeen")) << o;
    // The two calls of order above may run in either sequence, so the index for the searches is
    // chosen again explicitly.
    t.SetIndexName("snel");
    t.First();
    EXPECT_EQ(t.FieldByName("Nummer")->IsNull(), o == 0) << "nulls first ascending, last descending";
    for (int probe = -21; probe <= 21; ++probe) {
      bool found = t.FindKey({Variant(probe)});
      EXPECT_EQ(found, present.count(probe) == 1) << probe;
      if (found) {
        EXPECT_EQ(t.FieldByName("Nummer")->AsInteger(), probe);
      }
    }
    // Both names are used again in the next round with other options, so the indexes have to go
    // first.
    t.RemoveIndex("snel");
    t.RemoveIndex("algemeen");
  }
}

}  // namespace

namespace {

// Texts in the locale's order, for indexes large enough to be searched by
// halving: the order matches an outside sort by the locale comparison, every
// record is found by its key, and both stay right after the index changes.
TEST(TextIndex, LocaleOrderAndKeySearchesOnALargeIndex) {
  const LCID dutch = MAKELCID(MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH), SORT_DEFAULT);
  const char* const words[] = {"appel", "Appel", "\xe9\xe9n", "een", "Zo\xeb", "zoe", "ijs", "IJs", "co-op", "coop",
                               "", "100%", "a b", "\xc6sop", "aesop", "z"};
  for (TmdMemTableCompareOptions options : {0u, static_cast<unsigned>(mtcoCaseInsensitive),
                                            static_cast<unsigned>(mtcoDescending)}) {
    TmdMemTable t;
    t.SetLocaleID(static_cast<int>(dutch));
    t.FieldDefs()->Add("Naam", ftString, 20);
    t.FieldDefs()->Add("Nr", ftInteger);
    t.Open();
    std::vector<AnsiString> texts;
    for (int i = 0; i < 120; ++i) {
      // Every third text gets a digit, the others are repeated as they are. The index therefore
      // holds exact duplicates as well as texts that differ only in case or accent.
      AnsiString s = AnsiString(words[i % 16]) + (i % 3 ? AnsiString() : IntToStr(i % 7));
      texts.push_back(s);
      // Rows 5, 28, 51, 74 and 97 get a null name. Their text is still put in the list, to keep
      // list positions equal to row numbers.
      if (i % 23 == 5) t.AppendRecord({Variant::Null(), Variant(i)});
      else t.AppendRecord({Variant(s), Variant(i)});
    }
    t.AddIndex("opNaam", "Naam", options);
    t.SetIndexName("opNaam");
    DWORD flags = (options & mtcoCaseInsensitive) ? NORM_IGNORECASE : 0;
    auto compare = [&](const AnsiString& a, const AnsiString& b) {
      // CompareStringA returns 1, 2 or 3 for less, equal or greater; subtracting 2 gives the usual
      // -1, 0 or 1.
      return CompareStringA(dutch, flags, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) - 2;
    };
    auto checkOrder = [&] {
      t.First();
      bool havePrev = false, prevNull = false;
      AnsiString prev;
      int n = 0;
      for (; !t.Eof(); t.Next(), ++n) {
        TField* f = t.FieldByName("Naam");
        bool isNull = f->IsNull();
        AnsiString cur = f->AsString();
        if (havePrev) {
          // Null ranks below any text, the empty one included, and two nulls are equal. A
          // descending index reverses that as well, because the sign is turned for the whole
          // result. Neighbours may compare equal, so only a positive value is an error.
          int c = prevNull || isNull ? (prevNull == isNull ? 0 : (prevNull ? -1 : 1)) : compare(prev, cur);
          if (options & mtcoDescending) c = -c;
          EXPECT_LE(c, 0) << "'" << prev << "' before '" << cur << "'";
        }
        havePrev = true;
        prevNull = isNull;
        prev = cur;
      }
      EXPECT_EQ(n, t.RecordCount());
    };
    checkOrder();
    for (int i = 0; i < 120; i += 7) {
      // Row 28 is reached by the steps of seven and has a null name, so its listed text was not
      // stored by that row.
      if (i % 23 == 5) continue;
      ASSERT_TRUE(t.FindKey({Variant(texts[static_cast<size_t>(i)])})) << texts[static_cast<size_t>(i)];
      // The record found may be another one with an equal key, such as Appel for appel when case
      // is ignored. The test therefore asks for equality under the locale comparison, not for the
      // same characters.
      EXPECT_EQ(compare(t.FieldByName("Naam")->AsString(), texts[static_cast<size_t>(i)]), 0);
    }
    EXPECT_FALSE(t.FindKey({Variant("bestaat niet")}));
    // Changes keep the order and the searches right.
    t.AppendRecord({Variant("middenin"), Variant(500)});
    // In the ascending indexes the first record has a null name, so this edit carries it from the
    // front to the end. In the descending one, the new text is the highest and belongs at the
    // front.
    t.First();
    t.Edit();
    t.FieldByName("Naam")->SetAsString("zzz laatste");
    t.Post();
    checkOrder();
    EXPECT_TRUE(t.FindKey({Variant("middenin")}));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 500);
    EXPECT_TRUE(t.FindKey({Variant("zzz laatste")}));
  }
}

}  // namespace
