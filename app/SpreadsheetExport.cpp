#include "app/SpreadsheetExport.h"

#include "app/Dialogs.h"
#include "export/DseDataEngines.h"
#include "export/XlsBiff8.h"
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

  xlExcelExport = new TxlExcelExport(this);
  // The fonts keep the name of the form they sit on.
  for (TxlFont* f : {xlExcelExport->FontHeader(), xlExcelExport->FontTitles(), xlExcelExport->FontData(),
                     xlExcelExport->FontSummary(), xlExcelExport->FontFooter(), xlExcelExport->FontGroup()})
    f->SetName("Tahoma");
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
    // The worksheet holds its texts in the code page; a list with names
    // outside it becomes a workbook, whose texts keep every letter.
    if (completed && HoldsWideNames(paths)) RewriteAsWorkbook(fileName);
    // A worksheet cell holds a limited text; the user hears of any cut.
    if (completed && DsExport->CutTexts() > 0)
      KelnorMessage("In " + IntToStr(DsExport->CutTexts()) + " cel(len) van \"" + fileName +
                        "\" was de tekst langer dan " + IntToStr(TDsExportToXLS::MaxLabelLength) +
                        " tekens; die tekst is ingekort.",
                    kmWarning);
  });
  return completed;
}

bool TSpreadsheetExport::HoldsWideNames(TStrings* paths) {
  for (int i = 0; i < paths->Count(); ++i)
    if (HoldsWideName(paths->Get(i))) return true;
  return false;
}

void TSpreadsheetExport::RewriteAsWorkbook(const AnsiString& fileName) {
  std::vector<uint8_t> workbook;
  {
    TMemoryStream worksheet;
    worksheet.LoadFromFile(fileName);
    try {
      workbook = Biff4ToBiff8(static_cast<const uint8_t*>(worksheet.Memory()),
                              static_cast<size_t>(worksheet.Size()), true);
    } catch (const EXlsConversionError& e) {
      // The worksheet as written stays: whole, with such letters as "<U+hex>".
      KelnorMessage("\"" + fileName + "\" is als werkblad geschreven, met tekens buiten de codetabel als \"<U+...>\": " +
                        e.Message(),
                    kmWarning);
      return;
    }
  }
  // Written beside the worksheet first and then put in its place, so that
  // a failed write leaves the worksheet whole.
  const AnsiString part = fileName + ".~wb";
  try {
    {
      TFileStream out(part, fmCreate);
      out.WriteBuffer(workbook.data(), static_cast<int64_t>(workbook.size()));
    }
    // By their real names: the list's name may hold characters the code page lacks.
    if (!MoveFileExW(WidePathOf(part).c_str(), WidePathOf(fileName).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      RaiseLastOSError(GetLastError());
  } catch (const Exception& e) {
    DeleteFileW(WidePathOf(part).c_str());
    KelnorMessage("\"" + fileName + "\" is als werkblad geschreven, met tekens buiten de codetabel als \"<U+...>\": " +
                      e.Message(),
                  kmWarning);
  }
}

namespace {
// The file types offered for Excel: the extension added and the save kind.
struct TExcelFileType {
  const char* Ext;
  int Kind;
};
TExcelFileType ExcelFileType(int item) {
  static const TExcelFileType types[] = {{"", 0}, {".xlsx", 1}, {".xls", 3}, {".xls", 6}};
  return types[item >= 0 && item < 4 ? item : 0];
}
}  // namespace

void TSpreadsheetExport::ExportToExcel(const AnsiString& fileName, TStrings* paths) {
  RunWithTempFile(paths, [&](const AnsiString& temp) {
    // Every running Excel is asked to close, so that the export works in
    // an Excel of its own.
    TxlExcelExport::CloseRunningExcel();
    LoadCsvIntoMemTable(temp, ",");
    ExcelWorkbookOut(fileName);
  });
}

void TSpreadsheetExport::ExcelWorkbookOut(const AnsiString& fileName) {
  if (!MemTable->Active()) {
    KelnorMessage("Dataset is niet actief, probeer het nog een keer", kmWarning);
    return;
  }
  const TColor band = RGB(55, 84, 103);
  const TColor text = RGB(255, 228, 181);
  TxlExcelExport* x = xlExcelExport;
  try {
    x->ResetOptions(63);
    x->ExcelVisible = Settings.ExcelVisible;
    x->SetDataset(MemTable);
    x->ApplyWorksheetName("leeg");
    x->ConnectTo = ctNewExcel;
    TStringList header;
    header.Add(Settings.Captions.ListTitle);
    x->SetHeaderText(&header);
    x->BorderHeader()->BackColor = band;
    x->FontHeader()->SetSize(14);
    x->FontHeader()->SetColor(text);
    x->FontHeader()->Alignment = haCenter;
    x->FontHeader()->VerticalAlignment = vaCenter;
    TStringList footer;
    for (const AnsiString& line : {AnsiString(), Settings.Captions.ListSubTitle, Settings.Captions.CreatedWithText,
                                   Settings.Captions.CreatedOnText, AnsiString()})
      footer.Add(line);
    x->SetFooterText(&footer);
    x->MergeFooterCells = true;
    x->BorderFooter()->BackColor = band;
    x->FontFooter()->SetSize(9);
    x->FontFooter()->SetColor(text);
    x->FontFooter()->Alignment = haCenter;
    x->FontFooter()->VerticalAlignment = vaCenter;
    x->WriteToExcel();

    x->Range("A1", "E1").Set("RowHeight", 45);
    x->Range("A2", "E2").GetObject("Interior").Set("Color", static_cast<int>(RGB(234, 234, 234)));
    x->Range("A2", "E2").GetObject("Font").Set("Size", 13);
    x->Range("A2", "E2").GetObject("Borders").Set("Color", static_cast<int>(RGB(209, 216, 229)));
    x->Range("A2", "E2").GetObject("EntireColumn").Call("AutoFit");
    x->Range("A2", "E2").GetObject("EntireRow").Set("HorizontalAlignment", 3);
    TAutoObject window = x->Application().GetObject("ActiveWindow");
    window.Set("FreezePanes", false);
    window.Set("SplitRow", 2);
    SaveExcelWorkbook(fileName);
  } catch (const Exception& e) {
    // Excel missing after all, an automation failure or a refused save:
    // the user learns that the file was not written, and why.
    const AnsiString target = fileName + ExcelFileType(Settings.ExcelOutputType).Ext;
    KelnorMessage("Het Excel-bestand \"" + target + "\" is niet gemaakt: " + e.Message(), kmError);
  }
}

AnsiString TSpreadsheetExport::SaveExcelWorkbook(const AnsiString& fileName) {
  const TExcelFileType type = ExcelFileType(Settings.ExcelOutputType);
  const AnsiString name = fileName + type.Ext;
  xlExcelExport->SaveWorkbook(name, type.Kind);
  return name;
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
    xlExcelExport->ReleaseExcel(false);
    MemTable->Close();
    MemTable->ClearRecords();
    MemTable->FieldDefs()->Clear();
    MemTable->SetActive(false);
  } catch (const Exception&) {
    // Emptying a table that is half set up must not hide the export's own error.
  }
}

}  // namespace kelnor
