#include "app/SpreadsheetExport.h"

#include "export/DseDataEngines.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "support/FileRoutines.h"

namespace kelnor {

namespace {
constexpr TColor kCream = 0xF0FBFF;
constexpr int kListColumnWidth = 80;
}  // namespace

KELNOR_IMPLEMENT(TSpreadsheetExport, TComponent)

TSpreadsheetExport::TSpreadsheetExport(TComponent* owner) : TComponent(owner) {
  MemTable = new TmdMemTable(this);
  MemTable->SetName("MemTable");
  MemTable->SetLanguageID(19);
  MemTable->SetSubLanguageID(1);

  sfCSV = new TmdCSVStreamFormat(this);
  sfCSV->CommentChar = 0;
  sfCSV->EscapeChar = '%';
  sfCSV->DefaultStringFieldSize = 32767;
  sfCSV->CSVQuote = '"';
  sfCSV->SetCSVFieldDelimiter(',');
  sfCSV->CSVRecordDelimiter = ',';
  sfCSV->CSVTrueString = "True";
  sfCSV->CSVFalseString = "False";
  // The rows file holds dates and numbers in the user's format.
  sfCSV->sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
  sfCSV->sfData = sfLoadData;
  sfCSV->sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
  sfCSV->sfBlobs = sfSaveBlobs | sfLoadBlobs;
  sfCSV->sfDef = sfSaveDef | sfLoadDef;
  sfCSV->sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
  sfCSV->sfFiltered = sfSaveFiltered;
  sfCSV->sfIgnoreRange = sfSaveIgnoreRange;
  sfCSV->sfIgnoreMasterDetail = sfSaveIgnoreMasterDetail;
  sfCSV->sfFieldKind = sfSaveFieldKind;
  sfCSV->sfFromStart = sfLoadFromStart;

  DsExport = new TDsExportToXLS(this);
  TDseDataFormats* df = DsExport->DataFormats();
  df->DateOrder = doDMY;
  df->DateSeparator = '-';
  df->TimeSeparator = ':';
  df->FourDigitYear = true;
  df->LeadingZerosInDate = true;
  df->ThousandSeparator = '.';
  df->DecimalSeparator = ',';
  df->CurrencyString = "\x80";  // the euro sign in code page 1252
  df->BooleanTrue = "True";
  df->BooleanFalse = "False";
  df->UseRegionalSettings = true;
  DsExport->SetKeyGenerator("Kelnor 2.1");
  DsExport->SetTitleStatus("Exporting...");
  DsExport->SetDataSet(MemTable);
  DsExport->SetColumnSource(csDataSet);
  DsExport->SetAddTitle(true);
  DsExport->SetCharacterSet(csANSI_WINDOWS);
  DsExport->ExportStyle()->SetStyle(esNormal);
  DsExport->ExportStyle()->OddColor = kCream;
  DsExport->ExportStyle()->EvenColor = clSilver;
  DsExport->SetUserName("Wib");
}

template <class Body>
void TSpreadsheetExport::RunWithTempFile(TStrings* paths, Body body) {
  ResetMemTable();
  const AnsiString temp = TempFileName();
  auto cleanup = ScopeExit([&] {
    if (FileExists(temp)) DeleteFileOrRecycle(temp, true);
    ResetMemTable();
  });
  WriteSpreadsheetRowsFile(temp, paths);
  body(temp);
}

bool TSpreadsheetExport::ExportToXlsFile(const AnsiString& fileName, TStrings* paths) {
  bool completed = false;
  RunWithTempFile(paths, [&](const AnsiString& temp) {
    LoadCsvIntoMemTable(temp, ",");
    DsExport->SetDataEngine(nullptr);
    DsExport->SetDataSet(MemTable);
    DsExport->SetColumnSource(csDataSet);
    DsExport->SetFileName(fileName);
    // The name and folder fields hold any Windows path, but their columns
    // keep the width that suits a list, not one of 260 characters.
    auto columns = ScopeExit([&] { DsExport->Columns()->Clear(); });
    {
      TDseDatasetDataEngine engine;
      engine.SetDataset(MemTable);
      engine.FillColumns(DsExport->Columns(), DsExport->Bands(), DsExport->RightToLeft());
    }
    for (int i = 0; i < DsExport->Columns()->Count(); ++i) {
      TDseColumn* c = DsExport->Columns()->Items(i);
      if (c->FieldName() == "Bestandsnaam" || c->FieldName() == "Pad") c->SetWidth(kListColumnWidth);
    }
    DsExport->RunExport();
    completed = DsExport->Statistic()->Result == erCompleted;
  });
  return completed;
}

void TSpreadsheetExport::LoadCsvIntoMemTable(const AnsiString& file, const AnsiString& separator) {
  const char sep = separator.empty() ? ',' : separator[0];
  sfCSV->CSVQuote = '"';
  sfCSV->SetCSVFieldDelimiter(sep);
  sfCSV->CSVRecordDelimiter = sep;
  sfCSV->sfNoHeader = 0;
  MemTable->FieldDefs()->Clear();
  // Wide enough for any Windows path, and a size of 2 GiB or more loads.
  MemTable->FieldDefs()->Add("Bestandsnaam", ftString, MAX_PATH);
  MemTable->FieldDefs()->Add("Datum", ftDateTime);
  MemTable->FieldDefs()->Add("Grootte", ftLargeint);
  MemTable->FieldDefs()->Add("Extensie", ftString, 10);
  MemTable->FieldDefs()->Add("Pad", ftString, MAX_PATH);
  MemTable->Open();
  MemTable->LoadFileWithFormat(file, sfCSV);
}

void TSpreadsheetExport::ResetMemTable() {
  try {
    MemTable->Close();
    MemTable->ClearRecords();
    MemTable->FieldDefs()->Clear();
    MemTable->SetActive(false);
  } catch (const Exception&) {
    // Emptying a table that is half set up must not hide the export's own error.
  }
}

}  // namespace kelnor
