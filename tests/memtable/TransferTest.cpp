/*
 * Tests how records move into, out of and between memory tables: by copying, through transactions,
 * a delta handler, blob streams, a file, a form and a shared store. Many cases fill a table with
 * AddPerson, act on it, and compare the text from RowsText, which shows content, order and nulls
 * in a single string. Refusals are compared by message through ErrorOf. The Versioned fixture
 * supplies records made under versioning, while RecordingHandler turns the delta walk into a
 * comparable log. The blob exception handler is reached through the class, so the test that sets
 * it clears it again.
 */
#include "MemTableTestUtil.h"
#include "framework/base/Files.h"
#include "framework/base/Filer.h"
#include "memtable/mdDeltaHandler.h"
#include "memtable/mdStreamFormat.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Finds the fields by name, so their order does not matter and further fields stay null. The table
// must be open and have Id, Naam and Bedrag. The cursor is left on the new record, so a caller
// that wants another one has to Locate it first.
void AddPerson(TDataSet& t, int id, const char* name, double amount) {
  t.Append();
  t.FieldByName("Id")->SetAsInteger(id);
  t.FieldByName("Naam")->SetAsString(name);
  t.FieldByName("Bedrag")->SetAsFloat(amount);
  t.Post();
}

// Gives rows separated by "; " and fields by ",", in field order and in the table's current record
// order; a null shows as "-". It walks the table to Eof, so the caller's cursor position is lost.
AnsiString RowsText(TDataSet& t) {
  AnsiString s;
  for (t.First(); !t.Eof(); t.Next()) {
    if (!s.empty()) s += "; ";
    for (int i = 0; i < t.FieldCount(); ++i)
      s += (i ? "," : "") + (t.Fields()->Fields(i)->IsNull() ? AnsiString("-") : t.Fields()->Fields(i)->AsString());
  }
  return s;
}

// Fields pair up by name. Alleen has no partner in b and is dropped, Extra has none in a and stays
// null, which is the "-" in second place of each expected row.
TEST(Copy, BetweenTablesWithDifferentFieldOrders) {
  TmdMemTable a;
  a.FieldDefs()->Add("Id", ftInteger);
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.FieldDefs()->Add("Bedrag", ftFloat);
  a.FieldDefs()->Add("Alleen", ftString, 5);
  a.Open();
  AddPerson(a, 1, "An", 15);
  AddPerson(a, 2, "Bo", 225);
  a.Append();
  a.FieldByName("Id")->SetAsInteger(3);
  a.Post();  // nulls go over as nulls

  TmdMemTable b;
  b.FieldDefs()->Add("Bedrag", ftFloat);
  b.FieldDefs()->Add("Extra", ftInteger);
  b.FieldDefs()->Add("Naam", ftString, 20);
  b.FieldDefs()->Add("Id", ftString, 10);  // another class: goes over as text
  b.Open();
  b.LoadFromDataSet(&a, 0);
  EXPECT_EQ(RowsText(b), "15,-,An,1; 225,-,Bo,2; -,-,-,3");
  EXPECT_EQ(b.LoadedRecordCount(), 3);
  EXPECT_TRUE(b.LoadedCompletely());

  // Appending keeps what is there; a limit stops the copy.
  b.SetLoadLimit(1);
  // Three records are there and the limit lets one more through, so the count becomes 4. Two
  // source records are left uncopied, which makes LoadedCompletely false.
  b.LoadFromDataSet(&a, CopyAppend);
  EXPECT_EQ(b.RecordCount(), 4);
  EXPECT_FALSE(b.LoadedCompletely());
  b.SetLoadLimit(-1);

  // The other way round, into a table that takes its structure from b.
  TmdMemTable c;
  // c has no field definitions and is not open: the copy creates the four fields in b's order,
  // with Id as the string b made of it, and opens the table.
  c.LoadFromDataSet(&b, CopyStructure);
  ASSERT_EQ(c.FieldCount(), 4);
  EXPECT_EQ(c.Fields()->Fields(0)->FieldName(), "Bedrag");
  EXPECT_EQ(c.FieldByName("Id")->DataType(), ftString);
  EXPECT_EQ(RowsText(c), RowsText(b));

  // SaveToDataSet from c into a (a's own order, its extra field empty).
  a.Close();
  a.Open();
  c.SaveToDataSet(&a, 0);
  EXPECT_EQ(c.SavedRecordCount(), 4);
  // The values find their way back by name, and Id turns from text into an integer again. The
  // fourth row is the record that the limited append added to b.
  EXPECT_EQ(RowsText(a), "1,An,15,-; 2,Bo,225,-; 3,-,-,-; 1,An,15,-");
}

