/*
 * Exercises the CSV format of the memory table in both directions. The static value codings are
 * tried directly first; then whole tables are loaded from and saved to streams, and one is loaded
 * from a file, with the flags of the format object choosing header, definition, filter and append
 * behaviour. Loads and saves work under number and date settings that are shared through
 * FormatSettings(), so several tests check that these are back afterwards, also when an error
 * ended the work. The helpers define and fill the tables, and the expected texts depend on their
 * field order.
 */
#include "MemTableTestUtil.h"
#include "framework/base/Files.h"
#include "framework/data/FormatSettings.h"
#include "memtable/mdStreamFormat.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

using Csv = TmdCustomCSVStreamFormat;

// Takes the whole buffer by its size, wherever the stream's position is, so zero bytes are kept
// too.
AnsiString StreamText(TMemoryStream& s) {
  return AnsiString(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Clear comes first so that a shorter text leaves no tail of the previous one.
void SetText(TMemoryStream& s, const AnsiString& text) {
  s.Clear();
  s.WriteString(text);
  s.SetPosition(0);
}

// The format as the main window sets it up for the spreadsheet exports.
void SetUpAsMainWindow(TmdCSVStreamFormat& f) {
  f.CommentChar = 0;
  f.EscapeChar = '%';
  f.DefaultStringFieldSize = 32767;
  f.CSVQuote = '"';
  f.SetCSVFieldDelimiter(',');
  f.CSVRecordDelimiter = ',';
  f.sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
  f.sfData = sfLoadData;
  f.sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
  f.sfBlobs = sfSaveBlobs | sfLoadBlobs;
  f.sfDef = sfSaveDef | sfLoadDef;
  f.sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
  f.sfFieldKind = sfSaveFieldKind;
  // 0 means a load expects a header line, which decides how the first line of the export is read.
  f.sfNoHeader = 0;
}

void DefineExportFields(TmdMemTable& t) {
  // The order must match the columns of the export: its first line names none, so columns go to
  // fields by position.
  t.FieldDefs()->Add("Bestandsnaam", ftString, 255);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  t.FieldDefs()->Add("Extensie", ftString, 20);
  t.FieldDefs()->Add("Pad", ftString, 255);
}

// A small table of every value kind the format writes differently.
void DefineMixed(TmdMemTable& t) {
  // The golden text and the round trip both depend on this order and on the count of seven fields.
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("Aantal", ftInteger);
  t.FieldDefs()->Add("Prijs", ftFloat);
  t.FieldDefs()->Add("Actief", ftBoolean);
  t.FieldDefs()->Add("Datum", ftDate);
  t.FieldDefs()->Add("Bytes", ftVarBytes, 8);
  t.FieldDefs()->Add("Notitie", ftMemo);
}

void FillMixed(TmdMemTable& t) {
  t.Append();
  // The values are chosen for what they force on the writer: a comma needs quotes around the
  // value, quotes inside are doubled, and CR, LF and the percent sign are escaped.
  t.FieldByName("Naam")->SetAsString("Appel, rood");
  t.FieldByName("Aantal")->SetAsInteger(3);
  t.FieldByName("Prijs")->SetAsFloat(1.5);
  t.FieldByName("Actief")->SetAsBoolean(true);
  t.FieldByName("Datum")->SetAsDateTime(EncodeDate(2021, 12, 31));
  t.FieldByName("Bytes")->SetAsString("abc");
  t.FieldByName("Notitie")->SetAsString("regel 1\r\nregel \"2\" 100%");
  t.Post();
  t.Append();
  // The fields not set here stay null and are saved as empty columns.
  t.FieldByName("Naam")->SetAsString("Peer");
  t.FieldByName("Actief")->SetAsBoolean(false);
  t.Post();
}

TEST(CsvValues, SixBitEncoding) {
  // Six bits are taken at a time, lowest first, and 32 is added. "abc" is 0x61 0x62 0x63: the low
  // six bits of 0x61 are 33, giving "A"; its top two bits with the low four of 0x62 make 9, giving
  // ")"; then come 54 for "V" and 24 for "8".
  EXPECT_EQ(Csv::EncodeSixBit("abc"), "A)V8");
  EXPECT_EQ(Csv::DecodeSixBit("A)V8"), "abc");
  for (int n = 0; n <= 20; ++n) {
    AnsiString bytes;
    // Starts at 0xFF and goes on with 0x60 and 0xC1, so bytes with the high bit set, negative
    // where char is signed, are covered.
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 97 + 255) & 0xFF);
    AnsiString text = Csv::EncodeSixBit(bytes);
    // This is 4n/3 rounded up: 1 byte takes 2 characters, 2 take 3, 3 take 4 and 4 take 6. No
    // padding is added.
    EXPECT_EQ(text.size(), static_cast<size_t>((n * 4 + 2) / 3));
    for (char c : text) EXPECT_TRUE(c >= 32 && c < 96) << n;
    EXPECT_EQ(Csv::DecodeSixBit(text), bytes) << n;
  }
}

