// Faults found by reading the memory table against its rules and by
// mutated input: shared stores, blob writes and long values (also run
// under Wine's heap checking, see tests/common/heap_check.sh), CSV round
// trips of awkward values (the files are read back by Python's csv module,
// see check_csv.sh), typed filter constants, hostile table definitions and
// filter expressions, the store lock and copied field properties.
#include <windows.h>
#include <psapi.h>

#include "MemTableTestUtil.h"
#include "framework/base/Files.h"
#include "framework/data/DataSource.h"
#include "framework/data/FormatSettings.h"
#include "memtable/mdExpr.h"
#include "memtable/mdStreamFormat.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

TFormatSettings DutchSettings() {
  return LocaleFormatSettings(MAKELCID(MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH), SORT_DEFAULT));
}

void SetStreamText(TMemoryStream& s, const AnsiString& text) {
  s.Clear();
  s.WriteString(text);
  s.SetPosition(0);
}

// ---- Shared stores -------------------------------------------------------------------------

// Lowering AttachMaxCount below the positions in use would leave the other
// tables with bookmark entries past the end of every record and, once the
// owner goes, with a store that is freed.
TEST(AttachHeap, LoweringAttachMaxCountIsRefusedWhileTablesHoldThePositions) {
  auto a = std::make_unique<TmdMemTable>();
  a->FieldDefs()->Add("N", ftInteger);
  a->FieldDefs()->Add("Naam", ftString, 30);
  TmdMemTable b, c;
  b.SetAttachedTo(a.get());
  c.SetAttachedTo(a.get());
  ASSERT_EQ(a->AttachMaxCount(), 3);
  EXPECT_EQ(ErrorOf([&] { a->SetAttachMaxCount(1); }), "Children are attached to this table.");
  EXPECT_EQ(ErrorOf([&] { a->SetAttachMaxCount(2); }), "Children are attached to this table.");
  EXPECT_EQ(a->AttachMaxCount(), 3);
  a->Open();
  for (int i = 1; i <= 5; ++i) a->AppendRecord({Variant(i), Variant("naam" + IntToStr(i))});
  b.Open();
  c.Open();
  c.Last();
  EXPECT_EQ(c.FieldByName("N")->AsInteger(), 5);
  b.First();
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "naam1");
  b.Next();
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "naam2");

  // A position nobody holds any more may go.
  c.SetAttachedTo(nullptr);
  a->Close();
  a->SetAttachMaxCount(2);
  EXPECT_EQ(a->AttachMaxCount(), 2);

  a.reset();  // the owner goes first: the others get stores of their own
  EXPECT_EQ(b.AttachedTo(), nullptr);
  b.Open();
  EXPECT_EQ(b.RecordCount(), 0);
  b.AppendRecord({Variant(7), Variant("zeven")});
  b.First();
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "zeven");
}

// ---- Blob writes ---------------------------------------------------------------------------

TEST(BlobHeap, AWriteThroughAReadStreamFailsAndChangesNothing) {
  TmdMemTable t;
  t.FieldDefs()->Add("Data", ftBlob);
  t.Open();
  t.Append();
  t.FieldByName("Data")->SetAsString("eerst");
  t.Post();
  t.Edit();
  {
    std::unique_ptr<TStream> s(t.CreateBlobStream(t.FieldByName("Data"), bmRead));
    ASSERT_TRUE(s);
    EXPECT_THROW(s->WriteString("anders"), EWriteError);
  }
  t.Post();
  EXPECT_EQ(t.FieldByName("Data")->AsString(), "eerst");
}

TEST(BlobHeap, AFailedStoreBackIsNeverReportedAsSuccess) {
  TmdMemTable t;
  t.FieldDefs()->Add("Data", ftBlob);
  t.Open();
  t.OnCompressBlobStream = [](TDataSet*, TStream*, TStream*) { throw EMemTableError("opslaan mislukt"); };
  // Through the field: the write itself fails.
  t.Append();
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("Data")->SetAsString("x"); }), "opslaan mislukt");
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 0);
  // Through a stream freed by its user, with no exception handler
  // connected: the post of that record fails instead.
  ASSERT_FALSE(TmdCustomMemTable::ExceptionHandler());
  t.Append();
  {
    std::unique_ptr<TStream> s(t.CreateBlobStream(t.FieldByName("Data"), bmWrite));
    s->WriteString("x");
  }
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "opslaan mislukt");
  EXPECT_EQ(t.State(), dsInsert);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 0);
  // The failure belonged to that record only.
  t.OnCompressBlobStream = nullptr;
  t.Append();
  t.FieldByName("Data")->SetAsString("y");
  t.Post();
  EXPECT_EQ(t.FieldByName("Data")->AsString(), "y");
}