TEST(Copy, StructureWithWideStringsAndFieldProperties) {
  TmdMemTable a;
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.FieldDefs()->Add("N", ftInteger);
  a.Open();
  a.FieldByName("Naam")->SetDisplayLabel("De naam");
  a.FieldByName("N")->SetVisible(false);
  // The name is five bytes long, since C3 A9 is a single character in UTF-8. The copy must
  // therefore come out as four wide characters; widening byte by byte would give five.
  a.AppendRecord({Variant("caf\xC3\xA9"), Variant(1)});
  TmdMemTable b;
  b.LoadFromDataSet(&a, CopyStructure | CopyStringsAsWide | CopyFieldProperties | CopyWideViaUTF8);
  EXPECT_EQ(b.FieldByName("Naam")->DataType(), ftWideString);
  EXPECT_EQ(b.FieldByName("Naam")->DisplayLabel(), "De naam");
  EXPECT_FALSE(b.FieldByName("N")->Visible());
  b.First();
  EXPECT_EQ(b.FieldByName("Naam")->AsWideString(), WideString(L"caf\u00E9"));  // decoded from UTF-8
}

TEST(Copy, RefusalsAndAutoIncrement) {
  TmdMemTable a;
  a.FieldDefs()->Add("Id", ftInteger);
  a.Open();
  a.AppendRecord({Variant(10)});
  a.AppendRecord({Variant(20)});
  TmdMemTable b;
  b.FieldDefs()->Add("Id", ftAutoInc);
  b.Open();
  // The two flags contradict each other, and the refusal has to come before b is touched: the
  // checks below find it still open and empty.
  EXPECT_EQ(ErrorOf([&] { b.LoadFromDataSet(&a, CopyAppend | CopyStructure); }),
            "Cannot both append and copy structure.");
  EXPECT_TRUE(b.Active());
  EXPECT_EQ(b.RecordCount(), 0);
  b.LoadFromDataSet(&a, 0);  // an empty table takes the source's numbers
  EXPECT_EQ(RowsText(b), "10; 20");
  b.LoadFromDataSet(&a, CopyAppend);  // with records there, it numbers them itself
  // The highest number in b is 20, so the appended records get 21 and 22 and the source's 10 and
  // 20 are not used a second time.
  EXPECT_EQ(RowsText(b), "10; 20; 21; 22");
}

TEST(Copy, UpdateAndMergeByKey) {
  TmdMemTable src, dst;
  for (TmdMemTable* t : {&src, &dst}) {
    t->FieldDefs()->Add("Id", ftInteger);
    t->FieldDefs()->Add("Naam", ftString, 20);
    t->FieldDefs()->Add("Bedrag", ftFloat);
    t->Open();
  }
  AddPerson(src, 1, "Een", 1);
  AddPerson(src, 2, "Twee", 2);
  AddPerson(dst, 2, "oud", 9);
  AddPerson(dst, 3, "Drie", 3);
  // Update changes matches only. Key 2 is in both tables, so "oud",9 becomes "Twee",2; key 1 has
  // no match in dst and is passed over, and key 3 is not in src and stays as it was.
  src.UpdateToDataSet(&dst, "Id", mtufUpdate);
  EXPECT_EQ(RowsText(dst), "2,Twee,2; 3,Drie,3");
  // Merge also adds what has no match: key 1 now goes in, at the end, while key 2 is not
  // duplicated.
  src.MergeToDataSet(&dst, "Id");
  EXPECT_EQ(RowsText(dst), "2,Twee,2; 3,Drie,3; 1,Een,1");
}

