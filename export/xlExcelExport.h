// The Excel automation exporter: copies the records of a dataset, or of a
// row source that answers through events, into a worksheet of Excel by
// late-bound automation: titles, data in blocks of rows, header lines, an
// optional summary row, column widths, footer lines and an optional auto
// filter; with the cell formats, number formats, workbook saving, print
// preview and the version probe that go with it.
#pragma once

#include <algorithm>

#include "framework/base/Strings.h"
#include "framework/data/DataSet.h"
#include "framework/graphics/Graphics.h"
#include "framework/ole/OleAuto.h"

namespace kelnor {

// Holds the settings, style objects and working state behind a single export component. The
// settings are filled in first and WriteToExcel is the operation that uses them. DataPipe chooses
// between a dataset and the On... events, and the private Source... helpers put the same questions
// about fields in both cases. Cell values are gathered in memory as rows of Variants and handed to
// the sheet in blocks. The automation objects and row counters are members, so the steps of a run
// share them instead of passing them along.
KELNOR_EXCEPTION(ENoDatasetConnected, Exception)
KELNOR_EXCEPTION(EDatasetNotActive, Exception)
KELNOR_EXCEPTION(ENoActiveWorkbook, Exception)
KELNOR_EXCEPTION(ENotSupported, Exception)
KELNOR_EXCEPTION(EFileNotExists, Exception)
KELNOR_EXCEPTION(EMaxColumnsReached, Exception)
KELNOR_EXCEPTION(EMaxRowsReached, Exception)

enum TDataPipe { dpDataSet, dpCustom };
enum TConnectTo { ctNewExcel, ctNewWorkbook, ctNewWorksheet };
enum TStyleColumnWidth { cwDefault, cwOwnerWidth, cwAutoFit, cwFieldDisplayWidth, cwFieldDataSize, cwEnhAutoFit };
// Scoped: the scroll-bar styles of the controls already use ssNone.
enum class TSummarySelection { ssNone, ssValues, ssGiven };
enum TSummaryCalculation { agSUM, agMIN, agMAX, agAVG, agCOUNT };
enum TBorderRange { bsCell, bsRow };
enum THAlignment { haGeneral, haLeft, haRight, haCenter, haDistributed, haFill, haJustify };
// In a namespace of its own: the list view already has a TVAlignment.
namespace xl {
// The using declarations below bring in the enumerator names but not the type name, so the type
// itself has to be written xl::TVAlignment, as the fields and functions here do.
enum TVAlignment { vaBottom, vaCenter, vaTop, vaDistributed, vaJustify };
}  // namespace xl
using xl::vaBottom;
using xl::vaCenter;
using xl::vaTop;
using xl::vaDistributed;
using xl::vaJustify;
// The order is alphabetical and the ordinals are not Excel's constants: bwThin is 3 here, while
// Excel's xlThin is 2. Pass a value through ExcelBorderWeight before it goes to automation.
enum TBorderWeight { bwHairline, bwMedium, bwThick, bwThin };
// Value 0 is blContinuous, not blNone, so a zeroed field would ask for a solid line. TCellBorder
// therefore needs its explicit blNone default.
enum TBorderLineStyle {
  blContinuous, blDash, blDashDot, blDashDotDot, blDot, blDouble, blSlantDashDot, blLine, blNone,
};

// The Excel constants the enumerations are sent as.
int ExcelHAlignment(THAlignment a);
int ExcelVAlignment(xl::TVAlignment a);
int ExcelBorderWeight(TBorderWeight w);
int ExcelLineStyle(TBorderLineStyle s);

// A font with the cell alignment that goes with it.
class TxlFont : public TFont {
  KELNOR_CLASS(TxlFont, TFont)
 public:
  THAlignment Alignment = haGeneral;
  // Starts centred although the first enumerator is vaBottom; reordering the enumeration leaves
  // this default alone because it is given by name.
  xl::TVAlignment VerticalAlignment = vaCenter;
  bool WrapText = false;
  // Excel itself accepts angles from -90 to 90, with 0 as ordinary horizontal text.
  int Orientation = 0;  // degrees
  // Only the font part (name, size, style, colour, character set, pitch).
  void AssignFont(TFont* source);
  // Everything, alignment included.
  void AssignAll(TxlFont* source);
};

class TCellBorder : public TPersistent {
  KELNOR_CLASS(TCellBorder, TPersistent)
 public:
  // White in either byte order, since all three colour parts are 255. The alternate colour starts
  // equal to it, so rows look alike until one of the two is changed.
  TColor BackColor = 0xFFFFFF;
  TColor BackAlternateColor = 0xFFFFFF;
  TColor BorderColor = 0;
  TBorderWeight Weight = bwMedium;
  TBorderLineStyle LineStyle = blNone;
  void Assign(TPersistent* source) override;
};

class TGroupOptions : public TPersistent {
  KELNOR_CLASS(TGroupOptions, TPersistent)
 public:
  bool ClearContents = true;
  TBorderRange BorderRange = bsRow;
  int IntervalFontSize = 2;
};

using TOnExportEvent = TEvent<void(TObject* Sender, int IntRecordNumber)>;
using TOnGetFieldCountEvent = TEvent<void(TObject* Sender, int& IntFieldCount)>;
using TOnGetFieldTextEvent = TEvent<void(TObject* Sender, int IntFieldIndex, AnsiString& Text)>;
using TOnGetFieldIntEvent = TEvent<void(TObject* Sender, int IntFieldIndex, int& Value)>;
using TOnGetFieldDataTypeEvent = TEvent<void(TObject* Sender, int IntFieldIndex, TFieldType& FieldDataType)>;
using TOnGetFieldVisibleEvent = TEvent<void(TObject* Sender, int IntFieldIndex, bool& BlnFieldVisible)>;
using TOnGetEOFEvent = TEvent<void(TObject* Sender, bool& BlnEOF)>;
using TOnGetFieldValueEvent = TEvent<void(TObject* Sender, int IntFieldIndex, Variant& VarValue)>;

class TxlFont;
using TOnGetCellBackgroundColorEvent = TEvent<void(TObject* Sender, TField* Field, TColor& ColorBackground)>;
using TOnGetCellStyleEvent =
    TEvent<void(TObject* Sender, TField* Field, TColor& ColorBackground, TxlFont* FontCell)>;
using TOnGetFieldCellStyleEvent =
    TEvent<void(TObject* Sender, int IntFieldIndex, TColor& ColorBackground, TxlFont* FontCell)>;

// The style of one data cell, as the cell-style events left it.
struct TxlCellStyle {
  TColor Back = 0xFFFFFF;
  TColor FontColor = 0;
  AnsiString FontName;
  int FontSize = 0;
  bool Bold = false, Italic = false, Underline = false;
  int Orientation = 0;
  bool WrapText = false;
  THAlignment Alignment = haGeneral;
  xl::TVAlignment VerticalAlignment = vaCenter;
};

class TxlExcelExport : public TComponent {
  KELNOR_CLASS(TxlExcelExport, TComponent)
 public:
  explicit TxlExcelExport(TComponent* owner = nullptr);
  ~TxlExcelExport() override;