// The natural order in C++ frees a stream after the post that follows its
// writes: the post stores what the stream holds (insert and edit, write
// and read-write), a cancel drops it; a stream whose edit has ended takes
// no more bytes, and a store-back that fails fails the post.
TEST(BlobHeap, AStreamStillOpenAtThePostIsStoredByIt) {
  TmdMemTable t;
  t.FieldDefs()->Add("Data", ftBlob);
  t.Open();
  TField* data = t.FieldByName("Data");
  t.Append();
  {
    std::unique_ptr<TStream> s(t.CreateBlobStream(data, bmWrite));
    s->WriteString("eerst");
    t.Post();
  }
  EXPECT_EQ(data->AsString(), "eerst");
  struct Case {
    TBlobStreamMode mode;
    bool post;
    const char* expected;
  } cases[] = {{bmWrite, true, "tweede"}, {bmReadWrite, true, "eersttweede"}, {bmWrite, false, "eerst"}};
  for (const Case& c : cases) {
    t.First();
    t.Edit();
    std::unique_ptr<TStream> s(t.CreateBlobStream(data, c.mode));
    s->Seek(0, soEnd);
    s->WriteString("tweede");
    if (c.post) t.Post();
    else t.Cancel();
    EXPECT_EQ(data->AsString(), c.expected) << c.mode << c.post;
    EXPECT_THROW(s->WriteString("derde"), EDatabaseError) << c.mode << c.post;
    s.reset();
    EXPECT_EQ(data->AsString(), c.expected) << c.mode << c.post;
    // Restore the first value for the next case.
    t.Edit();
    data->SetAsString("eerst");
    t.Post();
  }
  // A store-back that fails at the post fails the post: the record stays
  // in its edit with its old value stored.
  t.OnCompressBlobStream = [](TDataSet*, TStream*, TStream*) { throw EMemTableError("opslaan mislukt"); };
  t.Edit();
  {
    std::unique_ptr<TStream> s(t.CreateBlobStream(data, bmWrite));
    s->WriteString("vierde");
    EXPECT_EQ(ErrorOf([&] { t.Post(); }), "opslaan mislukt");
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
  }
  t.OnCompressBlobStream = nullptr;
  EXPECT_EQ(data->AsString(), "eerst");
  // A table freed before its stream: the stream lets go of it.
  auto u = std::make_unique<TmdMemTable>();
  u->FieldDefs()->Add("Data", ftBlob);
  u->Open();
  u->Append();
  std::unique_ptr<TStream> s(u->CreateBlobStream(u->FieldByName("Data"), bmWrite));
  s->WriteString("x");
  u.reset();
  EXPECT_THROW(s->WriteString("y"), EDatabaseError);
}

// Appends `count` records and writes one byte past the record at `index`;
// closing the table frees the records, which the heap check reports.
void WritePastRecord(int count, int index) {
  ASSERT_TRUE(TmdCommon::RecordsInOwnBlocks());
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  for (int i = 0; i < count; ++i) t.AppendRecord({Variant(i)});
  PmdRecord r = t.Store()->RecordAt(index);
  ASSERT_NE(r, nullptr);
  r->DataArea[t.Store()->DataSize()] ^= 0x5A;
  t.Close();  // frees the records
}

// Under the heap check every record is a heap block of its own: one byte
// written past a record is reported when the record is freed. Run only by
// tests/common/heap_check.sh, which expects the report.
TEST(HeapCanary, AWritePastARecordIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  WritePastRecord(1, 0);
}

// Under the heap check the records of a store come from a heap of its own,
// with a block that is never freed after every few records; the heap check
// runs this, each free validated and the heap destroyed with the table.
// Records deleted from the middle, edited (a post makes a new copy),
// appended into the freed room, deleted to the last and appended again,
// in a table opened twice, keep their values.
TEST(RecordHeap, ManyRecordsDeletedEditedAndEmptiedKeepTheirValues) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.FieldDefs()->Add("Naam", ftString, 40);
  for (int open = 0; open < 2; ++open) {
    t.Open();
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) t.AppendRecord({Variant(i), Variant("naam " + IntToStr(i))});
    // Every third record deleted, every fifth of the rest edited.
    for (t.First(); !t.Eof();) {
      const int n = t.FieldByName("N")->AsInteger();
      if (n % 3 == 0) {
        t.Delete();
        continue;
      }
      if (n % 5 == 0) {
        t.Edit();
        t.FieldByName("Naam")->SetAsString("bewerkt " + IntToStr(n));
        t.Post();
      }
      t.Next();
    }
    ASSERT_EQ(t.RecordCount(), kCount - (kCount + 2) / 3);
    for (int i = kCount; i < kCount + 500; ++i) t.AppendRecord({Variant(i), Variant("later " + IntToStr(i))});
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      const int n = t.FieldByName("N")->AsInteger();
      const AnsiString want =
          n >= kCount ? "later " + IntToStr(n) : (n % 5 == 0 ? "bewerkt " : "naam ") + IntToStr(n);
      ASSERT_FALSE(n < kCount && n % 3 == 0) << n;
      ASSERT_EQ(t.FieldByName("Naam")->AsString(), want) << n;
      ++rows;
    }
    EXPECT_EQ(rows, t.RecordCount());
    while (t.RecordCount() > 0) {
      t.First();
      t.Delete();
    }
    t.AppendRecord({Variant(-1), Variant("weer")});
    t.First();
    EXPECT_EQ(t.FieldByName("Naam")->AsString(), "weer");
    t.Close();
  }
}

// A write past the end of a record among many is reported too: the 40th,
// which a block that is never freed follows. Run only by
// tests/common/heap_check.sh, which expects the report.
TEST(HeapCanary, AWritePastARecordAmongManyIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  WritePastRecord(100, 39);
}

// A write past the end of the buffer of a long value is reported when the
// value is freed: the buffer comes from the store's heap as the record
// does. Run only by tests/common/heap_check.sh, which expects the report.
TEST(HeapCanary, AWritePastAValueBufferIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  ASSERT_TRUE(TmdCommon::RecordsInOwnBlocks());
  TmdMemTable t;
  t.FieldDefs()->Add("Notitie", ftMemo);
  t.Open();
  t.AppendRecord({Variant("tien tekens")});
  uint8_t* slot = t.Store()->FieldPtr(t.Store()->RecordAt(0), t.FieldByName("Notitie"));
  ASSERT_NE(slot, nullptr);
  uint8_t* buffer = TmdCommon::SlotBuffer(slot);
  ASSERT_NE(buffer, nullptr);
  uint32_t size;
  std::memcpy(&size, buffer, 4);
  buffer[4 + size] ^= 0x5A;
  t.Close();  // frees the record and its value
}

// ---- CSV round trips -----------------------------------------------------------------------