// Versioning is switched on before the table opens and before its records are added, so the three
// records themselves count as inserted. The DeltaHandler test does it the other way round to get
// unchanged ones.
class Versioned : public ::testing::Test {
 protected:
  void SetUp() override {
    t.FieldDefs()->Add("Id", ftInteger);
    t.FieldDefs()->Add("Naam", ftString, 20);
    t.FieldDefs()->Add("Bedrag", ftFloat);
    t.SetEnableVersioning(true);
    t.SetVersioningMode(mtvmAllSinceCheckPoint);
    t.Open();
    AddPerson(t, 1, "Een", 1);
    AddPerson(t, 2, "Twee", 2);
    AddPerson(t, 3, "Drie", 3);
  }
  TmdMemTable t;
};

// Both conditions are needed. Without versioning the start is refused, and with versioning on but
// the mode not yet set it is refused with the same message; only the third attempt raises the
// level to 1.
TEST_F(Versioned, TransactionsNeedMultiversionVersioning) {
  TmdMemTable u;
  u.FieldDefs()->Add("Id", ftInteger);
  u.Open();
  EXPECT_EQ(ErrorOf([&] { u.StartTransaction(); }), "Transactioning requires multiversion versioning.");
  u.SetEnableVersioning(true);
  EXPECT_EQ(ErrorOf([&] { u.StartTransaction(); }), "Transactioning requires multiversion versioning.");
  u.SetVersioningMode(mtvmAllSinceCheckPoint);
  u.StartTransaction();
  EXPECT_EQ(u.Store()->TxLevel(), 1);
  u.Commit();
  EXPECT_EQ(u.Store()->TxLevel(), 0);
}

// The records were inserted under versioning before the transaction; the
// one changed inside it keeps the state "inserted" and must survive.
TEST_F(Versioned, RollbackRestoresTheStore) {
  // Taken before the transaction starts; the comparison after the rollback covers values as well
  // as record order.
  const AnsiString before = RowsText(t);
  t.StartTransaction();
  AddPerson(t, 4, "Vier", 4);
  AddPerson(t, 5, "Vijf", 5);
  // The cursor stands on the record just appended, so the one to edit must be looked up first.
  t.Locate("Id", Variant(2), 0);
  t.Edit();
  t.FieldByName("Naam")->SetAsString("gewijzigd");
  t.Post();
  t.Locate("Id", Variant(3), 0);
  t.Delete();
  EXPECT_EQ(RowsText(t), "1,Een,1; 2,gewijzigd,2; 4,Vier,4; 5,Vijf,5");
  // Left unposted on purpose: the rollback has to end the insert itself, which is why the state is
  // checked to be dsBrowse afterwards.
  t.Append();
  t.FieldByName("Id")->SetAsInteger(6);  // a pending insert is cancelled
  t.Rollback();
  EXPECT_EQ(t.State(), dsBrowse);
  // One comparison covers every kind of change: 4 and 5 are gone, 2 has its old name, and the
  // deleted 3 is back in its old place.
  EXPECT_EQ(RowsText(t), before);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.Store()->TxLevel(), 0);
}

// Record 4 belongs to level 1 and record 5 to level 2. The inner rollback takes away only 5,
// leaving four records, and the commit then keeps 4.
TEST_F(Versioned, CommitKeepsChangesAndNestedRollbackOnlyItsLevel) {
  t.StartTransaction();
  AddPerson(t, 4, "Vier", 4);
  t.StartTransaction();
  AddPerson(t, 5, "Vijf", 5);
  t.Rollback();
  EXPECT_EQ(t.RecordCount(), 4);
  t.Commit();
  EXPECT_EQ(RowsText(t), "1,Een,1; 2,Twee,2; 3,Drie,3; 4,Vier,4");
  // An empty transaction after the commit: its rollback must not reach back into changes that were
  // already committed.
  t.StartTransaction();
  t.Rollback();
  EXPECT_EQ(t.RecordCount(), 4);
}

