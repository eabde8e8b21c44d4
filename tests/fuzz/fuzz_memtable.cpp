// Seeded mutations of the memory table's two parsers: the CSV format with
// the table definition it carries (as a saved table, as the spreadsheet
// export's temporary file and with the layout taken from the header), and
// filter expressions over a table of every kind of field. Each input ends
// in a table or in the data layer's documented error, within its time and
// memory, with the load's finishing step run; a table that loaded is
// written and read back with the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FuzzSupport.h"
#include "framework/base/Stream.h"
#include "framework/data/FormatSettings.h"
#include "memtable/mdMemTable.h"
#include "memtable/mdStreamFormat.h"

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

// The errors a CSV load documents: the data layer's (no format, unknown
// types, bad sizes, a field that does not take the value) and the text
// conversions of a bad number or date.
bool CsvDocumented(const Exception& e) {
  return dynamic_cast<const EDatabaseError*>(&e) || dynamic_cast<const EConvertError*>(&e);
}

// Filters add the platform's errors of the values they compute with: a
// variant operation on values that do not mix, integer and float faults,
// and the array bounds of a list of more than 51 values.
bool FilterDocumented(const Exception& e) {
  return CsvDocumented(e) || dynamic_cast<const EVariantError*>(&e) || dynamic_cast<const EIntError*>(&e) ||
         dynamic_cast<const EMathError*>(&e);
}

void DefineMixed(TmdMemTable& t) {
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("Aantal", ftInteger);
  t.FieldDefs()->Add("Prijs", ftFloat);
  t.FieldDefs()->Add("Actief", ftBoolean);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Bytes", ftVarBytes, 8);
  t.FieldDefs()->Add("Vast", ftBytes, 3);
  t.FieldDefs()->Add("Notitie", ftMemo);
  t.FieldDefs()->Add("Tekst", ftWideString, 12);
  t.FieldDefs()->Add("Klein", ftSmallint);
  t.FieldDefs()->Add("Geld", ftCurrency);
}