TEST(CsvValues, EscapingKeepsPairsTheWriterNeverMakes) {
  struct Case {
    const char* stored;
    const char* read;
  } cases[] = {
      {"a%nb", "a\nb"},          {"a%cb", "a\rb"},       {"%0", AnsiString(1, '\0').c_str()},
      {"100%%natuur.jpg", "100%natuur.jpg"}, {"100%2", "100%2"}, {"100%", "100%"},
      {"a%xb", "a%xb"},          {"%%%", "%%"},          {"", ""},
  };
  for (const Case& c : cases) {
    // The wanted text for "%0" is built by length, as a string made from a char pointer would end
    // at the zero byte.
    AnsiString want = std::strcmp(c.stored, "%0") == 0 ? AnsiString(1, '\0') : AnsiString(c.read);
    EXPECT_EQ(Csv::Unescape(c.stored, '%'), want) << c.stored;
  }
  // "a%cb.jpg" holds a real percent sign before a c; unless Escape doubles it, reading would turn
  // the pair into a CR. The last string needs its explicit length of 6 to keep the zero byte.
  for (AnsiString s : {AnsiString("100%natuur.jpg"), AnsiString("a%cb.jpg"), AnsiString("x\r\ny\n%"),
                       AnsiString("nul\0in", 6)})
    EXPECT_EQ(Csv::Unescape(Csv::Escape(s, '%'), '%'), s);
  EXPECT_EQ(Csv::Escape("a\r\nb%", '%'), "a%c%nb%%");
}

TEST(CsvReading, LineSplitsIntoWordsWithQuotes) {
  TmdMemTable t;
  t.FieldDefs()->Add("A", ftString, 20);
  t.FieldDefs()->Add("B", ftString, 20);
  t.FieldDefs()->Add("C", ftString, 20);
  t.Open();
  TmdCSVStreamFormat f;
  // Without a header the first line is already data, and the columns go to A, B and C in order.
  f.sfNoHeader = sfLoadNoHeader;
  TMemoryStream s;
  SetText(s, "a,\"b,c\",\"d\"\"e\"\r\n\"\",,x");
  t.LoadStreamWithFormat(&s, &f);
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.FieldByName("A")->AsString(), "a");
  EXPECT_EQ(t.FieldByName("B")->AsString(), "b,c");
  EXPECT_EQ(t.FieldByName("C")->AsString(), "d\"e");
  t.Next();
  EXPECT_FALSE(t.FieldByName("A")->IsNull());  // a pair of quotes: empty, not null
  EXPECT_EQ(t.FieldByName("A")->AsString(), "");
  EXPECT_EQ(t.FieldByName("C")->AsString(), "x");  // a last column of one character
}