  // ---- Published settings ----------------------------------------------------------------
  bool ExcelVisible = true;
  TConnectTo ConnectTo = ctNewExcel;
  TDataPipe DataPipe = dpDataSet;
  AnsiString Filename;
  const AnsiString& WorksheetName() const { return worksheetName_; }
  // Goes through the same method that callers can use directly, so both routes apply the same
  // treatment to the name.
  void SetWorksheetName(const AnsiString& v) { ApplyWorksheetName(v); }
  TDataSet* Dataset() const { return dataset_; }
  // The dataset is a separate component that this one merely points to. Notification is the hook
  // through which the exporter can hear that a linked component is going away, so keep the two in
  // step when changing either.
  void SetDataset(TDataSet* v);
  TStyleColumnWidth StyleColumnWidth = cwDefault;
  int ColumnWidth = 0;
  bool VisibleFieldsOnly = true;
  TxlFont* FontHeader() const { return fontHeader_; }
  // Copies into the exporter's own font object and does not adopt the pointer. AssignFont takes
  // the font part alone, so the header keeps its alignment, wrapping and orientation; use
  // FontHeader()->AssignAll to carry those over too.
  void SetFontHeader(TFont* f) { fontHeader_->AssignFont(f); }
  TStringList* HeaderText() const { return headerText_; }
  // Copies the lines and applies the header row rule.
  void SetHeaderText(TStrings* lines);
  TCellBorder* BorderHeader() const { return borderHeader_; }
  bool MergeHeaderCells = true;
  bool ShowTitles() const { return showTitles_; }
  void SetShowTitles(bool v);
  TxlFont* FontTitles() const { return fontTitles_; }
  TCellBorder* BorderTitles() const { return borderTitles_; }
  bool AutoFilter = false;
  TxlFont* FontData() const { return fontData_; }
  TCellBorder* BorderData() const { return borderData_; }
  TxlFont* FontSummary() const { return fontSummary_; }
  TCellBorder* BorderSummary() const { return borderSummary_; }
  TSummarySelection SummarySelection = TSummarySelection::ssNone;
  TStringList* SummaryFields() const { return summaryFields_; }
  void SetSummaryFields(TStrings* lines);
  TSummaryCalculation SummaryCalculation = agSUM;
  AnsiString SummaryDisplayFormat;
  TxlFont* FontFooter() const { return fontFooter_; }
  TStringList* FooterText() const { return footerText_; }
  // The lines are copied, so the caller keeps its own list. No row rule is needed as in
  // SetHeaderText, because the footer has no begin row setting.
  void SetFooterText(TStrings* lines) { footerText_->Assign(lines); }
  TCellBorder* BorderFooter() const { return borderFooter_; }
  bool MergeFooterCells = true;
  TStringList* GroupFields() const { return groupFields_; }
  TxlFont* FontGroup() const { return fontGroup_; }
  TCellBorder* BorderGroup() const { return borderGroup_; }
  TGroupOptions* GroupOptions() const { return groupOptions_; }
  // Rows per block: 45 records at 20 to a block make blocks of 20, 20 and 5. Larger blocks mean
  // fewer automation calls but more values held in memory at a time.
  int BlockOfRecords = 20;
  int BeginRowHeader() const { return beginRowHeader_; }
  void SetBeginRowHeader(int v);
  int BeginRowTitles() const { return beginRowTitles_; }
  void SetBeginRowTitles(int v);
  int BeginRowData() const { return beginRowData_; }
  void SetBeginRowData(int v);
  int BeginColumnHeader() const { return beginColumnHeader_; }
  // Excel counts columns from 1, so 0 or -3 is stored as 1 while 4 stays 4. There is no upper
  // limit here; the column limit depends on the Excel version.
  void SetBeginColumnHeader(int v) { beginColumnHeader_ = std::max(v, 1); }
  int BeginColumnData() const { return beginColumnData_; }
  void SetBeginColumnData(int v) { beginColumnData_ = std::max(v, 1); }