// Records every call the walk makes.
class RecordingHandler : public TmdCustomDeltaHandler {
 public:
  // Each record adds one bracketed group, so the text shows the order of the calls as well as
  // their number and kind.
  AnsiString Log;
  // Makes ModifiedRecord throw after it has logged its note, to test how the walk ends.
  bool Fail = false;

 protected:
  void BeforeRecord() override { Log += "["; }
  void AfterRecord() override { Log += "] "; }
  // Logs "kind:current/original". The override record makes the table's fields read from a given
  // version instead of from the cursor's record. It must go back to nullptr at the end, or later
  // field reads would still see the original record.
  void Note(const char* kind) {
    Table()->SetOverrideRecord(CurrentRecord());
    Log += AnsiString(kind) + ":" + Table()->FieldByName("Naam")->AsString();
    Table()->SetOverrideRecord(OriginalRecord());
    Log += "/" + Table()->FieldByName("Naam")->AsString();
    Table()->SetOverrideRecord(nullptr);
  }
  void InsertedRecord(bool&, TmdUpdateState&) override { Note("ins"); }
  void DeletedRecord(bool&, TmdUpdateState&) override { Note("del"); }
  void UnchangedRecord(bool&, TmdUpdateState&) override { Note("unch"); }
  void ModifiedRecord(bool& retry, TmdUpdateState& state) override {
    Note("mod");
    if (Fail) throw EMemTableError("kan niet");
    // The log itself serves as the flag: once it holds "again", a modified record is no longer
    // redirected. Clearing Log therefore arms the redirect again.
    if (Log.find("again") == AnsiString::npos) {
      Log += " again ";
      // With retry set, the walk calls the handler once more for the same record, by its new
      // state. That call reaches UnchangedRecord and stays inside the same pair of brackets.
      state = mtusUnchanged;  // a handler may turn the record into another kind
      retry = true;
    }
  }
};

TEST(DeltaHandler, SeesEachKindOfChange) {
  TmdMemTable t;
  t.FieldDefs()->Add("Id", ftInteger);
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("Bedrag", ftFloat);
  t.Open();
  AddPerson(t, 1, "Een", 1);  // before versioning: unchanged records
  AddPerson(t, 2, "Twee", 2);
  AddPerson(t, 3, "Drie", 3);
  // Switched on only now, so the three records already present form the base against which changes
  // are measured.
  t.SetEnableVersioning(true);
  t.SetVersioningMode(mtvmAllSinceCheckPoint);
  RecordingHandler h;
  EXPECT_EQ(ErrorOf([&] { h.Resolve(); }), "Delta handler is not assigned to any memorytables.");
  t.SetDeltaHandler(&h);
  EXPECT_EQ(h.Table(), &t);
  t.Locate("Id", Variant(2), 0);
  t.Edit();
  t.FieldByName("Naam")->SetAsString("twee*");
  t.Post();
  t.Locate("Id", Variant(3), 0);
  t.Delete();
  AddPerson(t, 4, "Vier", 4);
  t.Last();
  t.Delete();  // inserted, then deleted
  AddPerson(t, 5, "Vijf", 5);
  h.Resolve();
  // Twee shows its new and old name and appears twice because of the retry. Vier was inserted and
  // deleted within the same span, so it is reported as unchanged; for inserted and deleted records
  // both versions read the same.
  EXPECT_EQ(h.Log, "[unch:Een/Een] [mod:twee*/Twee again unch:twee*/Twee] [del:Drie/Drie] [unch:Vier/Vier] "
                   "[ins:Vijf/Vijf] ");
  // A failing call still ends its record and gives the lock back.
  h.Log.clear();
  h.Fail = true;
  EXPECT_EQ(ErrorOf([&] { h.Resolve(); }), "kan niet");
  // Twee is reported as modified again, so the state the handler set in the first walk did not
  // stick to the record. The closing bracket shows that AfterRecord ran despite the exception, and
  // the walk stopped there, before Drie.
  EXPECT_EQ(h.Log, "[unch:Een/Een] [mod:twee*/Twee] ");
  EXPECT_TRUE(t.AttachedAutoRefresh());
  // Another handler takes the table over.
  RecordingHandler h2;
  // A table has one handler at a time, and the link runs both ways: assigning h2 must also clear
  // the table in h.
  t.SetDeltaHandler(&h2);
  EXPECT_EQ(h.Table(), nullptr);
  EXPECT_EQ(h2.Table(), &t);
}

