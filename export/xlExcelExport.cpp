/*
 * Writes the records of a dataset, or of event handlers standing in for one, into an Excel
 * worksheet by OLE automation. WriteToExcel fixes the order of the steps: connect, titles, data,
 * header, summary, widths, groups, footer, filter. WriteTitles must come before the steps that
 * follow it, because it fills exportedFields_, the list by which they turn a sheet column into a
 * source field. WriteData sends the records in blocks and sets nextFreeRow_, which the summary and
 * the groups move on and the footer finally uses. A connection lasts until ReleaseExcel, so a
 * second export goes on in the same worksheet.
 */
#include "export/xlExcelExport.h"

#include <cmath>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/data/Fields.h"
#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT(ENoDatasetConnected, Exception)
KELNOR_IMPLEMENT(EDatasetNotActive, Exception)
KELNOR_IMPLEMENT(ENoActiveWorkbook, Exception)
KELNOR_IMPLEMENT(ENotSupported, Exception)
KELNOR_IMPLEMENT(EFileNotExists, Exception)
KELNOR_IMPLEMENT(EMaxColumnsReached, Exception)
KELNOR_IMPLEMENT(EMaxRowsReached, Exception)
KELNOR_IMPLEMENT(TxlFont, TFont)
KELNOR_IMPLEMENT(TCellBorder, TPersistent)
KELNOR_IMPLEMENT(TGroupOptions, TPersistent)
KELNOR_IMPLEMENT(TxlExcelExport, TComponent)

namespace {
constexpr int kXlWorksheet = -4167;
// White doubles as the mark for "nothing set": FormatRange takes a white BackAlternateColor as no
// stripes, and outside the striped path a white BackColor as no fill.
constexpr TColor kWhite = 0xFFFFFF;

// A value of the dataset as an automation value.
TOleVariant OleOf(const Variant& v) {
  TOleVariant out;
  VARIANT& o = out.Value();
  // The mask strips the flag bits, so that the base type alone picks the case. Empty and null
  // leave the variant as constructed.
  switch (v.Type() & varTypeMask) {
    case varEmpty:
    case varNull:
      break;
    case varBoolean:
      o.vt = VT_BOOL;
      o.boolVal = v.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case varDate:
      o.vt = VT_DATE;
      o.date = v.AsDouble();
      break;
    // These narrower integers all fit a 32-bit VT_I4, so one case widens them together.
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
      o.vt = VT_I4;
      o.lVal = v.AsInteger();
      break;
    case varString:
    case varOleStr:
      return TOleVariant(v.AsString());
    default:
      // Other numeric types go as a double, which holds whole numbers exactly up to 2^53; what is
      // not numeric goes as text.
      if (v.IsNumeric()) {
        o.vt = VT_R8;
        o.dblVal = v.AsDouble();
      } else {
        return TOleVariant(v.AsString());
      }
  }
  return out;
}

// A two-dimensional array of values (rows x columns), as Excel takes a block.
TOleVariant ArrayOf(const std::vector<std::vector<Variant>>& rows, int columns) {
  // Both dimensions start at 1, not 0: 20 rows of 3 columns run from (1,1) to (20,3). The first
  // dimension is the row, which must agree with the order of the indexes in at.
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), 1}, {static_cast<ULONG>(columns), 1}};
  SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 2, bounds);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columns && c < static_cast<int>(rows[r].size()); ++c) {
      // A row shorter than columns leaves its last elements as empty variants, the state in which
      // SafeArrayCreate hands them out.
      LONG at[2] = {static_cast<LONG>(r + 1), c + 1};
      TOleVariant cell = OleOf(rows[r][c]);
      // SafeArrayPutElement stores a copy, so cell may be released at the end of each round.
      SafeArrayPutElement(a, at, &cell.Value());
    }
  TOleVariant out;
  out.Value().vt = VT_ARRAY | VT_VARIANT;
  // From here the variant holds the array: clearing a VT_ARRAY variant destroys it, so the array
  // must not be destroyed here as well.
  out.Value().parray = a;
  return out;
}

// The number passes over unchanged; Excel's Color property reads red from the lowest byte, then
// green, then blue.
TOleVariant Colour(TColor c) { return TOleVariant(static_cast<int>(c)); }

// Converts into a separate copy, so v keeps its type despite the const_cast. A value without a
// text form gives an empty string instead of an exception.
AnsiString TextOf(const TOleVariant& v) {
  VARIANT copy;
  VariantInit(&copy);
  AnsiString out;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&v.Value()), 0, VT_BSTR)) && copy.bstrVal)
    out = WideToAnsi(WideString(copy.bstrVal, SysStringLen(copy.bstrVal)));
  VariantClear(&copy);
  return out;
}

// Works like TextOf; a failed conversion reads as 0. The callers that count workbooks take that as
// none open and throw ENoActiveWorkbook.
int IntOf(const TOleVariant& v) {
  VARIANT copy;
  VariantInit(&copy);
  int out = 0;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&v.Value()), 0, VT_I4))) out = copy.lVal;
  VariantClear(&copy);
  return out;
}

TAutoObject ObjectOf(const TOleVariant& v) { return TAutoObject(v.AsDispatch()); }

// Rounds half to the even neighbour.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

// This table and the three after it are indexed by the ordinal of the enum, without a range check.
// Their entries must stay in the order in which the enum declares its values, and a new enum value
// needs its entry here.
int ExcelHAlignment(THAlignment a) {
  static const int v[] = {1, -4131, -4152, -4108, -4117, 5, -4130};
  return v[a];
}
int ExcelVAlignment(xl::TVAlignment a) {
  static const int v[] = {-4107, -4108, -4160, -4117, -4130};
  return v[a];
}
int ExcelBorderWeight(TBorderWeight w) {
  static const int v[] = {1, -4138, 4, 2};
  return v[w];
}
int ExcelLineStyle(TBorderLineStyle s) {
  static const int v[] = {1, -4115, 4, 5, -4118, -4119, 13, 1, -4142};
  return v[s];
}

// Takes over the typeface part of a plain font. The four cell settings are saved first and put
// back afterwards, so whatever TFont::Assign does, they come out as they were.
void TxlFont::AssignFont(TFont* source) {
  const THAlignment a = Alignment;
  const xl::TVAlignment va = VerticalAlignment;
  const bool wrap = WrapText;
  const int orientation = Orientation;
  TFont::Assign(source);
  Alignment = a;
  VerticalAlignment = va;
  WrapText = wrap;
  Orientation = orientation;
}

// Copies the cell settings too, unlike AssignFont. WriteData uses it to give the style handlers a
// full copy of fontData_ that they may change.
void TxlFont::AssignAll(TxlFont* source) {
  TFont::Assign(source);
  Alignment = source->Alignment;
  VerticalAlignment = source->VerticalAlignment;
  WrapText = source->WrapText;
  Orientation = source->Orientation;
}

// A source of another type, and also null, fails the cast and goes to the base class, which
// decides what happens then.
void TCellBorder::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TCellBorder*>(source)) {
    BackColor = b->BackColor;
    BackAlternateColor = b->BackAlternateColor;
    BorderColor = b->BorderColor;
    Weight = b->Weight;
    LineStyle = b->LineStyle;
    return;
  }
  TPersistent::Assign(source);
}

// ---- Life ---------------------------------------------------------------------------------