TEST(CsvSaving, GoldenBytesWithDefinitionAndHeader) {
  // Dutch settings use a decimal comma and a dash in dates, yet the text below has 1.5 and
  // 31/12/2021: the format writes its own notation by default, not the user's.
  TFormatSettingsSwap swap(LocaleFormatSettings(MAKELCID(MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH), SORT_DEFAULT)));
  TmdMemTable t;
  DefineMixed(t);
  t.IndexDefs()->Add("ixNaam", "Naam", ixCaseInsensitive | ixUnique);
  t.Open();
  FillMixed(t);
  // The header line carries this label instead of the field name, while the definition line holds
  // both.
  t.FieldByName("Naam")->SetDisplayLabel("De naam");
  TmdCSVStreamFormat f;
  TMemoryStream s;
  s.WriteString("old contents that the save truncates");
  t.WriteWithFormat(&s, &f);
  // Definition lines are enclosed as a whole, so the quotes inside them are doubled. The header
  // ends with a delimiter but the records do not: the three commas after False separate the empty
  // Datum, Bytes and Notitie. Each record is followed by an empty line.
  const AnsiString want =
      "\"@@FILE VERSION@@\",251\r\n"
      "@@TABLEDEF START@@\r\n"
      "\"Naam=String,20,\"\"De naam\"\",\"\"\"\",20,Data,\"\"\"\"\"\r\n"
      "\"Aantal=Integer,0,\"\"Aantal\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"Prijs=Float,0,\"\"Prijs\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"Actief=Boolean,0,\"\"Actief\"\",\"\"\"\",5,Data,\"\"\"\"\"\r\n"
      "\"Datum=Date,0,\"\"Datum\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"Bytes=VarBytes,8,\"\"Bytes\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"Notitie=Memo,0,\"\"Notitie\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
      "\"@@INDEXDEF START@@\"\r\n"
      "\"ixNaam=\"\"Naam\"\",\"\"ixNaam\"\",CASE,UNIQ\"\r\n"
      "\"@@INDEXDEF END@@\"\r\n"
      "\"@@TABLEDEF END@@\"\r\n"
      "\"De naam\",\"Aantal\",\"Prijs\",\"Actief\",\"Datum\",\"Bytes\",\"Notitie\",\r\n"
      "\"Appel, rood\",3,1.5,True,31/12/2021,A)V8,\"regel 1%c%nregel \"\"2\"\" 100%%\"\r\n\r\n"
      "Peer,,,False,,,\r\n\r\n";
  EXPECT_EQ(StreamText(s), want);
  // The user's settings are back.
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().DateSeparator, '-');
  EXPECT_FALSE(t.ControlsDisabled());
}

TEST(CsvSaving, RoundTripRebuildsStructureAndValues) {
  TmdMemTable a;
  DefineMixed(a);
  a.IndexDefs()->Add("ixNaam", "Naam", ixDescending);
  a.Open();
  FillMixed(a);
  a.FieldByName("Naam")->SetRequired(true);
  // Hidden fields are saved under the default flags, so both the value and the hidden state must
  // come back below.
  a.FieldByName("Prijs")->SetVisible(false);
  TmdCSVStreamFormat f;
  TMemoryStream s;
  a.WriteWithFormat(&s, &f);

  TmdMemTable b;  // no fields: the definition makes them
  b.LoadStreamWithFormat(&s, &f);
  ASSERT_TRUE(b.Active());
  ASSERT_EQ(b.FieldCount(), 7);
  EXPECT_EQ(b.FieldByName("Bytes")->DataType(), ftVarBytes);
  EXPECT_EQ(b.FieldByName("Bytes")->Size(), 8);
  EXPECT_TRUE(b.FieldByName("Naam")->Required());
  EXPECT_FALSE(b.FieldByName("Prijs")->Visible());
  ASSERT_EQ(b.IndexDefs()->Count(), 1);
  EXPECT_EQ(b.IndexDefs()->Items(0)->Fields(), "Naam");
  EXPECT_EQ(b.IndexDefs()->Items(0)->Options(), static_cast<TIndexOptions>(ixDescending));
  ASSERT_EQ(b.RecordCount(), 2);
  b.First();
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "Appel, rood");
  EXPECT_EQ(b.FieldByName("Aantal")->AsInteger(), 3);
  EXPECT_DOUBLE_EQ(b.FieldByName("Prijs")->AsFloat(), 1.5);
  EXPECT_TRUE(b.FieldByName("Actief")->AsBoolean());
  EXPECT_EQ(b.FieldByName("Datum")->AsDateTime(), EncodeDate(2021, 12, 31));
  EXPECT_EQ(b.FieldByName("Bytes")->AsString(), "abc");
  EXPECT_EQ(b.FieldByName("Notitie")->AsString(), "regel 1\r\nregel \"2\" 100%");
  b.Next();
  EXPECT_EQ(b.FieldByName("Naam")->AsString(), "Peer");
  EXPECT_TRUE(b.FieldByName("Aantal")->IsNull());
  EXPECT_TRUE(b.FieldByName("Datum")->IsNull());
  EXPECT_FALSE(b.FieldByName("Actief")->AsBoolean());

  // Saving the loaded table gives the same bytes.
  TMemoryStream again;
  // Comparing the bytes of a second save also catches losses in the definition that the checks
  // above do not look at.
  b.WriteWithFormat(&again, &f);
  EXPECT_EQ(StreamText(again), StreamText(s));
}