TEST(BlobStream, ReadWriteEmptyAndCompressed) {
  TmdMemTable t;
  t.FieldDefs()->Add("Id", ftInteger);
  t.FieldDefs()->Add("Memo", ftMemo);
  t.FieldDefs()->Add("Data", ftBlob);
  t.Open();
  t.Append();
  t.FieldByName("Id")->SetAsInteger(1);
  t.FieldByName("Memo")->SetAsString("een lange tekst");
  t.Post();
  // A fetched record's buffer holds no copy: the value comes from the store.
  t.First();
  EXPECT_EQ(t.FieldByName("Memo")->AsString(), "een lange tekst");
  // Opening for write is checked when the stream is created, not when it is written, so the call
  // throws before there is a stream to delete.
  EXPECT_EQ(ErrorOf([&] { delete t.CreateBlobStream(t.FieldByName("Memo"), bmWrite); }),
            "Dataset is not in edit mode.");
  t.Edit();
  t.FieldByName("Memo")->SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { delete t.CreateBlobStream(t.FieldByName("Memo"), bmReadWrite); }),
            "Field Memo is read only");
  t.FieldByName("Memo")->SetReadOnly(false);
  // Freeing the stream is what stores its content in the field, so deleting it at once stores
  // nothing at all.
  delete t.CreateBlobStream(t.FieldByName("Memo"), bmWrite);  // an empty stream makes the field null
  t.Post();
  EXPECT_TRUE(t.FieldByName("Memo")->IsNull());

  // Compression hooks: the stored bytes are the compressed ones.
  t.OnCompressBlobStream = [](TDataSet*, TStream* from, TStream* to) {
    AnsiString s(static_cast<size_t>(from->Size()), '\0');
    from->ReadBuffer(s.data(), from->Size());
    // XOR with the same value undoes itself, so one function can serve as both compressor and
    // decompressor below.
    for (char& c : s) c = static_cast<char>(c ^ 0x55);
    to->WriteString(s);
  };
  t.OnDecompressBlobStream = t.OnCompressBlobStream;
  t.Edit();
  t.FieldByName("Data")->SetAsString("abc");
  t.Post();
  EXPECT_EQ(t.FieldByName("Data")->AsString(), "abc");
  t.OnDecompressBlobStream = nullptr;
  // Without the second hook the stored bytes come out as they are: 'a' is 0x61, and 0x61 ^ 0x55 =
  // 0x34; 'b' and 'c' give 0x37 and 0x36.
  EXPECT_EQ(t.FieldByName("Data")->AsString(), AnsiString("\x34\x37\x36"));
}

TEST(BlobStream, StoreBackFailureGoesToTheExceptionHandler) {
  TmdMemTable t;
  t.FieldDefs()->Add("Data", ftBlob);
  t.Open();
  AnsiString seen;
  // A reference to the handler held by the class, not a copy, so the assignment takes effect for
  // the whole class. It captures the local variable seen and must be cleared before the test
  // returns.
  auto& handler = TmdCustomMemTable::ExceptionHandler();
  handler = [&](TObject*) {
    try {
      // Rethrows the exception being handled in order to read its message. This works only because
      // the handler is called from within a catch; with no exception in flight, a bare throw ends
      // the program.
      throw;
    } catch (const Exception& e) {
      seen = e.Message();
    }
  };
  t.OnCompressBlobStream = [](TDataSet*, TStream*, TStream*) { throw EMemTableError("opslaan mislukt"); };
  t.Append();
  {
    // The content is stored back when the stream is destroyed. The failure goes to the handler
    // because an exception leaving a destructor would normally end the program.
    std::unique_ptr<TStream> s(t.CreateBlobStream(t.FieldByName("Data"), bmWrite));
    s->WriteString("x");
  }  // freed here: nothing is raised
  handler = nullptr;
  EXPECT_EQ(seen, "opslaan mislukt");
  t.Cancel();
}