void DefineAwkward(TmdMemTable& t) {
  t.FieldDefs()->Add("Naam", ftString, 40);
  t.FieldDefs()->Add("Tekst", ftWideString, 40);
  t.FieldDefs()->Add("Prijs", ftFloat);
  t.FieldDefs()->Add("Aantal", ftInteger);
  t.FieldDefs()->Add("Notitie", ftMemo);
}

// Three records of awkward values; `wide` is the text of the first
// record's wide field. Unset fields stay null.
void FillAwkward(TmdMemTable& t, const WideString& wide) {
  t.Append();
  t.FieldByName("Naam")->SetAsString("a,b;c \"d\" ");
  t.FieldByName("Tekst")->SetAsWideString(wide);
  t.FieldByName("Prijs")->SetAsFloat(1.5);
  t.FieldByName("Aantal")->SetAsInteger(3);
  t.FieldByName("Notitie")->SetAsString("regel 1\r\nregel 2 100%");
  t.Post();
  t.Append();
  t.FieldByName("Naam")->SetAsString("");  // empty, not null
  t.FieldByName("Aantal")->SetAsInteger(0);
  t.Post();
  t.Append();
  t.FieldByName("Tekst")->SetAsWideString(L"");
  t.FieldByName("Prijs")->SetAsFloat(-2.25);
  t.Post();
}

// Every value and null flag of both tables, record by record.
void ExpectSameRecords(TmdMemTable& a, TmdMemTable& b) {
  ASSERT_EQ(a.RecordCount(), b.RecordCount());
  a.First();
  b.First();
  for (int r = 0; !a.Eof(); ++r, a.Next(), b.Next()) {
    for (int i = 0; i < a.FieldCount(); ++i) {
      TField* x = a.Fields()->Fields(i);
      TField* y = b.FieldByName(x->FieldName());
      EXPECT_EQ(x->IsNull(), y->IsNull()) << "record " << r << " " << x->FieldName();
      EXPECT_TRUE(x->AsWideString() == y->AsWideString()) << "record " << r << " " << x->FieldName();
    }
  }
}

void SetUpAwkward(TmdCSVStreamFormat& f) {
  f.sfDef = 0;
  f.SetCSVFieldDelimiter(',');
  f.CSVRecordDelimiter = ';';
  f.sfQuoteOnlyStrings = sfSaveQuoteOnlyStrings;
  f.sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
}

// Written with a decimal comma, a record delimiter other than the field
// delimiter, quotes, line breaks, percent signs, empty and null values;
// once with text outside the ANSI code page, once without. Both files are
// read back here and by Python's csv module (check_csv.sh).
TEST(CsvRoundTrip, AwkwardValuesAndUnicodeTextSurviveAndPythonReadsThem) {
  TFormatSettingsSwap swap(DutchSettings());
  ForceDirectories("written");
  struct {
    const wchar_t* wide;
    const char* file;
  } files[] = {{L"\u0141\u00f3d\u017a \u2013 \u6771\u4eac \u03a9", "written\\awkward_unicode.csv"},
               {L"caf\u00e9 Zo\u00eb \u2013 \u20ac", "written\\awkward_ansi.csv"}};
  for (const auto& file : files) {
    TmdMemTable a;
    DefineAwkward(a);
    a.Open();
    FillAwkward(a, file.wide);
    TmdCSVStreamFormat f;
    SetUpAwkward(f);
    a.SaveFileWithFormat(file.file, &f);

    TmdMemTable b;
    DefineAwkward(b);
    b.Open();
    b.LoadFileWithFormat(file.file, &f);
    ExpectSameRecords(a, b);
    b.First();
    EXPECT_TRUE(b.FieldByName("Tekst")->AsWideString() == file.wide) << file.file;
  }
}

// sfQuoteOnlyStrings is kept for stored settings only: every value that
// needs quotes to read back (a number with a decimal comma, a Boolean text
// holding the delimiter) gets them with it as without it, so the file is
// the same and reads back whole.
TEST(CsvRoundTrip, QuotingOnlyStringsChangesNothingThatWouldSplitAValue) {
  TFormatSettingsSwap swap(DutchSettings());
  TmdMemTable a;
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.FieldDefs()->Add("Prijs", ftFloat);
  a.FieldDefs()->Add("Klaar", ftBoolean);
  a.FieldDefs()->Add("Aantal", ftInteger);
  a.Open();
  a.AppendRecord({Variant("a,b"), Variant(2.5), Variant(true), Variant(7)});
  a.AppendRecord({Variant("c"), Variant(-1.25), Variant(false), Variant::Null()});
  std::string files[2];
  for (int quoteOnly = 0; quoteOnly < 2; ++quoteOnly) {
    TmdCSVStreamFormat f;
    f.sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
    f.CSVTrueString = "ja, zeker";
    f.sfQuoteOnlyStrings = quoteOnly ? unsigned{sfSaveQuoteOnlyStrings} : 0u;
    TMemoryStream s;
    a.WriteWithFormat(&s, &f);
    files[quoteOnly] = std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
    TmdMemTable b;
    b.LoadStreamWithFormat(&s, &f);
    ExpectSameRecords(a, b);
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_NE(files[1].find("\"2,5\",\"ja, zeker\",7"), std::string::npos) << files[1];
}

// A calculated field is saved only with sfSaveCalculated. Read without a
// header, the columns are the fields as the save wrote them: a calculated
// field the save left out takes no column, so the field after it keeps its
// values (they once went to the calculated field and were lost).
TEST(CsvRoundTrip, ACalculatedFieldTakesNoColumnItWasNotSavedIn) {
  auto define = [](TmdMemTable& t) {
    t.FieldDefs()->Add("N", ftInteger);
    t.FieldDefs()->Add("M", ftString, 10);
    for (const char* name : {"N", "C", "M"}) {
      TField* f = std::string(name) == "M" ? static_cast<TField*>(new TStringField(&t)) : new TIntegerField(&t);
      f->SetFieldName(name);
      if (std::string(name) == "M") f->SetSize(10);
      if (std::string(name) == "C") f->SetFieldKind(fkCalculated);
      f->SetDataSet(&t);
    }
    t.OnCalcFields = [](TDataSet* d) { d->FieldByName("C")->SetAsInteger(d->FieldByName("N")->AsInteger() * 2); };
  };
  TmdMemTable a;
  define(a);
  a.Open();
  a.AppendRecord({Variant(1), Variant::Null(), Variant("een")});
  a.AppendRecord({Variant(2), Variant::Null(), Variant("twee")});
  struct Case {
    unsigned calculated;
    const char* file;
  } cases[] = {{0, "1,een\r\n\r\n2,twee\r\n\r\n"}, {sfSaveCalculated, "1,2,een\r\n\r\n2,4,twee\r\n\r\n"}};
  for (const Case& c : cases) {
    TmdCSVStreamFormat f;
    f.sfDef = 0;
    f.sfNoHeader = sfSaveNoHeader | sfLoadNoHeader;
    f.sfCalculated = c.calculated;
    TMemoryStream s;
    a.WriteWithFormat(&s, &f);
    EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())), c.file);
    TmdMemTable b;
    define(b);
    b.Open();
    b.LoadStreamWithFormat(&s, &f);
    ExpectSameRecords(a, b);
  }
}