TxlExcelExport::TxlExcelExport(TComponent* owner) : TComponent(owner) {
  for (TxlFont** f : {&fontHeader_, &fontTitles_, &fontData_, &fontSummary_, &fontFooter_, &fontGroup_})
    *f = new TxlFont;
  for (TCellBorder** b : {&borderHeader_, &borderTitles_, &borderData_, &borderSummary_, &borderFooter_, &borderGroup_})
    *b = new TCellBorder;
  groupOptions_ = new TGroupOptions;
  for (TStringList** l : {&headerText_, &summaryFields_, &footerText_, &groupFields_, &exportedFields_})
    *l = new TStringList;
  DataPipe = dpDataSet;
  connected_ = false;
  // 63 is 1+2+4+8+16+32, so all six groups of settings are reset. The fonts, borders and lists
  // must exist by now, because ResetOptions writes into them.
  ResetOptions(63);
  // The version must be known before SetVersionLimits, which derives the row, column and text
  // limits from it.
  ExcelVersion = DetectExcelVersion();
  SetVersionLimits();
  ReadLocaleSeparators();
}

TxlExcelExport::~TxlExcelExport() {
  Destroying();
  // Frees what the constructor created. Quitting Excel is not part of this: that is done by
  // ReleaseExcel, which the owner calls beforehand if Excel is to close.
  for (TxlFont* f : {fontHeader_, fontTitles_, fontData_, fontSummary_, fontFooter_, fontGroup_}) delete f;
  for (TCellBorder* b : {borderHeader_, borderTitles_, borderData_, borderSummary_, borderFooter_, borderGroup_})
    delete b;
  delete groupOptions_;
  for (TStringList* l : {headerText_, summaryFields_, footerText_, groupFields_, exportedFields_}) delete l;
}

// FreeNotification makes the dataset report its own destruction, upon which Notification clears
// the pointer. A dataset assigned earlier stays registered, which does no harm because
// Notification compares the pointers.
void TxlExcelExport::SetDataset(TDataSet* v) {
  dataset_ = v;
  if (v) v->FreeNotification(this);
}

void TxlExcelExport::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == dataset_) dataset_ = nullptr;
}

// ---- Settings -----------------------------------------------------------------------------

void TxlExcelExport::ResetOptions(uint8_t mask) {
  // The mask is a sum of bits: 1 fonts and borders, 2 positions and block size, 4 summary, 8
  // groups, 16 header and footer, 32 connection and layout. A mask of 5, for example, resets the
  // fonts, borders and summary and leaves the rest.
  if (mask & 1) {
    for (TxlFont* f : {fontHeader_, fontTitles_, fontData_, fontSummary_, fontFooter_, fontGroup_}) {
      f->Alignment = haGeneral;
      f->VerticalAlignment = vaCenter;
      // FormatRange sets a size above zero and skips others, so -1 stands for Excel's own size.
      // The width factors in WriteTitles come out as 1 for it.
      f->SetSize(-1);
      f->SetColor(clWindowText);
      f->Orientation = 0;
      f->SetStyle(0);
      f->WrapText = false;
    }
    for (TCellBorder* b : {borderHeader_, borderTitles_, borderData_, borderSummary_, borderFooter_, borderGroup_}) {
      b->BackColor = kWhite;
      b->BorderColor = 0;
      b->Weight = bwMedium;
      b->LineStyle = blNone;
    }
    borderData_->BackAlternateColor = kWhite;
  }
  if (mask & 2) {
    BlockOfRecords = 20;
    // Header and titles may both stand at row 1 as long as there are no header lines;
    // SetHeaderText and SetBeginRowHeader push the titles down once there are some.
    beginRowHeader_ = 1;
    beginRowTitles_ = 1;
    beginRowData_ = 2;
    beginColumnHeader_ = 1;
    beginColumnData_ = 1;
  }
  if (mask & 4) {
    SummaryCalculation = agSUM;
    SummarySelection = TSummarySelection::ssNone;
    summaryFields_->Clear();
  }
  if (mask & 8) {
    groupOptions_->ClearContents = true;
    groupOptions_->BorderRange = bsRow;
    groupOptions_->IntervalFontSize = 2;
    groupFields_->Clear();
  }
  if (mask & 16) {
    headerText_->Clear();
    footerText_->Clear();
    MergeHeaderCells = true;
    MergeFooterCells = true;
  }
  if (mask & 32) {
    ExcelVisible = true;
    ConnectTo = ctNewExcel;
    Filename.clear();
    worksheetName_.clear();
    StyleColumnWidth = cwDefault;
    VisibleFieldsOnly = true;
    showTitles_ = true;
    ColumnWidth = 0;
    AutoFilter = false;
  }
}

// Null keeps the present lines and merely checks the rows again, which is how WriteToExcel calls
// it. With three lines from row 1, 3 + 1 = 4 is the first row free for the titles;
// SetBeginRowTitles then moves the titles to 4 and the data, if it began at 2, to 5.
void TxlExcelExport::SetHeaderText(TStrings* lines) {
  if (lines) headerText_->Assign(lines);
  const int count = headerText_->Count();
  if (count == 0) beginRowHeader_ = 1;
  if (count + beginRowHeader_ > beginRowTitles_) SetBeginRowTitles(count + beginRowHeader_);
}

// Without header lines the row is stored as given, even below 1, since nothing will be written
// there; the SetHeaderText call in WriteToExcel puts it back to 1.
void TxlExcelExport::SetBeginRowHeader(int v) {
  const int count = headerText_->Count();
  if (count == 0) {
    beginRowHeader_ = v;
    return;
  }
  beginRowHeader_ = std::max(v, 1);
  if (count + beginRowHeader_ > beginRowTitles_) SetBeginRowTitles(count + beginRowHeader_);
}

// Keeps the titles below the header lines, and the data below the titles. Data that already begins
// further down stays there: titles at 4 move data from 4 to 5, but leave data at 9 alone.
void TxlExcelExport::SetBeginRowTitles(int v) {
  beginRowTitles_ = std::max(v, headerText_->Count() + beginRowHeader_);
  if (beginRowTitles_ >= beginRowData_) beginRowData_ = beginRowTitles_ + 1;
}

// Data may share the title row when no titles are shown. With titles at row 4, a request for row 2
// gives 5 with titles and 4 without.
void TxlExcelExport::SetBeginRowData(int v) {
  const int r = std::max(v, beginRowTitles_);
  beginRowData_ = r == beginRowTitles_ && showTitles_ ? beginRowTitles_ + 1 : r;
}

// Switching the titles on needs a row for them, so data standing in the title row moves down by
// one. Switching them off moves nothing.
void TxlExcelExport::SetShowTitles(bool v) {
  const bool switchedOn = v && !showTitles_;
  showTitles_ = v;
  if (switchedOn && beginRowData_ == beginRowTitles_) ++beginRowData_;
}

// The names are stored in upper case because WriteSummary looks up the upper-cased field name;
// both sides must change together.
void TxlExcelExport::SetSummaryFields(TStrings* lines) {
  summaryFields_->Assign(lines);
  summaryFields_->SetText(AnsiUpperCase(summaryFields_->Text()));
}

// ---- Names and sheets ---------------------------------------------------------------------