// The file the spreadsheet export writes: an empty first line, five
// fields quoted where needed, dates in the user's format.
TEST(CsvLoading, SpreadsheetTempFileLoadsTypedValues) {
  // Must stand before the DateTimeToStr calls below: the dates are written in these settings, and
  // sfLoadLocalFormat reads them back the same way.
  TFormatSettingsSwap swap(LocaleFormatSettings(MAKELCID(MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH), SORT_DEFAULT)));
  const TDateTime d1 = EncodeDate(2021, 3, 5) + EncodeTime(14, 30, 15, 0);
  const TDateTime d2 = EncodeDate(2010, 12, 31);
  TempTree tree;
  const AnsiString file = tree.Root() + "_temp_.csv";
  {
    // The inner scope closes the file before the load opens it.
    TFileStream out(file, fmCreate);
    // This empty line takes the place of the header. Were it skipped, the first data line would be
    // used up as the header and only two records would remain.
    out.WriteString("\r\n");
    out.WriteString("\"a,b.jpg\"," + DateTimeToStr(d1) + ",12345,.jpg,\"C:\\Mijn map, oud\\\"\r\n");
    out.WriteString("100%%natuur.jpg," + DateTimeToStr(d2) + ",0,.jpg,C:\\foto's\\\r\n");
    out.WriteString("a%2b%.png," + DateTimeToStr(d2) + ",7,.png,C:\\\r\n");
  }
  TmdMemTable t;
  DefineExportFields(t);
  t.Open();
  TmdCSVStreamFormat f;
  SetUpAsMainWindow(f);
  t.LoadFileWithFormat(file, &f);
  ASSERT_EQ(t.RecordCount(), 3);
  t.First();
  EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "a,b.jpg");
  EXPECT_EQ(t.FieldByName("Datum")->AsDateTime(), d1);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 12345);
  EXPECT_EQ(t.FieldByName("Extensie")->AsString(), ".jpg");
  EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\Mijn map, oud\\");
  t.Next();
  EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "100%natuur.jpg");
  EXPECT_EQ(t.FieldByName("Datum")->AsDateTime(), d2);
  EXPECT_EQ(t.FieldByName("Grootte")->AsInteger(), 0);
  EXPECT_FALSE(t.FieldByName("Grootte")->IsNull());
  EXPECT_EQ(t.FieldByName("Pad")->AsString(), "C:\\foto's\\");
  t.Next();
  EXPECT_EQ(t.FieldByName("Bestandsnaam")->AsString(), "a%2b%.png");  // undefined pairs kept
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
}