TEST(Persistence, SavedOnCloseAndLoadedOnOpen) {
  TempTree tree;
  const AnsiString file = tree.Root() + "tabel.csv";
  TmdCSVStreamFormat f;
  TmdMemTable t;
  t.FieldDefs()->Add("Id", ftInteger);
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.SetPersistentFile(file);
  t.SetPersistentFormat(&f);
  t.SetPersistent(true);
  t.SetPersistentBackup(true);
  t.SetPersistentBackupExt(".bak");
  // The file does not exist yet at the first open; that counts as an empty table and not as an
  // error.
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  t.AppendRecord({Variant(1), Variant("een")});
  t.Close();
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(tree.Root() + "tabel.$$$"));
  t.Open();
  EXPECT_EQ(RowsText(t), "1,een");
  EXPECT_TRUE(t.Persistent());
  t.AppendRecord({Variant(2), Variant("twee")});
  t.Close();  // the previous file becomes the backup
  EXPECT_TRUE(FileExists(tree.Root() + "tabel.bak"));
  t.Open();
  EXPECT_EQ(RowsText(t), "1,een; 2,twee");
  // Switched off before the last close, so that this close no longer saves the table.
  t.SetPersistent(false);
  t.Close();
}

}  // namespace

namespace {

TEST(Attach, SecondTableSharesTheRecords) {
  TmdMemTable a, b;
  a.FieldDefs()->Add("Id", ftInteger);
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.FieldDefs()->Add("Bedrag", ftFloat);
  EXPECT_EQ(ErrorOf([&] { a.SetAttachedTo(&a); }), "Cant attach memorytable to it self.");
  b.SetAttachedTo(&a);
  EXPECT_EQ(b.AttachedTo(), &a);
  EXPECT_EQ(b.Store(), a.Store());
  // b has no field definitions of its own; it gets its three fields from a, which has to be open
  // for that.
  b.Open();  // opens the owner first
  EXPECT_TRUE(a.Active());
  ASSERT_EQ(b.FieldCount(), 3);
  AddPerson(a, 1, "Een", 1);
  AddPerson(a, 2, "Twee", 2);
  EXPECT_EQ(RowsText(b), "1,Een,1; 2,Twee,2");
  a.First();
  a.Edit();
  a.FieldByName("Naam")->SetAsString("een!");
  a.Post();
  a.Last();
  a.Delete();
  EXPECT_EQ(RowsText(b), "1,een!,1");
  AddPerson(b, 3, "Drie", 3);  // and the other way round
  EXPECT_EQ(RowsText(a), "1,een!,1; 3,Drie,3");
  // Each table keeps its own order and cursor.
  b.SetIndexFieldNames("");
  b.AddIndex("opNaam", "Naam", 0);
  b.SetIndexName("opNaam");
  // In order of Naam, "Drie" comes before "een!". The index belongs to b alone, and a still lists
  // its records as they were added.
  EXPECT_EQ(RowsText(b), "3,Drie,3; 1,een!,1");
  a.First();
  b.Last();
  b.GotoCurrentOf(&a);
  EXPECT_EQ(b.FieldByName("Id")->AsInteger(), 1);

  TmdMemTable c;
  // Attachments go one level deep: b already borrows its store from a and cannot lend it on.
  EXPECT_EQ(ErrorOf([&] { c.SetAttachedTo(&b); }), "Cant attach to another table which itself is an attachment.");
  EXPECT_EQ(ErrorOf([&] { b.SetStandalone(true); }), "Table must be closed for this operation.");
  // Closing the owner closes the attachment and clears the shared records.
  a.Close();
  EXPECT_FALSE(b.Active());
  a.Open();
  EXPECT_EQ(a.RecordCount(), 0);
  a.Close();
  // The open state is checked before the attachment. The same call on the open b gave the other
  // message; now that b is closed, the attachment is what stops it.
  EXPECT_EQ(ErrorOf([&] { b.SetStandalone(true); }), "Table is attached to another table.");
  // Detaching gives b a store of its own.
  b.SetAttachedTo(nullptr);
  EXPECT_NE(b.Store(), a.Store());
  b.Open();
  EXPECT_EQ(b.RecordCount(), 0);
}

TEST(Attach, OwnerFreedFirstLeavesTheAttachmentWorking) {
  auto a = std::make_unique<TmdMemTable>();
  a->FieldDefs()->Add("Id", ftInteger);
  TmdMemTable b;
  b.SetAttachedTo(a.get());
  b.Open();
  a->AppendRecord({Variant(1)});
  EXPECT_EQ(b.RecordCount(), 1);
  a.reset();
  EXPECT_FALSE(b.Active());
  // The attachment must not keep pointing into the freed table: it is closed, and the store it has
  // from then on names b itself as owner.
  EXPECT_EQ(b.Store()->Owner(), &b);
}

}  // namespace