AnsiString TxlExcelExport::ColumnLetter(int n) const {
  // Letters count from A = 1 and there is no zero digit, hence the n - 1 in both steps. For 28, 27
  // % 26 = 1 gives B and 27 / 26 = 1 gives A before it, so AB; 26 gives Z and then stops. Numbers
  // below 1 give an empty string.
  if (n > MaxColumns) throw EMaxColumnsReached(Format("The maximum number of columns (%d) has been reached", {MaxColumns}));
  AnsiString out;
  while (n > 0) {
    out.insert(out.begin(), static_cast<char>(65 + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

AnsiString TxlExcelExport::TargetSheetName() const {
  // A name set explicitly wins over the name of the dataset component. Without either the result
  // is empty, and ConnectToExcel leaves the sheet the name Excel gave it.
  if (!worksheetName_.empty()) return worksheetName_;
  return DataPipe == dpDataSet && dataset_ ? dataset_->Name() : AnsiString();
}

// Returns the position counted from 1, as the Item call expects it, or -1 when no worksheet has
// the name.
int TxlExcelExport::FindWorksheet(const AnsiString& name) {
  TAutoObject sheets = workbook_.GetObject("Worksheets");
  const int count = IntOf(sheets.Get("Count"));
  for (int i = 1; i <= count; ++i)
    if (TextOf(ObjectOf(sheets.Call("Item", {i})).Get("Name")) == name) return i;
  return -1;
}

void TxlExcelExport::AddWorksheet() {
  // A VT_ERROR variant with this code is how automation passes an optional argument as left out.
  // Here it stands for the sheet to insert before and the sheet to insert after.
  TOleVariant missing;
  missing.Value().vt = VT_ERROR;
  missing.Value().scode = DISP_E_PARAMNOTFOUND;
  worksheet_ = ObjectOf(workbook_.GetObject("Worksheets").Call("Add", {missing, missing, 1, kXlWorksheet}));
}

void TxlExcelExport::TakeWorksheet(int index) {
  worksheet_ = ObjectOf(workbook_.GetObject("Worksheets").Call("Item", {index}));
}

void TxlExcelExport::ConnectToExcel() {
  if (connected_) return;
  LocaleId = 1024;
  const AnsiString name = TargetSheetName();
  // i changes from -1 when openOrAdd finds a sheet of that name. In the other routes the sheet is
  // new and still has Excel's name, so the test near the end renames it.
  int i = -1;
  auto openOrAdd = [&] {
    i = FindWorksheet(name);
    if (i == -1)
      AddWorksheet();
    else
      TakeWorksheet(i);
  };
  switch (ConnectTo) {
    case ctNewExcel:
      application_ = CreateOleObject("Excel.Application");
      if (!Trim(Filename).empty()) {
        if (!FileExists(Filename)) throw EFileNotExists(Format("File %s does not exist", {Filename}));
        workbook_ = ObjectOf(application_.GetObject("Workbooks").Call("Open", {Filename}));
        openOrAdd();
      } else {
        workbook_ = ObjectOf(application_.GetObject("Workbooks").Call("Add", {kXlWorksheet}));
        TakeWorksheet(1);
      }
      break;
    case ctNewWorkbook:
      application_ = ConnectOleObject("Excel.Application");
      workbook_ = ObjectOf(application_.GetObject("Workbooks").Call("Add", {kXlWorksheet}));
      TakeWorksheet(1);
      break;
    case ctNewWorksheet:
      application_ = ConnectOleObject("Excel.Application");
      // With no workbook open ActiveWorkbook has nothing to return, so the count is checked first
      // and gives a clear error.
      if (IntOf(application_.GetObject("Workbooks").Get("Count")) == 0)
        throw ENoActiveWorkbook("No active workbook or no active Excel available");
      workbook_ = application_.GetObject("ActiveWorkbook");
      openOrAdd();
      break;
  }
  // Excel would otherwise repaint after the many small calls that follow. WriteToExcel sets the
  // property again at its end.
  application_.Set("ScreenUpdating", false);
  if (i == -1 && !name.empty()) worksheet_.Set("Name", name);
  // Set last, so that a failure above leaves the object unconnected and the next call starts from
  // the beginning.
  connected_ = true;
}

// Before connecting, the name is merely stored and ConnectToExcel picks it up. Afterwards the
// export switches to the sheet of that name, or adds one.
void TxlExcelExport::ApplyWorksheetName(const AnsiString& value) {
  worksheetName_ = value;
  if (!connected_) return;
  const int i = FindWorksheet(value);
  if (i == -1)
    AddWorksheet();
  else
    TakeWorksheet(i);
  worksheet_.Set("Name", worksheetName_);
}

TAutoObject TxlExcelExport::Range(const AnsiString& cell1, const AnsiString& cell2) {
  return ObjectOf(worksheet_.Call("Range", {cell1, cell2}));
}

// ---- The source ---------------------------------------------------------------------------

int TxlExcelExport::SourceFieldCount(bool& known) const {
  // known tells "no fields" from "nobody can say": it becomes false in custom mode without an
  // OnGetFieldCount handler, and WriteTitles and WriteGroups then stop. A missing dataset counts
  // as zero fields.
  known = true;
  if (DataPipe == dpDataSet) return dataset_ ? dataset_->FieldCount() : 0;
  int n = 0;
  known = static_cast<bool>(OnGetFieldCount);
  if (known) OnGetFieldCount(const_cast<TxlExcelExport*>(this), n);
  return n;
}

// In dataset mode the dataset must be set, as in the other field queries below; WriteToExcel
// checks that before it gets here. The const_cast is there because the handlers take a non-const
// sender.
AnsiString TxlExcelExport::SourceFieldName(int index) const {
  if (DataPipe == dpDataSet) return dataset_->Fields()->Fields(index)->FieldName();
  AnsiString s;
  if (OnGetFieldName) OnGetFieldName(const_cast<TxlExcelExport*>(this), index, s);
  return s;
}

// An empty title, or a custom source without a title handler, falls back to the field name.
AnsiString TxlExcelExport::SourceTitle(int index) const {
  AnsiString s;
  if (DataPipe == dpDataSet)
    s = dataset_->Fields()->Fields(index)->DisplayName();
  else if (OnGetFieldDisplayName)
    OnGetFieldDisplayName(const_cast<TxlExcelExport*>(this), index, s);
  return s.empty() ? SourceFieldName(index) : s;
}

bool TxlExcelExport::SourceVisible(int index) const {
  if (DataPipe == dpDataSet) return dataset_->Fields()->Fields(index)->Visible();
  bool v = true;
  if (OnGetFieldVisible) OnGetFieldVisible(const_cast<TxlExcelExport*>(this), index, v);
  return v;
}

int TxlExcelExport::SourceDisplayWidth(int index) const {
  if (DataPipe == dpDataSet) return dataset_->Fields()->Fields(index)->DisplayWidth();
  int w = 0;
  if (OnGetFieldDisplayWidth) OnGetFieldDisplayWidth(const_cast<TxlExcelExport*>(this), index, w);
  return w;
}

TFieldType TxlExcelExport::FieldDataType(int index) const {
  if (DataPipe == dpDataSet) return dataset_->Fields()->Fields(index)->DataType();
  TFieldType t = ftUnknown;
  if (OnGetFieldDataType) OnGetFieldDataType(const_cast<TxlExcelExport*>(this), index, t);
  return t;
}

int TxlExcelExport::FieldDataSize(int index) const {
  int size = 10;
  if (DataPipe == dpDataSet)
    size = dataset_->Fields()->Fields(index)->DataSize();
  else if (OnGetFieldDataSize)
    OnGetFieldDataSize(const_cast<TxlExcelExport*>(this), index, size);
  // The size serves WriteTitles as a column width. The stored size of an ftDateTime says nothing
  // about the length of its text, so a fixed 16 replaces it.
  return FieldDataType(index) == ftDateTime ? 16 : size;
}

bool TxlExcelExport::IsSourceEof() const {
  if (DataPipe == dpDataSet) return dataset_->Eof();
  // Without an OnGetEOF handler the source counts as finished. Starting from false would keep the
  // loops in WriteData and WriteGroups running forever.
  bool eof = true;
  if (OnGetEOF) OnGetEOF(const_cast<TxlExcelExport*>(this), eof);
  return eof;
}

void TxlExcelExport::GotoFirst() {
  if (DataPipe == dpDataSet)
    dataset_->First();
  else if (OnGotoFirstRecord)
    OnGotoFirstRecord(this);
}

void TxlExcelExport::GotoNext() {
  if (DataPipe == dpDataSet)
    dataset_->Next();
  else if (OnGotoNextRecord)
    OnGotoNextRecord(this);
}

// Fields of a type not listed are left out of the export without a message, so a new field type
// has to be entered here to appear.
bool TxlExcelExport::IsExportableType(TFieldType t) {
  switch (t) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftMemo: case ftFmtMemo:
    case ftWideString: case ftLargeint: case ftOraClob: case ftVariant: case ftTimeStamp: case ftFMTBcd:
      return true;
    default:
      return false;
  }
}

bool TxlExcelExport::IsMemoType(TFieldType t) { return t == ftMemo || t == ftFmtMemo || t == ftOraClob; }

// ftAutoInc and ftLargeint are not in this list: CellValue passes such fields as text, and a
// summary over ssValues skips them.
bool TxlExcelExport::IsNumericType(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
      return true;
    default:
      return false;
  }
}

bool TxlExcelExport::IsDateTimeType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

Variant TxlExcelExport::CellValue(int k) {
  // A custom value passes through uncut and unconverted; the length limit below applies to dataset
  // fields. Without a handler the cell stays empty.
  if (DataPipe == dpCustom) {
    Variant v;
    if (OnGetFieldValue) OnGetFieldValue(this, k, v);
    return v;
  }
  TField* f = dataset_->Fields()->Fields(k);
  const TFieldType t = f->DataType();
  // A field with an OnGetText handler shows something other than its raw value, so memos and
  // numbers then take the text path at the end. Dates do not look at this flag.
  const bool hasGetText = static_cast<bool>(f->OnGetText);
  // The three dots count towards the limit: with MaxCellText at 910, 907 characters are kept and
  // the result is 910 long. The max keeps the length from going negative if the limit is below 3.
  auto cut = [&](const AnsiString& text) {
    return Variant(AnsiString(text.substr(0, std::max(MaxCellText - 3, 0)) + "..."));
  };
  if (IsMemoType(t) && !hasGetText) {
    const AnsiString text = f->AsString();
    // The comparison is strict, so a text of exactly MaxCellText characters is cut too.
    return static_cast<int>(text.size()) < MaxCellText ? f->Value() : cut(text);
  }
  if (IsNumericType(t) && !hasGetText) return f->Value();
  if (IsDateTimeType(t)) {
    // A null or zero date becomes an empty text, since Excel would show the number 0 as a date of
    // its own.
    if (f->IsNull()) return Variant(AnsiString());
    const TDateTime d = f->AsDateTime();
    return d != 0 ? Variant::FromDate(d) : Variant(AnsiString());
  }
  const AnsiString text = f->AsString();
  if (static_cast<int>(text.size()) < MaxCellText) return Variant(f->Text());
  return cut(text);
}

AnsiString TxlExcelExport::LastColumn() const {
  // Counts at least one column, so that ranges stay valid when no field is exported. Three fields
  // from column 2 end at 2 + 3 - 1 = 4, which is D.
  return ColumnLetter(beginColumnData_ + std::max(exportedFields_->Count(), 1) - 1);
}

// ---- The export ---------------------------------------------------------------------------

void TxlExcelExport::WriteToExcel() {
  const TCursor saved = Screen ? Screen->Cursor() : static_cast<TCursor>(crDefault);
  if (Screen) Screen->SetCursor(crHourGlass);
  // Runs on exceptions too, so a failed export does not leave the hourglass behind.
  auto restore = ScopeExit([&] {
    if (Screen) Screen->SetCursor(saved);
  });
  if (DataPipe == dpDataSet) {
    if (!dataset_) throw ENoDatasetConnected("No dataset is connected");
    if (!dataset_->Active()) throw EDatasetNotActive("Dataset is not active");
  }
  ConnectToExcel();
  // Checks the header rows against the title row once more before a row number is used, in case
  // the lines were changed without the setter.
  SetHeaderText(nullptr);
  WriteTitles();
  WriteData();
  // The header waits until now because merged lines reach to LastColumn, which WriteTitles
  // determines.
  WriteLines(headerText_, MergeHeaderCells, fontHeader_, borderHeader_, 0, beginRowHeader_);
  if (SummarySelection != TSummarySelection::ssNone) WriteSummary();
  ApplyColumnWidths();
  // Groups insert rows and so shift what stands below them. They must therefore follow the data
  // and the summary, whose row numbers are computed without group rows, and precede the footer,
  // which needs the final nextFreeRow_.
  WriteGroups();
  WriteLines(footerText_, MergeFooterCells, fontFooter_, borderFooter_, 1, nextFreeRow_);
  ApplyAutoFilter();
  application_.Set("ScreenUpdating", ExcelVisible);
  if (ExcelVisible) application_.Set("Visible", true);
}

void TxlExcelExport::WriteTitles() {
  // This method runs even when titles are switched off, because the later steps need
  // firstDataColumn_ and exportedFields_.
  firstDataColumn_ = ColumnLetter(beginColumnData_);
  exportedFields_->Clear();
  bool known = true;
  const int count = SourceFieldCount(known);
  if (!known) return;
  // The object slot of each entry carries the source index k as a number cast to a pointer; it
  // must not be dereferenced or deleted. List position g is the column and k the field: with field
  // 1 of 0 to 2 left out, g = 1 leads to k = 2.
  for (int k = 0; k < count; ++k)
    if (IsExportableType(FieldDataType(k)) && (!VisibleFieldsOnly || SourceVisible(k)))
      exportedFields_->AddObject(SourceFieldName(k), reinterpret_cast<TObject*>(static_cast<intptr_t>(k)));
  if (!showTitles_ || exportedFields_->Count() == 0) return;
  // Widths are in characters at size 10 and grow with the font: size 15 gives 1.5, so a display
  // width of 20 becomes 30. Smaller or unset sizes count as 1.
  const double rD = std::max(fontData_->Size() / 10.0, 1.0);
  const double rT = std::max(fontTitles_->Size() / 10.0, 1.0);
  for (int g = 0; g < exportedFields_->Count(); ++g) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(exportedFields_->Objects(g)));
    const AnsiString cell = ColumnLetter(beginColumnData_ + g) + IntToStr(beginRowTitles_);
    const AnsiString title = SourceTitle(k);
    Range(cell, cell).Set("Value2", title);
    // -1 means the width is not set here. Fixed width and AutoFit are left to ApplyColumnWidths,
    // which runs once the data is in place.
    int width = -1;
    switch (StyleColumnWidth) {
      case cwFieldDisplayWidth:
        width = RoundEven(SourceDisplayWidth(k) * rD);
        break;
      case cwFieldDataSize:
        width = RoundEven(FieldDataSize(k) * rD);
        break;
      case cwEnhAutoFit: {
        // The column takes the wider of data and title. A title of 11 characters gives L = 12; at
        // factor 1 a display width of 20 wins and gives 20, while one of 8 loses and the title
        // gives 12 + 1 = 13.
        const int L = static_cast<int>(title.size()) + 1;
        const double display = SourceDisplayWidth(k) * rD;
        width = display >= L * rT ? RoundEven(display) : RoundEven(L * rT) + 1;
        break;
      }
      default:
        break;
    }
    if (width >= 0) Range(cell, cell).Set("ColumnWidth", width);
  }
  FormatRange(2, fontTitles_, borderTitles_, firstDataColumn_ + IntToStr(beginRowTitles_),
              LastColumn() + IntToStr(beginRowTitles_));
}