  TOnExportEvent OnExportRecords;
  // The three style events differ in reach: this one can change just the background, the next adds
  // the font, and OnGetFieldCellStyleEvent names the field by index instead of by TField, which
  // suits a source that has no TField objects.
  TOnGetCellBackgroundColorEvent OnGetCellBackgroundColorEvent;
  TOnGetCellStyleEvent OnGetCellStyleEvent;
  TOnGetFieldCellStyleEvent OnGetFieldCellStyleEvent;
  // The events from here to OnGotoNextRecord form the custom source. Each OnGet... handler answers
  // by writing to its reference argument, so a handler that leaves it alone returns whatever the
  // caller put there beforehand.
  TOnGetFieldCountEvent OnGetFieldCount;
  TOnGetFieldTextEvent OnGetFieldName;
  TOnGetFieldTextEvent OnGetFieldDisplayName;
  TOnGetFieldIntEvent OnGetFieldDisplayWidth;
  TOnGetFieldIntEvent OnGetFieldDataSize;
  TOnGetFieldDataTypeEvent OnGetFieldDataType;
  TOnGetFieldVisibleEvent OnGetFieldVisible;
  TOnGetEOFEvent OnGetEOF;
  TOnGetFieldValueEvent OnGetFieldValue;
  TNotifyEvent OnGotoFirstRecord;
  TNotifyEvent OnGotoNextRecord;

  // ---- Operations ------------------------------------------------------------------------
  void ResetOptions(uint8_t mask);
  void ApplyWorksheetName(const AnsiString& value);
  virtual void WriteToExcel();
  virtual void SaveWorkbook(const AnsiString& fileName, int kind);
  virtual void PrintPreview(bool gridlines);
  virtual void ReleaseExcel(bool quit);
  // Static, so it has no access to the application_ of an exporter. Use ReleaseExcel to let go of
  // the instance that a particular exporter holds.
  static void CloseRunningExcel();

  // Excel's letters have no zero digit: 1 is A, 26 is Z, 27 is AA and 16384 is XFD. A plain base
  // 26 conversion would go wrong at 26 and its multiples.
  AnsiString ColumnLetter(int n) const;
  AnsiString TargetSheetName() const;
  int FindWorksheet(const AnsiString& name);
  void ConnectToExcel();

  void FormatRange(uint8_t kind, TxlFont* font, TCellBorder* border, const AnsiString& cell1,
                   const AnsiString& cell2);
  // Takes sheet rows, in contrast to ApplyCellStyles, whose rows are counted within the current
  // block.
  void ApplyNumberFormats(int firstRow, int lastRow);
  // The per-cell styles of the current data block, rows 1..rows.
  void ApplyCellStyles(int rows);
  AnsiString LocalizeDateFormat(const AnsiString& format);
  AnsiString ReplaceSeparators(const AnsiString& format) const;
  static AnsiString ApplyCurrencyFormat(const AnsiString& format);
  void ApplyColumnWidths();
  static int DetectExcelVersion();
  void SetVersionLimits();
  void ReadLocaleSeparators();

