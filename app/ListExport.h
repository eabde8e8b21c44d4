// Writing a shown list to a file: plain text, CSV, an HTML page with a
// sortable table and hover pictures, XML; and the rows file that the
// spreadsheet export loads.
#pragma once

#include "app/KelnorState.h"
#include "framework/base/Strings.h"
#include "framework/ui/Dialogs.h"

namespace kelnor {

enum TListFileType { lftText = 0, lftCsv = 1, lftHtml = 2, lftSpreadsheet = 3, lftXml = 4 };

// The options of the save page and the captions the writers quote.
struct TListExportOptions {
  int Type = lftText;              // rgWelkeTextSoort
  char Separator = ',';            // rbWelkeSep: ',', ';' or TAB
  bool ShowPaths = false;          // rgOutPut
  TOutputTab OutputTab = TOutputTab::Files;  // Files or Linked: the list written
  bool Sortable = true;            // cbSortCols
  bool ShowImages = false;         // cbShowImage
  AnsiString DocSize = "800x600";  // cbDocSize
  bool ColAttributes = false;      // cbColAtributes
  bool OpenInEditor = false;       // cbTextEditor
  AnsiString ListCaption;          // lbNietGekopFiles
  AnsiString CountLine;            // lbDocsAantal
  AnsiString LinkedCountLabel;     // lbGekoppeldeBestanden
  AnsiString DatabaseName;
  AnsiString MaterialFolder;
  AnsiString SortScriptAddress;
  // The spreadsheet type: where its temporary file goes, whether Excel
  // takes the rows, and the file type chosen for Excel.
  AnsiString SettingsFolder;
  bool ExcelInstalled = false;
  int ExcelOutputType = 0;  // rgExcelOutPutTypes
};

struct TListCaptions {
  AnsiString ListTitle, ListSubTitle, CreatedWithText, CreatedOnText;
};

TListCaptions BuildListCaptions(const TListExportOptions& o);

// Writes paths to fileName in the chosen type (text, CSV, HTML, spreadsheet
// or XML). Reports failures in a message box and returns false; opens the
// file afterwards when asked.
bool WriteListFile(const AnsiString& fileName, TStrings* paths, const TListExportOptions& o);

// The save dialog of a list type: title, filter, default extension and the
// suffix of the keys under which the dialog's folder, filter index and
// file name are remembered ("SPA", "SIN", "LFN" + suffix).
struct TListSaveDialogKind {
  AnsiString Title, Filter, DefaultExt, KeySuffix;
};
TListSaveDialogKind ListSaveDialogKind(int type, int excelOutputType);

// The whole save of a shown list: asks for the file in the save dialog,
// remembering its folder, filter index and name per type, and writes the
// paths. Returns true when a file was written.
bool BewaarText(TOpenDialog* dialog, TStrings* paths, const TListExportOptions& o, int excelOutputType,
                const AnsiString& settingsPath);

// The HTML page and the XML document as lines (before UTF-8 encoding).
void BuildHtmlList(TStrings* lines, TStrings* paths, const TListExportOptions& o);
void BuildXmlList(TStrings* lines, const AnsiString& fileName, TStrings* paths, const TListExportOptions& o);

// The temporary rows file of the spreadsheet export: an empty first line,
// then one CSV row (","-separated) per path. Raises the date error for a
// path that does not exist.
void WriteSpreadsheetRowsFile(const AnsiString& fileName, TStrings* paths);

// Small text routines.
AnsiString QuoteCsvField(const AnsiString& field, const AnsiString& separator);
AnsiString HtmlText(const AnsiString& name);
AnsiString GroupThousands(const AnsiString& digits, char separator);
AnsiString ZeroPadded(int width, int number);
int DigitCount(int count);

// Writes lines as UTF-8 (no byte-order mark), each ended by CR LF.
void SaveLinesUtf8(TStrings* lines, const AnsiString& fileName);
// Lines of a list the user saves as text (the text and CSV exports, the
// missing files): in the system code page, as they have always been
// written, unless a line names a letter the code page lacks; then the
// whole file is UTF-8 with a byte-order mark, so that a reader sees that
// letter and not its "<U+hex>" stand-in.
void SaveListLines(TStrings* lines, const AnsiString& fileName);

}  // namespace kelnor