bool TxlExcelExport::CellStylesWanted() const {
  // The answer also decides who formats the data: with cell styles FlushBlock does it block by
  // block, without them WriteData formats the whole range once at its end.
  if (DataPipe == dpDataSet) return OnGetCellBackgroundColorEvent || OnGetCellStyleEvent;
  return static_cast<bool>(OnGetFieldCellStyleEvent);
}

void TxlExcelExport::FlushBlock(const std::vector<std::vector<Variant>>& values, int first, int last, int rows) {
  // The number formats must be in place before the values: in a cell already formatted as text,
  // "007" stays as it is, while Excel would otherwise turn it into the number 7.
  ApplyNumberFormats(first, last);
  // In a short last block values still holds rows of the block before it. The range is sized by
  // last, and Excel ignores the part of the array that exceeds it.
  Range(firstDataColumn_ + IntToStr(first), LastColumn() + IntToStr(last))
      .Set("Value2", ArrayOf(values, exportedFields_->Count()));
  if (!CellStylesWanted()) return;
  blockFirst_ = first;
  // The common format goes first, because ApplyCellStyles then writes just the differences from
  // it.
  FormatRange(3, fontData_, borderData_, firstDataColumn_ + IntToStr(first), LastColumn() + IntToStr(last));
  ApplyCellStyles(rows);
}