TEST(CsvLoading, HeaderMapsColumnsByDisplayNameWithoutCase) {
  // f keeps its defaults, so a header is expected and columns are matched by name; the values x, y
  // and z under the unknown name are dropped.
  TmdMemTable t;
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("Aantal", ftInteger);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Actief", ftBoolean);
  t.Open();
  TmdCSVStreamFormat f;
  TMemoryStream s;
  // Header in other order and case, an unknown column, CR LF CR LF line
  // ends, an empty line, and empty columns (a pair of quotes: empty text).
  SetText(s, "\"AANTAL\",\"Onbekend\",\"naam\",\"Datum\",\"Actief\",\r\n"
             "1,x,een,01/02/2020,True\r\n\r\n"
             "\r\n"
             ",y,\"\",,\r\n\r\n"
             "3,z,drie,,true\r\n\r\n"
             ",,,,\r\n");
  t.LoadStreamWithFormat(&s, &f);
  // Lines with nothing on them make no record, but the last line, with nothing but delimiters,
  // makes one whose fields are all null.
  ASSERT_EQ(t.RecordCount(), 4);
  t.First();
  EXPECT_EQ(t.FieldByName("Naam")->AsString(), "een");
  EXPECT_EQ(t.FieldByName("Aantal")->AsInteger(), 1);
  // 01/02/2020 is read with the day first, so it is 1 February.
  EXPECT_EQ(t.FieldByName("Datum")->AsDateTime(), EncodeDate(2020, 2, 1));
  EXPECT_TRUE(t.FieldByName("Actief")->AsBoolean());
  t.Next();
  EXPECT_TRUE(t.FieldByName("Aantal")->IsNull());
  EXPECT_TRUE(t.FieldByName("Datum")->IsNull());
  EXPECT_FALSE(t.FieldByName("Naam")->IsNull());
  EXPECT_EQ(t.FieldByName("Naam")->AsString(), "");
  EXPECT_TRUE(t.FieldByName("Actief")->IsNull());  // an empty column is null, wherever it stands
  t.Next();
  EXPECT_FALSE(t.FieldByName("Actief")->IsNull());
  EXPECT_FALSE(t.FieldByName("Actief")->AsBoolean());  // "true" is not "True"
  t.Next();
  for (const char* name : {"Naam", "Aantal", "Datum", "Actief"}) EXPECT_TRUE(t.FieldByName(name)->IsNull()) << name;
}

TEST(CsvLoading, LoadLimitStopsEarly) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.SetLoadLimit(2);
  TmdCSVStreamFormat f;
  TMemoryStream s;
  SetText(s, "\"N\",\r\n1\r\n2\r\n3\r\n4\r\n5");
  t.LoadStreamWithFormat(&s, &f);
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_FALSE(t.LoadedCompletely());
  // -1 lifts the limit.
  t.SetLoadLimit(-1);
  t.ClearRecords();
  // The stream is not rewound after the load that stopped early, yet all five values come in; the
  // 5 counts although no line end follows it.
  t.LoadStreamWithFormat(&s, &f);
  EXPECT_EQ(t.RecordCount(), 5);
  EXPECT_TRUE(t.LoadedCompletely());
}

TEST(CsvLoading, AutoLayoutMakesStringFields) {
  TmdMemTable t;
  TmdCSVStreamFormat f;
  f.sfDef = sfAutoLayoutDef;
  f.DefaultStringFieldSize = 40;
  TMemoryStream s;
  SetText(s, "Naam,,Pad\r\nx,y,z\r\n");
  t.LoadStreamWithFormat(&s, &f);
  ASSERT_EQ(t.FieldCount(), 3);
  EXPECT_EQ(t.Fields()->Fields(0)->FieldName(), "Naam");
  // An empty header name is replaced by one made from the column's position, counted from 1.
  EXPECT_EQ(t.Fields()->Fields(1)->FieldName(), "Field_2");
  EXPECT_EQ(t.Fields()->Fields(2)->Size(), 40);
  ASSERT_EQ(t.RecordCount(), 1);
  // The same text without a header: the names now come from the positions, and the former header
  // line becomes the first of two records.
  f.sfNoHeader = sfLoadNoHeader;
  s.SetPosition(0);
  t.LoadStreamWithFormat(&s, &f);
  EXPECT_EQ(t.Fields()->Fields(0)->FieldName(), "Field_1");
  EXPECT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.Fields()->Fields(0)->AsString(), "Naam");
}