TEST(CsvRoundTrip, DefinitionWithoutQuoteCharacterKeepsSizesAndValues) {
  TmdMemTable a;
  a.FieldDefs()->Add("Naam", ftString, 20);
  a.FieldDefs()->Add("N", ftInteger);
  a.Open();
  a.AppendRecord({Variant("appel"), Variant(4)});
  TmdCSVStreamFormat f;
  f.CSVQuote = 0;
  TMemoryStream s;
  a.WriteWithFormat(&s, &f);
  TmdMemTable b;
  b.LoadStreamWithFormat(&s, &f);
  ASSERT_EQ(b.FieldCount(), 2);
  EXPECT_EQ(b.FieldByName("Naam")->Size(), 20);
  ASSERT_EQ(b.RecordCount(), 1);
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "appel");
  EXPECT_EQ(b.FieldByName("N")->AsInteger(), 4);
}

// Null and empty text at every column position, a record of one empty or
// null column, and null bytes.
TEST(CsvRoundTrip, NullAndEmptyValuesKeepTheirKindAtEveryPosition) {
  TmdMemTable a;
  a.FieldDefs()->Add("A", ftString, 10);
  a.FieldDefs()->Add("B", ftString, 10);
  a.FieldDefs()->Add("C", ftString, 10);
  a.Open();
  a.AppendRecord({Variant(""), Variant(""), Variant("")});
  a.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null()});
  a.AppendRecord({Variant("x"), Variant::Null(), Variant("")});
  TmdCSVStreamFormat f;
  TMemoryStream s;
  a.WriteWithFormat(&s, &f);
  TmdMemTable b;
  b.LoadStreamWithFormat(&s, &f);
  ExpectSameRecords(a, b);

  TmdMemTable one;
  one.FieldDefs()->Add("S", ftString, 10);
  one.Open();
  one.AppendRecord({Variant("")});
  one.AppendRecord({Variant::Null()});
  one.AppendRecord({Variant("x")});
  TMemoryStream s1;
  one.WriteWithFormat(&s1, &f);
  TmdMemTable one2;
  one2.LoadStreamWithFormat(&s1, &f);
  ExpectSameRecords(one, one2);

  TmdMemTable bytes;
  bytes.FieldDefs()->Add("Vast", ftBytes, 4);
  bytes.FieldDefs()->Add("Variabel", ftVarBytes, 4);
  bytes.FieldDefs()->Add("Waar", ftBoolean);
  bytes.Open();
  bytes.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null()});
  bytes.AppendRecord({Variant(AnsiString("\1\2\3\4", 4)), Variant(AnsiString("")), Variant(false)});
  TMemoryStream s2;
  bytes.WriteWithFormat(&s2, &f);
  TmdMemTable bytes2;
  bytes2.LoadStreamWithFormat(&s2, &f);
  ExpectSameRecords(bytes, bytes2);
}

// ---- Typed filter constants ----------------------------------------------------------------

TEST(FilterTyped, TextConstantsTakeTheTypeOfTheFieldTheyAreComparedWith) {
  TFormatSettingsSwap swap(DutchSettings());
  TmdMemTable t;
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  t.Open();
  t.AppendRecord({Variant::FromDate(EncodeDate(2009, 12, 31)), Variant(5)});
  t.AppendRecord({Variant::FromDate(EncodeDate(2010, 1, 1) + EncodeTime(12, 0, 0, 0)), Variant(7)});
  t.AppendRecord({Variant::FromDate(EncodeDate(2011, 6, 1)), Variant(900)});
  t.AppendRecord({Variant::Null(), Variant(1000)});
  t.SetFilteredValue(true);
  struct {
    const char* filter;
    int count;
  } cases[] = {{"Datum > '1-1-2010'", 2},         {"Datum >= '1-6-2011'", 1}, {"'1-1-2010' > Datum", 1},
               {"Datum = '1-1-2010 12:00:00'", 1}, {"Grootte < '100'", 2},    {"Grootte IN ('5', '1000')", 2}};
  for (const auto& c : cases) {
    t.SetFilter(c.filter);
    EXPECT_EQ(t.RecordCount(), c.count) << c.filter;
  }
  // Texts that are no value of the field's type are refused when parsed,
  // and leave the table without a filter.
  for (const char* bad : {"Datum > '2010'", "Datum = 'geen datum'", "Grootte = 'veel'"}) {
    EXPECT_THROW(t.SetFilter(bad), EDatabaseError) << bad;
    EXPECT_EQ(t.FilterParser(), nullptr) << bad;
    EXPECT_EQ(t.RecordCount(), 4) << bad;
  }
  EXPECT_EQ(ErrorOf([&] { t.SetFilter("Datum > '2010'"); }), "'2010' is not a valid date for field 'Datum'");
}