void TxlExcelExport::ApplyCellStyles(int rows) {
  const TxlFont* d = fontData_;
  for (int j = 1; j <= rows && j <= static_cast<int>(styles_.size()); ++j)
    for (int g = 1; g <= exportedFields_->Count(); ++g) {
      // A property is sent when it differs from what FormatRange has just applied, which saves an
      // automation call for each one that matches. j and g count from 1: with blockFirst_ at 22, j
      // = 3 is sheet row 24 and styles_ entry 2.
      const TxlCellStyle& c = styles_[j - 1][g - 1];
      const AnsiString cell = ColumnLetter(beginColumnData_ + g - 1) + IntToStr(blockFirst_ + j - 1);
      TAutoObject r = Range(cell, cell);
      if (c.Back != borderData_->BackColor) r.GetObject("Interior").Set("Color", Colour(c.Back));
      if (c.FontColor != d->Color()) r.GetObject("Font").Set("Color", Colour(c.FontColor));
      if (c.FontName != d->Name()) r.GetObject("Font").Set("Name", c.FontName);
      if (c.FontSize != d->Size()) r.GetObject("Font").Set("Size", c.FontSize);
      if (c.Bold != ((d->Style() & fsBold) != 0)) r.GetObject("Font").Set("Bold", c.Bold);
      if (c.Italic != ((d->Style() & fsItalic) != 0)) r.GetObject("Font").Set("Italic", c.Italic);
      if (c.Underline != ((d->Style() & fsUnderline) != 0)) r.GetObject("Font").Set("Underline", c.Underline);
      if (c.WrapText != d->WrapText) r.Set("WrapText", c.WrapText);
      if (c.Orientation != d->Orientation) r.Set("Orientation", c.Orientation);
      if (c.Alignment != d->Alignment) r.Set("HorizontalAlignment", ExcelHAlignment(c.Alignment));
      if (c.VerticalAlignment != d->VerticalAlignment)
        r.Set("VerticalAlignment", ExcelVAlignment(c.VerticalAlignment));
    }
}

void TxlExcelExport::WriteData() {
  recordCount_ = 0;
  const int columns = exportedFields_->Count();
  TBookmark mark;
  const bool fromDataSet = DataPipe == dpDataSet;
  if (fromDataSet) {
    // Controls bound to the dataset must not follow the walk through the records; the bookmark
    // remembers where the user stood.
    dataset_->DisableControls();
    mark = dataset_->GetBookmark();
  }
  // Runs on exceptions as well. The position is restored before the bookmark is freed and before
  // the controls wake up, so that they see the old record.
  auto back = ScopeExit([&] {
    if (!fromDataSet) return;
    if (!mark.empty()) dataset_->GotoBookmark(mark);
    dataset_->FreeBookmark(mark);
    dataset_->EnableControls();
  });
  // A block of at least one record keeps the remainder by block below from dividing by zero.
  const int block = std::max(BlockOfRecords, 1);
  std::vector<std::vector<Variant>> values(block, std::vector<Variant>(columns));
  const bool styled = CellStylesWanted();
  styles_.assign(styled ? block : 0, std::vector<TxlCellStyle>(columns));
  int first = beginRowData_;
  int last = first + block - 1;
  GotoFirst();
  int i = 0;
  while (!IsSourceEof()) {
    ++recordCount_;
    ++i;
    // first + i - 1 is the sheet row of this record. Blocks flushed before the limit is reached
    // stay in the worksheet.
    if (first + i - 1 > MaxRows)
      throw EMaxRowsReached(Format("The maximum number of rows (%d) has been reached", {MaxRows}));
    for (int g = 0; g < columns; ++g) {
      const int k = static_cast<int>(reinterpret_cast<intptr_t>(exportedFields_->Objects(g)));
      values[i - 1][g] = CellValue(k);
      if (!styled) continue;
      TColor colour = borderData_->BackColor;
      // Each cell starts from a fresh copy of fontData_, so a change made by a handler does not
      // carry over to the next cell.
      TxlFont font;
      font.AssignAll(fontData_);
      if (fromDataSet) {
        TField* f = dataset_->Fields()->Fields(k);
        // Both handlers may be set; the second then receives the colour the first one chose.
        if (OnGetCellBackgroundColorEvent) OnGetCellBackgroundColorEvent(this, f, colour);
        if (OnGetCellStyleEvent) OnGetCellStyleEvent(this, f, colour, &font);
      } else {
        // Called without a test, because in custom mode styled is true exactly when this handler
        // is set.
        OnGetFieldCellStyleEvent(this, k, colour, &font);
      }
      TxlCellStyle& c = styles_[i - 1][g];
      c.Back = colour;
      c.FontColor = font.Color();
      c.FontName = font.Name();
      c.FontSize = font.Size();
      c.Bold = (font.Style() & fsBold) != 0;
      c.Italic = (font.Style() & fsItalic) != 0;
      c.Underline = (font.Style() & fsUnderline) != 0;
      c.Orientation = font.Orientation;
      c.WrapText = font.WrapText;
      c.Alignment = font.Alignment;
      c.VerticalAlignment = font.VerticalAlignment;
    }
    // With blocks of 20 from row 2, 45 records are flushed as rows 2 to 21 and 22 to 41 here, and
    // as rows 42 to 46 after the loop.
    if (recordCount_ % block == 0) {
      FlushBlock(values, first, last, block);
      first += block;
      last = first + block - 1;
      i = 0;
    }
    GotoNext();
    if (OnExportRecords) OnExportRecords(this, recordCount_);
    // Keeps the application responding during a long export, which also means that other event
    // handlers can run between two records.
    if (kelnor::Application) kelnor::Application->ProcessMessages();
  }
  // Also right when nothing is pending: after 40 records from row 2, first is 42 and i is 0, so
  // last is 41. Without records it is the row above beginRowData_, and the next free row is
  // beginRowData_ itself.
  last = first + i - 1;
  if (i > 0) FlushBlock(values, first, last, i);
  lastDataRow_ = last;
  nextFreeRow_ = last + 1;
  // lastDataRow_ has to be set before this call, since the striping in FormatRange runs up to it.
  if (!styled && recordCount_ > 0 && columns > 0)
    FormatRange(3, fontData_, borderData_, firstDataColumn_ + IntToStr(beginRowData_),
                LastColumn() + IntToStr(lastDataRow_));
}

void TxlExcelExport::WriteLines(TStrings* lines, bool merge, TxlFont* font, TCellBorder* border, uint8_t kind,
                                int firstRow) {
  if (lines->Count() == 0) return;
  const AnsiString h = ColumnLetter(beginColumnHeader_);
  if (merge) {
    // Each line gets its own merged row. The text goes into the leftmost cell, the one whose
    // content a merge keeps.
    for (int n = 0; n < lines->Count(); ++n) {
      const AnsiString row = IntToStr(firstRow + n);
      Range(h + row, h + row).Set("Value2", lines->Get(n));
      Range(h + row, LastColumn() + row).Set("MergeCells", true);
      FormatRange(kind, font, border, h + row, h + row);
    }
  } else {
    // Unmerged lines form a block one column wide and go over in a single call.
    std::vector<std::vector<Variant>> column;
    for (int n = 0; n < lines->Count(); ++n) column.push_back({Variant(lines->Get(n))});
    const AnsiString a = h + IntToStr(firstRow), b = h + IntToStr(firstRow + lines->Count() - 1);
    Range(a, b).Set("Value2", ArrayOf(column, 1));
    FormatRange(kind, font, border, a, b);
  }
}