TEST(CsvErrors, MessagesAndNothingLeftHalfDone) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.FieldDefs()->Add("S", ftString, 10);
  t.Open();
  TMemoryStream s;
  EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, nullptr); }), "No format specified.");
  EXPECT_EQ(ErrorOf([&] { t.WriteWithFormat(&s, nullptr); }), "No format specified.");

  // A copy, so later changes to the shared settings cannot alter what the checks compare with.
  const TFormatSettings before = FormatSettings();
  TmdCSVStreamFormat f;
  f.sfDeltas = sfSaveDeltas;
  EXPECT_EQ(ErrorOf([&] { t.WriteWithFormat(&s, &f); }), "Saving deltas is supported only in binary format.");
  // The failed start changed nothing: no settings written, controls enabled.
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(FormatSettings().ShortDateFormat, before.ShortDateFormat);
  EXPECT_EQ(FormatSettings().CurrencyString, before.CurrencyString);
  EXPECT_FALSE(t.ControlsDisabled());

  // A new format object, because f still carries the flag for saving deltas.
  TmdCSVStreamFormat g;
  SetText(s, "\"@@TABLEDEF START@@\"\r\n\"X=Variant,0,\"\"X\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n");
  EXPECT_EQ(ErrorOf([&] { t.LoadStreamWithFormat(&s, &g); }),
            "Unknown field type (Variant) in CSV file. (X=Variant,0,\"X\",\"\",10,Data,\"\")");
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);

  // A new table, so that the failed definition load on t has no influence here.
  TmdMemTable u;
  u.FieldDefs()->Add("N", ftInteger);
  u.FieldDefs()->Add("S", ftString, 10);
  u.Open();
  // A bad number stops the load at that record; the ones before stay.
  SetText(s, "\"N\",\"S\",\r\n1,a\r\n2,b\r\nzes,c\r\n4,d\r\n");
  // Checks that some error was raised without fixing its text; ErrorOf gives "(no error)" when
  // nothing was thrown.
  EXPECT_NE(ErrorOf([&] { u.LoadStreamWithFormat(&s, &g); }), "(no error)");
  // Browse state and a count of 2 show that the record begun for "zes" was dropped, not posted
  // half filled.
  EXPECT_EQ(u.State(), dsBrowse);
  EXPECT_EQ(u.RecordCount(), 2);
  EXPECT_FALSE(u.ControlsDisabled());
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
  u.Last();
  EXPECT_EQ(u.FieldByName("S")->AsString(), "b");
}

TEST(CsvLoading, ReadOnlyFieldsTakeValuesDuringALoad) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  t.FieldByName("N")->SetReadOnly(true);
  TmdCSVStreamFormat f;
  TMemoryStream s;
  SetText(s, "\"N\",\r\n7\r\n");
  t.LoadStreamWithFormat(&s, &f);
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 7);
  // The load went past the read-only setting without clearing it: an ordinary edit is still
  // refused.
  t.Edit();
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("N")->SetAsInteger(8); }), "Field N is read only");
  t.Cancel();
}

TEST(CsvSaving, FilterRangeAndAppendOptions) {
  TmdMemTable t;
  t.FieldDefs()->Add("N", ftInteger);
  t.Open();
  for (int i = 1; i <= 4; ++i) t.AppendRecord({Variant(i)});
  t.OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("N")->AsInteger() % 2 == 0; };
  t.SetFilteredValue(true);
  ASSERT_EQ(t.RecordCount(), 2);
  TmdCSVStreamFormat f;
  // Leaves out the definition block, so the output starts at the header line.
  f.sfDef = 0;
  TMemoryStream s;
  t.WriteWithFormat(&s, &f);  // the filter is switched off for the save
  EXPECT_EQ(StreamText(s), "\"N\",\r\n1\r\n\r\n2\r\n\r\n3\r\n\r\n4\r\n\r\n");
  EXPECT_TRUE(t.Filtered());
  EXPECT_EQ(t.RecordCount(), 2);
  // Now the filter counts: 2 and 4 are left, and the limit of 1 below lets just the 2 through. It
  // lands after the earlier text without a second header, and since 4 was not written the save is
  // not complete.
  f.sfFiltered = 0;
  f.sfAppend = sfSaveAppend;
  f.sfNoHeader = sfSaveNoHeader;
  t.SetSaveLimit(1);
  t.WriteWithFormat(&s, &f);
  EXPECT_EQ(StreamText(s), "\"N\",\r\n1\r\n\r\n2\r\n\r\n3\r\n\r\n4\r\n\r\n2\r\n\r\n");
  EXPECT_FALSE(t.SavedCompletely());
  EXPECT_EQ(t.SavedRecordCount(), 1);
}