// ---- Hostile input -------------------------------------------------------------------------

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof(pmc);
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return pmc.PeakWorkingSetSize;
}

// A CSV file whose definition holds the field lines given (in the form
// "Name=Type,Size"), a header and two records.
AnsiString DefinitionFile(const std::vector<AnsiString>& fields) {
  AnsiString s = "\"@@FILE VERSION@@\",251\r\n@@TABLEDEF START@@\r\n";
  for (const AnsiString& l : fields) s += "\"" + l + "\"\r\n";
  s += "\"@@TABLEDEF END@@\"\r\n\"X\",\r\n12\r\n\r\n\r\n";
  return s;
}

TEST(CsvHostile, TableDefinitionsEndInAClearError) {
  const size_t before = PeakWorkingSet();
  struct Case {
    AnsiString line;
    AnsiString error;
  };
  std::vector<Case> cases;
  for (const char* type : {"String", "FixedChar", "WideString", "Bytes", "VarBytes"})
    for (const char* size : {"-1", "2147483646", "2147483647", "1000000000", "40000", "zes"}) {
      AnsiString line = AnsiString("X=") + type + "," + size;
      cases.push_back({line, "Invalid field size (" + AnsiString(size) + ") in CSV file. (" + line + ")"});
    }
  for (const Case& c : cases) {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    TMemoryStream s;
    SetStreamText(s, DefinitionFile({c.line}));
    EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); }), c.error);
    EXPECT_FALSE(t.ControlsDisabled());
  }
  // Sizes within the bounds load.
  for (const char* line : {"X=String,0", "X=String,32767", "X=Bytes,1", "X=WideString,32767", "X=Integer,-5"}) {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    TMemoryStream s;
    SetStreamText(s, DefinitionFile({line}));
    EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); }), "(no error)") << line;
    EXPECT_EQ(t.RecordCount(), 1) << line;
  }
  // More fields than a record has room for.
  std::vector<AnsiString> many;
  for (int i = 1; i <= 5000; ++i) many.push_back("F" + IntToStr(i) + "=Integer,0");
  {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    TMemoryStream s;
    SetStreamText(s, DefinitionFile(many));
    EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); }),
              "Too many fielddefs. Please raise MD_MAX_FIELDS value.");
  }
  {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    f.sfDef = sfAutoLayoutDef;
    TMemoryStream s;
    AnsiString header;
    for (int i = 1; i <= 5000; ++i) header += "K" + IntToStr(i) + ",";
    SetStreamText(s, header + "\r\nx\r\n");
    EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); }),
              "Too many fielddefs. Please raise MD_MAX_FIELDS value.");
  }
  const size_t grown = PeakWorkingSet() - before;
  EXPECT_LT(grown, size_t{200} << 20);
}

// A record holds what its values need, not its fields' full sizes: short
// lines under wide fields, from a definition or from a header read with
// automatic layout, load whole in little memory (they once stopped after a
// few hundred records). A definition of many fields kept inline, with
// short lines, still ends early in its error once the records would take
// more than 256 times the file or 256 MB; the records before stay and the
// finishing step runs.
TEST(CsvHostile, RecordsCostWhatTheirValuesNeedAndAHostileDefinitionStops) {
  auto file = [](int fields, int size, int lines) {
    AnsiString s = "\"@@FILE VERSION@@\",251\r\n@@TABLEDEF START@@\r\n";
    for (int i = 0; i < fields; ++i) s += "\"F" + IntToStr(i) + "=String," + IntToStr(size) + "\"\r\n";
    s += "\"@@TABLEDEF END@@\"\r\nF0\r\n";
    for (int i = 0; i < lines; ++i) s += "a\r\n";
    return s;
  };
  auto autoLayout = [](int columns, int lines) {
    AnsiString s;
    for (int i = 0; i < columns; ++i) s += AnsiString(i ? "," : "") + "Kolom" + IntToStr(i);
    s += "\r\n";
    for (int i = 0; i < lines; ++i) s += "ab,c," + IntToStr(i) + "\r\n";
    return s;
  };
  struct Load {
    const char* what;
    AnsiString text;
    int fieldSize;  // for automatic layout
    int records;
  } loads[] = {{"8 fields of 32767 from a definition", file(8, 32767, 2000), 0, 2000},
               {"5 columns of 32767 from a header", autoLayout(5, 1000), 32767, 1000},
               {"5 columns of 255 from a header", autoLayout(5, 50000), 255, 50000}};
  const size_t before = PeakWorkingSet();
  for (const Load& l : loads) {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    if (l.fieldSize) {
      f.sfDef = sfAutoLayoutDef;
      f.DefaultStringFieldSize = l.fieldSize;
    }
    TMemoryStream s;
    SetStreamText(s, l.text);
    EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); }), "(no error)") << l.what;
    EXPECT_EQ(t.RecordCount(), l.records) << l.what;
    t.Last();
    EXPECT_EQ(t.Fields()->Fields(0)->AsString(), l.fieldSize ? "ab" : "a") << l.what;
  }
  EXPECT_LT(PeakWorkingSet() - before, size_t{150} << 20);

  // 256 fields of 255 characters stay inline: 66 KB a record for 3 bytes
  // of file.
  {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    TMemoryStream s;
    SetStreamText(s, file(256, 255, 5000));
    ASSERT_LT(s.Size(), 30000);
    const AnsiString error = ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); });
    EXPECT_EQ(error.substr(0, 56), "The records of this CSV file would take more than 256 MB") << error;
    EXPECT_NE(error.find("; the load stopped at record "), AnsiString::npos) << error;
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_GT(t.RecordCount(), 3000);
    EXPECT_LT(t.RecordCount(), 4100);
  }
  EXPECT_LT(PeakWorkingSet() - before, size_t{450} << 20);
}