namespace {

TEST(FormStorage, RecordsTravelInTheDataProperty) {
  TmdCSVStreamFormat f;
  TmdMemTable a;
  a.SetName("Tabel");
  a.FieldDefs()->Add("Id", ftInteger);
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.SetFormFormat(&f);
  a.SetStoreDataOnForm(true);
  a.Open();
  a.AppendRecord({Variant(1), Variant("een")});
  a.AppendRecord({Variant(2), Variant("twee")});
  TMemoryStream s;
  {
    TWriter w(&s);
    w.WriteRootComponent(&a);
  }
  // The writer left the stream at its end, and the reader starts from the current position.
  s.SetPosition(0);
  TmdMemTable b;
  b.FieldDefs()->Add("Id", ftInteger);
  b.FieldDefs()->Add("Naam", ftString, 20);
  b.SetFormFormat(&f);
  b.SetStoreDataOnForm(true);
  b.SetDesignActivation(false);  // opened below, by hand
  {
    TReader r(&s);
    r.ReadRootComponent(&b);
  }
  EXPECT_FALSE(b.Active());
  b.Open();  // the held bytes load now, once
  EXPECT_EQ(RowsText(b), "1,een; 2,twee");
  b.Close();
  b.Open();
  // The first open used up the held bytes. The records were lost on closing and are not loaded a
  // second time.
  EXPECT_EQ(b.RecordCount(), 0);

  // Off: nothing is written.
  a.SetStoreDataOnForm(false);
  TMemoryStream t;
  {
    TWriter w(&t);
    w.WriteRootComponent(&a);
  }
  EXPECT_LT(t.Size(), s.Size());
}

// A table stored active with its records opens as the form loads and holds
// them; with DesignActivation off it stays closed until opened in code. A
// table stored closed stays closed either way.
TEST(FormStorage, AStoredActiveTableOpensOnLoadOnlyWithDesignActivation) {
  TmdCSVStreamFormat f;
  // Builds the form stream of a table with one record. For the inactive case the table is closed
  // only after the record was added, so that the two cases differ in nothing else.
  auto stored = [&](bool active, bool designActivation) {
    TmdMemTable a;
    a.SetName("Tabel");
    a.FieldDefs()->Add("Id", ftInteger);
    a.FieldDefs()->Add("Naam", ftString, 20);
    a.SetFormFormat(&f);
    a.SetStoreDataOnForm(true);
    a.SetDesignActivation(designActivation);
    a.Open();
    a.AppendRecord({Variant(1), Variant("een")});
    if (!active) a.Close();
    auto s = std::make_unique<TMemoryStream>();
    // w refers to the stream object, not to the unique_ptr. The object lives on in the returned
    // pointer, so w can safely be destroyed after the return value has been made.
    TWriter w(s.get());
    w.WriteRootComponent(&a);
    return s;
  };
  struct Case {
    bool active, storedDesignActivation, readerDesignActivation;
    bool opens;
  };
  // Only the first case opens, where all three flags are true; each other case has at least one of
  // them off.
  for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, false}, Case{true, true, false, false},
                        Case{false, true, true, false}, Case{false, false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << ", stored " << c.storedDesignActivation << ", reader "
                                    << c.readerDesignActivation);
    auto s = stored(c.active, c.storedDesignActivation);
    s->SetPosition(0);
    TmdMemTable b;
    b.FieldDefs()->Add("Id", ftInteger);
    b.FieldDefs()->Add("Naam", ftString, 20);
    b.SetFormFormat(&f);
    b.SetStoreDataOnForm(true);
    b.SetDesignActivation(c.readerDesignActivation);
    int opened = 0;
    bool openedWhileLoading = false;
    b.AfterOpen = [&](TDataSet*) {
      ++opened;
      // Uses |= so that one opening during loading stays visible even if a later one comes at the
      // right time.
      openedWhileLoading |= b.IsLoading();
    };
    {
      TReader r(s.get());
      r.ReadRootComponent(&b);
    }
    // A stored false replaces the reader's true, as in the second case, but a stored true does not
    // replace the reader's false, as in the third. The result is therefore true only if both are.
    EXPECT_EQ(b.DesignActivation(), c.storedDesignActivation && c.readerDesignActivation);
    EXPECT_FALSE(b.IsLoading());
    EXPECT_EQ(b.Active(), c.opens);
    EXPECT_EQ(opened > 0, c.opens);
    EXPECT_FALSE(openedWhileLoading) << "opened once every property is read";
    if (c.opens) {
      EXPECT_EQ(RowsText(b), "1,een");
    }
    // Applies to the second and third case: the form was stored with records, but activation held
    // the opening back. The records must have been kept until now.
    if (c.active && !c.opens) {
      b.Open();
      EXPECT_EQ(RowsText(b), "1,een") << "the held records load when the table is opened";
    }
  }
}