TEST(CsvFormat, AssignCopiesFlagsAndCsvSettings) {
  TmdCSVStreamFormat a, b;
  a.sfData = sfLoadData;
  a.sfAppend = sfSaveInsert;
  a.CSVQuote = '\'';
  a.SetCSVFieldDelimiter(';');
  a.SetCSVFieldDelimiter(0);  // ignored
  a.EscapeChar = '\\';
  a.sfNoHeader = sfLoadNoHeader;
  a.CSVTrueString = "ja";
  // A caller that needs the same escape character or header handling must set EscapeChar and
  // sfNoHeader after Assign, as b keeps its own values for these.
  b.Assign(&a);
  EXPECT_EQ(b.sfData, static_cast<unsigned>(sfLoadData));
  EXPECT_EQ(b.sfAppend, static_cast<unsigned>(sfSaveInsert));
  EXPECT_EQ(b.CSVQuote, '\'');
  EXPECT_EQ(b.CSVFieldDelimiter(), ';');
  EXPECT_EQ(b.CSVTrueString, "ja");
  EXPECT_EQ(b.EscapeChar, '%');  // not copied
  EXPECT_EQ(b.sfNoHeader, 0u);   // not copied
  EXPECT_EQ(b.Version(), "3.10");
}

}  // namespace

namespace {

TEST(CsvOptions, CommentsLineHookFieldHooksPlaceholdersAndQuoting) {
  TmdMemTable t;
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("N", ftInteger);
  t.FieldDefs()->Add("Verborgen", ftString, 5);
  t.Open();
  TmdCSVStreamFormat f;
  f.sfNoHeader = sfLoadNoHeader;
  f.CommentChar = '#';
  // Sees each line before it is split, so it can rewrite one or end the load. STOP itself makes no
  // record and "c,4" is not reached, which leaves three.
  f.OnGetLine = [](TObject*, AnsiString& line, bool& eof) {
    if (line == "STOP") eof = true;
    if (line == "b,2") line = "b,22";
  };
  f.OnFormatLoadField = [](TObject*, TField* field, bool& isNull, AnsiString& data) {
    // isNull is left true: supplying text is enough for the field to get a value.
    if (field->FieldName() == "Naam" && isNull) data = "(leeg)";
  };
  TMemoryStream s;
  SetText(s, "# commentaar\r\na,1\r\nb,2\r\n,3\r\nSTOP\r\nc,4\r\n");
  t.LoadStreamWithFormat(&s, &f);
  EXPECT_EQ(t.RecordCount(), 3);
  t.Last();
  EXPECT_EQ(t.FieldByName("Naam")->AsString(), "(leeg)");
  t.Prior();
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 22);

  t.FieldByName("Verborgen")->SetVisible(false);
  TmdCSVStreamFormat g;
  g.sfDef = 0;
  g.sfNonVisible = 0;  // the hidden field is not saved ...
  g.sfPlaceHolders = sfSavePlaceholders;  // ... but keeps its column
  g.sfQuoteOnlyStrings = sfSaveQuoteOnlyStrings;
  g.SetCSVFieldDelimiter(';');
  // With 0 the header line ends without a delimiter, unlike the golden text above.
  g.CSVRecordDelimiter = 0;
  g.OnFormatSaveField = [](TObject*, TField* field, bool&, AnsiString& data) {
    // Puts the delimiter into a number's text, so that a value which is not a string needs quotes
    // as well.
    if (field->FieldName() == "N") data += ";x";
  };
  TMemoryStream out;
  t.First();
  t.Edit();
  // Gives the hidden field a value, so the empty last column in the output shows that it was held
  // back.
  t.FieldByName("Verborgen")->SetAsString("geheim");
  t.FieldByName("Naam")->SetAsString("a;b");
  t.Post();
  // Keeps the third record out of the expected text.
  t.SetSaveLimit(2);
  t.WriteWithFormat(&out, &g);
  // A value that holds the delimiter is enclosed, also when only strings
  // would be.
  EXPECT_EQ(StreamText(out), "\"Naam\";\"N\";\"Verborgen\"\r\n\"a;b\";\"1;x\";\r\n\r\nb;\"22;x\";\r\n\r\n");
}

}  // namespace
