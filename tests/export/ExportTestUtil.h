// Helpers shared by the export tests: tables made by appending records,
// a reader of the worksheet's record stream, and scoped process settings.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/TempTree.h"
#include "export/DsExportToXLS.h"
#include "framework/base/Seams.h"
#include "memtable/mdMemTable.h"

namespace kelnor::test {

// The five fields of a list export.
inline void DefineListFields(TmdMemTable& t) {
  t.FieldDefs()->Add("Bestandsnaam", ftString, 80);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  t.FieldDefs()->Add("Extensie", ftString, 10);
  t.FieldDefs()->Add("Pad", ftString, 80);
}

// Row i of the list table: sizes below and above the 16-bit integer range.
inline void AppendListRow(TmdMemTable& t, int i) {
  t.Append();
  t.FieldByName("Bestandsnaam")->SetAsString("bestand" + IntToStr(i) + ".txt");
  t.FieldByName("Datum")->SetAsDateTime(EncodeDate(2024, 1, 1) + i + EncodeTime(10, 30, 15, 0));
  t.FieldByName("Grootte")->SetAsInteger(i % 2 ? 1000 * i : 70000 + i);
  t.FieldByName("Extensie")->SetAsString(".txt");
  t.FieldByName("Pad")->SetAsString("C:\\map" + IntToStr(i % 3) + "\\");
  t.Post();
}

inline void FillListTable(TmdMemTable& t, int rows) {
  DefineListFields(t);
  t.Open();
  for (int i = 1; i <= rows; ++i) AppendListRow(t, i);
}

// Two rows of every column type the program's tables use.
// A table of the readers' edges: a path of 300 characters, longer than a
// BIFF2 label holds, and dates outside a 16-bit day number; the path.
inline AnsiString FillEdgesTable(TmdMemTable& t) {
  t.FieldDefs()->Add("Pad", ftString, 400);
  t.FieldDefs()->Add("Dag", ftDate);
  t.FieldDefs()->Add("Moment", ftDateTime);
  t.Open();
  AnsiString path = "C:";
  for (int i = 0; path.size() < 300; ++i) path += "\\map" + IntToStr(i);
  path = path.substr(0, 300);
  for (TDateTime day : {EncodeDate(2100, 1, 1), EncodeDate(1899, 12, 31), EncodeDate(2079, 6, 7)}) {
    t.Append();
    t.FieldByName("Pad")->SetAsString(path);
    t.FieldByName("Dag")->SetAsDateTime(day);
    t.FieldByName("Moment")->SetAsDateTime(day + EncodeTime(12, 0, 0, 0));
    t.Post();
  }
  return path;
}

inline void FillTypesTable(TmdMemTable& t) {
  t.FieldDefs()->Add("Naam", ftString, 20);
  t.FieldDefs()->Add("Aantal", ftInteger);
  t.FieldDefs()->Add("Groot", ftInteger);
  t.FieldDefs()->Add("Bedrag", ftFloat);
  t.FieldDefs()->Add("Prijs", ftCurrency);
  t.FieldDefs()->Add("Dag", ftDate);
  t.FieldDefs()->Add("Moment", ftDateTime);
  t.FieldDefs()->Add("Tijd", ftTime);
  t.FieldDefs()->Add("Actief", ftBoolean);
  t.Open();
  for (int i = 1; i <= 2; ++i) {
    t.Append();
    t.FieldByName("Naam")->SetAsString(i == 1 ? "caf\xE9" : "Zo\xEB");
    t.FieldByName("Aantal")->SetAsInteger(i * 7);
    t.FieldByName("Groot")->SetAsInteger(i == 1 ? 123456 : -5);
    t.FieldByName("Bedrag")->SetAsFloat(i * 1.25);
    t.FieldByName("Prijs")->SetAsFloat(i * 10.5);
    t.FieldByName("Dag")->SetAsDateTime(EncodeDate(2024, 2, 28) + i);
    t.FieldByName("Moment")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0) + i);
    t.FieldByName("Tijd")->SetAsDateTime(EncodeTime(6 * i, 15, 0, 0));
    t.FieldByName("Actief")->SetAsBoolean(i == 1);
    t.Post();
  }
}

// One record of the worksheet stream.
struct XlsRecord {
  uint16_t Code = 0;
  std::string Data;
  // The readers fail the test, and give 0, for bytes the record does not
  // have: a short record is a finding, never a read past its end.
  bool Has(size_t at, size_t n) const {
    if (at + n <= Data.size()) return true;
    ADD_FAILURE() << "record " << Code << " of " << Data.size() << " bytes read at " << at << "+" << n;
    return false;
  }
  uint16_t U16(size_t at) const {
    if (!Has(at, 2)) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(Data[at]) | (static_cast<uint8_t>(Data[at + 1]) << 8));
  }
  uint8_t U8(size_t at) const { return Has(at, 1) ? static_cast<uint8_t>(Data[at]) : 0; }
  double F64(size_t at) const {
    double d = 0;
    if (Has(at, 8)) std::memcpy(&d, Data.data() + at, 8);
    return d;
  }
  // A label's text: the BIFF2 LABEL's 8-bit length or the BIFF3/4 one's 16.
  std::string Label() const {
    const size_t n = Code == 0x0204 ? U16(6) : U8(7);
    return Has(8, n) ? Data.substr(8, n) : std::string();
  }
  // A BIFF3/4 cell (NUMBER, LABEL) names its XF; a BIFF2 one has three
  // attribute bytes instead.
  bool NamesXF() const { return Code == 0x0203 || Code == 0x0204; }
};