// The record budget counts every line as if it ended in CR LF: a file of
// 256 fields of 255 characters and nearly empty lines (6,000 of them, 1.5
// MB) loads whole whether its lines end in CR LF or in LF alone (with LF
// it once stopped at record 5,999), and where the budget does stop a load,
// both stop at the same record.
TEST(CsvHostile, LineEndsDoNotDecideHowMuchLoads) {
  auto file = [](int lines, int commas, const char* eol) {
    AnsiString s = "\"@@FILE VERSION@@\",251";
    s += eol;
    s += "@@TABLEDEF START@@";
    s += eol;
    for (int i = 0; i < 256; ++i) s += "\"F" + IntToStr(i) + "=String,255\"" + eol;
    s += AnsiString("\"@@TABLEDEF END@@\"") + eol + "F0" + eol;
    const AnsiString line = AnsiString(static_cast<size_t>(commas), ',') + eol;
    for (int i = 0; i < lines; ++i) s += line;
    return s;
  };
  auto load = [](const AnsiString& text, AnsiString& error) {
    TmdMemTable t;
    TmdCSVStreamFormat f;
    TMemoryStream s;
    SetStreamText(s, text);
    error = ErrorOf([&] { t.LoadStreamWithFormat(&s, &f); });
    return t.RecordCount();
  };
  struct Case {
    int lines, commas;
    int records;  // 0: the budget stops the load
  } cases[] = {{6000, 255, 6000}, {8000, 200, 0}};
  for (const Case& c : cases) {
    AnsiString crlfError, lfError;
    const AnsiString crlfText = file(c.lines, c.commas, "\r\n");
    if (c.records) {
      ASSERT_GT(crlfText.size(), 1500000u);
      ASSERT_LT(crlfText.size(), 1600000u);
    }
    const int crlf = load(crlfText, crlfError);
    const int lf = load(file(c.lines, c.commas, "\n"), lfError);
    EXPECT_EQ(lf, crlf) << c.commas;
    EXPECT_EQ(lfError, crlfError) << c.commas;
    if (c.records) {
      EXPECT_EQ(crlf, c.records);
      EXPECT_EQ(crlfError, "(no error)");
    } else {
      EXPECT_GT(crlf, 5000);
      EXPECT_LT(crlf, c.lines);
      EXPECT_EQ(crlfError.substr(0, 49), "The records of this CSV file would take more than") << crlfError;
    }
  }
}

// Texts, wide texts and byte strings longer than a record keeps inline
// hold only their values, also in the fast mode; read back, sorted and
// written to CSV and read again, every value is as it was.
TEST(LongValueHeap, LongTextFieldsKeepOnlyTheirValues) {
  TmdMemTable t;
  t.FieldDefs()->Add("Pad", ftString, 300);
  t.FieldDefs()->Add("Naam", ftWideString, 200);
  t.FieldDefs()->Add("Kort", ftString, 255);
  t.Open();
  ASSERT_EQ(t.Performance(), mtpfFast);
  TmdCommon* store = t.Store();
  EXPECT_TRUE(store->IsVarField(1));
  EXPECT_TRUE(store->IsVarField(2));
  EXPECT_FALSE(store->IsVarField(3));
  const AnsiString full(300, 'z');
  const WideString wideFull(200, L'\u0141');
  struct Row {
    Variant pad, naam;
  } rows[] = {{Variant("C:\\b\\"), Variant(WideString(L"b\u00e9"))},
              {Variant(full), Variant(wideFull)},
              {Variant(""), Variant(WideString())},
              {Variant::Null(), Variant::Null()},
              {Variant("C:\\a\\"), Variant(WideString(L"a"))}};
  for (const Row& r : rows) t.AppendRecord({r.pad, r.naam, Variant("x")});
  t.First();
  const size_t held = store->HeldBytes(store->RecordAt(0));
  EXPECT_LT(held, size_t{700}) << "a short value takes its length, not the field's size";
  auto check = [&](TmdMemTable& table, const char* what) {
    ASSERT_EQ(table.RecordCount(), 5) << what;
    table.First();
    for (const Row& r : rows) {
      TField* pad = table.FieldByName("Pad");
      TField* naam = table.FieldByName("Naam");
      EXPECT_EQ(pad->AsString(), r.pad.IsNull() ? AnsiString() : r.pad.AsString()) << what;
      EXPECT_TRUE(naam->AsWideString() == (r.naam.IsNull() ? WideString() : r.naam.AsWideString())) << what;
      table.Next();
    }
  };
  check(t, "stored");
  t.AddIndex("opPad", "Pad", 0);
  t.SetIndexName("opPad");
  t.First();
  std::vector<AnsiString> order;
  for (; !t.Eof(); t.Next()) order.push_back(t.FieldByName("Pad")->AsString());
  EXPECT_EQ(order, (std::vector<AnsiString>{"", "", "C:\\a\\", "C:\\b\\", full}));
  t.SetIndexName("");
  TmdCSVStreamFormat f;
  TMemoryStream s;
  t.WriteWithFormat(&s, &f);
  TmdMemTable back;
  back.LoadStreamWithFormat(&s, &f);
  EXPECT_TRUE(back.Store()->IsVarField(1));
  check(back, "read back");
}