void TxlExcelExport::WriteSummary() {
  if (DataPipe != dpDataSet) return;
  // Indexed by SummaryCalculation, so the order must match its enum.
  static const char* names[] = {"SUM", "MIN", "MAX", "AVERAGE", "COUNT"};
  // The row directly below the data: 45 records from row 2 give row 47, and column C gets
  // =SUM(C2:C46).
  const int s = beginRowData_ + recordCount_;
  for (int g = 0; g < exportedFields_->Count(); ++g) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(exportedFields_->Objects(g)));
    TField* f = dataset_->Fields()->Fields(k);
    // ssValues takes the fields IsNumericType accepts, while ssGiven goes by the listed names
    // alone, whatever the type.
    const bool wanted = (SummarySelection == TSummarySelection::ssValues && IsNumericType(f->DataType())) ||
                        (SummarySelection == TSummarySelection::ssGiven && summaryFields_->IndexOf(AnsiUpperCase(f->FieldName())) >= 0);
    if (!wanted) continue;
    const AnsiString c = ColumnLetter(beginColumnData_ + g);
    const AnsiString cell = c + IntToStr(s);
    Range(cell, cell).Set("Value2", Format("=%s(%s:%s)", {names[SummaryCalculation], c + IntToStr(beginRowData_),
                                                         c + IntToStr(s - 1)}));
    auto* numeric = dynamic_cast<TNumericField*>(f);
    const bool ownFormat = numeric && !numeric->DisplayFormat().empty();
    // SummaryDisplayFormat applies to fields without a format of their own; currency fields and
    // those with a DisplayFormat do not get it.
    if (!SummaryDisplayFormat.empty() && f->DataType() != ftCurrency && !ownFormat) {
      try {
        Range(cell, cell).Set("NumberFormat", ReplaceSeparators(SummaryDisplayFormat));
      } catch (const Exception&) {
        // A format Excel does not take leaves the summary in its default format.
      }
    }
  }
  // The whole row is formatted, including the columns without a formula, so that it looks like one
  // band.
  FormatRange(5, fontSummary_, borderSummary_, firstDataColumn_ + IntToStr(s), LastColumn() + IntToStr(s));
  nextFreeRow_ = s + 1;
}

void TxlExcelExport::WriteGroups() {
  if (groupFields_->Count() == 0) return;
  const bool fromDataSet = DataPipe == dpDataSet;
  TBookmark mark;
  if (fromDataSet) {
    dataset_->DisableControls();
    mark = dataset_->GetBookmark();
  }
  auto back = ScopeExit([&] {
    if (!fromDataSet) return;
    if (!mark.empty()) dataset_->GotoBookmark(mark);
    dataset_->FreeBookmark(mark);
    dataset_->EnableControls();
  });
  bool known = true;
  const int fieldCount = SourceFieldCount(known);
  if (!known) return;
  // The source is read a second time, in step with the rows already written: row is the sheet row
  // of the current record, counting the group rows inserted so far. The order of the records must
  // therefore be the same as in WriteData.
  GotoFirst();
  TAutoObject outline = worksheet_.GetObject("Outline");
  // The group rows stand above their records, and the outline has to be told so for its buttons to
  // appear there.
  outline.Set("SummaryRow", 0);
  outline.Set("SummaryColumn", -4152);
  const int levels = groupFields_->Count();
  // In custom mode level j reads field j, so the group fields have to be the first fields of the
  // source; groupFields_ then supplies just the number of levels.
  auto valueOf = [&](int j) -> AnsiString {
    if (fromDataSet) return dataset_->FieldByName(groupFields_->Get(j))->AsString();
    Variant v;
    if (OnGetFieldValue) OnGetFieldValue(this, j, v);
    return v.IsEmpty() || v.IsNull() ? AnsiString() : v.AsString();
  };
  auto columnOf = [&](int j) {
    if (fromDataSet) return ColumnLetter(dataset_->FieldByName(groupFields_->Get(j))->Index() + beginColumnData_);
    return ColumnLetter(beginColumnData_ + j);
  };
  // Start is the row of the group heading and End the last row below it; End is -1 while the group
  // is still open.
  struct TGroupRecord {
    int Start, End;
  };
  std::vector<AnsiString> current(levels);
  std::vector<std::vector<TGroupRecord>> records(levels);
  TOleVariant missing;
  missing.Value().vt = VT_ERROR;
  missing.Value().scode = DISP_E_PARAMNOTFOUND;
  // Rows are inserted at the current position of the walk or just below it, so the rows recorded
  // for earlier groups do not shift.
  auto insertGroupRow = [&](int j, int r) {
    records[j].push_back({r, -1});
    const AnsiString cell = columnOf(j) + IntToStr(r);
    Range(cell, cell).GetObject("EntireRow").Call("Insert", {-4121});
    // The range has to be fetched anew: a Range object taken before the insertion moves down with
    // its cells and would now point at the record.
    Range(cell, cell).Set("Value2", valueOf(j));
  };
  int row = beginRowData_;
  // The first record opens a group on each level. Two levels from row 2 put headings into rows 2
  // and 3, and the first record moves to row 4.
  for (int j = 0; j < levels; ++j) {
    current[j] = valueOf(j);
    insertGroupRow(j, row);
    ++row;
  }
  while (!IsSourceEof()) {
    int changed = -1;
    // Stops at the outermost level that changed. The levels inside it start anew even if their
    // values are the same, as they now belong to another outer group.
    for (int j = 0; j < levels && changed < 0; ++j)
      if (valueOf(j) != current[j]) changed = j;
    if (changed >= 0) {
      for (int m = changed; m < levels; ++m) {
        current[m] = valueOf(m);
        // With two levels and row at 10, a change of the outer one ends both groups at row 9, puts
        // headings into rows 10 and 11 and moves the record to 12. A change of the inner one alone
        // inserts row 10, and the record moves to 11.
        records[m].back().End = row - 1;
        insertGroupRow(m, row + m - changed);
      }
      row += levels - changed;
    }
    ++row;
    GotoNext();
  }
  // row is now the one after the last record, where a summary stands, having been pushed down by
  // the inserted rows. The footer begins one below it, whether there is a summary or not.
  nextFreeRow_ = row + 1;
  // The last group on each level has no following change to close it, so it ends with the last
  // record.
  for (auto& level : records) level.back().End = row - 1;
  for (int j = 0; j < levels; ++j) {
    if (Trim(groupFields_->Get(j)).empty()) continue;
    const AnsiString c = columnOf(j);
    for (const TGroupRecord& g : records[j]) {
      const AnsiString from = c + IntToStr(g.Start + 1), to = c + IntToStr(g.End);
      // Blanks the values repeated below the heading, in the column of this level; the heading row
      // itself lies outside the range.
      if (groupOptions_->ClearContents) Range(from, to).Call("ClearContents");
      ObjectOf(Range(from, to).Call("Rows")).Call("Group");
      try {
        const AnsiString head = c + IntToStr(g.Start);
        const AnsiString last =
            groupOptions_->BorderRange == bsCell ? head : ColumnLetter(fieldCount) + IntToStr(g.Start);
        FormatRange(4, fontGroup_, borderGroup_, head, last);
      } catch (const Exception&) {
        // The group rows are written; their look is secondary.
      }
    }
    // Deeper levels get a smaller font: size 12 with an interval of 2 gives 12, 10, 8. Once the
    // result is no longer above zero FormatRange leaves the size alone.
    fontGroup_->SetSize(fontGroup_->Size() - groupOptions_->IntervalFontSize);
  }
}