  static bool IsExportableType(TFieldType t);
  static bool IsMemoType(TFieldType t);
  static bool IsNumericType(TFieldType t);
  static bool IsDateTimeType(TFieldType t);
  TFieldType FieldDataType(int index) const;
  int FieldDataSize(int index) const;
  bool IsSourceEof() const;

  // ---- State -----------------------------------------------------------------------------
  bool Connected() const { return connected_; }
  int LocaleId = 1024;
  TStringList* ExportedFields() const { return exportedFields_; }
  const AnsiString& FirstDataColumn() const { return firstDataColumn_; }
  int RecordCount() const { return recordCount_; }
  int LastDataRow() const { return lastDataRow_; }
  int NextFreeRow() const { return nextFreeRow_; }
  int ExcelVersion = 99;
  // The sheet size of Excel 2007 and later, 2^20 rows by 2^14 columns. Older versions stop at
  // 65536 rows and 256 columns, which is why the limits are variables and not constants.
  int MaxRows = 1048576, MaxColumns = 16384, MaxCellText = 99999;
  // With these defaults 1234.5 to two decimals reads 1,234.50. Locales that swap the two
  // characters need both replaced together, or the same mark would serve both purposes.
  char DecimalChar = '.', ThousandChar = ',';
  // Returns a reference to the member itself, so whatever a caller assigns or releases through it
  // changes what the exporter uses next. The same goes for Workbook and Worksheet.
  TAutoObject& Application() { return application_; }
  TAutoObject& Workbook() { return workbook_; }
  TAutoObject& Worksheet() { return worksheet_; }
  // Range(cell1, cell2) of the worksheet.
  TAutoObject Range(const AnsiString& cell1, const AnsiString& cell2);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  // The count and known are separate results, which lets a caller tell a source with 0 fields from
  // one that gave no count.
  int SourceFieldCount(bool& known) const;
  AnsiString SourceFieldName(int index) const;
  AnsiString SourceTitle(int index) const;
  bool SourceVisible(int index) const;
  int SourceDisplayWidth(int index) const;
  void GotoFirst();
  void GotoNext();
  Variant CellValue(int index);
  AnsiString LastColumn() const;
  void AddWorksheet();
  void TakeWorksheet(int index);
  void WriteTitles();
  void WriteData();
  // The row count travels apart from the buffer, so a short last block can be written without
  // shrinking the buffer: 5 rows out of 20, for example.
  void FlushBlock(const std::vector<std::vector<Variant>>& values, int first, int last, int rows);
  bool CellStylesWanted() const;
  // Shared by header and footer: text, merge flag, font, border and start row all come in as
  // arguments, so a change here affects both.
  void WriteLines(TStrings* lines, bool merge, TxlFont* font, TCellBorder* border, uint8_t kind, int firstRow);
  void WriteSummary();
  void WriteGroups();
  void ApplyAutoFilter();
  // Excel raises an error for a number format it can't parse. The two reference arguments let the
  // caller know that a format may be refused and which one to use in its place.
  AnsiString NumberFormatOf(int index, bool& rejectable, AnsiString& fallback);

  AnsiString worksheetName_;
  TDataSet* dataset_ = nullptr;
  // These pointers have no initialiser and SetFontHeader uses its font without a test, so the
  // constructor must create the objects before a setter can run.
  TxlFont *fontHeader_, *fontTitles_, *fontData_, *fontSummary_, *fontFooter_, *fontGroup_;
  TCellBorder *borderHeader_, *borderTitles_, *borderData_, *borderSummary_, *borderFooter_, *borderGroup_;
  TGroupOptions* groupOptions_;
  TStringList *headerText_, *summaryFields_, *footerText_, *groupFields_, *exportedFields_;
  bool showTitles_ = true;
  // Titles in row 1 and data in row 2 fit an export with no header lines. The header also begins
  // at row 1, so header text needs the other two moved down.
  int beginRowHeader_ = 1, beginRowTitles_ = 1, beginRowData_ = 2;
  int beginColumnHeader_ = 1, beginColumnData_ = 1;
  bool connected_ = false;
  TAutoObject application_, workbook_, worksheet_;
  AnsiString firstDataColumn_;
  int recordCount_ = 0, lastDataRow_ = 0, nextFreeRow_ = 0;
  // ApplyCellStyles receives a row count alone, so the block's position has to be kept in the
  // object between calls.
  int blockFirst_ = 0;
  // Nested by value, so replacing or clearing the outer vector frees the old styles with it.
  std::vector<std::vector<TxlCellStyle>> styles_;
};

}  // namespace kelnor