TEST(FilterHostile, DeepNestingEndsInAnErrorInsteadOfTheStack) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.AppendRecord({Variant(1)});
  auto repeat = [](const char* s, int n) {
    AnsiString r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const AnsiString deep[] = {repeat("(", 1500) + "N = 1" + repeat(")", 1500), repeat("NOT ", 5000) + "N = 1",
                             "N = " + repeat("-", 5000) + "1", "N = 1" + repeat(" + 1", 20000),
                             "N IN (" + repeat("(", 3000) + "1" + repeat(")", 3000) + ")",
                             "UPPER(" + repeat("LOWER(", 3000) + "N" + repeat(")", 3001) + " = '1'"};
  for (const AnsiString& text : deep) {
    EXPECT_EQ(ErrorOf([&] { t.SetFilter(text); }), "Filter expression is nested too deeply") << text.substr(0, 20);
    EXPECT_EQ(t.FilterParser(), nullptr);
  }
  // Nesting a person writes stays well inside the limit.
  t.SetFilter(repeat("(", 60) + "N = 1" + repeat(")", 60));
  t.SetFilteredValue(true);
  EXPECT_EQ(t.RecordCount(), 1);
}

// Numbers no double holds end in the parser's error, like any other
// malformed text, and leave the table without a filter; long numbers that
// fit still filter.
TEST(FilterHostile, NumbersBeyondADoubleAreAParseError) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.AppendRecord({Variant(1)});
  const AnsiString digits(400, '9');
  for (const AnsiString& text : {"N < " + digits + ".5", "N > 1" + AnsiString(320, '0'), "N IN (1, " + digits + ")"}) {
    EXPECT_THROW(t.SetFilter(text), EDatabaseError) << text.substr(0, 12);
    EXPECT_EQ(t.FilterParser(), nullptr);
  }
  EXPECT_EQ(ErrorOf([&] { t.SetFilter("N < " + digits + ".5"); }).substr(0, 43),
            "Number out of range in filter expression: 9");
  t.SetFilteredValue(true);
  for (const AnsiString& text : {AnsiString("N < 99999999999"), "N < 1" + AnsiString(300, '0') + ".25"}) {
    t.SetFilter(text);
    EXPECT_EQ(t.RecordCount(), 1) << text;
  }
}

// Numbers in a filter are read with the user's decimal separator: under
// the Dutch locale 1,5 is one and a half. A comma between two digits
// belongs to the number, so a list of numbers is written with a blank after
// each comma; a point reads as a decimal point everywhere. Where the
// separator is the point, the comma only separates.
TEST(FilterDecimalComma, NumbersTakeTheUsersDecimalSeparator) {
  auto kept = [](TmdMemTable& t, const char* filter) {
    t.SetFilteredValue(false);
    AnsiString out = ErrorOf([&] { t.SetFilter(filter); });
    if (out != "(no error)") return out;
    t.SetFilteredValue(true);
    out.clear();
    for (t.First(); !t.Eof(); t.Next()) out += t.FieldByName("Naam")->AsString() + " ";
    return out;
  };
  TmdMemTable t;
  t.FieldDefs()->Add("Prijs", ftFloat);
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.Open();
  t.AppendRecord({Variant(1.5), Variant(AnsiString("abcdef"))});
  t.AppendRecord({Variant(5.0), Variant(AnsiString("vijf"))});
  t.AppendRecord({Variant(1.0), Variant(AnsiString("een"))});
  struct Case {
    const char* filter;
    const char* dutch;    // the names kept, or the parse error
    const char* english;
  } cases[] = {
      {"Prijs = 1,5", "abcdef ", "Filter expression incorrectly terminated"},
      {"Prijs = 1.5", "abcdef ", "abcdef "},
      {"(Prijs > 1,5) AND Prijs < 6", "vijf ", "')' expected"},
      {"Prijs + 1,5 > 2,6", "abcdef vijf ", "Filter expression incorrectly terminated"},
      {"Prijs IN (1, 5)", "vijf een ", "vijf een "},
      {"Prijs IN (1,5, 5)", "abcdef vijf ", "vijf een "},
      {"Prijs IN (1,5)", "abcdef ", "vijf een "},
      {"Prijs IN (1 ,5)", "vijf een ", "vijf een "},
      {"Prijs < 1,", "Filter expression incorrectly terminated", "Filter expression incorrectly terminated"},
      // SUBSTRING's start argument written with a comma gives the length.
      {"SUBSTRING(Naam, 2, 3) = 'bcd'", "abcdef ", "abcdef "},
      {"SUBSTRING(Naam, 2,3) = 'bcd'", "abcdef ", "(no list)"},
      {"SUBSTRING(Naam, 2,30) = 'bcdef'", "abcdef ", "(no list)"},
  };
  for (const Case& c : cases) {
    {
      TFormatSettingsSwap swap(DutchSettings());
      ASSERT_EQ(FormatSettings().DecimalSeparator, ',');
      EXPECT_EQ(kept(t, c.filter), c.dutch) << c.filter;
    }
    if (AnsiString(c.english) == "(no list)") continue;
    TFormatSettingsSwap swap(LocaleFormatSettings(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
    ASSERT_EQ(FormatSettings().DecimalSeparator, '.');
    EXPECT_EQ(kept(t, c.filter), c.english) << c.filter << " (decimal point)";
  }
}

TEST(FilterHostile, FunctionsWithoutTheirArgumentGiveTheFilterError) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.AppendRecord({Variant(1)});
  for (const char* fn : {"SECOND", "UPPER", "YEAR", "TRIM", "LOWER", "MONTH", "SUBSTRING", "DATE", "TIME"}) {
    t.SetFilteredValue(false);
    t.SetFilter(AnsiString(fn) + "() = 1");
    AnsiString error = ErrorOf([&] { t.SetFilteredValue(true); });
    EXPECT_EQ(error, Format(mdmsg::InvalidFunctionParam, {AnsiString(fn)})) << fn;
  }
  t.SetFilteredValue(false);
  t.SetFilter("YEAR('geen datum') = 2010");
  EXPECT_THROW(t.SetFilteredValue(true), EMemTableFilterError);
}

// The values' arithmetic failing on a record (a division by zero, a text
// that is no number) ends in the filter's error, which abandons the
// operation that was filtering, never in another kind of error.
TEST(FilterHostile, ArithmeticThatFailsGivesTheFilterError) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.Open();
  t.AppendRecord({Variant(0), Variant(AnsiString("abc"))});
  struct Case {
    const char* filter;
    const char* message;
  } cases[] = {
      {"1 / (1.5 * 0) = 1", "Division by zero in filter expression"},
      {"1 / N = 1", "Division by zero in filter expression"},
      {"-(1 / N) = 1", "Division by zero in filter expression"},
      {"N = 0 AND 2 / (N * N) > 1", "Division by zero in filter expression"},
      {"Naam * 2 = 1", ""},
  };
  for (const Case& c : cases) {
    t.SetFilteredValue(false);
    t.SetFilter(c.filter);
    bool filterError = false;
    AnsiString error = ErrorOf([&] {
      try {
        t.SetFilteredValue(true);
        t.RecordCount();
      } catch (const EMemTableFilterError&) {
        filterError = true;
        throw;
      }
    });
    EXPECT_TRUE(filterError) << c.filter << ": " << error;
    if (*c.message) {
      EXPECT_EQ(error, c.message) << c.filter;
    }
  }
  // A division that does not fail still filters.
  t.SetFilteredValue(false);
  t.SetFilter("N / 2 = 0");
  t.SetFilteredValue(true);
  EXPECT_EQ(t.RecordCount(), 1);
}