void TxlExcelExport::ApplyAutoFilter() {
  // The filter buttons sit in the title row, so without titles there is no filter.
  if (!showTitles_ || !AutoFilter) return;
  TAutoObject used = worksheet_.GetObject("UsedRange");
  // The used range may begin above the titles, and the offset moves it down to them: used from row
  // 1 with titles in row 4 gives 3.
  const int row = IntOf(used.Get("Row"));
  TOleVariant missing;
  missing.Value().vt = VT_ERROR;
  missing.Value().scode = DISP_E_PARAMNOTFOUND;
  ObjectOf(used.Call("Offset", {beginRowTitles_ - row, beginColumnData_ - 1}))
      .Call("AutoFilter", {1, missing, 1, missing, true});
}

void TxlExcelExport::ReleaseExcel(bool quit) {
  // A hidden Excel is closed even if quit is false, because the user has no window to close it
  // from. With alerts off it does not ask about unsaved changes, so SaveWorkbook has to come
  // first.
  if (!ExcelVisible && application_) {
    application_.Set("DisplayAlerts", false);
    application_.Call("Quit");
  }
  // The references to sheet and workbook go before the one to the application; Excel's process
  // stays alive while a client still holds one.
  worksheet_ = TAutoObject();
  workbook_ = TAutoObject();
  if (quit && application_) {
    application_.Set("DisplayAlerts", false);
    application_.Call("Quit");
  }
  application_ = TAutoObject();
  connected_ = false;
}

void TxlExcelExport::CloseRunningExcel() {
  HWND previous = nullptr;
  for (;;) {
    // Goes by window class, so it also closes Excel windows this object did not open. Getting the
    // same window twice means it stayed open, for example because saving was cancelled, and the
    // loop ends instead of asking forever.
    HWND w = FindWindowA("XLMAIN", nullptr);
    if (!w || w == previous) return;
    SendMessageA(w, WM_CLOSE, 0, 0);
    previous = w;
  }
}

// ---- Formats ------------------------------------------------------------------------------

void TxlExcelExport::FormatRange(uint8_t kind, TxlFont* font, TCellBorder* border, const AnsiString& cell1,
                                 const AnsiString& cell2) {
  {
    TAutoObject f = Range(cell1, cell2).GetObject("Font");
    // "MS Sans Serif" is treated like an unset name, so Excel keeps its own font for it.
    if (!font->Name().empty() && font->Name() != "MS Sans Serif") f.Set("Name", font->Name());
    if (font->Size() > 0) f.Set("Size", font->Size());
    if (font->Color() != 0) f.Set("Color", Colour(font->Color()));
    f.Set("Bold", (font->Style() & fsBold) != 0);
    f.Set("Italic", (font->Style() & fsItalic) != 0);
    f.Set("Underline", (font->Style() & fsUnderline) != 0);
  }
  if (kind == 3 && borderData_->BackAlternateColor != kWhite) {
    const AnsiString firstCell = firstDataColumn_ + IntToStr(beginRowData_);
    if (lastDataRow_ >= beginRowData_ && cell1 == firstCell) {
      for (int r = beginRowData_; r <= lastDataRow_; ++r) {
        // The sheet row decides, not the record: with data from row 2, rows 3, 5 and 7 get the
        // alternate colour.
        const bool alternate = r % 2 == 1 && borderData_->BackAlternateColor != borderData_->BackColor;
        Range(firstDataColumn_ + IntToStr(r), LastColumn() + IntToStr(r))
            .GetObject("Interior")
            .Set("Color", Colour(alternate ? borderData_->BackAlternateColor : borderData_->BackColor));
      }
    }
  } else if (border->BackColor != kWhite) {
    Range(cell1, cell2).GetObject("Interior").Set("Color", Colour(border->BackColor));
  }
  if (border->LineStyle != blNone) {
    try {
      // These are the four outer edges of the range. A range of many cells thus gets one frame
      // around it and no lines between its cells.
      for (int edge : {8, 10, 7, 9}) {
        TAutoObject b = ObjectOf(Range(cell1, cell2).Call("Borders", {edge}));
        b.Set("LineStyle", ExcelLineStyle(border->LineStyle));
        b.Set("Weight", ExcelBorderWeight(border->Weight));
        b.Set("Color", Colour(border->BorderColor));
      }
    } catch (const Exception&) {
      // Borders are decoration: an Excel that refuses one keeps the data.
    }
  }
  TAutoObject r = Range(cell1, cell2);
  r.Set("Orientation", font->Orientation);
  r.Set("WrapText", font->WrapText);
  r.Set("HorizontalAlignment", ExcelHAlignment(font->Alignment));
  r.Set("VerticalAlignment", ExcelVAlignment(font->VerticalAlignment));
}

AnsiString TxlExcelExport::NumberFormatOf(int k, bool& rejectable, AnsiString& fallback) {
  // An empty result means the column keeps Excel's default. rejectable marks a format that comes
  // from a field's DisplayFormat and that Excel may refuse; fallback is then the one to use.
  rejectable = false;
  const TFormatSettings& fs = FormatSettings();
  // Number formats are put together with the local separators: a decimal comma gives 0,00.
  const AnsiString twoDecimals = AnsiString("0") + DecimalChar + "00";
  const AnsiString dateTime = fs.ShortDateFormat + " " + fs.ShortTimeFormat;
  if (DataPipe == dpCustom) {
    switch (FieldDataType(k)) {
      case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return twoDecimals;
      case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftLargeint: return "0";
      case ftString: return "@";
      case ftDate: return LocalizeDateFormat(fs.ShortDateFormat);
      case ftTime: return LocalizeDateFormat(fs.ShortTimeFormat);
      case ftDateTime: case ftTimeStamp: return LocalizeDateFormat(dateTime);
      default: return "@";
    }
  }
  TField* f = dataset_->Fields()->Fields(k);
  const TFieldType t = f->DataType();
  if (t == ftString || t == ftWideString) return "@";
  if (auto* n = dynamic_cast<TNumericField*>(f)) {
    if (!n->DisplayFormat().empty()) {
      rejectable = true;
      fallback = (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd) ? twoDecimals : AnsiString("0");
      return ReplaceSeparators(n->DisplayFormat());
    }
    if (t == ftCurrency)
      return ApplyCurrencyFormat(ReplaceSeparators("#,##0." + AnsiString(fs.CurrencyDecimals, '0')));
    // Other numeric fields get no format, so Excel shows them as it sees fit.
    return AnsiString();
  }
  auto own = [&](const AnsiString& fallbackFormat) {
    auto* d = dynamic_cast<TDateTimeField*>(f);
    return LocalizeDateFormat(d && !d->DisplayFormat().empty() ? d->DisplayFormat() : fallbackFormat);
  };
  // Date and time fields are asked about before TDateTimeField, the class own also casts them to;
  // tested later, they would get the combined date and time format.
  if (dynamic_cast<TDateField*>(f)) return own(fs.ShortDateFormat);
  if (dynamic_cast<TTimeField*>(f)) return own(fs.ShortTimeFormat);
  if (dynamic_cast<TDateTimeField*>(f)) return own(dateTime);
  if (auto* ts = dynamic_cast<TSQLTimeStampField*>(f))
    return LocalizeDateFormat(!ts->DisplayFormat().empty() ? ts->DisplayFormat() : dateTime);
  return AnsiString();
}

void TxlExcelExport::ApplyNumberFormats(int firstRow, int lastRow) {
  for (int g = 0; g < exportedFields_->Count(); ++g) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(exportedFields_->Objects(g)));
    bool rejectable = false;
    AnsiString fallback;
    const AnsiString format = NumberFormatOf(k, rejectable, fallback);
    if (format.empty()) continue;
    const AnsiString c = ColumnLetter(beginColumnData_ + g);
    const AnsiString a = c + IntToStr(firstRow), b = c + IntToStr(lastRow);
    if (!rejectable) {
      Range(a, b).Set("NumberFormat", format);
      continue;
    }
    // Just the refusal by Excel is caught here, and the column then gets the plain fallback; other
    // exceptions end the export.
    try {
      Range(a, b).Set("NumberFormat", format);
    } catch (const EOleError&) {
      Range(a, b).Set("NumberFormat", fallback);
    }
  }
}