void FillMixed(TmdMemTable& t) {
  t.AppendRecord({Variant("Appel, rood"), Variant(3), Variant(1.5), Variant(true),
                  Variant::FromDate(EncodeDate(2021, 12, 31) + EncodeTime(8, 30, 0, 0)), Variant(AnsiString("abc")),
                  Variant(AnsiString("\1\0\2", 3)), Variant("regel 1\r\nregel \"2\" 100%"), Variant(L"\x20AC caf\xE9"),
                  Variant(-7), Variant(2.25)});
  t.AppendRecord({Variant("Peer"), Variant::Null(), Variant::Null(), Variant(false), Variant::Null(), Variant::Null(),
                  Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
  t.AppendRecord({Variant(""), Variant(-2147483647 - 1), Variant(-0.001), Variant::Null(),
                  Variant::FromDate(EncodeDate(1899, 12, 30)), Variant(AnsiString("")), Variant::Null(),
                  Variant(""), Variant(L""), Variant(32767), Variant(0.0)});
}

AnsiString Text(TMemoryStream& s) { return AnsiString(static_cast<const char*>(s.Memory()), size_t(s.Size())); }

// Every stored field's text of every record, for a round trip's
// comparison. A calculated or lookup field (a hostile definition may make
// one) is not saved by the format's defaults: it is none of the values the
// save writes and the load reads.
std::vector<std::vector<WideString>> Values(TmdMemTable& t) {
  std::vector<std::vector<WideString>> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    std::vector<WideString> row;
    for (int i = 0; i < t.FieldCount(); ++i) {
      TField* f = t.Fields()->Fields(i);
      if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
      row.push_back((f->IsNull() ? L"null:" : L"") + f->AsWideString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Names the format cannot carry through a save and a load (taken from a
// hostile definition or from the first line of a file read with its layout
// from the header): one like a marker makes a header that reads back as
// that marker, an "=" in a name moves the split between the name and the
// type, and two fields with one display name share one column of the
// header, which maps to the first of them. Such tables are not written
// and read back.
bool CannotRoundTrip(TmdMemTable& t) {
  std::vector<AnsiString> shown;
  for (int i = 0; i < t.FieldCount(); ++i) {
    TField* f = t.Fields()->Fields(i);
    const AnsiString name = f->FieldName();
    if (name.rfind("@@", 0) == 0 || name.find('=') != AnsiString::npos) return true;
    const AnsiString label = UpperCase(f->DisplayName());
    if (std::find(shown.begin(), shown.end(), label) != shown.end()) return true;
    shown.push_back(label);
  }
  return false;
}

// The three ways the program and its tests use the format.
enum class TCsvUse { SavedTable, ExportFile, AutoLayout };

void Prepare(TCsvUse use, TmdCSVStreamFormat& f, TmdMemTable& t) {
  switch (use) {
    case TCsvUse::SavedTable: break;
    case TCsvUse::ExportFile:
      // The main window's format, loading the export's temporary file into
      // a table whose fields are set up beforehand.
      f.DefaultStringFieldSize = 32767;
      f.sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
      f.sfData = sfLoadData;
      f.sfFieldKind = sfSaveFieldKind;
      t.FieldDefs()->Add("Bestandsnaam", ftString, MAX_PATH);
      t.FieldDefs()->Add("Datum", ftDateTime);
      t.FieldDefs()->Add("Grootte", ftLargeint);
      t.FieldDefs()->Add("Extensie", ftString, 10);
      t.FieldDefs()->Add("Pad", ftString, MAX_PATH);
      t.Open();
      break;
    case TCsvUse::AutoLayout:
      f.sfDef = sfAutoLayoutDef;
      f.SetCSVFieldDelimiter(';');
      break;
  }
}

std::vector<Bytes> CsvSeeds() {
  std::vector<Bytes> seeds;
  for (bool withIndex : {false, true}) {
    TmdMemTable t;
    DefineMixed(t);
    if (withIndex) t.IndexDefs()->Add("ixNaam", "Naam", ixCaseInsensitive | ixDescending);
    t.Open();
    FillMixed(t);
    t.FieldByName("Naam")->SetRequired(true);
    t.FieldByName("Prijs")->SetVisible(false);
    TmdCSVStreamFormat f;
    if (withIndex) f.CSVQuote = '\'';
    TMemoryStream s;
    t.WriteWithFormat(&s, &f);
    seeds.push_back(ToBytes(Text(s)));
  }
  seeds.push_back(ToBytes("\r\na.jpg,31-12-2021 8:30:00,12,.jpg,C:\\map\\\r\n\"b, c.tif\",1-1-2000,\"3000000000\",.tif,"
                          "\"C:\\map, twee\\\"\r\nx,,,,\r\n"));
  seeds.push_back(ToBytes("Naam;Pad;Extra\r\nEen;C:\\een.txt;1\r\n\"Twee;\"\"drie\"\"\";;\r\n"));
  return seeds;
}

const std::vector<std::string> kCsvTokens = {
    "@@TABLEDEF START@@\r\n", "@@TABLEDEF END@@\r\n", "@@INDEXDEF START@@\r\n", "@@INDEXDEF END@@\r\n",
    "\"@@FILE VERSION@@\",251\r\n", "\"X=String,20\"\r\n", "\"Y=Bytes,4\"\r\n", "\"Z=WideString,10\"\r\n",
    "\"A=AutoInc,0\"\r\n", "\"B=Blob,0\"\r\n", "\"C=FixedChar,3\"\r\n", "\"D=BCD,4\"\r\n", "\"E=Guid,38\"\r\n",
    "\"ix=\"\"X;Y\"\",\"\"ix\"\",UNIQ\"\r\n", ",REQ", ",RO", ",INV", ",Calculated", ",Lookup", "%", "%c%n", "%0",
    "\"\"", "\"", ",", ";", "\r\n", "\r\n\r\n", "True", "False", "31-12-2021", "1,5", "1e400", "NaN"};

}  // namespace

TEST(FuzzCsv, MutatedFilesEndInATableOrTheDataLayersError) {
  TMutator mutate(CsvSeeds(), kCsvTokens, true, 20261213);
  TInputWatch watch("csv");
  TTally tally;
  const int count = InputCount(600);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const Bytes input = InputOf([&] { return n < int(mutate.Seeds().size()) ? mutate.Seeds()[size_t(n)] : mutate.Next(); });
    const TCsvUse use = TCsvUse(n % 3);
    watch.Begin(input);
    ++tally.inputs;
    try {
      TmdMemTable t;
      TmdCSVStreamFormat f;
      Prepare(use, f, t);
      TMemoryStream s;
      s.WriteBuffer(input.data(), int64_t(input.size()));
      bool loaded = false;
      try {
        t.LoadStreamWithFormat(&s, &f);
        loaded = true;
        ++tally.accepted;
      } catch (const Exception& e) {
        if (!CsvDocumented(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
        ++tally.refused;
      }
      // The entry point's time and memory; the checks below are the test's.
      const std::string problem = watch.End();
      if (!problem.empty()) fail(input, problem);
      // The finishing step ran either way.
      if (t.ControlsDisabled()) fail(input, "controls left disabled");
      if (loaded && t.Active() && !CannotRoundTrip(t)) {
        // Written and read back: the same values.
        const auto before = Values(t);
        TMemoryStream again;
        TmdCSVStreamFormat g;
        t.WriteWithFormat(&again, &g);
        TmdMemTable back;
        back.LoadStreamWithFormat(&again, &g);
        if (Values(back) != before) fail(input, "a round trip changed the values");
      }
    } catch (const Exception& e) {
      fail(input, std::string("after the load: ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  tally.Print("csv", watch.SlowestMs());
  tally.ExpectBothKinds();
}

namespace {

std::vector<Bytes> FilterSeeds() {
  std::vector<Bytes> seeds;
  for (const char* s :
       {"Naam = 'abc*'", "Aantal > 1000 OR Aantal IS NULL", "UPPER(Naam) = 'PEER'", "Naam IN ('Peer', 'Appel')",
        "YEAR(Datum) = 2021", "SUBSTRING(Pad, 1, 3) = 'C:\\'", "NOT (Actief = True) AND Prijs < 2.5",
        "Naam LIKE '*e?r*' OR [Naam] = 'x'", "Prijs * 2 + Aantal / 3 - 1 >= 0", "TRIM(Naam) <> LOWER(Pad)",
        "DATE(Datum) = DATE('31-12-2021', 'd-m-yyyy') AND HOUR(Datum) = 8", "Aantal MOD 2 = 1 /* oneven */",
        "Tekst = 'caf\xE9' OR TIME(Datum) > 0.5", "MONTH(GETDATE()) > 0 AND Naam IS NOT NULL",
        "SUBSTRING(Naam, '2,3') = 'ppe'", "Aantal IN (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "-Aantal < 0 AND Actief"})
    seeds.push_back(ToBytes(s));
  return seeds;
}

const std::vector<std::string> kFilterTokens = {
    "(", ")", " AND ", " OR ", " NOT ", "UPPER(", "LOWER(", "SUBSTRING(", "TRIMLEFT(", "YEAR(", "SECOND(",
    "DATE(", "TIME(", "GETDATE()", "'", "''", "[", "]", "NULL", " IS NULL", " IS NOT NULL", " IN (", ",", "*",
    "?", "/*", "*/", "Naam", "Aantal", "Datum", "Prijs", "Actief", "Notitie", "Bytes", "-", "+", "/", " LIKE ",
    "=", "<>", ">=", "<", "1e308", "0.5", "'31-12-2021'", "1,5", "ONBEKEND(", "\t", "\x01"};

}  // namespace

TEST(FuzzFilter, MutatedExpressionsEndInAFilterOrTheirError) {
  TmdMemTable t;
  DefineMixed(t);
  t.FieldDefs()->Add("Pad", ftString, 40);
  t.Open();
  FillMixed(t);
  t.First();
  t.Edit();
  t.FieldByName("Pad")->SetAsString("C:\\map\\a.jpg");
  t.Post();
  TMutator mutate(FilterSeeds(), kFilterTokens, true, 4711);
  TInputWatch watch("filter");
  TTally tally;
  const int count = InputCount(2500);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const Bytes input = InputOf([&] { return n < int(mutate.Seeds().size()) ? mutate.Seeds()[size_t(n)] : mutate.Next(); });
    watch.Begin(input);
    ++tally.inputs;
    try {
      t.SetFilteredValue(false);
      t.SetFilterOptionsValue(n % 4 == 1 ? TFilterOptions(foCaseInsensitive) : n % 4 == 3 ? TFilterOptions(foNoPartialCompare) : 0u);
      try {
        t.SetFilter(ToString(input));
        t.SetFilteredValue(true);
        int seen = 0;
        for (t.First(); !t.Eof(); t.Next()) ++seen;
        if (seen != t.RecordCount()) fail(input, "the filtered walk and the count differ");
        ++tally.accepted;
      } catch (const Exception& e) {
        if (!FilterDocumented(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
        ++tally.refused;
      }
      // The table stays usable, unfiltered.
      t.SetFilteredValue(false);
      t.SetFilter("");
      if (t.RecordCount() != 3) fail(input, "records lost");
    } catch (const Exception& e) {
      fail(input, std::string("after the filter: ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  tally.Print("filter", watch.SlowestMs());
  tally.ExpectBothKinds();
}