// ---- The store lock ------------------------------------------------------------------------

TEST(LockStore, OnlyFieldChangesPassWhileTheStoreIsLocked) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.AppendRecord({Variant(1)});
  t.AppendRecord({Variant(2)});
  TDataSource ds;
  ds.SetDataSet(&t);
  int states = 0, data = 0, changes = 0;
  ds.OnStateChange = [&](TObject*) { ++states; };
  ds.OnDataChange = [&](TObject*, TField*) { ++data; };
  t.FieldByName("N")->OnChange = [&](TField*) { ++changes; };
  t.First();
  states = data = 0;
  t.LockStore();
  t.Edit();
  t.FieldByName("N")->SetAsInteger(5);
  t.Post();
  t.Next();
  t.UnlockStore();
  EXPECT_EQ(states, 0);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(t.ControlsDisabled());
  t.Edit();
  EXPECT_EQ(states, 1);
  t.Cancel();
}

// ---- Field properties ----------------------------------------------------------------------

TEST(Transfer, FieldPropertiesOfEveryKindAreCopied) {
  TmdMemTable src;
  src.FieldDefs()->Add("Moment", ftDateTime);
  src.FieldDefs()->Add("Actief", ftBoolean);
  src.FieldDefs()->Add("Prijs", ftFloat);
  src.FieldDefs()->Add("Bedrag", ftBCD);
  src.FieldDefs()->Add("Notitie", ftMemo);
  src.Open();
  static_cast<TDateTimeField*>(src.FieldByName("Moment"))->SetDisplayFormat("dd-mm-yyyy hh:nn");
  static_cast<TBooleanField*>(src.FieldByName("Actief"))->SetDisplayValues("ja;nee");
  auto* prijs = static_cast<TFloatField*>(src.FieldByName("Prijs"));
  prijs->SetMaxValue(100);
  prijs->SetMinValue(1);
  prijs->SetPrecision(7);
  prijs->SetCurrency(true);
  auto* bedrag = static_cast<TBCDField*>(src.FieldByName("Bedrag"));
  bedrag->SetMaxValue(Currency::FromRaw(5000000));
  bedrag->SetMinValue(Currency::FromRaw(-10000));
  bedrag->SetCurrency(true);
  auto* notitie = static_cast<TBlobField*>(src.FieldByName("Notitie"));
  notitie->SetBlobType(ftFmtMemo);
  notitie->SetTransliterate(false);

  TmdMemTable dst;
  dst.LoadFromDataSet(&src, CopyStructure | CopyFieldProperties);
  EXPECT_EQ(static_cast<TDateTimeField*>(dst.FieldByName("Moment"))->DisplayFormat(), "dd-mm-yyyy hh:nn");
  EXPECT_EQ(static_cast<TBooleanField*>(dst.FieldByName("Actief"))->DisplayValues(), "ja;nee");
  auto* p = static_cast<TFloatField*>(dst.FieldByName("Prijs"));
  EXPECT_EQ(p->MaxValue(), 100);
  EXPECT_EQ(p->MinValue(), 1);
  EXPECT_EQ(p->Precision(), 7);
  EXPECT_TRUE(p->IsCurrency());
  auto* b = static_cast<TBCDField*>(dst.FieldByName("Bedrag"));
  EXPECT_EQ(b->MaxValue().Raw, 5000000);
  EXPECT_EQ(b->MinValue().Raw, -10000);
  EXPECT_TRUE(b->IsCurrency());
  auto* n = static_cast<TBlobField*>(dst.FieldByName("Notitie"));
  EXPECT_EQ(n->BlobType(), ftFmtMemo);
  EXPECT_FALSE(n->Transliterate());
}

}  // namespace