AnsiString TxlExcelExport::LocalizeDateFormat(const AnsiString& format) {
  // Format letters depend on Excel's language, so Excel is asked for its own by index: in a German
  // Excel yyyy becomes JJJJ. In the incoming format n stands for minutes and m for months.
  // application_ must be connected by now.
  auto code = [&](int index) { return TextOf(application_.Call("International", {index})); };
  const TFormatSettings& fs = FormatSettings();
  AnsiString f = format;
  f = StringReplace(f, "h", code(22), rfReplaceAll);
  f = StringReplace(f, "n", code(23), rfReplaceAll);
  f = StringReplace(f, "s", code(24), rfReplaceAll);
  f = StringReplace(f, AnsiString(1, fs.DateSeparator), code(17), rfReplaceAll);
  f = StringReplace(f, AnsiString(1, fs.TimeSeparator), code(18), rfReplaceAll);
  f = StringReplace(f, "y", code(19), rfReplaceAll);
  f = StringReplace(f, "m", code(20), rfReplaceAll);
  f = StringReplace(f, "d", code(21), rfReplaceAll);
  f = StringReplace(f, "AMPM", "AM/PM", rfReplaceAll);
  return f;
}

AnsiString TxlExcelExport::ReplaceSeparators(const AnsiString& format) const {
  AnsiString out = format;
  // One pass over the characters, because the separators may trade places: with a decimal comma
  // and a thousands point, #,##0.00 becomes #.##0,00. Two replacements in a row would turn both
  // into the same character.
  for (char& ch : out) {
    if (ch == '.')
      ch = DecimalChar;
    else if (ch == ',')
      ch = ThousandChar;
  }
  return out;
}

AnsiString TxlExcelExport::ApplyCurrencyFormat(const AnsiString& format) {
  const TFormatSettings& fs = FormatSettings();
  const AnsiString& s = fs.CurrencyString;
  // The setting places the symbol before or after the number, without a space for 0 and 1 and with
  // one for 2 and 3.
  switch (fs.CurrencyFormat) {
    case 0: return s + format;
    case 1: return format + s;
    case 2: return s + " " + format;
    case 3: return format + " " + s;
    default: return format;
  }
}

void TxlExcelExport::ApplyColumnWidths() {
  if (exportedFields_->Count() == 0) return;
  // The other styles were dealt with in WriteTitles or keep Excel's width. AutoFit measures cell
  // contents, so this step has to follow WriteData.
  if (StyleColumnWidth != cwOwnerWidth && StyleColumnWidth != cwAutoFit) return;
  // A width belongs to the whole column, so one row is enough to address the columns.
  TAutoObject r = Range(firstDataColumn_ + "1", LastColumn() + "1");
  if (StyleColumnWidth == cwOwnerWidth)
    r.Set("ColumnWidth", ColumnWidth);
  else
    r.GetObject("EntireColumn").Call("AutoFit");
}

// ---- Saving, preview, version -------------------------------------------------------------

void TxlExcelExport::SaveWorkbook(const AnsiString& fileName, int kind) {
  if (!application_ || IntOf(application_.GetObject("Workbooks").Get("Count")) == 0)
    throw ENoActiveWorkbook("No active workbook or no active Excel available");
  // Called before anything is sent to Excel, so a refused format leaves the workbook and its
  // settings as they were.
  auto refuse = [] { throw ENotSupported("This action is not supported in this Excel version"); };
  int format = 0;  // 0: Excel's default
  switch (kind) {
    case 0: break;
    case 1: if (ExcelVersion < 12) refuse(); format = 51; break;
    case 2: if (ExcelVersion < 12) refuse(); format = 52; break;
    // Unlike its neighbours, this kind has no version check: older versions get their default
    // format instead.
    case 3: format = ExcelVersion >= 12 ? 56 : 0; break;
    case 4: if (ExcelVersion < 9) refuse(); format = 44; break;
    case 5: format = 6; break;
    case 6: if (ExcelVersion > 11) refuse(); format = 43; break;
    case 7: if (ExcelVersion < 10) refuse(); format = 46; break;
    // An unknown kind returns without saving and without an error.
    default: return;
  }
  // Without alerts Excel replaces an existing file of that name without asking. The setting stays
  // off after the call.
  application_.Set("DisplayAlerts", false);
  if (format == 0)
    worksheet_.Call("SaveAs", {fileName});
  else
    worksheet_.Call("SaveAs", {fileName, format});
}

void TxlExcelExport::PrintPreview(bool gridlines) {
  if (!application_ || IntOf(application_.GetObject("Workbooks").Get("Count")) == 0)
    throw ENoActiveWorkbook("No active workbook or no active Excel available");
  TAutoObject page = worksheet_.GetObject("PageSetup");
  page.Set("PrintGridlines", gridlines);
  page.Set("CenterHeader", worksheet_.Get("Name"));
  // The preview opens in Excel's own window, so that window must be visible and repainting before
  // the call.
  application_.Set("ScreenUpdating", true);
  application_.Set("Visible", true);
  // From now on Excel counts as visible, and ReleaseExcel leaves it open unless told to quit.
  ExcelVisible = true;
  worksheet_.Call("PrintPreview");
}

int TxlExcelExport::DetectExcelVersion() {
  static const struct {
    const char* key;
    int version;
  } keys[] = {
      {"Software\\Microsoft\\Office\\16.0\\Excel", 16}, {"Software\\Microsoft\\Office\\15.0\\Excel", 15},
      {"Software\\Microsoft\\Office\\14.0\\Excel", 14}, {"Software\\Microsoft\\Office\\12.0\\Excel", 12},
      {"Software\\Microsoft\\Office\\11.0\\Excel", 11}, {"Software\\Microsoft\\Office\\10.0\\Excel", 10},
      {"Software\\Microsoft\\Office\\9.0\\Excel", 9},   {"Software\\Microsoft\\Office\\8.0\\Excel", 8},
  };
  // The list runs from newest to oldest and the first key found wins, so with several versions
  // present the newest one counts.
  for (const auto& k : keys) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, k.key, 0, KEY_READ, &h) == ERROR_SUCCESS) {
      RegCloseKey(h);
      return k.version;
    }
  }
  // With no key found the version counts as newer than all known ones: SetVersionLimits then gives
  // the large limits, and SaveWorkbook refuses kind 6.
  return 99;
}

void TxlExcelExport::SetVersionLimits() {
  // The limits are computed at the moment of the call, so a later change of ExcelVersion takes
  // effect on them after another call.
  if (ExcelVersion > 11) {
    MaxRows = 1048576;
    MaxColumns = 16384;
    MaxCellText = 99999;
  } else {
    MaxRows = 65536;
    MaxColumns = 256;
    MaxCellText = ExcelVersion == 9 ? 99999 : 910;
  }
}

void TxlExcelExport::ReadLocaleSeparators() {
  char buffer[8];
  const LCID lcid = GetThreadLocale();
  // The returned length includes the closing zero, so more than 1 means there is at least one
  // character, of which the first is taken. On failure, which returns 0, or an empty setting, the
  // framework's own separator is used.
  DecimalChar = GetLocaleInfoA(lcid, LOCALE_SDECIMAL, buffer, sizeof buffer) > 1 ? buffer[0]
                                                                                  : FormatSettings().DecimalSeparator;
  ThousandChar = GetLocaleInfoA(lcid, LOCALE_STHOUSAND, buffer, sizeof buffer) > 1
                     ? buffer[0]
                     : FormatSettings().ThousandSeparator;
}

}  // namespace kelnor
