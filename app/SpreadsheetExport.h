// The spreadsheet export of a shown list: the list goes to "_temp_.csv" in
// the settings folder, is loaded from there into a memory table through its
// CSV format, and the table is written either into Excel by automation or,
// when Excel is not installed, as a native .xls file. The temporary file
// goes to the Recycle Bin afterwards, whatever happened.
#pragma once

#include "app/ListExport.h"
#include "export/DsExportToXLS.h"
#include "export/xlExcelExport.h"
#include "memtable/mdMemTable.h"
#include "memtable/mdStreamFormat.h"

namespace kelnor {

// What the export takes from the main window.
struct TSpreadsheetExportSettings {
  AnsiString SettingsFolder;     // with its trailing backslash
  int ExcelOutputType = 0;       // rgExcelOutPutTypes
  bool ExcelVisible = true;      // Excel stays shown after the export
  TListCaptions Captions;        // header and footer lines of the Excel sheet
};

class TSpreadsheetExport : public TComponent {
  KELNOR_CLASS(TSpreadsheetExport, TComponent)
 public:
  explicit TSpreadsheetExport(TComponent* owner = nullptr);

  TSpreadsheetExportSettings Settings;

  // The main window's table, its CSV format and the native writer.
  TmdMemTable* MemTable;
  TmdCSVStreamFormat* sfCSV;
  TDsExportToXLS* DsExport;
  TxlExcelExport* xlExcelExport;

  AnsiString TempFileName() const { return Settings.SettingsFolder + "_temp_.csv"; }

  // The native path: fileName already carries its extension. Returns true
  // when the writer completed the file. A missing listed file raises the
  // date error before anything is written.
  bool ExportToXlsFile(const AnsiString& fileName, TStrings* paths);

  // The Excel path: Excel writes and saves the workbook. Its errors are
  // shown in a message naming the file. A missing listed file raises the
  // date error before anything is written.
  void ExportToExcel(const AnsiString& fileName, TStrings* paths);
  void ExcelWorkbookOut(const AnsiString& fileName);
  // Saves in the file type chosen for Excel; returns the name saved.
  AnsiString SaveExcelWorkbook(const AnsiString& fileName);

  // Rewrites the written worksheet as a workbook whose texts are UTF-16,
  // path texts turned back into their letters. A worksheet the conversion
  // refuses, or a failed write, leaves the worksheet as written and tells
  // the user so.
  static void RewriteAsWorkbook(const AnsiString& fileName);

  void LoadCsvIntoMemTable(const AnsiString& file, const AnsiString& separator);
  void ResetMemTable();

 private:
  // Whether a path of the list holds a character outside the code page.
  static bool HoldsWideNames(TStrings* paths);
  // Writes the temporary rows file and runs body; the temporary file goes
  // to the Recycle Bin and the table is emptied on every way out.
  template <class Body>
  void RunWithTempFile(TStrings* paths, Body body);
};

}  // namespace kelnor