TEST(FormatHooks, CompressAndDecompressWrapTheText) {
  TmdMemTable a;
  a.FieldDefs()->Add("Id", ftInteger);
  a.Open();
  a.AppendRecord({Variant(7)});
  TmdCSVStreamFormat f;
  auto flip = [](TDataSet*, TStream* from, TStream* to) {
    // Takes what is left from the current position on, not the whole stream, so anything before
    // that position is not transformed.
    AnsiString s(static_cast<size_t>(from->Size() - from->Position()), '\0');
    from->ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
    for (char& c : s) c = static_cast<char>(c ^ 0x20);
    to->WriteString(s);
  };
  f.OnCompress = flip;
  f.OnDeCompress = flip;
  TMemoryStream s;
  a.WriteWithFormat(&s, &f);
  AnsiString stored(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  // '@' is 0x40 and becomes 0x60 when flipped, so an "@@" in the plain text cannot reach the
  // stream as such.
  EXPECT_EQ(stored.find("@@"), AnsiString::npos);  // what reached the stream is the handler's
  TmdMemTable b;
  // b has no field definitions, so its structure comes from the stream too. The stream is passed
  // on just as the write left it, without a SetPosition(0) in between.
  b.LoadStreamWithFormat(&s, &f);
  EXPECT_EQ(RowsText(b), "7");
}

}  // namespace

namespace {

// The format dies before the table does. Both properties must drop their pointer to it, or the
// table would go on to use a destroyed object.
TEST(Persistence, AFreedFormatIsForgotten) {
  TmdMemTable t;
  {
    TmdCSVStreamFormat f;
    t.SetPersistentFormat(&f);
    t.SetFormFormat(&f);
  }
  EXPECT_EQ(t.PersistentFormat(), nullptr);
  EXPECT_EQ(t.FormFormat(), nullptr);
}

}  // namespace