// Splits the bytes into records; a record running past the end fails the test.
inline std::vector<XlsRecord> ReadRecords(const std::string& bytes) {
  std::vector<XlsRecord> out;
  size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    XlsRecord r;
    r.Code = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos]) | (static_cast<uint8_t>(bytes[pos + 1]) << 8));
    size_t len = static_cast<uint8_t>(bytes[pos + 2]) | (static_cast<uint8_t>(bytes[pos + 3]) << 8);
    EXPECT_LE(pos + 4 + len, bytes.size()) << "record at " << pos << " runs past the end";
    r.Data = bytes.substr(pos + 4, len);
    out.push_back(r);
    pos += 4 + len;
  }
  EXPECT_EQ(pos, bytes.size());
  return out;
}

inline std::vector<XlsRecord> RecordsOf(const std::vector<XlsRecord>& all, uint16_t code) {
  std::vector<XlsRecord> out;
  for (const auto& r : all)
    if (r.Code == code) out.push_back(r);
  return out;
}

// The cell records (BIFF2 BLANK, INTEGER, NUMBER, LABEL; BIFF3/4 NUMBER,
// LABEL) at a row and column.
inline const XlsRecord* CellAt(const std::vector<XlsRecord>& all, int row, int col) {
  for (const auto& r : all)
    if (((r.Code >= 1 && r.Code <= 4) || r.NamesXF()) && r.U16(0) == row && r.U16(2) == col) return &r;
  return nullptr;
}

// The BIFF4 XF record a BIFF3/4 cell names (null when there is none).
inline const XlsRecord* XFOf(const std::vector<XlsRecord>& all, const XlsRecord& cell) {
  size_t index = cell.U16(4);
  for (const auto& r : all)
    if (r.Code == 0x0443 && index-- == 0) return &r;
  return nullptr;
}

// The cell that a test goes on to read: a missing one fails the test and
// reads as an empty record instead of ending the program.
inline const XlsRecord& Cell(const std::vector<XlsRecord>& all, int row, int col) {
  if (const XlsRecord* r = CellAt(all, row, col)) return *r;
  ADD_FAILURE() << "no cell at row " << row << ", column " << col;
  static const XlsRecord missing;
  return missing;
}

// The code of the last record (0, failing the test, when there is none).
inline uint16_t LastCode(const std::vector<XlsRecord>& all) {
  if (!all.empty()) return all.back().Code;
  ADD_FAILURE() << "no records";
  return 0;
}

// The first record of a kind that a test goes on to read, the same way.
inline XlsRecord FirstOf(const std::vector<XlsRecord>& all, uint16_t code) {
  for (const auto& r : all)
    if (r.Code == code) return r;
  ADD_FAILURE() << "no record " << code;
  return XlsRecord{};
}

// Process-wide number and date settings for a block, restored afterwards.
class ScopedFormat {
 public:
  ScopedFormat() : saved_(FormatSettings()) {}
  ~ScopedFormat() { FormatSettings() = saved_; }
  ScopedFormat(const ScopedFormat&) = delete;
  ScopedFormat& operator=(const ScopedFormat&) = delete;
  // The users' Dutch settings, fixed so that the bytes do not depend on
  // the machine.
  static void Dutch() {
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.DateSeparator = '-';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "d-M-yyyy";
    fs.LongTimeFormat = "H:mm:ss";
    fs.ShortTimeFormat = "H:mm";
    fs.CurrencyString = "\x80";  // the euro sign in code page 1252
    fs.CurrencyFormat = 2;
  }

 private:
  TFormatSettings saved_;
};

// Message boxes recorded instead of shown.
class RecordedMessages {
 public:
  RecordedMessages() {
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString&, UINT flags) {
      Texts.push_back(text);
      Flags.push_back(flags);
      return IDOK;
    };
  }
  std::vector<AnsiString> Texts;
  std::vector<UINT> Flags;

 private:
  TSeamGuard guard_;
};

// An export component set up as the main form sets it, without the
// progress window and messages unless a test asks for them.
inline void SetUpLikeMainForm(TDsExportToXLS& x, TDataSet* ds, const AnsiString& fileName) {
  TDseDataFormats* df = x.DataFormats();
  df->DateOrder = doDMY;
  df->DateSeparator = '-';
  df->TimeSeparator = ':';
  df->FourDigitYear = true;
  df->LeadingZerosInDate = true;
  df->ThousandSeparator = '.';
  df->DecimalSeparator = ',';
  df->CurrencyString = "\x80";
  df->UseRegionalSettings = true;
  x.SetKeyGenerator("Kelnor 2.1");
  x.SetTitleStatus("Exporting...");
  x.SetDataSet(ds);
  x.SetColumnSource(csDataSet);
  x.SetAddTitle(true);
  x.SetCharacterSet(csANSI_WINDOWS);
  x.ExportStyle()->SetStyle(esNormal);
  x.ExportStyle()->OddColor = 0xF0FBFF;
  x.ExportStyle()->EvenColor = 0xC0C0C0;
  x.SetUserName("Wib");
  x.SetFileName(fileName);
  x.SetAnimatedStatus(false);
}

// The folder the shell-level check reads.
inline AnsiString WrittenFolder() {
  ForceDirectories("written");
  char full[MAX_PATH];
  GetFullPathNameA("written", MAX_PATH, full, nullptr);
  return AnsiString(full) + "\\";
}

}  // namespace kelnor::test
